/*
 * Shows one lazily built translucent panel per process, holding a word-wrapped message, a "Don't
 * show again" box and a close button. openInfoPanel returns at once while help messages are off.
 * Otherwise it sets the text from the notification, sizes the label to that text, and works out a
 * target frame on the bottom edge of the current document window, moved off the notification's
 * avoid rectangle when one is given. The panel is then placed one panel-height lower and slid up
 * into place. Closing stops any slide and hides the panel. The check box writes the help-messages
 * default that openInfoPanel reads first.
 */
#include "app/panels/QntInfoPanelController.h"

#include "app/common/Geometrics.h"
#include "app/common/QntConstants.h"
#include "app/panels/TransparentPanel.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>

namespace {

constexpr int kPanelWidth = 420;
constexpr int kMargin = 12;
// 420 − 2 × 12 − 24 = 372. The label spans x 12 to 384, clear of the close button at x 398 to 416.
constexpr int kTextWidth = kPanelWidth - 2 * kMargin - 24;

} // namespace

QntInfoPanelController &QntInfoPanelController::sharedController()
{
    // Function-local static, so it is created on the first call and reused after that. Its parent
    // is the application instance.
    static QntInfoPanelController *controller =
        new QntInfoPanelController(QCoreApplication::instance());
    return *controller;
}

QntInfoPanelController::QntInfoPanelController(QObject *parent)
    : QObject(parent)
{
}

void QntInfoPanelController::buildPanel()
{
    // Built on the first opening only; later openings reuse the same widgets.
    if (_infoPanel)
        return;
    auto *panel = new TransparentPanel;
    panel->setObjectName(QStringLiteral("infoPanel"));
    panel->resize(kPanelWidth, 80);
    _infoPanelText = new QLabel(panel);
    _infoPanelText->setObjectName(QStringLiteral("infoPanelText"));
    _infoPanelText->setWordWrap(true);
    // Plain text, so markup in a message is shown as it is written and not interpreted.
    _infoPanelText->setTextFormat(Qt::PlainText);
    _infoPanelText->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    _infoPanelDontShowCheckbox =
        new QCheckBox(QCoreApplication::translate("InfoPanel", "Don't show again"), panel);
    _infoPanelDontShowCheckbox->setStyleSheet(QStringLiteral("QCheckBox { color: #dddddd; }"));
    auto *close = new QToolButton(panel);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setStyleSheet(
        QStringLiteral("QToolButton { color: white; border: none; font-size: 14px; }"));
    close->setGeometry(kPanelWidth - 22, 4, 18, 18);
    connect(close, &QToolButton::clicked, this, &QntInfoPanelController::closeInfoPanel);
    connect(_infoPanelDontShowCheckbox.data(), &QCheckBox::toggled, this,
            &QntInfoPanelController::dontShowAgainInfoPanel);
    _infoPanel = panel;
}

QRect QntInfoPanelController::finalFrame(const QRect &documentWindowFrame, int panelWidth,
                                         int textHeight, int margin)
{
    const int checkboxHeight = 22;
    // Reserves 22 pixels for the check box row under the text. Example: text height 40 and margin
    // 12 give 24 + 40 + 22 = 86.
    const int height = 2 * margin + textHeight + checkboxHeight;
    // Centred on the document window, standing on its bottom edge.
    return QRect(documentWindowFrame.x() + documentWindowFrame.width() / 2 - panelWidth / 2,
                 documentWindowFrame.y() + documentWindowFrame.height() - height, panelWidth,
                 height);
}

