/*
 * Keeps the state one open document shares with its windows and with the shared
 * DocumentController: file path, read-only mode, a lock on the file, a change count and a recovery
 * copy. Edits move the change count. A nonzero count marks the windows modified and starts a
 * single-shot timer that writes the recovery copy through writeToURL(); the base writeToURL() and
 * readFromURL() only answer failure. saveToPath() refuses a file held by another login, by another
 * window, or by read-only mode, then writes it, clears the count and removes the recovery copy.
 * close() drops the lock, the timer, the recovery copy and the windows, in that order.
 */
#include "platform/Document.h"

#include "platform/DocumentController.h"
#include "platform/DocumentLock.h"
#include "platform/QntPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <optional>

Q_LOGGING_CATEGORY(lcDocument, "quintora.document")

Document::Document(QObject *parent)
    : QObject(parent)
{
    // Single-shot: scheduleAutosave() starts it once per stretch of edits, and a failed write on
    // timeout is reported through tellAutosaveFailed().
    m_autosaveTimer.setSingleShot(true);
    connect(&m_autosaveTimer, &QTimer::timeout, this, [this] {
        QString error;
        if (!autosave(&error))
            tellAutosaveFailed(error);
    });
}

Document::~Document() = default;

QString Document::filePath() const
{
    return m_filePath;
}

void Document::setFilePath(const QString &path)
{
    // Made absolute so it compares equal with saveToPath()'s target and the lock's documentPath().
    // The modification time is recorded even when the path is unchanged, so save() compares
    // against the file as last written. An empty or missing file gives an invalid time, which
    // turns that check off.
    const QString cleaned = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    const QFileInfo file(cleaned);
    m_fileModified = !cleaned.isEmpty() && file.exists() ? file.lastModified() : QDateTime();
    // Same path: only the lock is rechecked, and no signal is sent.
    if (cleaned == m_filePath) {
        updateFileLock();
        return;
    }
    m_filePath = cleaned;
    updateFileLock();
    emit filePathChanged(m_filePath);
}

void Document::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    updateFileLock();
    emit readOnlyChanged(m_readOnly);
}

bool Document::holdsFileLock() const
{
    return m_lock && m_lock->isHeld();
}

void Document::updateFileLock()
{
    // No lock for a read-only, closing or untitled document, or for a path that is not an existing
    // regular file.
    if (m_readOnly || m_closing || m_filePath.isEmpty() || !QFileInfo(m_filePath).isFile()) {
        m_lock.reset();
        return;
    }
    // Kept when it is still held for this very path. Otherwise the old lock object is destroyed
    // before a new one is made, so the document never has two.
    if (m_lock && m_lock->isHeld() && m_lock->documentPath() == m_filePath)
        return;
    m_lock.reset();
    m_lock = std::make_unique<DocumentLock>(m_filePath);
}

QString Document::fileType() const
{
    return m_fileType;
}

void Document::setFileType(const QString &type)
{
    m_fileType = type;
}

QString Document::displayName() const
{
    // The file name without its last suffix, so "notes.v2.doc" shows as "notes.v2". An untitled
    // document numbered 0 or 1 shows plain "Untitled", and one numbered 3 shows "Untitled 3".
    if (!m_filePath.isEmpty())
        return QFileInfo(m_filePath).completeBaseName();
    if (m_untitledNumber <= 1)
        return tr("Untitled");
    return tr("Untitled %1").arg(m_untitledNumber);
}

void Document::setUntitledNumber(int number)
{
    m_untitledNumber = number;
}

int Document::untitledNumber() const
{
    return m_untitledNumber;
}

void Document::updateChangeCount(ChangeType change)
{
    // Redone counts as a new change and Undone takes one back. After two edits and two undos the
    // count is 0 and the document reads as unedited. Undoing past a save makes the count negative,
    // which still counts as edited.
    switch (change) {
    case ChangeType::Done:
    case ChangeType::Redone: setChangeCount(m_changeCount + 1); break;
    case ChangeType::Undone: setChangeCount(m_changeCount - 1); break;
    case ChangeType::Cleared: setChangeCount(0); break;
    }
}

