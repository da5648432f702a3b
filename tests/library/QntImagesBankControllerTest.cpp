/*
 * Checks the image bank controller end to end: making its database, storing pictures under
 * distinct identifiers, refusing unusable files, renaming, removing, reading imported notations,
 * searching, reordering, drag and drop, keeping thumbnails, and surviving a killed writer. Each
 * test builds a BankFixture first, so the bank and imported folders start empty, the two
 * visibility defaults start unset, and drawing tools registered during the test are dropped
 * afterwards. The helpers open the bank file read-only and query its tables directly, so the tests
 * judge what was written to disk and not only the controller's in-memory list. Most tests call
 * setupBrowsing before reading titles, because titles() yields nothing while the controller has no
 * image list.
 */
#include "PaletteTestSupport.h"

#include "library/ImageBrowserCell.h"
#include "library/ImageBrowserView.h"
#include "library/ImagesBankItem.h"
#include "library/QntImageCellTitleEditor.h"
#include "library/QntImagesBankController.h"
#include "library/QntNotationSubGroupItem.h"
#include "library/QntNotationSubgroup.h"

#include "app/common/QntConstants.h"
#include "common/FolderSetAside.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/notations/FMDatabase.h"
#include "framework/view/VRToolRegistry.h"
#include "platform/NotificationCenter.h"
#include "platform/QntPaths.h"
#include "platform/UserDefaults.h"
#include "common/SharedStateKeepers.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QAbstractButton>
#include <QSet>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The image bank folder, emptied for one test and put back afterwards.
struct BankFixture {
    // The initializer list sets both folders aside before the body runs. Members are built in
    // declaration order: the defaults keeper first, then the tool snapshot, the two set-aside
    // folders, and the temporary directory.
    BankFixture()
        : aside(std::filesystem::path(
            QDir::cleanPath(QntImagesBankController::imageBankFolderPath()).toStdString()))
        , importedAside(std::filesystem::path(
              QDir::cleanPath(QntImagesBankController::importedFolderPath()).toStdString()))
    {
        // The palette environment is prepared before the registry is read, so the snapshot already
        // holds whatever tools that setup registers.
        preparePaletteEnvironment();
        // Only names missing from this snapshot are unregistered in the destructor, so tools that
        // existed before the test stay registered.
        const QStringList names = VRToolRegistry::sharedToolRegistry().toolNames();
        toolsBefore = QSet<QString>(names.begin(), names.end());
        // With both keys removed, the Custom and All Imported checkboxes start from their built-in
        // default rather than from a value left by an earlier test.
        UserDefaults::standardUserDefaults().removeObjectForKey(kQntImageBankShowCustomImages);
        UserDefaults::standardUserDefaults().removeObjectForKey(kQntImageBankShowAllImportedImages);
    }
    // The destructor body runs before any member is destroyed, so the tools are dropped while the
    // set-aside folders are still in place. Members then go in reverse order: temporary files,
    // imported folder, bank folder, and the defaults last.
    ~BankFixture()
    {
        // The Custom group registered tools for the pictures: the names are free again.
        for (const QString &name : VRToolRegistry::sharedToolRegistry().toolNames())
            if (!toolsBefore.contains(name))
                VRToolRegistry::sharedToolRegistry().unregisterDrawingTool(name);
        // The keys are removed again because tests toggle the checkboxes, and those toggles must
        // not carry over into the next test.
        UserDefaults::standardUserDefaults().removeObjectForKey(kQntImageBankShowCustomImages);
        UserDefaults::standardUserDefaults().removeObjectForKey(kQntImageBankShowAllImportedImages);
    }

