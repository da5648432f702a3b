/*
 * Tests QntNotation, the reader and writer of notation databases, against copies of the notations
 * that CompiledNotationsTest compiles once for the suite. It covers the colour-scheme readers, the
 * writers that change schemes and their items, and the refusal of bad requests and of damaged or
 * foreign files. It also covers the check that remembers a sound file until it is written,
 * in-memory copies, installation from a bundle folder named by QNT_BUNDLE_DIR, and what a write
 * killed halfway leaves behind. Writers work on copies from copyOf, and fileDigest compares SHA-1
 * sums to prove that a file was left unchanged.
 */
#include "framework/notations/FMDatabase.h"
#include "framework/notations/QntColorScheme.h"
#include "framework/notations/QntNotation.h"
#include "framework/notations/QntNotationCompiler.h"

#include "CompiledNotations.h"

#include "common/FolderSetAside.h"
#include "common/ScopedEnvironment.h"
#include "platform/AtomicFile.h"
#include "platform/QntPaths.h"

#include "framework/view/VRToolRegistry.h"

#include "common/ScopedBuiltinLibraries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>

#include <gtest/gtest.h>

#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so two missing files compare equal, while
// an existing file, even an empty one, always hashes to 20 bytes and never equals a missing one.
QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// The shipped notations, compiled once for the suite.
class QntNotationTest : public CompiledNotationsTest
{
};

TEST_F(QntNotationTest, SchemeReadersAgreeWithTheUserCopyShape)
{
    // copyOf gives this test its own copy, so nothing here can reach the compiled files the other
    // tests share.
    QntNotation notation(copyOf(QStringLiteral("FlowChart/FlowChart.db")));
    ASSERT_TRUE(notation.isValid());
    const auto schemes = notation.colorSchemesList();
    ASSERT_GE(schemes.size(), 3);
    EXPECT_EQ(schemes.first().name, QStringLiteral("Ocean"));
    // The default scheme is the one listed first, and its icon colour is read back from the same
    // row.
    EXPECT_EQ(notation.defaultColorSchemeId(), schemes.first().schemeId);
    EXPECT_EQ(notation.iconColor(schemes.first().schemeId), QColor(QStringLiteral("#2B6CB0")));

    // colorSchemes returns a nested tree: the root's Children are schemes, each scheme's Children
    // are the four groups Fill, Stroke, GradientStops and Text, and each group's Children are
    // colours with their fields.
    const QVariantMap root = notation.colorSchemes();
    const QVariantList children = root.value(QStringLiteral("Children")).toList();
    ASSERT_EQ(children.size(), schemes.size());
    const QVariantMap first = children.first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("Id")).toLongLong(), schemes.first().schemeId);
    const QVariantList groups = first.value(QStringLiteral("Children")).toList();
    QStringList groupNames;
    for (const QVariant &g : groups)
        groupNames << g.toMap().value(QStringLiteral("Name")).toString();
    EXPECT_EQ(groupNames, (QStringList{QStringLiteral("Fill"), QStringLiteral("Stroke"),
                                       QStringLiteral("GradientStops"), QStringLiteral("Text")}));
    const QVariantMap fill0 =
        groups.first().toMap().value(QStringLiteral("Children")).toList().first().toMap();
    EXPECT_EQ(fill0.value(QStringLiteral("HexColorValue")).toString(), QStringLiteral("#DCEBFA"));
    // The flag comes back as the string "YES" rather than as a boolean.
    EXPECT_EQ(fill0.value(QStringLiteral("TableCellBackgroundColor")).toString(),
              QStringLiteral("YES"));

    QVariantMap cache;
    // populateCache keys each colour by notation name, scheme id, item table and index; for the
    // first scheme this gives "Flow Chart.<id>.ColorSchemeItemsFill.2", with the notation's own
    // name and its space, not the file's name.
    notation.populateCache(cache, QStringLiteral("Fill"));
    EXPECT_EQ(cache
                  .value(QStringLiteral("Flow Chart.%1.ColorSchemeItemsFill.2")
                             .arg(schemes.first().schemeId))
                  .value<QColor>(),
              QColor(QStringLiteral("#2B6CB0")));
    EXPECT_EQ(notation.colorSchemesItemsStroke(schemes.first().schemeId).size(), 3);
    // The hex matches regardless of letter case, since lower-case "#dcebfa" finds the fill stored
    // as "#DCEBFA".
    EXPECT_TRUE(notation.isFillTableCellBackgroundColor(QStringLiteral("#dcebfa"),
                                                        schemes.first().schemeId));
    EXPECT_TRUE(
        notation.isStrokeTableGridColor(QStringLiteral("#2B6CB0"), schemes.first().schemeId));
    EXPECT_EQ(notation.defaultColorText(schemes.first().schemeId),
              QColor(QStringLiteral("#1A202C")));
    EXPECT_FALSE(notation.connectorColors().isEmpty());
    EXPECT_FALSE(notation.tableGridColors().isEmpty());
    EXPECT_FALSE(notation.colorSchemesColors().isEmpty());
}

