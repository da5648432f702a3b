/*
 * Drives the document's export, page setup and print commands the way a user would, then checks
 * the written files with QImage and with the outside tools file, pdfinfo and python3. Each fixture
 * test runs on a fresh 800 × 400 point drawing that holds one shape, with every export going into
 * a temporary folder. A dialog export follows a fixed order of calls: exportAction or
 * exportSVGAction shows the panel, the format and resolution actions apply the combo choices, and
 * exportPanelDidEnd, called after the panel is hidden, writes the file. performExportType skips
 * the dialog and takes an options map, so failure cases can be checked directly through
 * errorAlert. The last test builds a full document window instead, to check what happens to sheets
 * when that window is closed.
 */
#include "app/window/QntDocumentCommands.h"
#include "app/window/DIDizeZoziDocument.h"
#include "app/common/QntConstants.h"
#include "app/sheets/QntPageSetupDialog.h"
#include "app/sheets/VKExportOptionsController.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRPrintInfo.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "platform/UserDefaults.h"
#include "common/QtChildProcess.h"
#include "common/SharedStateKeepers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QTest>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using qnt::test::childOutput;

namespace {

// Members are destroyed in reverse order of declaration: commands, then document, then the
// temporary folder, and last the defaults keeper, which restores the saved settings.
class DocumentExport : public ::testing::Test
{
protected:
    // Declared first, so it ends last: the settings the test's windows save go back after them.
    qnt::test::UserDefaultsKeeper m_defaults;
    // The setup order matters: stored choices are removed first, then the drawing is filled, and
    // the commands are built last on the finished document.
    void SetUp() override
    {
        // Removing these keys means each test starts with no stored file type, resolution, crop or
        // alpha choice, so the dialog shows its own starting values rather than whatever an
        // earlier test picked.
        for (const QString &key : {kQntFileType, kVRExportPropertiesResolution,
                                   kQntCropExportedFile, kQntPNGAlpha, kQntTIFFAlpha})
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
        document = std::make_unique<VRDrawingDocument>();
        // The document's base name, Plan, is the name an SVG export uses inside the chosen folder,
        // so tests expect Plan.svg there.
        document->setFilePath(folder.filePath(QStringLiteral("Plan.qnt")));
        // At 72 dpi one point is one pixel, so a default bitmap export of this drawing is 800 ×
        // 400 pixels.
        drawing()->setDrawingSize(QSizeF(800, 400));
        auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        // The shape covers x 100–300 and y 100–200. Its pixels stay away from (5, 5) and from the
        // region the grid test counts, x 400–799 by y 250–399.
        layer->addObject(VRDrawableShape::shapeWithRect(QRectF(100, 100, 200, 100)));
        // The commands are built on a reference to the document, so they must be released before
        // it.
        commands = std::make_unique<QntDocumentCommands>(*document);
        // This check fails the test before any export tries to write into a folder that does not
        // exist.
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        // The commands are reset first because they refer to the document that is reset next.
        commands.reset();
        document.reset();
    }
    VRDrawing *drawing() const { return document->drawing(); }

    // Opens the dialog, picks the format as a user would and returns the controller.
    VKExportOptionsController *openDialogWithFormat(qint64 type)
    {
        // Both the save panel and the controller it returns are reused on every call, so later
        // dialogs see the state earlier ones left.
        commands->exportAction();
        VKExportOptionsController *controller = commands->exportController();
        QComboBox *format = controller->formatPopUpButton();
        // findData searches the item data, which holds the format tag. A tag that is not offered
        // gives -1, and an index of -1 leaves the combo with no selection.
        format->setCurrentIndex(format->findData(type));
        // The index is set from code, so the controller's format action is called here as well to
        // apply the choice.
        controller->formatPopUpAction();
        return controller;
    }
    void chooseResolution(VKExportOptionsController *controller, int dpi)
    {
        QComboBox *resolution = controller->resolutionPopUpButton();
        // dpi must match the data of one of the combo entries, such as 72 or 300. Otherwise
        // nothing is selected.
        resolution->setCurrentIndex(resolution->findData(dpi));
        controller->resolutionPopUpAction();
    }
    // Returns the path that was typed, not the file that was written. When the extension changes,
    // the two differ, as the extension test shows.
    QString finish(VKExportOptionsController *controller, const QString &name)
    {
        const QString path = folder.filePath(name);
        controller->panel()->hide();
        // Result code 1 stands for the panel being accepted; the URL is what a user would have
        // chosen.
        controller->exportPanelDidEnd(1, QUrl::fromLocalFile(path));
        return path;
    }

    // Holds the document path and every export, and is removed after the document and commands
    // have gone.
    QTemporaryDir folder;
    std::unique_ptr<VRDrawingDocument> document;
    std::unique_ptr<QntDocumentCommands> commands;
};

} // namespace

TEST_F(DocumentExport, PNGWidthTypedAt72DotsPerInchKeepsTheAspectRatio)
{
    VKExportOptionsController *controller = openDialogWithFormat(VKExportOptionsController::PNG);
    chooseResolution(controller, 72);
    // At 72 dpi the size boxes show the drawing's points unchanged as pixels.
    EXPECT_EQ(controller->widthTextbox()->text(), "800");
    EXPECT_EQ(controller->heightTextbox()->text(), "400");
    controller->widthTextbox()->setText(QStringLiteral("400"));
    // setText does not emit editingFinished, so the signal is emitted here the way leaving the
    // field would. The height then follows the 2:1 ratio: 400 wide gives 200 high.
    emit controller->widthTextbox()->editingFinished();
    EXPECT_EQ(controller->heightTextbox()->text(), "200");
    const QString path = finish(controller, QStringLiteral("plan.png"));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 400);
    EXPECT_EQ(image.height(), 200);
    // The file tool reads the header on its own, which confirms the written size without going
    // through Qt's reader.
    EXPECT_TRUE(childOutput(QStringLiteral("file"), {path})
                    .contains(QStringLiteral("PNG image data, 400 x 200")));

    // Typing the height works the other way round.
    controller = openDialogWithFormat(VKExportOptionsController::PNG);
    // In a fresh dialog, 100 high at the 2:1 ratio gives 200 wide.
    controller->heightTextbox()->setText(QStringLiteral("100"));
    emit controller->heightTextbox()->editingFinished();
    EXPECT_EQ(controller->widthTextbox()->text(), "200");
}