    // Writes a solid-colour PNG at a path relative to the temporary directory and returns its
    // absolute path. By default it is 40 by 30 pixels. Tests that check a dropped element's size
    // pass their own size.
    QString picture(const QString &relative, QSize size = QSize(40, 30),
                    QColor colour = Qt::darkCyan) const
    {
        const QString path = files.filePath(relative);
        // Subfolders such as "one/a.png" are created first, so pictures with the same name can
        // live in different folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // First, so it ends last: the bank window keeps its frame in the defaults when it goes.
    qnt::test::UserDefaultsKeeper defaults;
    QSet<QString> toolsBefore;
    qnt::test::FolderSetAside aside;
    qnt::test::FolderSetAside importedAside;
    QTemporaryDir files;
};

// One key/value pair from the StringParams table.
struct Row {
    QString key;
    QString value;
};

// Returns StringParams rows in rowid order, which is insertion order, so the first test can check
// the order in which the parameters were written.
QList<Row> stringParams(const QString &database)
{
    FMDatabase db(database);
    EXPECT_TRUE(db.openReadOnly());
    QList<Row> rows;
    // A null result set ends the loop at once, giving an empty list.
    auto rs = db.executeQuery(QStringLiteral("SELECT Key, Value FROM StringParams ORDER BY rowid"));
    while (rs && rs->next())
        rows.push_back({rs->stringForColumnIndex(0), rs->stringForColumnIndex(1)});
    return rows;
}

// Returns the ID column of ImportedElements in _ID order, which the tests use as the stored order
// of pictures. A file that cannot be opened yields an empty list, so a missing bank reads as one
// with no rows.
QStringList storedIds(const QString &database)
{
    FMDatabase db(database);
    if (!db.openReadOnly())
        return {};
    QStringList ids;
    auto rs = db.executeQuery(QStringLiteral("SELECT ID FROM ImportedElements ORDER BY _ID"));
    while (rs && rs->next())
        ids.push_back(rs->stringForColumnIndex(0));
    return ids;
}

// A PNG whose header claims a size but that carries no usable pixels.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // Every PNG starts with this signature, followed by a sequence of chunks.
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    // Each chunk is a big-endian body length, the four-letter type, the body, and a CRC-32 over
    // type and body. For IHDR that is 4 + 4 + 13 + 4 = 25 bytes, and the whole result is 8 + 25 +
    // 20 + 12 = 65 bytes.
    auto chunk = [&](const char *type, const QByteArray &body) {
        QByteArray length(4, '\0');
        qToBigEndian<quint32>(quint32(body.size()), length.data());
        QByteArray typed = QByteArray(type) + body;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()),
                                            uInt(typed.size()))),
                              crc.data());
        data += length + typed + crc;
    };
    // IHDR holds width, height, bit depth, colour type, and three method bytes. Bytes 10 to 12
    // stay zero.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // RGB
    chunk("IHDR", ihdr);
    // A fixed, tiny IDAT body. It cannot supply the pixels the header claims, so the decoder gets
    // only the declared dimensions to judge by.
    chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    chunk("IEND", {});
    return data;
}

// ASSERT_TRUE here only returns from writeFile, not from the calling test. A failed open is
// recorded, and the test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Collects titles in the controller's list order, or an empty list when the controller has not
// built its image list.
QStringList titles(const QntImagesBankController &bank)
{
    QStringList result;
    if (const auto *images = bank.images())
        for (const auto &item : *images)
            result.push_back(item->imageTitle());
    return result;
}

} // namespace

