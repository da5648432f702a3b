/*
 * Ties the crash kit to the application. install hands the kit a delegate whose permission prompt
 * is a modal message box and whose note of an earlier launch's report goes to the log, and it
 * forwards the application's active state. makeMenu builds the submenu's commands, each tagged
 * with a property naming what it needs. updateMenu reads Availability::current, which asks the kit
 * and usage analytics, and enables each tagged command or disables it with whyNot's reason as its
 * tooltip. crashInWorkerThread runs a write through a null pointer on a BackgroundWork thread and
 * waits for it.
 */
#include "app/launch/QntCrashReporting.h"

#include "platform/BackgroundWork.h"
#include "telemetry/crash/FLTReport.h"
#include "telemetry/crash/Faultline.h"
#include "telemetry/TallyKit/Tally.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeZone>

Q_LOGGING_CATEGORY(lcCrashReporting, "quintora.crashreporting")

namespace {

int *volatile g_nowhere = nullptr; // volatile: the store below must happen

// noinline keeps this function a frame of its own on the worker's stack rather than folding it
// into the caller.
__attribute__((noinline)) void writeThroughNullOnWorkerThread()
{
    *g_nowhere = 1;
    // The memory clobber is a compiler barrier, so the store cannot be moved past the end of the
    // function or dropped as dead.
    asm volatile("" ::: "memory");
}

// Runs the box modally and calls completion exactly once, before returning, with the answer mapped
// from the clicked button; the Always Send button exists only when texts.alwaysSend is set.
void askToSend(const FLTPromptTexts &texts, std::function<void(FLTPromptAnswer)> completion)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(QString::fromStdString(texts.title));
    box.setInformativeText(QString::fromStdString(texts.message));
    QPushButton *send = box.addButton(QString::fromStdString(texts.send), QMessageBox::AcceptRole);
    QPushButton *always =
        texts.alwaysSend
            ? box.addButton(QString::fromStdString(*texts.alwaysSend), QMessageBox::YesRole)
            : nullptr;
    QPushButton *cancel =
        box.addButton(QString::fromStdString(texts.cancel), QMessageBox::RejectRole);
    // Return picks Send and Escape picks Cancel, so closing the box by Escape answers DoNotSend.
    box.setDefaultButton(send);
    box.setEscapeButton(cancel);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    // Without the `always &&` guard, a null clickedButton would equal the null `always` pointer
    // when there is no Always Send button, and the answer would be AlwaysSend.
    if (clicked == send)
        completion(FLTPromptAnswer::Send);
    else if (always && clicked == always)
        completion(FLTPromptAnswer::AlwaysSend);
    else
        completion(FLTPromptAnswer::DoNotSend);
}

// A missing value gives "unknown"; otherwise ISO 8601 in UTC, so 0 gives "1970-01-01T00:00:00Z".
QString dateText(const std::optional<std::int64_t> &seconds)
{
    if (!seconds)
        return QStringLiteral("unknown");
    return QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::utc()).toString(Qt::ISODate);
}

// Every report an earlier launch left goes to the diagnostics log, with what it says of that
// launch; it is read-only here, the kit decides about sending it.
void noteEarlierReport(const std::shared_ptr<FLTReport> &report)
{
    // The first arg call fills %1 to %8 with strings, where a missing field becomes "?", and the
    // second fills %9 with the number of custom keys.
    const QString text =
        QStringLiteral(
            "Report %1 of an earlier launch: %2, version %3 (%4), started %5, crashed %6, "
            "on %7 (%8), %9 custom keys")
            .arg(QString::fromStdString(report->identifier()),
                 report->isCrash() ? QStringLiteral("a crash") : QStringLiteral("recorded errors"),
                 QString::fromStdString(report->bundleShortVersionString().value_or("?")),
                 QString::fromStdString(report->bundleVersion().value_or("?")),
                 dateText(report->dateCreated()), dateText(report->crashedOnDate()),
                 QString::fromStdString(report->OSVersion().value_or("?")),
                 QString::fromStdString(report->OSBuildVersion().value_or("?")))
            .arg(report->customKeys().size());
    // noquote writes the text without the quotes and escapes that the stream would otherwise add
    // to a QString.
    qCInfo(lcCrashReporting).noquote() << text;
}

} // namespace

void QntCrashReporting::install()
{
    auto delegate = std::make_shared<FaultlineDelegate>();
    delegate->permissionPrompt = askToSend;
    delegate->didDetectReportForLastExecution = noteEarlierReport;
    Faultline::sharedInstance().setDelegate(delegate);
    // The cast fails when there is no application object or it is only a QCoreApplication; the
    // active state is then not followed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                         [](Qt::ApplicationState state) {
                             // Only ApplicationActive counts as active; Inactive, Hidden and
                             // Suspended all report false.
                             Faultline::sharedInstance().applicationActiveStateChanged(
                                 state == Qt::ApplicationActive);
                         });
}

