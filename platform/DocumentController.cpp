/*
 * Keeps the program's list of open documents and makes, opens, reopens and reviews them. Opening a
 * path first looks for an open copy, then checks the file's lock and, if another holder has it,
 * asks before opening read-only; makeDocumentWithContentsOfURL then reads it under a progress
 * window, and the document is added, noted as recent and shown. Each change to the list is written
 * by noteDocumentsChanged to the user defaults as path and recovery-copy pairs, which
 * reopenDocumentsFromLastSession reads on the next launch, picking per entry the file or a newer
 * recovery copy. Panels and prompts can be replaced by setting handlers; without one, each falls
 * back to a Qt dialog. prepareForTermination autosaves the edited documents and then freezes the
 * stored list.
 */
#include "platform/DocumentController.h"

#include "platform/Document.h"
#include "platform/DocumentLock.h"
#include "platform/ReadingProgress.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

Q_LOGGING_CATEGORY(lcDocumentController, "quintora.documents")

const QString DocumentController::kRecentDocumentsKey = QStringLiteral("QntRecentDocumentPaths");
// Holds a list of maps with the keys "path" and "autosave"; noteDocumentsChanged writes it and
// reopenDocumentsFromLastSession reads it.
const QString DocumentController::kOpenDocumentsKey = QStringLiteral("QntOpenDocuments");

namespace {

// The first controller constructed; it is cleared when that controller is destroyed, and
// sharedDocumentController makes a new one when it is null.
DocumentController *g_shared = nullptr;

// canonicalFilePath is empty for a file that does not exist, so such a path falls back to its
// absolute form. Two spellings of an existing file (through a link or "..") therefore compare
// equal, but a missing file only matches the same absolute path.
QString canonicalOrAbsolute(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

DocumentController::DocumentController(QObject *parent)
    : QObject(parent)
{
    // Only the first controller becomes the shared one; later ones work but are never returned by
    // sharedDocumentController.
    if (!g_shared)
        g_shared = this;
    // The document in front stays the current one while a window of no document (the colour
    // panel, a palette) is active.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            // The window's widget is looked up by its id: going through the top-level widgets
            // goes through every widget of the application, and with a hundred windows open
            // each change of the active window then took milliseconds.
            if (!focus)
                return;
            // QWidget::find gives null for a window with no widget, and documentOfWindow(nullptr)
            // gives null, so such a window leaves the document in front unchanged.
            if (Document *document = documentOfWindow(QWidget::find(focus->winId())))
                m_documentInFront = document;
        });
}

DocumentController::~DocumentController()
{
    if (g_shared == this)
        g_shared = nullptr;
}

DocumentController &DocumentController::sharedDocumentController()
{
    // The constructor stores the new controller in g_shared; it is parented to the application
    // object, which owns it.
    if (!g_shared)
        new DocumentController(QCoreApplication::instance());
    return *g_shared;
}

// There is one factory: a later call replaces the type, the suffix and the factory together.
void DocumentController::setDocumentFactory(const QString &type, const QString &suffix,
                                            DocumentFactory factory)
{
    m_type = type;
    m_suffix = suffix;
    m_factory = std::move(factory);
}

QString DocumentController::defaultType() const
{
    return m_type;
}

QString DocumentController::fileSuffix() const
{
    return m_suffix;
}

QString DocumentController::fileFilter() const
{
    if (m_suffix.isEmpty())
        return tr("All files (*)");
    // For a type "Drawing" and suffix "drw" this gives "Drawing (*.drw)"; with an empty type it
    // gives "drw (*.drw)".
    return QStringLiteral("%1 (*.%2)").arg(m_type.isEmpty() ? m_suffix : m_type, m_suffix);
}

QList<Document *> DocumentController::documents() const
{
    QList<Document *> result;
    // m_documents holds guarded pointers, so a document deleted elsewhere shows up here as null
    // and is skipped rather than removed from the list.
    for (const QPointer<Document> &document : m_documents) {
        if (document)
            result.append(document);
    }
    return result;
}

Document *DocumentController::currentDocument() const
{
    // Order of choice: the document of the active window, then the document last in front if it is
    // still open, then the most recently added one.
    if (Document *document = documentOfWindow(QApplication::activeWindow()))
        return document;
    const QList<Document *> all = documents();
    if (m_documentInFront && all.contains(m_documentInFront.data()))
        return m_documentInFront;
    return all.isEmpty() ? nullptr : all.last();
}

