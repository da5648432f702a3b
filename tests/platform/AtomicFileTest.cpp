#include "platform/AtomicFile.h"

#include "platform/WriteProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writePlain(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Runs `work` in a child process whose files may not grow past 4096 bytes (a write past it fails
// as on a full quota, and the limit stays with the child), and answers what `work` reported.
QByteArray reportUnderAFileSizeLimit(const std::function<QByteArray()> &work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const QByteArray report = work();
        [[maybe_unused]] const auto n = ::write(pipeFds[1], report.constData(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char buffer[256] = {};
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QByteArray(buffer, int(std::max<ssize_t>(n, 0)));
}

} // namespace

TEST(AtomicFile, WritesAndKeepsThePermissionsOfTheFileItReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    ASSERT_FALSE(AtomicFile::write(path, "first"));
    EXPECT_EQ(readAll(path), "first");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_FALSE(AtomicFile::write(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

// A long write shows it is moving as it goes: every byte that lands counts.
TEST(AtomicFile, AWriteCountsItsBytesAsProgress)
{
    QTemporaryDir dir;
    const QByteArray data(9 * 1024 * 1024 + 17, 'q');
    const std::uint64_t before = WriteProgress::total();
    ASSERT_FALSE(AtomicFile::write(dir.filePath("big"), data));
    EXPECT_GE(WriteProgress::total() - before, std::uint64_t(data.size()));
}

// A write that fails midway (here past the file-size limit, in a child so the limit stays there)
// names the system's reason and leaves the previous file as it was, with nothing beside it.
TEST(AtomicFile, FailedWriteSaysWhyAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    writePlain(path, "old content");
    const QByteArray report = reportUnderAFileSizeLimit([&] {
        const auto error = AtomicFile::write(path, QByteArray(100000, 'x'));
        return error ? error->toUtf8() : QByteArray("no error");
    });
    EXPECT_EQ(report, "File too large");
    EXPECT_EQ(readAll(path), "old content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

TEST(AtomicFile, ALinkKeepsPointingAtTheReplacedFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("real.txt");
    const QString link = dir.filePath("link.txt");
    writePlain(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_FALSE(AtomicFile::write(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), "new");
}

TEST(AtomicFile, MissingFolderIsReported)
{
    QTemporaryDir dir;
    const auto error = AtomicFile::write(dir.filePath("missing/a.txt"), "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "No such file or directory");
}

// The folder at the path is swapped with the complete new one; the old one stays whole under
// the replacement's name until the caller removes it.
TEST(AtomicFile, ReplaceSwapsFoldersInOneStep)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Shapes.graffle");
    const QString staging = dir.filePath("Shapes.graffle.new");
    ASSERT_TRUE(QDir().mkpath(staging));
    writePlain(staging + "/stencil.plist", "one");
    ASSERT_FALSE(AtomicFile::syncTree(staging));
    ASSERT_FALSE(AtomicFile::replace(path, staging)); // nothing there yet: a rename
    EXPECT_EQ(readAll(path + "/stencil.plist"), "one");
    EXPECT_FALSE(QFileInfo::exists(staging));

    ASSERT_TRUE(QDir().mkpath(staging));
    writePlain(staging + "/stencil.plist", "two");
    writePlain(staging + "/picture.png", "png");
    ASSERT_FALSE(AtomicFile::replace(path, staging));
    EXPECT_EQ(readAll(path + "/stencil.plist"), "two");
    EXPECT_EQ(readAll(path + "/picture.png"), "png");
    EXPECT_EQ(readAll(staging + "/stencil.plist"), "one");
}

namespace {

// Runs a write in a child that the file-size limit kills halfway, as a kill during a save
// would: what it leaves behind is a real leftover.
void killDuringWrite(const QString &path)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        AtomicFile::write(path, QByteArray(100000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// A write cut short leaves one temporary file beside its target; the look for leftovers of
// that target removes it and nothing else: not the files of other targets, not names that
// only look alike, not a temporary file still being written.
TEST(AtomicFile, LeftoversOfAKilledWriteAreRemovedAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.quintora");
    writePlain(path, "saved");
    killDuringWrite(path);
    QStringList left = entries(dir.path());
    left.removeAll("doc.quintora");
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(AtomicFile::isTemporaryName(left.first(), "doc.quintora"))
        << left.first().toStdString();

    const QStringList keep{
        "doc.quintora.backup",                     // the user's own copy
        "doc.quintora.Ab12Cd",                     // no mark
        ".doc.quintora.Ab1.quintora-partial",      // not six letters
        ".doc.quintora.Ab-2Cd.quintora-partial",   // not letters or digits
        ".other.quintora.Ab12Cd.quintora-partial", // another document's
        "doc.quintora.Ab12Cd.quintora-partial",    // not hidden
    };
    for (const QString &name : keep)
        writePlain(dir.filePath(name), "x");
    // A write under way holds its file locked.
    const QString busy = dir.filePath(".doc.quintora.Zz99zz.quintora-partial");
    writePlain(busy, "x");
    QFile held(busy);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    const QStringList removed = AtomicFile::removeLeftoversOf(path);
    EXPECT_EQ(removed, QStringList{dir.filePath(left.first())});
    EXPECT_EQ(readAll(path), "saved");
    for (const QString &name : keep)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(busy));
    held.close();
    // Once its writer is gone it is a leftover too; in an own folder every leftover goes.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    writePlain(dir.filePath("sub/.x.plist.Qq11qQ.quintora-partial"), "x");
    const QStringList inFolder = AtomicFile::removeLeftoversIn(dir.path());
    EXPECT_EQ(inFolder.size(), 3) << inFolder.join(' ').toStdString();
    EXPECT_TRUE(inFolder.contains(busy));
    EXPECT_TRUE(inFolder.contains(dir.filePath(".other.quintora.Ab12Cd.quintora-partial")));
    for (const QString &name : keep.mid(0, 4) + keep.mid(5))
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
}

// Through a link the write happens beside the file it names; that is where the look goes too.
TEST(AtomicFile, LeftoversBesideTheTargetOfALinkAreFound)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("real"));
    const QString target = dir.filePath("real/doc.quintora");
    const QString link = dir.filePath("doc.quintora");
    writePlain(target, "saved");
    ASSERT_TRUE(QFile::link(target, link));
    killDuringWrite(link);
    EXPECT_EQ(entries(dir.filePath("real")).size(), 2);
    EXPECT_EQ(AtomicFile::removeLeftoversOf(link).size(), 1);
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"doc.quintora"});
}

// Content made in a temporary file by other means (a copy, a database built in it) is in
// place only once committed: given up, it goes; cut short by a kill, it is a leftover of the
// form the clean-up knows, which goes with the journal a database leaves beside it, and
// nothing else goes.
TEST(AtomicFile, ATemporaryFileIsCommittedWholeOrLeftForTheCleanUp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Notation.db");
    writePlain(path, "old");
    {
        AtomicFile::Temporary given(path);
        ASSERT_FALSE(given.path().isEmpty()) << given.error().toStdString();
        writePlain(given.path(), "abandoned");
    }
    EXPECT_EQ(entries(dir.path()), QStringList{"Notation.db"});
    {
        AtomicFile::Temporary made(path);
        writePlain(made.path(), "new");
        EXPECT_EQ(readAll(path), "old");
        ASSERT_FALSE(made.commit().has_value());
    }
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(entries(dir.path()), QStringList{"Notation.db"});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile::Temporary cut(path);
        writePlain(cut.path() + "-journal", "j");
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        writePlain(cut.path(), QByteArray(100000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    QStringList left = entries(dir.path());
    left.removeAll("Notation.db");
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    const QString leftover = left.first().endsWith("-journal") ? left.last() : left.first();
    EXPECT_TRUE(AtomicFile::isTemporaryName(leftover, "Notation.db")) << leftover.toStdString();
    writePlain(dir.filePath("Notation.db-journal"), "the database's own journal");
    EXPECT_EQ(AtomicFile::removeLeftoversIn(dir.path()), QStringList{dir.filePath(leftover)});
    EXPECT_EQ(entries(dir.path()), (QStringList{"Notation.db", "Notation.db-journal"}));
    EXPECT_EQ(readAll(path), "new");
}

// Content written piece by piece is in place only once committed, whole: until then the target
// keeps what it held, and a writer given up leaves nothing beside it.
TEST(AtomicFile, AWriterPutsItsPiecesInPlaceOnlyOnceCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    writePlain(path, "old content");
    {
        AtomicFile::Writer abandoned(path);
        ASSERT_TRUE(abandoned.append("never "));
        ASSERT_TRUE(abandoned.append("committed"));
        EXPECT_EQ(entries(dir.path()).size(), 2);
    }
    EXPECT_EQ(readAll(path), "old content");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});

    AtomicFile::Writer writer(path);
    const QByteArray large(5 * 1024 * 1024 + 3, 'z');
    for (const QByteArrayView piece : {QByteArrayView("new "), QByteArrayView(),
                                       QByteArrayView(large), QByteArrayView(" content")})
        ASSERT_TRUE(writer.append(piece));
    EXPECT_EQ(readAll(path), "old content");
    ASSERT_FALSE(writer.commit().has_value());
    EXPECT_EQ(readAll(path), "new " + large + " content");
    EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});
}

namespace {

// The pages of an open file in memory waiting to be written to the disk (dirty, or being
// written), or -1 where the system cannot say.
long long pagesNotOnTheDisk(int fd)
{
#ifdef __NR_cachestat
    const long number = __NR_cachestat;
#else
    const long number = 451; // the same number on every Linux architecture
#endif
    struct {
        quint64 offset = 0, length = 0; // 0: to the end of the file
    } range;
    struct {
        quint64 cache = 0, dirty = 0, writeback = 0, evicted = 0, recentlyEvicted = 0;
    } state;
    if (::syscall(number, fd, &range, &state, 0) != 0)
        return -1;
    return (long long)(state.dirty + state.writeback);
}

} // namespace

// The pieces of a large content are sent to the disk as they are written, a stretch at a time,
// not all at the commit: long before it, at most the last stretch is left to write.
TEST(AtomicFile, AWriterSendsWhatItHasWrittenToTheDiskBeforeItsCommit)
{
    QTemporaryDir dir;
    struct statfs where {
    };
    ASSERT_EQ(::statfs(QFile::encodeName(dir.path()).constData(), &where), 0);
    if (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC)
        GTEST_SKIP() << "the folder's file system keeps files in memory only";
    const QString path = dir.filePath("large.bin");
    AtomicFile::Writer writer(path);
    const QByteArray piece(1 << 20, 'q');
    const qint64 stretch = AtomicFile::Writer::kSentToDiskEvery;
    const qint64 total = 2 * stretch + stretch / 2;
    for (qint64 at = 0; at < total; at += piece.size())
        ASSERT_TRUE(writer.append(piece));
    const QStringList written = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(written.size(), 1);
    const int fd =
        ::open(QFile::encodeName(dir.filePath(written.first())).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const long long pageSize = ::sysconf(_SC_PAGESIZE);
    long long left = pagesNotOnTheDisk(fd);
    if (left < 0) {
        ::close(fd);
        GTEST_SKIP() << "the system cannot say which pages of a file are written";
    }
    // The disk takes its time, more on a busy machine; the system itself would not write these
    // pages for half a minute.
    for (int k = 0; k < 200 && left * pageSize > total - 2 * stretch; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = pagesNotOnTheDisk(fd);
    }
    ::close(fd);
    EXPECT_LE(left * pageSize, total - 2 * stretch);
    ASSERT_FALSE(writer.commit().has_value());
    EXPECT_EQ(QFileInfo(path).size(), total);
}

// A piece that cannot be written (here past the file-size limit, in a child so the limit stays
// there) fails the writer: that piece and every later one answer false, the commit names the
// system's reason, and the previous file stays whole with nothing beside it.
TEST(AtomicFile, AFailedPieceKeepsTheOldFileAndTheCommitSaysWhy)
{
    const struct {
        const char *name;
        std::vector<qsizetype> pieces; // sizes; the limit is 4096 bytes
        QByteArray appended;           // what each append answered
    } cases[] = {
        {"the first piece", {100000, 10}, "00"},
        {"a piece across the limit", {3000, 3000, 10}, "100"},
        {"a piece just past the limit", {4096, 1, 1}, "100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        writePlain(path, "old content");
        const QByteArray report = reportUnderAFileSizeLimit([&] {
            QByteArray answers;
            AtomicFile::Writer writer(path);
            for (const qsizetype size : c.pieces)
                answers += writer.append(QByteArray(size, 'x')) ? '1' : '0';
            const auto error = writer.commit();
            return answers + ' ' + (error ? error->toUtf8() : QByteArray("no error"));
        });
        EXPECT_EQ(report, c.appended + " File too large");
        EXPECT_EQ(readAll(path), "old content");
        EXPECT_EQ(entries(dir.path()), QStringList{"a.txt"});
    }
}

// A copy is read in pieces and put in place whole, replacing what was there.
TEST(AtomicFile, ACopyPutsTheWholeSourceInPlace)
{
    QTemporaryDir dir;
    QByteArray contents;
    for (int i = 0; i < 50000; ++i)
        contents += QByteArray::number(i);
    writePlain(dir.filePath("source"), contents);
    writePlain(dir.filePath("copy"), "old");
    QFile source(dir.filePath("source"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(AtomicFile::copy(source, dir.filePath("copy")), std::nullopt);
    EXPECT_EQ(readAll(dir.filePath("copy")), contents);
    EXPECT_EQ(entries(dir.path()), (QStringList{"copy", "source"}));
}

// A writer that cannot make its file says why at once, and its commit says the same.
TEST(AtomicFile, AWriterIntoAMissingFolderSaysWhy)
{
    QTemporaryDir dir;
    AtomicFile::Writer writer(dir.filePath("missing/a.txt"));
    EXPECT_FALSE(writer.append("x"));
    ASSERT_TRUE(writer.error().has_value());
    EXPECT_EQ(*writer.error(), "No such file or directory");
    EXPECT_EQ(writer.commit(), writer.error());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