TEST_F(QntNotationTest, SchemeWritersRoundTrip)
{
    const QString path = copyOf(QStringLiteral("Network/Network.db"));
    QntNotation notation(path);
    ASSERT_TRUE(notation.isValid());
    const qint64 id = notation.colorSchemesList().first().schemeId;
    const QString fill = QStringLiteral("ColorSchemeItemsFill");

    // This call names the item by its index, given here as a string, in the fill table of one
    // scheme, and sets paramColor as the new colour.
    EXPECT_TRUE(notation.updateColorSchemesItemsTable(
        {{QStringLiteral("tableName"), fill},
         {QStringLiteral("index"), QStringLiteral("2")},
         {QStringLiteral("colorSchemeId"), QString::number(id)},
         {QStringLiteral("Color"), QStringLiteral("#2B6CB0")},
         {QStringLiteral("paramColor"), QStringLiteral("#aa0011")}}));
    EXPECT_EQ(notation.colorSchemesItemsFill(id).at(2).colour, QColor(QStringLiteral("#AA0011")));
    // The item editor names the item by its colour instead of its index.
    EXPECT_TRUE(notation.updateColorSchemesItemsTable(
        {{QStringLiteral("tableName"), fill},
         {QStringLiteral("colorSchemeId"), id},
         {QStringLiteral("Color"), QStringLiteral("#AA0011")},
         {QStringLiteral("paramComment"), QStringLiteral("Alarm")}}));
    EXPECT_EQ(notation.colorSchemesItemsFill(id).at(2).comment, QStringLiteral("Alarm"));
    // Scheme-level fields such as the name and icon colour go through updateColorSchemesTable,
    // which needs only the scheme id.
    EXPECT_TRUE(notation.updateColorSchemesTable(
        {{QStringLiteral("colorSchemeId"), id},
         {QStringLiteral("paramName"), QStringLiteral("Harbour")},
         {QStringLiteral("paramIconColor"), QStringLiteral("#102030")}}));
    EXPECT_EQ(notation.colorSchemesList().first().name, QStringLiteral("Harbour"));

    // Duplicating yields a new positive id, and the copy carries the items as they are now,
    // including the colour just edited.
    const VRResult<qint64> duplicated = notation.duplicateColorScheme(id);
    ASSERT_TRUE(duplicated.ok()) << duplicated.errorMessage().toStdString();
    const qint64 copy = duplicated.value();
    ASSERT_GT(copy, 0);
    EXPECT_EQ(notation.colorSchemesItemsFill(copy).size(),
              notation.colorSchemesItemsFill(id).size());
    EXPECT_EQ(notation.colorSchemesItemsFill(copy).at(2).colour, QColor(QStringLiteral("#AA0011")));
    // After items are added to both schemes in the fill table, the two hold the same number of
    // fill items.
    ASSERT_TRUE(notation.addColorSchemesItems({id, copy}, fill));
    const int count = int(notation.colorSchemesItemsFill(id).size());
    EXPECT_EQ(notation.colorSchemesItemsFill(copy).size(), count);
    // Removal names the item by its colour in one scheme, and exactly one item goes.
    EXPECT_TRUE(notation.removeColorSchemesItems(fill, copy, QStringLiteral("#FFFFFF")));
    EXPECT_EQ(notation.colorSchemesItemsFill(copy).size(), count - 1);

    // Reorder: the copy first.
    QVariantList order = notation.colorSchemesDic();
    // The duplicate is expected last in colorSchemesDic, so moving the last entry to index 0 and
    // saving the order should put it first.
    order.move(order.size() - 1, 0);
    EXPECT_TRUE(notation.updateColorSchemesOrderNumber(order));
    EXPECT_EQ(notation.colorSchemesList().first().schemeId, copy);
    // Removing a scheme also removes its items, which is why its fill list comes back empty.
    EXPECT_TRUE(notation.removeColorScheme(copy));
    EXPECT_EQ(notation.colorSchemesItemsFill(copy).size(), 0);

    // A fresh reader of the file sees the same.
    QntNotation again(path);
    EXPECT_EQ(again.colorSchemesList().first().name, QStringLiteral("Harbour"));
    EXPECT_EQ(again.colorSchemesItemsFill(id).at(2).comment, QStringLiteral("Alarm"));

    const QString xml = m_dir.filePath(QStringLiteral("nColorSchemeInfo.xml"));
    ASSERT_TRUE(notation.exportColorSchemes(xml).ok());
    QFile file(xml);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    int schemeElements = 0;
    // Counts <scheme> start elements anywhere in the export; there must be one per scheme, and the
    // document must parse without error.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement
            && reader.name() == QLatin1String("scheme"))
            ++schemeElements;
    }
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(schemeElements, notation.colorSchemesList().size());
}

