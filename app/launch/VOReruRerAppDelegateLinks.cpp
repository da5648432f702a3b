// VOReruRerAppDelegate: the Help menu's links to the web and mail, and the About box.
#include "app/launch/VOReruRerAppDelegate.h"

#include "framework/notations/QntNotation.h"
#include "platform/QntPaths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kFeedbackAddress = QStringLiteral("support@quintora.app");
const QString kFeedbackSubject = QStringLiteral("Quintora Feedback");

} // namespace

QUrl VOReruRerAppDelegate::helpPageURL()
{
    return QUrl(QStringLiteral("https://quintora.app/help"));
}

QUrl VOReruRerAppDelegate::productPageURL()
{
    return QUrl(QStringLiteral("https://quintora.app"));
}

QUrl VOReruRerAppDelegate::graffletopiaURL()
{
    return QUrl(QStringLiteral("https://www.graffletopia.com"));
}

QUrl VOReruRerAppDelegate::twitterURL()
{
    return QUrl(QStringLiteral("https://twitter.com/quintoraapp"));
}

QUrl VOReruRerAppDelegate::feedbackMailURL()
{
    // The address is percent-encoded with "@" kept as it is, and the subject fully, so a space
    // becomes "%20"; the text ends with a trailing "&". StrictMode makes a malformed text give an
    // invalid QUrl instead of one Qt has silently corrected.
    const QString text =
        QStringLiteral("mailto:%1?%2&")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(kFeedbackAddress, "@")),
                 QStringLiteral("SUBJECT=%1")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(kFeedbackSubject))));
    return QUrl(text, QUrl::StrictMode);
}

namespace {

VOReruRerAppDelegate::URLOpener &urlOpener()
{
    // A function-local static: the opener is made on first use, and setURLOpener() replaces it in
    // place for every later openURL().
    static VOReruRerAppDelegate::URLOpener opener = [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

} // namespace

QPointer<QMessageBox> VOReruRerAppDelegate::s_urlFailureAlert;
QPointer<QDialog> VOReruRerAppDelegate::s_aboutBox;

void VOReruRerAppDelegate::setURLOpener(URLOpener opener)
{
    // An empty opener puts the desktop-services default back, so openURL() always has something to
    // call.
    urlOpener() =
        opener ? std::move(opener) : [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

void VOReruRerAppDelegate::openURL(const QUrl &url)
{
    // The opener's result alone decides: true ends here, false logs the link and shows the alert
    // below.
    if (urlOpener()(url))
        return;
    qCWarning(lcApp).noquote() << "cannot open" << url.toString();
    // Without a browser, mail program or viewer the user is told instead of nothing happening.
    const QString what = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                         : url.scheme() == QLatin1String("mailto") ? url.path()
                                                                   : url.toString();
    const QString reason = url.scheme() == QLatin1String("mailto")
                               ? tr("No mail program is set up to write to %1.")
                           : url.isLocalFile() ? tr("No program is set up to show %1.")
                                               : tr("No web browser is set up to open %1.");
    reportLinkFailure(reason.arg(what));
}

void VOReruRerAppDelegate::reportLinkFailure(const QString &text)
{
    // At most one alert at a time: the last one goes before the next is made. The QPointer is null
    // once the user closed it (WA_DeleteOnClose deletes it), and deleting null does nothing.
    delete s_urlFailureAlert.data();
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("Cannot open the link"), text,
                                  QMessageBox::Ok, QApplication::activeWindow());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal over the active window when there is one, else application-modal; open()
    // returns at once instead of running a nested event loop as exec() would.
    alert->setWindowModality(alert->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    s_urlFailureAlert = alert;
    alert->open();
}

// Null whenever no alert is up, since closing deletes it and the QPointer clears itself.
QMessageBox *VOReruRerAppDelegate::urlFailureAlert()
{
    return s_urlFailureAlert;
}

void VOReruRerAppDelegate::gotoHelpPageAction()
{
    openURL(helpPageURL());
}

void VOReruRerAppDelegate::gotoProductPageAction()
{
    openURL(productPageURL());
}

void VOReruRerAppDelegate::gotoGraffletopiaAction()
{
    openURL(graffletopiaURL());
}

void VOReruRerAppDelegate::gotoTwitterAction()
{
    openURL(twitterURL());
}

void VOReruRerAppDelegate::gotoEmailForFeedbackAction()
{
    openURL(feedbackMailURL());
}

void VOReruRerAppDelegate::ciscoClipartReference()
{
    const QString path =
        QntPaths::bundleResourcesPath() + QStringLiteral("/Cisco_Icon_Library.pdf");
    // A missing reference is told through the same alert rather than handing a path that does not
    // exist to the opener.
    if (!QFileInfo::exists(path)) {
        qCWarning(lcApp).noquote() << "the Cisco icon reference is not installed:" << path;
        reportLinkFailure(tr("The Cisco icon reference is not installed."));
        return;
    }
    openURL(QUrl::fromLocalFile(path));
}

void VOReruRerAppDelegate::showAboutBox()
{
    // A second request brings the open box forward instead of making another; s_aboutBox is null
    // again once the box is closed and deleted.
    if (s_aboutBox) {
        s_aboutBox->raise();
        s_aboutBox->activateWindow();
        return;
    }
    auto *box = new QDialog(QApplication::activeWindow(),
                            Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("About Quintora"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(32, 24, 32, 16);
    layout->setSpacing(8);
    auto *name = new QLabel(tr("Quintora"), box);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont large = name->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.6);
    name->setFont(large);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    const QString version = QCoreApplication::applicationVersion();
    // With no application version set, the version line is left out and the box is only the name
    // and the button.
    if (!version.isEmpty()) {
        auto *shown = new QLabel(tr("Version %1").arg(version), box);
        shown->setObjectName(QStringLiteral("aboutVersion"));
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(shown, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(12);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    layout->addWidget(buttons);
    // Wide enough for the window manager's title bar to show the whole title beside its buttons.
    const QFontMetrics metrics(box->font());
    // The larger of three title widths and forty average characters: a 100-pixel title with
    // 7-pixel characters gives max(300, 280) = 300, then no narrower than the layout's own hint;
    // the height is fixed at the hint.
    const int wide = std::max(metrics.horizontalAdvance(box->windowTitle()) * 3,
                              metrics.averageCharWidth() * 40);
    const QSize hint = box->sizeHint();
    box->setFixedSize(std::max(hint.width(), wide), hint.height());
    s_aboutBox = box;
    box->show();
}

QDialog *VOReruRerAppDelegate::aboutBox()
{
    return s_aboutBox;
}

void VOReruRerAppDelegate::addElementToDB()
{
    QntNotation::loadAllToDB(false);
}
