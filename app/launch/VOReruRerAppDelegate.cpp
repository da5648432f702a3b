// VOReruRerAppDelegate: the delegate's life, the objects shared by the whole application and
// what it tells about the system.
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/undo/QntUndoInspector.h"
#include "app/panels/DIDizeZoziPrefsController.h"
#include "app/panels/VKLayersPaletteController.h"
#include "style/VKStyleInspector.h"
#include "style/VKStyleManagerDialog.h"
#include "app/panels/VKObjectInspector.h"
#include "app/panels/VKToolPalette.h"

#include "app/window/DIDizeZoziDocument.h"
#include "app/panels/QXNews.h"
#include "app/panels/QntPreferenceController.h"
#include "app/panels/SUUpdater.h"
#include "style/QntColorSchemeEditor.h"
#include "app/common/QntUtils.h"
#include "connectors/QntConnectorModeInspector.h"
#include "inspectors/QntElementModeInspector.h"
#include "inspectors/QntGroupModeInspector.h"
#include "library/QntImagesBankController.h"
#include "platform/PropertyList.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcApp, "quintora.app")

namespace {

VOReruRerAppDelegate *g_delegate = nullptr;
QntConnectorModeInspector *g_connectorModeInspector = nullptr;
QntImagesBankController *g_imagesBankController = nullptr;

} // namespace

// Registration happens once per process because of the static flag; the constructor calls this
// too, so an earlier explicit call only moves the registration forward.
void VOReruRerAppDelegate::initialize()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerQntDefaults(UserDefaults::standardUserDefaults());
}

VOReruRerAppDelegate::VOReruRerAppDelegate(QObject *parent)
    : QObject(parent)
{
    // Defaults are registered before anything in this delegate can read a setting.
    initialize();
    _applicationHasStarted = false;
    mPrefsController = nullptr;
    // Only the first delegate becomes the shared one; a later instance is never returned by
    // sharedDelegate() and its destructor leaves the shared controllers alone.
    if (!g_delegate)
        g_delegate = this;
    // With no application object yet, no connection is made and m_applicationLoopEnded stays
    // false.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { m_applicationLoopEnded = true; });
}

// Teardown order: observer tokens, then the shared menus, then the section factory, then the
// panels, and last the process-wide controllers.
VOReruRerAppDelegate::~VOReruRerAppDelegate()
{
    m_observers.clear();
    // The menus have no parent window: every window's menu bar only shows them.
    delete m_notationsMenu.data();
    delete _menuItemAddImported.data();
    delete _menuItemAddUML.data();
    delete m_toolsMenu.data();
    delete mUserToolMenu.data();
    delete m_helpMenu.data();
    // The news service is detached only if it still points at this delegate, leaving another
    // delegate's registration intact.
    if (QXNews::sharedNews().delegate() == this)
        QXNews::sharedNews().setDelegate(nullptr);
    // The CustomElement section factory is reset before the inspector is deleted, and only when an
    // inspector was made.
    if (mElementModeInspector)
        DIDizeZoziDocument::setSectionViewFactory(DIDizeZoziDocument::Section::CustomElement, {});
    delete mElementModeInspector;
    delete mGroupModeInspector;
    delete mToolPalette;
    delete mObjectInspector;
    delete mUndoInspector;
    delete mLayersController;
    delete mPrefsController;
    delete mColorSchemeEditor;
    delete mStyleInspector;
    delete mStyleManager;
    delete mDrawingSwitches;
    // Only the shared delegate owns the connector inspector and the image bank controller; nulling
    // the globals makes later accessors answer null.
    if (g_delegate == this) {
        g_delegate = nullptr;
        delete g_connectorModeInspector;
        g_connectorModeInspector = nullptr;
        delete g_imagesBankController;
        g_imagesBankController = nullptr;
    }
}

VOReruRerAppDelegate *VOReruRerAppDelegate::sharedDelegate()
{
    return g_delegate;
}

void VOReruRerAppDelegate::setInstanceServer(SingleInstance *server)
{
    m_instanceServer = server;
}

bool VOReruRerAppDelegate::applicationHasStarted() const
{
    return _applicationHasStarted;
}

QntConnectorModeInspector *VOReruRerAppDelegate::sharedConnectorModeInspector()
{
    return g_connectorModeInspector;
}

QntImagesBankController *VOReruRerAppDelegate::sharedImagesBankController()
{
    return g_imagesBankController;
}

// Made on the first call; every later call answers the same controller.
QntImagesBankController *VOReruRerAppDelegate::madeImagesBankController()
{
    if (!g_imagesBankController)
        g_imagesBankController = new QntImagesBankController(QStringLiteral("QntImagesBank"));
    return g_imagesBankController;
}

void VOReruRerAppDelegate::openImageBankManager()
{
    madeImagesBankController();
    // The application keys go to the image bank window before it is shown.
    giveApplicationKeysTo(g_imagesBankController->window());
    g_imagesBankController->showWindow();
    // Pictures are loaded only while the controller has none, so reopening the window does not
    // browse again.
    if (!g_imagesBankController->images())
        g_imagesBankController->setupBrowsing();
}

void VOReruRerAppDelegate::openConnectorModeInspector()
{
    // This only makes the inspector once; it never shows it.
    if (!g_connectorModeInspector)
        g_connectorModeInspector =
            new QntConnectorModeInspector(QStringLiteral("QntConnectorModeInspector"));
}

bool VOReruRerAppDelegate::iCloudIsAvailable() const
{
    return false;
}

// Reads ProductVersion from the system version property list, or answers an empty string when the
// file is missing, does not parse, has no dictionary at its root, or holds no string under that
// key.
QString VOReruRerAppDelegate::OSVersion() const
{
    QFile file(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<QVariant> root = PropertyList::fromData(file.readAll());
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant version = root->toMap().value(QStringLiteral("ProductVersion"));
    return version.typeId() == QMetaType::QString ? version.toString() : QString();
}

bool VOReruRerAppDelegate::isAppSandboxed() const
{
    // No application sandbox exists here: exports write straight into the folder the user chose.
    return false;
}

void VOReruRerAppDelegate::checkForUpdatesAction()
{
    // The check is parented to the active window, which is null when no window of the application
    // is active.
    SUUpdater::sharedUpdater().checkForUpdates(QApplication::activeWindow());
}

QString VOReruRerAppDelegate::optionsForQXNews()
{
    // A fixed option string, the same on every call.
    return QStringLiteral("S");
}