TEST(QntImagesBankController, AFreshStartMakesTheBankWithItsTablesAndParameters)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    const QString path = QntImagesBankController::imageBankFilePath();
    // The fixture emptied the bank folder, so this run has to create the file itself.
    ASSERT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(bank.initImageBank()) << bank.imageBankProblem().toStdString();
    ASSERT_TRUE(QFileInfo(path).isFile());

    const QList<Row> params = stringParams(path);
    // Six parameters in the order they are inserted. The loop below compares them position by
    // position, so a reordering fails as well as a changed value.
    const QList<std::pair<const char *, const char *>> expected = {
        {"VRStyledConnectorDefaultWidth", "3"},
        {"UseVRStyledConnector", "YES"},
        {"ConnectorSkinTextPathVerticalAlignmentOffset", "15.0"},
        {"VRStyledConnectorDefaultColor", "#998A95"},
        {"NotationName", "imagebank"},
        {"Editable", "YES"},
    };
    ASSERT_EQ(params.size(), expected.size());
    for (qsizetype i = 0; i < params.size(); ++i) {
        EXPECT_EQ(params.at(i).key, QLatin1String(expected.at(i).first));
        EXPECT_EQ(params.at(i).value, QLatin1String(expected.at(i).second));
    }
    FMDatabase db(path);
    ASSERT_TRUE(db.openReadOnly());
    auto blobs = db.executeQuery(QStringLiteral("SELECT Key, Value FROM BlobParams"));
    // BlobParams is expected to hold exactly one row. The second next() below must find nothing.
    ASSERT_TRUE(blobs && blobs->next());
    EXPECT_EQ(blobs->stringForColumnIndex(0), "notationIcon");
    QImage icon;
    EXPECT_TRUE(icon.loadFromData(blobs->dataForColumnIndex(1)));
    // The icon is the picture the application ships.
    const QImage shipped(QntPaths::bundleResourcesPath() + QStringLiteral("/image_bank_icon.tiff"));
    ASSERT_FALSE(shipped.isNull());
    EXPECT_EQ(icon.size(), shipped.size());
    // Both images are converted to one pixel format because the stored icon and the shipped TIFF
    // may load in different formats. Only pixel content and size are compared.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              shipped.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_FALSE(blobs->next());
    EXPECT_TRUE(storedIds(path).isEmpty());
    // The notation reads it as the editable Custom database.
    QntNotation notation(path);
    EXPECT_TRUE(notation.isValid());
    EXPECT_TRUE(notation.isEditable());
    // No half-made file is left beside it.
    EXPECT_EQ(QDir(QntImagesBankController::imageBankFolderPath())
                  .entryList(QDir::Files | QDir::Hidden)
                  .size(),
              1);
}

TEST(QntImagesBankController, AnExistingBankIsLeftAsItIsAndAnEmptyOneIsMadeAgain)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    const QString path = QntImagesBankController::imageBankFilePath();
    ASSERT_TRUE(bank.initImageBank());
    ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("a.png"))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bank's bytes are kept so the second initImageBank can be shown to leave an existing,
    // filled bank untouched.
    const QByteArray before = file.readAll();
    file.close();
    ASSERT_TRUE(bank.initImageBank());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    // Truncating leaves a zero-byte file. The next initImageBank treats it as empty and writes the
    // six parameters again.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    ASSERT_TRUE(bank.initImageBank());
    EXPECT_EQ(stringParams(path).size(), 6);

    // A file that is no database is reported, never replaced.
    writeFile(path, "not a database at all, just words");
    EXPECT_FALSE(bank.initImageBank());
    EXPECT_FALSE(bank.imageBankProblem().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a database at all, just words"));
}

TEST(QntImagesBankController, PicturesOfTheSameNameGetDistinctIdentifiers)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    // Builds the image list so titles() can report it after the adds.
    bank.setupBrowsing();
    for (const char *folder : {"one", "two", "three"})
        ASSERT_TRUE(bank.addElementWithPath(
            f.picture(QStringLiteral("%1/a.png").arg(QLatin1String(folder)))));
    // The first picture takes its file name as its ID. Each later one with the same name gets the
    // next suffix: a.png, a.png_1, a.png_2. The titles stay the bare file name.
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()),
              QStringList({"a.png", "a.png_1", "a.png_2"}));
    EXPECT_EQ(titles(bank), QStringList({"a.png", "a.png", "a.png"}));

    // A second window on the same bank (the list does not hold the rows) keeps them distinct.
    QntImagesBankController other(QStringLiteral("QntImagesBank"));
    ASSERT_TRUE(other.addElementWithPath(f.picture(QStringLiteral("four/a.png"))));
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()).last(), "a.png_3");
    // Names beginning with a dot are skipped.
    EXPECT_FALSE(bank.addElementWithPath(f.picture(QStringLiteral(".hidden.png"))));
    // The refused hidden file leaves four rows, not five.
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()).size(), 4);
}

