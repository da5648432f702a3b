/*
 * Exercises the application delegate's shared menus, panels, links, About box and Mermaid install
 * against live documents held by the shared test document controller. The fixture keeps user
 * defaults for the test's length, clears the tool palette key, closes every open document and
 * deletes any entries added under the notations root. That lets the tests run one after another in
 * one process. Each test builds its own delegate and opens untitled documents of the default type
 * through a helper, with their windows shown. Work that finishes later, such as notation copies,
 * is awaited through waitUntil on flags set by the delegate's notationCopyFinished signal.
 */
#include "app/window/DIDizeZoziDocument.h"
#include "app/launch/QntDocumentController.h"
#include "app/launch/QntStartUpController.h"
#include "app/undo/QntUndoInspector.h"
#include "app/panels/DIDizeZoziPrefsController.h"
#include "app/panels/VKLayersPaletteController.h"
#include "app/panels/VKObjectInspector.h"
#include "app/panels/VKToolPalette.h"
#include "app/launch/VOReruRerAppDelegate.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/view/QntConnectorTool.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRViewController.h"
#include "style/VKStyleInspector.h"
#include "platform/BackgroundWork.h"
#include "platform/QntPaths.h"
#include "platform/UserDefaults.h"
#include "app/TestDocumentController.h"
#include "common/FolderSetAside.h"
#include "common/ScopeExit.h"
#include "common/ScopedEnvironment.h"
#include "common/WaitUntil.h"
#include "common/SharedStateKeepers.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QDateTime>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>

using qnt::test::waitUntil;

