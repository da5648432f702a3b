#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// Replaces files and folders so that a crash or a power loss leaves either the old content or
// the new one, never a mix or nothing: new content is written beside its target and synced to
// the disk, then renamed (or swapped) into place, then the folder holding it is synced so the
// rename itself lasts. Failures answer the system's own reason ("No space left on device").
// Reentrant.
class AtomicFile
{
public:
    // Writes `data` to `path`. Nothing on success; otherwise the reason, with the previous file
    // untouched and no temporary file left behind. A new file gets the permissions the user's
    // umask gives; a replaced one keeps its own. A symbolic link stays: its target is replaced.
    static std::optional<QString> write(const QString &path, QByteArrayView data);
    // Writes what is left to read of `source` to `path` as write() does, reading 64 KiB at a
    // time: a file read whole into one block of some hundred kilobytes would, once freed, raise
    // the size from which the allocator maps blocks of their own, and the heap would keep that
    // much more of what the process frees for the rest of its life.
    static std::optional<QString> copy(QIODevice &source, const QString &path);

    // The same write made piece by piece, for content too large to hold whole: the pieces go to
    // a temporary file beside the target as they come (see below), and commit() syncs it and
    // puts it in place as write() does. Until then the target keeps what it held; a writer never
    // committed, or whose commit failed, removes its temporary file. The first failure is kept:
    // later pieces are not written, and commit() answers it.
    class Writer
    {
    public:
        explicit Writer(const QString &path);
        ~Writer();
        Writer(const Writer &) = delete;
        Writer &operator=(const Writer &) = delete;
        // False once the content cannot be written (error() says why). Each stretch of
        // kSentToDiskEvery bytes written is sent on its way to the disk at once, without waiting
        // for it: the disk writes it while the rest is made, and commit() waits only for what is
        // left, where it waited for the whole content (a save of a large document is a hundred
        // megabytes).
        bool append(QByteArrayView piece);
        static constexpr qint64 kSentToDiskEvery = qint64(8) << 20;
        // Nothing on success; otherwise the reason, with the previous file untouched.
        std::optional<QString> commit();
        const std::optional<QString> &error() const { return m_error; }

    private:
        bool fail(int error);

        QByteArray m_target;
        QByteArray m_temporary;
        int m_fd = -1;
        bool m_committed = false;
        std::optional<QString> m_error;
        qint64 m_written = 0;    // bytes appended
        qint64 m_sentToDisk = 0; // bytes sent on their way to the disk
    };

    // Syncs the entries of a folder (after a rename or a new file in it). Nothing on success.
    static std::optional<QString> syncFolder(const QString &folder);
    // Syncs every file and folder inside `folder`, and the folder itself. Nothing on success.
    static std::optional<QString> syncTree(const QString &folder);

    // Puts the complete folder (or file) `replacement` in place of `path`, keeping what was at
    // `path` until the new one is there: an atomic exchange of the two names, so `path` always
    // exists. Afterwards `replacement` names the previous content (for the caller to remove);
    // if nothing was at `path`, the replacement is simply renamed. Syncs the parent folder.
    static std::optional<QString> replace(const QString &path, const QString &replacement);

    // A temporary file of the form below, beside `target`, for content made by other means (a
    // database built in it, a copy): made at once and held locked while it lives, so the
    // clean-up leaves it alone. commit() puts it in place of the target as write() does; one
    // never committed is removed when it goes, and one a killed process left is a leftover.
    class Temporary
    {
    public:
        explicit Temporary(const QString &target);
        ~Temporary();
        Temporary(const Temporary &) = delete;
        Temporary &operator=(const Temporary &) = delete;
        // Empty when it could not be made (error() says why).
        const QString &path() const { return m_path; }
        const QString &error() const { return m_error; }
        // Syncs the content to the disk, gives it the target's permissions (a new file's for a
        // new target) and renames it over the target. Nothing on success.
        std::optional<QString> commit();

    private:
        QString m_target;
        QString m_path;
        QString m_error;
        int m_fd = -1;
    };

    // The new content is written to a hidden file beside its target, named after it:
    // ".<name>.XXXXXX.quintora-partial" (six random letters or digits), held locked while it
    // is written. A write cut short (the process killed) leaves it behind; these find and
    // remove such leftovers, never anything else: only files of that exact form that no
    // running process holds locked, with what a database built in one leaves beside it (its
    // "-journal", "-wal" and "-shm" files). Each answers the paths it removed.
    static bool isTemporaryName(const QString &fileName, const QString &targetName = QString());
    // The leftovers of writes to `path` (a document the application knows of), beside it and,
    // for a symbolic link, beside the file it names.
    static QStringList removeLeftoversOf(const QString &path);
    // Every leftover in `folder` and its subfolders (the application's own folders).
    static QStringList removeLeftoversIn(const QString &folder);
};
