// VKStyleInspector: the style under edit: taken from the selection, shown in the outline and in the
// pane of the selected renderer, and kept in step with the style's notifications.

#include "style/VKStyleInspector.h"

#include "app/sheets/VKBasicDialogController.h"
#include "platform/MenuAdditions.h"

#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/QntPathDecorator.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRCIFilterRastGroup.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRFillPattern.h"
#include "framework/styles/VRHatching.h"
#include "framework/styles/VRImageAdornment.h"
#include "framework/styles/VRPathDecorator.h"
#include "framework/styles/VRQuartzBlendRastGroup.h"
#include "framework/styles/VRRastGroup.h"
#include "framework/styles/VRRoughStroke.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStyleRegistry.h"
#include "framework/styles/VRTextAdornment.h"
#include "framework/styles/VRZigZagFill.h"
#include "framework/styles/VRZigZagStroke.h"
#include "framework/undo/VRUndoManager.h"
#include "style/VKDashEditor.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- style under edit ------------------------------------------------------------------------

void VKStyleInspector::setStyle(const VRStyleRef &style)
{
    if (style == mStyle)
        return;
    // Drops the token registered for the previous style before mStyle changes, so a null style
    // leaves no token held at all.
    m_styleToken.reset();
    mStyle = style;
    // The observer is registered for notifications sent by this style object only; styleChanged
    // checks the sender again before acting.
    if (mStyle)
        m_styleToken = NotificationCenter::defaultCenter().addObserver(
            kVRStyleDidChangeNotification, mStyle.get(),
            [this](const Notification &n) { styleChanged(n); });
    // Runs for a null style too, which empties and disables every control.
    updateUIForStyle();
}

void VKStyleInspector::updateUIForStyle()
{
    // Without the outline the window is not built yet; the code below uses the other widgets
    // without checks, so they must exist whenever mOutlineView does.
    if (!mOutlineView)
        return;
    // Cleared before the reload so that a renderer of the previous style never stays selected;
    // selectedRenderer returns null until a row is chosen below.
    mSelectedRendererRef.reset();
    reloadOutline();
    if (mStyle) {
        mOutlineView->expandAll();
        // The style remembers the last row picked in it; a row that no longer exists (say 5 when
        // the outline now has 3 rows) falls back to row 0 and the style's own pane.
        int row = mStyle->lastSelectedRowInInspector();
        if (row >= 0 && row < rowCount()) {
            selectRow(row);
            selectTabPaneForObject(itemAtRow(row));
        } else {
            // Row 0 is selected with m_updating raised, and the selected renderer and pane are
            // then set by hand instead of through selectTabPaneForObject.
            m_updating = true;
            selectRow(0);
            m_updating = false;
            // No stale pane of a renderer that has gone: the style's own pane.
            mSelectedRendererRef = mStyle->weak_from_this();
            showPane(GroupPane);
        }
        // The lock gates every editing control, but the lock box itself stays enabled so a locked
        // style can still be unlocked.
        const bool locked = mStyle->isLocked();
        mStyleLockCheckbox->setEnabled(true);
        mStyleSharedCheckbox->setChecked(mStyle->isStyleSharable());
        mStyleLockCheckbox->setChecked(locked);
        mStyleClientCountText->setText(tr("Clients: %1").arg(mStyle->countOfClients()));
        mStyleNameTextField->setText(mStyle->name());
        mAddRendererPopUpButton->setEnabled(!locked);
        mRemoveRendererButton->setEnabled(!locked);
        mStyleNameTextField->setEnabled(!locked);
        mStyleSharedCheckbox->setEnabled(!locked);
        const bool registered = mStyle->isStyleRegistered();
        // The add-to-library and remove-from-library buttons are always opposite, following
        // registration.
        mStyleRegisteredIndicatorText->setVisible(registered);
        mStyleAddToLibraryButton->setEnabled(!registered);
        mStyleRemoveFromLibraryButton->setEnabled(registered);
        mStyleCloneButton->setEnabled(true);
        mActionsPopUpButton->setEnabled(true);
        updateStylePreview();
        // Leaves before the branch below, which is reached only when there is no style.
        return;
    }
    // No style: every control is cleared and disabled, and the preview emptied.
    mOutlineView->clearSelection();
    mAddRendererPopUpButton->setEnabled(false);
    mRemoveRendererButton->setEnabled(false);
    mStyleNameTextField->setEnabled(false);
    mStyleNameTextField->setText(QString());
    mStyleSharedCheckbox->setEnabled(false);
    mStyleSharedCheckbox->setChecked(false);
    mStyleAddToLibraryButton->setEnabled(false);
    mStyleRemoveFromLibraryButton->setEnabled(false);
    mStyleCloneButton->setEnabled(false);
    mStyleLockCheckbox->setEnabled(false);
    mStyleLockCheckbox->setChecked(false);
    mStyleRegisteredIndicatorText->setVisible(false);
    mStyleClientCountText->setText(QString());
    mActionsPopUpButton->setEnabled(false);
    mStylePreviewImageWell->clear();
}