bool Document::isDocumentEdited() const
{
    return m_changeCount != 0;
}

void Document::setReadingProgressHandler(ReadingProgressHandler handler)
{
    m_readingProgress = std::move(handler);
}

bool Document::readFromURL(const QString &, QString *errorMessage)
{
    if (errorMessage)
        *errorMessage = tr("This kind of document cannot be read.");
    return false;
}

bool Document::writeToURL(const QString &, QString *errorMessage)
{
    if (errorMessage)
        *errorMessage = tr("This kind of document cannot be written.");
    return false;
}

bool Document::saveToPath(const QString &path, QString *errorMessage)
{
    QString error;
    // Made absolute so it compares with m_filePath, which setFilePath() stores absolute; an empty
    // path skips the lock check and fails at the write below.
    const QString target = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    // A read-only document never writes its file, and no document writes over a file that a
    // copy of the program in another login has open: the changes made there would be lost.
    if (m_readOnly && target == m_filePath) {
        if (errorMessage)
            *errorMessage = tr("“%1” is open read-only, because it is open elsewhere. Save it "
                               "under another name.")
                                .arg(QFileInfo(path).fileName());
        return false;
    }
    if (const auto holder =
            target.isEmpty() ? std::nullopt : DocumentLock::holderElsewhere(target)) {
        if (errorMessage)
            *errorMessage = tr("The document could not be saved as “%1”: that file is open in "
                               "Quintora elsewhere (%2). Saving over it would lose the changes "
                               "made there; choose another name.")
                                .arg(QFileInfo(path).fileName(), holder->description());
        return false;
    }
    // A file that another open document holds stays that document's: two windows of one file
    // would each overwrite the other's contents at their next save.
    const Document *holder = DocumentController::sharedDocumentController().documentForPath(path);
    if (holder && holder != this) {
        if (errorMessage)
            *errorMessage = tr("The document could not be saved as “%1”: that file is open in "
                               "another window. Close it there or choose another name.")
                                .arg(QFileInfo(path).fileName());
        return false;
    }
    // An empty path or a failed write leaves the path, change count and recovery copy untouched,
    // so the recovery copy still holds the unsaved edits.
    if (path.isEmpty() || !writeToURL(path, &error)) {
        if (errorMessage)
            *errorMessage = error.isEmpty() ? tr("The document could not be saved.") : error;
        return false;
    }
    // The recovery copy is no longer needed once the file holds the contents.
    removeAutosaveFile();
    m_toldAutosaveFailure.clear();
    m_autosaveTimer.stop();
    // Cleared before the path changes, so every window shows the new name without the mark.
    updateChangeCount(ChangeType::Cleared);
    // Saved under another name, the document is that file's, and may write it again.
    if (m_readOnly) {
        m_readOnly = false;
        emit readOnlyChanged(false);
    }
    // With read-only cleared above, setFilePath() takes the lock on the file just written and
    // records its modification time for the next save().
    setFilePath(path);
    for (QWidget *window : windows())
        window->setWindowFilePath(m_filePath);
    DocumentController &controller = DocumentController::sharedDocumentController();
    controller.noteNewRecentDocumentURL(m_filePath);
    controller.noteDocumentsChanged();
    emit saved(m_filePath);
    return true;
}