TEST_F(DocumentExport, ResolutionScalesThePointSize)
{
    VKExportOptionsController *controller = openDialogWithFormat(VKExportOptionsController::PNG);
    chooseResolution(controller, 300);
    // At 300 dpi the pixel size boxes are hidden, so no typed width can change the size.
    EXPECT_TRUE(controller->widthTextbox()->isHidden());
    const QString path = finish(controller, QStringLiteral("plan300.png"));
    // A width of 0 in the options means no pixel width was typed, and the resolution alone decides
    // the size.
    EXPECT_EQ(controller->options().value(kQntExportedWidth).toDouble(), 0.0);
    const QImage image(path);
    // 800 × 300 / 72 = 3333.3 rounds to 3333, and 400 × 300 / 72 = 1666.7 rounds to 1667.
    EXPECT_EQ(image.width(), qRound(800 * 300 / 72.0));
    EXPECT_EQ(image.height(), qRound(400 * 300 / 72.0));
    // The next dialog starts at the resolution used.
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(kVRExportPropertiesResolution),
              300);
}

TEST_F(DocumentExport, PDFJPEGAndTIFFOpenInOutsideToolsWithTheirOptions)
{
    VKExportOptionsController *controller = openDialogWithFormat(VKExportOptionsController::PDF);
    // PDF is fixed at 300 dpi, and the popup is disabled so it cannot be changed.
    EXPECT_EQ(controller->resolutionPopUpButton()->currentData().toInt(), 300);
    EXPECT_FALSE(controller->resolutionPopUpButton()->isEnabled());
    const QString pdf = finish(controller, QStringLiteral("plan.pdf"));
    const QString info = childOutput(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:"))) << info.toStdString();
    // pdfinfo reports the page in points, so the page has the drawing's 800 × 400 size.
    EXPECT_TRUE(info.contains(QStringLiteral("800 x 400 pts"))) << info.toStdString();
    // Looking at PDF does not change the remembered bitmap resolution.
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults().objectForKey(kVRExportPropertiesResolution).isValid()
        && UserDefaults::standardUserDefaults().integerForKey(kVRExportPropertiesResolution)
               == 300);

    controller = openDialogWithFormat(VKExportOptionsController::JPEG);
    // 67 is the quality a JPEG dialog starts with once no choice is stored.
    EXPECT_EQ(controller->jpegQualitySlider()->value(), 67);
    // click() toggles the box and emits its signals, the way a user's click would.
    controller->jpegProgressiveCheckbox()->click();
    const QString jpeg = finish(controller, QStringLiteral("plan.jpg"));
    const QString jpegInfo = childOutput(QStringLiteral("file"), {jpeg});
    EXPECT_TRUE(jpegInfo.contains(QStringLiteral("JPEG image data"))) << jpegInfo.toStdString();
    EXPECT_TRUE(jpegInfo.contains(QStringLiteral("progressive"))) << jpegInfo.toStdString();
    EXPECT_TRUE(jpegInfo.contains(QStringLiteral("800x400"))) << jpegInfo.toStdString();

    controller = openDialogWithFormat(VKExportOptionsController::TIFF);
    QComboBox *compression = controller->tiffCompressionPopUpButton();
    // The compression entry is found by its text, not its data.
    compression->setCurrentIndex(compression->findText(QStringLiteral("LZW")));
    controller->tiffCompressionAction();
    controller->tiffAlphaCheckbox()->click();
    const QString tiff = finish(controller, QStringLiteral("plan.tiff"));
    const QString tiffInfo = childOutput(QStringLiteral("file"), {tiff});
    EXPECT_TRUE(tiffInfo.contains(QStringLiteral("TIFF image data"))) << tiffInfo.toStdString();
    EXPECT_TRUE(tiffInfo.contains(QStringLiteral("LZW"))) << tiffInfo.toStdString();
    const QImage tiffImage(tiff);
    EXPECT_TRUE(tiffImage.hasAlphaChannel());
    // (5, 5) lies outside the shape. With alpha turned on, it must be fully transparent.
    EXPECT_EQ(qAlpha(tiffImage.pixel(5, 5)), 0);
    // The format of the last export is stored so the next dialog starts on it.
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(kQntFileType),
              VKExportOptionsController::TIFF);
}

TEST_F(DocumentExport, SVGIsNamedAfterTheDocumentAndLeavesTheGridOptionAvailable)
{
    commands->exportSVGAction();
    VKExportOptionsController *controller = commands->exportController();
    // SVG export does not offer the grid option, so the box is disabled.
    EXPECT_FALSE(controller->includeGridCheckbox()->isEnabled());
    // In Directory mode the user picks a folder, and the file name comes from the document.
    EXPECT_EQ(controller->panel()->fileMode(), QFileDialog::Directory);
    controller->panel()->hide();
    controller->exportPanelDidEnd(1, QUrl::fromLocalFile(folder.path()));
    const QString svg = folder.filePath(QStringLiteral("Plan.svg"));
    ASSERT_TRUE(QFile::exists(svg));
    // An XML parse confirms the file is well formed. It prints the namespaced root tag and the
    // viewBox.
    const QString parsed = childOutput(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
             "print(r.tag, r.get('viewBox'))"),
         svg});
    EXPECT_TRUE(parsed.startsWith(QStringLiteral("{http://www.w3.org/2000/svg}svg")))
        << parsed.toStdString();
    // The viewBox matches the drawing's 800 × 400 points.
    EXPECT_TRUE(parsed.contains(QStringLiteral("0 0 800 400"))) << parsed.toStdString();
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(kQntFileType),
              VKExportOptionsController::SVG);

    // The next save dialog offers no SVG: it starts on its own first format with the grid box
    // usable.
    commands->exportAction();
    // The stored format is SVG, but the save dialog does not offer it, so it has to fall back to
    // one of its own formats.
    EXPECT_NE(controller->fileType(), VKExportOptionsController::SVG);
    EXPECT_TRUE(controller->includeGridCheckbox()->isEnabled());
    controller->panel()->hide();
}