Document *DocumentController::documentOfWindow(QWidget *window) const
{
    // Walks up from the window through its parents; at each level it checks every window of every
    // document, and the nearest ancestor that is or lies inside a document window decides. A null
    // window gives null.
    const QList<Document *> all = documents();
    // A tool window that a document window owns (an attached toolbar) belongs to that document.
    for (QWidget *owner = window; owner; owner = owner->parentWidget()) {
        for (Document *document : all) {
            for (QWidget *documentWindow : document->windows()) {
                if (documentWindow == owner || documentWindow->isAncestorOf(owner))
                    return document;
            }
        }
    }
    return nullptr;
}

Document *DocumentController::documentForPath(const QString &path) const
{
    // Untitled documents are skipped below, so an untitled document is never found by path.
    if (path.isEmpty())
        return nullptr;
    const QString wanted = canonicalOrAbsolute(path);
    for (Document *document : documents()) {
        if (!document->filePath().isEmpty() && canonicalOrAbsolute(document->filePath()) == wanted)
            return document;
    }
    return nullptr;
}

void DocumentController::addDocument(Document *document)
{
    // Adding a document twice does nothing.
    if (!document || documents().contains(document))
        return;
    // The controller becomes the document's QObject parent, so documents still open are deleted
    // with the controller.
    document->setParent(this);
    m_documents.append(document);
    m_documentInFront = document;
    noteDocumentsChanged();
    emit documentAdded(document);
}

void DocumentController::removeDocument(Document *document)
{
    if (!document || !documents().contains(document))
        return;
    // The signal is emitted while the document still exists; deleteLater defers the deletion to
    // the event loop so receivers of documentRemoved can still use the pointer.
    m_documents.removeAll(QPointer<Document>(document));
    noteDocumentsChanged();
    emit documentRemoved(document);
    document->deleteLater();
}

Document *DocumentController::makeUntitledDocumentOfType(const QString &type, QString *errorMessage)
{
    // An empty type stands for the default type; any other type than the registered one fails.
    if (!m_factory || (!type.isEmpty() && type != m_type)) {
        if (errorMessage)
            *errorMessage = tr("Documents of this type cannot be made.");
        return nullptr;
    }
    std::unique_ptr<Document> document = m_factory();
    if (!document) {
        if (errorMessage)
            *errorMessage = tr("The document could not be made.");
        return nullptr;
    }
    document->setFileType(m_type);
    // The number is taken from the documents already in the list, so two documents made before
    // either is added get the same number.
    document->setUntitledNumber(nextUntitledNumber());
    return document.release();
}

Document *DocumentController::openUntitledDocumentAndDisplay(bool display, QString *errorMessage)
{
    Document *document = makeUntitledDocumentOfType(m_type, errorMessage);
    if (!document)
        return nullptr;
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    return document;
}

Document *DocumentController::makeDocumentWithContentsOfURL(const QString &path,
                                                            const QString &type,
                                                            QString *errorMessage)
{
    Document *document = makeUntitledDocumentOfType(type, errorMessage);
    if (!document)
        return nullptr;
    QString error;
    // Only where there is a screen to show the progress on.
    std::unique_ptr<ReadingProgress> progress;
    // The progress window is made only in a GUI application; elsewhere the reading runs with no
    // handler.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        progress = std::make_unique<ReadingProgress>(QFileInfo(path).fileName());
    if (progress)
        document->setReadingProgressHandler([&](double f) { return progress->update(f); });
    const bool read = document->readFromURL(path, &error);
    document->setReadingProgressHandler({});
    // A cancelled reading replaces the reader's error with the cancellation message, which
    // presentError only logs.
    if (progress && progress->wasCancelled())
        error = userCancelledMessage();
    progress.reset();
    if (!read) {
        // The failed document was never added to the list, so it is deleted here directly.
        delete document;
        if (errorMessage) {
            *errorMessage =
                error.isEmpty()
                    ? tr("The document “%1” could not be opened.").arg(QFileInfo(path).fileName())
                    : error;
        }
        return nullptr;
    }
    // The path is set only after a successful reading; per the header this takes the file's lock
    // and notes its modification time.
    document->setFilePath(path);
    return document;
}

