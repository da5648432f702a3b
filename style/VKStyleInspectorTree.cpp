// VKStyleInspector: changes to the renderer tree: adding, removing, duplicating, copying, pasting,
// enabling and moving renderers, by menu and by drag and drop, and which of them the menus allow.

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

// ---- tree actions ----------------------------------------------------------------------------

void VKStyleInspector::addRendererElementAction(int tag)
{
    // Nothing is added to a locked style or when there is no style.
    if (!mStyle || mStyle->isLocked())
        return;
    VRRendererRef renderer;
    // The tag picks the kind of renderer; an unknown tag adds nothing.
    switch (tag) {
    case AddStroke: renderer = std::make_shared<VRStroke>(); break;
    case AddFill: renderer = std::make_shared<VRFill>(); break;
    case AddGroup: renderer = std::make_shared<VRRastGroup>(); break;
    case AddImage: renderer = std::make_shared<VRImageAdornment>(); break;
    case AddEffect: renderer = std::make_shared<VRCIFilterRastGroup>(); break;
    case AddText: renderer = std::make_shared<VRTextAdornment>(); break;
    case AddHatch: renderer = std::make_shared<VRHatching>(); break;
    case AddArrowStroke: {
        auto arrow = std::make_shared<VRArrowStroke>();
        // The arrow starts as wide as the style's widest stroke, but never below 1: a widest
        // stroke of 0.5 gives 1.0, and one of 3 gives 3.
        arrow->setWidth(std::max(mStyle->maxStrokeWidth(), 1.0));
        renderer = arrow;
        break;
    }
    case AddPathDecorator: renderer = std::make_shared<VRPathDecorator>(); break;
    case AddFillPattern: renderer = std::make_shared<VRFillPattern>(); break;
    case AddBlend: renderer = std::make_shared<VRQuartzBlendRastGroup>(); break;
    case AddZigZagStroke: renderer = std::make_shared<VRZigZagStroke>(); break;
    case AddZigZagFill: renderer = std::make_shared<VRZigZagFill>(); break;
    case AddRoughStroke: renderer = std::make_shared<VRRoughStroke>(); break;
    case AddElementDecorator: {
        // The element needs the drawing's current notation path, so nothing is added without a
        // target drawing.
        VRDrawing *drawing = targetDrawing();
        if (!drawing)
            return;
        // If the fixed element id does not yield a QntElement, the user hears a beep and nothing
        // is added.
        const VRObjectRef object =
            QntElement::createWithElementId(QStringLiteral("e52"), drawing->currentNotationPath());
        auto element = std::dynamic_pointer_cast<QntElement>(object);
        if (!element) {
            QApplication::beep();
            return;
        }
        // The element takes its original size only when that size is valid and not empty;
        // otherwise its size stays as created.
        if (element->originalSize().isValid() && !element->originalSize().isEmpty())
            element->setSize(element->originalSize());
        renderer = std::make_shared<QntPathDecorator>(element);
        break;
    }
    default: return;
    }
    addAndSelectNewRenderer(renderer);
    setActionName(QStringLiteral("Add Style Component"));
}

void VKStyleInspector::addAndSelectNewRenderer(const VRRendererRef &renderer)
{
    if (!mStyle || !renderer)
        return;
    // The new renderer goes into the selected group, or into the container of a selected leaf, or
    // else into the style itself: with a stroke inside group G selected, it lands in G.
    VRRastGroup *target = mStyle.get();
    if (VRRasterizer *item = itemAtRow(selectedRow())) {
        if (item->isKindOf<VRRastGroup>())
            target = static_cast<VRRastGroup *>(item);
        else if (item->container())
            target = item->container();
    }
    // Cleared before the edit so that anything reading selectedRenderer during the change rebuilds
    // from the style rather than from an old renderer.
    mSelectedRendererRef.reset();
    // The mutation is bracketed by the before and after notifications so that clients of the style
    // see it as one change.
    mStyle->notifyClientsBeforeChange();
    target->addRenderer(renderer);
    mStyle->notifyClientsAfterChange();
    reloadOutline();
    // The row is looked up only after the reload; a renderer not shown gives -1 and the selection
    // is left as it is.
    const int row = rowForItem(renderer.get());
    if (row >= 0)
        selectRow(row);
}

void VKStyleInspector::removeRendererElementAction()
{
    if (!mStyle || mStyle->isLocked())
        return;
    VRRasterizer *item = itemAtRow(selectedRow());
    // The style itself and items without a container cannot be removed.
    if (!item || item == mStyle.get() || !item->container())
        return;
    VRRastGroup *container = item->container();
    mSelectedRendererRef.reset();
    mStyle->notifyClientsBeforeChange();
    container->removeRenderer(item);
    mStyle->notifyClientsAfterChange();
    reloadOutline();
    // Selection moves to the removed item's former container.
    const int row = rowForItem(container);
    if (row >= 0)
        selectRow(row);
    setActionName(QStringLiteral("Delete Style Component"));
}

void VKStyleInspector::duplicateRendererElementAction()
{
    if (!mStyle || mStyle->isLocked())
        return;
    VRRasterizer *item = itemAtRow(selectedRow());
    if (!item || item == mStyle.get())
        return;
    // A renderer that cannot copy itself yields null, and nothing is added.
    const VRRendererRef copy = item->copy();
    if (!copy)
        return;
    // The copy follows the target rule of addAndSelectNewRenderer: a duplicated leaf lands in its
    // own container, but a duplicated group lands inside the original group.
    addAndSelectNewRenderer(copy);
    setActionName(QStringLiteral("Duplicate Style Component"));
}