namespace {

// Every test goes through this one controller, so a document a test leaves open is still listed in
// the next test unless TearDown removes it.
QntDocumentController &controller()
{
    return testDocumentController();
}

// Gives the texts in menu order with separators included; a separator's action has empty text,
// which is why the Open Recent expectation holds an empty string.
QStringList titles(QMenu *menu)
{
    QStringList result;
    for (QAction *action : menu->actions())
        result << action->text();
    return result;
}

// Returns the first action whose text matches exactly, or null when none does; callers assert on
// null before triggering the item.
QAction *itemTitled(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// Makes the parent folders first, so a file deep under the notations root can be written in one
// call. A failed open trips ASSERT_TRUE, which returns only from this helper; the calling test
// keeps running but is marked failed.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// A missing or unreadable file gives an empty array, which compares unequal to every non-empty
// expected contents in the checks.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ApplicationMenus : public ::testing::Test
{
protected:
    // Declared first, so it ends last: the settings the test's windows save go back after them.
    qnt::test::UserDefaultsKeeper m_defaults;
    void SetUp() override
    {
        // The bundle's notations are copied once per process; every later test relies on TearDown
        // removing only what it added on top of this copy.
        static bool copied = false;
        if (!copied) {
            ASSERT_TRUE(QntNotation::copyNotationsFromBundleToAppSupportFolder().ok());
            copied = true;
        }
        controller();
        UserDefaults::standardUserDefaults().removeObjectForKey(kQntToolPaletteIsVisibleKey());
        // Snapshot taken after the bundle copy, so TearDown never deletes shipped notations, only
        // what the test itself wrote or imported.
        m_notationsBefore = notationsFolderEntries();
    }
    void TearDown() override
    {
        // A palette a test opened would reopen with every later test's first document.
        UserDefaults::standardUserDefaults().removeObjectForKey(kQntToolPaletteIsVisibleKey());
        // Each document leaves the controller before it is deleted, so the controller is never
        // left holding a pointer to a deleted document.
        for (Document *document : controller().documents()) {
            controller().removeDocument(document);
            delete document;
        }
        // Notations a test wrote or imported would show up in every later menu and start-up
        // window of this process; deepest first, so folders are empty when their turn comes.
        QStringList added = notationsFolderEntries();
        // Descending order puts every entry before the folder that holds it, for example
        // ".../Drafts/UML Sketch/Boxes.db" before ".../Drafts/UML Sketch", which comes before
        // ".../Drafts".
        std::sort(added.begin(), added.end(), std::greater<>());
        for (const QString &path : std::as_const(added)) {
            if (m_notationsBefore.contains(path))
                continue;
            // rmdir removes only an empty folder, so a folder that still holds an entry from the
            // snapshot stays where it is.
            if (QFileInfo(path).isDir())
                QDir().rmdir(path);
            else
                QFile::remove(path);
        }
    }
    // Lists every file and folder below the notations root at any depth, hidden ones included.
    // Each entry is the root path joined with its relative path, so entries compare directly with
    // the snapshot.
    static QStringList notationsFolderEntries()
    {
        QStringList entries;
        QDirIterator it(QntNotation::rootNotationsFolderPath(),
                        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        return entries;
    }
    // The defaults key that records whether the tool palette was showing. While it is true, each
    // new document brings the palette back, as the palette test checks.
    static QString kQntToolPaletteIsVisibleKey()
    {
        return QStringLiteral("kQntToolPaletteIsVisible");
    }

    // Adds the document to the controller before making and showing its windows. The cast gives
    // null when the default type makes another Document class, and callers assert on that.
    // EXPECT_NE reports a failed make with the controller's error text.
    static DIDizeZoziDocument *openDocument()
    {
        QString error;
        Document *document =
            controller().makeUntitledDocumentOfType(controller().defaultType(), &error);
        EXPECT_NE(document, nullptr) << error.toStdString();
        controller().addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        return qobject_cast<DIDizeZoziDocument *>(document);
    }

    // Entries below the notations root before the test ran; TearDown keeps exactly these.
    QStringList m_notationsBefore;
};

} // namespace

TEST_F(ApplicationMenus, NotationMenusListTheInstalledImportedAndUMLNotations)
{
    const QString root = QntNotation::rootNotationsFolderPath();
    // Two notation files and a plain text file under Imported, then a notation in a folder whose
    // name holds UML, so both menus gain an entry.
    writeFile(root + QStringLiteral("/Imported/Team Kit.db"), "x");
    writeFile(root + QStringLiteral("/Imported/notes.txt"), "x");
    writeFile(root + QStringLiteral("/Imported/Old Shapes.v2.db"), "x");
    writeFile(root + QStringLiteral("/Drafts/UML Sketch/Boxes.db"), "x");

    VOReruRerAppDelegate delegate;
    delegate.populateImportedMenu();
    delegate.populateUMLMenu();

    QStringList expectedImported;
    QStringList expectedUML;
    // The expectations are built from QntNotation's own list, so notations copied from the bundle
    // count too. A path holding both words lands in both lists.
    for (const QVariantMap &notation : QntNotation::notations()) {
        const QString path = notation.value("notationPath").toString();
        // completeBaseName drops only the last suffix: "Old Shapes.v2.db" gives "Old Shapes.v2",
        // which the check below relies on.
        const QString title =
            QFileInfo(notation.value("notationName").toString()).completeBaseName();
        if (path.contains("Imported"))
            expectedImported << title;
        if (path.contains("UML"))
            expectedUML << title;
    }
    EXPECT_EQ(titles(delegate.importedMenu()), expectedImported);
    EXPECT_TRUE(expectedImported.contains("Team Kit"));
    EXPECT_TRUE(expectedImported.contains("Old Shapes.v2"));
    // notes.txt does not end in .db, so notations() does not list it and the menu built from the
    // same list shows no such item.
    EXPECT_FALSE(expectedImported.contains("notes"));
    EXPECT_EQ(titles(delegate.umlMenu()), expectedUML);
    // A folder named with the word counts as well as a file.
    EXPECT_TRUE(expectedUML.contains("Boxes"));
    // Boxes alone would make one, so at least one more UML notation must come from the rest of the
    // notations root.
    EXPECT_GE(expectedUML.size(), 2);

    QAction *teamKit = itemTitled(delegate.importedMenu(), "Team Kit");
    ASSERT_NE(teamKit, nullptr);
    // The item's data is the notation's path relative to the root, ending in the folder and file
    // name, never an absolute path.
    EXPECT_TRUE(teamKit->data().toString().endsWith("Imported/Team Kit.db"));
    EXPECT_FALSE(QDir::isAbsolutePath(teamKit->data().toString()));

    // Rebuilt from scratch: a removed notation leaves the menu, nothing is listed twice.
    QFile::remove(root + QStringLiteral("/Imported/Team Kit.db"));
    // Populating twice in a row shows the menu is emptied before each fill; otherwise every title
    // would appear twice.
    delegate.populateImportedMenu();
    delegate.populateImportedMenu();
    expectedImported.removeAll("Team Kit");
    EXPECT_EQ(titles(delegate.importedMenu()), expectedImported);

    // A notation imported meanwhile is listed the next time the menu opens.
    writeFile(root + QStringLiteral("/Imported/Later Kit.db"), "x");
    // Emitting aboutToShow acts as the user opening the menu, which rebuilds it and so picks up
    // the new file.
    emit delegate.importedMenu()->aboutToShow();
    EXPECT_TRUE(titles(delegate.importedMenu()).contains("Later Kit"));
}

TEST_F(ApplicationMenus, ImportedNotationIsCopiedIntoTheDocumentCurrentAtTheCommand)
{
    // Three shapes, so the target's imported elements for the key must number three once the copy
    // finishes.
    const VRObjectList shapes{VRDrawableShape::shapeWithRect(QRectF(0, 0, 40, 20)),
                              VRDrawableShape::shapeWithRect(QRectF(0, 0, 30, 30)),
                              VRDrawableShape::shapeWithRect(QRectF(0, 0, 10, 50))};
    // The imported menu lists the new file afterwards, so the import lands where
    // populateImportedMenu looks; TearDown deletes it again.
    ASSERT_TRUE(
        QntNotation::importIntoDB(QStringLiteral("Office Kit.db"), shapes, QByteArray(), QString())
            .ok());

    VOReruRerAppDelegate delegate;
    delegate.populateImportedMenu();
    QAction *item = itemTitled(delegate.importedMenu(), "Office Kit");
    ASSERT_NE(item, nullptr);

    DIDizeZoziDocument *target = openDocument();
    ASSERT_NE(target, nullptr);
    QList<QString> finished;
    QObject::connect(&delegate, &VOReruRerAppDelegate::notationCopyFinished,
                     [&finished](DIDizeZoziDocument *, const QString &key) { finished << key; });
    item->trigger();
    // The trigger starts the copy but returns before it ends, so exactly one copy is counted as
    // running.
    EXPECT_EQ(delegate.notationCopiesInProgress(), 1);
    // The window is covered while the notation is read.
    QDialog *panel = target->windowForSheet()->findChild<QDialog *>("progressPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    // A second document appearing meanwhile does not receive the shapes.
    DIDizeZoziDocument *other = openDocument();

    // The key reported is the item's title, without the .db suffix.
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished, QList<QString>{"Office Kit"});
    EXPECT_EQ(delegate.notationCopiesInProgress(), 0);
    EXPECT_EQ(target->drawing()->importedElementsForKey("Office Kit").size(), 3);
    EXPECT_TRUE(other->drawing()->importedElementsForKey("Office Kit").isEmpty());
    // The progress panel goes away some time after the finish signal, so its removal is awaited on
    // its own.
    EXPECT_TRUE(waitUntil([&] {
        return target->windowForSheet()->findChild<QDialog *>("progressPanel") == nullptr;
    }));
}

TEST_F(ApplicationMenus, ClosingTheDocumentDuringACopyLosesNothingElse)
{
    const VRObjectList shapes{VRDrawableShape::shapeWithRect(QRectF(0, 0, 40, 20))};
    ASSERT_TRUE(
        QntNotation::importIntoDB(QStringLiteral("Short Kit.db"), shapes, QByteArray(), QString())
            .ok());
    VOReruRerAppDelegate delegate;
    delegate.populateImportedMenu();
    QAction *item = itemTitled(delegate.importedMenu(), "Short Kit");
    ASSERT_NE(item, nullptr);

    DIDizeZoziDocument *closing = openDocument();
    bool done = false;
    // Starts non-null, so a null afterwards shows the signal itself reported the closed document
    // as gone.
    DIDizeZoziDocument *reported = closing;
    QObject::connect(&delegate, &VOReruRerAppDelegate::notationCopyFinished,
                     [&](DIDizeZoziDocument *document, const QString &) {
                         done = true;
                         reported = document;
                     });
    item->trigger();
    // Closed right after the trigger, while the copy is still counted as running.
    controller().removeDocument(closing);
    delete closing;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The finish signal passes null for a document deleted before the copy ended, and the running
    // count still drops to zero.
    EXPECT_EQ(reported, nullptr);
    EXPECT_EQ(delegate.notationCopiesInProgress(), 0);
}

TEST_F(ApplicationMenus, UnreadableNotationGivesAnEmptyListAndNoCommandWithoutADocument)
{
    const QString root = QntNotation::rootNotationsFolderPath();
    // Listed by its .db name even though its contents are not a database.
    writeFile(root + QStringLiteral("/Imported/Broken.db"), "not a database");
    VOReruRerAppDelegate delegate;
    delegate.populateImportedMenu();
    QAction *item = itemTitled(delegate.importedMenu(), "Broken");
    ASSERT_NE(item, nullptr);

    // Without a document nothing starts.
    item->trigger();
    EXPECT_EQ(delegate.notationCopiesInProgress(), 0);

    DIDizeZoziDocument *document = openDocument();
    bool done = false;
    QObject::connect(&delegate, &VOReruRerAppDelegate::notationCopyFinished,
                     [&done](DIDizeZoziDocument *, const QString &) { done = true; });
    // With a document the copy of the unreadable file still runs to the end and signals, but adds
    // no elements under the key.
    item->trigger();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(document->drawing()->importedElementsForKey("Broken").isEmpty());
}

TEST_F(ApplicationMenus, UMLNotationCopiesAllItsElementsAsPrototypes)
{
    VOReruRerAppDelegate delegate;
    delegate.populateUMLMenu();
    ASSERT_FALSE(delegate.umlMenu()->actions().isEmpty());
    // The first UML item's data must resolve through notationWithPath to a valid notation.
    QAction *item = delegate.umlMenu()->actions().constFirst();
    const QntNotationRef notation = QntNotation::notationWithPath(item->data().toString());
    ASSERT_TRUE(notation && notation->isValid());
    qsizetype expected = 0;
    // Only records that carry a prototype are counted, since only those are expected in the
    // document.
    for (const QntElementRecord &record : notation->allElementsAsPrototypesList())
        expected += record.prototype ? 1 : 0;
    ASSERT_GT(expected, 0);

    bool done = false;
    QObject::connect(&delegate, &VOReruRerAppDelegate::notationCopyFinished,
                     [&done](DIDizeZoziDocument *, const QString &) { done = true; });
    // Read on a thread of its own or, with no thread to spare, at once on the GUI thread.
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "on a thread" : "no thread to spare");
        // While alive, NoThreadsForTesting makes background work run at once on the calling
        // thread; the optional limits it to the pass without threads.
        std::optional<BackgroundWork::NoThreadsForTesting> noThreads;
        if (!threads)
            noThreads.emplace();
        DIDizeZoziDocument *document = openDocument();
        done = false;
        delegate.addUMLIntoCurrentDocument(item);
        // Without threads the finish signal has already fired when addUMLIntoCurrentDocument
        // returns; with a thread it has not fired yet.
        EXPECT_EQ(done, !threads);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // Each pass opens its own document, so the count under the item's text is not added up
        // across the two passes.
        EXPECT_EQ(document->drawing()->importedElementsForKey(item->text()).size(), expected);
        EXPECT_EQ(delegate.notationCopiesInProgress(), 0);
    }
}

