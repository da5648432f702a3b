/*
 * Tests a store that keeps string keys with property-list values in a "FLTUserDefaults.plist" file
 * inside a given folder. Each test gets a folder of its own under the isolated home, and every
 * SystemLog line is collected into `logs` so messages can be compared exactly. Host hooks are
 * reset after each test. Writes stay in memory until synchronize() puts them on disk, so most
 * tests build a second store on the same folder to check what was persisted.
 */
#include "common/TestEnvironment.h"
#include "telemetry/core/FLTUserDefaults.h"
#include "telemetry/platform/AppInfo.h"
#include "telemetry/platform/Host.h"
#include "telemetry/platform/SystemLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class FLTUserDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static counter gives each test in this process a folder of its own ("defaults-1",
        // "defaults-2", …), so no test reads a file written by an earlier one.
        static int counter = 0;
        folder = fs::path(qnt::test::isolatedHome()) / ("defaults-" + std::to_string(++counter))
                 / "com.faultline";
        tel::SystemLog::setSink([this](const std::string &line) { logs.push_back(line); });
    }
    void TearDown() override
    {
        // The sink captures `this`, so it is cleared before the fixture and its `logs` are
        // destroyed.
        tel::SystemLog::setSink({});
        // Clears hooks such as those installed by the migration test, whose lambdas capture a
        // local map by reference.
        tel::Host::reset();
    }
    fs::path folder;
    std::vector<std::string> logs;
};

