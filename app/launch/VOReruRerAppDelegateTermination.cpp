// VOReruRerAppDelegate: quitting, by the Quit command or by a termination signal.
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/window/DIDizeZoziDocument.h"
#include "app/common/QntConstants.h"
#include "framework/model/VRDrawing.h"
#include "platform/DocumentController.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "telemetry/TallyKit/TLYTallyController.h"
#include "telemetry/TallyKit/Tally.h"
#include "telemetry/platform/NotificationBus.h"

#include <QApplication>
#include <QDialog>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWidget>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

bool VOReruRerAppDelegate::applicationShouldTerminateAfterLastWindowClosed() const
{
    return false;
}

void VOReruRerAppDelegate::stopTakingLaunches()
{
    if (m_instanceServer && m_instanceServer->isListening()) {
        m_instanceServer->stopListening();
        qCInfo(lcApp) << "later launches start an instance of their own";
    }
}

void VOReruRerAppDelegate::applicationWillTerminate()
{
    stopTakingLaunches();
    setIsTerminating(true);
    tel::NotificationBus::defaultBus().post(TLYTallyController::kApplicationWillTerminate);
    // The last events reach their log before the process goes.
    Tally::waitUntilRecorded();
    VRDrawing::saveDefaults();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(DIDizeZoziDocument::defaultQualityModulation(),
                     kDIDizeZoziDefaultQualityModulationFlag);
    if (!defaults.synchronize())
        qCWarning(lcApp) << "the settings could not be written at termination";
    qCInfo(lcApp) << "terminated";
}

namespace {

// Closes every window on screen once, as quitting does, before the application's loop is told
// to end: Qt's own closing goes through every widget of the application again after each
// window it closes, which with a hundred document windows open took longer than a quit may.
// The active window goes last, so closing the others does not move the activation from window
// to window. Modal boxes are left to whoever dismisses them (their loops end on their own).
void closeWindowsForQuitting()
{
    QList<QPointer<QWidget>> windows;
    QWidget *active = QApplication::activeWindow();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != active)
            windows.append(window);
    if (active)
        windows.append(active);
    for (const QPointer<QWidget> &window : std::as_const(windows)) {
        // Closing one may take others with it.
        if (!window || !window->isVisible() || window->isModal()
            || window->windowType() == Qt::Desktop
            || window->testAttribute(Qt::WA_DontShowOnScreen))
            continue;
        window->close();
    }
}

} // namespace

bool VOReruRerAppDelegate::terminate()
{
    if (m_quitting)
        return true;
    if (!DocumentController::sharedDocumentController().reviewUnsavedDocuments(
            QApplication::activeWindow())) {
        // A termination signal that came while a question was up closed it: the signal quits,
        // keeping the unsaved changes; nobody cancelled.
        if (m_quitting) {
            qCInfo(lcApp) << "the quit question gave way to a termination signal";
            return true;
        }
        qCInfo(lcApp) << "quitting was cancelled";
        return false;
    }
    m_quitting = true;
    stopTakingLaunches();
    qCInfo(lcApp) << "quitting";
    // The documents left are saved (or were never edited): their windows just close.
    DocumentController &controller = DocumentController::sharedDocumentController();
    if (!controller.isTerminating())
        controller.prepareForTermination();
    closeWindowsForQuitting();
    QCoreApplication::quit();
    return true;
}

namespace {

// While the application quits by signal, every box or dialog that is up, or comes up later,
// is dismissed as if nobody answered: nobody is there to answer it.
class ModalWindowDismisser : public QObject
{
public:
    explicit ModalWindowDismisser(QObject *parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                dismiss(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                dismiss(widget);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void dismiss(QWidget *window)
    {
        if (!window->isModal())
            return;
        // Queued, so a box that is only being shown has its own loop running when it ends.
        if (auto *dialog = qobject_cast<QDialog *>(window))
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    }
};

} // namespace

void VOReruRerAppDelegate::terminateKeepingUnsavedChanges()
{
    // A launch meanwhile would hand its documents to an instance about to close them.
    stopTakingLaunches();
    // The recovery copies are written first; from then on closing a window asks nothing
    // and leaves its document's copy for the next launch.
    DocumentController &controller = DocumentController::sharedDocumentController();
    if (!controller.isTerminating()) {
        // Said as it is: a recovery copy that could not be written keeps nothing.
        const QStringList lost = controller.prepareForTermination();
        if (lost.isEmpty())
            qCInfo(lcApp) << "quitting; unsaved changes are kept for the next launch";
        else
            qCWarning(lcApp).noquote()
                << "quitting; the unsaved changes of" << lost.join(QStringLiteral(", "))
                << "could not be kept and are lost";
    } else {
        qCInfo(lcApp) << "quitting";
    }
    m_quitting = true;
    if (!m_modalWindowDismisser)
        m_modalWindowDismisser = new ModalWindowDismisser(this);
    // Quitting closes the windows as the Quit command does; leaving every event loop, the
    // nested ones of boxes too, ends it even where a window would not close. Before the
    // application's own loop runs (a box at launch) both do nothing: the queued call quits
    // as soon as that loop starts. Every later signal asks again.
    // The queued call must not outlive the loop it was meant for: run after the application's
    // loop has ended (an event processed on the way out), it would leave every later loop to
    // return at once.
    m_applicationLoopEnded = false;
    closeWindowsForQuitting();
    QCoreApplication::quit();
    QCoreApplication::exit(0);
    QTimer::singleShot(0, this, [this] {
        if (!m_applicationLoopEnded)
            QCoreApplication::exit(0);
    });
}

bool VOReruRerAppDelegate::isTerminating() const
{
    return m_isTerminating;
}

void VOReruRerAppDelegate::setIsTerminating(bool terminating)
{
    m_isTerminating = terminating;
}
