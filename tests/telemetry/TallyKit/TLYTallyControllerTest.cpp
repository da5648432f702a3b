/*
 * Drives a TLYTallyController against a local test server that accepts events over pinned test
 * certificates, each test in a fresh folder. The fixture's endpoint handler answers from a queue
 * of statuses with an optional Retry-After header, and received() unpacks every recorded upload
 * (one multipart part, gzipped, log lines with the metadata record first) into events, metadata
 * and a list of problems. Tests log events and lifecycle notifications, wait on waitUntilIdle and
 * waitUntil, then check what reached the server and what is left on disk. A backoffScheduler in
 * the context replaces the retry timing, so a test can record the delays, run the retries at once,
 * hold them or drop them.
 */
#include "telemetry/TallyKit/TLYTallyController.h"

#include "telemetry/TallyKit/TLYCrashEvent.h"
#include "telemetry/TallyKit/TLYCustomEvent.h"
#include "telemetry/TallyKit/TLYLogger.h"
#include "telemetry/TallyKit/TLYPredefinedEvent.h"
#include "telemetry/platform/DispatchQueue.h"

#include "TLYFakeHearthAnalytics.h"
#include "TallyTestSupport.h"
#include "common/TestEnvironment.h"
#include "common/WaitUntil.h"
#include "telemetry/core/NetTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace qnt::test;
using json = nlohmann::ordered_json;

// What the server received, unpacked: every event of every uploaded log.
struct Received {
    std::vector<LogLine> events;   // all lines but the metadata records
    std::vector<LogLine> metadata; // the first line of each log
    // Counts every request to the events path, including those whose body could not be unpacked
    // and those answered with an error status.
    std::size_t uploads = 0;
    std::vector<std::string> problems;

    // Only exact name matches among the events count, so metadata records never add to the total.
    std::size_t count(const std::string &name) const
    {
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [&](const LogLine &l) { return l.name == name; }));
    }
};

// The handler runs on server threads while tests change statuses and retryAfter, so both are read
// and written under mutex.
class TLYTallyControllerTest : public ::testing::Test
{
protected:
    // The certificates are made and pinned before the server starts, so the controller's uploads
    // can reach a server it trusts.
    void SetUp() override
    {
        certificates = makeTestCertificates(isolatedHome() + "/certs", "tally");
        pinned = std::make_unique<ScopedPinnedCertificates>(
            std::vector<PLNCertificate>{certificates.caDER});
        server = std::make_unique<NetTestServer>(certificates);
        server->on("POST", "/spi/v2/events",
                   [this](const RecordedRequest &, httplib::Response &response) {
                       std::lock_guard lock(mutex);
                       // The front status answers each upload and is removed only while more
                       // remain: {503, 503, 200} answers 503, 503, then 200 for every later
                       // upload.
                       if (!statuses.empty()) {
                           response.status = statuses.front();
                           if (statuses.size() > 1)
                               statuses.erase(statuses.begin());
                       }
                       // The header goes out with every answer while it is set, including 200
                       // answers.
                       if (!retryAfter.empty())
                           response.set_header("Retry-After", retryAfter);
                       response.set_content("{}", "application/json");
                   });
        server->start();
        root = makeFolder("analytics");
        // The events folder is derived by the controller from the root, so the checks look where
        // the controller writes.
        events = TLYTallyController::eventDirectoryForRootDirectory(root);
        url = server->baseURL() + "/spi/v2/events";
    }

    // The controller goes first, so none of its queued work is still uploading when the server and
    // the pinning are taken away.
    void TearDown() override
    {
        controller.reset();
        server.reset();
        pinned.reset();
    }

    // A controller on the test's folder; the settings are those the client "has" at start.
    void start(std::optional<nlohmann::json> settings, TLYTallyController::Context context = {},
               const std::optional<std::string> &betaToken = std::nullopt)
    {
        // Only fields the caller left unset get defaults; firstInstall is false unless a test sets
        // it.
        if (!context.metadataFields)
            context.metadataFields = testMetadataFields();
        if (!context.firstInstall)
            context.firstInstall = false;
        // The provider returns the same copy on every call; nullopt stands for a client that has
        // no settings yet.
        context.settingsProvider = [settings] { return settings; };
        controller = TLYTallyController::create(betaToken, root, context);
    }