TEST_F(ApplicationMenus, MermaidFilesAreInstalledAndTheEditedStylesheetSurvives)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(bundle.isValid());
    // QNT_BUNDLE_DIR points the bundle at an empty temporary folder for this test only; the
    // Mermaid subfolder does not exist yet.
    const qnt::test::ScopedEnvironmentVariable bundleFolder("QNT_BUNDLE_DIR",
                                                            bundle.path().toStdString());
    const QString source = bundle.path() + "/Mermaid";
    const QString target = VOReruRerAppDelegate::mermaidSupportFolder();
    const qnt::test::FolderSetAside installed(target.toStdString());
    EXPECT_EQ(target, QntPaths::applicationSupportFolder() + "/Mermaid");

    // No Mermaid folder in the bundle: not an error, the user's folder is still made.
    VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(false);
    EXPECT_TRUE(QFileInfo(target).isDir());

    writeFile(source + "/mermaid.forest.css", "shipped css");
    writeFile(source + "/mermaid.js", "shipped js");
    writeFile(source + "/seq.html", "shipped html");
    writeFile(source + "/themes/dark.css", "dark");
    VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(false);
    EXPECT_EQ(readFile(target + "/mermaid.forest.css"), "shipped css");
    EXPECT_EQ(readFile(target + "/mermaid.js"), "shipped js");
    EXPECT_EQ(readFile(target + "/seq.html"), "shipped html");
    EXPECT_EQ(readFile(target + "/themes/dark.css"), "dark");

    // A second launch gives the same result, without writing the copies again.
    const auto inodeOf = [](const QString &path) {
        struct stat status {
        };
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    };
    const auto scriptInode = inodeOf(target + "/mermaid.js");
    const auto themeInode = inodeOf(target + "/themes/dark.css");
    VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(false);
    EXPECT_EQ(readFile(target + "/mermaid.js"), "shipped js");
    // QDir::Files counts only the three top-level files (css, js and html); the themes folder is
    // not counted.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_EQ(inodeOf(target + "/mermaid.js"), scriptInode);
    EXPECT_EQ(inodeOf(target + "/themes/dark.css"), themeInode);

    // A copy changed in place, even to the same size, and a newer shipped file are copied again.
    writeFile(target + "/seq.html", "SHIPPED HTML");
    QFile edited(target + "/seq.html");
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    ASSERT_TRUE(edited.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                   QFileDevice::FileModificationTime));
    edited.close();
    writeFile(source + "/mermaid.js", "shipped js 2");
    VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(false);
    EXPECT_EQ(readFile(target + "/seq.html"), "shipped html");
    EXPECT_EQ(readFile(target + "/mermaid.js"), "shipped js 2");
    // Puts the shipped script back to its first contents for the checks that follow.
    writeFile(source + "/mermaid.js", "shipped js");

    // The user's stylesheet stays; the scripts are replaced at every launch.
    writeFile(target + "/mermaid.forest.css", "my css");
    writeFile(target + "/mermaid.js", "stale js");
    VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(false);
    EXPECT_EQ(readFile(target + "/mermaid.forest.css"), "my css");
    EXPECT_EQ(readFile(target + "/mermaid.js"), "shipped js");

    // Restoring rewrites everything.
    VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(true);
    EXPECT_EQ(readFile(target + "/mermaid.forest.css"), "shipped css");

    // A bundle file that cannot be read leaves the user's copy whole.
    writeFile(target + "/seq.html", "user html");
    // Write-only permission on the bundle's file. The check runs only when opening really fails,
    // since a user such as root may read it anyway.
    QFile::setPermissions(source + "/seq.html", QFileDevice::WriteOwner);
    if (!QFile(source + "/seq.html").open(QIODevice::ReadOnly)) {
        VOReruRerAppDelegate::copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(true);
        EXPECT_EQ(readFile(target + "/seq.html"), "user html");
    }
    // Gives the owner read and write back so the bundle folder returns to ordinary permissions.
    QFile::setPermissions(source + "/seq.html", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(ApplicationMenus, ToolPaletteFollowsTheDocumentsAndLayersPaletteClosesWithEach)
{
    VOReruRerAppDelegate delegate;
    // Constructing the delegate makes it the shared one that sharedDelegate returns.
    ASSERT_EQ(VOReruRerAppDelegate::sharedDelegate(), &delegate);
    int opened = 0, hidden = 0, layersHidden = 0;
    QObject::connect(&delegate, &VOReruRerAppDelegate::toolPaletteOpened, [&] { ++opened; });
    QObject::connect(&delegate, &VOReruRerAppDelegate::toolPaletteHidden, [&] { ++hidden; });
    QObject::connect(&delegate, &VOReruRerAppDelegate::layersPaletteHidden,
                     [&] { ++layersHidden; });

    // Key off: adding a document opens nothing.
    DIDizeZoziDocument *first = openDocument();
    // Pending events are processed, so any opening queued for the first document would have
    // happened by now.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0);

    // Key on (the palette was showing when last closed): each new document reopens it.
    UserDefaults::standardUserDefaults().setBool(true, kQntToolPaletteIsVisibleKey());
    // It comes back once the new document's window is on screen, to stand beside it.
    DIDizeZoziDocument *second = openDocument();
    // The palette opens after addDocument returns, once the window is shown, so the opening is
    // awaited.
    ASSERT_TRUE(waitUntil([&] { return opened > 0; }));
    EXPECT_EQ(opened, 1);
    ASSERT_NE(delegate.toolPalette(), nullptr);
    EXPECT_TRUE(delegate.toolPalette()->window()->isVisible());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(kQntToolPaletteIsVisibleKey()));

    // Closing one of two: layers palette away, tool palette stays.
    controller().removeDocument(second);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(layersHidden, 1);
    // Closing the last: both away; the key is the palette's own business.
    controller().removeDocument(first);
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(delegate.toolPalette()->window()->isVisible());
    EXPECT_EQ(layersHidden, 2);
    // The key stays true after the last document closes, so the next document will reopen the
    // palette.
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(kQntToolPaletteIsVisibleKey()));
}

