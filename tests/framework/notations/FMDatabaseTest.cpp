/*
 * Tests FMDatabase, a wrapper over an SQLite file, covering opening with and without creation,
 * positional parameter binding, reading rows back by column name or index, transactions, the user
 * version, read-only handles and opening a byte copy in memory. Each test builds its files inside
 * the fixture's own temporary directory, so no test sees another's database. Calls report success
 * as a boolean or as an optional result set. On failure lastErrorMessage holds the reason, which
 * most tests only check for being non-empty rather than for its wording.
 */
#include "framework/notations/FMDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh QTemporaryDir that is removed with the fixture, and path() joins a file
// name onto it, so the same name used in two tests names two different files.
class FMDatabaseTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(FMDatabaseTest, OpenNeverCreatesAFile)
{
    FMDatabase db(path(QStringLiteral("missing.db")));
    // Plain open and openReadOnly must both fail on a missing file without creating it; a file
    // only comes into being when OpenCreate is passed to openWithFlags, as the other tests do.
    EXPECT_FALSE(db.open());
    EXPECT_FALSE(db.openReadOnly());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.db"))));
    EXPECT_FALSE(db.lastErrorMessage().isEmpty());
}

TEST_F(FMDatabaseTest, BoundValuesRoundTripWithTheirTypes)
{
    FMDatabase db(path(QStringLiteral("t.db")));
    ASSERT_TRUE(db.openWithFlags(FMDatabase::OpenReadWrite | FMDatabase::OpenCreate));
    ASSERT_TRUE(db.executeUpdate(
        QStringLiteral("CREATE TABLE T (S TEXT, I INTEGER, R REAL, B BLOB, N TEXT)")));
    const QByteArray blob("\x00\x01\xffzz", 5);
    // Text that would break a statement pasted together from data is stored as it stands.
    const QString tricky = QStringLiteral("it's \"quoted\"; DROP TABLE T; --");
    // Five placeholders take five values: 1 << 40 (1099511627776) checks that integers wider than
    // 32 bits survive, and the default-constructed QVariant is bound as SQL NULL.
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?, ?)"),
                                 {tricky, qint64(1) << 40, 2.5, blob, QVariant()}));
    // The same text is bound again in the WHERE clause, so finding the row proves it was stored
    // unchanged.
    auto rs = db.executeQuery(QStringLiteral("SELECT * FROM T WHERE S = ?"), {tricky});
    ASSERT_TRUE(rs.has_value());
    ASSERT_TRUE(rs->next());
    // Lookup by name ignores case: the table declares S, and the test asks for s.
    EXPECT_EQ(rs->stringForColumn(QStringLiteral("s")), tricky);
    EXPECT_EQ(rs->intForColumn(QStringLiteral("I")), qint64(1) << 40);
    EXPECT_DOUBLE_EQ(rs->doubleForColumnIndex(rs->columnIndexForName(QStringLiteral("R"))), 2.5);
    EXPECT_EQ(rs->dataForColumn(QStringLiteral("B")), blob);
    EXPECT_TRUE(rs->columnIsNull(QStringLiteral("N")));
    // A NULL column reads back as a null QString, which is distinct from an empty one.
    EXPECT_TRUE(rs->stringForColumn(QStringLiteral("N")).isNull());
    // An unknown column name gives -1 rather than failing the row.
    EXPECT_EQ(rs->columnIndexForName(QStringLiteral("nope")), -1);
    EXPECT_FALSE(rs->next());
}

TEST_F(FMDatabaseTest, WrongParameterCountAndUnsupportedTypesAreRefused)
{
    FMDatabase db(path(QStringLiteral("t.db")));
    ASSERT_TRUE(db.openWithFlags(FMDatabase::OpenReadWrite | FMDatabase::OpenCreate));
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("CREATE TABLE T (A TEXT)")));
    // Too few values and too many values for the one placeholder are both refused, and so is a
    // QStringList, which has no column type to bind to.
    EXPECT_FALSE(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?)"), {}));
    EXPECT_FALSE(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?)"), {1, 2}));
    EXPECT_FALSE(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?)"),
                                  {QVariant::fromValue(QStringList{QStringLiteral("x")})}));
    // Text that does not parse fails and leaves its reason in lastErrorMessage.
    EXPECT_FALSE(db.executeUpdate(QStringLiteral("NOT SQL")));
    EXPECT_FALSE(db.lastErrorMessage().isEmpty());
}