    // Rebuilt from all recorded requests on each call, so inside waitUntil every upload so far is
    // parsed again each time.
    Received received() const
    {
        Received result;
        for (const RecordedRequest &request : server->requests()) {
            if (request.path != "/spi/v2/events")
                continue;
            ++result.uploads;
            // Anything other than exactly one parsed part is reported and skipped, and its events
            // are not counted.
            if (!request.partsParsed || request.parts.size() != 1) {
                result.problems.push_back("a body that is not one multipart part");
                continue;
            }
            const FormPart &part = request.parts[0];
            const auto text = gunzip(part.content);
            if (!text) {
                result.problems.push_back("a part that does not gunzip: " + part.filename);
                continue;
            }
            const auto lines = parseLog(*text);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // A line is damaged when its declared length differs from its payload text or its
                // payload JSON failed to parse.
                if (lines[i].declaredLength != lines[i].payloadText.size()
                    || lines[i].payload.is_discarded())
                    result.problems.push_back("a damaged line in " + part.filename);
                // Reported when the first line is not metadata or a later line is.
                if ((i == 0) != (lines[i].name == "metadata"))
                    result.problems.push_back("a log without its metadata record first");
                (i == 0 ? result.metadata : result.events).push_back(lines[i]);
            }
        }
        return result;
    }

    // Only packages and compressed logs count as pending; a plain log still being written does
    // not.
    bool noPackagesLeft() const
    {
        return filesIn(events, "multipartmime").empty() && filesIn(events, "gz").empty();
    }

    TestCertificates certificates;
    std::unique_ptr<ScopedPinnedCertificates> pinned;
    std::unique_ptr<NetTestServer> server;
    std::string root, events, url;
    std::shared_ptr<TLYTallyController> controller;
    std::mutex mutex;
    std::vector<int> statuses; // answered in turn, the last one for ever; empty = 200
    std::string retryAfter;
};