TEST_F(QntNotationTest, BadWriterRequestsChangeNothing)
{
    const QString path = copyOf(QStringLiteral("Office/Office.db"));
    // The digest taken before any request lets the end of the test prove that every refused write
    // left the file byte for byte as it was.
    const QByteArray before = fileDigest(path);
    QntNotation notation(path);
    const qint64 id = notation.colorSchemesList().first().schemeId;
    // Each refusal says why in its own words (a message from an earlier failure never lingers).
    const struct {
        // name labels a failure, write makes one bad request, and message is a substring expected
        // in its error.
        const char *name;
        std::function<VRResult<void>()> write;
        const char *message;
    } cases[] = {
        // The table name is checked against the four item tables, never pasted into SQL as given.
        {"table name",
         [&] {
             return notation.updateColorSchemesItemsTable(
                 {{QStringLiteral("tableName"),
                   QStringLiteral("ColorSchemes; DROP TABLE Elements")},
                  {QStringLiteral("index"), 0},
                  {QStringLiteral("colorSchemeId"), id},
                  {QStringLiteral("paramColor"), QStringLiteral("#000000")}});
         },
         "Unknown colour table"},
        {"colour",
         [&] {
             return notation.updateColorSchemesItemsTable(
                 {{QStringLiteral("tableName"), QStringLiteral("ColorSchemeItemsFill")},
                  {QStringLiteral("index"), 0},
                  {QStringLiteral("colorSchemeId"), id},
                  {QStringLiteral("paramColor"), QStringLiteral("not a colour")}});
         },
         "is not a colour"},
        {"item index",
         [&] {
             return notation.updateColorSchemesItemsTable(
                 {{QStringLiteral("tableName"), QStringLiteral("ColorSchemeItemsFill")},
                  {QStringLiteral("index"), 99},
                  {QStringLiteral("colorSchemeId"), id},
                  {QStringLiteral("paramColor"), QStringLiteral("#000000")}});
         },
         "No such colour."},
        {"added items",
         [&] { return notation.addColorSchemesItems({id}, QStringLiteral("Elements")); },
         "Unknown colour table"},
        {"removed scheme", [&] { return notation.removeColorScheme(12345); },
         "No such colour scheme."},
        {"removed item",
         [&] {
             return notation.removeColorSchemesItems(QStringLiteral("ColorSchemeItemsFill"), id,
                                                     QStringLiteral("#123456"));
         },
         "No such colour."},
    };
    // Each case is checked on its own result, so a message lingering from the case before would
    // fail the substring check of the next one.
    for (const auto &c : cases) {
        const VRResult<void> written = c.write();
        EXPECT_FALSE(written.ok()) << c.name;
        EXPECT_TRUE(written.errorMessage().contains(QLatin1String(c.message)))
            << c.name << ": " << written.errorMessage().toStdString();
    }
    // An unknown scheme id gives the exact message, not just one containing it.
    const VRResult<qint64> duplicated = notation.duplicateColorScheme(12345);
    EXPECT_FALSE(duplicated.ok());
    EXPECT_EQ(duplicated.errorMessage(), QStringLiteral("No such colour scheme."));
    EXPECT_EQ(fileDigest(path), before);
}