void QntInfoPanelController::openInfoPanel(const Notification &notification)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(QntDisplayHelpMessagesKey))
        return;
    buildPanel();
    {
        // Without the blocker, resetting a checked box would emit toggled and run
        // dontShowAgainInfoPanel, rewriting the help-messages default.
        const QSignalBlocker blocker(_infoPanelDontShowCheckbox.data());
        _infoPanelDontShowCheckbox->setChecked(false);
    }
    const QString message = notification.userInfo.value(QStringLiteral("msg")).toString();
    _infoPanelText->setText(message);
    // Measured at the label's width and rounded up, so the last wrapped line is never cut off.
    const int textHeight =
        int(std::ceil(Geometrics::heightForWidth(message, kTextWidth, _infoPanelText->font())));
    _infoPanelText->setGeometry(kMargin, kMargin, kTextWidth, textHeight);
    // Placed 2 pixels below the text and 20 high, inside the 22-pixel row that finalFrame
    // reserves.
    _infoPanelDontShowCheckbox->setGeometry(kMargin, kMargin + textHeight + 2, kTextWidth, 20);

    Document *document = DocumentController::sharedDocumentController().currentDocument();
    QWidget *window = document ? document->windowForSheet() : nullptr;
    // With no current document the frame is an empty rectangle at the origin. Example: a text
    // height of 40 then gives a target of (−210, −86, 420, 86).
    const QRect windowFrame = window ? window->frameGeometry() : QRect();
    QRect target = finalFrame(windowFrame, kPanelWidth, textHeight, kMargin);
    const QRect avoid = notification.userInfo.value(QStringLiteral("avoidRect")).toRect();
    if (!avoid.isEmpty()) {
        // No screen under the avoid rectangle's centre gives an empty rectangle, and frameAvoiding
        // then ignores the screen check.
        const QScreen *screen = QGuiApplication::screenAt(avoid.center());
        target = frameAvoiding(target, windowFrame, avoid,
                               screen ? screen->availableGeometry() : QRect());
    }
    // Starts exactly one panel-height below the target, so the slide moves it straight up by its
    // own height.
    _infoPanel->setGeometry(target.translated(0, target.height()));
    _infoPanel->show();
    _infoPanel->raise();
    // A running slide is stopped first. DeleteWhenStopped makes the stop delete it, and the
    // QPointer turns null.
    if (m_slide)
        m_slide->stop();
    m_slide = new QPropertyAnimation(_infoPanel.data(), "geometry", this);
    m_slide->setDuration(200);
    m_slide->setStartValue(_infoPanel->geometry());
    m_slide->setEndValue(target);
    m_slide->start(QAbstractAnimation::DeleteWhenStopped);
    _infoPanel->redisplay();
}

QRect QntInfoPanelController::frameAvoiding(const QRect &frame, const QRect &documentWindowFrame,
                                            const QRect &avoid, const QRect &screen)
{
    constexpr int gap = 8;
    // Nothing to avoid, or no overlap, leaves the frame unchanged.
    if (avoid.isEmpty() || !frame.intersects(avoid))
        return frame;
    const auto fits = [&](const QRect &r) {
        return !r.intersects(avoid) && (screen.isEmpty() || screen.contains(r));
    };
    // Candidates are tried in order: near the document window's top, just above the avoided
    // rectangle, then just below it. Example: an avoid rectangle with top 500 and height 60 has
    // bottom 559, which gives "above" a bottom of 492 and "below" a top of 567.
    QRect top = frame;
    top.moveTop(documentWindowFrame.y() + 40);
    QRect above = frame;
    above.moveBottom(avoid.top() - gap);
    QRect below = frame;
    below.moveTop(avoid.bottom() + gap);
    for (const QRect &candidate : {top, above, below}) {
        if (fits(candidate))
            return candidate;
    }
    // No room on this screen: at least off the bar.
    return above;
}

// The notification's contents are not used.
void QntInfoPanelController::hideInfoPanel(const Notification &)
{
    closeInfoPanel();
}

void QntInfoPanelController::closeInfoPanel()
{
    if (m_slide)
        m_slide->stop();
    if (_infoPanel)
        _infoPanel->hide();
}

void QntInfoPanelController::dontShowAgainInfoPanel(bool checked)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Stored inverted: checking the box turns help messages off, and unchecking turns them back
    // on. It is written through to storage at once.
    defaults.setBool(!checked, QntDisplayHelpMessagesKey);
    defaults.synchronize();
}

TransparentPanel *QntInfoPanelController::panel() const
{
    return _infoPanel;
}

QLabel *QntInfoPanelController::textView() const
{
    return _infoPanelText;
}
