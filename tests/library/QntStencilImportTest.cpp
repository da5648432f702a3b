/*
 * Tests stencil import: a fixture writes stencils with a given number of sheets and shapes to a
 * temporary folder, and the tests import them either directly, with a callback that may stop the
 * run, or through document commands, which show a progress dialog that can be cancelled. Each test
 * checks the outcome, the order of the progress reports, the elements imported and the database
 * files left in the Imported notations folder. Import via the commands is expected to give a group
 * named after the stencil's file name and a database of that name in the folder.
 */
#include "library/QntStencilImport.h"

#include "PaletteTestSupport.h"

#include "app/window/QntDocumentCommands.h"
#include "common/FolderSetAside.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/notations/QntImportFromGraffle.h"
#include "platform/BackgroundWork.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// importedAside is built on the Imported folder's path before the body runs
// preparePaletteEnvironment.
struct ImportFixture {
    ImportFixture()
        : importedAside(std::filesystem::path(
            QDir::cleanPath(QntNotation::rootNotationsFolderPath() + QStringLiteral("/Imported"))
                .toStdString()))
    {
        preparePaletteEnvironment();
    }

    // A stencil of sheets × shapes.
    QString stencil(const QString &name, int sheets, int shapes) const
    {
        // Shapes are laid out 40 to a row in cells 30 apart, each 24×18; for example shape 45 sits
        // at (150, 30), since 45 % 40 = 5 and 45 / 40 = 1.
        QList<std::pair<QString, VRObjectList>> content;
        for (int s = 0; s < sheets; ++s) {
            VRObjectList objects;
            for (int i = 0; i < shapes; ++i)
                objects.push_back(
                    VRDrawableShape::shapeWithRect(QRectF(i % 40 * 30, i / 40 * 30, 24, 18)));
            content.push_back({QStringLiteral("Sheet %1").arg(s + 1), objects});
        }
        const QString path = files.filePath(name);
        // A failed write is reported but the path is still returned, so the test goes on and fails
        // later.
        EXPECT_TRUE(QntImportFromGraffle::writeStencil(path, content).ok());
        return path;
    }

    // Hidden files are listed too, so a leftover temporary file in the folder counts as left
    // behind.
    QStringList importedFiles() const
    {
        return QDir(QntNotation::rootNotationsFolderPath() + QStringLiteral("/Imported"))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    qnt::test::FolderSetAside importedAside;
    QTemporaryDir files;
};

} // namespace

TEST(QntStencilImport, StoppingAtAnyStepLeavesNoDatabaseBehind)
{
    ImportFixture f;
    const QString path = f.stencil(QStringLiteral("Kit.gstencil"), 3, 50);
    // The callback returns false once percent reaches stopAt, which stops the import; with stopAt
    // 0 it stops at the first report.
    for (int stopAt : {0, 10, 20, 40, 45, 50, 60, 99, 100}) {
        QList<int> seen;
        const QntStencilImport::Result result = QntStencilImport::run(path, [&](int percent) {
            seen.push_back(percent);
            return percent < stopAt;
        });
        // Every stopAt, 100 included, is expected to cancel, so a report of at least 100 reaches
        // the callback before the import ends.
        EXPECT_EQ(result.outcome, QntStencilImport::Result::Outcome::Cancelled) << stopAt;
        EXPECT_TRUE(f.importedFiles().isEmpty()) << stopAt;
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << stopAt;
    }
    // A callback that always returns true lets the run finish: 3 sheets × 50 shapes give 150
    // elements.
    const QntStencilImport::Result done = QntStencilImport::run(path, [](int) { return true; });
    ASSERT_EQ(done.outcome, QntStencilImport::Result::Outcome::Imported)
        << done.error.toStdString();
    EXPECT_EQ(done.elements.size(), 150);
    EXPECT_EQ(f.importedFiles(), QStringList({QStringLiteral("Kit.db")}));
}