Document *DocumentController::openDocumentWithContentsOfURL(const QString &path, bool display,
                                                            QString *errorMessage)
{
    // A file already open is shown again instead of being read into a second document.
    if (Document *open = documentForPath(path)) {
        if (display)
            open->showWindows();
        return open;
    }
    bool readOnly = false;
    if (const auto holder = DocumentLock::holderElsewhere(path)) {
        qCInfo(lcDocumentController).noquote()
            << "the document" << path << "is open elsewhere:" << holder->description();
        if (!runOpenElsewherePrompt(path, holder->description(), nullptr)) {
            // A declined prompt clears the message, so callers that show only non-empty errors
            // show nothing.
            if (errorMessage)
                errorMessage->clear();
            return nullptr;
        }
        readOnly = true;
    }
    Document *document = makeDocumentWithContentsOfURL(path, m_type, errorMessage);
    if (!document)
        return nullptr;
    document->setReadOnly(readOnly);
    addDocument(document);
    noteNewRecentDocumentURL(document->filePath());
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    // The notice comes after the windows so that it can be shown on the document's window; without
    // display it has no parent.
    if (const QString notice = document->openingNotice(); !notice.isEmpty())
        presentError(notice, display ? document->windowForSheet() : nullptr);
    return document;
}

void DocumentController::newDocument()
{
    QString error;
    // Cancelling leaves the error empty, so nothing is shown.
    if (!openUntitledDocumentAndDisplay(true, &error) && !error.isEmpty())
        presentError(error, nullptr);
}

void DocumentController::openDocument(QWidget *parent)
{
    const QStringList paths = runOpenPanel(parent);
    // Each chosen file is opened on its own; a failure is shown and the rest are still opened.
    for (const QString &path : paths) {
        QString error;
        if (!openDocumentWithContentsOfURL(path, true, &error) && !error.isEmpty())
            presentError(error, parent);
    }
}

QStringList DocumentController::recentDocumentURLs() const
{
    QStringList result;
    const QVariantList stored =
        UserDefaults::standardUserDefaults().arrayForKey(kRecentDocumentsKey);
    for (const QVariant &value : stored) {
        // Entries that are not strings or are empty are dropped, and the result is cut to the
        // maximum count.
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            result.append(value.toString());
    }
    return result.mid(0, maximumRecentDocumentCount());
}

void DocumentController::noteNewRecentDocumentURL(const QString &path)
{
    if (path.isEmpty())
        return;
    // With the list [a, b, c], opening b gives [b, a, c]; an eleventh path pushes the oldest off
    // the end.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList recent = recentDocumentURLs();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    recent = recent.mid(0, maximumRecentDocumentCount());
    UserDefaults::standardUserDefaults().setObject(QVariant(recent), kRecentDocumentsKey);
}

void DocumentController::clearRecentDocuments()
{
    UserDefaults::standardUserDefaults().removeObjectForKey(kRecentDocumentsKey);
}

int DocumentController::maximumRecentDocumentCount() const
{
    return 10;
}

QVariantList DocumentController::restorationList() const
{
    return UserDefaults::standardUserDefaults().arrayForKey(kOpenDocumentsKey);
}

int DocumentController::reopenDocumentsFromLastSession()
{
    const QVariantList entries = restorationList();
    // Without a factory no document can be made, so nothing is reopened and the stored list stays
    // as it was.
    if (entries.isEmpty() || !m_factory)
        return 0;
    // While this is set, noteDocumentsChanged does not write, so the stored list keeps every entry
    // until all are handled and is written once at the end.
    m_restoring = true;
    int reopened = 0;
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        QString error;
        if (reopenDocument(map.value(QStringLiteral("path")).toString(),
                           map.value(QStringLiteral("autosave")).toString(), &error))
            ++reopened;
        else if (!error.isEmpty())
            qCWarning(lcDocumentController).noquote() << error;
    }
    m_restoring = false;
    noteDocumentsChanged();
    return reopened;
}