TEST_F(ApplicationMenus, AddingADocumentPutsTheStartUpWindowAway)
{
    VOReruRerAppDelegate delegate;
    QntDocumentController::showStartUpPanel();
    ASSERT_TRUE(QntDocumentController::startUpController()->window()->isVisible());
    openDocument();
    // Adding a document hides the start-up window at once, without waiting for the event loop.
    EXPECT_FALSE(QntDocumentController::startUpController()->window()->isVisible());
}

TEST_F(ApplicationMenus, UndoInspectorIsMadeOnceAndToggles)
{
    VOReruRerAppDelegate delegate;
    // Nothing is made before the first open.
    EXPECT_EQ(delegate.undoInspector(), nullptr);
    delegate.openUndoInspector();
    QntUndoInspector *made = delegate.undoInspector();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->window()->isVisible());
    // A second open reuses the inspector made by the first.
    delegate.openUndoInspector();
    EXPECT_EQ(delegate.undoInspector(), made);
    // showUndoInspector toggles: the first call hides the visible inspector and the next shows the
    // same one again.
    delegate.showUndoInspector();
    EXPECT_FALSE(made->window()->isVisible());
    delegate.showUndoInspector();
    EXPECT_TRUE(made->window()->isVisible());
    EXPECT_EQ(delegate.undoInspector(), made);

    // The other shared panels toggle the same way.
    delegate.showObjectInspector();
    ASSERT_NE(delegate.objectInspector(), nullptr);
    EXPECT_TRUE(delegate.objectInspector()->window()->isVisible());
    delegate.showObjectInspector();
    EXPECT_FALSE(delegate.objectInspector()->window()->isVisible());
    delegate.showToolPalette();
    ASSERT_NE(delegate.toolPalette(), nullptr);
    EXPECT_TRUE(delegate.toolPalette()->window()->isVisible());
    // Showing the tool palette through its command sets the visibility key.
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(kQntToolPaletteIsVisibleKey()));
    delegate.showToolPalette();
    EXPECT_FALSE(delegate.toolPalette()->window()->isVisible());
}