void VKStyleInspector::copyRendererElementAction()
{
    // Copying has no lock check: a locked style can still be copied from.
    VRRasterizer *item = itemAtRow(selectedRow());
    if (!item || item == mStyle.get())
        return;
    auto *data = new QMimeData;
    item->copyToPasteboard(data);
    // The clipboard takes ownership of the QMimeData.
    QGuiApplication::clipboard()->setMimeData(data);
}

void VKStyleInspector::pasteRendererElementAction()
{
    if (!mStyle || mStyle->isLocked())
        return;
    const VRRendererRef renderer =
        VRRasterizer::rasterizerFromPasteboard(QGuiApplication::clipboard()->mimeData());
    // A clipboard without a renderer in it gives a beep and no change.
    if (!renderer) {
        QApplication::beep();
        return;
    }
    addAndSelectNewRenderer(renderer);
    setActionName(QStringLiteral("Paste Style Component"));
}

bool VKStyleInspector::validateAction(const QString &action) const
{
    VRRasterizer *item = itemAtRow(selectedRow());
    // True only when a row is selected and it is not the style's own row.
    const bool renderer = item && item != mStyle.get();
    const bool locked = mStyle && mStyle->isLocked();
    if (action == QLatin1String("copy"))
        return renderer;
    if (action == QLatin1String("duplicate") || action == QLatin1String("remove"))
        return renderer && !locked;
    if (action == QLatin1String("paste")) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Pasting needs an unlocked style and clipboard data in the rasterizer format.
        return mStyle && !locked && data && data->hasFormat(kVRRasterizerPasteboardType);
    }
    if (action == QLatin1String("removeTextAttributes"))
        return mStyle && !locked && mStyle->hasTextAttributes();
    // Any action not named above is always allowed.
    return true;
}

void VKStyleInspector::validateMenus()
{
    // The five menu items are expected to exist together whenever m_copyItem does.
    if (m_copyItem) {
        m_copyItem->setEnabled(validateAction(QStringLiteral("copy")));
        m_pasteItem->setEnabled(validateAction(QStringLiteral("paste")));
        m_duplicateItem->setEnabled(validateAction(QStringLiteral("duplicate")));
        m_removeItem->setEnabled(validateAction(QStringLiteral("remove")));
        m_removeTextAttributesItem->setEnabled(
            validateAction(QStringLiteral("removeTextAttributes")));
    }
    if (m_libraryMenu) {
        // Only library items whose data equals the style's unique key are checked; with no style,
        // no item is checked.
        const QString key = mStyle ? mStyle->uniqueKey() : QString();
        for (QAction *category : m_libraryMenu->actions()) {
            if (!category->menu())
                continue;
            for (QAction *item : category->menu()->actions()) {
                item->setCheckable(true);
                item->setChecked(!key.isEmpty() && item->data().toString() == key);
            }
        }
    }
}

void VKStyleInspector::setEnabledAction(VRRasterizer *renderer, bool enabled)
{
    if (!renderer || !mStyle || mStyle->isLocked())
        return;
    // The change goes through the key-value setter rather than a direct setter.
    renderer->setValueForKey(enabled, QStringLiteral("enabled"));
}

// ---- drag and drop ---------------------------------------------------------------------------

bool VKStyleInspector::validateDrop(const VRRasterizer *item, const VRRasterizer *target) const
{
    // Refused for a locked style, a missing item or target, and the style itself as the item.
    if (!mStyle || mStyle->isLocked() || !item || item == mStyle.get() || !target)
        return false;
    // Only groups can take a drop.
    if (!target->isKindOf<VRRastGroup>())
        return false;
    // Both must be in this style, and a group cannot go into itself.
    if (item->style() != mStyle.get()
        || (target != mStyle.get() && target->style() != mStyle.get()))
        return false;
    // Walks up from the target through its containers; dropping group G onto its child H finds G
    // on the way up and is refused.
    for (const VRRasterizer *node = target; node; node = node->container()) {
        if (node == item)
            return false;
    }
    return true;
}

bool VKStyleInspector::acceptDrop(VRRasterizer *item, VRRasterizer *target, int childIndex)
{
    if (!validateDrop(item, target))
        return false;
    // validateDrop has already checked that the target is a VRRastGroup.
    auto *group = static_cast<VRRastGroup *>(target);
    if (childIndex < 0)
        childIndex = 0;
    // Holds the item alive while it is out of its old container.
    const VRRendererRef kept = item->shared_from_this();
    // An item already in the target group is reordered, not moved.
    const int from = group->indexOfRenderer(item);
    if (from >= 0) {
        // The drop index counts the rows before the item's removal.
        int to = from < childIndex ? childIndex - 1 : childIndex;
        to = std::clamp(to, 0, group->countOfRenderList() - 1);
        if (to == from)
            return false;
        mStyle->notifyClientsBeforeChange();
        group->moveRendererAtIndex(from, to);
        mStyle->notifyClientsAfterChange();
        reloadOutline();
        // Rows change after the reload, so the moved item's row is looked up again.
        selectRow(0);
        selectRow(rowForItem(item));
        setActionName(QStringLiteral("Reorder Style Component"));
        return true;
    }
    // Moving between groups: the item is taken out of its old container, appended to the target,
    // then moved from the end to the drop index, which is clamped to the last index. A target of 3
    // children with index 5 leaves the item last at 3.
    mStyle->notifyClientsBeforeChange();
    if (VRRastGroup *old = item->container())
        old->removeRenderer(item);
    group->addRenderer(kept);
    group->moveRendererAtIndex(group->countOfRenderList() - 1,
                               std::clamp(childIndex, 0, group->countOfRenderList() - 1));
    mStyle->notifyClientsAfterChange();
    reloadOutline();
    selectRow(0);
    selectRow(rowForItem(item));
    setActionName(QStringLiteral("Move Style Component To Group"));
    return true;
}
