/*
 * Tests the document layer by driving real Document and DocumentController objects and checking
 * the files they leave on disk, by text or by SHA-256 checksum. The DocumentTest fixture gives
 * each test a fresh controller that must become the shared one. The controller makes TextDocument
 * instances, whose whole contents is one UTF-8 string. Every dialog (error, close, save, open and
 * changed-file prompts) is replaced by a lambda that records the call and answers from a fixture
 * field the test sets beforehand. TearDown removes every document, delivers deferred deletes, then
 * wipes the stored open and recent lists and the autosave folder, so nothing carries over into the
 * next test.
 */
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/DocumentLock.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <QWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A document whose contents is one line of text.
class TextDocument : public Document
{
public:
    // The whole contents: readFromURL fills it from the file and writeToURL writes it as UTF-8;
    // tests set it directly before saving or autosaving.
    QString text;
    // When true, writeToURL fails with "cannot write <path>" before opening anything, so saves and
    // autosaves can be made to fail with a message the tests look for.
    bool failWrites = false;
    // Reads as a long document does: telling its progress until the progress dialog is up, then
    // pressing the dialog's Cancel, then on until the progress says to stop.
    static inline bool s_cancelWhileReading = false;

    bool readFromURL(const QString &path, QString *errorMessage) override
    {
        // In this mode the file is never read: the loop either ends because the progress handler
        // refuses, giving "cancelled", or gives up after five seconds with "never cancelled",
        // which a test would then see as an error message.
        if (s_cancelWhileReading) {
            QElapsedTimer clock;
            clock.start();
            bool pressed = false;
            // f grows by 1e-4 each pass and stays at 1.0 once reached; the loop is bounded by
            // wall-clock time, not by f, so progress keeps being reported until the handler
            // answers false.
            for (double f = 0; clock.elapsed() < 5000; f = std::min(1.0, f + 1e-4)) {
                // A false answer from the controller's handler is the request to stop; the test
                // checks that this cancel opens nothing and reports no error.
                if (!readingProgressHandler()(f)) {
                    *errorMessage = "cancelled";
                    return false;
                }
                // The dialog may appear only after some progress has been reported, so each pass
                // looks for it again among the top-level widgets.
                for (QWidget *shown : QApplication::topLevelWidgets()) {
                    auto *dialog = qobject_cast<QProgressDialog *>(shown);
                    // pressed makes Cancel happen once; after that the loop only waits for the
                    // handler to pass the cancel back.
                    if (!pressed && dialog && dialog->isVisible()) {
                        dialog->cancel();
                        pressed = true;
                    }
                }
            }
            *errorMessage = "never cancelled";
            return false;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *errorMessage = "cannot read " + path;
            return false;
        }
        text = QString::fromUtf8(file.readAll());
        return true;
    }

    bool writeToURL(const QString &path, QString *errorMessage) override
    {
        QFile file(path);
        // failWrites is checked before the open, so a failing write does not even create a file at
        // path.
        if (failWrites || !file.open(QIODevice::WriteOnly)) {
            *errorMessage = "cannot write " + path;
            return false;
        }
        // The result of write is not checked: a successful open counts as a successful save.
        file.write(text.toUtf8());
        return true;
    }
};

// SHA-256 of the whole file, or an empty array when it cannot be opened, so a file that vanished
// never compares equal to a checksum taken earlier.
QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A missing or unreadable file reads as an empty string rather than failing the test at this
// point.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The controller makes text documents of the drawing type.
void makeTextDocuments(DocumentController &controller)
{
    // The "quintora" extension ties this factory to the files the tests create; every document it
    // makes is a TextDocument, which the static_casts throughout the tests rely on.
    controller.setDocumentFactory("Quintora Drawing", "quintora",
                                  [] { return std::make_unique<TextDocument>(); });
}

// A new untitled text document of the controller's, or null (with a failure) when none was made.
TextDocument *newTextDocument(DocumentController &controller)
{
    QString error;
    // false: the document is made without being displayed; the cast holds only because
    // makeTextDocuments registered the TextDocument factory on this controller.
    auto *document =
        static_cast<TextDocument *>(controller.openUntitledDocumentAndDisplay(false, &error));
    // EXPECT rather than ASSERT because the helper returns a value; a failure still returns null,
    // which callers check themselves.
    EXPECT_NE(document, nullptr) << error.toStdString();
    return document;
}

void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // An ASSERT here only returns from this helper, so the calling test carries on with the file
    // unwritten.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Each test has a document controller of its own, the shared one while it lives (documents