// Each shared panel's command shows the panel, hides it when it is on screen, and shows the
// same panel again.
TEST_F(ApplicationMenus, EverySharedPanelsCommandTogglesOnePanel)
{
    VOReruRerAppDelegate delegate;
    // Each row pairs a command, as a member function pointer, with a getter that returns the
    // panel's window, or null while the panel has not been made.
    const struct {
        const char *name;
        void (VOReruRerAppDelegate::*command)();
        std::function<QWidget *()> window;
    } panels[] = {
        {"tool palette", &VOReruRerAppDelegate::showToolPalette,
         [&] { return delegate.toolPalette() ? delegate.toolPalette()->window() : nullptr; }},
        {"object inspector", &VOReruRerAppDelegate::showObjectInspector,
         [&] {
             return delegate.objectInspector() ? delegate.objectInspector()->window() : nullptr;
         }},
        {"undo inspector", &VOReruRerAppDelegate::showUndoInspector,
         [&] { return delegate.undoInspector() ? delegate.undoInspector()->window() : nullptr; }},
        {"layers palette", &VOReruRerAppDelegate::showLayersPalette,
         [&] { return delegate.layersPalette() ? delegate.layersPalette()->window() : nullptr; }},
        {"style inspector", &VOReruRerAppDelegate::showStyleInspector,
         [&] { return delegate.styleInspector() ? delegate.styleInspector()->window() : nullptr; }},
    };
    for (const auto &panel : panels) {
        SCOPED_TRACE(panel.name);
        // Panels are made on first use: none exists before its command is first run.
        EXPECT_EQ(panel.window(), nullptr);
        (delegate.*panel.command)();
        QWidget *window = panel.window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        (delegate.*panel.command)();
        EXPECT_FALSE(window->isVisible());
        (delegate.*panel.command)();
        // The third call shows the window made by the first, not a new panel.
        EXPECT_EQ(panel.window(), window);
        EXPECT_TRUE(window->isVisible());
        // Hidden so no panel window stays on screen once the loop is done.
        window->hide();
    }
}

TEST_F(ApplicationMenus, LinksNameTheProductsPagesAndTheFeedbackMailbox)
{
    // Opening them would start the desktop's browser: only the addresses are checked here.
    for (const QUrl &url :
         {VOReruRerAppDelegate::helpPageURL(), VOReruRerAppDelegate::productPageURL(),
          VOReruRerAppDelegate::graffletopiaURL(), VOReruRerAppDelegate::twitterURL()}) {
        // Opening them is left out; each link is only checked to be a valid https URL.
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "https");
    }
    EXPECT_EQ(VOReruRerAppDelegate::graffletopiaURL().host(), "www.graffletopia.com");
    const QUrl mail = VOReruRerAppDelegate::feedbackMailURL();
    ASSERT_TRUE(mail.isValid());
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "support@quintora.app");
    // queryItemValue matches the key case-sensitively, so it must be SUBJECT. Full decoding turns
    // encoded spaces back into plain ones before comparing.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("SUBJECT", QUrl::FullyDecoded), "Quintora Feedback");
}

TEST_F(ApplicationMenus, WindowMenuBarsShowTheSharedMenusAndToolsAreListed)
{
    VOReruRerAppDelegate delegate;
    QMenuBar first;
    QMenuBar second;
    delegate.installApplicationMenus(&first);
    // Installed into two bars, the same QMenu objects back both bars; the loop below compares them
    // item by item.
    delegate.installApplicationMenus(&second);
    QStringList firstTitles;
    for (QAction *action : first.actions())
        firstTitles << action->text();
    EXPECT_TRUE(firstTitles.contains("&Notations"));
    EXPECT_TRUE(firstTitles.contains("&Help"));
    ASSERT_EQ(first.actions().size(), second.actions().size());
    for (qsizetype i = 0; i < first.actions().size(); ++i)
        EXPECT_EQ(first.actions().at(i)->menu(), second.actions().at(i)->menu());
    // Every registered tool is listed once, by its title, and its item names the tool.
    QStringList listed;
    for (QAction *action : delegate.userToolMenu()->actions()) {
        const QString name = action->data().toString();
        listed << name;
        const VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(name);
        ASSERT_NE(tool, nullptr) << name.toStdString();
        EXPECT_EQ(action->text(), tool->title());
    }
    listed.sort();
    // Only listed is sorted, so this check expects toolNames() to come back in sorted order
    // already.
    EXPECT_EQ(listed, VRDrawingTool::toolNames());
}

