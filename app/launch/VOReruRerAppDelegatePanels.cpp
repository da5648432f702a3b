// VOReruRerAppDelegate: the shared panels, inspectors and editors the application shows.
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/window/QntDocumentConstants.h"
#include "app/undo/QntUndoInspector.h"
#include "app/panels/DIDizeZoziPrefsController.h"
#include "app/panels/VKLayersPaletteController.h"
#include "style/VKStyleInspector.h"
#include "style/VKStyleManagerDialog.h"
#include "app/panels/VKObjectInspector.h"
#include "app/panels/VKToolPalette.h"

#include "app/window/DIDizeZoziDocument.h"
#include "app/panels/QntPreferenceController.h"
#include "style/QntColorSchemeEditor.h"
#include "app/launch/QntDocumentController.h"
#include "app/panels/QntInfoPanelController.h"
#include "framework/model/VRDrawing.h"
#include "inspectors/QntElementModeInspector.h"
#include "inspectors/QntGroupModeInspector.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace {

// Hides the panel when it is on screen; false when it is not (one not made yet counts as hidden).
bool hideIfVisible(VRInspectorBase *panel)
{
    if (!panel || !panel->window() || !panel->window()->isVisible())
        return false;
    panel->window()->hide();
    return true;
}

} // namespace

void VOReruRerAppDelegate::showToolPalette()
{
    if (!hideIfVisible(mToolPalette))
        openToolPalette();
}

void VOReruRerAppDelegate::showObjectInspector()
{
    if (!hideIfVisible(mObjectInspector))
        openObjectInspector();
}

void VOReruRerAppDelegate::showUndoInspector()
{
    if (!hideIfVisible(mUndoInspector))
        openUndoInspector();
}

void VOReruRerAppDelegate::showLayersPalette()
{
    if (!hideIfVisible(mLayersController))
        openLayersPalette();
}

void VOReruRerAppDelegate::showStyleInspector()
{
    if (!hideIfVisible(mStyleInspector))
        openStyleInspector();
}

void VOReruRerAppDelegate::openStyleInspector()
{
    if (!mStyleInspector)
        mStyleInspector = new VKStyleInspector;
    mStyleInspector->showWindow();
}

void VOReruRerAppDelegate::showStyleManagerDialog()
{
    if (!mStyleManager)
        mStyleManager = new VKStyleManagerDialog;
    mStyleManager->showWindow();
}

void VOReruRerAppDelegate::showDrawingSwitches()
{
    if (mDrawingSwitches && mDrawingSwitches->isVisible()) {
        mDrawingSwitches->hide();
        return;
    }
    if (!mDrawingSwitches) {
        mDrawingSwitches = new DIDizeZoziPrefsController;
        mDrawingSwitches->setObjectName(QStringLiteral("drawingSwitches"));
    }
    // The boxes show the switches as they are now.
    mDrawingSwitches->awakeFromNib();
    mDrawingSwitches->show();
    mDrawingSwitches->raise();
    mDrawingSwitches->activateWindow();
}

void VOReruRerAppDelegate::openLayersPalette()
{
    if (!mLayersController)
        mLayersController = new VKLayersPaletteController;
    mLayersController->showWindow();
}

void VOReruRerAppDelegate::openObjectInspector()
{
    if (!mObjectInspector)
        mObjectInspector = new VKObjectInspector;
    mObjectInspector->showWindow();
}

void VOReruRerAppDelegate::openUndoInspector()
{
    if (!mUndoInspector)
        mUndoInspector = new QntUndoInspector;
    mUndoInspector->reloadData();
    mUndoInspector->showWindow();
}