// reach their controller as the shared one), and leaves no documents, autosaves or stored lists.
class DocumentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Constructing the controller is what makes it the shared one; the check below catches a
        // controller left alive by an earlier test before any test works against the wrong one.
        m_controller = std::make_unique<DocumentController>();
        ASSERT_EQ(&DocumentController::sharedDocumentController(), m_controller.get())
            << "an earlier test left a shared document controller behind";
        makeTextDocuments(controller());
        // Messages are collected instead of shown, so tests can count them and read their text.
        controller().setErrorPresenter(
            [this](const QString &message, QWidget *) { m_errors << message; });
        // Each prompt answers from a fixture field that the test sets before it acts; the lambdas
        // capture this, so the fields must be set before the call that asks.
        controller().setClosePrompt([this](Document *, QWidget *) { return m_closeChoice; });
        controller().setSavePanel([this](QWidget *, const QString &) { return m_savePanelAnswer; });
        controller().setOpenPanel([this](QWidget *) { return m_openPanelAnswer; });
        // Besides answering, this prompt counts how often it was asked, which the changed-file
        // test checks.
        controller().setChangedFilePrompt([this](Document *, QWidget *) {
            ++m_changedFilePrompts;
            return m_saveOverChanges;
        });
        // The recent list is stored outside the controller, so it is cleared to start every test
        // from an empty list.
        controller().clearRecentDocuments();
    }

    void TearDown() override
    {
        if (m_controller) {
            // Documents are removed through the controller rather than deleted; posted events and
            // deferred deletes are then delivered so the documents are gone before their
            // controller is destroyed.
            for (Document *document : controller().documents())
                controller().removeDocument(document);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            m_controller.reset();
        }
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        // The stored lists and the autosave folder outlive the controller, so they are removed
        // after it; otherwise the next test could reopen this test's documents.
        defaults.removeObjectForKey(DocumentController::kOpenDocumentsKey);
        defaults.removeObjectForKey(DocumentController::kRecentDocumentsKey);
        QDir(Document::autosaveFolder()).removeRecursively();
    }

    DocumentController &controller() { return *m_controller; }

    TextDocument *newDocument() { return newTextDocument(controller()); }

    QString path(const QString &name) const { return m_dir.path() + "/" + name; }

    // Removed with its contents when the fixture is destroyed, so the files saved by a test need
    // no cleaning.
    QTemporaryDir m_dir;
    QStringList m_errors;
    // Cancel by default, so a close prompt that a test did not plan for keeps the document open.
    DocumentController::CloseChoice m_closeChoice = DocumentController::CloseChoice::Cancel;
    QString m_savePanelAnswer;
    QStringList m_openPanelAnswer;
    int m_changedFilePrompts = 0;
    bool m_saveOverChanges = false;
    // Declared last, so it is destroyed before the fields its prompts reach through this.
    std::unique_ptr<DocumentController> m_controller;
};

} // namespace

TEST_F(DocumentTest, ChangeCountFollowsDoneUndoneCleared)
{
    TextDocument *document = newDocument();
    int edits = 0;
    // Counts editedChanged emissions, one for each change of the edited state, not one for each
    // call.
    QObject::connect(document, &Document::editedChanged, [&](bool) { ++edits; });
    EXPECT_FALSE(document->isDocumentEdited());
    document->updateChangeCount(Document::ChangeType::Done);
    document->updateChangeCount(Document::ChangeType::Done);
    EXPECT_TRUE(document->isDocumentEdited());
    document->updateChangeCount(Document::ChangeType::Undone);
    EXPECT_TRUE(document->isDocumentEdited());
    document->updateChangeCount(Document::ChangeType::Undone);
    EXPECT_FALSE(document->isDocumentEdited());
    document->updateChangeCount(Document::ChangeType::Redone);
    document->updateChangeCount(Document::ChangeType::Cleared);
    EXPECT_FALSE(document->isDocumentEdited());
    // Four changes: clean to edited at the first Done, back to clean at the second Undone, edited
    // at Redone, clean at Cleared; the second Done and the first Undone leave the state as it was.
    EXPECT_EQ(edits, 4);
}

namespace {

// Keeps its edited state elsewhere, as a document with an undo manager does.
class CleanPointDocument : public Document
{
public:
    // The only source of the edited state: isDocumentEdited answers it, and only a Cleared change
    // turns it off.
    bool dirty = false;
    int cleared = 0;
    bool isDocumentEdited() const override { return dirty; }
    void updateChangeCount(ChangeType change) override
    {
        if (change == ChangeType::Cleared) {
            ++cleared;
            dirty = false;
        }
        // Every change is announced, so the base class can schedule or cancel its autosave from
        // the new state even though it keeps no count here.
        noteEditedStateChanged();
    }
    // Writes nothing and always succeeds, so a save here exercises only the change-count and
    // autosave paths.
    bool writeToURL(const QString &, QString *) override { return true; }
};

} // namespace

TEST_F(DocumentTest, SubclassWithItsOwnEditedStateAutosavesAndSaves)
{
    CleanPointDocument document;
    // A long delay keeps the autosave scheduled without letting it run during the test.
    document.setAutosavingDelay(100);
    int changes = 0;
    QObject::connect(&document, &Document::editedChanged, [&](bool) { ++changes; });
    document.dirty = true;
    // Setting dirty alone is invisible to the base class; this notification is what emits
    // editedChanged and schedules the autosave.
    document.noteEditedStateChanged();
    EXPECT_TRUE(document.isAutosaveScheduled());
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(document.saveToPath(path("own.quintora")));
    // The save sent exactly one Cleared, which turned dirty off, cancelled the pending autosave
    // and gave the second editedChanged.
    EXPECT_EQ(document.cleared, 1);
    EXPECT_FALSE(document.isAutosaveScheduled());
    EXPECT_EQ(changes, 2);
}

TEST_F(DocumentTest, TheDocumentInFrontStaysCurrentWhileAWindowOfNoDocumentIsActive)
{
    TextDocument *first = newDocument();
    TextDocument *second = newDocument();
    QWidget firstWindow;
    QWidget secondWindow;
    QWidget panel; // the colour panel, a palette
    first->addWindow(&firstWindow);
    second->addWindow(&secondWindow);
    // Both documents already exist; only the second added is current until a window is activated.
    EXPECT_EQ(controller().currentDocument(), second); // the last added, before any is active
    for (QWidget *window : {&firstWindow, &secondWindow, &panel})
        window->show();
    firstWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&firstWindow));
    EXPECT_EQ(controller().currentDocument(), first);
    // The panel belongs to no document, so activating it must leave the current document as it
    // was.
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(controller().currentDocument(), first);
    // A document added later is the current one until another window comes to the front.
    TextDocument *third = newDocument();
    EXPECT_EQ(controller().currentDocument(), third);
}