TEST_F(ApplicationMenus, RestoredWindowShowsTheDocumentNamedInTheState)
{
    VOReruRerAppDelegate delegate;
    QTemporaryDir folder;
    const QString path = folder.filePath("Plan.quintora");
    {
        DIDizeZoziDocument *document = openDocument();
        // Written and closed, so the controller starts the restore with no documents.
        ASSERT_TRUE(document->writeToURL(path, nullptr));
        controller().removeDocument(document);
        delete document;
    }
    ASSERT_TRUE(controller().documents().isEmpty());

    QWidget *restored = nullptr;
    QString error;
    bool called = false;
    const auto handler = [&](QWidget *window, const QString &message) {
        called = true;
        restored = window;
        error = message;
    };
    // The state names the file by a file URL; the second call below passes a plain path string
    // instead.
    QntDocumentController::restoreWindowWithIdentifier(
        "DocumentWindow", {{"MyDocumentAutoreopenURL", QUrl::fromLocalFile(path)}}, handler);
    ASSERT_TRUE(called);
    ASSERT_NE(restored, nullptr) << error.toStdString();
    ASSERT_EQ(controller().documents().size(), 1);
    EXPECT_EQ(controller().documents().first()->windows(), QList<QWidget *>{restored});
    EXPECT_EQ(QFileInfo(controller().documents().first()->filePath()).canonicalFilePath(),
              QFileInfo(path).canonicalFilePath());

    // Already open: no second window.
    called = false;
    // The document is already open: the handler is still called, with no window.
    QntDocumentController::restoreWindowWithIdentifier(
        "DocumentWindow", {{"MyDocumentAutoreopenURL", path}}, handler);
    ASSERT_TRUE(called);
    EXPECT_EQ(restored, nullptr);
    EXPECT_EQ(controller().documents().size(), 1);

    // Without the key the platform's own reopening is left to do the work.
    called = false;
    // Empty state: the handler is called with no window and nothing opens.
    QntDocumentController::restoreWindowWithIdentifier("DocumentWindow", {}, handler);
    ASSERT_TRUE(called);
    EXPECT_EQ(restored, nullptr);
    EXPECT_EQ(controller().documents().size(), 1);

    // A file that cannot be read gives no window.
    called = false;
    // A missing file calls the handler with no window and a non-empty error message.
    QntDocumentController::restoreWindowWithIdentifier(
        "DocumentWindow", {{"MyDocumentAutoreopenURL", folder.filePath("gone.quintora")}}, handler);
    ASSERT_TRUE(called);
    EXPECT_EQ(restored, nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ApplicationMenus, SmartRoutingItemsChooseTheConnectorToolWithTheirRouting)
{
    VOReruRerAppDelegate delegate;
    QMenuBar bar;
    delegate.installApplicationMenus(&bar);
    ASSERT_NE(delegate.toolsMenuItem(), nullptr);
    ASSERT_NE(delegate.smartPolylineMenuItem(), nullptr);
    ASSERT_NE(delegate.smartOrthogonalMenuItem(), nullptr);
    EXPECT_TRUE(bar.actions().contains(delegate.toolsMenuItem()));
    EXPECT_EQ(delegate.smartPolylineMenuItem()->text(), "Smart Polyline Connector");
    EXPECT_EQ(delegate.smartOrthogonalMenuItem()->text(), "Smart Orthogonal Connector");

    DIDizeZoziDocument *document = openDocument();
    ASSERT_NE(document->mainView(), nullptr);
    // The routing setting applies to the whole process, so it is saved here and put back at the
    // end.
    const int before = QntConnectorTool::routingForNewConnectors();
    const struct {
        QAction *item;
        int routing;
    } cases[] = {{delegate.smartPolylineMenuItem(), 4}, {delegate.smartOrthogonalMenuItem(), 3}};
    for (const auto &c : cases) {
        // Select is chosen first, so every trigger must switch the tool to Connector itself.
        VRDrawingTool::drawingToolWithName("Select")->set();
        c.item->trigger();
        EXPECT_EQ(QntConnectorTool::routingForNewConnectors(), c.routing);
        ASSERT_NE(document->mainView()->controller()->drawingTool(), nullptr);
        EXPECT_EQ(document->mainView()->controller()->drawingTool()->registeredName(), "Connector");
        // The check marks are set when the Tools menu opens, so aboutToShow is emitted before the
        // check.
        emit delegate.toolsMenu()->aboutToShow();
        EXPECT_TRUE(c.item->isChecked());
    }
    QntConnectorTool::setRoutingForNewConnectors(before);
}

TEST_F(ApplicationMenus, TheSharedMenusGoWithTheDelegate)
{
    // A QPointer turns null when its menu is deleted, so it can still be read once the delegate is
    // gone.
    std::vector<QPointer<QMenu>> menus;
    {
        VOReruRerAppDelegate delegate;
        QMenuBar bar;
        delegate.installApplicationMenus(&bar);
        menus = {delegate.importedMenu(), delegate.umlMenu(), delegate.userToolMenu(),
                 delegate.toolsMenu()};
        for (const QPointer<QMenu> &menu : menus)
            ASSERT_FALSE(menu.isNull());
    }
    for (const QPointer<QMenu> &menu : menus)
        EXPECT_TRUE(menu.isNull()) << menu->objectName().toStdString();
}

TEST_F(ApplicationMenus, ALinkNoProgramTakesIsReportedToTheUser)
{
    VOReruRerAppDelegate delegate;
    QList<QUrl> offered;
    // The opener refuses every link, as if no program took it, and records what it was offered.
    VOReruRerAppDelegate::setURLOpener([&offered](const QUrl &url) {
        offered << url;
        return false;
    });
    const struct {
        void (VOReruRerAppDelegate::*action)();
        QString expected;
    } cases[] = {
        {&VOReruRerAppDelegate::gotoHelpPageAction, "No web browser is set up to open"},
        {&VOReruRerAppDelegate::gotoTwitterAction, "No web browser is set up to open"},
        {&VOReruRerAppDelegate::gotoEmailForFeedbackAction, "No mail program is set up"},
    };
    for (const auto &c : cases) {
        (delegate.*c.action)();
        // The alert shown for the last link that failed to open; closed at once so the next case
        // starts fresh.
        QMessageBox *alert = VOReruRerAppDelegate::urlFailureAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->text().startsWith(c.expected)) << alert->text().toStdString();
        alert->close();
    }
    // All three links reached the opener before failing.
    EXPECT_EQ(offered.size(), 3);
    // A link that opens says nothing.
    VOReruRerAppDelegate::setURLOpener([](const QUrl &) { return true; });
    delegate.gotoProductPageAction();
    // Deferred deletes are run, so an alert closed above is gone before the null check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(VOReruRerAppDelegate::urlFailureAlert(), nullptr);
    // The opener is cleared, so later tests do not call the lambda set above.
    VOReruRerAppDelegate::setURLOpener(nullptr);
}