// Eight threads times 25 events gives 200 custom events, and the 8000-byte limit makes them span
// several logs.
TEST_F(TLYTallyControllerTest, EventsFromEightThreadsReachTheServerExactlyOnce)
{
    TLYTallyController::Context context;
    // With firstInstall set, exactly one app_installed event is expected beside app_launched.
    context.firstInstall = true;
    start(settingsWithURL(url, {{"max_byte_size_per_file", 8000}}), context);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i)
                controller->logEvent(std::make_shared<TLYCustomEvent>(
                    "drawn", json{{"thread", t}, {"n", i}, {"text", "ünïcödé €"}}));
        });
    for (auto &thread : threads)
        thread.join();
    // Leaving the application rolls the last log over.
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationWillResignActive);
    // Waits for all 200 and for no package or compressed log left, so a partly sent batch does not
    // pass.
    controller->waitUntilIdle();
    ASSERT_TRUE(waitUntil([&] { return received().count("custom") >= 200 && noPackagesLeft(); },
                          std::chrono::seconds(60)))
        << received().count("custom") << " events in " << received().uploads << " uploads; "
        << filesIn(events).size() << " files left: " << filesIn(events).front();
    // A second idle wait makes sure no upload is still in flight while the results are read.
    controller->waitUntilIdle();

    const Received got = received();
    EXPECT_TRUE(got.problems.empty()) << got.problems.front();
    EXPECT_GT(got.uploads, 2u) << "the logs rolled at the size limit";
    EXPECT_EQ(got.count("custom"), 200u);
    EXPECT_EQ(got.count("app_launched"), 1u);
    EXPECT_EQ(got.count("app_installed"), 1u);
    EXPECT_EQ(got.count("app_became_inactive"), 1u);
    // Every eventId must be new, and the (thread, n) pairs must number 200, so no event was lost
    // or sent twice.
    std::set<std::string> ids;
    std::set<std::pair<int, int>> numbers;
    for (const LogLine &line : got.events) {
        EXPECT_TRUE(ids.insert(line.payload["eventId"].get<std::string>()).second);
        if (line.name == "custom")
            numbers.insert({line.payload["custom_attributes"]["thread"].get<int>(),
                            line.payload["custom_attributes"]["n"].get<int>()});
    }
    EXPECT_EQ(numbers.size(), 200u);
    for (const LogLine &record : got.metadata)
        EXPECT_EQ(record.payload["session_id"], "0123456789abcdef0123456789abcdef");

    for (const RecordedRequest &request : server->requests()) {
        ASSERT_EQ(request.parts.size(), 1u);
        // The boundary is whatever follows the prefix; comparing the whole header against prefix
        // plus boundary then confirms the prefix is really there.
        const std::string boundary =
            request.header("Content-Type")
                .substr(std::string("multipart/form-data; boundary=").size());
        EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=" + boundary);
        EXPECT_GT(std::stoul(request.header("Content-Length")), 200u);
        EXPECT_EQ(request.header("User-Agent"), "Tally Mac SDK/1.3.7");
        EXPECT_EQ(request.header("X-FAULTLINE-DEVELOPER-TOKEN"),
                  "3c9e1a7b5d2f4086ae1b7c3d9f5e2a4b6c8d0e1f");
        EXPECT_EQ(request.header("X-FAULTLINE-API-CLIENT-TYPE"), "Tally Mac SDK");
        EXPECT_EQ(request.header("X-FAULTLINE-API-CLIENT-VERSION"), "30");
        EXPECT_EQ(request.header("X-FAULTLINE-API-CLIENT-DISPLAY-VERSION"), "1.3.7");
        EXPECT_EQ(request.header("X-FAULTLINE-API-CLIENT-BUILD-VERSION"), "30");
        EXPECT_EQ(request.header("X-FAULTLINE-API-KEY"),
                  "0123456789abcdef0123456789abcdef01234567");
        EXPECT_FALSE(request.header("X-Faultline-Api-Client-Packaged-Timestamp").empty());
        const std::string &name = request.parts[0].filename;
        EXPECT_EQ(request.parts[0].name, name);
        // 36 characters of UUID plus ".gz" make 39.
        EXPECT_EQ(name.size(), 39u) << name; // "<UUID>.gz"
        EXPECT_EQ(name.substr(36), ".gz");
    }
}

TEST_F(TLYTallyControllerTest, SamplingDropsLifecycleEventsOfOddInstallations)
{
    TLYTallyController::Context context;
    context.metadataFields = testMetadataFields("a"); // its hash, 97, is odd
    // The first pass runs without a beta token and the second with one; only the second keeps
    // app_terminated.
    for (const std::optional<std::string> &beta :
         {std::optional<std::string>(), std::optional<std::string>("2:x")}) {
        // A fresh folder each pass keeps the first pass's log out of the second's count.
        root = makeFolder("sampling");
        events = TLYTallyController::eventDirectoryForRootDirectory(root);
        start(settingsWithURL(url, {{"sampling_rate", 2}, {"max_byte_size_per_file", 100000}}),
              context, beta);
        // The settings must be applied before the lifecycle event, or sampling would not yet be in
        // force.
        controller->waitUntilIdle(); // the settings are in
        controller->applicationLifecycleEvent(TLYTallyController::kApplicationWillTerminate);
        controller->logEvent(std::make_shared<TLYCustomEvent>("kept", json::object()));
        controller->logEvent(TLYPredefinedEvent::searchEventWithQuery("q", {}));
        controller->waitUntilIdle();
        const auto logs = filesIn(events, "log");
        // The 100000-byte limit keeps everything in one log, which is read straight from disk
        // instead of from the server.
        ASSERT_EQ(logs.size(), 1u);
        std::map<std::string, int> names;
        for (const LogLine &line : parseLog(readFile(logs[0])))
            ++names[line.name];
        EXPECT_EQ(names["custom"], 1);
        EXPECT_EQ(names["predefined"], 1);
        EXPECT_EQ(names["app_terminated"], beta ? 1 : 0);
        // The controller is released before the next pass replaces it on a new folder.
        controller.reset();
    }
}

