/*
 * Wraps one SQLite connection: the open calls either attach a file with flags mapped from OpenFlag
 * or deserialize a byte copy into an in-memory database, and every later call needs m_db set by
 * one of them. Statements go through prepare(), which compiles one statement and binds the value
 * list by position. executeUpdate() runs it to the end, while executeQuery() hands it to an
 * FMResultSet that owns it from then on. m_inTransaction tracks the single level of transaction
 * the begin, commit and rollback calls allow, and close() rolls back any open one. Failures leave
 * their text in m_lastError, and most successes clear it.
 */
#include "framework/notations/FMDatabase.h"

#include <QLoggingCategory>

#include <sqlite3.h>

#include <cstring>

Q_LOGGING_CATEGORY(lcFMDatabase, "vr.database")

std::unique_ptr<FMDatabase> FMDatabase::databaseWithPath(const QString &path)
{
    return std::make_unique<FMDatabase>(path);
}

FMDatabase::FMDatabase(const QString &path)
    : m_path(path)
{
}

FMDatabase::~FMDatabase()
{
    close();
}

bool FMDatabase::open()
{
    return openWithFlags(OpenReadWrite);
}

bool FMDatabase::openReadOnly()
{
    return openWithFlags(OpenReadOnly);
}

bool FMDatabase::openWithFlags(int flags)
{
    // Closing first lets an open object be reopened without leaking its previous handle or
    // transaction.
    close();
    if (m_path.isEmpty()) {
        m_lastError = QStringLiteral("No database path was given.");
        return false;
    }
    // Serialized: a notation shared between the GUI and a reading worker stays safe.
    int sqliteFlags = SQLITE_OPEN_FULLMUTEX;
    // OpenCreate only counts together with OpenReadWrite; OpenReadOnly, or no bits at all, opens
    // read-only.
    if (flags & OpenReadWrite) {
        sqliteFlags |= SQLITE_OPEN_READWRITE;
        if (flags & OpenCreate)
            sqliteFlags |= SQLITE_OPEN_CREATE;
    } else {
        sqliteFlags |= SQLITE_OPEN_READONLY;
    }
    sqlite3 *db = nullptr;
    const QByteArray path = m_path.toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &db, sqliteFlags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails; its message is more specific than
        // the code's string, and the handle must still be closed.
        m_lastError =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (db)
            sqlite3_close(db);
        qCDebug(lcFMDatabase) << "cannot open" << m_path << m_lastError;
        return false;
    }
    m_db = db;
    m_readOnly = !(flags & OpenReadWrite);
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    sqlite3_extended_result_codes(m_db, 1);
    m_lastError.clear();
    return true;
}

bool FMDatabase::openWithData(const QByteArray &bytes, int flags)
{
    close();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(":memory:", &db,
                             SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK) {
        const auto size = sqlite3_int64(bytes.size());
        // SQLite owns the copy from here on, also when it refuses it.
        auto *copy = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(size) + 1));
        if (!copy) {
            rc = SQLITE_NOMEM;
        } else {
            if (size > 0)
                std::memcpy(copy, bytes.constData(), size_t(size));
            unsigned mode = SQLITE_DESERIALIZE_FREEONCLOSE;
            // Read-write copies may grow in memory as they are written, and read-only ones refuse
            // writes.
            mode |= (flags & OpenReadWrite) ? SQLITE_DESERIALIZE_RESIZEABLE
                                            : SQLITE_DESERIALIZE_READONLY;
            rc = sqlite3_deserialize(db, "main", copy, size, size + 1, mode);
        }
    }
    if (rc != SQLITE_OK) {
        m_lastError = QString::fromUtf8(sqlite3_errstr(rc));
        if (db)
            sqlite3_close(db);
        qCDebug(lcFMDatabase) << "cannot open a copy of" << m_path << m_lastError;
        return false;
    }
    m_db = db;
    m_readOnly = !(flags & OpenReadWrite);
    sqlite3_extended_result_codes(m_db, 1);
    m_lastError.clear();
    return true;
}

void FMDatabase::close()
{
    if (!m_db)
        return;
    // Rolling back before closing leaves no half-done transaction behind on the connection.
    if (m_inTransaction)
        rollback();
    // Result sets still alive keep their statements; close_v2 defers the close until they go.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_inTransaction = false;
}

void FMDatabase::recordError(const QString &context)
{
    // With no connection there is no SQLite message, so a fixed one is used. A non-empty context
    // becomes a prefix, as in "context: message".
    m_lastError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                       : QStringLiteral("The database is not open.");
    if (!context.isEmpty())
        m_lastError = context + QStringLiteral(": ") + m_lastError;
}

