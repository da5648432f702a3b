// VOReruRerAppDelegate: the application's menus and the notations added from them.
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/window/DIDizeZoziDocument.h"
#include "app/window/QntDocumentCommands.h"
#include "app/panels/QXNews.h"
#include "app/launch/QntCrashReporting.h"
#include "framework/base/VRConstants.h"
#include "framework/notations/QntNotation.h"
#include "framework/view/QntConnectorTool.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "platform/BackgroundWork.h"
#include "platform/DocumentController.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

// Rebuilds the All Tools menu from the registered drawing tools. It does nothing while the menu
// does not exist or holds no items. It also runs each time the menu opens, so the list picks up
// titles that arrive after a tool is registered.
void VOReruRerAppDelegate::drawingToolRegistrationNote(const Notification &)
{
    QMenu *menu = mUserToolMenu.data();
    if (!menu || menu->actions().isEmpty())
        return;
    // The actions are copied first because removeAction changes menu->actions(). Items whose
    // parent is the menu are deleted; actions owned by anything else are only detached.
    const QList<QAction *> old = menu->actions();
    for (qsizetype i = old.size() - 1; i >= 0; --i) {
        menu->removeAction(old.at(i));
        if (old.at(i)->parent() == menu)
            delete old.at(i);
    }
    // Listed by title, as users know the tools; the item keeps the registered name.
    struct Entry {
        QString title;
        QString name;
    };
    std::vector<Entry> entries;
    for (const QString &name : VRDrawingTool::toolNames()) {
        const VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(name);
        const QString title = tool ? tool->title() : QString();
        // A tool with no title, or a name with no tool behind it, is listed under its registered
        // name.
        entries.push_back({title.isEmpty() ? name : title, name});
    }
    // localeAwareCompare orders titles the way the user's locale expects rather than by code
    // point. stable_sort keeps registration order among equal titles.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return QString::localeAwareCompare(a.title, b.title) < 0;
    });
    for (const Entry &entry : entries) {
        QAction *item = menu->addAction(entry.title);
        // The text is only for display; the registered name travels to selectDrawingTool in the
        // item's data.
        item->setData(entry.name);
        connect(item, &QAction::triggered, this, [this, item] { selectDrawingTool(item); });
    }
}

void VOReruRerAppDelegate::toolChangedNotification(const Notification &)
{
    // The user-tool menu follows the current tool once the application's menus exist.
}

// Builds the Add Imported submenu on the first call and returns the same menu afterwards. It has
// no parent, and addMenu does not take ownership, so closing a window that shows it does not
// delete it.
QMenu *VOReruRerAppDelegate::importedMenu()
{
    if (!_menuItemAddImported) {
        _menuItemAddImported = new QMenu(tr("Add Imported"));
        _menuItemAddImported->setObjectName(QStringLiteral("menuItemAddImported"));
        // Stencils are imported and deleted while the application runs: the menu is filled
        // afresh whenever it opens.
        connect(_menuItemAddImported, &QMenu::aboutToShow, this,
                &VOReruRerAppDelegate::populateImportedMenu);
    }
    return _menuItemAddImported;
}

QMenu *VOReruRerAppDelegate::umlMenu()
{
    if (!_menuItemAddUML) {
        _menuItemAddUML = new QMenu(tr("Add UML"));
        _menuItemAddUML->setObjectName(QStringLiteral("menuItemAddUML"));
        // As with Add Imported, the UML list is rebuilt from the current notations each time the
        // menu opens.
        connect(_menuItemAddUML, &QMenu::aboutToShow, this, &VOReruRerAppDelegate::populateUMLMenu);
    }
    return _menuItemAddUML;
}