TEST_F(TLYTallyControllerTest, StartUpFinishesWhatEarlierLaunchesLeft)
{
    ::mkdir(root.c_str(), 0755);
    ::mkdir(events.c_str(), 0755);
    // Leftovers of earlier launches: a log, two compressed logs, a file with no known extension
    // and 101 packages.
    makeLog(events, "A");
    makeGzip(events, "A");
    makeGzip(events, "B");
    writeFile(events + "/D", "junk");
    std::vector<std::string> packages;
    for (int i = 0; i < 101; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "P%d", 1000 + i);
        packages.push_back(makePackage(events, name));
        // Modification times rise with the index, so P1000 is the oldest and P1100 the newest.
        const timespec times[2] = {{1'000'000 + i, 0}, {1'000'000 + i, 0}};
        ::utimensat(AT_FDCWD, packages.back().c_str(), times, 0);
    }

    start(settingsWithURL(url));
    ASSERT_TRUE(waitUntil([&] { return received().uploads >= 100 && noPackagesLeft(); },
                          std::chrono::seconds(60)))
        << received().uploads << " uploads; " << filesIn(events).size()
        << " files left: " << filesIn(events).front();
    controller->waitUntilIdle();
    const Received got = received();
    EXPECT_TRUE(got.problems.empty());
    // No more than 100 packages are ever on disk: the log A (compressed again) and the
    // compressed log B become packages too, so the three oldest go unsent.
    EXPECT_EQ(got.uploads, 100u);
    std::set<std::string> sent;
    // The package's name is recovered as the text after '=' in Content-Type, the multipart
    // boundary.
    for (const RecordedRequest &request : server->requests())
        sent.insert(
            request.header("Content-Type").substr(request.header("Content-Type").find('=') + 1));
    for (const char *oldest : {"P1000", "P1001", "P1002"})
        EXPECT_EQ(sent.count(oldest), 0u) << oldest;
    for (const char *newer : {"P1003", "P1100"})
        EXPECT_EQ(sent.count(newer), 1u) << newer;
    EXPECT_TRUE(filesIn(events, "gz").empty());
    EXPECT_TRUE(filesIn(events, "").size() <= 1u); // at most this launch's own log
}

// With no settings there is no URL: the launch and activation events are packaged and kept on
// disk.
TEST_F(TLYTallyControllerTest, WithoutSettingsEventsWaitOnDisk)
{
    start(std::nullopt);
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationDidBecomeActive);
    controller->waitUntilIdle();
    EXPECT_EQ(filesIn(events, "multipartmime").size(), 1u);
    EXPECT_EQ(server->requestCount(), 0u);
    // The first settings send what waited.
    controller->initializeSettingsIfNeededWithPlinthSettings(settingsWithURL(url));
    ASSERT_TRUE(waitUntil([&] { return received().uploads == 1 && noPackagesLeft(); }));
    const Received got = received();
    EXPECT_EQ(got.count("app_launched"), 1u);
    EXPECT_EQ(got.count("app_became_active"), 1u);
}

