// QntNotation: notation folders, the open-notation cache, installing, importing whole files.
#include "framework/notations/QntNotation.h"

#include "framework/notations/FMDatabase.h"
#include "framework/notations/QntNotationArchive.h"
#include "framework/notations/QntNotationCompiler.h"
#include "platform/AtomicFile.h"
#include "platform/QntPaths.h"

#include "framework/view/VRToolRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(lcNotation)

namespace {

// Guards notationCache(). Every lookup, insert, remove or clear in this file takes this lock
// first.
QMutex g_cacheMutex;
// Maps a notation file's key to a weak reference. The key is its canonical path when the file
// exists. An entry keeps no notation open by itself: once the last QntNotationRef is gone, lock()
// yields null and the next lookup opens the file again. The function-local static is created on
// first use.
QHash<QString, std::weak_ptr<QntNotation>> &notationCache()
{
    static QHash<QString, std::weak_ptr<QntNotation>> cache;
    return cache;
}

// Returns -1 when the file cannot be opened read-only. The installer treats -1 as an installed
// copy that must be replaced.
int userVersionOfFile(const QString &path)
{
    FMDatabase db(path);
    if (!db.openReadOnly())
        return -1;
    return db.userVersion();
}

// Every notation database below folder, in path order.
QStringList sortedDatabasePaths(const QString &folder)
{
    QStringList paths;
    // Walks subfolders too, so databases under Imported and ImageBank are included. Sorting the
    // full paths afterwards makes the order independent of the iterator's.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QntNotation::isDatabaseFileName(it.fileName()))
            paths << path;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

// ---------------------------------------------------------------- folders

QString QntNotation::rootNotationsFolderPath()
{
    // rootNotationsSrcFolderPath, the installer, the importer and the debug rebuild all resolve to
    // this same folder.
    return QntPaths::applicationSupportFolder() + QStringLiteral("/Notations");
}

QString QntNotation::rootNotationsSrcFolderPath()
{
    // One folder for the palette, the image bank and the templates, so they always agree.
    return rootNotationsFolderPath();
}

QString QntNotation::bundleNotationsFolderPath()
{
    // The copies shipped with the application. copyNotationsFromBundleToAppSupportFolder installs
    // from here, and isShippedNotation compares against it.
    return QntPaths::bundleResourcesPath() + QStringLiteral("/Notations");
}

// Installs each shipped database whose installed copy is missing, unreadable, empty or of a lower
// user version, keeping its relative path. Failures are collected rather than stopping the walk,
// so one bad file does not block the rest. When installed is not null, it receives the relative
// path of each file actually copied. Example: an installed version 3 against a shipped 4 is
// copied; 4 against 4 is left alone.
VRResult<void> QntNotation::copyNotationsFromBundleToAppSupportFolder(QStringList *installed)
{
    const QString source = bundleNotationsFolderPath();
    const QString target = rootNotationsFolderPath();
    QStringList failures;
    // A failed mkpath is recorded, but the loop still runs; each copy that then fails adds its own
    // message.
    if (!QDir().mkpath(target))
        failures << QStringLiteral("cannot create %1").arg(target);
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        if (!isDatabaseFileName(it.fileName()))
            continue;
        const QString relative = QDir(source).relativeFilePath(from);
        // The user's own folders are never shipped, but never overwrite them either.
        if (relative.startsWith(QLatin1String("Imported/"))
            || relative.startsWith(QLatin1String("ImageBank/")))
            continue;
        const QString to = target + QLatin1Char('/') + relative;
        if (QFileInfo::exists(to)) {
            const int have = userVersionOfFile(to);
            const int shipped = userVersionOfFile(from);
            // have is -1 for an unreadable file, so it fails the first test and is reinstalled. A
            // zero-length file is replaced even when its version reads high enough.
            if (have >= 0 && have >= shipped && QFileInfo(to).size() > 0)
                continue;
        }
        QDir().mkpath(QFileInfo(to).absolutePath());
        // Copied beside the target, then renamed over it: a reader never sees half a database,
        // and a copy cut short is a leftover the next launch removes.
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly)) {
            failures << QStringLiteral("cannot copy %1").arg(relative);
            continue;
        }
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                      | QFile::ReadOther);
        // A returned message means the copy failed. The file is reported, and the loop moves on
        // without adding it to installed.
        const std::optional<QString> written = AtomicFile::copy(source, to);
        if (written) {
            failures << QStringLiteral("cannot install %1").arg(relative);
            continue;
        }
        if (installed)
            installed->append(relative);
    }
    {
        // Cleared even when nothing was copied, so later lookups build fresh QntNotation objects
        // instead of reusing ones made before the install. Notations already held by callers are
        // not affected.
        QMutexLocker lock(&g_cacheMutex);
        notationCache().clear();
    }
    // All failures become one message, e.g. "cannot copy A/x.db; cannot install B/y.db", which is
    // logged once and returned.
    if (!failures.isEmpty()) {
        const QString message = QStringLiteral("Some notations could not be installed: %1.")
                                    .arg(failures.join(QStringLiteral("; ")));
        qCWarning(lcNotation).noquote() << message;
        return VRError{message};
    }
    return {};
}