// The threads of the process whose name is `name`.
int threadsNamed(const std::string &name)
{
    int count = 0;
    // Linux-only: each entry is one thread of this process, and its "comm" file holds that
    // thread's name; getline drops the trailing newline, so the comparison is exact.
    for (const fs::directory_entry &task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

} // namespace

// Making a store reads its file on the caller's thread: none of its queues' workers is started
// (a launch makes the shared store on its way to the first window).
TEST_F(FLTUserDefaultsTest, IsReadOnTheCallersThread)
{
    {
        // The inner scope ends this store's lifetime before the thread counts are taken.
        FLTUserDefaults first(folder.string());
        first.setString("A-B", "com.faultline.iuuid");
        ASSERT_TRUE(first.synchronize());
    }
    // The workers' names: the last 15 characters of their queues' labels.
    const std::string io = std::string("com.faultline.FLTUserDefaults.io").substr(17);
    // Labels are 32 and 36 characters long, so substr(17) and substr(21) each leave 15.
    const std::string access = std::string("com.faultline.FLTUserDefaults.access").substr(21);
    const int ioBefore = threadsNamed(io);
    const int accessBefore = threadsNamed(access);
    // If construction started either worker, the count for its name would rise above the value
    // taken just before.
    FLTUserDefaults store(folder.string());
    EXPECT_EQ(threadsNamed(io), ioBefore);
    EXPECT_EQ(threadsNamed(access), accessBefore);
    EXPECT_EQ(store.stringForKey("com.faultline.iuuid"), "A-B");
}

TEST_F(FLTUserDefaultsTest, MissingFileGivesAnEmptyStoreAndSynchronizeCreatesIt)
{
    FLTUserDefaults store(folder.string());
    EXPECT_TRUE(store.dictionaryRepresentation().empty());
    store.setString("A-B", "com.faultline.iuuid");
    store.setBool(true, "flag");
    store.setObject(tel::PlistValue(std::int64_t(3)), "count");
    // Nothing has been written yet: the folder and file only appear on synchronize.
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_TRUE(store.synchronize());
    EXPECT_TRUE(fs::exists(folder / "FLTUserDefaults.plist"));

    FLTUserDefaults again(folder.string());
    EXPECT_EQ(again.stringForKey("com.faultline.iuuid"), "A-B");
    EXPECT_TRUE(again.boolForKey("flag"));
    EXPECT_EQ(again.objectForKey("count")->toInteger(), 3);
    // Typed answers.
    EXPECT_FALSE(again.boolForKey("com.faultline.iuuid"));
    EXPECT_FALSE(again.stringForKey("count"));
    // Setting nullopt removes the key.
    again.setObject(std::nullopt, "count");
    EXPECT_FALSE(again.objectForKey("count"));
    again.removeAllObjects();
    EXPECT_TRUE(again.dictionaryRepresentation().empty());
}

TEST_F(FLTUserDefaultsTest, UnreadableFileIsLoggedAndKeptAside)
{
    fs::create_directories(folder);
    std::ofstream(folder / "FLTUserDefaults.plist") << "garbage, not a property list";
    FLTUserDefaults store(folder.string());
    EXPECT_TRUE(store.dictionaryRepresentation().empty());
    EXPECT_EQ(logs, std::vector<std::string>{
                        "[Plinth:UserDefaults] failed to read existing UserDefaults file"});
    // The unparsable file is renamed rather than deleted, so its bytes survive for inspection.
    EXPECT_TRUE(fs::exists(folder / "FLTUserDefaults.plist.unreadable"));
    store.setString("x", "k");
    EXPECT_TRUE(store.synchronize());
    std::ifstream kept(folder / "FLTUserDefaults.plist.unreadable");
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    // synchronize writes a fresh file and leaves the renamed copy untouched.
    EXPECT_EQ(text, "garbage, not a property list");
}

TEST_F(FLTUserDefaultsTest, AFolderWhereTheFileBelongsIsRemoved)
{
    // The folder is not empty ("inner"), so removal has to take its contents too.
    fs::create_directories(folder / "FLTUserDefaults.plist" / "inner");
    FLTUserDefaults store(folder.string());
    EXPECT_FALSE(fs::exists(folder / "FLTUserDefaults.plist"));
    EXPECT_EQ(logs.front(), "[Plinth:UserDefaults] found directory where file expected. Removing "
                            "conflicting directory");
    store.setBool(false, "b");
    EXPECT_TRUE(store.synchronize());
    EXPECT_TRUE(fs::is_regular_file(folder / "FLTUserDefaults.plist"));
}

TEST_F(FLTUserDefaultsTest, MigratesFromTheHostsUserDefaults)
{
    std::map<std::string, tel::PlistValue> host{{"com.faultline.iuuid", "HOST-UUID"}, {"other", 1}};
    tel::Host::Hooks hooks;
    // These hooks stand in for the host's own defaults: reads look up `host`, and removals erase
    // from it, so the test can see which keys migration consumed.
    hooks.userDefaultsReader = [&](const std::string &key) -> std::optional<tel::PlistValue> {
        const auto it = host.find(key);
        return it == host.end() ? std::nullopt : std::optional(it->second);
    };
    hooks.userDefaultsRemover = [&](const std::string &key) { host.erase(key); };
    tel::Host::install(hooks);

    FLTUserDefaults store(folder.string());
    // An empty key and a key the host lacks both give nothing.
    EXPECT_FALSE(store.objectForKeyByMigratingFromNSUserDefaults(""));
    EXPECT_FALSE(store.objectForKeyByMigratingFromNSUserDefaults("absent"));
    EXPECT_EQ(store.objectForKeyByMigratingFromNSUserDefaults("com.faultline.iuuid")->toString(),
              "HOST-UUID");
    EXPECT_EQ(host.count("com.faultline.iuuid"), 0u);
    EXPECT_EQ(FLTUserDefaults(folder.string()).stringForKey("com.faultline.iuuid"), "HOST-UUID");

    // "nothing" is absent from the host and is skipped; "other" moves over, which leaves the host
    // empty.
    store.migrateFromNSUserDefaults({"nothing", "other"});
    EXPECT_EQ(store.objectForKey("other")->toInteger(), 1);
    EXPECT_TRUE(host.empty());
}

TEST_F(FLTUserDefaultsTest, UsableFromManyThreads)
{
    FLTUserDefaults store(folder.string());
    const std::vector<std::string> keys{"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                store.setObject(tel::PlistValue(std::int64_t(i)), keys[t]);
                store.objectForKey(keys[(t + 1) % 8]);
                if (i % 50 == 0)
                    store.synchronize();
            }
        });
    for (auto &thread : threads)
        thread.join();
    ASSERT_TRUE(store.synchronize());
    FLTUserDefaults reread(folder.string());
    for (const std::string &key : keys)
        EXPECT_EQ(reread.objectForKey(key)->toInteger(), 199);
}

TEST_F(FLTUserDefaultsTest, DefaultFolderEscapesTheBundleIdentifier)
{
    tel::AppInfo::setInfoDictionary(
        tel::PlistValue(tel::PlistValue::Dictionary{{"CFBundleIdentifier", "a/b"}}));
    // The '/' in the bundle identifier becomes '_', so "a/b" gives the path segment "a_b".
    EXPECT_EQ(FLTUserDefaults::defaultDirectory(),
              qnt::test::isolatedHome() + "/.local/share/a_b/com.faultline");
    tel::AppInfo::setInfoDictionary(tel::PlistValue(tel::PlistValue::Dictionary{}));
    // With no CFBundleIdentifier, the bundle segment is dropped and "com.faultline" sits directly
    // under .local/share.
    EXPECT_EQ(FLTUserDefaults::defaultDirectory(),
              qnt::test::isolatedHome() + "/.local/share/com.faultline");
}
