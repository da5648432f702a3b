// QntNotation: the schema check and one open notation (reader, parameters, writes).
#include "framework/notations/QntNotation.h"

#include "framework/notations/FMDatabase.h"
#include "platform/ImageResources.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include <optional>

#include <sys/stat.h>

// Category for the warning adopt() logs when a notation cannot be read, so these messages can be
// filtered as "vr.notation".
Q_LOGGING_CATEGORY(lcNotation, "vr.notation")

namespace {

// The whole schema as one script; createSchema runs it and then stamps kSchemaVersion.
// checkDatabase asks only for ImportedElements, StringParams and BlobParams, so a database lacking
// any other table here still passes the check.
const char *const kSchemaSql = R"SQL(
CREATE TABLE ImportedElements(_ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, ID TEXT NULL, Data BLOB);
CREATE TABLE StringParams (Key TEXT, Value TEXT);
CREATE TABLE BlobParams (Key TEXT, Value BLOB);
CREATE TABLE Elements (ID TEXT PRIMARY KEY, List TEXT NOT NULL, OrderNumber INTEGER NOT NULL,
  Title TEXT, Tooltip TEXT, Direction INTEGER, ProportionalResize INTEGER NOT NULL DEFAULT 0,
  Data BLOB NOT NULL);
CREATE TABLE Connectors (ID TEXT PRIMARY KEY, Kind INTEGER NOT NULL, OrderNumber INTEGER, Title TEXT,
  Thickness REAL, IsDefault INTEGER NOT NULL DEFAULT 0);
CREATE TABLE Arrowheads (ConnectorID TEXT NOT NULL, ElementID TEXT NOT NULL,
  Present INTEGER NOT NULL DEFAULT 1, Placement TEXT, IsDefaultStart INTEGER NOT NULL DEFAULT 0,
  IsDefaultEnd INTEGER NOT NULL DEFAULT 0, LengthKind INTEGER NOT NULL DEFAULT 1, OrderNumber INTEGER);
CREATE TABLE ColorSchemes (Id INTEGER PRIMARY KEY, Name TEXT NOT NULL, IconColor TEXT,
  IsDefault INTEGER NOT NULL DEFAULT 0, OrderNumber INTEGER);
CREATE TABLE ColorSchemeItemsFill (ColorSchemeId INTEGER NOT NULL, ItemIndex INTEGER NOT NULL,
  ItemId INTEGER, Color TEXT, Alpha REAL NOT NULL DEFAULT 1, Comment TEXT,
  TableCellBackgroundColor TEXT NOT NULL DEFAULT 'NO', TableGridColor TEXT NOT NULL DEFAULT 'NO',
  IsDefault TEXT NOT NULL DEFAULT 'NO', PRIMARY KEY (ColorSchemeId, ItemIndex));
CREATE TABLE ColorSchemeItemsStroke (ColorSchemeId INTEGER NOT NULL, ItemIndex INTEGER NOT NULL,
  ItemId INTEGER, Color TEXT, Alpha REAL NOT NULL DEFAULT 1, Comment TEXT,
  TableCellBackgroundColor TEXT NOT NULL DEFAULT 'NO', TableGridColor TEXT NOT NULL DEFAULT 'NO',
  IsDefault TEXT NOT NULL DEFAULT 'NO', PRIMARY KEY (ColorSchemeId, ItemIndex));
CREATE TABLE ColorSchemeItemsGradientStops (ColorSchemeId INTEGER NOT NULL,
  ItemIndex INTEGER NOT NULL, ItemId INTEGER, Color TEXT, Alpha REAL NOT NULL DEFAULT 1,
  Comment TEXT, TableCellBackgroundColor TEXT NOT NULL DEFAULT 'NO',
  TableGridColor TEXT NOT NULL DEFAULT 'NO', IsDefault TEXT NOT NULL DEFAULT 'NO',
  PRIMARY KEY (ColorSchemeId, ItemIndex));
CREATE TABLE ColorSchemeItemsText (ColorSchemeId INTEGER NOT NULL, ItemIndex INTEGER NOT NULL,
  ItemId INTEGER, Color TEXT, Alpha REAL NOT NULL DEFAULT 1, Comment TEXT,
  TableCellBackgroundColor TEXT NOT NULL DEFAULT 'NO', TableGridColor TEXT NOT NULL DEFAULT 'NO',
  IsDefault TEXT NOT NULL DEFAULT 'NO', PRIMARY KEY (ColorSchemeId, ItemIndex));
CREATE TABLE PaletteColors (Kind TEXT NOT NULL, OrderNumber INTEGER, Color TEXT NOT NULL);
)SQL";