// Moves aside each installed database that checkDatabaseFile reports as unreadable. For each one
// it returns the original path, the new path (empty when the rename failed) and the problem. Empty
// files are skipped; the installer replaces them, because it reinstalls zero-length files.
QList<QntNotation::SetAsideNotation> QntNotation::setAsideDamagedNotations()
{
    const QStringList paths = sortedDatabasePaths(QntNotation::rootNotationsFolderPath());
    QList<SetAsideNotation> result;
    for (const QString &path : std::as_const(paths)) {
        if (QFileInfo(path).size() == 0)
            continue;
        QString problem;
        {
            // The inner scope closes the database before the rename below.
            FMDatabase db(path);
            // Whether the open succeeded is not tested here; checkDatabaseFile is given the
            // database either way, and its problem text decides.
            db.openReadOnly();
            problem = checkDatabaseFile(db);
            // Only a file that cannot be read as a notation is damaged: a newer one is kept.
            if (problem.isEmpty() || problem == newerVersionProblem())
                continue;
        }
        QString keptAs = path + QStringLiteral(".damaged");
        // Picks the first free name: x.db.damaged, then x.db.damaged-2, x.db.damaged-3 and so on,
        // so an earlier damaged copy is never overwritten.
        for (int n = 2; QFileInfo::exists(keptAs); ++n)
            keptAs = path + QStringLiteral(".damaged-%1").arg(n);
        // After a successful rename the containing folder is synced. On failure keptAs is cleared,
        // so the log and the returned record show that the file stayed in place.
        if (QFile::rename(path, keptAs))
            AtomicFile::syncFolder(QFileInfo(path).absolutePath());
        else
            keptAs.clear();
        qCWarning(lcNotation).noquote()
            << "the notation" << path << "is damaged (" << problem << ");"
            << (keptAs.isEmpty() ? QStringLiteral("it could not be set aside")
                                 : QStringLiteral("set it aside as ") + keptAs);
        result.append({path, keptAs, problem});
    }
    // Cleared only when something was set aside, so a clean launch keeps any notations already
    // cached.
    if (!result.isEmpty()) {
        QMutexLocker lock(&g_cacheMutex);
        notationCache().clear();
    }
    return result;
}

// True only for a file under the installed root whose relative path also exists as a file in the
// bundle. The user's Imported and ImageBank folders, and any path outside the root (relative form
// starting "../"), never count as shipped.
bool QntNotation::isShippedNotation(const QString &path)
{
    const QString relative = QDir(rootNotationsFolderPath()).relativeFilePath(path);
    if (relative.startsWith(QLatin1String("Imported/"))
        || relative.startsWith(QLatin1String("ImageBank/"))
        || relative.startsWith(QLatin1String("../")))
        return false;
    return QFileInfo(bundleNotationsFolderPath() + QLatin1Char('/') + relative).isFile();
}

// Empty stays empty, and absolute paths are only cleaned. Anything else is taken relative to the
// home folder, with an optional "~/" dropped: "~/Library/a.db" and "Library/a.db" both become
// <home>/Library/a.db. homeRelativePath is the inverse.
QString QntNotation::absolutePathForNotationPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    QString relative = path;
    if (relative.startsWith(QLatin1String("~/")))
        relative = relative.mid(2);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + relative);
}

// Strips the home folder and its slash from paths inside it: <home>/Library/x.db gives
// "Library/x.db". Paths outside home come back cleaned but absolute, and
// absolutePathForNotationPath keeps them so. Testing home plus "/" keeps a sibling folder such as
// <home>2 from matching.
QString QntNotation::homeRelativePath(const QString &absolutePath)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString clean = QDir::cleanPath(absolutePath);
    if (clean.startsWith(home + QLatin1Char('/')))
        return clean.mid(home.size() + 1);
    return clean;
}