bool Document::save(QWidget *parent)
{
    // An untitled or read-only document goes through the save panel instead of writing its own
    // file.
    if (m_filePath.isEmpty() || m_readOnly)
        return saveAs(parent);
    const QFileInfo file(m_filePath);
    // If the file's modification time differs from the one recorded, the user decides, and
    // declining saves nothing. A missing file or an invalid recorded time skips the prompt.
    if (m_fileModified.isValid() && file.exists() && file.lastModified() != m_fileModified
        && !DocumentController::sharedDocumentController().runChangedFilePrompt(
            this, parent ? parent : windowForSheet()))
        return false;
    QString error;
    if (saveToPath(m_filePath, &error))
        return true;
    qCWarning(lcDocument) << "saving" << m_filePath << "failed:" << error;
    DocumentController::sharedDocumentController().presentError(error,
                                                                parent ? parent : windowForSheet());
    return false;
}

bool Document::saveAs(QWidget *parent)
{
    DocumentController &controller = DocumentController::sharedDocumentController();
    // An empty answer from the panel means cancelled: false, with no error shown.
    QString path = controller.runSavePanel(parent ? parent : windowForSheet(), displayName());
    if (path.isEmpty())
        return false;
    const QString suffix = controller.fileSuffix();
    // Compared case-insensitively: with suffix "doc", "Report.DOC" is kept as it is, while
    // "Report.txt" becomes "Report.txt.doc".
    if (!suffix.isEmpty() && QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + suffix;
    QString error;
    if (saveToPath(path, &error))
        return true;
    qCWarning(lcDocument) << "saving" << path << "failed:" << error;
    controller.presentError(error, parent ? parent : windowForSheet());
    return false;
}

void Document::setAutosavingDelay(double seconds)
{
    // Zero or a negative value turns autosave off and stops a pending timer. A positive delay
    // starts the timer at once when edits are waiting.
    m_autosavingDelay = seconds > 0 ? seconds : 0.0;
    if (m_autosavingDelay == 0.0)
        m_autosaveTimer.stop();
    else if (isDocumentEdited())
        scheduleAutosave();
}

double Document::autosavingDelay() const
{
    return m_autosavingDelay;
}

bool Document::isAutosaveScheduled() const
{
    return m_autosaveTimer.isActive();
}

bool Document::autosave(QString *errorMessage)
{
    // Stopped first so a direct call leaves no pending timer that would write again. An unedited
    // document has nothing to write.
    m_autosaveTimer.stop();
    if (!isDocumentEdited())
        return true;
    // The recovery path is chosen once, as a fresh UUID in the autosave folder, and kept. Later
    // autosaves therefore replace the same file rather than adding new ones, until
    // removeAutosaveFile() clears the path.
    if (m_autosavedContentsPath.isEmpty()) {
        m_autosavedContentsPath =
            autosaveFolder() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces)
            + QLatin1Char('.') + DocumentController::sharedDocumentController().fileSuffix();
    }
    QDir().mkpath(autosaveFolder());
    // Written whole or not at all (the subclass writes through a save file), so a crash
    // during the write leaves the previous copy.
    QString error;
    if (!writeToURL(m_autosavedContentsPath, &error)) {
        if (errorMessage)
            *errorMessage = error.isEmpty() ? tr("The recovery copy could not be written.") : error;
        return false;
    }
    // A written copy clears the remembered failure, so a later failure with the same reason is
    // shown again.
    m_toldAutosaveFailure.clear();
    DocumentController::sharedDocumentController().noteDocumentsChanged();
    qCInfo(lcDocument).noquote() << "autosaved" << displayName() << "to" << m_autosavedContentsPath;
    emit autosaved(m_autosavedContentsPath);
    return true;
}

QString Document::autosavedContentsPath() const
{
    return m_autosavedContentsPath;
}

void Document::setAutosavedContentsPath(const QString &path)
{
    m_autosavedContentsPath = path;
}

QString Document::autosaveFolder()
{
    return QntPaths::applicationSupportFolder() + QStringLiteral("/Autosave");
}

void Document::makeWindowControllers()
{
}

void Document::addWindow(QWidget *window)
{
    if (!window)
        return;
    // Held through QPointer, so windows() skips any window destroyed since it was added.
    m_windows.append(window);
    window->setWindowFilePath(m_filePath);
}