QMenu *VOReruRerAppDelegate::toolsMenu()
{
    if (!m_toolsMenu) {
        m_toolsMenu = new QMenu(tr("&Tools"));
        m_toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
        // This action is the menu's entry in a menu bar, so hiding it hides the whole Tools menu
        // there.
        _toolsMenuItem = m_toolsMenu->menuAction();
        _smartPolylineMenuItem = m_toolsMenu->addAction(tr("Smart Polyline Connector"));
        _smartPolylineMenuItem->setObjectName(QStringLiteral("smartPolylineMenuItem"));
        _smartOrthogonalMenuItem = m_toolsMenu->addAction(tr("Smart Orthogonal Connector"));
        _smartOrthogonalMenuItem->setObjectName(QStringLiteral("smartOrthogonalMenuItem"));
        const std::pair<QAction *, int> smart[] = {
            {_smartPolylineMenuItem.data(), kSmartPolylineRouting},
            {_smartOrthogonalMenuItem.data(), kSmartOrthogonalRouting}};
        // The init-capture copies the routing value, because a structured binding cannot be
        // captured directly before C++20. Each item then selects its own routing.
        for (const auto &[item, routing] : smart) {
            item->setCheckable(true);
            connect(item, &QAction::triggered, this,
                    [this, routing = routing] { selectSmartConnectorTool(routing); });
        }
        // The check marks show the routing new connectors get.
        connect(m_toolsMenu, &QMenu::aboutToShow, this, [this] {
            // The routing is read on every opening, so the marks follow changes made anywhere. A
            // routing that matches neither constant leaves both items unchecked.
            const int routing = QntConnectorTool::routingForNewConnectors();
            _smartPolylineMenuItem->setChecked(routing == kSmartPolylineRouting);
            _smartOrthogonalMenuItem->setChecked(routing == kSmartOrthogonalRouting);
        });
        m_toolsMenu->addSeparator();
        // userToolMenu() builds All Tools here if it does not yet exist, filling it from the
        // registered tools.
        m_toolsMenu->addMenu(userToolMenu());
        // Shown once the launch has finished.
        for (QAction *item : {_toolsMenuItem.data(), _smartPolylineMenuItem.data(),
                              _smartOrthogonalMenuItem.data()})
            item->setVisible(_applicationHasStarted);
    }
    return m_toolsMenu;
}

// The routing is stored globally first, so the connector tool activated next creates connectors
// with it. With no document window, the registered connector tool is set directly. With neither a
// window nor that tool, only the routing changes.
void VOReruRerAppDelegate::selectSmartConnectorTool(int routing)
{
    QntConnectorTool::setRoutingForNewConnectors(routing);
    auto *document = qobject_cast<DIDizeZoziDocument *>(
        DocumentController::sharedDocumentController().currentDocument());
    if (document) {
        document->commands()->connectorToolAction(QStringLiteral("ConnectorToolItemId"), sender());
    } else if (VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(kVRQntConnectorToolName)) {
        tool->set();
    }
}

// Creates All Tools once. The disabled placeholder keeps the menu non-empty, because
// drawingToolRegistrationNote skips an empty menu.
QMenu *VOReruRerAppDelegate::userToolMenu()
{
    if (!mUserToolMenu) {
        mUserToolMenu = new QMenu(tr("All Tools"));
        mUserToolMenu->setObjectName(QStringLiteral("userToolMenu"));
        // Stands in until the first tool registration fills the menu.
        mUserToolMenu->addAction(tr("No Tools"))->setEnabled(false);
        // This first fill replaces the placeholder with the registered tools; with none
        // registered, the menu is left empty.
        drawingToolRegistrationNote(Notification{});
        // Titles may arrive after a tool was registered: the menu is filled afresh on opening.
        connect(mUserToolMenu, &QMenu::aboutToShow, this,
                [this] { drawingToolRegistrationNote(Notification{}); });
    }
    return mUserToolMenu;
}