// One map per installed database, in sortedDatabasePaths order, holding the home-relative path and
// the bare file name. No database is opened.
QList<QVariantMap> QntNotation::notations()
{
    const QStringList paths = sortedDatabasePaths(QntNotation::rootNotationsFolderPath());
    QList<QVariantMap> result;
    for (const QString &path : std::as_const(paths)) {
        result.append(QVariantMap{
            {QStringLiteral("notationPath"), homeRelativePath(path)},
            {QStringLiteral("notationName"), QFileInfo(path).fileName()},
        });
    }
    return result;
}

// Lists only the folder itself, not its subfolders, in name order. Each database goes through
// notationWithPath, so instances come from the cache, and files that do not open as valid
// notations are left out.
QList<QntNotationRef> QntNotation::notationsFromPath(const QString &folder)
{
    QDir dir(absolutePathForNotationPath(folder));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    QList<QntNotationRef> result;
    for (const QString &name : names) {
        if (!isDatabaseFileName(name))
            continue;
        auto notation = notationWithPath(dir.filePath(name));
        if (notation && notation->isValid())
            result.append(notation);
    }
    return result;
}

QntNotationRef QntNotation::notationWithPath(const QString &path)
{
    const QString absolute = absolutePathForNotationPath(path);
    if (absolute.isEmpty())
        return {};
    const QFileInfo info(absolute);
    // Canonical paths let different spellings of one existing file (symlinks, ".." parts) share a
    // cache entry. A missing file is keyed by its cleaned absolute path.
    const QString key = info.exists() ? info.canonicalFilePath() : absolute;
    // The lock stays held while a new QntNotation is constructed, so two threads asking for the
    // same path cannot both create one.
    QMutexLocker lock(&g_cacheMutex);
    if (auto cached = notationCache().value(key).lock()) {
        // A file replaced behind our back (a new import) is opened again.
        if (cached->isValid() && QFileInfo::exists(key))
            return cached;
    }
    // Also reached when the cached notation is invalid or its file is gone; the insert replaces
    // the old entry under the same key.
    auto notation = std::make_shared<QntNotation>(absolute);
    notationCache().insert(key, notation);
    return notation;
}

// Appends one encoded element to the ImportedElements table of an existing notation file, storing
// an empty element id as NULL.
VRResult<void> QntNotation::insertIntoDB(const QString &databasePath, const VRObjectRef &element)
{
    auto fail = [](const QString &message) -> VRResult<void> {
        qCWarning(lcNotation).noquote() << message;
        return VRError{message};
    };
    const QString id = QntNotationArchive::elementId(element);
    const QByteArray data = QntNotationArchive::encodeElement(element);
    // This early return is not logged, unlike the failures that go through fail.
    if (data.isEmpty())
        return VRError{QStringLiteral("The element cannot be encoded.")};
    const QString path = absolutePathForNotationPath(databasePath);
    // For the image bank, listeners get a notification before the write (true) and after it
    // (false). Any failure after the first notification returns before the second is posted.
    const bool imageBank = QFileInfo(path).fileName() == QLatin1String("imagebank.db");
    if (imageBank)
        QntNotationArchive::postImageBankNotification(true, element);
    FMDatabase db(path);
    // isFile is tested before open, so a missing path fails here whatever open would do with it.
    if (!QFileInfo(path).isFile() || !db.open())
        return fail(QStringLiteral("The notation %1 cannot be opened: %2")
                        .arg(path, db.lastErrorMessage()));
    if (const QString problem = checkDatabase(db); !problem.isEmpty())
        return VRError{QStringLiteral("The notation %1 cannot be read: %2").arg(path, problem)};
    if (!db.executeUpdate(QStringLiteral("INSERT INTO ImportedElements (ID, Data) VALUES (?, ?)"),
                          {id.isEmpty() ? QVariant() : QVariant(id), data}))
        return fail(QStringLiteral("The element cannot be added to %1: %2")
                        .arg(path, db.lastErrorMessage()));
    if (imageBank)
        QntNotationArchive::postImageBankNotification(false, element);
    return {};
}