TEST_F(DocumentExport, IncludedGridIsDrawnAndThePrintFlagIsKept)
{
    VRGridLayer *grid = drawing()->gridLayer();
    ASSERT_NE(grid, nullptr);
    // The silent setter sets the grid's print flag to false, and the checks below see whether
    // exporting changes it.
    grid->setShouldDrawToPrinterSilently(false);
    auto countGridPixels = [](const QImage &image) {
        int count = 0;
        // Only grid lines can mark this area, since the shape ends at x 300 and y 200.
        for (int y = 250; y < 400; ++y)
            for (int x = 400; x < 800; ++x)
                count += image.pixel(x, y) != qRgb(255, 255, 255);
        return count;
    };
    VKExportOptionsController *controller = openDialogWithFormat(VKExportOptionsController::PNG);
    const QString plain = finish(controller, QStringLiteral("plain.png"));
    // Without the box checked, no grid is drawn at all.
    EXPECT_EQ(countGridPixels(QImage(plain).convertToFormat(QImage::Format_RGB32)), 0);

    controller = openDialogWithFormat(VKExportOptionsController::PNG);
    controller->includeGridCheckbox()->click();
    const QString withGrid = finish(controller, QStringLiteral("grid.png"));
    // More than 100 marked pixels means several grid lines crossed the area.
    EXPECT_GT(countGridPixels(QImage(withGrid).convertToFormat(QImage::Format_RGB32)), 100);
    // Including the grid in one export leaves the grid's own print flag as it was.
    EXPECT_FALSE(grid->shouldDrawToPrinter());

    grid->setShouldDrawToPrinterSilently(true);
    controller = openDialogWithFormat(VKExportOptionsController::PDF);
    finish(controller, QStringLiteral("grid.pdf"));
    // A PDF export without the box does not clear a print flag that was set.
    EXPECT_TRUE(grid->shouldDrawToPrinter());
}

TEST_F(DocumentExport, AFolderThatCannotBeWrittenShowsAnError)
{
    // A plain file where a folder should be: nobody, not even an administrator, can write there.
    QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
    // A plain file named like a folder makes any path below it impossible to create.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    VKExportOptionsController *controller = openDialogWithFormat(VKExportOptionsController::PNG);
    controller->panel()->hide();
    controller->exportPanelDidEnd(
        1, QUrl::fromLocalFile(folder.filePath(QStringLiteral("not-a-folder/plan.png"))));
    QMessageBox *alert = commands->errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    // The message names the file, so the user can tell which export failed.
    EXPECT_TRUE(alert->text().contains(QStringLiteral("plan.png")));
    alert->close();

    // Nothing to export is not reported as success either.
    QVariantMap options{
        {kVKExportedFileURL, QUrl::fromLocalFile(folder.filePath(QStringLiteral("empty.png")))},
        {kQntCropExportedFile, true}};
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    layer->removeObjectsInArray(VRObjectList(layer->objects()));
    // false means the export failed, and no empty image is written in its place.
    EXPECT_FALSE(commands->performExportType(VKExportOptionsController::PNG, options));
    ASSERT_NE(commands->errorAlert(), nullptr);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("empty.png"))));
}

TEST_F(DocumentExport, AnExportThatMakesNoImageSaysWhy)
{
    // 800 × 400 points: at 72 dpi a small picture; past the pixel limit at a huge resolution or
    // with a huge page; nothing to show when cropped to no objects.
    struct Case {
        // Shown by SCOPED_TRACE, so a failure names its case.
        const char *name;
        // Page size in points, set before each case. The cases rely on their listed order, because
        // each one leaves its size and objects behind for the next.
        QSizeF page;
        QVariantMap options;
        // When true, every object is removed and stays removed, which is why this case comes last.
        bool cleared;
        QSize pixels; // named in the message when not empty
        const char *reason;
    };
    // 7200 dpi gives 800 × 100 = 80000 by 400 × 100 = 40000. A 60000 × 50000 page is taken at 72
    // dpi, so pixels equal points. A 100000 pixel width keeps the 2:1 ratio, giving 50000 high.
    const Case cases[] = {
        {"huge resolution",
         QSizeF(800, 400),
         {{kVRExportPropertiesResolution, 7200}},
         false,
         QSize(80000, 40000),
         "is larger than can be made"},
        {"huge page",
         QSizeF(60000, 50000),
         {},
         false,
         QSize(60000, 50000),
         "is larger than can be made"},
        {"huge pixel width",
         QSizeF(800, 400),
         {{kQntExportedWidth, 100000}},
         false,
         QSize(100000, 50000),
         "is larger than can be made"},
        {"nothing in the crop",
         QSizeF(800, 400),
         {{kQntCropExportedFile, true}},
         true,
         QSize(),
         "nothing to export"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drawing()->setDrawingSize(c.page);
        if (c.cleared) {
            auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
            layer->removeObjectsInArray(VRObjectList(layer->objects()));
        }
        // PNG and TIFF are both checked against the same pixel limit, each with its own error
        // alert.
        for (const qint64 type :
             {qint64(VKExportOptionsController::PNG), qint64(VKExportOptionsController::TIFF)}) {
            // Each format's tag goes into the name, so the two paths never share a file.
            const QString path = folder.filePath(QStringLiteral("big-%1.img").arg(type));
            QVariantMap options = c.options;
            options.insert(kVKExportedFileURL, QUrl::fromLocalFile(path));
            EXPECT_FALSE(commands->performExportType(type, options));
            QMessageBox *alert = commands->errorAlert();
            ASSERT_NE(alert, nullptr);
            const QString said = alert->informativeText();
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.reason))) << said.toStdString();
            if (!c.pixels.isEmpty()) {
                // The numbers are formatted with QLocale, the way the message does, so group
                // separators match the test machine's locale.
                const QString size = QStringLiteral("%1 × %2").arg(
                    QLocale().toString(c.pixels.width()), QLocale().toString(c.pixels.height()));
                EXPECT_TRUE(said.contains(size)) << said.toStdString();
            }
            // A refused size must leave no file, not even an empty one.
            EXPECT_FALSE(QFile::exists(path));
            // Removes the file anyway, so the other format's check does not find one left over
            // from this one.
            QFile::remove(path);
            alert->close();
        }
    }
}