namespace {

// The bar's menu of that name; null when it has none.
QMenu *menuOfBar(QMenuBar *menuBar, const QString &name)
{
    // Only the bar's top-level menus are searched, and the first whose objectName matches wins. A
    // menu nested inside another is not found.
    for (QAction *action : menuBar->actions()) {
        if (action->menu() && action->menu()->objectName() == name)
            return action->menu();
    }
    return nullptr;
}

// An item that finds the application's delegate when chosen, so it outlives the delegate that
// put it in a window kept for the whole process (the start-up window).
QAction *addDelegateItem(QMenu *menu, const QString &title, const char *name,
                         void (VOReruRerAppDelegate::*command)())
{
    // The menu, not the delegate, is the connection's context. The item therefore keeps working
    // after the delegate that added it is gone, and stops only with the menu. If no shared
    // delegate exists when the item is chosen, nothing happens.
    QAction *item = menu->addAction(title, menu, [command] {
        if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
            (delegate->*command)();
    });
    // installApplicationMenus looks up this object name so it does not add the same items twice.
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace

QMenu *VOReruRerAppDelegate::helpMenu()
{
    if (!m_helpMenu) {
        // Its items use this delegate as connection context, so they stop acting if the delegate
        // is destroyed.
        m_helpMenu = new QMenu(tr("&Help"));
        m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
        m_helpMenu->addAction(tr("Quintora Help"), this, &VOReruRerAppDelegate::gotoHelpPageAction)
            ->setObjectName(QStringLiteral("helpPageAction"));
        m_helpMenu->addAction(tr("Quintora Website"), this,
                              &VOReruRerAppDelegate::gotoProductPageAction);
        m_helpMenu->addAction(tr("Graffletopia Stencils"), this,
                              &VOReruRerAppDelegate::gotoGraffletopiaAction);
        m_helpMenu->addAction(tr("Quintora on Twitter"), this,
                              &VOReruRerAppDelegate::gotoTwitterAction);
        m_helpMenu->addAction(tr("Cisco Icon Reference"), this,
                              &VOReruRerAppDelegate::ciscoClipartReference);
        m_helpMenu->addSeparator();
        m_helpMenu->addAction(tr("Send Feedback…"), this,
                              &VOReruRerAppDelegate::gotoEmailForFeedbackAction);
        m_helpMenu->addSeparator();
        _checkNewsMenuItem = m_helpMenu->addAction(tr("Check for News…"), this,
                                                   [] { QXNews::sharedNews().checkNews(); });
        _checkNewsMenuItem->setObjectName(QStringLiteral("checkNewsAction"));
        _menuItemCheckForUpdates = m_helpMenu->addAction(
            tr("Check for Updates…"), this, &VOReruRerAppDelegate::checkForUpdatesAction);
        _menuItemCheckForUpdates->setObjectName(QStringLiteral("checkForUpdatesAction"));
        m_helpMenu->addSeparator();
        // The crash-reporting submenu is parented to Help and refreshed each time Help opens. The
        // submenu is the connection's context, so the refresh ends if the submenu is destroyed.
        QMenu *crashReporting = QntCrashReporting::makeMenu(m_helpMenu);
        m_helpMenu->addMenu(crashReporting);
        connect(m_helpMenu.data(), &QMenu::aboutToShow, crashReporting,
                [crashReporting] { QntCrashReporting::updateMenu(crashReporting); });
        m_helpMenu->addSeparator();
        QAction *about =
            m_helpMenu->addAction(tr("About Quintora"), this, &VOReruRerAppDelegate::showAboutBox);
        about->setObjectName(QStringLiteral("aboutAction"));
        // AboutRole lets Qt move the item into the platform's application menu where one exists,
        // as on macOS.
        about->setMenuRole(QAction::AboutRole);
    }
    return m_helpMenu;
}

// Adds the application-wide items and menus to a window's menu bar. It can be called repeatedly
// for the same bar, because each addition is guarded by an object name or by checking the bar's
// actions.
void VOReruRerAppDelegate::installApplicationMenus(QMenuBar *menuBar, ApplicationMenus menus)
{
    if (!menuBar)
        return;
    // Preferences at the foot of the window's Edit menu, the application's own editors and
    // libraries at the foot of its Window menu: none of them needs a drawing.
    QMenu *edit = menuOfBar(menuBar, QStringLiteral("editMenu"));
    // A preferencesAction already present means this bar was handled before. The Edit menu is only
    // extended, never created, so a bar without an editMenu gets no Preferences item.
    if (edit && !edit->findChild<QAction *>(QStringLiteral("preferencesAction"))) {
        // The separator is skipped on an empty menu, so the menu does not start with a line.
        if (!edit->isEmpty())
            edit->addSeparator();
        QAction *preferences = addDelegateItem(edit, tr("Preferences…"), "preferencesAction",
                                               &VOReruRerAppDelegate::openPreferences);
        // Qt maps Ctrl to Command on macOS, which gives the usual Command-comma shortcut there.
        preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        preferences->setMenuRole(QAction::PreferencesRole);
    }
    QMenu *panels = menuOfBar(menuBar, QStringLiteral("panelsMenu"));
    // styleManagerAction stands for all four items, since they are added together.
    if (panels && !panels->findChild<QAction *>(QStringLiteral("styleManagerAction"))) {
        if (!panels->isEmpty())
            panels->addSeparator();
        addDelegateItem(panels, tr("Style &Manager"), "styleManagerAction",
                        &VOReruRerAppDelegate::showStyleManagerDialog);
        addDelegateItem(panels, tr("&Image Bank"), "imageBankAction",
                        &VOReruRerAppDelegate::openImageBankManager);
        addDelegateItem(panels, tr("Colour Scheme &Editor"), "colorSchemeEditorAction",
                        &VOReruRerAppDelegate::showColorSchemeEditor);
        addDelegateItem(panels, tr("&Drawing Switches"), "drawingSwitchesAction",
                        &VOReruRerAppDelegate::showDrawingSwitches);
    }
    // A menu already on the bar is not added again, which lets the same shared menu object be
    // offered to any number of bars.
    const auto addOnce = [menuBar](QMenu *menu) {
        if (!menuBar->actions().contains(menu->menuAction()))
            menuBar->addMenu(menu);
    };
    // Notations and Tools appear only on drawing windows' bars. The Notations menu is built once
    // and shared, holding the two lazily built submenus.
    if (menus == ApplicationMenus::ForDrawing) {
        if (!m_notationsMenu) {
            m_notationsMenu = new QMenu(tr("&Notations"));
            m_notationsMenu->setObjectName(QStringLiteral("notationsMenu"));
            m_notationsMenu->addMenu(importedMenu());
            m_notationsMenu->addMenu(umlMenu());
        }
        addOnce(m_notationsMenu);
        addOnce(toolsMenu());
    }
    // Last, also when a delegate made after the window's first showing brings its own.
    addOnce(helpMenu());
}

void VOReruRerAppDelegate::populateImportedMenu()
{
    populateNotationMenu(importedMenu(), QStringLiteral("Imported"), false);
}

void VOReruRerAppDelegate::populateUMLMenu()
{
    populateNotationMenu(umlMenu(), QStringLiteral("UML"), true);
}

// Empties the menu and refills it from QntNotation::notations(). Only notations whose path
// contains word (case-sensitively) and ends in ".db" are listed. For example, ".../UML/Class.db"
// passes for "UML", while ".../uml/Class.db" and ".../UML/Class.DB" do not.
void VOReruRerAppDelegate::populateNotationMenu(QMenu *menu, const QString &word, bool uml)
{
    // actions() is re-read on each pass because removal changes it; only items the menu owns are
    // deleted.
    while (!menu->actions().isEmpty()) {
        QAction *item = menu->actions().constFirst();
        menu->removeAction(item);
        if (item->parent() == menu)
            delete item;
    }
    for (const QVariantMap &notation : QntNotation::notations()) {
        const QString path = notation.value(QStringLiteral("notationPath")).toString();
        if (!path.contains(word, Qt::CaseSensitive) || !path.endsWith(QLatin1String(".db")))
            continue;
        // completeBaseName strips only the last suffix, so "Network.Shapes.db" gives
        // "Network.Shapes".
        const QString title =
            QFileInfo(notation.value(QStringLiteral("notationName")).toString()).completeBaseName();
        QAction *item = menu->addAction(title);
        // The path is read back from the data when the item is chosen; the title becomes the key
        // passed to finishCopying.
        item->setData(path);
        connect(item, &QAction::triggered, this,
                [this, item, uml] { addNotationIntoCurrentDocument(item, uml); });
    }
}

void VOReruRerAppDelegate::addImportedIntoCurrentDocument(QAction *sender)
{
    addNotationIntoCurrentDocument(sender, false);
}

void VOReruRerAppDelegate::addUMLIntoCurrentDocument(QAction *sender)
{
    addNotationIntoCurrentDocument(sender, true);
}

// Counts copies started by addNotationIntoCurrentDocument whose finishCopying has not yet run.
int VOReruRerAppDelegate::notationCopiesInProgress() const
{
    return m_copiesInProgress;
}

void VOReruRerAppDelegate::addNotationIntoCurrentDocument(QAction *sender, bool uml)
{
    // The document is taken now: switching windows during the copy must not send the shapes
    // elsewhere. Without a document there is nothing to copy into.
    auto *document = qobject_cast<DIDizeZoziDocument *>(
        DocumentController::sharedDocumentController().currentDocument());
    // A null item also ends here; in both cases no panel opens and the counter stays unchanged.
    if (!document || !sender)
        return;
    const QString path = sender->data().toString();
    const QString key = sender->text();

    auto *panel = new QDialog(document->windowForSheet());
    panel->setObjectName(QStringLiteral("progressPanel"));
    // The panel is modal to the document's window when there is one, otherwise to the whole
    // application.
    panel->setWindowModality(document->windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(panel);
    auto *label = new QLabel(tr("Adding “%1”…").arg(key), panel);
    auto *indicator = new QProgressBar(panel);
    // A 0..0 range makes QProgressBar show a busy indicator instead of a percentage.
    indicator->setRange(0, 0);
    layout->addWidget(label);
    layout->addWidget(indicator);
    _progressPanel = panel;
    _progressPanelLabel = label;
    _progressPanelIndicator = indicator;
    panel->open();
    // Balanced by the decrement at the start of finishCopying.
    ++m_copiesInProgress;

    // These QPointers become null if the document, panel or delegate is destroyed before the copy
    // ends; finishCopying and the checks below rely on that.
    QPointer<DIDizeZoziDocument> target(document);
    QPointer<QWidget> progress(panel);
    QPointer<VOReruRerAppDelegate> self(this);
    const auto copy = [self, target, progress, path, key, uml] {
        VRObjectList elements;
        {
            // A notation that cannot be read gives an empty list.
            QntNotation notation(path);
            const QList<QntElementRecord> records =
                uml ? notation.allElementsAsPrototypesList() : notation.importedElementsList();
            for (const QntElementRecord &record : records) {
                // Records without a prototype are dropped, so the list can be shorter than the
                // records read.
                if (record.prototype)
                    elements.append(record.prototype);
            }
        }
        // Without the delegate there is nothing to hand the elements to, and finishCopying is not
        // called.
        if (!self)
            return;
        // Blocking while on a thread of its own: it keeps what it read until that is taken.
        QMetaObject::invokeMethod(
            self.data(),
            [self, target, progress, key, elements, uml] {
                // When copy() runs inline the call is direct, because a blocking queued call on
                // the receiver's own thread would deadlock. self is checked again here in case the
                // delegate went away before the call ran.
                if (self)
                    self->finishCopying(target.data(), key, elements, uml, progress.data());
            },
            QThread::currentThread() == self->thread() ? Qt::DirectConnection
                                                       : Qt::BlockingQueuedConnection);
    };
    // With no thread to spare, the notation is read here, the progress panel up meanwhile.
    if (!BackgroundWork::startDetached(copy))
        copy();
}

// Runs on the delegate's thread. It applies the elements when the document still has a drawing,
// removes the panel, and always emits notationCopyFinished, with a null document if the document
// was closed.
void VOReruRerAppDelegate::finishCopying(DIDizeZoziDocument *document, const QString &key,
                                         const VRObjectList &elements, bool uml,
                                         QWidget *progressPanel)
{
    --m_copiesInProgress;
    // The document may have been closed while its notation was read.
    if (document && document->drawing()) {
        // UML notations register their extra notations before the elements are set.
        if (uml)
            document->drawing()->registerExtraNotations();
        document->drawing()->setImportedElements(elements, key);
        document->loadNotationElements();
    }
    if (progressPanel) {
        progressPanel->hide();
        // deleteLater defers destruction to the event loop, so nothing still running in this call
        // sees a deleted panel.
        progressPanel->deleteLater();
    }
    emit notationCopyFinished(document, key);
}

// Hands the chosen item to the current drawing document's main view. Nothing happens without a
// drawing document or a main view.
void VOReruRerAppDelegate::selectDrawingTool(QAction *sender)
{
    auto *document = qobject_cast<VRDrawingDocument *>(
        DocumentController::sharedDocumentController().currentDocument());
    if (document && document->mainView())
        document->mainView()->selectDrawingTool(sender);
}

void VOReruRerAppDelegate::setHiddenSwitchSequenceDiagramMenuItem(bool hidden)
{
    // Both setters do nothing while the sequence-diagram item does not exist.
    if (_switchSequenceDiagramMenuItem)
        _switchSequenceDiagramMenuItem->setVisible(!hidden);
}

void VOReruRerAppDelegate::setHiddenSwitchSequenceDiagramMenuItemTitle(const QString &title)
{
    if (_switchSequenceDiagramMenuItem)
        _switchSequenceDiagramMenuItem->setText(title);
}