TEST_F(TLYTallyControllerTest, RetriesGrowAndStopAfterTheEleventh)
{
    // A lone 503 is answered to every upload.
    statuses = {503};
    std::mutex delaysMutex;
    std::vector<double> delays;
    TLYTallyController::Context context;
    // Records each delay and runs the retry at once on the global queue, so eleven retries take no
    // real time.
    context.backoffScheduler = [&](double seconds, std::function<void()> work) {
        {
            std::lock_guard lock(delaysMutex);
            delays.push_back(seconds);
        }
        tel::DispatchQueue::global().async(std::move(work));
    };
    start(settingsWithURL(url), context);
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationDidBecomeActive);
    // Twelve requests are the first upload plus eleven retries.
    ASSERT_TRUE(waitUntil([&] { return server->requestCount() >= 12; }, std::chrono::seconds(60)));
    controller->waitUntilIdle();
    // No queued operation may remain, or a further retry could still be on its way when the counts
    // are read.
    ASSERT_TRUE(waitUntil([&] { return controller->eventQueue().operationCount() == 0; }));
    EXPECT_EQ(server->requestCount(), 12u);
    std::lock_guard lock(delaysMutex);
    ASSERT_EQ(delays.size(), 11u);
    // Retry n expects about 2^n seconds within 10 percent: n = 1 allows 1.8 to 2.2, n = 11 allows
    // 1843.2 to 2252.8.
    for (std::size_t n = 1; n <= delays.size(); ++n) {
        const double expected = std::pow(2.0, static_cast<double>(n));
        EXPECT_GE(delays[n - 1], expected * 0.9 - 1e-9) << n;
        EXPECT_LE(delays[n - 1], expected * 1.1 + 1e-9) << n;
    }
    // The package waits for a later launch instead of being lost to the outage.
    EXPECT_EQ(filesIn(events, "multipartmime").size(), 1u);
}

TEST_F(TLYTallyControllerTest, RetryAfterIsTheLeastWaitAndClientErrorsAreFinal)
{
    // Two refusals then success; with Retry-After at 30 both delays are checked against 30
    // although plain backoff would be near 2 and 4 seconds.
    statuses = {503, 503, 200};
    retryAfter = "30";
    std::vector<double> delays;
    std::mutex delaysMutex;
    TLYTallyController::Context context;
    context.backoffScheduler = [&](double seconds, std::function<void()> work) {
        std::lock_guard lock(delaysMutex);
        delays.push_back(seconds);
        tel::DispatchQueue::global().async(std::move(work));
    };
    start(settingsWithURL(url), context);
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationDidBecomeActive);
    ASSERT_TRUE(waitUntil([&] { return server->requestCount() == 3 && noPackagesLeft(); }));
    {
        std::lock_guard lock(delaysMutex);
        ASSERT_EQ(delays.size(), 2u);
        EXPECT_GE(delays[0], 30.0);
        EXPECT_GE(delays[1], 30.0);
        EXPECT_LT(delays[1], 60.0);
    }
    // 400 will not change on retry: the package goes at once.
    {
        // The handler reads these on server threads, so they change under its mutex.
        std::lock_guard lock(mutex);
        statuses = {400};
        retryAfter.clear();
    }
    // Resigning active flushes a new package; the 400 answer removes it with no new delay
    // recorded.
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationWillResignActive);
    ASSERT_TRUE(waitUntil([&] { return server->requestCount() == 4 && noPackagesLeft(); }));
    std::lock_guard lock(delaysMutex);
    EXPECT_EQ(delays.size(), 2u);
}