TEST_F(DocumentTest, UntitledDocumentsAreNumbered)
{
    // The first untitled document has no number; the second gets "2".
    EXPECT_EQ(newDocument()->displayName(), "Untitled");
    EXPECT_EQ(newDocument()->displayName(), "Untitled 2");
}

TEST_F(DocumentTest, SaveWritesCleansAndRemembers)
{
    TextDocument *document = newDocument();
    document->text = "hello";
    document->updateChangeCount(Document::ChangeType::Done);
    // Saving to a path adopts it: the display name becomes the file's name without its suffix, and
    // the path goes to the front of the recent list.
    ASSERT_TRUE(document->saveToPath(path("a.quintora")));
    EXPECT_EQ(readText(path("a.quintora")), "hello");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->displayName(), "a");
    EXPECT_EQ(controller().recentDocumentURLs().value(0), path("a.quintora"));
    // The restoration list holds one map per open document, with its file under "path".
    const QVariantList list = controller().restorationList();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toMap().value("path").toString(), path("a.quintora"));
}

TEST_F(DocumentTest, FailedSaveKeepsTheEditedStateAndReports)
{
    TextDocument *document = newDocument();
    document->updateChangeCount(Document::ChangeType::Done);
    document->failWrites = true;
    // The document is untitled, so save asks the save panel, which answers this path; the write
    // then fails.
    m_savePanelAnswer = path("b");
    EXPECT_FALSE(document->save());
    EXPECT_TRUE(document->isDocumentEdited());
    // A failed save does not adopt the path the panel gave, and the error presenter is called
    // exactly once.
    EXPECT_TRUE(document->filePath().isEmpty());
    ASSERT_EQ(m_errors.size(), 1);
}

TEST_F(DocumentTest, SaveOfAnUntitledDocumentAsksForAPlaceAndAddsTheSuffix)
{
    TextDocument *document = newDocument();
    // An empty answer stands for a cancelled panel, so save fails and writes nothing.
    m_savePanelAnswer.clear();
    EXPECT_FALSE(document->save());
    m_savePanelAnswer = path("Drawing");
    EXPECT_TRUE(document->save());
    // The panel answered without a suffix; the document type's "quintora" is added.
    EXPECT_EQ(document->filePath(), path("Drawing.quintora"));
}

TEST_F(DocumentTest, UntitledDocumentAutosavesAfterTheDelayAndClosingDiscardsIt)
{
    TextDocument *document = newDocument();
    // A short delay, so the timed autosave runs while qWaitFor processes events below.
    document->setAutosavingDelay(0.01);
    document->text = "draft";
    document->updateChangeCount(Document::ChangeType::Done);
    EXPECT_TRUE(document->isAutosaveScheduled());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !document->autosavedContentsPath().isEmpty(); }, 5000));
    const QString autosave = document->autosavedContentsPath();
    EXPECT_TRUE(autosave.startsWith(Document::autosaveFolder()));
    EXPECT_EQ(readText(autosave), "draft");
    // Autosaving writes a recovery copy only; the document stays edited and the copy is listed
    // under "autosave" in the restoration list.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(controller().restorationList().value(0).toMap().value("autosave").toString(),
              autosave);

    m_closeChoice = DocumentController::CloseChoice::Cancel;
    // With unsaved changes canClose asks the close prompt; Cancel keeps the document open.
    EXPECT_FALSE(document->canClose());
    m_closeChoice = DocumentController::CloseChoice::DontSave;
    ASSERT_TRUE(document->canClose());
    document->close();
    // Closing with DontSave removes the recovery copy and the document's entry in the restoration
    // list.
    EXPECT_FALSE(QFile::exists(autosave));
    EXPECT_TRUE(controller().restorationList().isEmpty());
}

TEST_F(DocumentTest, AutosaveWritesARecoveryCopyAndOnlySaveChangesTheFile)
{
    writeText(path("c.quintora"), "old");
    const QByteArray saved = checksum(path("c.quintora"));
    QString error;
    auto *document = static_cast<TextDocument *>(
        controller().openDocumentWithContentsOfURL(path("c.quintora"), false, &error));
    ASSERT_NE(document, nullptr);
    document->setAutosavingDelay(0.01);
    document->text = "new";
    document->updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !document->autosavedContentsPath().isEmpty(); }, 5000));
    const QString recovery = document->autosavedContentsPath();
    EXPECT_TRUE(recovery.startsWith(Document::autosaveFolder() + "/"));
    EXPECT_EQ(readText(recovery), "new");
    // The file on disk keeps the checksum it had before the edit: the autosave went only to the
    // autosave folder.
    EXPECT_EQ(checksum(path("c.quintora")), saved);
    EXPECT_TRUE(document->isDocumentEdited());
    const QVariantMap entry = controller().restorationList().value(0).toMap();
    EXPECT_EQ(entry.value("path").toString(), path("c.quintora"));
    EXPECT_EQ(entry.value("autosave").toString(), recovery);

    // A real save writes the file, removes the recovery copy, clears the edited state and empties
    // the "autosave" entry while keeping "path".
    ASSERT_TRUE(document->save());
    EXPECT_EQ(readText(path("c.quintora")), "new");
    EXPECT_FALSE(QFile::exists(recovery));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(
        controller().restorationList().value(0).toMap().value("autosave").toString().isEmpty());
}