// Builds Imported/<name>.db and returns its path. It starts from a copy of the base notation, or a
// fresh schema, and replaces the elements, name and icon with the given ones. Example: "My
// Shapes.DB" is made safe, loses ".DB" (case-insensitively), is trimmed and gives
// <root>/Imported/My Shapes.db. progress is called as (done, total) after each object and once
// more at the end; returning false cancels.
VRResult<QString> QntNotation::importIntoDB(const QString &fileName, const VRObjectList &objects,
                                            const QByteArray &icon,
                                            const QString &baseNotationFilename,
                                            const ImportProgress &progress)
{
    auto fail = [&](const QString &message) -> VRResult<QString> {
        qCWarning(lcNotation).noquote() << message;
        return VRError{message};
    };
    QString name = QntPaths::safeFileName(QFileInfo(fileName).fileName());
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name.chop(3);
    name = name.trimmed();
    if (name.isEmpty())
        return fail(QStringLiteral("The imported notation needs a name."));
    const QString folder = rootNotationsFolderPath() + QStringLiteral("/Imported");
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("The folder %1 cannot be created.").arg(folder));
    const QString target = folder + QLatin1Char('/') + name + QStringLiteral(".db");

    QString base = baseNotationFilename.isEmpty()
                       ? rootNotationsFolderPath() + QStringLiteral("/Misc/CustomizableStyle.db")
                       : absolutePathForNotationPath(baseNotationFilename);
    // A relative base that does not exist under the home folder is tried under the installed root
    // instead, so "Misc/Foo.db" finds <root>/Misc/Foo.db.
    if (!QDir::isAbsolutePath(baseNotationFilename) && !baseNotationFilename.isEmpty()
        && !QFileInfo::exists(base))
        base = rootNotationsFolderPath() + QLatin1Char('/') + baseNotationFilename;

    // Build the new file beside the target and rename it over: an earlier import of that name
    // survives any failure, and one cut short is a leftover the next launch removes.
    AtomicFile::Temporary file(target);
    if (file.path().isEmpty())
        return fail(
            QStringLiteral("The imported notation cannot be written: %1").arg(file.error()));
    const QString temporary = file.path();
    bool fresh = true;
    // fresh stays true when there is no base, the base fails checkDatabase, either file cannot be
    // opened, or the write is short. A short copy is truncated to zero, so createSchema starts
    // from an empty file.
    if (QFileInfo::exists(base)) {
        FMDatabase check(base);
        check.openReadOnly();
        QFile baseFile(base);
        QFile copy(temporary);
        if (checkDatabase(check).isEmpty() && baseFile.open(QIODevice::ReadOnly)
            && copy.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QByteArray contents = baseFile.readAll();
            fresh = copy.write(contents) != contents.size();
            copy.close();
            if (fresh)
                copy.resize(0);
        }
    }
    {
        FMDatabase db(temporary);
        if (!db.openWithFlags(FMDatabase::OpenReadWrite | FMDatabase::OpenCreate)) {
            return fail(QStringLiteral("The imported notation cannot be written: %1")
                            .arg(db.lastErrorMessage()));
        }
        QString error;
        bool ok = true;
        if (fresh) {
            const VRResult<void> schema = createSchema(db);
            ok = schema.ok();
            error = schema.errorMessage();
        }
        // Each step runs only while ok holds, so the first failure skips the rest and leaves its
        // error for the rollback below.
        ok = ok && db.beginTransaction();
        // A copied base carries its own elements, name, Editable flag and icon. These are removed
        // so only the import's own are left.
        ok = ok && db.executeUpdate(QStringLiteral("DELETE FROM ImportedElements"));
        ok = ok
             && db.executeUpdate(QStringLiteral("DELETE FROM StringParams WHERE Key IN "
                                                "('NotationName', 'Editable')"));
        ok = ok
             && db.executeUpdate(QStringLiteral("DELETE FROM BlobParams WHERE Key = ?"),
                                 {QStringLiteral("notationIcon")});
        ok = ok
             && db.executeUpdate(
                 QStringLiteral("INSERT INTO StringParams (Key, Value) VALUES (?, ?)"),
                 {QStringLiteral("NotationName"), name});
        if (ok && !icon.isEmpty())
            ok = db.executeUpdate(
                QStringLiteral("INSERT INTO BlobParams (Key, Value) VALUES (?, ?)"),
                {QStringLiteral("notationIcon"), icon});
        bool cancelled = false;
        for (qsizetype i = 0; i < objects.size(); ++i) {
            if (!ok)
                break;
            const VRObjectRef &object = objects.at(i);
            const QByteArray data = QntNotationArchive::encodeElement(object);
            // Objects that encode to nothing are skipped without an error, but they still count
            // towards progress.
            if (!data.isEmpty()) {
                const QString id = QntNotationArchive::elementId(object);
                ok = db.executeUpdate(
                    QStringLiteral("INSERT INTO ImportedElements (ID, Data) VALUES (?, ?)"),
                    {id.isEmpty() ? QVariant() : QVariant(id), data});
            }
            // Cancelling inside the loop rolls the transaction back and returns without a warning,
            // unlike write failures.
            if (ok && progress && !progress(i + 1, objects.size())) {
                cancelled = true;
                ok = false;
            }
        }
        if (cancelled) {
            db.rollback();
            db.close();
            return VRError{QStringLiteral("The import was cancelled.")};
        }
        if (!ok) {
            // A createSchema message takes precedence over the database's last error.
            error = error.isEmpty() ? db.lastErrorMessage() : error;
            db.rollback();
            db.close();
            return fail(QStringLiteral("The imported notation cannot be written: %1").arg(error));
        }
        if (!db.commit()) {
            error = db.lastErrorMessage();
            db.close();
            return fail(QStringLiteral("The imported notation cannot be written: %1").arg(error));
        }
        // Set only after a successful commit; its result is not checked.
        db.setUserVersion(kSchemaVersion);
    }
    // The last moment to give up: after the rename the import is done.
    if (progress && !progress(objects.size(), objects.size()))
        return VRError{QStringLiteral("The import was cancelled.")};
    if (file.commit())
        return fail(QStringLiteral("The imported notation cannot be saved as %1.").arg(target));
    {
        QMutexLocker lock(&g_cacheMutex);
        // Drops the entry for the replaced file, so the next notationWithPath opens the new
        // contents instead of a notation built from the old file.
        notationCache().remove(QFileInfo(target).canonicalFilePath());
    }
    return target;
}