TEST_F(QntNotationTest, CorruptDatabasesAreRefusedAndLeftAlone)
{
    const QString valid = copyOf(QStringLiteral("Misc/Misc.db"));
    QFile f(valid);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    struct Case {
        const char *name;
        QByteArray content;
    };
    // Flips the bits of one byte in every 97, starting at offset 4096, so the leading 4096 bytes
    // stay intact and only the pages after them are damaged.
    QByteArray flipped = bytes;
    for (qsizetype i = 4096; i < flipped.size(); i += 97)
        flipped[i] = char(flipped[i] ^ 0x5a);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("this is not a database\n")},
        {"truncated", bytes.left(bytes.size() / 3)},
        {"header only", bytes.left(100)},
        {"scrambled", flipped},
    };
    // Each case rewrites bad.db with Truncate, so nothing of a longer earlier case survives into a
    // shorter one.
    for (const Case &c : cases) {
        const QString path = m_dir.filePath(QStringLiteral("bad.db"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        const QByteArray before = fileDigest(path);
        QntNotation notation(path);
        EXPECT_FALSE(notation.isValid()) << c.name;
        // The error message names the file, so the user can tell which notation was refused.
        EXPECT_TRUE(notation.errorMessage().contains(QLatin1String("bad.db")))
            << notation.errorMessage().toStdString();
        EXPECT_TRUE(notation.shapeElementsList().isEmpty());
        EXPECT_TRUE(notation.colorSchemesList().isEmpty());
        // An invalid notation lists nothing and refuses writes, and its file must stay as it was.
        EXPECT_FALSE(
            notation.updateColorSchemesTable({{QStringLiteral("colorSchemeId"), 1},
                                              {QStringLiteral("paramName"), QStringLiteral("x")}}));
        EXPECT_EQ(fileDigest(path), before) << c.name;
    }
    // A database of another kind.
    const QString other = m_dir.filePath(QStringLiteral("other.db"));
    {
        // A sound SQLite database without the notation's tables must be refused as "not a
        // notation" rather than as damaged.
        FMDatabase db(other);
        ASSERT_TRUE(db.openWithFlags(FMDatabase::OpenReadWrite | FMDatabase::OpenCreate));
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("CREATE TABLE Things (A TEXT)")));
    }
    QntNotation notation(other);
    EXPECT_FALSE(notation.isValid());
    EXPECT_TRUE(notation.errorMessage().contains(QLatin1String("not a notation")));
    // A missing path is refused without being created.
    EXPECT_FALSE(QntNotation(m_dir.filePath(QStringLiteral("missing.db"))).isValid());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("missing.db"))));
}