TEST_F(TLYTallyControllerTest, SwitchedOffByTheSettingsEmptiesTheFolderAndSendsNothing)
{
    // Without settings, events collect on disk until the settings arrive.
    start(std::nullopt);
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationDidBecomeActive);
    controller->logEvent(std::make_shared<TLYCustomEvent>("pending", json::object()));
    controller->waitUntilIdle();
    ASSERT_FALSE(filesIn(events).empty());

    // Switching collection off deletes what waited and also what is logged afterwards, so nothing
    // is ever sent.
    controller->initializeSettingsIfNeededWithPlinthSettings(
        settingsWithURL(url, {}, {{"collect_analytics", false}}));
    controller->logEvent(std::make_shared<TLYCustomEvent>("after", json::object()));
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationWillResignActive);
    controller->waitUntilIdle();
    EXPECT_TRUE(filesIn(events).empty());
    EXPECT_EQ(server->requestCount(), 0u);

    // Also when a later download switches it off in the middle of a launch, with an upload
    // turned away and its retry waiting.
    controller.reset();
    root = makeFolder("switch-later");
    events = TLYTallyController::eventDirectoryForRootDirectory(root);
    statuses = {503};
    std::mutex heldMutex;
    std::vector<std::function<void()>> held;
    const auto heldCount = [&] {
        std::lock_guard lock(heldMutex);
        return held.size();
    };
    TLYTallyController::Context context;
    // Retries are stored instead of run, so one is still pending when collection is switched off.
    context.backoffScheduler = [&](double, std::function<void()> work) {
        std::lock_guard lock(heldMutex);
        held.push_back(std::move(work));
    };
    start(settingsWithURL(url), context);
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationDidBecomeActive);
    // The server has answered the flush's upload once the retry is scheduled.
    ASSERT_TRUE(waitUntil([&] { return heldCount() == 1; }));
    const std::size_t sent = server->requestCount();
    ASSERT_EQ(sent, 1u);
    controller->initializeSettingsIfNeededWithPlinthSettings(
        settingsWithURL(url, {}, {{"collect_analytics", false}}));
    // The switch must be applied before the held retry runs.
    controller->waitUntilIdle();
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(heldMutex);
        due.swap(held);
    }
    // The held retry now runs after the switch and must not upload, so requestCount stays at its
    // earlier value.
    for (const auto &work : due)
        work();
    controller->logEvent(std::make_shared<TLYCustomEvent>("after", json::object()));
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationWillResignActive);
    controller->waitUntilIdle();
    EXPECT_TRUE(filesIn(events).empty());
    EXPECT_EQ(heldCount(), 0u);
    controller.reset();
    EXPECT_EQ(server->requestCount(), sent);
}