namespace {

// What a command of the submenu needs to work; updateMenu enables it only while the kit does that.
enum class Needs { Values, Errors, Events, Crashes };
// Commands without this property are left alone by updateMenu, and so are separators.
constexpr const char *kNeedsProperty = "qntCrashReportingNeeds";

// With the menu as context, the command is dropped when the menu is destroyed. The need is stored
// as an int so that it fits in a QVariant.
QAction *addCommand(QMenu *menu, const QString &text, const char *name, Needs needs,
                    std::function<void()> command)
{
    QAction *action = menu->addAction(text, menu, std::move(command));
    action->setObjectName(QLatin1String(name));
    action->setProperty(kNeedsProperty, static_cast<int>(needs));
    return action;
}

// Why a command does nothing in `state`, or an empty text when it works.
QString whyNot(Needs needs, const QntCrashReporting::Availability &state)
{
    const QString off =
        QntCrashReporting::tr("Crash reporting is switched off: nothing is recorded.");
    switch (needs) {
    case Needs::Values: return state.values ? QString() : off;
    case Needs::Errors:
        // Errors also depend on values, and that check comes first: with values off and errors on,
        // the tooltip gives the general switched-off text.
        if (!state.values)
            return off;
        return state.errors
                   ? QString()
                   : QntCrashReporting::tr("Error reporting is switched off by the settings.");
    case Needs::Events:
        return state.events ? QString() : QntCrashReporting::tr("Usage analytics is not running.");
    case Needs::Crashes:
        if (!state.values)
            return QntCrashReporting::tr(
                "Crash reporting is switched off: a crash would not be recorded.");
        return state.crashes ? QString()
                             : QntCrashReporting::tr("The crash handlers are not installed (a "
                                                     "debugger is attached): a crash would not be "
                                                     "recorded.");
    }
    // This is reached only for a value outside the four enumerators.
    return QString();
}

} // namespace

QMenu *QntCrashReporting::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(tr("Crash Reporting"), parent);
    menu->setObjectName(QStringLiteral("crashReportingMenu"));
    menu->setToolTipsVisible(true);
    addCommand(menu, tr("Set User Identifier…"), "setUserIdentifierAction", Needs::Values, [menu] {
        bool ok = false;
        const QString identifier =
            QInputDialog::getText(menu->parentWidget(), tr("User Identifier"),
                                  tr("The identifier that crash reports of this session carry:"),
                                  QLineEdit::Normal, QString(), &ok);
        // Cancelling leaves the identifier as it was, but an accepted empty text is still set.
        if (ok)
            Faultline::sharedInstance().setUserIdentifier(identifier.toStdString());
    });
    addCommand(menu, tr("Set Custom Key…"), "setCustomKeyAction", Needs::Values, [menu] {
        bool ok = false;
        const QString key = QInputDialog::getText(menu->parentWidget(), tr("Custom Key"),
                                                  tr("Key:"), QLineEdit::Normal, QString(), &ok);
        // A cancelled or empty key ends the command before the value is asked for.
        if (!ok || key.isEmpty())
            return;
        const QString value =
            QInputDialog::getText(menu->parentWidget(), tr("Custom Key"),
                                  tr("Value of “%1”:").arg(key), QLineEdit::Normal, QString(), &ok);
        if (ok)
            Faultline::sharedInstance().setObjectValue(value.toStdString(), key.toStdString());
    });
    addCommand(menu, tr("Log Test Event"), "logTestEventAction", Needs::Events, [] {
        Faultline::logEvent("quintora_test_event", {{"source", "help_menu"}});
    });
    addCommand(menu, tr("Record Test Error"), "recordTestErrorAction", Needs::Errors, [] {
        FLTError error;
        error.domain = "org.quintora.test";
        error.code = 1;
        error.userInfo = {{"NSLocalizedDescription", "A test error recorded from the Help menu"}};
        Faultline::sharedInstance().recordError(error);
    });
    menu->addSeparator();
    addCommand(menu, tr("Test Crash"), "testCrashAction", Needs::Crashes,
               [] { Faultline::crash(); });
    addCommand(menu, tr("Test Exception"), "testExceptionAction", Needs::Crashes,
               [] { Faultline::throwException(); });
    addCommand(menu, tr("Test Crash in Worker Thread"), "testWorkerCrashAction", Needs::Crashes,
               [menu] {
                   if (!crashInWorkerThread())
                       QMessageBox::warning(menu->parentWidget(), tr("Test Crash in Worker Thread"),
                                            tr("No thread could be made for the test crash."));
               });
    // The commands start in the current state; call updateMenu again whenever the kit's state
    // changes.
    updateMenu(menu);
    return menu;
}

QntCrashReporting::Availability QntCrashReporting::Availability::current()
{
    const Faultline &kit = Faultline::sharedInstance();
    Availability state;
    state.kitStarted = kit.isFaultlineStarted();
    state.values = kit.recordsValues();
    state.errors = kit.recordsErrors();
    state.crashes = kit.recordsCrashes();
    state.events = Tally::sharedInstance().tallyController() != nullptr;
    return state;
}

void QntCrashReporting::updateMenu(QMenu *menu)
{
    updateMenu(menu, Availability::current());
}

void QntCrashReporting::updateMenu(QMenu *menu, const Availability &state)
{
    if (!menu)
        return;
    // The whole submenu is hidden while the kit has not started, but its commands are still
    // updated so that they are right when it shows.
    menu->menuAction()->setVisible(state.kitStarted);
    for (QAction *action : menu->actions()) {
        const QVariant needs = action->property(kNeedsProperty);
        if (!needs.isValid())
            continue;
        // For example, Crashes with values on and crashes off gives the debugger text, and the
        // command is disabled.
        const QString reason = whyNot(static_cast<Needs>(needs.toInt()), state);
        action->setEnabled(reason.isEmpty());
        action->setToolTip(reason); // empty: the command's own text
    }
}

bool QntCrashReporting::crashInWorkerThread()
{
    qCWarning(lcCrashReporting) << "test crash in a worker thread";
    BackgroundWork worker;
    if (!worker.start(writeThroughNullOnWorkerThread)) {
        qCWarning(lcCrashReporting) << "no thread could be made for the test crash";
        return false;
    }
    // The menu command stays blocked here while the worker's write faults, so the crash happens
    // with the main thread parked in wait; true is returned only if the worker returns.
    worker.wait();
    return true;
}