TEST_F(DocumentExport, OtherFormatTagsExportPDF)
{
    const QString path = folder.filePath(QStringLiteral("tag2.pdf"));
    // A raw tag of 2 passed straight to performExportType must still write a PDF.
    ASSERT_TRUE(commands->performExportType(2, {{kVKExportedFileURL, QUrl::fromLocalFile(path)}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file begins with these five header bytes.
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST_F(DocumentExport, TheInterlacedBoxWritesAnInterlacedPNG)
{
    // Both states are tested, and the box is clicked only when it differs from the wanted state,
    // so the box's starting state does not matter.
    for (const bool interlaced : {true, false}) {
        SCOPED_TRACE(interlaced);
        VKExportOptionsController *controller =
            openDialogWithFormat(VKExportOptionsController::PNG);
        QCheckBox *box = controller->pngInterlaceCheckbox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isEnabled());
        if (box->isChecked() != interlaced)
            box->click();
        const QString path = finish(controller, QStringLiteral("plan-%1.png").arg(interlaced));
        const QString info = childOutput(QStringLiteral("file"), {path});
        // The file tool names the interlace method stored in the PNG header.
        EXPECT_TRUE(info.contains(interlaced ? QStringLiteral(", interlaced")
                                             : QStringLiteral(", non-interlaced")))
            << info.toStdString();
        const QImage image(path);
        // Interlacing changes only how rows are stored, not the image size.
        EXPECT_EQ(image.size(), QSize(800, 400));
    }
}

namespace {

// Returns an empty array when the file cannot be opened. startsWith with a non-empty prefix and
// comparisons with text then fail instead of reading nothing.
QByteArray head(const QString &path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// The destructive button is the one that replaces. Any other button keeps the file, so the first
// button whose role matches the wanted answer gets clicked.
void answer(QMessageBox *alert, bool replace)
{
    // ASSERT returns only from this helper, not from the calling test.
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton *button : alert->buttons()) {
        if ((alert->buttonRole(button) == QMessageBox::DestructiveRole) == replace) {
            button->click();
            return;
        }
    }
    // Reached only when no button has the wanted role.
    FAIL() << "no button to answer with";
}

} // namespace

TEST_F(DocumentExport, TheFileExtensionFollowsTheFormat)
{
    struct Case {
        const char *typed;
        qint64 type;
        const char *written;
        QByteArray magic;
    };
    // A known extension that does not match is replaced (.png to .pdf, .svg to .jpg). A missing
    // one is added. .JPEG and .tif are accepted as they are, case included. An unknown one such as
    // .v2 is kept, and the format's extension is added after it.
    const Case cases[] = {
        {"plan.png", VKExportOptionsController::PDF, "plan.pdf", "%PDF-"},
        {"plan", VKExportOptionsController::PNG, "plan.png", "\x89PNG"},
        {"plan.pdf", VKExportOptionsController::PNG, "plan.png", "\x89PNG"},
        {"plan.JPEG", VKExportOptionsController::JPEG, "plan.JPEG", "\xff\xd8\xff"},
        {"plan.tif", VKExportOptionsController::TIFF, "plan.tif", "II*"},
        {"plan.svg", VKExportOptionsController::JPEG, "plan.jpg", "\xff\xd8\xff"},
        {"plan.v2", VKExportOptionsController::PNG, "plan.v2.png", "\x89PNG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new folder per case means exactly one file is expected and nothing already exists, so
        // no replace question should come up.
        QTemporaryDir dir;
        VKExportOptionsController *controller = openDialogWithFormat(c.type);
        controller->panel()->hide();
        controller->exportPanelDidEnd(
            1, QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(c.typed))));
        EXPECT_EQ(controller->replaceAlert(), nullptr);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        EXPECT_EQ(files, QStringList{QString::fromLatin1(c.written)});
        // Each format's leading bytes show that the content matches the name: the PNG signature,
        // the JPEG start marker, and TIFF's byte order mark.
        EXPECT_TRUE(head(dir.filePath(QString::fromLatin1(c.written)), 8).startsWith(c.magic));
    }
}

TEST_F(DocumentExport, ReplacingAFileTheChooserDidNotAskAboutIsAsked)
{
    // An SVG goes into the folder chosen under the document's name.
    const QString svg = folder.filePath(QStringLiteral("Plan.svg"));
    {
        QFile old(svg);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Distinct text that the test checks later to prove the file was kept.
        old.write("keep me");
    }
    commands->exportSVGAction();
    VKExportOptionsController *controller = commands->exportController();
    controller->panel()->hide();
    // In SVG mode the URL is the folder, and the file inside it is named after the document.
    controller->exportPanelDidEnd(1, QUrl::fromLocalFile(folder.path()));
    ASSERT_NE(controller->replaceAlert(), nullptr);
    EXPECT_TRUE(controller->replaceAlert()->isVisible());
    EXPECT_TRUE(controller->replaceAlert()->text().contains(QStringLiteral("Plan.svg")));
    // Answering no leaves the old file exactly as it was.
    answer(controller->replaceAlert(), false);
    EXPECT_EQ(head(svg, 100), QByteArray("keep me"));

    // The same controller and panel come back, so the pointer from the first call stays valid.
    commands->exportSVGAction();
    controller->panel()->hide();
    controller->exportPanelDidEnd(1, QUrl::fromLocalFile(folder.path()));
    answer(controller->replaceAlert(), true);
    // A written SVG starts with the XML declaration.
    EXPECT_TRUE(head(svg, 100).startsWith("<?xml"));

    // A name whose extension changed names a file the chooser did not ask about either.
    const QString pdf = folder.filePath(QStringLiteral("plan.pdf"));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    controller = openDialogWithFormat(VKExportOptionsController::PDF);
    controller->panel()->hide();
    // plan.png is typed with PDF chosen, so the file written is plan.pdf, and that file already
    // exists.
    controller->exportPanelDidEnd(1,
                                  QUrl::fromLocalFile(folder.filePath(QStringLiteral("plan.png"))));
    answer(controller->replaceAlert(), false);
    EXPECT_EQ(head(pdf, 100), QByteArray("keep me"));
    // Answering no writes nothing, not even under the name that was typed.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("plan.png"))));
}

TEST_F(DocumentExport, FileMenuPrintsAndSetsUpPagesThroughTheDrawingsPaper)
{
    QMenuBar bar;
    // addMenus gives its actions object names, which the test uses to find them.
    commands->addMenus(&bar);
    QAction *print = bar.findChild<QAction *>(QStringLiteral("printAction"));
    QAction *pageSetup = bar.findChild<QAction *>(QStringLiteral("pageSetupAction"));
    ASSERT_NE(print, nullptr);
    ASSERT_NE(pageSetup, nullptr);
    EXPECT_EQ(print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(print->text(), QStringLiteral("&Print…"));

    // Page Setup: the paper chosen becomes the drawing's, which its page breaks follow.
    pageSetup->trigger();
    auto *setup = qobject_cast<QntPageSetupDialog *>(commands->printDialog());
    ASSERT_NE(setup, nullptr);
    // A4 is the paper a drawing starts with.
    EXPECT_EQ(setup->paperPopUp()->currentText(), QStringLiteral("A4"));
    setup->orientationButtons()->button(QPageLayout::Landscape)->click();
    // marginBox(0) sets the top margin, as the check on the top bound below shows.
    setup->marginBox(0)->setValue(20.0);
    setup->accept();
    EXPECT_EQ(drawing()->printInfo().pageLayout().orientation(), QPageLayout::Landscape);
    // 20 mm × 72 / 25.4 = 56.7 points. The 0.5 allows for the paper's rounding to whole points.
    EXPECT_NEAR(drawing()->printInfo().imageablePageBounds().top(), 20.0 * 72 / 25.4, 0.5);

    // Print: the dialog offers the drawing's pages (1000 × 400 points on landscape A4 with
    // 18-point margins, 806 points wide inside them: two pages, each with an object) and prints
    // them on its paper.
    drawing()->setDrawingSize(QSizeF(1000, 400));
    drawing()->activeLayerOfClass<VRObjectDrawingLayer>()->addObject(
        VRDrawableShape::shapeWithRect(QRectF(850, 100, 100, 100)));
    print->trigger();
    auto *dialog = qobject_cast<QPrintDialog *>(commands->printDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->maxPage(), 2);
    EXPECT_EQ(dialog->printer()->pageLayout().orientation(), QPageLayout::Landscape);
    const QString pdf = folder.filePath(QStringLiteral("printed.pdf"));
    // Printing to a PDF file lets pdfinfo count the pages without a real printer.
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog->printer()->setOutputFileName(pdf);
    // Accepted as it stands (accept() would first take the printer chosen on screen).
    dialog->done(QDialog::Accepted);
    const QString info = childOutput(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))))
        << info.toStdString();
    // Landscape A4 is 841.89 points wide, so pdfinfo shows 841 or 842 depending on rounding.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12]"))))
        << info.toStdString();
}