TEST_F(DocumentTest, UndoingBackToTheFileRemovesTheRecoveryCopy)
{
    writeText(path("u.quintora"), "as saved");
    QString error;
    auto *document = static_cast<TextDocument *>(
        controller().openDocumentWithContentsOfURL(path("u.quintora"), false, &error));
    ASSERT_NE(document, nullptr);
    document->text = "discarded";
    document->updateChangeCount(Document::ChangeType::Done);
    // An explicit autosave writes the copy at once, without waiting for the delay.
    ASSERT_TRUE(document->autosave());
    const QString recovery = document->autosavedContentsPath();
    ASSERT_TRUE(QFile::exists(recovery));
    document->text = "as saved";
    // The Undone brings the change count back to where the file was saved, so the recovery copy no
    // longer holds anything the file lacks; it is removed and its entry emptied.
    document->updateChangeCount(Document::ChangeType::Undone);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(QFile::exists(recovery));
    EXPECT_TRUE(document->autosavedContentsPath().isEmpty());
    EXPECT_TRUE(
        controller().restorationList().value(0).toMap().value("autosave").toString().isEmpty());
}

TEST_F(DocumentTest, DontSaveLeavesTheFileAsLastSavedAndRemovesTheRecoveryCopy)
{
    writeText(path("f.quintora"), "as saved");
    const QByteArray saved = checksum(path("f.quintora"));
    QString error;
    auto *document = static_cast<TextDocument *>(
        controller().openDocumentWithContentsOfURL(path("f.quintora"), false, &error));
    ASSERT_NE(document, nullptr);
    document->text = "unwanted";
    document->updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(document->autosave());
    const QString recovery = document->autosavedContentsPath();
    ASSERT_TRUE(QFile::exists(recovery));
    m_closeChoice = DocumentController::CloseChoice::DontSave;
    ASSERT_TRUE(document->canClose());
    document->close();
    // The checksum shows the file was not written during close, even though the recovery copy held
    // newer text.
    EXPECT_EQ(checksum(path("f.quintora")), saved);
    EXPECT_FALSE(QFile::exists(recovery));
    EXPECT_TRUE(controller().restorationList().isEmpty());
}

TEST_F(DocumentTest, SaveAndSaveAsClearTheEditedMarkAndAutosaveNever)
{
    // The same steps run once through saveToPath and once through saveAs, each with a fresh
    // document and window.
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Save As" : "Save");
        TextDocument *document = newDocument();
        QWidget window;
        // [*] is Qt's placeholder for the modified mark; the test reads the mark through
        // isWindowModified, which the document sets on every window it was given.
        window.setWindowTitle("w[*]");
        document->addWindow(&window);
        document->text = "marked";
        document->updateChangeCount(Document::ChangeType::Done);
        ASSERT_TRUE(window.isWindowModified());
        // An autosave keeps the mark and the edited state: only a real save clears them.
        ASSERT_TRUE(document->autosave());
        EXPECT_TRUE(window.isWindowModified());
        EXPECT_TRUE(document->isDocumentEdited());
        const QString name = saveAs ? "as.quintora" : "plain.quintora";
        if (saveAs) {
            m_savePanelAnswer = path(name);
            ASSERT_TRUE(document->saveAs());
        } else {
            ASSERT_TRUE(document->saveToPath(path(name)));
        }
        EXPECT_FALSE(window.isWindowModified());
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(readText(path(name)), "marked");
        // Editing again after Save As marks the window again; another Save As clears it.
        document->updateChangeCount(Document::ChangeType::Done);
        EXPECT_TRUE(window.isWindowModified());
        m_savePanelAnswer = path("again-" + name);
        ASSERT_TRUE(document->saveAs());
        EXPECT_FALSE(window.isWindowModified());
        // Removed before the window goes out of scope at the end of this pass, so the next pass
        // starts with no document attached to a destroyed window.
        controller().removeDocument(document);
    }
}

TEST_F(DocumentTest, SaveAsRefusesAFileThatAnotherOpenDocumentHolds)
{
    TextDocument *first = newDocument();
    first->text = "first";
    ASSERT_TRUE(first->saveToPath(path("held.quintora")));
    TextDocument *second = newDocument();
    second->text = "second";
    second->updateChangeCount(Document::ChangeType::Done);
    m_savePanelAnswer = path("held.quintora");
    // The file is held by first, so second's Save As is refused, leaving the file, second's edited
    // state and second's untitled path as they were.
    EXPECT_FALSE(second->saveAs());
    EXPECT_EQ(readText(path("held.quintora")), "first");
    EXPECT_TRUE(second->isDocumentEdited());
    EXPECT_TRUE(second->filePath().isEmpty());
    ASSERT_EQ(m_errors.size(), 1);
    // The single error names the held file.
    EXPECT_TRUE(m_errors.first().contains("held.quintora"));
    // The document that holds the file saves it as before.
    first->text = "first, again";
    // The panel still answers held.quintora; the document that holds it may write over its own
    // file.
    EXPECT_TRUE(first->saveAs());
    EXPECT_EQ(readText(path("held.quintora")), "first, again");
}