Document *DocumentController::reopenDocument(const QString &path, const QString &recoveryCopy,
                                             QString *errorMessage)
{
    // Entries with neither a file nor a recovery copy give null with an empty error and are only
    // logged; the result counts the documents reopened.
    const QFileInfo file(path);
    const QFileInfo recovery(recoveryCopy);
    const bool hasFile = !path.isEmpty() && file.isFile();
    // A recovery copy older than its file is stale: the file was saved after it.
    const bool useRecovery = !recoveryCopy.isEmpty() && recovery.isFile()
                             && (!hasFile || recovery.lastModified() >= file.lastModified());
    if (!useRecovery && !recoveryCopy.isEmpty() && recovery.isFile() && hasFile) {
        qCInfo(lcDocumentController).noquote()
            << "the recovery copy" << recoveryCopy << "is older than" << path << ": removed";
        QFile::remove(recoveryCopy);
    }
    if (!useRecovery) {
        if (!hasFile) {
            qCInfo(lcDocumentController).noquote()
                << "not reopening" << (path.isEmpty() ? recoveryCopy : path)
                << ": the file is gone";
            return nullptr;
        }
        // The plain open path, with its own check for the lock and prompt.
        return openDocumentWithContentsOfURL(path, true, errorMessage);
    }
    // documentForPath gives null for an empty path, so a recovered untitled document always
    // becomes a new document.
    if (Document *open = documentForPath(path)) {
        open->showWindows();
        return open;
    }
    Document *document = makeUntitledDocumentOfType(m_type, errorMessage);
    if (!document)
        return nullptr;
    QString error;
    if (!document->readFromURL(recoveryCopy, &error)) {
        delete document;
        if (errorMessage)
            *errorMessage =
                tr("The unsaved changes in “%1” could not be read: %2").arg(recoveryCopy, error);
        return nullptr;
    }
    // The file keeps what was last saved; the edits come back marked as unsaved. A file that
    // another login has open meanwhile is not written from here.
    if (!path.isEmpty() && DocumentLock::holderElsewhere(path))
        document->setReadOnly(true);
    if (!path.isEmpty())
        document->setFilePath(path);
    // Set before addDocument, so the list written there names this copy for the next launch.
    document->setAutosavedContentsPath(recoveryCopy);
    // A change count of one marks the recovered edits as unsaved, so closing asks about them.
    document->updateChangeCount(Document::ChangeType::Done);
    addDocument(document);
    if (!path.isEmpty())
        noteNewRecentDocumentURL(document->filePath());
    document->makeWindowControllers();
    document->showWindows();
    qCInfo(lcDocumentController).noquote()
        << "reopened" << document->displayName() << "with its unsaved changes from" << recoveryCopy;
    return document;
}

bool DocumentController::reviewUnsavedDocuments(QWidget *parent)
{
    // Each edited document is asked about once; "Don't Save" closes it at once, so its file
    // stays as last saved and it is not asked about again.
    for (Document *document : documents()) {
        // Iterates over a copy of the list; a document that is already closing or has no unsaved
        // changes is passed over.
        if (!document || document->isClosing() || !document->isDocumentEdited())
            continue;
        document->showWindows();
        QWidget *sheetParent = document->windowForSheet();
        switch (runClosePrompt(document, sheetParent ? sheetParent : parent)) {
        case CloseChoice::Save:
            // A failed or cancelled save stops the review and returns false; the documents after
            // it are not asked about.
            if (!document->save(sheetParent ? sheetParent : parent))
                return false;
            break;
        case CloseChoice::DontSave: document->close(); break;
        case CloseChoice::Cancel: return false;
        }
    }
    return true;
}

QStringList DocumentController::prepareForTermination()
{
    QStringList lost;
    for (Document *document : documents()) {
        if (!document->isDocumentEdited())
            continue;
        QString error;
        // Failures do not stop the loop; each is returned as "“name” (error)" for the caller to
        // report.
        if (!document->autosave(&error)) {
            qCWarning(lcDocumentController).noquote()
                << "cannot autosave" << document->displayName()
                << "before quitting; its unsaved changes are lost:" << error;
            lost << QStringLiteral("“%1” (%2)").arg(document->displayName(), error);
        }
    }
    // Written before m_terminating is set, so the list names the recovery copies just written;
    // after that it stays frozen while the windows close.
    noteDocumentsChanged();
    m_terminating = true;
    return lost;
}

bool DocumentController::isTerminating() const
{
    return m_terminating;
}

void DocumentController::setOpenPanel(OpenPanel panel)
{
    m_openPanel = std::move(panel);
}

void DocumentController::setSavePanel(SavePanel panel)
{
    m_savePanel = std::move(panel);
}

void DocumentController::setClosePrompt(ClosePrompt prompt)
{
    m_closePrompt = std::move(prompt);
}

void DocumentController::setErrorPresenter(ErrorPresenter presenter)
{
    m_errorPresenter = std::move(presenter);
}

void DocumentController::setChangedFilePrompt(ChangedFilePrompt prompt)
{
    m_changedFilePrompt = std::move(prompt);
}