void VOReruRerAppDelegate::giveApplicationKeysTo(QWidget *window)
{
    if (!window || window->property("qntApplicationKeys").toBool())
        return;
    window->setProperty("qntApplicationKeys", true);
    // A window without the File menu still answers its keys: quit, and save the document in
    // front.
    const auto add = [window](const QString &name, const QKeySequence &keys, auto act) {
        auto *action = new QAction(name, window);
        action->setObjectName(name);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, window, act);
        window->addAction(action);
    };
    const auto documentInFront = [] {
        return DocumentController::sharedDocumentController().currentDocument();
    };
    add(QStringLiteral("quitAction"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { terminate(); });
    add(QStringLiteral("saveAction"), QKeySequence(Qt::CTRL | Qt::Key_S), [documentInFront] {
        if (Document *document = documentInFront())
            document->save(document->windowForSheet());
    });
    add(QStringLiteral("saveAsAction"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [documentInFront] {
            if (Document *document = documentInFront())
                document->saveAs(document->windowForSheet());
        });
}

QntElementModeInspector *VOReruRerAppDelegate::elementModeInspector() const
{
    return mElementModeInspector;
}

void VOReruRerAppDelegate::openElementModeInspector()
{
    if (mElementModeInspector)
        return;
    mElementModeInspector = new QntElementModeInspector(QStringLiteral("ElementModeInspector"));
    // The document windows' contour section is made of the same controls as the inspector's
    // simple-style toolbar.
    DIDizeZoziDocument::setSectionViewFactory(
        DIDizeZoziDocument::Section::CustomElement, [](DIDizeZoziDocument &document) {
            return QntElementModeInspector::makeSimpleStyleSection(&document);
        });
}

QntPreferenceController *VOReruRerAppDelegate::initPrefsController(DIDizeZoziDocument *document)
{
    VRDrawing *drawing = document ? document->drawing() : nullptr;
    if (mPrefsController)
        mPrefsController->prepareDialogWithDrawing(drawing);
    else
        mPrefsController = new QntPreferenceController(drawing);
    return mPrefsController;
}

void VOReruRerAppDelegate::openPreferences()
{
    initPrefsController(qobject_cast<DIDizeZoziDocument *>(
        QntDocumentController::sharedDocumentController().currentDocument()));
    mPrefsController->showWindow();
}

void VOReruRerAppDelegate::showColorSchemeEditor()
{
    if (mColorSchemeEditor && mColorSchemeEditor->isVisible()) {
        mColorSchemeEditor->hide();
        return;
    }
    openColorSchemeEditor();
}

void VOReruRerAppDelegate::openColorSchemeEditor()
{
    if (!mColorSchemeEditor)
        mColorSchemeEditor = new QntColorSchemeEditor;
    mColorSchemeEditor->showWindow();
}

void VOReruRerAppDelegate::openInfoPanel(const Notification &notification)
{
    QntInfoPanelController::sharedController().openInfoPanel(notification);
}

void VOReruRerAppDelegate::hideInfoPanel(const Notification &notification)
{
    if (_infoPanel)
        _infoPanel->hide();
    QntInfoPanelController::sharedController().hideInfoPanel(notification);
}

void VOReruRerAppDelegate::openGroupModeInspector(const Notification &)
{
    if (!mGroupModeInspector)
        mGroupModeInspector = new QntGroupModeInspector;
    const QPointF point = mGroupModeInspector->positionParentWindow();
    mGroupModeInspector->createGroupModeInspectorAtPoint(point);
    mGroupModeInspector->showGroupModeInspector();
}

QntGroupModeInspector *VOReruRerAppDelegate::groupModeInspector() const
{
    return mGroupModeInspector;
}

void VOReruRerAppDelegate::openToolPalette()
{
    if (!mToolPalette)
        mToolPalette = new VKToolPalette;
    mToolPalette->showWindow();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, kQntToolPaletteIsVisible);
    defaults.synchronize();
    emit toolPaletteOpened();
}

void VOReruRerAppDelegate::hideToolPalette()
{
    // The palette records its own closing; putting it away for want of documents does not.
    if (mToolPalette && mToolPalette->window())
        mToolPalette->window()->hide();
    emit toolPaletteHidden();
}

void VOReruRerAppDelegate::hideLayersPalette()
{
    if (mLayersController && mLayersController->window())
        mLayersController->window()->hide();
    emit layersPaletteHidden();
}