TEST_F(DocumentTest, SavingOverAFileChangedElsewhereAsksFirst)
{
    TextDocument *document = newDocument();
    document->text = "mine";
    ASSERT_TRUE(document->saveToPath(path("shared.quintora")));
    // Another writer replaces the file after the document saved it.
    writeText(path("shared.quintora"), "theirs");
    {
        QFile file(path("shared.quintora"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A modification time a minute ahead makes the file plainly newer than the document's own
        // save.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                     QFileDevice::FileModificationTime));
    }
    document->text = "mine, again";
    document->updateChangeCount(Document::ChangeType::Done);
    // The changed-file prompt answers false by default, so the save is refused and the other
    // writer's text stays.
    EXPECT_FALSE(document->save());
    EXPECT_EQ(m_changedFilePrompts, 1);
    EXPECT_EQ(readText(path("shared.quintora")), "theirs");
    EXPECT_TRUE(document->isDocumentEdited());
    m_saveOverChanges = true;
    // Answered yes, the save writes over the other writer's text and asks a second time.
    EXPECT_TRUE(document->save());
    EXPECT_EQ(readText(path("shared.quintora")), "mine, again");
    // The file it wrote itself it saves over without asking.
    document->updateChangeCount(Document::ChangeType::Done);
    EXPECT_TRUE(document->save());
    // Two prompts in all, the refused save and the accepted one; this third save, over the file
    // the document wrote itself, asks nothing.
    EXPECT_EQ(m_changedFilePrompts, 2);
}

namespace {

struct RecoveryCase {
    const char *name;
    bool fileExists;
    // Whether the recovery copy, rather than the file, gets the later modification time; unused
    // when the file does not exist.
    bool recoveryNewer;
    // The text the reopened document must hold: the recovery copy's when it is taken, otherwise
    // the file's.
    const char *reopenedText;
    bool edited;
    // Whether the recovery copy must still exist after reopening; a stale copy is expected to be
    // removed.
    bool recoveryKept;
};

} // namespace

TEST_F(DocumentTest, ReopeningTakesTheRecoveryCopyWhenItIsNewerAndMarksItEdited)
{
    // Newer copy: recovered text, edited, copy kept. Stale copy: the file's text, clean, copy
    // removed. File gone: the copy is the only source, so it is taken as in the newer case.
    const RecoveryCase cases[] = {
        {"newer copy", true, true, "recovered", true, true},
        {"stale copy", true, false, "on disk", false, false},
        {"file gone", false, true, "recovered", true, true},
    };
    QDir().mkpath(Document::autosaveFolder());
    for (const RecoveryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString("%1.quintora").arg(c.name));
        // The recovery copy is named after the case inside the autosave folder, so the three
        // passes use separate files.
        const QString recovery = Document::autosaveFolder() + "/" + c.name + ".quintora";
        writeText(recovery, "recovered");
        QByteArray onDisk;
        if (c.fileExists) {
            writeText(file, "on disk");
            onDisk = checksum(file);
            const QDateTime now = QDateTime::currentDateTime();
            // Only one of the two files gets a time a minute ahead, which decides which is newer;
            // the other keeps the time of its write.
            QFile f(c.recoveryNewer ? recovery : file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(now.addSecs(60), QFileDevice::FileModificationTime));
        }
        QString error;
        Document *document = controller().reopenDocument(file, recovery, &error);
        ASSERT_NE(document, nullptr) << error.toStdString();
        EXPECT_EQ(static_cast<TextDocument *>(document)->text, c.reopenedText);
        EXPECT_EQ(document->isDocumentEdited(), c.edited);
        // The document keeps the file's path in every case, even when the file does not exist.
        EXPECT_EQ(document->filePath(), file);
        EXPECT_EQ(QFile::exists(recovery), c.recoveryKept);
        if (c.fileExists) {
            // Reopening never writes the file, whichever copy it takes.
            EXPECT_EQ(checksum(file), onDisk);
        }
        controller().removeDocument(document);
        // The copy is removed by hand so a kept one cannot leak into the next case.
        QFile::remove(recovery);
    }
}

TEST_F(DocumentTest, QuittingAsksAboutEachEditedDocumentOnce)
{
    struct Case {
        const char *name;
        QList<DocumentController::CloseChoice> answers;
        bool quits;
        int prompts;
    };
    using Choice = DocumentController::CloseChoice;
    // Only first and second are edited: save-and-discard answers both and quits; cancel stops
    // after one prompt; discard-then-cancel asks twice and does not quit.
    const Case cases[] = {
        {"save and discard", {Choice::Save, Choice::DontSave}, true, 2},
        {"cancel first", {Choice::Cancel}, false, 1},
        {"discard then cancel", {Choice::DontSave, Choice::Cancel}, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path("one.quintora"), "one");
        writeText(path("two.quintora"), "two");
        const QByteArray one = checksum(path("one.quintora"));
        const QByteArray two = checksum(path("two.quintora"));
        QString error;
        auto *first = static_cast<TextDocument *>(
            controller().openDocumentWithContentsOfURL(path("one.quintora"), false, &error));
        auto *second = static_cast<TextDocument *>(
            controller().openDocumentWithContentsOfURL(path("two.quintora"), false, &error));
        TextDocument *clean = newDocument();
        ASSERT_TRUE(first && second && clean);
        first->text = "one edited";
        first->updateChangeCount(Document::ChangeType::Done);
        second->text = "two edited";
        second->updateChangeCount(Document::ChangeType::Done);
        QList<Document *> asked;
        int next = 0;
        controller().setClosePrompt([&](Document *document, QWidget *) {
            asked << document;
            // Answers beyond the listed ones are Cancel, so a prompt the case did not plan for
            // stops the quit.
            return c.answers.value(next++, Choice::Cancel);
        });
        EXPECT_EQ(controller().reviewUnsavedDocuments(), c.quits);
        EXPECT_EQ(asked.size(), c.prompts);
        // The set is as large as the list, which shows no document was asked about twice.
        EXPECT_EQ(QSet<Document *>(asked.begin(), asked.end()).size(), asked.size());
        EXPECT_FALSE(asked.contains(clean));
        // This takes the first prompt to be about one.quintora; two.quintora is never saved in any
        // case, since Save is only ever the first answer.
        const bool firstSaved = c.answers.value(0) == Choice::Save;
        EXPECT_EQ(checksum(path("one.quintora")) == one, !firstSaved);
        EXPECT_EQ(checksum(path("two.quintora")), two);
        // The documents are removed at the end of each case so the next case opens the same files
        // afresh instead of getting these documents back.
        QCoreApplication::processEvents();
        for (Document *document : controller().documents())
            controller().removeDocument(document);
        QCoreApplication::processEvents();
    }
}

TEST_F(DocumentTest, OpeningAFileTwiceGivesTheSameDocument)
{
    writeText(path("d.quintora"), "d");
    QString error;
    Document *first = controller().openDocumentWithContentsOfURL(path("d.quintora"), false, &error);
    // The path spelled with "/./" names the same file, so the controller returns the document
    // already open instead of a second one.
    Document *second =
        controller().openDocumentWithContentsOfURL(m_dir.path() + "/./d.quintora", false, &error);
    EXPECT_EQ(first, second);
    EXPECT_EQ(controller().documents().size(), 1);
}

TEST_F(DocumentTest, OpeningAMissingFileFailsWithAMessage)
{
    QString error;
    EXPECT_EQ(controller().openDocumentWithContentsOfURL(path("missing.quintora"), false, &error),
              nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(controller().documents().isEmpty());
    // Opening through the panel reports the same failure through the error presenter instead of an
    // error string.
    m_openPanelAnswer = {path("missing.quintora")};
    controller().openDocument();
    EXPECT_EQ(m_errors.size(), 1);
}

TEST_F(DocumentTest, RecentDocumentsAreNewestFirstWithoutDuplicatesAndBounded)
{
    // Notes r0 to r11; noting r5 again moves it to the front without a duplicate, and the list
    // keeps ten, so r11 follows r5 and the oldest entries are dropped.
    for (int i = 0; i < 12; ++i)
        controller().noteNewRecentDocumentURL(path(QString("r%1.quintora").arg(i)));
    controller().noteNewRecentDocumentURL(path("r5.quintora"));
    const QStringList recent = controller().recentDocumentURLs();
    EXPECT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), path("r5.quintora"));
    EXPECT_EQ(recent.count(path("r5.quintora")), 1);
    EXPECT_EQ(recent.value(1), path("r11.quintora"));
}