// A file found sound once is not read through again while it stays as it was, but any write to
// it since, even one of the same size that puts its time back, has it checked whole again.
TEST_F(QntNotationTest, ASoundFileChangedSinceItWasCheckedIsCheckedAgain)
{
    const QString path = copyOf(QStringLiteral("Misc/Misc.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    file.close();
    // Both passes must succeed; the second is answered from the memory of the first sound check.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(QntNotation(path).isValid()) << pass;
        FMDatabase db(path);
        db.openReadOnly();
        EXPECT_EQ(QntNotation::checkDatabaseFile(db), QString()) << pass;
    }

    QByteArray scrambled = bytes;
    for (qsizetype i = 4096; i < scrambled.size(); i += 97)
        scrambled[i] = char(scrambled[i] ^ 0x5a);
    // The file is opened ReadWrite without Truncate and written with the same number of bytes,
    // then its modification time is put back, so neither size nor time shows the change and only
    // the write itself can trigger a new check.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(scrambled), scrambled.size());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    ASSERT_EQ(QFileInfo(path).size(), bytes.size());
    // Despite the identical size and time, the damaged file is refused.
    EXPECT_FALSE(QntNotation(path).isValid());
    FMDatabase db(path);
    db.openReadOnly();
    EXPECT_NE(QntNotation::checkDatabaseFile(db), QString());
}

// A file listed while reading through is left out passes with its tables whole, is not taken
// as sound, and is read through and found damaged at the next check.
TEST_F(QntNotationTest, AFileListedWithoutReadingThroughIsReadThroughAtTheNextCheck)
{
    const QString path = copyOf(QStringLiteral("Misc/Misc.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The damage pattern matches the other tests: the first 4096 bytes stay intact, and every 97th
    // byte after them is flipped.
    QByteArray bytes = file.readAll();
    // Every page but the first, which holds the list of tables.
    for (qsizetype i = 4096; i < bytes.size(); i += 97)
        bytes[i] = char(bytes[i] ^ 0x5a);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    {
        // While this object lives, checkDatabaseFile on this thread accepts the damaged file,
        // since its list of tables is still readable.
        const QntNotation::ReadThroughDeferred deferred;
        FMDatabase db(path);
        db.openReadOnly();
        EXPECT_EQ(QntNotation::checkDatabaseFile(db), QString());
        // Only on the thread that listed: another thread reads the file through meanwhile.
        QString elsewhere;
        // join() ensures the other thread's result is written before it is read here.
        std::thread([&path, &elsewhere] {
            FMDatabase other(path);
            other.openReadOnly();
            elsewhere = QntNotation::checkDatabaseFile(other);
        }).join();
        EXPECT_NE(elsewhere, QString());
    }
    // With the deferral gone, the same file is read through and refused by both the check and the
    // constructor.
    FMDatabase db(path);
    db.openReadOnly();
    EXPECT_NE(QntNotation::checkDatabaseFile(db), QString());
    EXPECT_FALSE(QntNotation(path).isValid());
}

TEST_F(QntNotationTest, ACopyInMemoryReadsAsItsFileAndItsWritesStayThere)
{
    const QString valid = copyOf(QStringLiteral("Misc/Misc.db"));
    QFile f(valid);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QByteArray flipped = bytes;
    for (qsizetype i = 4096; i < flipped.size(); i += 97)
        flipped[i] = char(flipped[i] ^ 0x5a);
    const std::pair<const char *, QByteArray> cases[] = {
        {"whole", bytes},
        {"empty", QByteArray()},
        {"text", QByteArray("this is not a database\n")},
        {"truncated", bytes.left(bytes.size() / 3)},
        {"header only", bytes.left(100)},
        {"scrambled", flipped},
    };
    // Reduces records to their element ids, so the two readers' element lists can be compared in
    // order.
    const auto ids = [](const QList<QntElementRecord> &records) {
        QStringList result;
        for (const QntElementRecord &record : records)
            result.push_back(record.elementId);
        return result;
    };
    for (const auto &[name, content] : cases) {
        const QString path = m_dir.filePath(QStringLiteral("copy.db"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        out.close();
        const QByteArray before = fileDigest(path);
        QntNotation onDisk(path);
        // The in-memory reader is given the path only to name; the bytes are read from content,
        // which makes the error messages, which name the file, comparable.
        QntNotation inMemory(content, path);
        EXPECT_EQ(inMemory.isValid(), onDisk.isValid()) << name;
        EXPECT_EQ(inMemory.errorMessage(), onDisk.errorMessage()) << name;
        EXPECT_EQ(inMemory.notationName(), onDisk.notationName()) << name;
        EXPECT_EQ(ids(inMemory.allElementsAsPrototypesList()),
                  ids(onDisk.allElementsAsPrototypesList()))
            << name;
        EXPECT_EQ(inMemory.colorSchemesList().size(), onDisk.colorSchemesList().size()) << name;
        EXPECT_EQ(inMemory.connectorsList(0).size(), onDisk.connectorsList(0).size()) << name;
        // Only valid files go on to the write checks; damaged ones have nothing to write to.
        if (!onDisk.isValid())
            continue;
        ASSERT_FALSE(inMemory.colorSchemesList().isEmpty());
        const qint64 scheme = inMemory.colorSchemesList().first().schemeId;
        // The rename shows in the in-memory reader, while the file-backed reader and the file's
        // digest stay as they were.
        EXPECT_TRUE(inMemory.updateColorSchemesTable(
            {{QStringLiteral("colorSchemeId"), scheme},
             {QStringLiteral("paramName"), QStringLiteral("Renamed in memory")}}));
        EXPECT_EQ(inMemory.colorSchemesList().first().name, "Renamed in memory");
        EXPECT_NE(onDisk.colorSchemesList().first().name, "Renamed in memory");
        EXPECT_EQ(fileDigest(path), before) << name;
    }
}

TEST_F(QntNotationTest, BundleCopyInstallsMissingAndOlderDatabasesOnly)
{
    QTemporaryDir bundle;
    const qnt::test::ScopedEnvironmentVariable bundleFolder("QNT_BUNDLE_DIR",
                                                            bundle.path().toStdString());
    const qnt::test::FolderSetAside ownNotations(
        QntNotation::rootNotationsFolderPath().toStdString());
    ASSERT_TRUE(QDir().mkpath(bundle.filePath(QStringLiteral("Notations/Misc"))));
    ASSERT_TRUE(QDir().mkpath(bundle.filePath(QStringLiteral("Notations/Imported"))));
    // Misc.db is placed both in Misc and, renamed, in Imported, and only the copy in Misc is
    // expected to be installed.
    ASSERT_TRUE(QFile::copy(compiledPath(QStringLiteral("Misc/Misc.db")),
                            bundle.filePath(QStringLiteral("Notations/Misc/Misc.db"))));
    ASSERT_TRUE(QFile::copy(compiledPath(QStringLiteral("Misc/Misc.db")),
                            bundle.filePath(QStringLiteral("Notations/Imported/Shipped.db"))));
    const QString root = QntNotation::rootNotationsFolderPath();
    // Both the root and the source folder resolve to the Notations folder under the application
    // support folder.
    EXPECT_EQ(root, QntPaths::applicationSupportFolder() + QStringLiteral("/Notations"));
    EXPECT_EQ(QntNotation::rootNotationsSrcFolderPath(), root);

    // Only databases are installed.
    {
        QFile notes(bundle.filePath(QStringLiteral("Notations/Misc/Notes.txt")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a notation");
    }

    // Installation copies Misc.db byte for byte, and skips both the text file and the Imported
    // copy.
    ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
    const QString installed = root + QStringLiteral("/Misc/Misc.db");
    EXPECT_TRUE(QntNotation(installed).isValid());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Imported/Shipped.db")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/Misc/Notes.txt")));
    {
        QFile original(compiledPath(QStringLiteral("Misc/Misc.db")));
        QFile copy(installed);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        EXPECT_TRUE(original.readAll() == copy.readAll());
    }

    // The user's changes to a current copy survive the next launch.
    {
        // The scheme is renamed to "Mine", and the next install leaves the copy alone because its
        // schema version is not older than the bundled one.
        QntNotation notation(installed);
        ASSERT_TRUE(notation.updateColorSchemesTable(
            {{QStringLiteral("colorSchemeId"), notation.colorSchemesList().first().schemeId},
             {QStringLiteral("paramName"), QStringLiteral("Mine")}}));
    }
    ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
    EXPECT_EQ(QntNotation(installed).colorSchemesList().first().name, QStringLiteral("Mine"));

    // An older copy (lower schema version) is replaced.
    {
        FMDatabase db(installed);
        ASSERT_TRUE(db.open());
        // Setting the user version to 0 makes the installed copy older than the bundled one, so
        // the next install replaces it and the first scheme's name goes back to "Sunset".
        ASSERT_TRUE(db.setUserVersion(0));
    }
    ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
    EXPECT_EQ(QntNotation(installed).colorSchemesList().first().name, QStringLiteral("Sunset"));

    // The listing gives the file name with its extension and a path relative to the root, which
    // absolutePathForNotationPath turns back into the installed path.
    const auto listed = QntNotation::notations();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().value(QStringLiteral("notationName")).toString(),
              QStringLiteral("Misc.db"));
    const QString relative = listed.first().value(QStringLiteral("notationPath")).toString();
    EXPECT_FALSE(QDir::isAbsolutePath(relative));
    EXPECT_EQ(QntNotation::absolutePathForNotationPath(relative), installed);
    EXPECT_EQ(QntNotation::notationsFromPath(root + QStringLiteral("/Misc")).size(), 1);
    // notationWithPath returns the same shared object whether given the relative or the absolute
    // path, and its notationName drops the ".db".
    auto cached = QntNotation::notationWithPath(relative);
    ASSERT_TRUE(cached && cached->isValid());
    EXPECT_EQ(cached, QntNotation::notationWithPath(installed));
    EXPECT_EQ(cached->notationName(), QStringLiteral("Misc"));
}

// A notation database is a file named "*.db", in any case.
TEST(QntNotationNames, ADatabaseIsAFileNamedDotDb)
{
    // Matching ignores letter case in the suffix; ".db" alone counts, while a journal file, a
    // longer extension and a name without the dot do not.
    const std::pair<const char *, bool> cases[] = {
        {"Misc.db", true},          {"Misc.DB", true},   {"Misc.Db", true},   {".db", true},
        {"Misc.db-journal", false}, {"Misc.dbx", false}, {"Misc.txt", false}, {"db", false},
        {"Miscdb", false},          {"", false},
    };
    for (const auto &[name, database] : cases)
        EXPECT_EQ(QntNotation::isDatabaseFileName(QString::fromLatin1(name)), database) << name;
}

TEST_F(QntNotationTest, InstalledBuiltInLibrariesFillTheToolRegistryWhenRegistered)
{
    QTemporaryDir bundle;
    const qnt::test::ScopedEnvironmentVariable bundleFolder("QNT_BUNDLE_DIR",
                                                            bundle.path().toStdString());
    const qnt::test::FolderSetAside ownNotations(
        QntNotation::rootNotationsFolderPath().toStdString());
    ASSERT_TRUE(QDir().mkpath(bundle.filePath(QStringLiteral("Notations/Misc"))));
    // Only BuiltinLibraries.db is installed, and the registry checks that follow are made while
    // ScopedBuiltinLibraries is in scope.
    ASSERT_TRUE(QFile::copy(compiledPath(QStringLiteral("Misc/BuiltinLibraries.db")),
                            bundle.filePath(QStringLiteral("Notations/Misc/BuiltinLibraries.db"))));
    ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
    const qnt::test::ScopedBuiltinLibraries libraries;
    const auto &registry = VRToolRegistry::sharedToolRegistry();
    // The office tool count must equal the database's Office element list, while the other groups
    // only have lower bounds.
    EXPECT_EQ(registry.officePrototypesObjects().size(),
              QntNotation::builtinLibraryElementsList(QStringLiteral("Office")).size());
    EXPECT_GE(registry.networkPrototypesObjects().size(), 10);
    EXPECT_GE(registry.miscPrototypesObjects().size(), 10);
    EXPECT_GE(registry.applePrototypesObjects().size(), 4);
    EXPECT_TRUE(
        VRToolRegistry::sharedToolRegistry().drawingToolWithName(QStringLiteral("blOfBriefcase"))
        != nullptr);
}

TEST_F(QntNotationTest, UserSchemesWinOverTheDatabase)
{
    QntNotation notation(copyOf(QStringLiteral("FlowChart/FlowChart.db")));
    const qint64 id = notation.colorSchemesList().first().schemeId;
    // Clearing the custom props and the cache makes the colours below come from the database
    // alone.
    QntColorScheme::setCustomColorSchemePropsRef(nullptr);
    QntColorScheme::releaseColorSchemeCache();
    // Both the short group name "Fill" and the full table name are accepted, and an index beyond
    // the items gives an invalid colour.
    EXPECT_EQ(QntColorScheme::colour(notation, id, QStringLiteral("Fill"), 2),
              QColor(QStringLiteral("#2B6CB0")));
    EXPECT_EQ(QntColorScheme::colour(notation, id, QStringLiteral("ColorSchemeItemsStroke"), 0),
              QColor(QStringLiteral("#2B6CB0")));
    EXPECT_FALSE(QntColorScheme::colour(notation, id, QStringLiteral("Fill"), 42).isValid());

    auto live = std::make_shared<QVariantMap>();
    // Each level of the tree is a value copy, so the edited colour has to be written back into
    // colours, the group, the groups list, the scheme, schemes and root in turn.
    QVariantMap root = notation.colorSchemes();
    QVariantList schemes = root.value(QStringLiteral("Children")).toList();
    QVariantMap scheme = schemes.first().toMap();
    QVariantList groups = scheme.value(QStringLiteral("Children")).toList();
    QVariantMap fillGroup = groups.first().toMap();
    QVariantList colours = fillGroup.value(QStringLiteral("Children")).toList();
    QVariantMap colour = colours.at(2).toMap();
    colour.insert(QStringLiteral("HexColorValue"), QStringLiteral("#00FF00"));
    colour.insert(QStringLiteral("AlphaValue"), 0.5);
    colours[2] = colour;
    fillGroup.insert(QStringLiteral("Children"), colours);
    groups[0] = fillGroup;
    scheme.insert(QStringLiteral("Children"), groups);
    schemes[0] = scheme;
    root.insert(QStringLiteral("Children"), schemes);
    // The custom props are keyed by notationName.
    live->insert(notation.notationName(), root);
    QntColorScheme::setCustomColorSchemePropsRef(live);
    double alpha = 0;
    // alpha is an optional out parameter that receives the AlphaValue of the user's colour.
    const QColor user = QntColorScheme::colour(notation, id, QStringLiteral("Fill"), 2, &alpha);
    EXPECT_EQ(user.rgb(), QColor(QStringLiteral("#00FF00")).rgb());
    EXPECT_DOUBLE_EQ(alpha, 0.5);
    // The live copy is shared, not copied: later edits are seen at once.
    (*live)[notation.notationName()] = QVariantMap();
    // Emptying the notation's entry makes colour fall back to the database value.
    EXPECT_EQ(QntColorScheme::colour(notation, id, QStringLiteral("Fill"), 2),
              QColor(QStringLiteral("#2B6CB0")));
    // Reset so that later tests read database colours.
    QntColorScheme::setCustomColorSchemePropsRef(nullptr);
}

} // namespace

namespace {

// Runs a write in a child that the file-size limit kills once it has written a kilobyte, as a
// kill during the write would: what it leaves behind is a real leftover.
bool killedDuringWrite(const std::function<void()> &write)
{
    // If fork fails, the function returns false, which the callers' ASSERT_TRUE turns into a
    // failure.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Writing past 1024 bytes raises SIGXFSZ, whose default action ends the process, so a
        // write that stops short of the limit exits normally and the function returns false.
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        write();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Returns true only if the child was ended by a signal, as the file-size limit does.
    return WIFSIGNALED(status);
}

QStringList filesIn(const QString &folder)
{
    QStringList files;
    // Hidden and system files are included and subfolders are searched, so no leftover escapes;
    // paths are relative and sorted so two listings compare as lists.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// Every writer of the notations writes beside its target under the name the launch's clean-up
// knows: a write killed halfway leaves one leftover there, which the clean-up of the
// application's folders removes (a file exported elsewhere: the next export of that file),
// and nothing else goes.
TEST_F(QntNotationTest, WhatAKilledNotationWriteLeavesIsRemovedAndNothingElse)
{
    QTemporaryDir bundle;
    const qnt::test::ScopedEnvironmentVariable bundleFolder("QNT_BUNDLE_DIR",
                                                            bundle.path().toStdString());
    const qnt::test::FolderSetAside ownNotations(
        QntNotation::rootNotationsFolderPath().toStdString());
    ASSERT_TRUE(QDir().mkpath(bundle.filePath(QStringLiteral("Notations/Misc"))));
    ASSERT_TRUE(QFile::copy(compiledPath(QStringLiteral("Misc/Misc.db")),
                            bundle.filePath(QStringLiteral("Notations/Misc/Misc.db"))));
    const QString root = QntNotation::rootNotationsFolderPath();
    const QString support = QntPaths::applicationSupportFolder();
    const QString exported = m_dir.filePath(QStringLiteral("Schemes.xml"));
    const QString installed = root + QStringLiteral("/Misc/Misc.db");

    struct Case {
        const char *name;
        std::function<void()> write;
        QString cleanedFolder; // where the launch's clean-up looks; empty: the writer's own
    };
    // The cases are installing, importing and exporting; the first two leave their leftovers in
    // the application support folder, and the export leaves its leftover beside its own file in
    // the test folder.
    const Case cases[] = {
        {"installing a shipped notation",
         [] { QntNotation::copyNotationsFromBundleToAppSupportFolder(); }, support},
        {"importing a stencil",
         [&] {
             QntNotation::importIntoDB(QStringLiteral("Stencil.db"), {}, QByteArray(), installed);
         },
         support},
        {"exporting colour schemes", [&] { QntNotation(installed).exportColorSchemes(exported); },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh install and an existing export, so the killed write is
        // replacing files that already exist.
        QDir(root).removeRecursively();
        QFile::remove(exported);
        ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
        ASSERT_TRUE(QntNotation(installed).exportColorSchemes(exported).ok());
        if (QString(c.name).startsWith("installing")) {
            // The installed copy is removed so the killed install actually writes a file.
            ASSERT_TRUE(QFile::remove(installed)); // so that it is installed again
        }
        const QString folder = c.cleanedFolder.isEmpty() ? m_dir.path() : c.cleanedFolder;
        const QStringList before = filesIn(folder);
        ASSERT_TRUE(killedDuringWrite(c.write));
        // Whatever is new after the kill is what the write left.
        QStringList left = filesIn(folder);
        for (const QString &file : before)
            left.removeOne(file);
        // Exactly one file must be left, and it must carry the temporary name the clean-up knows.
        ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
        EXPECT_TRUE(AtomicFile::isTemporaryName(QFileInfo(left.first()).fileName()))
            << left.first().toStdString();

        // For the export, the next export into the same place removes the leftover; otherwise
        // removeLeftoversIn must report exactly that one path.
        if (c.cleanedFolder.isEmpty()) {
            ASSERT_TRUE(QntNotation(installed).exportColorSchemes(exported).ok());
        } else {
            EXPECT_EQ(AtomicFile::removeLeftoversIn(c.cleanedFolder),
                      QStringList{QDir(folder).filePath(left.first())});
        }
        // After clean-up the folder matches its listing from before the write, so nothing else was
        // removed.
        EXPECT_EQ(filesIn(folder), before);
    }
}

// The notation compiler writes each database beside its target under the same name; the next
// compilation into the folder removes what a killed one left there, and the databases come out
// whole.
TEST_F(QntNotationTest, TheNextCompilationRemovesWhatAKilledOneLeft)
{
    const QString out = m_dir.filePath(QStringLiteral("compiled"));
    ASSERT_TRUE(QDir().mkpath(out));
    // A leftover is a file with a temporary name or an SQLite journal.
    const auto temporaries = [&] {
        QStringList found;
        for (const QString &file : filesIn(out))
            if (AtomicFile::isTemporaryName(QFileInfo(file).fileName())
                || file.endsWith(QLatin1String("-journal")))
                found << file;
        return found;
    };
    // The killed compilation must leave at least one leftover, or the test would prove nothing.
    ASSERT_TRUE(
        killedDuringWrite([&] { QntNotationCompiler::compileAll(notationSourceFolder(), out); }));
    EXPECT_FALSE(temporaries().isEmpty());
    // The next compilation succeeds, leaves no temporaries or journals, and leaves exactly one
    // file per database it reports writing.
    const auto written = QntNotationCompiler::compileAll(notationSourceFolder(), out);
    ASSERT_TRUE(written.ok()) << written.errorMessage().toStdString();
    EXPECT_EQ(temporaries(), QStringList());
    EXPECT_EQ(filesIn(out).size(), written.value().size());
}