// Help > About shows the name and the version whole, in a box wide enough for its title to
// show beside the title bar's buttons; asked again, the same box comes to the front.
TEST_F(ApplicationMenus, TheAboutBoxShowsTheNameAndVersionWhole)
{
    const QString version = QCoreApplication::applicationVersion();
    // The process-wide version is put back when the test ends.
    const qnt::test::ScopeExit keepVersion(
        [version] { QCoreApplication::setApplicationVersion(version); });
    // A fixed version string to look for among the box's labels.
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    VOReruRerAppDelegate delegate;
    QAction *about = delegate.helpMenu()->findChild<QAction *>("aboutAction");
    ASSERT_NE(about, nullptr);

    // What the box shows, looked at while it is open (whether or not it holds the event loop).
    struct Seen {
        QSize size;
        QStringList texts;
        QStringList cut;
        int titleWidth = 0;
    };
    std::optional<Seen> seen;
    QTimer look;
    // The timer fires every 5 ms and also runs inside a nested event loop, so the box is seen
    // whether it is shown with exec() or not.
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&seen] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Only the first visible window with the box's title is recorded; later ticks skip
            // everything once seen is set.
            if (seen || !w->isVisible() || w->windowTitle() != QLatin1String("About Quintora"))
                continue;
            Seen s;
            s.size = w->size();
            QFont bold = w->font();
            bold.setBold(true);
            // The title's width is measured with a bold copy of the box's font.
            s.titleWidth = QFontMetrics(bold).horizontalAdvance(w->windowTitle());
            for (const QLabel *label : w->findChildren<QLabel *>()) {
                if (label->text().isEmpty() || !label->isVisible())
                    continue;
                s.texts << label->text();
                // A label smaller than its size hint in width or height counts as cut.
                if (label->width() < label->sizeHint().width()
                    || label->height() < label->sizeHint().height())
                    s.cut << label->text();
            }
            seen = s;
            // Closing the box also ends a nested event loop, if there is one, so trigger can
            // return.
            w->close();
        }
    });
    look.start();
    about->trigger();
    ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }));
    look.stop();
    const QString texts = seen->texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(texts.contains(QLatin1String("Quintora"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QLatin1String("0.1.0"))) << texts.toStdString();
    EXPECT_TRUE(seen->cut.isEmpty()) << seen->cut.join(", ").toStdString();
    // Room for the whole title, the window's icon and three title bar buttons.
    EXPECT_GE(seen->size.width(), seen->titleWidth + 150);
    EXPECT_GE(seen->size.height(), 100);

    // One box at a time; OK closes it.
    about->trigger();
    // The QPointer follows the box, so its deletion after OK can be checked.
    QPointer<QDialog> box = VOReruRerAppDelegate::aboutBox();
    ASSERT_NE(box, nullptr);
    about->trigger();
    EXPECT_EQ(VOReruRerAppDelegate::aboutBox(), box.data());
    int shown = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        shown += w->isVisible() && w->windowTitle() == QLatin1String("About Quintora");
    EXPECT_EQ(shown, 1);
    auto *buttons = box->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->click();
    // The box is deleted later, so deferred deletes are run before checking that the pointer went
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(VOReruRerAppDelegate::aboutBox(), nullptr);
}