TEST_F(DocumentTest, LastSessionIsReopenedFromFilesAndAutosaves)
{
    writeText(path("e.quintora"), "saved");
    QDir().mkpath(Document::autosaveFolder());
    const QString autosave = Document::autosaveFolder() + "/X.quintora";
    writeText(autosave, "unsaved");
    // Three stored entries: a saved file, an untitled document that exists only as an autosave,
    // and a file that no longer exists.
    UserDefaults::standardUserDefaults().setObject(
        QVariantList{QVariantMap{{"path", path("e.quintora")}, {"autosave", ""}},
                     QVariantMap{{"path", ""}, {"autosave", autosave}},
                     QVariantMap{{"path", path("gone.quintora")}, {"autosave", ""}}},
        DocumentController::kOpenDocumentsKey);
    // The entry whose file is gone is skipped, so two documents open, in the stored order.
    EXPECT_EQ(controller().reopenDocumentsFromLastSession(), 2);
    const QList<Document *> documents = controller().documents();
    ASSERT_EQ(documents.size(), 2);
    EXPECT_EQ(static_cast<TextDocument *>(documents[0])->text, "saved");
    EXPECT_EQ(static_cast<TextDocument *>(documents[1])->text, "unsaved");
    EXPECT_TRUE(documents[1]->isDocumentEdited());
    // The autosave-only document comes back untitled and edited, holding the autosaved text.
    EXPECT_TRUE(documents[1]->filePath().isEmpty());
    EXPECT_EQ(controller().restorationList().size(), 2);
    QFile::remove(autosave);
}

TEST_F(DocumentTest, QuittingKeepsTheOpenDocumentsForTheNextLaunch)
{
    // Quitting cannot be undone: a controller of its own quits, so the shared one goes on
    // keeping its list for the other tests.
    DocumentController quitting;
    makeTextDocuments(quitting);
    auto *document = newTextDocument(quitting);
    ASSERT_NE(document, nullptr);
    document->text = "keep me";
    document->updateChangeCount(Document::ChangeType::Done);
    // Preparing for termination writes a recovery copy of the edited document at once, without any
    // delay.
    quitting.prepareForTermination();
    const QString autosave = document->autosavedContentsPath();
    EXPECT_EQ(readText(autosave), "keep me");
    quitting.removeDocument(document);
    // The restoration list still names the recovery copy after the document is removed, so the
    // next launch can reopen it.
    EXPECT_EQ(quitting.restorationList().value(0).toMap().value("autosave").toString(), autosave);
    QCoreApplication::processEvents();
    QFile::remove(autosave);
}