TEST_F(DocumentExport, EachDialogEmptiesTheFormatsFromTheLastBeforeOfferingItsOwn)
{
    commands->exportAction();
    VKExportOptionsController *controller = commands->exportController();
    QComboBox *format = controller->formatPopUpButton();
    // The save dialog offers four formats.
    ASSERT_EQ(format->count(), 4);
    controller->panel()->hide();
    QList<int> removed;
    // Each removal records its first row, which shows the order the combo is emptied in.
    QObject::connect(format->model(), &QAbstractItemModel::rowsAboutToBeRemoved,
                     [&](const QModelIndex &, int first, int) { removed << first; });
    const struct {
        bool svg;
        QList<int> removed;
        QStringList offered;
    } cases[] = {
        {true, {3, 2, 1, 0}, {"SVG"}},
        {false, {0}, {"PDF", "TIFF", "JPEG", "PNG"}},
        {false, {3, 2, 1, 0}, {"PDF", "TIFF", "JPEG", "PNG"}},
    };
    for (const auto &c : cases) {
        removed.clear();
        if (c.svg)
            commands->exportSVGAction();
        else
            commands->exportAction();
        EXPECT_EQ(removed, c.removed);
        QStringList offered;
        for (int i = 0; i < format->count(); ++i)
            offered << format->itemText(i);
        EXPECT_EQ(offered, c.offered);
        controller->panel()->hide();
    }
}

