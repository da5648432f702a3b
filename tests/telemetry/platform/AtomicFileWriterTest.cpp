#include "telemetry/platform/AtomicFileWriter.h"

#include "common/TestEnvironment.h"
#include "telemetry/TallyKit/TLYMetadata.h"
#include "telemetry/platform/PlistValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The telemetry library's kinds of writes of a whole file, each given a long text.
struct Writer {
    const char *name;
    std::function<bool(const std::string &path, const std::string &text)> write;
};

std::vector<Writer> writers()
{
    return {
        {"plain", [](const std::string &path,
                     const std::string &text) { return tel::AtomicFileWriter::write(path, text); }},
        {"property list",
         [](const std::string &path, const std::string &text) {
             return tel::PlistValue(tel::PlistValue::Dictionary{{"text", text}})
                 .writeFileAtomically(path);
         }},
        {"analytics metadata",
         [](const std::string &path, const std::string &text) {
             return TLYCrashMetadata::writeSerializedDictionary(nlohmann::ordered_json{{"t", text}},
                                                                path);
         }},
    };
}

std::vector<std::string> entries(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writePlain(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the write in a child that the file-size limit kills halfway, as a kill during the write
// would: what it leaves behind is a real leftover.
bool killDuringWrite(const Writer &writer, const std::string &path)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        writer.write(path, std::string(100000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

} // namespace

// A write cut short leaves one temporary file beside its target, of the form the application's
// launch clean-up knows; the next write of the same target removes it, and nothing else: not
// the leftovers of other targets, not names that only look alike, not a write under way.
TEST(AtomicFileWriter, TheNextWriteRemovesWhatAKilledWriteLeftAndNothingElse)
{
    for (const Writer &writer : writers()) {
        SCOPED_TRACE(writer.name);
        const fs::path folder = fs::path(qnt::test::isolatedHome()) / "atomic-writer";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path path = folder / "settings.json";
        writePlain(path, "old");
        ASSERT_TRUE(killDuringWrite(writer, path.string()));
        EXPECT_EQ(readAll(path), "old");
        std::vector<std::string> left = entries(folder);
        std::erase(left, "settings.json");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(tel::AtomicFileWriter::isTemporaryName(left.front(), "settings.json"))
            << left.front();
        EXPECT_EQ(left.front().substr(left.front().size() - 17), ".quintora-partial");

        const std::vector<std::string> keep{
            "settings.json.backup",                   // the user's own copy
            ".settings.json.Ab1.quintora-partial",    // not six letters
            ".settings.json.Ab-2Cd.quintora-partial", // not letters or digits
            ".other.json.Ab12Cd.quintora-partial",    // another file's
            "settings.json.Ab12Cd.quintora-partial",  // not hidden
            ".settings.json.Zz99zz.quintora-partial", // a write under way, below
        };
        for (const std::string &name : keep)
            writePlain(folder / name, "x");
        const int busy = ::open((folder / keep.back()).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(busy, 0);
        ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);

        ASSERT_TRUE(writer.write(path.string(), "new"));
        ::close(busy);
        std::vector<std::string> expected = keep;
        expected.push_back("settings.json");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(folder), expected);
        EXPECT_NE(readAll(path).find("new"), std::string::npos);
        fs::remove_all(folder);
    }
}