TEST(QntImagesBankController, FilesThatAreNoUsablePicturesAreRefusedAndNothingIsStored)
{
    BankFixture f;
    const QString good = f.picture(QStringLiteral("good.png"), QSize(64, 64));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray png = goodFile.readAll();
    // Each case names the file to write, its bytes, and a phrase the refusal must contain. The
    // phrase "a.png" marks the truncated case, which is checked only for its file name.
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    const QList<Case> cases = {
        {"words.png", "these are words, not pixels", "not a picture"},
        {"truncated.png", png.left(png.size() / 2), "a.png"},
        {"huge.png", pngHeaderOnly(20000, 20000), "too large"},
        {"empty.png", QByteArray(), "not a picture"},
    };
    // The controller may change the decoder's allocation limit while checking a file. This value
    // is compared at the end to show it was restored.
    const int limitBefore = QImageReader::allocationLimit();
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    ASSERT_TRUE(bank.initImageBank());
    for (const Case &c : cases) {
        const QString path = f.files.filePath(QLatin1String(c.name));
        writeFile(path, c.bytes);
        QString whyNot;
        EXPECT_FALSE(bank.addElementWithPath(path, &whyNot)) << c.name;
        // Every refusal message names the offending file, whatever the reason.
        EXPECT_TRUE(whyNot.contains(QLatin1String(c.name))) << whyNot.toStdString();
        if (QByteArray(c.reason) != "a.png") {
            EXPECT_TRUE(whyNot.contains(QLatin1String(c.reason))) << whyNot.toStdString();
        }
    }
    EXPECT_TRUE(storedIds(QntImagesBankController::imageBankFilePath()).isEmpty());
    EXPECT_EQ(bank.numberOfItemsInImageBrowser(), 0);
    EXPECT_EQ(QImageReader::allocationLimit(), limitBefore) << "the decoder's limit is put back";

    // The window tells the user which files were refused.
    const int added =
        bank.addImagesFromPaths({f.files.filePath(QStringLiteral("words.png")), good});
    EXPECT_EQ(added, 1);
    ASSERT_TRUE(bank.alert());
    EXPECT_TRUE(bank.alert()->informativeText().contains(QLatin1String("words.png")));
    delete bank.alert();
}

TEST(QntImagesBankController, ARenamedPictureKeepsItsTitleAfterARestart)
{
    BankFixture f;
    {
        QntImagesBankController bank(QStringLiteral("QntImagesBank"));
        bank.setupBrowsing();
        ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("cat.png"))));
        ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("dog.png"))));
        // Index 1 is dog.png, the second picture added. The editor opens pre-filled with that
        // title.
        bank.openImageTitleEditorForCellAtIndex(1);
        EXPECT_EQ(bank.titleEditController()->titleTextField()->text(), "dog.png");
        bank.titleEditController()->titleTextField()->setText(QStringLiteral("Rex"));
        bank.titleEditController()->ok();
        EXPECT_EQ(titles(bank), QStringList({"cat.png", "Rex"}));
    }
    QntImagesBankController restarted(QStringLiteral("QntImagesBank"));
    restarted.setupBrowsing();
    EXPECT_EQ(titles(restarted), QStringList({"cat.png", "Rex"}));
}

TEST(QntImagesBankController, ARenameSurvivesTheListBeingRebuiltWhileTheEditorIsOpen)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.showWindow();
    bank.setupBrowsing();
    ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("cat.png"))));
    bank.openImageTitleEditorForCellAtIndex(0);
    // The palette changes the bank meanwhile: the list is made anew.
    NotificationCenter::defaultCenter().post(kQntImageBankReloadNeededNotification, nullptr);
    bank.titleEditController()->titleTextField()->setText(QStringLiteral("Tom"));
    bank.titleEditController()->ok();
    EXPECT_EQ(titles(bank), QStringList({"Tom"}));
    QntImagesBankController other(QStringLiteral("QntImagesBank"));
    other.setupBrowsing();
    EXPECT_EQ(titles(other), QStringList({"Tom"}));
    // Cancel changes nothing.
    bank.openImageTitleEditorForCellAtIndex(0);
    bank.titleEditController()->titleTextField()->setText(QStringLiteral("Felix"));
    bank.titleEditController()->cancel();
    EXPECT_EQ(titles(bank), QStringList({"Tom"}));
    // After a cancel, no item is recorded as being edited.
    EXPECT_TRUE(bank.editedItemId().isEmpty());
}