// Does nothing in release builds. In debug builds it compiles the sources in
// QNT_NOTATION_SOURCE_DIR into a temporary folder, which is removed when staging goes out of
// scope. Each result is copied to the same relative path under the installed root; existing files
// are kept unless rewriteAll is set.
void QntNotation::loadAllToDB(bool rewriteAll)
{
#ifdef QT_NO_DEBUG
    Q_UNUSED(rewriteAll)
#else
    const QString sources = qEnvironmentVariable("QNT_NOTATION_SOURCE_DIR");
    if (sources.isEmpty()) {
        qCInfo(lcNotation) << "set QNT_NOTATION_SOURCE_DIR to rebuild the notation databases";
        return;
    }
    QTemporaryDir staging;
    const auto written = QntNotationCompiler::compileAll(sources, staging.path());
    if (!written) {
        qCWarning(lcNotation).noquote() << "notation sources:" << written.errorMessage();
        return;
    }
    for (const QString &path : *written) {
        const QString relative = QDir(staging.path()).relativeFilePath(path);
        const QString target = rootNotationsFolderPath() + QLatin1Char('/') + relative;
        if (QFileInfo::exists(target) && !rewriteAll)
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite an existing file, so the target is removed first.
        QFile::remove(target);
        if (!QFile::copy(path, target))
            qCWarning(lcNotation) << "cannot install" << target;
    }
    QMutexLocker lock(&g_cacheMutex);
    notationCache().clear();
#endif
}

// For each built-in library name, registers the prototypes from Misc/BuiltinLibraries.db as that
// tool group. When that database is missing or invalid, every group gets an empty list.
void QntNotation::registerBuiltinLibraries()
{
    for (const QString &list : builtinLibraryNames()) {
        VRObjectList prototypes;
        for (const QntElementRecord &record : builtinLibraryElementsList(list))
            prototypes.append(record.prototype);
        VRToolRegistry::sharedToolRegistry().setPrototypesForGroup(list, prototypes);
    }
}

QStringList QntNotation::builtinLibraryNames()
{
    return {QStringLiteral("Office"), QStringLiteral("Network"), QStringLiteral("Misc"),
            QStringLiteral("Apple")};
}

QList<QntElementRecord> QntNotation::builtinLibraryElementsList(const QString &listName)
{
    // Looked up through the cache, so an instance already held elsewhere is reused; otherwise the
    // file is opened for this call.
    const QntNotationRef notation =
        notationWithPath(rootNotationsFolderPath() + QStringLiteral("/Misc/BuiltinLibraries.db"));
    return notation && notation->isValid() ? notation->elementsList(listName)
                                           : QList<QntElementRecord>();
}