TEST_F(FMDatabaseTest, TransactionsRollBackAndReadOnlyRefusesWrites)
{
    const QString file = path(QStringLiteral("t.db"));
    {
        // The inner scope destroys the writing handle before the file is opened again read-only.
        FMDatabase db(file);
        ASSERT_TRUE(db.openWithFlags(FMDatabase::OpenReadWrite | FMDatabase::OpenCreate));
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("CREATE TABLE T (A INTEGER)")));
        // The user version is kept in the file itself, and the later read-only handle reads back
        // 3.
        ASSERT_TRUE(db.setUserVersion(3));
        ASSERT_TRUE(db.beginTransaction());
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?)"), {7}));
        // Rolling back discards the 7, and the commit keeps the 8, so exactly one row holding 8
        // remains.
        ASSERT_TRUE(db.rollback());
        ASSERT_TRUE(db.beginTransaction());
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?)"), {8}));
        ASSERT_TRUE(db.commit());
    }
    FMDatabase db(file);
    ASSERT_TRUE(db.openReadOnly());
    EXPECT_EQ(db.userVersion(), 3);
    // tableExists ignores case, so "t" finds table T.
    EXPECT_TRUE(db.tableExists(QStringLiteral("t")));
    EXPECT_FALSE(db.tableExists(QStringLiteral("U")));
    auto rs = db.executeQuery(QStringLiteral("SELECT A FROM T"));
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->intForColumnIndex(0), 8);
    EXPECT_FALSE(rs->next());
    // A read-only handle refuses the insert but stays usable afterwards.
    EXPECT_FALSE(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?)"), {9}));
    EXPECT_TRUE(db.goodConnection());
}

TEST_F(FMDatabaseTest, CorruptFilesAreReportedNotCrashed)
{
    const QString file = path(QStringLiteral("junk.db"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of one repeated character, with no SQLite header at all.
        f.write(QByteArray(4096, 'x'));
    }
    FMDatabase db(file);
    // SQLite opens lazily; the first statement finds out.
    db.openReadOnly();
    EXPECT_FALSE(db.goodConnection());
    EXPECT_FALSE(db.executeQuery(QStringLiteral("SELECT * FROM sqlite_master")).has_value());
    EXPECT_FALSE(db.lastErrorMessage().isEmpty());
}

TEST_F(FMDatabaseTest, ACopyInMemoryAnswersAsItsFileAndLeavesItAlone)
{
    const QString file = path(QStringLiteral("t.db"));
    {
        FMDatabase db(file);
        ASSERT_TRUE(db.openWithFlags(FMDatabase::OpenReadWrite | FMDatabase::OpenCreate));
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("CREATE TABLE T (A INTEGER)")));
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?)"), {8}));
        ASSERT_TRUE(db.setUserVersion(3));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QString elsewhere = path(QStringLiteral("elsewhere.db"));
    // Both modes open the same bytes under a path that does not exist, which is never created.
    for (const int flags : {int(FMDatabase::OpenReadOnly), int(FMDatabase::OpenReadWrite)}) {
        const bool writable = flags == FMDatabase::OpenReadWrite;
        FMDatabase db(elsewhere);
        ASSERT_TRUE(db.openWithData(bytes, flags));
        EXPECT_EQ(db.isReadOnly(), !writable);
        EXPECT_TRUE(db.goodConnection());
        EXPECT_EQ(db.userVersion(), 3);
        EXPECT_TRUE(db.tableExists(QStringLiteral("T")));
        // The insert succeeds only in read-write mode, so the count becomes 2 there and stays 1
        // when read-only.
        EXPECT_EQ(db.executeUpdate(QStringLiteral("INSERT INTO T VALUES (?)"), {9}), writable);
        auto rs = db.executeQuery(QStringLiteral("SELECT count(*) FROM T"));
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->intForColumnIndex(0), writable ? 2 : 1);
    }
    // Neither the file the bytes came from nor the one named was touched.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    EXPECT_FALSE(QFile::exists(elsewhere));
}

TEST_F(FMDatabaseTest, DamagedBytesInMemoryAreReportedAsOnDisk)
{
    // The cases are no bytes, 4096 bytes of one character, and the bare text that starts an SQLite
    // header with nothing after it.
    const QByteArray cases[] = {QByteArray(), QByteArray(4096, 'x'), QByteArray("SQLite format 3")};
    for (const QByteArray &bytes : cases) {
        const QString file = path(QStringLiteral("junk.db"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        FMDatabase onDisk(file);
        onDisk.openReadOnly();
        FMDatabase inMemory(file);
        ASSERT_TRUE(inMemory.openWithData(bytes, FMDatabase::OpenReadOnly));
        EXPECT_EQ(inMemory.goodConnection(), onDisk.goodConnection()) << bytes.size();
        // An in-memory copy must fail exactly as its file does, message included; streaming
        // bytes.size() into each check names the failing case.
        EXPECT_EQ(inMemory.lastErrorMessage(), onDisk.lastErrorMessage()) << bytes.size();
        EXPECT_EQ(inMemory.tableExists(QStringLiteral("T")), false);
    }
}

} // namespace