TEST_F(DocumentExport, PageSetupIsADocumentSettingThatIsUndoneAndKept)
{
    QMenuBar bar;
    commands->addMenus(&bar);
    QAction *pageSetup = bar.findChild<QAction *>(QStringLiteral("pageSetupAction"));
    ASSERT_NE(pageSetup, nullptr);
    const QString path = folder.filePath(QStringLiteral("Plan.quintora"));
    // Saving first gives a clean state, so any later edit shows in isDocumentEdited.
    ASSERT_TRUE(document->saveToPath(path));
    ASSERT_FALSE(document->isDocumentEdited());

    // Cancelled, nothing changes.
    pageSetup->trigger();
    auto *setup = qobject_cast<QntPageSetupDialog *>(commands->printDialog());
    ASSERT_NE(setup, nullptr);
    setup->orientationButtons()->button(QPageLayout::Landscape)->click();
    // A rejected dialog changes nothing and records no undo step.
    setup->reject();
    // Closing open undo groups ends anything still being grouped, so the edited state is read only
    // after it is settled.
    document->undoManager()->closeOpenGroups();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(drawing()->printInfo().pageLayout().orientation(), QPageLayout::Portrait);

    // Chosen, the document is edited; Undo takes the choice back and Redo brings it again.
    pageSetup->trigger();
    setup = qobject_cast<QntPageSetupDialog *>(commands->printDialog());
    ASSERT_NE(setup, nullptr);
    setup->paperPopUp()->setCurrentIndex(
        setup->paperPopUp()->findText(QPageSize::name(QPageSize::Letter)));
    setup->orientationButtons()->button(QPageLayout::Landscape)->click();
    // marginBox(1) sets the left margin, as the reopened document's left bound shows below.
    setup->marginBox(1)->setValue(25.0);
    setup->accept();
    document->undoManager()->closeOpenGroups();
    EXPECT_TRUE(document->isDocumentEdited());
    // The change is recorded under this undo name.
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Page Setup"));
    const VRPrintInfo chosen = drawing()->printInfo();
    EXPECT_EQ(chosen.pageLayout().pageSize().id(), QPageSize::Letter);
    document->undo();
    // Undoing the only change brings the document back to its saved state.
    EXPECT_FALSE(document->isDocumentEdited());
    // A new drawing's print info is the default one, so undo restores exactly that.
    EXPECT_TRUE(drawing()->printInfo() == VRPrintInfo::defaultPrintInfo());
    document->redo();
    EXPECT_TRUE(drawing()->printInfo() == chosen);

    // Saved, the document reopens with it.
    ASSERT_TRUE(document->saveToPath(path));
    VRDrawingDocument reopened;
    // readFromFile returns a status object, and ok() reports success.
    ASSERT_TRUE(reopened.readFromFile(path).ok());
    EXPECT_TRUE(reopened.drawing()->printInfo() == chosen);
    EXPECT_EQ(reopened.drawing()->printInfo().pageLayout().orientation(), QPageLayout::Landscape);
    // 25 mm × 72 / 25.4 = 70.9 points.
    EXPECT_NEAR(reopened.drawing()->printInfo().imageablePageBounds().left(), 25.0 * 72 / 25.4,
                0.5);
}

TEST_F(DocumentExport, ThePrintDialogOffersToFitTheDrawingOnOnePage)
{
    // Objects on three of the eight pages of A4 (1100 × 3200 points): a wide title across the
    // first two and a shape on the third.
    drawing()->setDrawingSize(QSizeF(1100, 3200));
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    layer->removeObjectsInArray(VRObjectList(layer->objects()));
    // This shape spans x 100–1000 and y 100–160, across both columns of the first row.
    layer->addObject(VRDrawableShape::shapeWithRect(QRectF(100, 100, 900, 60)));
    // y 900–1000 falls in the second row, which starts at 806, in its first column.
    layer->addObject(VRDrawableShape::shapeWithRect(QRectF(100, 900, 200, 100)));
    // false runs first, so the fit run starts from the normal pagination.
    for (const bool fit : {false, true}) {
        SCOPED_TRACE(fit);
        commands->printAction();
        auto *dialog = qobject_cast<QPrintDialog *>(commands->printDialog());
        ASSERT_NE(dialog, nullptr);
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("fitPaginationCheckbox"));
        ASSERT_NE(box, nullptr);
        // The box is unchecked each time, because the fit run undoes its pagination change at the
        // end.
        EXPECT_FALSE(box->isChecked());
        // Pages without objects are not offered, so 3 of the 8 pages remain.
        EXPECT_EQ(dialog->maxPage(), 3);
        box->setChecked(fit);
        // Toggling the box recounts the pages at once, before the dialog is accepted.
        EXPECT_EQ(dialog->maxPage(), fit ? 1 : 3);
        const QString pdf = folder.filePath(QStringLiteral("printed-%1.pdf").arg(fit));
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        // done() skips accept(), so the PDF output set above is what gets used.
        dialog->done(QDialog::Accepted);
        const QString info = childOutput(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(
            info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(fit ? 1 : 3))))
            << info.toStdString();
        // The pagination printed by is the drawing's, undone as any setting.
        EXPECT_EQ(drawing()->paginationMode(), fit ? 1 : 0);
        if (fit) {
            // The pagination change is recorded as one undoable step. Undoing it returns the
            // drawing to mode 0 for any later use.
            document->undoManager()->closeOpenGroups();
            EXPECT_EQ(document->undoManager()->undoActionName(),
                      QStringLiteral("Change Pagination"));
            document->undo();
            EXPECT_EQ(drawing()->paginationMode(), 0);
        }
        // Queued events from the closed dialog run here, before the next dialog opens.
        QCoreApplication::processEvents();
    }
}