void VKStyleInspector::updateStylePreview()
{
    if (!mStylePreviewImageWell)
        return;
    if (!mStyle) {
        mStylePreviewImageWell->clear();
        return;
    }
    // The swatch is drawn at 128 by 128 and then scaled to the well less 4 pixels each way,
    // keeping its shape: a 100 by 60 well shows a 56 by 56 image.
    const QImage swatch = mStyle->styleSwatchWithSize(QSizeF(128, 128), -1);
    mStylePreviewImageWell->setPixmap(
        QPixmap::fromImage(swatch.scaled(mStylePreviewImageWell->size() - QSize(4, 4),
                                         Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

int VKStyleInspector::selectedPane() const
{
    // Before the tab view exists this reports NoStylePane.
    return mTabView ? mTabView->currentIndex() : NoStylePane;
}

void VKStyleInspector::showPane(int pane)
{
    if (mTabView)
        mTabView->setCurrentIndex(pane);
}

VRRendererRef VKStyleInspector::selectedRenderer() const
{
    // The renderer is held weakly, so one that has been released locks to null here.
    VRRendererRef renderer = mSelectedRendererRef.lock();
    if (!renderer || !mStyle)
        return nullptr;
    // Another inspector may have taken it out of the style meanwhile.
    if (renderer.get() != mStyle.get() && renderer->style() != mStyle.get())
        return nullptr;
    return renderer;
}

void VKStyleInspector::selectTabPaneForObject(VRRasterizer *renderer)
{
    if (!mTabView)
        return;
    // Kept weakly so that a later styleChanged can reopen this renderer's pane through
    // selectedRenderer.
    if (renderer)
        mSelectedRendererRef = renderer->weak_from_this();
    else
        mSelectedRendererRef.reset();
    if (!renderer) {
        showPane(NoStylePane);
        return;
    }
    // The first matching kind wins, so the effect and blend groups must be tested before the plain
    // VRRastGroup; a renderer matching none of these kinds gets NoStylePane.
    if (renderer->isKindOf<VRStroke>()) {
        updateSettingsForStroke(static_cast<VRStroke *>(renderer));
        showPane(StrokePane);
    } else if (renderer->isKindOf<VRFill>()) {
        updateSettingsForFill(static_cast<VRFill *>(renderer));
        showPane(FillPane);
    } else if (renderer->isKindOf<VRCIFilterRastGroup>()) {
        updateSettingsForCoreImageEffect(static_cast<VRCIFilterRastGroup *>(renderer));
        showPane(EffectPane);
    } else if (renderer->isKindOf<VRQuartzBlendRastGroup>()) {
        updateSettingsForBlendEffect(static_cast<VRQuartzBlendRastGroup *>(renderer));
        showPane(BlendPane);
    } else if (renderer->isKindOf<VRRastGroup>()) {
        // A plain group has no settings pane of its own here; only the preview is refreshed.
        updateStylePreview();
        showPane(GroupPane);
    } else if (renderer->isKindOf<VRImageAdornment>()) {
        updateSettingsForImage(static_cast<VRImageAdornment *>(renderer));
        showPane(ImagePane);
    } else if (renderer->isKindOf<VRHatching>()) {
        updateSettingsForHatch(static_cast<VRHatching *>(renderer));
        showPane(HatchPane);
    } else if (renderer->isKindOf<VRTextAdornment>()) {
        updateSettingsForTextLabel(static_cast<VRTextAdornment *>(renderer));
        showPane(TextPane);
    } else if (renderer->isKindOf<VRPathDecorator>()) {
        updateSettingsForPathDecorator(static_cast<VRPathDecorator *>(renderer));
        showPane(DecoratorPane);
    } else {
        showPane(NoStylePane);
    }
}

// ---- selection road --------------------------------------------------------------------------

void VKStyleInspector::redisplayContentForSelection(const VRObjectList &selection)
{
    if (!mTabView)
        return;
    // With nothing selected there is no style to edit.
    if (selection.isEmpty()) {
        setStyle(nullptr);
        showPane(NoStylePane);
        return;
    }
    if (selection.size() == 1) {
        const VRObjectRef &object = selection.first();
        // Tables, connectors and objects without an editable style get no style pane.
        if (!object || object->isKindOf<QntElementTable>() || object->isKindOf<QntConnector>()
            || !object->editableStyle()) {
            setStyle(nullptr);
            showPane(NoStylePane);
            return;
        }
        setStyle(object->editableStyle());
        // setStyle returns early when the style is unchanged, so the remembered row is applied
        // again here; unlike updateUIForStyle, a negative or out-of-range row shows the group pane
        // without selecting row 0.
        const int row = mStyle->lastSelectedRowInInspector();
        if (row < 0) {
            showPane(GroupPane);
        } else if (row < rowCount()) {
            m_updating = true;
            selectRow(row);
            m_updating = false;
            selectTabPaneForObject(itemAtRow(row));
        } else {
            showPane(GroupPane);
        }
        // Refreshed even when the style did not change, since the number of clients can change
        // while the style stays the same.
        mStyleClientCountText->setText(tr("Clients: %1").arg(mStyle->countOfClients()));
        return;
    }
    // All selected objects must share one non-null style: A and B with style S and C without a
    // style gives the mixed pane, and so does a first object without a style, because then common
    // stays null.
    VRStyleRef common;
    for (const VRObjectRef &object : selection) {
        const VRStyleRef style = object ? object->editableStyle() : nullptr;
        if (!common)
            common = style;
        if (!style || style != common) {
            setStyle(nullptr);
            showPane(MixedStylesPane);
            return;
        }
    }
    // A shared style opens on its own row and the group pane, whatever row it last remembered.
    setStyle(common);
    m_updating = true;
    selectRow(0);
    m_updating = false;
    mSelectedRendererRef = common->weak_from_this();
    showPane(GroupPane);
    mStyleClientCountText->setText(tr("Clients: %1").arg(mStyle->countOfClients()));
}

// ---- notifications ---------------------------------------------------------------------------

void VKStyleInspector::styleChanged(const Notification &notification)
{
    // Notifications about any other style are ignored.
    if (!mStyle || notification.object != mStyle.get())
        return;
    // If the selected renderer still belongs to the style, only its pane is refreshed; otherwise
    // the whole inspector is rebuilt from the style.
    if (const VRRendererRef renderer = selectedRenderer()) {
        selectTabPaneForObject(renderer.get());
    } else {
        updateUIForStyle();
    }
    // The outline and preview are refreshed in either case, since the change may have added,
    // removed or altered renderers.
    reloadOutline();
    updateStylePreview();
    // Guarded because the window may not be built yet.
    if (mStyleClientCountText)
        mStyleClientCountText->setText(tr("Clients: %1").arg(mStyle->countOfClients()));
}

void VKStyleInspector::styleAttached(const Notification &notification)
{
    if (!mStyle)
        return;
    // Only a swap away from the style under edit matters; style changes on other objects are
    // ignored.
    const VRStyleRef old = notification.userInfo.value(kVRDrawableOldStyleKey).value<VRStyleRef>();
    if (old != mStyle)
        return;
    // Follows the object: later in this turn the object holds its new style.
    setStyle(notification.userInfo.value(kVRDrawableNewStyleKey).value<VRStyleRef>());
}

void VKStyleInspector::styleRegistered(const Notification &)
{
    // The library pop-up is refreshed on every registration, while the indicator and buttons need
    // a style and a built window.
    populatePopUpButtonWithLibraryStyles();
    if (mStyle && mStyleRegisteredIndicatorText) {
        const bool registered = mStyle->isStyleRegistered();
        mStyleRegisteredIndicatorText->setVisible(registered);
        mStyleAddToLibraryButton->setEnabled(!registered);
        mStyleRemoveFromLibraryButton->setEnabled(registered);
    }
}
