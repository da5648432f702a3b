/*
 * Wraps a URL session with certificate pinning, retries and randomized backoff. create builds the
 * session with a delegate that consults a pinner shared with the client. Every start call ends in
 * startTask, which wraps the caller's completion: a response that asks for a retry is reissued
 * after a delay, until the retry limit is reached. Delays grow exponentially with jitter and
 * respect Retry-After. The scheduler and the random source can be replaced, and both are read
 * under the client's mutex.
 */
#include "telemetry/core/PLNNetworkClient.h"
#include "telemetry/platform/ExitGate.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Pins every connection of the client's session, or leaves trust to the system's
// certificate authorities when the client was made without certificates.
class PinningSessionDelegate : public FLTURLSessionDelegate
{
public:
    explicit PinningSessionDelegate(std::shared_ptr<PLNCertificatePinner> pinner)
        : m_pinner(std::move(pinner))
    {
    }

    FLTURLSessionAuthChallengeDisposition
    URLSessionDidReceiveChallenge(FLTURLSession *,
                                  FLTURLAuthenticationChallenge &challenge) override
    {
        // Without a pinner, the system's certificate authorities decide. With one, a failed pin
        // cancels the challenge rather than falling back to the system.
        if (!m_pinner)
            return FLTURLSessionAuthChallengeDisposition::TrustSystemAuthorities;
        return m_pinner->handleChallenge(challenge)
                   ? FLTURLSessionAuthChallengeDisposition::UseCredential
                   : FLTURLSessionAuthChallengeDisposition::CancelAuthenticationChallenge;
    }

private:
    std::shared_ptr<PLNCertificatePinner> m_pinner;
};

double defaultRandom()
{
    static std::mutex mutex;
    // One engine serves the process and is seeded once. The mutex is needed because mt19937_64
    // must not be used from two threads at once. Results lie in [0, 1).
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

} // namespace

std::shared_ptr<PLNNetworkClient>
PLNNetworkClient::create(std::optional<std::vector<PLNCertificate>> pinnedCertificates)
{
    return create(FLTURLSessionConfiguration::defaultSessionConfiguration(),
                  std::move(pinnedCertificates));
}

std::shared_ptr<PLNNetworkClient>
PLNNetworkClient::create(const std::optional<FLTURLSessionConfiguration> &configuration,
                         std::optional<std::vector<PLNCertificate>> pinnedCertificates)
{
    std::shared_ptr<PLNNetworkClient> client(new PLNNetworkClient());
    // Only nullopt leaves trust to the system; an empty list still creates a pinner, which then
    // decides every challenge.
    if (pinnedCertificates)
        client->m_certPinner =
            std::make_shared<PLNCertificatePinner>(std::move(*pinnedCertificates));
    // The delegate gets the same pinner the client keeps. If no session can be made, create
    // returns null.
    client->m_session = FLTURLSession::sessionWithConfiguration(
        configuration, std::make_shared<PinningSessionDelegate>(client->m_certPinner));
    if (!client->m_session)
        return nullptr;
    return client;
}

PLNNetworkClient::~PLNNetworkClient()
{
    // Pending completions and scheduled retries hold the client through self, so this runs only
    // once none of them still refers to it.
    if (m_session)
        m_session->finishTasksAndInvalidate();
}

void PLNNetworkClient::startDataTaskWithRequest(const FLTURLRequest &request,
                                                DataCompletion completionHandler)
{
    startDataTaskWithRequest(request, kDefaultRetryLimit, std::move(completionHandler));
}

void PLNNetworkClient::startDataTaskWithRequest(const FLTURLRequest &request, unsigned retryLimit,
                                                DataCompletion completionHandler)
{
    startDataTaskWithRequest(request, retryLimit, 0, std::move(completionHandler));
}

void PLNNetworkClient::startDataTaskWithRequest(const FLTURLRequest &request, unsigned retryLimit,
                                                unsigned tries, DataCompletion completionHandler)
{
    startTask(Transfer::Data, request, retryLimit, tries, std::move(completionHandler));
}

void PLNNetworkClient::startDownloadTaskWithRequest(const FLTURLRequest &request,
                                                    DownloadCompletion completionHandler)
{
    startDownloadTaskWithRequest(request, kDefaultRetryLimit, std::move(completionHandler));
}

void PLNNetworkClient::startDownloadTaskWithRequest(const FLTURLRequest &request,
                                                    unsigned retryLimit,
                                                    DownloadCompletion completionHandler)
{
    startDownloadTaskWithRequest(request, retryLimit, 0, std::move(completionHandler));
}

void PLNNetworkClient::startDownloadTaskWithRequest(const FLTURLRequest &request,
                                                    unsigned retryLimit, unsigned tries,
                                                    DownloadCompletion completionHandler)
{
    startTask(Transfer::Download, request, retryLimit, tries, std::move(completionHandler));
}