TEST(QntImagesBankController, ARemovedPictureLeavesTheBankAndTheCustomGroup)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.setupBrowsing();
    // The harness is built after the bank, and its Custom subgroup lists the bank's pictures in
    // the order they were stored.
    PaletteHarness h;
    ASSERT_TRUE(h.palette->subgroupCustom());
    EXPECT_EQ(bank.addImagesFromPaths(
                  {f.picture(QStringLiteral("a.png")), f.picture(QStringLiteral("b.png"))}),
              2);
    QStringList custom;
    for (const auto &item : h.palette->subgroupCustom()->children())
        custom.push_back(item->title());
    EXPECT_EQ(custom, QStringList({"a.png", "b.png"}));

    // Removing index 0 (a.png) must affect three places alike: the database rows, the controller's
    // list, and the palette's Custom subgroup.
    ASSERT_TRUE(bank.imageBrowserRemoveItemsAtIndexes({0}));
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()), QStringList({"b.png"}));
    EXPECT_EQ(titles(bank), QStringList({"b.png"}));
    custom.clear();
    for (const auto &item : h.palette->subgroupCustom()->children())
        custom.push_back(item->title());
    EXPECT_EQ(custom, QStringList({"b.png"}));
}

TEST(QntImagesBankController, AnOpenConnectionToACopyOfTheBankGivesTheSameEntries)
{
    BankFixture f;
    const QString path = QntImagesBankController::imageBankFilePath();
    {
        QntImagesBankController bank(QStringLiteral("QntImagesBank"));
        bank.setupBrowsing();
        ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("cat.png"))));
        ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("dog.png"))));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    QntImagesBankController fromFile(QStringLiteral("QntImagesBank"));
    // Loads the bank through its file path. The next controller loads the same content from an
    // in-memory copy of those bytes.
    fromFile.addImportedWithPath(path);
    QntImagesBankController fromCopy(QStringLiteral("QntImagesBank"));
    FMDatabase db(path);
    // The copy is opened under the file's path, so entries from it report the same source database
    // as entries read from the file.
    ASSERT_TRUE(db.openWithData(bytes, FMDatabase::OpenReadOnly));
    fromCopy.addImportedFromDatabase(db, path);
    EXPECT_EQ(titles(fromCopy), QStringList({"cat.png", "dog.png"}));
    EXPECT_EQ(titles(fromCopy), titles(fromFile));
    ASSERT_EQ(fromCopy.images()->size(), 2);
    EXPECT_EQ(fromCopy.images()->first()->sourceDatabase(),
              fromFile.images()->first()->sourceDatabase());
    // Bytes that are no database give no entries, as such a file does.
    FMDatabase junk(path);
    // Opening 4096 bytes of filler succeeds. The test then checks that reading entries from it
    // yields nothing, just as a junk file would.
    ASSERT_TRUE(junk.openWithData(QByteArray(4096, 'x'), FMDatabase::OpenReadOnly));
    QntImagesBankController fromJunk(QStringLiteral("QntImagesBank"));
    fromJunk.addImportedFromDatabase(junk, path);
    EXPECT_TRUE(titles(fromJunk).isEmpty());
}

TEST(QntImagesBankController, RemovingAsksFirstAndCancelKeepsEverything)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.showWindow();
    bank.setupBrowsing();
    ASSERT_EQ(bank.addImagesFromPaths({f.picture(QStringLiteral("a.png"))}), 1);
    // The remove button acts on the browser's selection, so index 0 is selected before each click.
    bank.imageBrowser()->setSelectionIndexes({0});
    bank.removeImageButtonClicked();
    ASSERT_TRUE(bank.alert());
    // Cancel must leave the one stored row in place.
    bank.alert()->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()).size(), 1);
    bank.imageBrowser()->setSelectionIndexes({0});
    bank.removeImageButtonClicked();
    ASSERT_TRUE(bank.alert());
    // The Remove button is found by its text, because its standard-button role is not known here.
    for (QAbstractButton *button : bank.alert()->buttons())
        if (button->text() == QLatin1String("Remove"))
            button->click();
    EXPECT_TRUE(storedIds(QntImagesBankController::imageBankFilePath()).isEmpty());
    EXPECT_EQ(bank.numberOfItemsInImageBrowser(), 0);
}