TEST_F(DocumentExport, TheReplaceQuestionNamesTheFileThatWillBeWritten)
{
    // The chooser asks nothing itself: it would ask about the name typed, not the one written.
    VKExportOptionsController *controller = openDialogWithFormat(VKExportOptionsController::PNG);
    // The chooser does not ask about overwriting, which leaves the question to the controller,
    // since only it knows the name that will be written.
    EXPECT_TRUE(controller->panel()->testOption(QFileDialog::DontConfirmOverwrite));
    const QString pdf = folder.filePath(QStringLiteral("plan.pdf"));
    const QString png = folder.filePath(QStringLiteral("plan.png"));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    // "plan.pdf" typed with PNG chosen writes plan.png, which is not there: nothing is asked.
    controller->panel()->hide();
    // plan.pdf is typed with PNG chosen, so plan.png is written and the existing plan.pdf is left
    // alone.
    controller->exportPanelDidEnd(1, QUrl::fromLocalFile(pdf));
    EXPECT_EQ(controller->replaceAlert(), nullptr);
    EXPECT_TRUE(head(png, 8).startsWith("\x89PNG"));
    EXPECT_EQ(head(pdf, 100), QByteArray("keep me"));

    // Typed again, the question names plan.png, and a no keeps it.
    {
        QFile old(png);
        // Truncate replaces the PNG written above with text, so a kept file can be told apart from
        // a new export.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("png kept");
    }
    const struct {
        const char *typed;
        bool replace;
        QByteArray left;
    } cases[] = {
        {"plan.pdf", false, "png kept"},
        {"plan.png", false, "png kept"},
        {"plan.png", true, "\x89PNG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        controller = openDialogWithFormat(VKExportOptionsController::PNG);
        controller->panel()->hide();
        controller->exportPanelDidEnd(
            1, QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(c.typed))));
        ASSERT_NE(controller->replaceAlert(), nullptr);
        // The question names the file in typographic quotes, the way the alert's text shows it.
        EXPECT_TRUE(controller->replaceAlert()->text().contains(QStringLiteral("“plan.png”")))
            << controller->replaceAlert()->text().toStdString();
        answer(controller->replaceAlert(), c.replace);
        EXPECT_TRUE(head(png, 8).startsWith(c.left));
        // plan.pdf is never touched, whatever is typed or answered.
        EXPECT_EQ(head(pdf, 100), QByteArray("keep me"));
    }
}

TEST_F(DocumentExport, ADrawingWithoutObjectsSaysSoInEveryFormatCroppedOrNot)
{
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    layer->removeObjectsInArray(VRObjectList(layer->objects()));
    // Every format must report an empty drawing the same way, whether cropped or not.
    for (const bool crop : {false, true}) {
        for (const qint64 type :
             {qint64(VKExportOptionsController::PDF), qint64(VKExportOptionsController::PNG),
              qint64(VKExportOptionsController::JPEG), qint64(VKExportOptionsController::TIFF),
              qint64(VKExportOptionsController::SVG)}) {
            SCOPED_TRACE(QStringLiteral("type %1 crop %2").arg(type).arg(crop).toStdString());
            QTemporaryDir dir;
            // SVG takes a folder and not a file name, so its URL is the folder itself.
            const QString path = type == VKExportOptionsController::SVG
                                     ? dir.path()
                                     : dir.filePath(QStringLiteral("empty.out"));
            const QVariantMap options{{kVKExportedFileURL, QUrl::fromLocalFile(path)},
                                      {kQntCropExportedFile, crop}};
            EXPECT_FALSE(commands->performExportType(type, options));
            QMessageBox *alert = commands->errorAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("has no objects")))
                << alert->informativeText().toStdString();
            // No format leaves a file behind after saying there are no objects.
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
            alert->close();
        }
    }
    // An object in a hidden layer is not exported either.
    auto shape = VRDrawableShape::shapeWithRect(QRectF(10, 10, 50, 50));
    layer->addObject(shape);
    // With its layer hidden, the object does not count, so the export still fails.
    layer->setVisible(false);
    EXPECT_FALSE(commands->performExportType(
        VKExportOptionsController::PNG,
        {{kVKExportedFileURL, QUrl::fromLocalFile(folder.filePath(QStringLiteral("h.png")))}}));
    layer->setVisible(true);
    // The same object in a visible layer makes the export succeed.
    EXPECT_TRUE(commands->performExportType(
        VKExportOptionsController::PNG,
        {{kVKExportedFileURL, QUrl::fromLocalFile(folder.filePath(QStringLiteral("v.png")))}}));
}

TEST_F(DocumentExport, TheDialogOpensInTheFolderOfTheLastExport)
{
    // With no stored folder, the dialog must pick a start folder of its own.
    UserDefaults::standardUserDefaults().removeObjectForKey(kQntLastExportDirectory);
    commands->exportAction();
    VKExportOptionsController *controller = commands->exportController();
    EXPECT_NE(QDir(controller->panel()->directory()).canonicalPath(),
              QDir(folder.path()).canonicalPath());
    // That start folder is not the process's current directory.
    EXPECT_NE(controller->panel()->directory().absolutePath(), QDir::currentPath());
    controller->panel()->hide();

    // A bitmap written into a folder: the next dialog, of either kind, opens there.
    QDir(folder.path()).mkpath(QStringLiteral("exports/svg"));
    const QString exports = folder.filePath(QStringLiteral("exports"));
    controller = openDialogWithFormat(VKExportOptionsController::PNG);
    controller->panel()->hide();
    // A bitmap export stores the folder that contains the written file.
    controller->exportPanelDidEnd(
        1, QUrl::fromLocalFile(QDir(exports).filePath(QStringLiteral("plan.png"))));
    ASSERT_TRUE(QFile::exists(QDir(exports).filePath(QStringLiteral("plan.png"))));
    commands->exportAction();
    EXPECT_EQ(controller->panel()->directory().canonicalPath(), QDir(exports).canonicalPath());
    controller->panel()->hide();
    // An SVG dialog opens there too, since both kinds share the stored folder.
    commands->exportSVGAction();
    EXPECT_EQ(controller->panel()->directory().canonicalPath(), QDir(exports).canonicalPath());

    // An SVG's folder is the folder chosen.
    const QString svgFolder = QDir(exports).filePath(QStringLiteral("svg"));
    controller->panel()->hide();
    // For SVG the chosen folder is the one stored, not its parent.
    controller->exportPanelDidEnd(1, QUrl::fromLocalFile(svgFolder));
    ASSERT_TRUE(QFile::exists(QDir(svgFolder).filePath(QStringLiteral("Plan.svg"))));
    commands->exportAction();
    EXPECT_EQ(controller->panel()->directory().canonicalPath(), QDir(svgFolder).canonicalPath());
    controller->panel()->hide();

    // A folder removed since is not offered.
    QDir(svgFolder).removeRecursively();
    commands->exportAction();
    EXPECT_TRUE(controller->panel()->directory().exists());
    EXPECT_NE(controller->panel()->directory().absolutePath(), QDir::currentPath());
    controller->panel()->hide();
}