bool DocumentController::runChangedFilePrompt(Document *document, QWidget *parent) const
{
    // A handler set with setChangedFilePrompt replaces the dialog below; the result is true only
    // when saving should go ahead.
    if (m_changedFilePrompt)
        return m_changedFilePrompt(document, parent);
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(tr("The file “%1” has been changed by another application since it was opened "
                   "or saved.")
                    .arg(document ? QFileInfo(document->filePath()).fileName() : QString()));
    box.setInformativeText(tr("Saving replaces those changes with the contents of this window."));
    QPushButton *saveAnyway = box.addButton(tr("Save Anyway"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // Cancel is the default button; closing the box without clicking Save Anyway also gives false.
    return box.clickedButton() == saveAnyway;
}

QStringList DocumentController::runOpenPanel(QWidget *parent) const
{
    if (m_openPanel)
        return m_openPanel(parent);
    // Lets the user choose several files; cancelling gives an empty list, which opens nothing.
    return QFileDialog::getOpenFileNames(parent, tr("Open"), QString(), fileFilter());
}

QString DocumentController::runSavePanel(QWidget *parent, const QString &suggestedName) const
{
    if (m_savePanel)
        return m_savePanel(parent, suggestedName);
    QString suggestion = suggestedName;
    // The suffix is added to the suggested name: "Untitled 2" becomes "Untitled 2.drw" for the
    // suffix "drw".
    if (!m_suffix.isEmpty())
        suggestion += QLatin1Char('.') + m_suffix;
    return QFileDialog::getSaveFileName(parent, tr("Save"), suggestion, fileFilter());
}

DocumentController::CloseChoice DocumentController::runClosePrompt(Document *document,
                                                                   QWidget *parent) const
{
    if (m_closePrompt)
        return m_closePrompt(document, parent);
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(tr("Do you want to save the changes made to the document “%1”?")
                    .arg(document ? document->displayName() : QString()));
    box.setInformativeText(tr("Your changes will be lost if you don’t save them."));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    // exec returns the standard button clicked; anything else, such as closing the box, counts as
    // Cancel.
    switch (box.exec()) {
    case QMessageBox::Save: return CloseChoice::Save;
    case QMessageBox::Discard: return CloseChoice::DontSave;
    default: return CloseChoice::Cancel;
    }
}

void DocumentController::noteDocumentsChanged()
{
    // While quitting, the documents still open are exactly what the next launch reopens.
    if (m_terminating || m_restoring)
        return;
    QVariantList entries;
    for (Document *document : documents()) {
        // An untitled document never autosaved has nothing to reopen, so it is left out.
        if (document->filePath().isEmpty() && document->autosavedContentsPath().isEmpty())
            continue;
        entries.append(
            QVariantMap{{QStringLiteral("path"), document->filePath()},
                        {QStringLiteral("autosave"), document->autosavedContentsPath()}});
    }
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // An unchanged list is not written again, which spares a synchronize on every call.
    if (defaults.arrayForKey(kOpenDocumentsKey) == entries)
        return;
    // An empty list removes the key instead of storing an empty array.
    if (entries.isEmpty())
        defaults.removeObjectForKey(kOpenDocumentsKey);
    else
        defaults.setObject(entries, kOpenDocumentsKey);
    // Written at once: after a crash the next launch finds the recovery copies through it.
    defaults.synchronize();
}

QString DocumentController::userCancelledMessage()
{
    // presentError compares messages with this text, and a message equal to it is only logged.
    return tr("The operation was cancelled.");
}

void DocumentController::setOpenElsewherePrompt(OpenElsewherePrompt prompt)
{
    m_openElsewherePrompt = std::move(prompt);
}

bool DocumentController::runOpenElsewherePrompt(const QString &path, const QString &holder,
                                                QWidget *parent) const
{
    if (m_openElsewherePrompt)
        return m_openElsewherePrompt(path, holder, parent);
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Quintora"));
    box.setText(
        tr("“%1” is open in Quintora elsewhere, by %2.").arg(QFileInfo(path).fileName(), holder));
    box.setInformativeText(tr("If it is edited in both places, each save loses the changes made "
                              "in the other. Open it read-only here: its changes can then be "
                              "saved under another name only."));
    QPushButton *readOnly = box.addButton(tr("Open Read-Only"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    // Open Read-Only is the default; the result is true only when it was clicked.
    box.setDefaultButton(readOnly);
    box.exec();
    return box.clickedButton() == readOnly;
}

void DocumentController::presentError(const QString &message, QWidget *parent) const
{
    // A cancellation is logged at info level and never shown.
    if (message == userCancelledMessage()) {
        qCInfo(lcDocumentController).noquote() << message;
        return;
    }
    qCWarning(lcDocumentController).noquote() << message;
    if (m_errorPresenter) {
        m_errorPresenter(message, parent);
        return;
    }
    QMessageBox::warning(parent, tr("Quintora"), message);
}

int DocumentController::nextUntitledNumber() const
{
    // The highest untitled number plus one, not the lowest free one: with Untitled 1 and Untitled
    // 3 open, the next is 4. Saved documents do not count.
    int highest = 0;
    for (Document *document : documents()) {
        if (document->filePath().isEmpty())
            highest = std::max(highest, document->untitledNumber());
    }
    return highest + 1;
}