QList<QWidget *> Document::windows() const
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &window : m_windows) {
        if (window)
            result.append(window);
    }
    return result;
}

QWidget *Document::windowForSheet() const
{
    const QList<QWidget *> all = windows();
    // The first living window anchors prompts and dialogs; null when none is left.
    return all.isEmpty() ? nullptr : all.first();
}

void Document::showWindows()
{
    for (QWidget *window : windows()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

bool Document::canClose(QWidget *parent)
{
    // An unedited document closes without asking. With Save, it closes only if the save, or its
    // save panel, succeeds.
    if (!isDocumentEdited())
        return true;
    DocumentController &controller = DocumentController::sharedDocumentController();
    switch (controller.runClosePrompt(this, parent ? parent : windowForSheet())) {
    case DocumentController::CloseChoice::Save: return save(parent);
    case DocumentController::CloseChoice::DontSave: return true;
    case DocumentController::CloseChoice::Cancel: return false;
    }
    return false;
}

void Document::close()
{
    // m_closing, set before anything else, makes a second call do nothing and keeps
    // updateFileLock() from taking the lock again.
    if (m_closing)
        return;
    m_closing = true;
    m_lock.reset();
    m_autosaveTimer.stop();
    removeAutosaveFile();
    for (QWidget *window : windows())
        window->close();
    DocumentController::sharedDocumentController().removeDocument(this);
}

void Document::setChangeCount(int count)
{
    m_changeCount = count;
    // Each count change goes through noteEditedStateChanged(), even when the edited state stays
    // the same, so the autosave timer and the window marks follow every edit.
    noteEditedStateChanged();
}

void Document::noteEditedStateChanged()
{
    const bool edited = isDocumentEdited();
    if (edited) {
        scheduleAutosave();
    } else {
        // Back at what its file holds (undone, or edits discarded): a recovery copy would bring
        // the discarded edits back at the next launch.
        m_autosaveTimer.stop();
        if (!m_autosavedContentsPath.isEmpty()) {
            removeAutosaveFile();
            DocumentController::sharedDocumentController().noteDocumentsChanged();
        }
    }
    for (QWidget *window : windows())
        window->setWindowModified(edited);
    // Sent only on a change of state: a count going from 1 to 2 sends nothing, while one going
    // from 1 to 0 sends false.
    if (edited != m_wasEdited) {
        m_wasEdited = edited;
        emit editedChanged(edited);
    }
}

void Document::scheduleAutosave()
{
    // Started by the first unsaved change and not pushed back by later ones, so steady
    // editing is still saved every few seconds.
    if (m_autosavingDelay <= 0 || m_autosaveTimer.isActive())
        return;
    // Seconds to milliseconds: a delay of 2.5 gives 2500 ms.
    m_autosaveTimer.start(int(m_autosavingDelay * 1000));
}

void Document::tellAutosaveFailed(const QString &error)
{
    qCWarning(lcDocument).noquote()
        << "autosave of" << displayName() << "failed; its unsaved changes are not kept:" << error;
    // The window says so at once, each reason once until a copy is written or the document
    // saved: the next edits try again, and would otherwise bring the same message each time.
    const QString message =
        tr("The recovery copy of “%1” could not be written: if Quintora ends before the "
           "document is saved, the changes since the last save are lost. %2")
            .arg(displayName(), error);
    // autosaveFailed is sent on every failure, but the dialog appears only when the message
    // differs from the last one shown.
    emit autosaveFailed(message);
    if (message == m_toldAutosaveFailure)
        return;
    m_toldAutosaveFailure = message;
    DocumentController::sharedDocumentController().presentError(message, windowForSheet());
}

void Document::removeAutosaveFile()
{
    if (m_autosavedContentsPath.isEmpty())
        return;
    // The path is cleared even when removal fails, so the next autosave picks a new file.
    QFile::remove(m_autosavedContentsPath);
    m_autosavedContentsPath.clear();
}