// A recovery copy that cannot be written keeps nothing, and nothing says it does: a timed
// autosave that fails tells the window at once (once for each reason, until a copy is written),
// and quitting answers which documents' changes are lost.
TEST_F(DocumentTest, ARefusedAutosaveIsToldInTheWindowAndQuittingSaysWhatIsLost)
{
    TextDocument *document = newDocument();
    QStringList told;
    QObject::connect(document, &Document::autosaveFailed,
                     [&](const QString &message) { told << message; });
    document->text = "edited";
    document->failWrites = true;
    document->setAutosavingDelay(0.01);
    // Each pass makes one more edit and waits for one more autosaveFailed signal from the timed
    // autosave.
    for (int attempt = 0; attempt < 2; ++attempt) {
        document->updateChangeCount(Document::ChangeType::Done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == attempt + 1; }, 5000));
    }
    EXPECT_TRUE(document->autosavedContentsPath().isEmpty()
                || !QFile::exists(document->autosavedContentsPath()));
    // Two failures with the same reason reach the error presenter only once; the message carries
    // both the autosave's own wording and writeToURL's reason.
    ASSERT_EQ(m_errors.size(), 1) << "told once, not at every edit";
    EXPECT_TRUE(m_errors.first().contains("could not be written"))
        << m_errors.first().toStdString();
    EXPECT_TRUE(m_errors.first().contains("cannot write")) << m_errors.first().toStdString();

    // Written once, a later failure is told again.
    document->failWrites = false;
    // A successful autosave resets the telling, so the next failure reaches the error presenter
    // again, making two messages.
    ASSERT_TRUE(document->autosave());
    document->failWrites = true;
    document->updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 3; }, 5000));
    EXPECT_EQ(m_errors.size(), 2);

    document->setAutosavingDelay(0);
    DocumentController quitting;
    makeTextDocuments(quitting);
    auto *kept = newTextDocument(quitting);
    auto *lost = newTextDocument(quitting);
    ASSERT_TRUE(kept && lost);
    for (TextDocument *edited : {kept, lost})
        edited->updateChangeCount(Document::ChangeType::Done);
    lost->failWrites = true;
    // The returned list holds one message for each document whose recovery copy could not be
    // written; kept's copy was written, so only lost is named, with its reason.
    const QStringList notKept = quitting.prepareForTermination();
    ASSERT_EQ(notKept.size(), 1);
    EXPECT_TRUE(notKept.first().contains(lost->displayName())) << notKept.first().toStdString();
    EXPECT_TRUE(notKept.first().contains("cannot write")) << notKept.first().toStdString();
    EXPECT_TRUE(QFile::exists(kept->autosavedContentsPath()));
    for (Document *open : quitting.documents())
        quitting.removeDocument(open);
    QCoreApplication::processEvents();
}

TEST_F(DocumentTest, ALongReadingShowsItsProgressAndItsCancelOpensNothingAndSaysNothing)
{
    writeText(path("long.quintora"), "text");
    // Set only around this openDocument call, so no other read in the test runs the cancelling
    // loop.
    TextDocument::s_cancelWhileReading = true;
    m_openPanelAnswer = {path("long.quintora")};
    controller().openDocument();
    TextDocument::s_cancelWhileReading = false;
    EXPECT_TRUE(controller().documents().isEmpty());
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(", ").toStdString();
    // After the cancel no progress dialog is left modal, nothing was opened and the file is not
    // added to the recent list.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(controller().recentDocumentURLs().isEmpty());
}

namespace {

// A lock as another copy of the program writes it.
void writeLock(const QString &document, qint64 pid, const QString &host)
{
    // The lock lies where lockPathFor puts it and holds the process number, the host and a user
    // name, one per line; a prompt later shows them as "someone on <host> (process N)".
    QFile lock(DocumentLock::lockPathFor(document));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QStringLiteral("%1\n%2\nsomeone\n").arg(pid).arg(host).toUtf8());
}

} // namespace

// An open document holds a lock beside its file, naming this process; closing gives it up. A
// lock of a process that has ended is ignored and replaced.
TEST_F(DocumentTest, AnOpenDocumentLocksItsFileAndStaleLocksAreReplaced)
{
    int prompts = 0;
    // Counts prompts and declines them, so any unexpected prompt would also leave the document
    // unopened.
    controller().setOpenElsewherePrompt([&](const QString &, const QString &, QWidget *) {
        ++prompts;
        return false;
    });
    writeText(path("d.quintora"), "text");
    // No process has this number: pid_max is far below it.
    writeLock(path("d.quintora"), 2000000000, QSysInfo::machineHostName());
    QString error;
    Document *document =
        controller().openDocumentWithContentsOfURL(path("d.quintora"), false, &error);
    ASSERT_NE(document, nullptr) << error.toStdString();
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(document->holdsFileLock());
    EXPECT_FALSE(document->isReadOnly());
    const QString lock = DocumentLock::lockPathFor(path("d.quintora"));
    // The lock is a hidden file beside the document, named after it with a "quintora-lock" suffix.
    EXPECT_EQ(lock, path(".d.quintora.quintora-lock"));
    EXPECT_TRUE(
        readText(lock).startsWith(QString::number(QCoreApplication::applicationPid()) + "\n"));
    EXPECT_FALSE(DocumentLock::holderElsewhere(path("d.quintora")));
    document->close();
    // Closing gives up the lock by removing its file.
    EXPECT_FALSE(QFile::exists(lock));
}