TEST(QntImagesBankController, ImportedPicturesAreChangedInTheirOwnDatabase)
{
    BankFixture f;
    // An imported notation with one element.
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.setupBrowsing();
    ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("x.png"))));
    // A copy of the stored element is given a new ID and written into a separate database, which
    // stands in for an imported notation.
    const VRObjectRef element = bank.images()->first()->element()->copy();
    element->setString(QStringLiteral("imported-1"), QStringLiteral("ID"));
    const VRResult<QString> imported =
        QntNotation::importIntoDB(QStringLiteral("Stencil.db"), {element}, QByteArray(), QString());
    ASSERT_TRUE(imported) << imported.errorMessage().toStdString();
    // setChecked alone does not run the checkbox's handler, so the action is called directly. The
    // list then shows the imported picture first and the bank's own second.
    bank.showAllImportedCheckbox()->setChecked(true);
    bank.showAllImportedCheckboxAction();
    ASSERT_EQ(bank.numberOfItemsInImageBrowser(), 2);
    EXPECT_EQ(bank.images()->first()->sourceName(), "Imported");

    // Removing the imported entry deletes it from its own database and leaves the bank's x.png row
    // in place.
    ASSERT_TRUE(bank.imageBrowserRemoveItemsAtIndexes({0}));
    EXPECT_TRUE(storedIds(*imported).isEmpty());
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()), QStringList({"x.png"}));
    // After a rebuild with All Imported still on, only x.png is left, because the imported
    // database is now empty.
    bank.setupBrowsing();
    EXPECT_EQ(bank.numberOfItemsInImageBrowser(), 1);
}

TEST(QntImagesBankController, SearchHidesAndClearingBringsEveryPictureBackInPlace)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.showWindow();
    bank.setupBrowsing();
    for (const char *name : {"red apple.png", "pear.png", "green apple.png", "plum.png"})
        ASSERT_TRUE(bank.addElementWithPath(f.picture(QLatin1String(name))));
    // Matching ignores case: "APPLE" finds both apple titles.
    bank.searchField()->setText(QStringLiteral("APPLE"));
    EXPECT_EQ(titles(bank), QStringList({"red apple.png", "green apple.png"}));
    // Every title contains a "p" (apple, pear, plum), so all four show, in their stored order.
    bank.searchField()->setText(QStringLiteral("p"));
    EXPECT_EQ(titles(bank),
              QStringList({"red apple.png", "pear.png", "green apple.png", "plum.png"}));
    // "pl" is found in "apple" and "plum" but not in "pear". The three matches keep their relative
    // order.
    bank.searchField()->setText(QStringLiteral("pl"));
    EXPECT_EQ(titles(bank), QStringList({"red apple.png", "green apple.png", "plum.png"}));
    // A rebuild during a search applies the search again and duplicates nothing.
    bank.showCustomCheckbox()->setChecked(false);
    bank.showCustomCheckboxAction();
    EXPECT_TRUE(titles(bank).isEmpty());
    bank.showCustomCheckbox()->setChecked(true);
    bank.showCustomCheckboxAction();
    EXPECT_EQ(titles(bank), QStringList({"red apple.png", "green apple.png", "plum.png"}));
    // Clearing the search restores all four pictures in their original places.
    bank.searchField()->clear();
    EXPECT_EQ(titles(bank),
              QStringList({"red apple.png", "pear.png", "green apple.png", "plum.png"}));
    // A null title never matches, even when the search text is not empty.
    EXPECT_TRUE(QntImagesBankController::keywordMatchSearch(QStringLiteral("Abc"), "B"));
    EXPECT_FALSE(QntImagesBankController::keywordMatchSearch(QString(), "B"));
}