bool FMDatabase::prepare(const QString &sql, const QVariantList &args, sqlite3_stmt **statement)
{
    *statement = nullptr;
    if (!m_db) {
        recordError();
        return false;
    }
    const QByteArray text = sql.toUtf8();
    // Only the first statement in the text is compiled; anything after it is ignored, which is why
    // several statements go through executeStatements instead.
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), statement, nullptr)
        != SQLITE_OK) {
        recordError();
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return false;
    }
    // Text that is empty or holds only comments compiles without error but yields no statement.
    if (!*statement) {
        m_lastError = QStringLiteral("Empty statement.");
        return false;
    }
    const int expected = sqlite3_bind_parameter_count(*statement);
    // For example, "a = ? AND b = ?" given one value fails with "expects 2 values, 1 were given"
    // before anything runs.
    if (expected != args.size()) {
        m_lastError = QStringLiteral("The statement expects %1 values, %2 were given.")
                          .arg(expected)
                          .arg(args.size());
        sqlite3_finalize(*statement);
        *statement = nullptr;
        return false;
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &value = args.at(i);
        // SQLite numbers parameters from 1.
        const int slot = i + 1;
        int rc = SQLITE_OK;
        // A null QVariant of any type, such as a null QString, binds SQL NULL, not an empty value.
        if (!value.isValid() || value.isNull()) {
            rc = sqlite3_bind_null(*statement, slot);
        } else {
            switch (value.metaType().id()) {
            case QMetaType::QByteArray: {
                const QByteArray blob = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because blob and
                // utf8 are destroyed when their case ends.
                rc = sqlite3_bind_blob64(*statement, slot, blob.constData(),
                                         sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QString: {
                const QByteArray utf8 = value.toString().toUtf8();
                rc =
                    sqlite3_bind_text64(*statement, slot, utf8.constData(),
                                        sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::ULong:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                // Bool binds as the integer 0 or 1.
                rc = sqlite3_bind_int64(*statement, slot, value.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(*statement, slot, value.toDouble());
                break;
            default:
                m_lastError = QStringLiteral("Value %1 has a type that cannot be stored (%2).")
                                  .arg(slot)
                                  .arg(QString::fromLatin1(value.typeName()));
                sqlite3_finalize(*statement);
                *statement = nullptr;
                return false;
            }
        }
        if (rc != SQLITE_OK) {
            recordError();
            sqlite3_finalize(*statement);
            *statement = nullptr;
            return false;
        }
    }
    return true;
}

bool FMDatabase::executeUpdate(const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *statement = nullptr;
    if (!prepare(sql, args, &statement))
        return false;
    int rc = sqlite3_step(statement);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        recordError();
        sqlite3_finalize(statement);
        return false;
    }
    sqlite3_finalize(statement);
    m_lastError.clear();
    return true;
}

std::optional<FMResultSet> FMDatabase::executeQuery(const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *statement = nullptr;
    if (!prepare(sql, args, &statement))
        return std::nullopt;
    // The result set finalizes the statement, and its rows are stepped only by its next().
    return FMResultSet(statement);
}

bool FMDatabase::executeStatements(const QString &sql)
{
    if (!m_db) {
        recordError();
        return false;
    }
    char *error = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite's own message is preferred; it is allocated by SQLite and freed with
        // sqlite3_free, which does nothing when given null.
        m_lastError = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        return false;
    }
    return true;
}

int FMDatabase::changes() const
{
    // Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection, and
    // 0 when closed.
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool FMDatabase::beginTransaction()
{
    // Nesting is refused: a second begin returns false and leaves the first transaction running.
    if (m_inTransaction)
        return false;
    // IMMEDIATE takes the write lock at once, so a conflict shows here rather than at the first
    // write. The flag is set only if BEGIN succeeded.
    m_inTransaction = executeUpdate(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
    return m_inTransaction;
}

bool FMDatabase::commit()
{
    if (!m_inTransaction)
        return false;
    const bool ok = executeUpdate(QStringLiteral("COMMIT TRANSACTION"));
    // On a failed commit the flag stays set, so the caller can still roll back.
    if (ok)
        m_inTransaction = false;
    return ok;
}

bool FMDatabase::rollback()
{
    if (!m_inTransaction)
        return false;
    const bool ok = executeUpdate(QStringLiteral("ROLLBACK TRANSACTION"));
    // The flag is cleared even when ROLLBACK fails, so close() will not retry it.
    m_inTransaction = false;
    return ok;
}

int FMDatabase::userVersion()
{
    auto rs = executeQuery(QStringLiteral("PRAGMA user_version"));
    // -1 tells a failure apart from the 0 a fresh database reports.
    if (!rs || !rs->next())
        return -1;
    return int(rs->intForColumnIndex(0));
}

bool FMDatabase::setUserVersion(int version)
{
    // PRAGMA takes no bound parameters; the value is an integer formatted here, not data text.
    return executeUpdate(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool FMDatabase::tableExists(const QString &table)
{
    // Compared in lower case, so "Images" finds a table named "images", as SQLite's own name
    // matching does.
    auto rs = executeQuery(
        QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"),
        {table});
    return rs && rs->next();
}

bool FMDatabase::goodConnection()
{
    auto rs = executeQuery(QStringLiteral("PRAGMA quick_check"));
    // No row at all means the check itself could not run; the error comes from the result set when
    // stepping failed.
    if (!rs || !rs->next()) {
        if (rs && rs->hadError())
            m_lastError = rs->lastErrorMessage();
        return false;
    }
    const QString verdict = rs->stringForColumnIndex(0);
    // quick_check gives one row "ok" when it finds nothing, and otherwise rows that describe
    // problems, so only the first row is tested.
    if (verdict != QLatin1String("ok")) {
        m_lastError = QStringLiteral("database disk image is malformed");
        return false;
    }
    return true;
}