TEST(QntStencilImport, ALargeStencilReportsItsProgressAndLandsInTheDrawing)
{
    ImportFixture f;
    // 4 sheets × 600 shapes give 2400 elements, enough for at least five progress reports.
    const QString path = f.stencil(QStringLiteral("Large Kit.plist"), 4, 600);
    VRDrawingDocument document;
    QntDocumentCommands commands(document);
    QList<int> progress;
    bool dialogShown = false;
    // The import object exists only once the start signal is sent, so the progress handler is
    // connected inside that handler.
    QObject::connect(&commands, &QntDocumentCommands::stencilImportStarted, [&] {
        QntStencilImport *import = commands.stencilImport();
        ASSERT_TRUE(import);
        QObject::connect(import, &QntStencilImport::progressed, [&, import](int percent) {
            progress.push_back(percent);
            dialogShown =
                dialogShown || (import->progressDialog() && import->progressDialog()->isVisible());
        });
    });
    ASSERT_TRUE(commands.performImportFilepath(path));
    // When the import ends the commands drop their import object.
    EXPECT_EQ(commands.stencilImport(), nullptr);
    EXPECT_GE(progress.size(), 5);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(dialogShown);
    // The element group is keyed by the file name without its extension, and the database takes
    // the same base name.
    ASSERT_EQ(document.drawing()->importedElementsKeys(), QStringList({"Large Kit"}));
    EXPECT_EQ(document.drawing()->importedElementsForKey(QStringLiteral("Large Kit")).size(), 2400);
    EXPECT_EQ(f.importedFiles(), QStringList({QStringLiteral("Large Kit.db")}));
}

TEST(QntStencilImport, CancellingTheImportLeavesNoGroupAndNoDatabase)
{
    ImportFixture f;
    const QString path = f.stencil(QStringLiteral("Kit.gstencil"), 2, 300);
    struct Case {
        const char *name;
        int cancelAt; // -1: as soon as it starts
        bool threads = true;
    };
    // Each case cancels at a different stage; the last one does so while work runs on the main
    // thread.
    for (const Case c :
         {Case{"at once", -1}, Case{"while converting", 10}, Case{"while writing", 55},
          // Read on the main thread: the dialog still takes the cancel.
          Case{"while converting, no thread to spare", 10, false}}) {
        // NoThreadsForTesting lasts only for this loop pass, so the cases that use threads are not
        // affected.
        std::optional<BackgroundWork::NoThreadsForTesting> noThreads;
        if (!c.threads)
            noThreads.emplace();
        VRDrawingDocument document;
        QntDocumentCommands commands(document);
        QObject::connect(&commands, &QntDocumentCommands::stencilImportStarted, [&] {
            QntStencilImport *import = commands.stencilImport();
            // Cancelling inside the start handler stops the import before it does any work, so it
            // must report failure.
            if (c.cancelAt < 0) {
                import->cancel();
                return;
            }
            // Progress is told from the import's worker thread: the dialog is pressed on the
            // main thread, as a user would.
            QObject::connect(import, &QntStencilImport::progressed, import,
                             [&c, import](int percent) {
                                 if (percent >= c.cancelAt)
                                     import->progressDialog()->cancel();
                             });
        });
        const bool imported = commands.performImportFilepath(path);
        if (c.cancelAt < 0) {
            EXPECT_FALSE(imported);
        }
        // A cancel that comes after the file was put in place is too late: then the import is
        // whole; otherwise nothing is left.
        if (!imported) {
            // A cancelled import must leave no group, no database and no error alert.
            EXPECT_TRUE(document.drawing()->importedElementsKeys().isEmpty()) << c.name;
            EXPECT_TRUE(f.importedFiles().isEmpty()) << c.name;
            EXPECT_EQ(commands.errorAlert(), nullptr) << c.name;
        } else {
            EXPECT_EQ(document.drawing()->importedElementsKeys().size(), 1) << c.name;
            EXPECT_EQ(f.importedFiles().size(), 1) << c.name;
            // Removes the database so the next case starts with the folder empty.
            QFile::remove(QntNotation::rootNotationsFolderPath()
                          + QStringLiteral("/Imported/Kit.db"));
        }
    }
}