// A copy that was killed keeps its process number until its parent collects it; its lock is
// stale all the same, and the file opens for editing.
TEST_F(DocumentTest, ALockOfAKilledCopyNotYetCollectedIsReplaced)
{
    int prompts = 0;
    controller().setOpenElsewherePrompt([&](const QString &, const QString &, QWidget *) {
        ++prompts;
        return false;
    });
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child exits at once but stays a zombie, keeping its process number, until waitpid below
    // collects it.
    if (child == 0)
        ::_exit(0);
    const QString stat = QStringLiteral("/proc/%1/stat").arg(child);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QByteArray line = readText(stat).toLatin1();
            // In /proc/<pid>/stat the state letter follows the parenthesised command name and a
            // space; searching for the last ')' allows names that contain one, and "Z" means
            // exited but not collected.
            return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
        },
        5000));
    writeText(path("k.quintora"), "text");
    writeLock(path("k.quintora"), child, QSysInfo::machineHostName());
    EXPECT_FALSE(DocumentLock::holderElsewhere(path("k.quintora")));
    QString error;
    Document *document =
        controller().openDocumentWithContentsOfURL(path("k.quintora"), false, &error);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(prompts, 0);
    ASSERT_NE(document, nullptr) << error.toStdString();
    EXPECT_FALSE(document->isReadOnly());
    EXPECT_TRUE(document->holdsFileLock());
    document->close();
}

// A file another login has open is opened only when the user says so, and then read-only:
// Save asks for another name and never writes the file; the recovery copy is kept as usual.
TEST_F(DocumentTest, AFileOpenElsewhereOpensReadOnlyOnlyWhenTheUserSaysSo)
{
    QStringList asked;
    bool openReadOnly = false;
    controller().setOpenElsewherePrompt([&](const QString &file, const QString &holder, QWidget *) {
        asked << file + " | " + holder;
        return openReadOnly;
    });
    writeText(path("e.quintora"), "theirs");
    // The first process of every system stands for a copy that is still running.
    writeLock(path("e.quintora"), 1, QSysInfo::machineHostName());
    const QByteArray before = checksum(path("e.quintora"));
    // Preset so the check below proves that declining the prompt clears the error: declining is
    // not a failure.
    QString error = "unchanged";
    EXPECT_EQ(controller().openDocumentWithContentsOfURL(path("e.quintora"), false, &error),
              nullptr);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(controller().documents().isEmpty());
    ASSERT_EQ(asked.size(), 1);
    // The prompt gets the file and a description of the holder built from the three lines of the
    // lock.
    EXPECT_EQ(asked.first(),
              path("e.quintora") + " | someone on " + QSysInfo::machineHostName() + " (process 1)");

    openReadOnly = true;
    auto *document = static_cast<TextDocument *>(
        controller().openDocumentWithContentsOfURL(path("e.quintora"), false, &error));
    ASSERT_NE(document, nullptr) << error.toStdString();
    EXPECT_TRUE(document->isReadOnly());
    EXPECT_FALSE(document->holdsFileLock());
    document->setAutosavingDelay(0.01);
    document->text = "mine";
    document->updateChangeCount(Document::ChangeType::Done);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !document->autosavedContentsPath().isEmpty(); }, 5000));
    // The recovery copy is written as usual, but the file itself keeps its checksum.
    EXPECT_EQ(checksum(path("e.quintora")), before);

    // Save goes to the save panel; its own file is refused there too.
    m_savePanelAnswer = path("e.quintora");
    // Save on a read-only document goes to the save panel; the panel's answer is its own file,
    // which is refused with one error.
    EXPECT_FALSE(document->save());
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.first().contains("“e.quintora” is open read-only"))
        << m_errors.first().toStdString();
    EXPECT_EQ(checksum(path("e.quintora")), before);
    // The other copy's lock is left in place, still naming process 1.
    EXPECT_TRUE(readText(DocumentLock::lockPathFor(path("e.quintora"))).startsWith("1\n"));

    m_savePanelAnswer = path("mine.quintora");
    // Saving under a new name ends read-only mode, takes a lock on the new file and adopts its
    // path, while the held file stays untouched.
    ASSERT_TRUE(document->save());
    EXPECT_EQ(readText(path("mine.quintora")), "mine");
    EXPECT_EQ(checksum(path("e.quintora")), before);
    EXPECT_FALSE(document->isReadOnly());
    EXPECT_TRUE(document->holdsFileLock());
    EXPECT_EQ(document->filePath(), path("mine.quintora"));
}

// Save As never replaces a file that another login has open.
TEST_F(DocumentTest, SaveAsRefusesAFileOpenElsewhere)
{
    writeText(path("f.quintora"), "theirs");
    // A lock from another host makes the file count as open elsewhere.
    writeLock(path("f.quintora"), 1, "another-machine");
    TextDocument *document = newDocument();
    document->text = "mine";
    m_savePanelAnswer = path("f.quintora");
    EXPECT_FALSE(document->save());
    ASSERT_EQ(m_errors.size(), 1);
    // The error names the holder in the same form the open-elsewhere prompt uses, and the file
    // keeps the other copy's text.
    EXPECT_TRUE(m_errors.first().contains("open in Quintora elsewhere (someone on another-machine "
                                          "(process 1))"))
        << m_errors.first().toStdString();
    EXPECT_EQ(readText(path("f.quintora")), "theirs");
}