TEST_F(ApplicationMenus, AWindowWithoutMenusAnswersQuitSaveAndSaveAsKeys)
{
    VOReruRerAppDelegate delegate;
    QWidget window(nullptr, Qt::Window);
    delegate.giveApplicationKeysTo(&window);
    // The second call adds no actions: three keys remain, not six.
    delegate.giveApplicationKeysTo(&window); // once is enough
    QStringList keys;
    for (QAction *action : window.actions())
        keys << action->shortcut().toString(QKeySequence::PortableText);
    keys.sort();
    // PortableText spells the keys as Ctrl+ on every platform, so the list compares the same
    // everywhere.
    EXPECT_EQ(keys, (QStringList{"Ctrl+Q", "Ctrl+S", "Ctrl+Shift+S"}));

    // Save acts on the document in front, as from its own window.
    DIDizeZoziDocument *document = openDocument();
    ASSERT_NE(document, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Kept.qnt"));
    ASSERT_TRUE(document->saveToPath(path));
    const QByteArray saved = readFile(path);
    // A shape is added so the document differs from the file saved just before.
    document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>()->addObject(
        VRDrawableShape::shapeWithRect(QRectF(0, 0, 40, 20)));
    window.show();
    window.activateWindow();
    // Only the Ctrl+S action is triggered; Ctrl+Shift+S is a different sequence.
    for (QAction *action : window.actions())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_S))
            action->trigger();
    EXPECT_NE(readFile(path), saved);
}

// The drawing switches panel is a Window menu item of every document window; its quality box
// sets the flag every open drawing follows.
TEST_F(ApplicationMenus, TheDrawingSwitchesPanelIsAWindowMenuItemThatSetsTheQualityFlag)
{
    const bool quality = DIDizeZoziDocument::defaultQualityModulation();
    // The process-wide default is put back when the test ends.
    const qnt::test::ScopeExit restore(
        [quality] { DIDizeZoziDocument::setDefaultQualityModulation(quality); });
    // Starts from false so the box opens unchecked.
    DIDizeZoziDocument::setDefaultQualityModulation(false);
    VOReruRerAppDelegate delegate;
    DIDizeZoziDocument *document = openDocument();
    ASSERT_NE(document, nullptr);
    auto *panels = document->window()->menuBar()->findChild<QMenu *>("panelsMenu");
    ASSERT_NE(panels, nullptr);
    QAction *item = panels->findChild<QAction *>("drawingSwitchesAction");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(panels->actions().contains(item));
    EXPECT_EQ(item->text(), "&Drawing Switches");

    item->trigger();
    DIDizeZoziPrefsController *panel = delegate.drawingSwitches();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "Drawing Switches");
    EXPECT_FALSE(panel->qualityThrottlingCheckbox()->isChecked());
    // The click sets the default flag, and the open drawing follows it at once.
    panel->qualityThrottlingCheckbox()->click();
    EXPECT_TRUE(DIDizeZoziDocument::defaultQualityModulation());
    EXPECT_TRUE(document->drawing()->dynamicQualityModulationEnabled());

    // The same item hides the panel while it is visible.
    item->trigger();
    EXPECT_FALSE(panel->isVisible());
    // Shown again, the boxes tell the switches as they are now.
    DIDizeZoziDocument::setDefaultQualityModulation(false);
    item->trigger();
    EXPECT_EQ(delegate.drawingSwitches(), panel);
    EXPECT_FALSE(panel->qualityThrottlingCheckbox()->isChecked());
}

// A document window's File menu offers the recent documents with Clear Menu and ends with Quit;
// the arrangement and zoom commands show their keys.
TEST_F(ApplicationMenus, DocumentWindowsOfferOpenRecentQuitLastAndArrangeAndZoomKeys)
{
    VOReruRerAppDelegate delegate;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString older = folder.filePath("older.quintora");
    const QString newer = folder.filePath("newer.quintora");
    // Cleared first, so only the two paths noted here are listed.
    controller().clearRecentDocuments();
    controller().noteNewRecentDocumentURL(older);
    // Noted last, so it is listed first.
    controller().noteNewRecentDocumentURL(newer);
    DIDizeZoziDocument *document = openDocument();
    ASSERT_NE(document, nullptr);
    QMenuBar *bar = document->window()->menuBar();
    QMenu *file = bar->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->actions().last()->objectName(), "quitAction");

    auto *recent = file->findChild<QMenu *>("openRecentMenu");
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(file->actions().contains(recent->menuAction()));
    emit recent->aboutToShow();
    QStringList listed = titles(recent);
    // Newest first, then a separator with empty text and Clear Menu.
    EXPECT_EQ(listed, (QStringList{"newer.quintora", "older.quintora", "", "Clear Menu"}));
    QAction *clear = recent->findChild<QAction *>("clearRecentMenuAction");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_TRUE(controller().recentDocumentURLs().isEmpty());
    emit recent->aboutToShow();
    // After clearing, only Clear Menu remains, and it is disabled.
    EXPECT_EQ(titles(recent), QStringList{"Clear Menu"});
    EXPECT_FALSE(recent->findChild<QAction *>("clearRecentMenuAction")->isEnabled());

    const struct {
        const char *action;
        QKeySequence key;
    } keys[] = {
        {"bringToFront", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight)},
        {"bringForward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
        {"sendBackward", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {"sendToBack", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft)},
        {"zoomToActualSize", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"zoomToFit", QKeySequence(Qt::CTRL | Qt::Key_1)},
    };
    for (const auto &key : keys) {
        auto *item = bar->findChild<QAction *>(QString::fromLatin1(key.action));
        ASSERT_NE(item, nullptr) << key.action;
        EXPECT_EQ(item->shortcut(), key.key) << key.action;
    }
    // Each key is the window's only one of its kind.
    QList<QKeySequence> seen;
    // Across every action findChildren finds under the bar, no key sequence may appear twice.
    for (QAction *item : bar->findChildren<QAction *>()) {
        for (const QKeySequence &key : item->shortcuts()) {
            EXPECT_FALSE(seen.contains(key)) << key.toString().toStdString();
            seen << key;
        }
    }
}