TEST_F(DocumentExport, NoListOfCompletionsOutlivesTheChooser)
{
    // A folder picked from the name field's completions with the arrow keys and Return: the
    // chooser closes and exports, and its list of completions closes with it instead of
    // keeping the keyboard.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("exports")));
    // Both names start with "ex", so the completer has more than one entry to choose from.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("extra")));
    commands->exportSVGAction();
    VKExportOptionsController *controller = commands->exportController();
    QFileDialog *panel = controller->panel();
    // The directory is set so completions list the two new folders.
    panel->setDirectory(folder.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(name->completer(), nullptr);
    name->setFocus();
    QAbstractItemView *popUp = name->completer()->popup();
    // The folder is read on a thread of its own: typed again until its completions show.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            name->clear();
            QTest::keyClicks(name, QStringLiteral("ex"));
            return QTest::qWaitFor([&] { return popUp->isVisible(); }, 300);
        },
        10000));
    // The completion popup holds the keyboard, so keys go to the active popup widget. Down selects
    // the first entry and puts it in the name field.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    const QString picked = name->text();
    EXPECT_TRUE(picked.startsWith(QStringLiteral("ex"))) << picked.toStdString();
    // Return accepts the entry, which also accepts the panel and runs the export into the picked
    // folder.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 5000));
    // No popup may stay open once the panel has closed.
    EXPECT_FALSE(popUp->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The SVG lands in whichever folder was picked, named after the document.
    EXPECT_TRUE(QFile::exists(QDir(folder.filePath(picked)).filePath(QStringLiteral("Plan.svg"))));
}

TEST_F(DocumentExport, ThePanelsButtonsStayPutWhenTheFormatChanges)
{
    commands->exportAction();
    VKExportOptionsController *controller = commands->exportController();
    QFileDialog *panel = controller->panel();
    // A fixed size and a real show give the layout real geometry to measure.
    panel->resize(760, 520);
    panel->show();
    QApplication::processEvents();
    const auto buttonPlaces = [panel] {
        // Events are processed first, so the layout settles before positions are read.
        QApplication::processEvents();
        QList<QRect> places;
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>()) {
            // The mnemonic marker is stripped, so "&Export" matches "Export".
            const QString text = button->text().remove(QLatin1Char('&'));
            // Only visible buttons are measured, so any hidden duplicates are ignored.
            if (button->isVisible() && (text == QLatin1String("Export") || text == "Cancel"))
                places.append(QRect(button->mapTo(panel, QPoint()), button->size()));
        }
        return places;
    };
    QComboBox *format = controller->formatPopUpButton();
    format->setCurrentIndex(format->findData(VKExportOptionsController::PNG));
    controller->formatPopUpAction();
    const QList<QRect> first = buttonPlaces();
    // Exactly one Export and one Cancel button are expected.
    ASSERT_EQ(first.size(), 2);
    // Formats show and hide the resolution and size fields; each has its own options.
    for (const qint64 type : {VKExportOptionsController::PDF, VKExportOptionsController::JPEG,
                              VKExportOptionsController::TIFF, VKExportOptionsController::PNG}) {
        format->setCurrentIndex(format->findData(type));
        controller->formatPopUpAction();
        EXPECT_EQ(buttonPlaces(), first) << type;
    }
    // 300 dpi hides the pixel size fields, which is one more layout change to check.
    chooseResolution(controller, 300);
    EXPECT_EQ(buttonPlaces(), first);
    panel->hide();
}

// A document window takes the sheets shown on it with it when it goes; the commands that made
// them go after it and must not delete again what the window already did. Closing the window
// comes after a sheet was dismissed, or while it is still up.
TEST(DocumentSheets, ClosingTheWindowAfterASheetWasOpenedEndsCleanly)
{
    // Restores the settings the windows save when they close.
    qnt::test::UserDefaultsKeeper defaults;
    const struct {
        const char *name;
        // A pointer to the command member that opens the sheet, called on each document's
        // commands.
        void (QntDocumentCommands::*open)();
    } sheets[] = {
        {"export", &QntDocumentCommands::exportAction},
        {"SVG export", &QntDocumentCommands::exportSVGAction},
        {"drawing size", &QntDocumentCommands::openDrawingSizePanel},
        {"linear duplication", &QntDocumentCommands::linearDuplicate},
        {"polar duplication", &QntDocumentCommands::polarDuplicate},
    };
    for (const auto &sheet : sheets) {
        for (const bool dismissed : {true, false}) {
            SCOPED_TRACE(std::string(sheet.name) + (dismissed ? " dismissed" : " still up"));
            // A new document and window per run, so no sheet is left over from an earlier run.
            auto document = std::make_unique<DIDizeZoziDocument>();
            document->makeWindowControllers();
            document->window()->show();
            // The window must be on screen before a sheet can be shown on it.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
            (document->commands()->*sheet.open)();
            QWidget *shown = nullptr;
            // The sheet may appear after a few events, so the test polls until a visible modal
            // widget exists.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                shown = QApplication::activeModalWidget();
                return shown && shown->isVisible();
            }));
            // A sheet is a child of the document window, so closing the window takes the sheet
            // with it.
            EXPECT_EQ(shown->parentWidget(), document->window());
            if (dismissed) {
                // Escape goes to the widget with focus, or to the sheet itself when nothing in it
                // has focus.
                QTest::keyClick(shown->focusWidget() ? shown->focusWidget() : shown,
                                Qt::Key_Escape);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !shown->isVisible(); }));
            }
            // As closing the window does: the window, then the document with its commands.
            document->close();
            // Resetting the document deletes its commands after the window and its sheets are
            // already gone.
            document.reset();
            // Pending deletions and events run, so any late problem shows within this run.
            QCoreApplication::processEvents();
            // No modal widget may remain once the window and document are gone.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}