// A file as it is on the disk: which file, its size and the times of its last change.
struct FileStamp {
    // Device and inode say which file this is, so a different file put at the same path with the
    // same size and times still gives a different stamp.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // Seconds and nanoseconds are compared apart because timespec has no ==; any difference at all
    // makes checkDatabaseFile read the file through again.
    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec
               && modified.tv_nsec == other.modified.tv_nsec
               && changed.tv_sec == other.changed.tv_sec
               && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// Empty for an empty path, a path stat cannot read, or anything that is not a regular file; such a
// database is never recorded as checked, so it is read through on every check unless deferred.
std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat status {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// The database files that passed the whole check in this process, as they were then.
QMutex g_checkedFilesMutex;

// How many ReadThroughDeferred scopes are open on this thread: a listing on one thread defers
// nothing another thread reads meanwhile.
thread_local int t_readThroughDeferred = 0;

// Function-local static, built on first use; every lookup and insert holds g_checkedFilesMutex
// because the hash itself is shared by all threads.
QHash<QString, FileStamp> &checkedFiles()
{
    static QHash<QString, FileStamp> files;
    return files;
}

} // namespace

// ---------------------------------------------------------------- schema

VRResult<void> QntNotation::createSchema(FMDatabase &db)
{
    // Either step failing returns the database's last error; nothing is undone here, which is why
    // the compiler runs this on a temporary file.
    if (!db.executeStatements(QString::fromUtf8(kSchemaSql)) || !db.setUserVersion(kSchemaVersion))
        return VRError{db.lastErrorMessage()};
    return {};
}

QString QntNotation::newerVersionProblem()
{
    // checkDatabase returns exactly this sentence for a newer user_version, so a caller can tell
    // that case from damage by comparing strings.
    return QStringLiteral("it was made by a newer version of Quintora");
}

QString QntNotation::checkDatabase(FMDatabase &db)
{
    // The public form always reads the file through.
    return checkDatabase(db, true);
}

QString QntNotation::checkDatabase(FMDatabase &db, bool readThrough)
{
    // An open failure without a message still gets a sentence, because an empty answer would mean
    // the database passed.
    if (!db.isOpen())
        return db.lastErrorMessage().isEmpty() ? QStringLiteral("the file cannot be opened")
                                               : db.lastErrorMessage();
    if (readThrough && !db.goodConnection())
        return QStringLiteral("the file is damaged or is not a database (%1)")
            .arg(db.lastErrorMessage());
    const int version = db.userVersion();
    // The version is tested before the tables, so a newer file reports newerVersionProblem
    // whatever its tables are.
    if (version > kSchemaVersion)
        return newerVersionProblem();
    // Only these three tables are required; the first one missing is named in the answer.
    for (const char *table : {"ImportedElements", "StringParams", "BlobParams"}) {
        if (!db.tableExists(QString::fromLatin1(table)))
            return QStringLiteral("it is not a notation database (no table %1)")
                .arg(QString::fromLatin1(table));
    }
    // A null string: the caller tests isEmpty() for success.
    return {};
}

QString QntNotation::checkDatabaseFile(FMDatabase &db)
{
    // Taken before the check: if the file changes while it is read, the stored stamp is the older
    // one, so the next call sees a difference and reads through again.
    const std::optional<FileStamp> stamp = stampOf(db.databasePath());
    bool unchanged = false;
    if (stamp) {
        // The lock covers only the lookup, not the check, so two threads may read the same
        // unchanged-but-unrecorded file through at once.
        QMutexLocker lock(&g_checkedFilesMutex);
        const auto known = checkedFiles().constFind(db.databasePath());
        unchanged = known != checkedFiles().cend() && *known == *stamp;
    }
    const bool deferred = t_readThroughDeferred > 0;
    // Reads through only for a new or changed file with no deferral open on this thread; e.g. a
    // second open of an untouched file finds its stamp, so readThrough is false.
    const QString problem = checkDatabase(db, !unchanged && !deferred);
    // Records only a full read-through that passed: a deferred check read nothing through, an
    // unchanged one is already recorded, and a failing file must be checked whole next time.
    if (problem.isEmpty() && stamp && !unchanged && !deferred) {
        QMutexLocker lock(&g_checkedFilesMutex);
        // Replaces the earlier stamp of that path.
        checkedFiles().insert(db.databasePath(), *stamp);
    }
    return problem;
}

QntNotation::ReadThroughDeferred::ReadThroughDeferred()
{
    // A counter rather than a flag so scopes nest: with two open, reading through resumes only
    // after both are destroyed.
    ++t_readThroughDeferred;
}

QntNotation::ReadThroughDeferred::~ReadThroughDeferred()
{
    --t_readThroughDeferred;
}

// ---------------------------------------------------------------- instance

QntNotation::QntNotation(const QString &homeRelativeOrAbsolutePath)
    : m_path(absolutePathForNotationPath(homeRelativeOrAbsolutePath))
{
    const QString shown = QFileInfo(m_path).fileName();
    // Checked before opening, so a missing file gets this message rather than the database's own
    // open error.
    if (m_path.isEmpty() || !QFileInfo(m_path).isFile()) {
        m_error = QStringLiteral("The notation “%1” does not exist.").arg(shown);
        return;
    }
    auto db = std::make_unique<FMDatabase>(m_path);
    // Read-only: opening a notation never creates or changes a file.
    db->openReadOnly();
    // isFile true: the file-stamp cache applies.
    adopt(std::move(db), true);
}

QntNotation::QntNotation(const QByteArray &bytes, const QString &homeRelativeOrAbsolutePath)
    : m_path(absolutePathForNotationPath(homeRelativeOrAbsolutePath))
    , m_inMemory(true)
{
    auto db = std::make_unique<FMDatabase>(m_path);
    // Read-write because write() uses this same connection; the path only names the bytes.
    db->openWithData(bytes, FMDatabase::OpenReadWrite);
    // isFile false: the bytes have no file stamp, so the check always reads through.
    adopt(std::move(db), false);
}

void QntNotation::adopt(std::unique_ptr<FMDatabase> db, bool isFile)
{
    m_db = std::move(db);
    // After a failure m_db is reset and m_valid stays false, so reader() and query() return
    // nothing.
    const QString problem = isFile ? checkDatabaseFile(*m_db) : checkDatabase(*m_db);
    if (!problem.isEmpty()) {
        m_error = QStringLiteral("The notation “%1” cannot be read: %2.")
                      .arg(QFileInfo(m_path).fileName(), problem);
        qCWarning(lcNotation).noquote() << m_error;
        m_db.reset();
        return;
    }
    m_valid = true;
}

QntNotation::~QntNotation() = default;

FMDatabase *QntNotation::reader() const
{
    return m_valid ? m_db.get() : nullptr;
}

std::optional<FMResultSet> QntNotation::query(const QString &sql, const QVariantList &args) const
{
    FMDatabase *db = reader();
    return db ? db->executeQuery(sql, args) : std::nullopt;
}

void QntNotation::invalidateCaches()
{
    // Dropping the map makes the next stringParamForKey reread StringParams; the same mutex guards
    // the reload.
    QMutexLocker lock(&m_paramsMutex);
    m_stringParams.reset();
}

VRResult<void> QntNotation::write(const std::function<VRResult<void>(FMDatabase &)> &fn)
{
    // An invalid notation refuses every write with the reason it failed to open.
    if (!m_valid)
        return VRError{m_error};
    // A copy in memory has only the one connection, which its writes change.
    std::optional<FMDatabase> file;
    // A file notation writes through its own read-write connection, since m_db was opened
    // read-only; that connection lives only for this call.
    if (!m_inMemory)
        file.emplace(m_path);
    FMDatabase &db = m_inMemory ? *m_db : *file;
    // An in-memory copy is already open, so only the transaction is begun.
    if ((!m_inMemory && !db.open()) || !db.beginTransaction())
        return VRError{db.lastErrorMessage()};
    // fn's own error is returned after rolling back its changes.
    if (VRResult<void> written = fn(db); !written) {
        db.rollback();
        return written;
    }
    if (!db.commit()) {
        // The message is read before rollback, which could replace the last error.
        const QString message = db.lastErrorMessage();
        db.rollback();
        return VRError{message};
    }
    // Cleared only after a commit; string parameters are the only cached data.
    invalidateCaches();
    return {};
}

QString QntNotation::notationName() const
{
    // isNull separates unset from set to empty: setNotationName("") gives "", while a null name
    // falls back to the stored parameter.
    if (!m_name.isNull())
        return m_name;
    const QString stored = stringParamForKey(QStringLiteral("NotationName"));
    if (!stored.isEmpty())
        return stored;
    // Everything before the last dot: "Flow.Chart.db" gives "Flow.Chart".
    return QFileInfo(m_path).completeBaseName();
}

void QntNotation::setNotationName(const QString &name)
{
    m_name = name;
}

QString QntNotation::notationPath() const
{
    return homeRelativePath(m_path);
}

QString QntNotation::stringParamForKey(const QString &key) const
{
    QMutexLocker lock(&m_paramsMutex);
    // Loaded once per cache life; an invalid notation caches an empty map, so every key reads as
    // absent.
    if (!m_stringParams) {
        QVariantMap params;
        if (FMDatabase *db = reader()) {
            if (auto rs = db->executeQuery(QStringLiteral("SELECT Key, Value FROM StringParams"))) {
                while (rs->next()) {
                    const QString k = rs->stringForColumnIndex(0);
                    // StringParams has no key constraint, so the first row of a repeated key wins.
                    if (!params.contains(k))
                        params.insert(k, rs->columnIndexIsNull(1) ? QString(QLatin1String(""))
                                                                  : rs->stringForColumnIndex(1));
                }
            }
        }
        m_stringParams = params;
    }
    const auto it = m_stringParams->constFind(key);
    // Absent keys give a null QString, which callers use to tell missing from empty.
    return it == m_stringParams->cend() ? QString() : it->toString();
}

QByteArray QntNotation::blobParamForKey(const QString &key) const
{
    // With no ORDER BY, a repeated key returns whichever row SQLite finds first.
    auto rs = query(QStringLiteral("SELECT Value FROM BlobParams WHERE Key = ? LIMIT 1"), {key});
    if (rs && rs->next())
        return rs->dataForColumnIndex(0);
    return {};
}

bool QntNotation::isCustomizable() const
{
    // A present Customizable decides alone, even empty (then false); only when it is absent does
    // UseVRStyledConnector apply, where anything but "NO", absence included, means customizable.
    const QString customizable = stringParamForKey(QStringLiteral("Customizable"));
    if (!customizable.isNull())
        return customizable.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    return stringParamForKey(QStringLiteral("UseVRStyledConnector"))
               .compare(QLatin1String("NO"), Qt::CaseInsensitive)
           != 0;
}

bool QntNotation::isEditable() const
{
    // Only "YES" in any case is editable; an absent key is not.
    return stringParamForKey(QStringLiteral("Editable"))
               .compare(QLatin1String("YES"), Qt::CaseInsensitive)
           == 0;
}

QImage QntNotation::icon() const
{
    // Notation icons are PNG pictures; read as such, no image-format plugin is asked about them.
    return ImageResources::imageFromData(blobParamForKey(QStringLiteral("notationIcon")), "png");
}