void PLNNetworkClient::startTask(Transfer transfer, const FLTURLRequest &request,
                                 unsigned retryLimit, unsigned tries,
                                 FLTURLSessionTask::DataCompletion completionHandler)
{
    auto self = shared_from_this();
    // The request, limit, count and handler are copied into the completion, because a retry
    // reissues them after this call has returned.
    auto completed = [self, transfer, request, retryLimit, tries,
                      completionHandler](std::optional<std::string> body,
                                         std::optional<FLTHTTPURLResponse> response,
                                         std::optional<tel::TelemetryError> error) {
        PLNNetworkResponseHandler::handleCompletedResponse(
            response, request, error,
            [&](bool retry, std::optional<tel::TelemetryError> finalError) {
                if (!retry) {
                    // A failed download hands back no file location, so callers never see a path
                    // alongside an error.
                    if (transfer == Transfer::Download && finalError)
                        body.reset();
                    // Data and download transfers share this callback shape; for a download, body
                    // is the file location.
                    completionHandler(std::move(body), response, std::move(finalError));
                    return;
                }
                // tries counts the retries already made. With a limit of 2, tries 0 and 1 are
                // retried, and tries 2 ends here with the retry-limit error carrying the limit and
                // the URL.
                if (tries >= retryLimit) {
                    completionHandler(std::nullopt, std::nullopt,
                                      PLNNetworkResponseHandler::errorForCode(
                                          PLNNetworkErrorRetryLimitReached,
                                          {{"retryLimit", static_cast<std::int64_t>(retryLimit)},
                                           {kFLTURLErrorFailingURLStringErrorKey, request.URL}}));
                    return;
                }
                // The delay is based on the current count, and the new attempt starts with tries +
                // 1.
                self->runAfterRetryValueFromResponse(response, tries, [=] {
                    self->startTask(transfer, request, retryLimit, tries + 1, completionHandler);
                });
            });
    };
    std::shared_ptr<FLTURLSessionTask> task;
    if (transfer == Transfer::Download)
        task = m_session->downloadTaskWithRequest(request, std::move(completed));
    else
        task = m_session->dataTaskWithRequest(request, std::move(completed));
    // With no task, the caller's handler runs at once on this thread with the no-task error, and
    // nothing is retried.
    if (!task) {
        completionHandler(std::nullopt, std::nullopt,
                          PLNNetworkResponseHandler::errorForCode(PLNNetworkErrorNoTask));
        return;
    }
    task->resume();
}

void PLNNetworkClient::invalidateAndCancel()
{
    m_session->invalidateAndCancel();
}

double PLNNetworkClient::computeDelayForResponse(const std::optional<FLTHTTPURLResponse> &response,
                                                 unsigned retryCount) const
{
    // A count of 0 is treated as 1, so the base is 2^n: counts 0 and 1 give 2, and count 3 gives
    // 8.
    const unsigned n = std::max(1u, retryCount);
    // Our own growth, base 2, jittered and capped.
    const double exponential = 2.0 * std::pow(2.0, static_cast<double>(n - 1));
    // With count 3 and jitter 1.05, the delay is 8.4 unless that exceeds kMaximumDelay.
    double delay = std::min(exponential * generateRandomJitter(), kMaximumDelay);
    // std::min returns its first argument when a comparison with NaN is false, so a NaN product
    // would pass the cap without this check.
    if (std::isnan(delay))
        delay = kMaximumDelay;
    // A server's Retry-After is the least wait it asks for: the jitter never takes a wait below
    // it. Only a value beyond any sensible wait is held to a day.
    if (!PLNNetworkResponseHandler::headerForResponse(response, "Retry-After"))
        return delay;
    // A delay of 8.4 with a Retry-After of 30 gives 30, while a Retry-After of 3 gives 8.4. The
    // result may exceed kMaximumDelay.
    double retryAfter = PLNNetworkResponseHandler::retryValueForResponse(response);
    if (std::isnan(retryAfter) || retryAfter > kMaximumRetryAfter)
        retryAfter = kMaximumRetryAfter;
    return std::max(delay, retryAfter);
}

double PLNNetworkClient::generateRandomJitter() const
{
    // The bounds pass through float, so they are float-rounded values near 0.9 and 1.1 rather than
    // those decimals exactly.
    return randomDoubleWithMin(static_cast<double>(0.9f), static_cast<double>(1.1f));
}

double PLNNetworkClient::randomDoubleWithMin(double min, double max) const
{
    RandomSource source;
    {
        std::lock_guard lock(m_mutex);
        // The source is copied under the lock and called outside it, so a slow or reentrant source
        // never runs while the mutex is held.
        source = m_randomSource;
    }
    const double unit = source ? source() : defaultRandom();
    // A unit value of 0.5 gives the midpoint, for example 1.0 for the jitter bounds.
    return min + (max - min) * unit;
}

void PLNNetworkClient::runAfterRetryValueFromResponse(
    const std::optional<FLTHTTPURLResponse> &response, unsigned attempts,
    std::function<void()> block)
{
    const double delay = computeDelayForResponse(response, attempts);
    // An injected scheduler replaces the default timer; it is copied under the lock, as the random
    // source is.
    Scheduler scheduler;
    {
        std::lock_guard lock(m_mutex);
        scheduler = m_scheduler;
    }
    if (scheduler)
        scheduler(delay, std::move(block));
    else
        tel::ExitGate::runAfter(delay, std::move(block));
}

void PLNNetworkClient::setScheduler(Scheduler scheduler)
{
    std::lock_guard lock(m_mutex);
    m_scheduler = std::move(scheduler);
}

void PLNNetworkClient::setRandomSource(RandomSource source)
{
    std::lock_guard lock(m_mutex);
    m_randomSource = std::move(source);
}