TEST(QntImagesBankController, DraggingInsideTheBrowserReordersWithoutNewRows)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.setupBrowsing();
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        ASSERT_TRUE(bank.addElementWithPath(f.picture(QLatin1String(name))));
    struct Move {
        QList<int> rows;
        int to;
        QStringList after;
    };
    // Target indexes count positions in the list before the move. Moving {0} to 3 puts a.png
    // before d.png: b, c, a, d. Moving {2, 3} to 0 puts a and d first: a, d, b, c. Moving {1} to 4
    // puts d last: a, b, c, d.
    const QList<Move> moves = {
        {{0}, 3, {"b.png", "c.png", "a.png", "d.png"}},
        {{2, 3}, 0, {"a.png", "d.png", "b.png", "c.png"}},
        {{1}, 4, {"a.png", "b.png", "c.png", "d.png"}},
    };
    for (const Move &move : moves) {
        EXPECT_TRUE(bank.imageBrowserMoveItemsAtIndexes(move.rows, move.to));
        EXPECT_EQ(titles(bank), move.after);
    }
    // The order is kept: the bank read again shows it.
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()),
              QStringList({"a.png", "b.png", "c.png", "d.png"}));
    // Moving a.png to index 2 gives b, a, c, d, which a new controller then reads from disk.
    EXPECT_TRUE(bank.imageBrowserMoveItemsAtIndexes({0}, 2));
    QntImagesBankController again(QStringLiteral("QntImagesBank"));
    again.setupBrowsing();
    EXPECT_EQ(titles(again), QStringList({"b.png", "a.png", "c.png", "d.png"}));
    // A drag that starts inside the browser is treated as a move.
    EXPECT_EQ(bank.draggingEntered(nullptr, true), Qt::MoveAction);
    // Drops reach the browser's viewport, which takes them.
    EXPECT_TRUE(bank.window() && bank.imageBrowser()->viewport()->acceptDrops());
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    // Image data without file URLs is not accepted as a drop.
    EXPECT_EQ(bank.draggingEntered(&picture, false), Qt::IgnoreAction);
    QMimeData data;
    // An internal drop with nothing in it fails, and the row count stays at 4.
    EXPECT_FALSE(bank.performDragOperation(&data, 0, true));
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()).size(), 4);
}

TEST(QntImagesBankController, DroppedFilesGoToTheDropPlaceLastFileFirst)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.setupBrowsing();
    for (const char *name : {"a.png", "b.png"})
        ASSERT_TRUE(bank.addElementWithPath(f.picture(QLatin1String(name))));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.picture(QStringLiteral("x.png"))),
                  QUrl::fromLocalFile(f.picture(QStringLiteral("y.png"))),
                  QUrl::fromLocalFile(f.picture(QStringLiteral("z.png")))});
    // Files dragged in from outside are copied into the bank.
    EXPECT_EQ(bank.draggingEntered(&data, false), Qt::CopyAction);
    // Each file is inserted at index 1 in turn. Inserting x gives a, x, b. Then y gives a, y, x,
    // b. Then z gives a, z, y, x, b.
    EXPECT_TRUE(bank.performDragOperation(&data, 1, false));
    EXPECT_EQ(titles(bank), QStringList({"a.png", "z.png", "y.png", "x.png", "b.png"}));
    EXPECT_EQ(storedIds(QntImagesBankController::imageBankFilePath()),
              QStringList({"a.png", "z.png", "y.png", "x.png", "b.png"}));
}

TEST(QntImagesBankController, APictureDraggedOutLandsInADrawing)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.setupBrowsing();
    ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("a.png"), QSize(50, 20))));
    ASSERT_TRUE(bank.addElementWithPath(f.picture(QStringLiteral("b.png"))));
    QMimeData data;
    // Indexes are given in reverse, yet the JSON of IDs is in list order: a.png, then b.png.
    EXPECT_EQ(bank.imageBrowserWriteItemsAtIndexes({1, 0}, &data), 2);
    EXPECT_EQ(QJsonDocument::fromJson(data.data(kQntImageBankDragPasteboardType)).array(),
              QJsonArray({"a.png", "b.png"}));
    PaletteHarness h;
    // The view needs a drag-enter event before it will take the drop.
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view.get(), &enter);
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view.get(), &drop);
    // The dropped elements end up selected on the layer. The first is a QntElement sized to the
    // source picture's pixels: 50 by 20.
    const VRObjectList dropped = h.layer()->selection();
    ASSERT_EQ(dropped.size(), 2);
    EXPECT_TRUE(dropped.first()->isKindOf<QntElement>());
    EXPECT_EQ(dropped.first()->size(), QSizeF(50, 20));
    EXPECT_EQ(h.layer()->countOfSelection(), 2);
}