TEST_F(TLYTallyControllerTest, APreviousCrashTravelsInALogOfItsOwn)
{
    // The previous launch left its metadata behind.
    ::mkdir(root.c_str(), 0755);
    // Metadata of a previous launch, marked "crashed-launch", is stored where the controller looks
    // for crash metadata before it starts.
    json previous =
        *TLYMetadata(testMetadataFields(), std::nullopt).dictionaryRepresentationWithStartTime(5);
    previous["session_id"] = "crashed-launch";
    TLYCrashMetadata::writeSerializedDictionary(
        previous, TLYTallyController::crashMetadataPathForRootDirectory(root));
    start(settingsWithURL(url));
    // 1,700,000,000 seconds should appear as a timestamp of 1,700,000,000,000 milliseconds.
    const auto crashTime =
        std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    controller->logCrashEvent(std::make_shared<TLYCrashEvent>(crashTime, 0));
    ASSERT_TRUE(
        waitUntil([&] { return received().count("app_crashed") == 1 && noPackagesLeft(); }));
    // Two logs: this launch's (rolled first) and the crash's own.
    bool found = false;
    for (const RecordedRequest &request : server->requests()) {
        const auto lines = parseLog(*gunzip(request.parts.at(0).content));
        // The crash's own log is the one with exactly two lines, the metadata followed by
        // app_crashed.
        if (lines.size() == 2 && lines[1].name == "app_crashed") {
            found = true;
            EXPECT_EQ(lines[0].payload["session_id"], "crashed-launch");
            EXPECT_EQ(lines[1].timestamp, 1'700'000'000'000u);
            EXPECT_EQ(lines[1].payload["crash_state"], "unknown");
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(TLYTallyControllerTest, ForwardsToHearthWhenTheSettingsAsk)
{
    // The fake sink records each forwarded call in the order received, so the checks also fix
    // their order.
    auto sink = std::make_shared<TLYFakeHearthAnalytics>();
    TLYTallyController::Context context;
    context.hearthAnalytics = sink;
    start(settingsWithURL(url, {{"forward_to_beacon_analytics", true}}), context);
    controller->waitUntilIdle();
    controller->logEvent(TLYPredefinedEvent::purchaseEventWithPrice(
        TLYDecimal::fromString("1"), "EUR", true, "a", "b", "c", {}));
    controller->logEvent(TLYPredefinedEvent::levelEndEventWithLevelName("one", 3, true, {}));
    controller->logEvent(std::make_shared<TLYCustomEvent>("custom one", json::object()));
    controller->waitUntilIdle();
    const auto calls = sink->calls();
    ASSERT_EQ(calls.size(), 3u); // no purchase; level_end twice; the custom event
    EXPECT_EQ(calls[0].name, "level_end");
    EXPECT_EQ(calls[1].name, "post_score");
    EXPECT_EQ(calls[2].name, "custom_one");
}

TEST_F(TLYTallyControllerTest, TheTimedFlushRollsALogPastItsLimit)
{
    // A 0.05-second flush interval and a 10-byte limit, so the timer runs often and any log with
    // an event is past the limit.
    start(settingsWithURL(url, {{"flush_interval_secs", 0.05}, {"max_byte_size_per_file", 10}}));
    controller->waitUntilIdle();
    // The size test before this event sees an empty log, so only the timer can roll it.
    ASSERT_TRUE(waitUntil([&] { return received().count("app_launched") == 1; }));
}

TEST_F(TLYTallyControllerTest, TheFolderStaysBoundedWhileTheServerIsDown)
{
    // A week of use with the server away: many logs roll, and no more than the limit of
    // packages stays on disk, the oldest going first.
    statuses = {503};
    TLYTallyController::Context context;
    // Retries are dropped, so each failed package stays on disk and later logs pile up behind it.
    context.backoffScheduler = [](double, std::function<void()>) {}; // the retries never come
    start(settingsWithURL(url,
                          {{"max_pending_send_file_count", 20}, {"max_byte_size_per_file", 2000}}),
          context);
    // Seven days of 200 padded events, 1400 in all, roll many 2000-byte logs.
    for (int day = 0; day < 7; ++day)
        for (int i = 0; i < 200; ++i)
            controller->logEvent(std::make_shared<TLYCustomEvent>(
                "day", json{{"day", day}, {"i", i}, {"padding", std::string(40, 'p')}}));
    controller->waitUntilIdle();
    const auto packages = filesIn(events, "multipartmime");
    EXPECT_EQ(packages.size(), 20u);
    std::uint64_t bytes = 0;
    for (const std::string &file : filesIn(events))
        bytes += readFile(file).size();
    // Twenty packages at under 4000 bytes each plus 3000 for the open log allow under 83,000 bytes
    // in the folder.
    EXPECT_LT(bytes, 20u * 4000u + 3000u);
    // The kept packages are the newest: the last day's events are all there.
    std::set<int> lastDay;
    for (const std::string &package : packages) {
        const std::string body = readFile(package);
        // The gzipped log lies between the part headers' blank line and the closing boundary.
        const std::size_t start = body.find("\r\n\r\n") + 4;
        const std::size_t end = body.rfind("\r\n--");
        const auto log = gunzip(body.substr(start, end - start));
        ASSERT_TRUE(log);
        for (const LogLine &line : parseLog(*log))
            if (line.name == "custom" && line.payload["custom_attributes"]["day"] == 6)
                lastDay.insert(line.payload["custom_attributes"]["i"].get<int>());
    }
    // More than 150 of day 6's 200 events must survive, showing that the older packages were the
    // ones dropped.
    EXPECT_GT(lastDay.size(), 150u);
}

TEST_F(TLYTallyControllerTest, DamagedSettingsCountAsTheDefaults)
{
    // Keys of the wrong kind read as absent; the pipeline records and sends as by default.
    start(nlohmann::json{{"features", "on"},
                         {"analytics",
                          {{"url", url},
                           {"max_byte_size_per_file", "huge"},
                           {"sampling_rate", nlohmann::json::array({2})},
                           {"flush_interval_secs", nullptr}}}});
    controller->logEvent(std::make_shared<TLYCustomEvent>("kept", json::object()));
    controller->applicationLifecycleEvent(TLYTallyController::kApplicationWillResignActive);
    // The event still arrives through the given URL, uploaded at the default settings.
    ASSERT_TRUE(waitUntil([&] { return received().count("custom") == 1 && noPackagesLeft(); }));
    EXPECT_EQ(received().count("app_launched"), 1u);
}

} // namespace
