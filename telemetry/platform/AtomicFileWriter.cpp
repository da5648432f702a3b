/*
 * Replaces a file by writing the new bytes to a hidden sibling made by mkostemps, locking it with
 * flock, syncing it and renaming it over the target, then syncing the folder. Before each write,
 * removeLeftoversOf scans the target's folder for names that isTemporaryName accepts, and unlinks
 * each one that removeIfAbandoned can lock. A sibling still locked by a live writer therefore
 * survives. The flock lock is the only state the writer and the clean-up share.
 */
#include "telemetry/platform/AtomicFileWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tel {

namespace {

// The dot prefix, the six random characters and this suffix fix the temporary name's length: for a
// target of 11 characters it is 1 + 11 + 1 + 6 + 17 = 36.
constexpr std::string_view kSuffix = ".quintora-partial";
constexpr std::size_t kRandomLength = 6;

// Keeps the trailing slash, so "/var/d/x.plist" gives "/var/d/" while a bare name gives ".";
// callers add a slash only when it is missing.
std::string folderOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Removes the file when it is a leftover: a regular file that nobody holds locked (a writer
// holds its temporary file locked until it renames it; the lock goes with the process).
bool removeIfAbandoned(const std::string &path)
{
    // O_NOFOLLOW makes open fail on a symbolic link, and O_NONBLOCK keeps it from waiting on a
    // FIFO, which the regular-file check then skips.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {
    };
    // The flock fails while another descriptor holds the lock, and the checks run in order, so
    // unlink happens only after the lock is won.
    const bool removable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                           && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removable;
}

} // namespace

bool AtomicFileWriter::isTemporaryName(const std::string &fileName, const std::string &targetName)
{
    // ".<target>.<six letters or digits><suffix>"
    const std::size_t length = 1 + targetName.size() + 1 + kRandomLength + kSuffix.size();
    if (targetName.empty() || fileName.size() != length || fileName[0] != '.'
        || fileName.compare(1, targetName.size(), targetName) != 0
        || fileName[1 + targetName.size()] != '.'
        || fileName.compare(length - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        if (!isAlphanumeric(fileName[2 + targetName.size() + i]))
            return false;
    return true;
}

std::vector<std::string> AtomicFileWriter::removeLeftoversOf(const std::string &path)
{
    std::vector<std::string> removed;
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    DIR *directory = ::opendir(folder.c_str());
    if (!directory)
        return removed;
    std::vector<std::string> candidates;
    // Names are gathered before any unlink, because whether readdir still returns entries removed
    // during the scan is unspecified.
    while (const dirent *entry = ::readdir(directory)) {
        if (isTemporaryName(entry->d_name, name))
            candidates.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    for (const std::string &candidate : candidates) {
        std::string full = folder;
        if (full.back() != '/')
            full += '/';
        full += candidate;
        if (removeIfAbandoned(full))
            removed.push_back(full);
    }
    return removed;
}

bool AtomicFileWriter::write(const std::string &path, std::string_view data, mode_t mode)
{
    removeLeftoversOf(path);
    const std::string folder = folderOf(path);
    // The six X's before the suffix are what mkostemps replaces; its suffix-length argument tells
    // it they are not at the end of the template.
    std::string temporary = folder + (folder.back() == '/' ? "" : "/") + "." + nameOf(path)
                            + ".XXXXXX" + std::string(kSuffix);
    const int fd = ::mkostemps(temporary.data(), int(kSuffix.size()), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held until the descriptor closes, so a clean-up meanwhile knows this one is written.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const auto fail = [&] {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    };
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as a failure, so the loop cannot spin forever.
        if (n <= 0)
            return fail();
        written += static_cast<std::size_t>(n);
    }
    // The data reaches the disk before the name points at it.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        return fail();
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk only with the folder.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace tel