TEST(QntImagesBankController, EachPictureIsMadeOnceAndAPageIsPaintedFromKeptPictures)
{
    BankFixture f;
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.showWindow();
    bank.setupBrowsing();
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(f.picture(QStringLiteral("p%1.png").arg(i), QSize(30 + i, 20)));
    ASSERT_EQ(bank.addImagesFromPaths(paths), 12);

    // Thumbnails are counted process-wide. Two more rebuilds of the list must render none, because
    // the existing thumbnails are kept.
    const qint64 made = QntImagesBankController::thumbnailRenderCount();
    bank.setupBrowsing();
    bank.setupBrowsing();
    EXPECT_EQ(QntImagesBankController::thumbnailRenderCount(), made);
    EXPECT_EQ(bank.numberOfItemsInImageBrowser(), 12);

    ImageBrowserView *browser = bank.imageBrowser();
    // A large window lays out all twelve cells, so the first grab paints each one. The second grab
    // must reuse the scaled pictures instead of scaling them again.
    bank.window()->resize(900, 900);
    browser->doItemsLayout();
    QApplication::processEvents();
    (void)browser->grab();
    const qint64 scaled = browser->cell()->scaledPictureCount();
    EXPECT_EQ(scaled, 12);
    (void)browser->grab();
    EXPECT_EQ(browser->cell()->scaledPictureCount(), scaled);
}

TEST(QntImagesBankController, TheBankStaysWholeWhenTheProgramIsKilledDuringAnAdd)
{
    BankFixture f;
    const QString picture = f.picture(QStringLiteral("p.png"), QSize(300, 200));
    const QString path = QntImagesBankController::imageBankFilePath();
    VRObjectRef element;
    {
        QntImagesBankController bank(QStringLiteral("QntImagesBank"));
        ASSERT_TRUE(bank.initImageBank());
        // elementWithPath builds the element without storing it, so the child's first insert is
        // the first row in the bank.
        const auto item = bank.elementWithPath(picture);
        ASSERT_TRUE(item);
        element = item->element();
    }
    // The forked child shares no live connection with the parent. Each insertIntoDB in the child
    // writes the file directly.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child stores pictures until it is killed; it never returns into the test program.
        for (int i = 0;; ++i) {
            // A new ID on every pass keeps each row distinct: p0, p1, p2, and so on.
            element->setString(QStringLiteral("p%1").arg(i), QStringLiteral("ID"));
            if (!QntNotation::insertIntoDB(path, element))
                ::_exit(3);
        }
    }
    // Wait for a good number of rows, then kill it in the middle of whatever it does.
    for (int polls = 0; polls < 3000 && storedIds(path).size() < 25; ++polls)
        QThread::msleep(10);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that stopped on its own, for example after a failed insert, fails the test here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    ASSERT_GE(storedIds(path).size(), 25);

    FMDatabase db(path);
    ASSERT_TRUE(db.open());
    // SQLite's integrity check returns the single row "ok" when the file is sound.
    auto check = db.executeQuery(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check && check->next());
    EXPECT_EQ(check->stringForColumnIndex(0), "ok");
    // The result set and the connection are closed before the controller opens the same file.
    check->close();
    db.close();
    QntImagesBankController bank(QStringLiteral("QntImagesBank"));
    bank.setupBrowsing();
    const QStringList ids = storedIds(path);
    // The controller lists exactly the stored rows, and the set comparison shows that no ID was
    // stored twice.
    EXPECT_EQ(bank.numberOfItemsInImageBrowser(), ids.size());
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
}
