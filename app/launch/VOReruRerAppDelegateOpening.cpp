// VOReruRerAppDelegate: documents handed to the application: files, quintora:// URLs and
// the messages of later launches.
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/launch/QntDocumentController.h"
#include "platform/DocumentController.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>
#include <QWidget>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kURLSchemePrefix = QStringLiteral("quintora://");
const QString kDocumentSuffix = QStringLiteral("quintora");

} // namespace

std::optional<QString> VOReruRerAppDelegate::pathFromURLEventText(const QString &eventText,
                                                                  QString *reason)
{
    // reason is written only on refusal, and only when the caller passed a pointer.
    const auto refuse = [reason](const QString &why) -> std::optional<QString> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const qsizetype start = eventText.indexOf(kURLSchemePrefix, 0, Qt::CaseSensitive);
    if (start < 0)
        return refuse(QStringLiteral("it holds no quintora:// URL"));
    const QByteArray decoded =
        QByteArray::fromPercentEncoding(eventText.mid(start + kURLSchemePrefix.size()).toUtf8());
    // Stateless decoding checked with hasError catches malformed byte sequences instead of
    // silently turning them into replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = utf8.decode(decoded);
    if (utf8.hasError())
        return refuse(QStringLiteral("its path does not decode as UTF-8"));
    if (path.contains(QChar(0)))
        return refuse(QStringLiteral("its path holds a NUL character"));
    if (!path.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("it names no absolute path"));
    // cleanPath collapses "." and ".." parts, so "/a/../b.quintora" becomes "/b.quintora".
    return QDir::cleanPath(path);
}

// Runs its checks in a fixed order and reports the first one that fails: existence, folder,
// regular file, the quintora suffix, then readability. The user message names only the file, not
// its folder.
bool VOReruRerAppDelegate::isOpenableDocument(const QString &path, QString *reason,
                                              QString *userMessage)
{
    const QString name = QFileInfo(path).fileName();
    const auto refuse = [reason, userMessage](const QString &why, const QString &message) {
        if (reason)
            *reason = why;
        if (userMessage)
            *userMessage = message;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(
            QStringLiteral("there is no such file"),
            tr("The document “%1” could not be opened because there is no such file.").arg(name));
    if (info.isDir())
        return refuse(QStringLiteral("it is a folder"),
                      tr("“%1” could not be opened because it is a folder, not a Quintora "
                         "document.")
                          .arg(name));
    if (!info.isFile())
        return refuse(QStringLiteral("it is not a regular file"),
                      tr("“%1” could not be opened because it is not a regular file.").arg(name));
    // suffix() is the text after the last dot, compared case-insensitively: "Plan.QUINTORA"
    // passes, while "plan.quintora.zip" does not.
    if (info.suffix().compare(kDocumentSuffix, Qt::CaseInsensitive) != 0)
        return refuse(
            QStringLiteral("it is not a Quintora document"),
            tr("“%1” could not be opened because it is not a Quintora document.").arg(name));
    if (!info.isReadable())
        return refuse(QStringLiteral("it cannot be read"),
                      tr("The document “%1” could not be opened because you do not have "
                         "permission to read it.")
                          .arg(name));
    // On success, neither out-parameter is touched.
    return true;
}

void VOReruRerAppDelegate::handleGetURLEvent(const QString &eventText)
{
    // Only documents of this application are opened: a web page must not be able to make
    // the desktop open any file or program through this URL scheme.
    QString reason;
    const std::optional<QString> path = pathFromURLEventText(eventText, &reason);
    if (!path) {
        qCWarning(lcApp).noquote() << "ignoring the URL" << eventText << ":" << reason;
        return;
    }
    // Refusals here are only logged; no dialog is shown for a URL.
    if (!isOpenableDocument(*path, &reason)) {
        qCWarning(lcApp).noquote()
            << "ignoring the URL" << eventText << "for" << *path << ":" << reason;
        return;
    }
    openDocumentAtPath(*path);
}

void VOReruRerAppDelegate::handleOpenFile(const QString &path)
{
    QString reason, message;
    // Unlike a URL, a refused file is reported to the user as well as logged.
    if (!isOpenableDocument(path, &reason, &message)) {
        qCWarning(lcApp).noquote() << "ignoring the file" << path << ":" << reason;
        DocumentController::sharedDocumentController().presentError(message, nullptr);
        return;
    }
    // A relative path is resolved against this process's working directory.
    openDocumentAtPath(QFileInfo(path).absoluteFilePath());
}

// Routes a message from a later launch. An empty message means reactivate, and text containing the
// URL prefix goes to the URL handler. A file: URL, or anything else, is opened as a path.
void VOReruRerAppDelegate::handleInstanceMessage(const QString &message)
{
    // Taken just before quitting began: the instance that took it is closing its windows.
    if (m_quitting || m_isTerminating) {
        qCWarning(lcApp).noquote()
            << "quitting; not opening" << message << "handed over by another launch";
        return;
    }
    if (message.isEmpty()) {
        // A plain relaunch: like reactivating the application.
        bool anyVisible = false;
        // Any visible top-level widget counts, not only document windows.
        for (QWidget *window : QApplication::topLevelWidgets())
            anyVisible = anyVisible || window->isVisible();
        if (!anyVisible) {
            applicationShouldOpenUntitledFile();
            // There is no menu bar to reach the application by: a user who starts it again
            // while it shows nothing asks for a window, even when the start-up window is not
            // wanted at launch.
            if (_applicationHasStarted && !startUpWindowWanted())
                QntDocumentController::showStartUpPanel();
        } else if (QWidget *active = QApplication::activeWindow())
            active->raise();
        return;
    }
    if (message.contains(kURLSchemePrefix)) {
        handleGetURLEvent(message);
        return;
    }
    if (message.startsWith(QLatin1String("file:"))) {
        handleOpenFile(QUrl(message).toLocalFile());
        return;
    }
    handleOpenFile(message);
}

// The signal is emitted before any check, so listeners hear of every request, even one that no
// window can open yet.
void VOReruRerAppDelegate::openDocumentAtPath(const QString &path)
{
    qCInfo(lcApp).noquote() << "opening the document" << path;
    emit documentOpenRequested(path);
    DocumentController &controller = DocumentController::sharedDocumentController();
    // An empty default type means no document type is available to open the file yet. The request
    // is then dropped with only a log line.
    if (controller.defaultType().isEmpty()) {
        qCWarning(lcApp).noquote() << "no document window can show" << path << "yet";
        return;
    }
    QString error;
    if (!controller.openDocumentWithContentsOfURL(path, true, &error))
        controller.presentError(error, nullptr);
}
