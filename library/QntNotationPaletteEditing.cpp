// QntNotationPalette: drops onto the palette (new and replaced Custom shapes, reordering),
// deletion, renaming and double-click insertion.
#include "library/QntNotationPalette.h"

#include "library/QntImagesBankController.h"
#include "library/QntNotationSubGroupItem.h"
#include "library/QntNotationSubgroup.h"
#include "library/QntOutlineView.h"
#include "library/ShapeImageCell.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/base/VRUniqueID.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntText.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRObjectCreationTool.h"
#include "framework/view/VRToolRegistry.h"
#include "platform/NotificationCenter.h"

#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

namespace {

// Casts the item's drawing tool to a creation tool and returns null for a null item or any other
// tool kind. Every prototype lookup in this file goes through it, so an item without a creation
// tool counts as having no shape.
VRObjectCreationTool *creationTool(const QntNotationSubGroupItem *item)
{
    return item ? dynamic_cast<VRObjectCreationTool *>(item->drawingTool()) : nullptr;
}

// The item's prototype object, or null when the item, its creation tool or the tool's prototype is
// missing. Callers treat null as "nothing to rename, delete or insert".
VRObjectRef prototypeOf(const QntNotationSubGroupItem *item)
{
    VRObjectCreationTool *tool = creationTool(item);
    return tool ? tool->prototype() : nullptr;
}

} // namespace

// ---- lookups ---------------------------------------------------------------------------------

std::shared_ptr<QntNotationSubGroupItem>
QntNotationPalette::itemRef(const QntNotationSubGroupItem *item) const
{
    // Finds the owning shared pointer for a raw item by scanning every child of every group in
    // _notationSubgroups. An item of a group outside that list gives null, which leaves the weak
    // clicked and replace references empty.
    if (!item)
        return nullptr;
    for (const GroupRef &group : _notationSubgroups)
        for (const auto &child : group->children())
            if (child.get() == item)
                return child;
    return nullptr;
}

// Looks in _notationSubgroups first, then falls back to m_subgroupCustom, so the Custom group
// resolves even when the list does not hold it, as a retargeted top-level drop needs.
QntNotationPalette::GroupRef QntNotationPalette::groupRef(const QntNotationSubgroup *group) const
{
    for (const GroupRef &candidate : _notationSubgroups)
        if (candidate.get() == group)
            return candidate;
    if (m_subgroupCustom && m_subgroupCustom.get() == group)
        return m_subgroupCustom;
    return nullptr;
}

// Matches rows by the item pointer stored under ShapeImageCell::itemRole. It only searches one
// level below the top-level group rows and costs one comparison per shape row.
QTreeWidgetItem *QntNotationPalette::rowForItem(const QntNotationSubGroupItem *item) const
{
    for (int i = 0; i < _notationOutline->topLevelItemCount(); ++i) {
        QTreeWidgetItem *groupRow = _notationOutline->topLevelItem(i);
        for (int j = 0; j < groupRow->childCount(); ++j)
            if (groupRow->child(j)->data(0, ShapeImageCell::itemRole).value<quintptr>()
                == quintptr(item))
                return groupRow->child(j);
    }
    return nullptr;
}

// Only top-level rows are compared, by the group pointer stored under ShapeImageCell::groupRole.
QTreeWidgetItem *QntNotationPalette::rowForGroup(const QntNotationSubgroup *group) const
{
    for (int i = 0; i < _notationOutline->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = _notationOutline->topLevelItem(i);
        if (row->data(0, ShapeImageCell::groupRole).value<quintptr>() == quintptr(group))
            return row;
    }
    return nullptr;
}

// Prefers the group's own notation file when it has a path and that notation is valid. Otherwise,
// and for a null group, it falls back to the drawing's current notation, or an empty reference
// without a drawing.
QntNotationRef QntNotationPalette::notationOfGroup(const QntNotationSubgroup *group) const
{
    if (group && !group->notationPath().isEmpty()) {
        QntNotationRef notation = QntNotation::notationWithPath(group->notationPath());
        if (notation && notation->isValid())
            return notation;
    }
    VRDrawing *d = drawing();
    return d ? d->currentNotation() : QntNotationRef();
}

// ---- drops -----------------------------------------------------------------------------------

QntNotationPalette::DropTarget QntNotationPalette::dropTargetAt(QPoint point) const
{
    // The default target (no group, no item, childIndex -1) means the top level. It is also
    // returned for a row that is neither a group nor a shape.
    DropTarget target;
    QTreeWidgetItem *row = _notationOutline->itemAt(point);
    if (!row)
        return target; // the top level
    const QModelIndex index = _notationOutline->indexFromItem(row);
    // Group rows are tested first, so a group header always means "onto the group", wherever the
    // point falls in it.
    if (QntNotationSubgroup *group = ShapeImageCell::groupForIndex(index)) {
        target.group = group;
        target.childIndex = -1;
        return target;
    }
    QntNotationSubGroupItem *item = ShapeImageCell::itemForIndex(index);
    if (!item)
        return target;
    // The top and bottom bands of a shape row mean "into the gap" and the middle means "onto the
    // shape". Example: a 40 px row gives a 10 px band, so the top 10 px inserts before the shape,
    // the bottom 10 px after it, and the middle 20 px replaces it.
    const QRect rect = _notationOutline->visualItemRect(row);
    // For a 12 px row, 12 / 4 is 3, so the band is raised to the 4 px floor.
    const int band = std::max(4, rect.height() / 4);
    // The shape's index among its siblings; a row without a parent is taken as index 0.
    const int position = row->parent() ? row->parent()->indexOfChild(row) : 0;
    if (point.y() < rect.top() + band) {
        target.group = item->parent();
        target.childIndex = position;
    } else if (point.y() > rect.bottom() - band) {
        target.group = item->parent();
        target.childIndex = position + 1;
    } else {
        target.item = item;
        target.group = item->parent();
        target.childIndex = -1;
    }
    return target;
}

Qt::DropAction QntNotationPalette::validateDrop(const QMimeData *data, DropTarget &target,
                                                const QObject *source) const
{
    // target is taken by reference because a top-level drop is rewritten here, and acceptDrop
    // relies on that rewrite.
    VRDrawing *d = drawing();
    const bool notationEditable = d && d->currentNotation() && d->currentNotation()->isEditable();
    const bool fromPalette = source == _notationOutline;
    // Dropping onto a shape needs either the drawing's notation or the shape's group to be
    // editable. dropTargetAt always sets group together with item.
    if (target.item && !notationEditable && !(target.group && target.group->isEditable()))
        return Qt::IgnoreAction;
    // Only native drawable-object pasteboard data is considered. The objects are decoded here and
    // decoded again in acceptDrop.
    if (!data || !data->hasFormat(kVRDrawableObjectPasteboardType))
        return Qt::IgnoreAction;
    const VRObjectList objects = VRDrawableObject::nativeObjectsFromPasteboard(data);
    if (objects.isEmpty())
        return Qt::IgnoreAction;
    // A negative childIndex covers three cases: onto a shape, onto a group row, or the top level.
    if (target.childIndex < 0) {
        if (target.item) {
            // A shape from the palette itself never replaces one.
            if (objects.size() == 1 && fromPalette)
                return Qt::IgnoreAction;
            // A replacement needs exactly one object; several objects dropped onto a shape are
            // refused.
            return objects.size() == 1 ? Qt::CopyAction : Qt::IgnoreAction;
        }
        if (!target.group) {
            // The top level: the start of the Custom group, shown or not.
            if (!m_subgroupCustom)
                return Qt::IgnoreAction;
            target.group = m_subgroupCustom.get();
            target.childIndex = 0;
            return Qt::CopyAction;
        }
        // Onto a group row: only a group that may be written to takes a shape.
        return target.group->isEditable() || notationEditable ? Qt::CopyAction : Qt::IgnoreAction;
    }
    // Gap drops need an editable group, whether they reorder its shapes or add a new one;
    // acceptDrop tells the two apart.
    if (!target.group)
        return Qt::IgnoreAction;
    return target.group->isEditable() ? Qt::MoveAction : Qt::IgnoreAction;
}

bool QntNotationPalette::acceptDrop(const QMimeData *data, DropTarget target, const QObject *source)
{
    // Validation runs on this function's own copy of target, so the top-level retarget to the
    // Custom group applies here too.
    if (validateDrop(data, target, source) == Qt::IgnoreAction)
        return false;
    const VRObjectList objects = VRDrawableObject::nativeObjectsFromPasteboard(data);
    if (objects.isEmpty())
        return false;

    // Nothing changes yet. The objects and a weak reference to the shape wait with the question,
    // and alertDidEnd does the work.
    if (target.item) {
        // Replacement: asked first; the dropped objects are kept with the question.
        delete m_replaceAlert.data();
        m_replaceObjects = objects;
        m_replaceItem = itemRef(target.item);
        m_replacePendingDrag = false;
        // When the drag came from a drawing view, its drag-pending objects leave the layer now.
        // m_replacePendingDrag records this so alertDidEnd can put them back on Cancel.
        if (qobject_cast<const VRDrawingView *>(source)) {
            if (VRDrawing *d = drawing())
                if (auto *layer = d->activeLayerOfClass<VRObjectDrawingLayer>()) {
                    layer->removeDragPendingObjects();
                    m_replacePendingDrag = true;
                    repaintDrawing();
                }
        }
        auto *alert = new QMessageBox(QMessageBox::Question, tr("Replace"),
                                      tr("Replace this item?"), QMessageBox::NoButton, window());
        alert->setObjectName(QStringLiteral("replaceAlert"));
        alert->setInformativeText(QString());
        QPushButton *replace = alert->addButton(tr("Replace"), QMessageBox::AcceptRole);
        alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
        alert->setDefaultButton(replace);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        // Maps the Replace button to 1 and any other button to 0, which is the code alertDidEnd
        // expects.
        connect(alert, &QMessageBox::buttonClicked, this,
                [this, replace](auto *button) { alertDidEnd(button == replace ? 1 : 0); });
        m_replaceAlert = alert;
        // open() shows a window-modal sheet and returns at once, so the drop counts as taken
        // before the answer is known.
        alert->open();
        return true;
    }

    // A group that no longer resolves to a shared reference (for example, one removed meanwhile)
    // refuses the drop.
    const GroupRef group = groupRef(target.group);
    if (!group)
        return false;
    // An empty group or a drop onto the group row appends at the end; otherwise the gap index is
    // clamped. Example: with 3 children, childIndex 5 gives 3 and childIndex 1 gives 1.
    const int index = group->children().isEmpty() || target.childIndex < 0
                          ? int(group->children().size())
                          : std::min(target.childIndex, int(group->children().size()));
    // A shape of this very group dragged to another place in it: the group is reordered.
    if (source == _notationOutline && group->isEditable() && objects.size() == 1) {
        const QString id = objects.first()->ID();
        for (const auto &child : group->children())
            if (child->title() == id)
                return moveShapeWithinGroup(group, id, index);
    }
    const VRObjectRef object = objects.first();
    // Objects that are not diagram elements still return true, but nothing is added and no pending
    // objects are removed.
    if (!object->isKindOf<QntElement>())
        return true; // taken, but only diagram elements become shapes
    if (!insertNewShape(object, group, index))
        return false;
    // Only after a successful insert do objects dragged out of a drawing view leave it, and image
    // banks are told to reload.
    removePendingDragObjects(source);
    NotificationCenter::defaultCenter().post(kQntImageBankReloadNeededNotification, nullptr);
    return true;
}

bool QntNotationPalette::insertNewShape(const VRObjectRef &object, const GroupRef &group, int index)
{
    // One fresh key becomes the object's ID, its "ID" string and the item's title.
    // moveShapeWithinGroup and the reorder detection in acceptDrop match on that title.
    const QString id = VRUniqueID::uniqueKey();
    object->setID(id);
    object->setString(id, QStringLiteral("ID"));
    const bool customGroup = group == m_subgroupCustom;
    // The Custom group needs its image bank before anything is written; otherwise the insert stops
    // with an error.
    if (customGroup && !QntImagesBankController::ensureImageBank()) {
        showEditingError(tr("The shape could not be added."),
                         tr("The image bank that keeps your shapes cannot be opened."));
        return false;
    }
    // Uses the group's own notation file, or the image bank file for a Custom group without a
    // path.
    QString path = group->notationPath();
    if (path.isEmpty() && customGroup)
        path = QntImagesBankController::imageBankFilePath();
    const QntNotationRef notation = QntNotation::notationWithPath(path);
    if (path.isEmpty() || !notation || !notation->isValid()) {
        showEditingError(tr("The shape could not be added."),
                         tr("The group's shapes cannot be changed."));
        return false;
    }
    // The database is written first. On failure only the object's new id has changed, and the
    // group stays as it was.
    if (const VRResult<void> stored = QntNotation::insertIntoDB(notation->absolutePath(), object);
        !stored) {
        showEditingError(tr("The shape could not be added."), stored.errorMessage());
        return false;
    }
    // The stored order is the group's order.
    QStringList order;
    for (const auto &child : group->children())
        order.push_back(child->title());
    order.insert(std::clamp<qsizetype>(index, 0, order.size()), id);
    // The reorder result is ignored, so the insert still succeeds if the stored order could not be
    // updated.
    if (const QntNotationRef written = QntNotation::notationWithPath(notation->absolutePath()))
        (void)written->reorderImportedElements(order);

    // The object becomes a prototype inside a creation tool registered under the same id, which is
    // how prototypeOf finds it later.
    object->setIsPrototype(true);
    auto tool = std::make_shared<VRObjectCreationTool>(object);
    VRToolRegistry::sharedToolRegistry().registerDrawingTool(tool, id);
    auto item = std::make_shared<QntNotationSubGroupItem>(group.get());
    item->setTitle(id);
    item->setTooltip(object->stringForKey(QStringLiteral("TITLE")));
    item->setDrawingTool(tool, notation.get());
    item->setSize(QSizeF(QntNotationSubgroup::itemWidth(), QntNotationSubGroupItem::kItemHeight));
    group->insertItem(item, std::clamp<qsizetype>(index, 0, group->children().size()));
    // Clearing the flag makes an already scheduled scheduleCustomReload timer return without
    // reloading, because the group was just updated in memory.
    m_customReloadScheduled = false; // the group is current
    reloadOutline();
    expandShownGroups();
    return true;
}

bool QntNotationPalette::moveShapeWithinGroup(const GroupRef &group, const QString &elementId,
                                              int index)
{
    // Works on a copy, so the group stays unchanged unless the notation accepts the new order.
    QList<QntNotationSubgroup::ItemRef> children = group->children();
    qsizetype from = -1;
    // The loop does not break, so with duplicate titles the last match moves.
    for (qsizetype i = 0; i < children.size(); ++i)
        if (children.at(i)->title() == elementId)
            from = i;
    if (from < 0)
        return false;
    const auto moving = children.takeAt(from);
    // index counts gaps before the removal, so a move downward shifts one back. Example: [a, b, c,
    // d] with a moved to gap 3 gives [b, c, d], then slot 2, then [b, c, a, d]; d moved to gap 0
    // gives [d, a, b, c].
    const qsizetype to =
        std::clamp<qsizetype>(index > from ? index - 1 : index, 0, children.size());
    children.insert(to, moving);
    QStringList order;
    for (const auto &child : std::as_const(children))
        order.push_back(child->title());
    const QntNotationRef notation = notationOfGroup(group.get());
    // The order is persisted before the group changes; on failure the group keeps its old order
    // and an error is shown.
    if (!notation || !notation->reorderImportedElements(order)) {
        showEditingError(tr("The shapes could not be reordered."), QString());
        return false;
    }
    group->setChildren(children);
    reloadOutline();
    expandShownGroups();
    NotificationCenter::defaultCenter().post(kQntImageBankReloadNeededNotification, nullptr);
    return true;
}

void QntNotationPalette::removePendingDragObjects(const QObject *source)
{
    // Only objects dragged out of this palette's drawing leave it.
    if (!qobject_cast<const VRDrawingView *>(source))
        return;
    if (VRDrawing *d = drawing())
        if (auto *layer = d->activeLayerOfClass<VRObjectDrawingLayer>())
            layer->removeDragPendingObjects();
    // Reached only for drawing-view sources, after the layer has had its chance to drop the
    // pending objects.
    repaintDrawing();
}

// Needs the document, its main view and a drawing; otherwise nothing is redrawn.
void QntNotationPalette::repaintDrawing()
{
    // Objects left or came back without the view being told: the whole drawing is drawn again.
    if (m_document && m_document->mainView() && drawing())
        m_document->mainView()->updateDrawingRect(QRectF(QPointF(0, 0), drawing()->drawingSize()));
}

void QntNotationPalette::alertDidEnd(int returnCode)
{
    // Whatever the answer, the drawing shows its objects as they now are.
    struct Repaint {
        QntNotationPalette *palette;
        ~Repaint() { palette->repaintDrawing(); }
    } repaint{this};
    // The replace state is copied and then cleared before any work. A later question therefore
    // never sees these objects, even if this one returns early.
    const VRObjectList objects = m_replaceObjects;
    const auto item = m_replaceItem.lock();
    const bool pending = m_replacePendingDrag;
    m_replaceObjects.clear();
    m_replaceItem.reset();
    m_replacePendingDrag = false;
    VRObjectDrawingLayer *layer =
        drawing() ? drawing()->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
    // Any code but 1 is a cancel: objects taken from a drawing view at the drop go back into the
    // layer.
    if (returnCode != 1) {
        if (pending && layer)
            layer->restoreAfterRemovingPengingDrag();
        return;
    }
    VRObjectCreationTool *tool = creationTool(item.get());
    // The weak reference expires when the shape was deleted while the question was open.
    if (objects.isEmpty() || !item || !tool || !tool->prototype()) {
        // The shape went away meanwhile: nothing to replace, the drawing keeps its objects.
        if (pending && layer)
            layer->restoreAfterRemovingPengingDrag();
        return;
    }
    // The replacement takes over the old prototype's id, its "ID" string if set and otherwise its
    // object ID. updateImportedElement then changes the stored element instead of adding one.
    const QString id = tool->prototype()->stringForKey(QStringLiteral("ID")).isEmpty()
                           ? tool->prototype()->ID()
                           : tool->prototype()->stringForKey(QStringLiteral("ID"));
    VRObjectRef object = objects.first();
    // A plain shape, or an object of exactly the path class, is wrapped in an ungroupable element
    // of the same size. Other non-element kinds pass through unwrapped.
    if (!object->isKindOf<QntElement>()
        && (object->isKindOf<VRDrawableShape>() || object->isMemberOf<VRDrawablePath>())) {
        auto element = QntElement::createWithObjects({object}, id, object->size());
        element->setCanUngroup(true);
        element->setSize(object->size());
        object = element;
    }
    object->setString(id, QStringLiteral("ID"));
    object->setID(id);
    // The old shape's title carries over when it has one.
    const QString title = tool->prototype()->stringForKey(QStringLiteral("TITLE"));
    if (!title.isEmpty())
        object->setString(title, QStringLiteral("TITLE"));
    const QntNotationSubgroup *group = item->parent();
    // An editable group stores into its own notation; any other group stores into the drawing's
    // current notation.
    const QntNotationRef notation =
        group && group->isEditable() ? notationOfGroup(group) : drawing()->currentNotation();
    if (!notation) {
        if (pending && layer)
            layer->restoreAfterRemovingPengingDrag();
        return;
    }
    // The tool gets the new prototype before the store. On failure the old one is put back, so the
    // tool and the stored element keep agreeing.
    const VRObjectRef old = tool->prototype();
    object->setIsPrototype(true);
    tool->setPrototype(object);
    if (const VRResult<void> stored = notation->updateImportedElement(object); !stored) {
        tool->setPrototype(old);
        if (pending && layer)
            layer->restoreAfterRemovingPengingDrag();
        showEditingError(tr("The shape could not be replaced."), stored.errorMessage());
        return;
    }
    // The cached image is rebuilt from the new prototype, then the row and the whole viewport are
    // repainted.
    tool->setCachedImage(item->updateImageWithNotation(notation.get()));
    if (QTreeWidgetItem *row = rowForItem(item.get()))
        _notationOutline->update(_notationOutline->indexFromItem(row));
    _notationOutline->viewport()->update();
    NotificationCenter::defaultCenter().post(kQntImageBankReloadNeededNotification, nullptr);
}

// ---- context menu, deletion and renaming -------------------------------------------------------

void QntNotationPalette::setClickedRow(QTreeWidgetItem *row)
{
    // Both references are cleared first, so an earlier click never lingers. Shape rows are checked
    // before group rows, and only weak references are kept.
    m_clickedItem.reset();
    m_clickedGroup.reset();
    if (!row)
        return;
    const QModelIndex index = _notationOutline->indexFromItem(row);
    if (QntNotationSubGroupItem *item = ShapeImageCell::itemForIndex(index))
        m_clickedItem = itemRef(item);
    else if (QntNotationSubgroup *group = ShapeImageCell::groupForIndex(index))
        m_clickedGroup = groupRef(group);
}

QMenu *QntNotationPalette::contextMenuForRow(QTreeWidgetItem *row)
{
    setClickedRow(row);
    // A new menu is built on each call and deletes itself on close. Both actions are added, and
    // menuNeedsUpdate then hides what does not apply.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("outlineViewContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *rename = menu->addAction(tr("Rename…"));
    rename->setObjectName(QStringLiteral("renameItem"));
    // The clicked shape is looked up again when the action fires; if it is gone or has no
    // prototype, no dialog appears.
    connect(rename, &QAction::triggered, this, [this] {
        const auto item = m_clickedItem.lock();
        const VRObjectRef prototype = prototypeOf(item.get());
        if (!prototype)
            return;
        bool ok = false;
        const QString title =
            QInputDialog::getText(window(), tr("Rename Shape"), tr("Title:"), QLineEdit::Normal,
                                  prototype->stringForKey(QStringLiteral("TITLE")), &ok);
        // ok is false when the dialog is cancelled; an accepted empty title is still passed on.
        if (ok)
            renameClickedItem(title);
    });
    QAction *remove = menu->addAction(tr("Delete"));
    remove->setObjectName(QStringLiteral("deleteSelectedItemsMenuItem"));
    connect(remove, &QAction::triggered, this, [this] { deleteOutlineSelections(); });
    menuNeedsUpdate(menu);
    return menu;
}

void QntNotationPalette::menuNeedsUpdate(QMenu *menu)
{
    // The actions are found by object name, and both start hidden and disabled before the rules
    // below turn them on.
    QAction *remove = menu->findChild<QAction *>(QStringLiteral("deleteSelectedItemsMenuItem"));
    QAction *rename = menu->findChild<QAction *>(QStringLiteral("renameItem"));
    for (QAction *entry : {remove, rename})
        if (entry) {
            entry->setEnabled(false);
            entry->setVisible(false);
        }
    VRDrawing *d = drawing();
    const bool notationEditable = d && d->currentNotation() && d->currentNotation()->isEditable();
    const auto item = m_clickedItem.lock();
    const auto group = m_clickedGroup.lock();
    const bool editableItem = item && item->parent() && item->parent()->isEditable();
    // Delete applies to any shape when the drawing's notation is editable, to an imported group,
    // or to a shape of an editable group.
    const bool deletable =
        (notationEditable && item) || (group && group->isImported()) || editableItem;
    if (remove && deletable) {
        remove->setEnabled(true);
        remove->setVisible(true);
    }
    // Renaming needs an editable group and a prototype. A shape of a read-only group can therefore
    // be deletable through an editable notation yet not renamable.
    if (rename && editableItem && prototypeOf(item.get())) {
        rename->setEnabled(true);
        rename->setVisible(true);
    }
}

void QntNotationPalette::deleteOutlineSelections()
{
    const auto item = m_clickedItem.lock();
    const auto group = m_clickedGroup.lock();
    // Same condition as deleteClickedRow: a shape, or a group only if it is imported.
    if (!item && !(group && group->isImported()))
        return;
    // An earlier question still open is deleted, so at most one deletion question exists at a
    // time.
    delete m_deleteAlert.data();
    const QString what =
        item ? tr("Delete this shape from “%1”?")
                   .arg(item->parent() ? item->parent()->title() : QString())
             : tr("Delete the imported group “%1” from this drawing?").arg(group->title());
    auto *alert =
        new QMessageBox(QMessageBox::Question, tr("Delete"), what, QMessageBox::NoButton, window());
    alert->setObjectName(QStringLiteral("deleteAlert"));
    alert->setInformativeText(tr("This cannot be undone."));
    QPushButton *confirm = alert->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    alert->setDefaultButton(confirm);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // Only the Delete button deletes; Cancel does nothing.
    connect(alert, &QMessageBox::buttonClicked, this, [this, confirm](auto *button) {
        if (button == confirm)
            deleteClickedRow();
    });
    m_deleteAlert = alert;
    alert->open();
}

bool QntNotationPalette::deleteClickedRow()
{
    // The row decides once: the shape or group clicked, wherever it is now.
    const auto item = m_clickedItem.lock();
    const auto group = m_clickedGroup.lock();
    // A clicked shape takes precedence; setClickedRow never sets both references.
    if (item) {
        QntNotationSubgroup *parent = item->parent();
        const QntNotationRef notation = notationOfGroup(parent);
        const VRObjectRef prototype = prototypeOf(item.get());
        if (!notation || !prototype) {
            showEditingError(tr("The shape could not be deleted."), QString());
            return false;
        }
        // The stored element goes first. If that fails, the in-memory group keeps the shape.
        if (const VRResult<void> removed = notation->removeImportedElement(prototype); !removed) {
            showEditingError(tr("The shape could not be deleted."), removed.errorMessage());
            return false;
        }
        // The shape leaves its group only if the group still resolves; the outline is rebuilt
        // either way.
        if (const GroupRef owner = groupRef(parent))
            owner->removeItem(item);
        m_clickedItem.reset();
        reloadOutline();
        expandShownGroups();
        NotificationCenter::defaultCenter().post(kQntImageBankReloadNeededNotification, nullptr);
        return true;
    }
    // Removing an imported group drops the drawing's imported elements keyed by its title, removes
    // it from both lists, and clears m_subgroupImported when it was that group.
    if (group && group->isImported()) {
        if (VRDrawing *d = drawing())
            d->removeImportedElementsForKey(group->title());
        _notationSubgroups.removeAll(group);
        _hiddenNotationSubgroups.removeAll(group);
        if (m_subgroupImported == group)
            m_subgroupImported.reset();
        m_clickedGroup.reset();
        reloadOutline();
        expandShownGroups();
        return true;
    }
    return false;
}

bool QntNotationPalette::renameClickedItem(const QString &title)
{
    const auto item = m_clickedItem.lock();
    const VRObjectRef prototype = prototypeOf(item.get());
    // Same rule as the menu: the shape needs a prototype and an editable parent group.
    if (!prototype || !item->parent() || !item->parent()->isEditable())
        return false;
    const QntNotationRef notation = notationOfGroup(item->parent());
    if (!notation)
        return false;
    const QString old = prototype->stringForKey(QStringLiteral("TITLE"));
    // The title is set before storing and put back if the store fails, so memory and database keep
    // the same title.
    prototype->setString(title, QStringLiteral("TITLE"));
    if (const VRResult<void> stored = notation->updateImportedElement(prototype); !stored) {
        prototype->setString(old, QStringLiteral("TITLE"));
        showEditingError(tr("The shape could not be renamed."), stored.errorMessage());
        return false;
    }
    // Both the item's tooltip and the visible row's tooltip take the new title.
    item->setTooltip(title);
    if (QTreeWidgetItem *row = rowForItem(item.get()))
        row->setToolTip(0, title);
    NotificationCenter::defaultCenter().post(kQntImageBankReloadNeededNotification, nullptr);
    return true;
}

void QntNotationPalette::showEditingError(const QString &text, const QString &informative)
{
    // Window-modal but not blocking; the box deletes itself when closed.
    auto *alert =
        new QMessageBox(QMessageBox::Warning, tr("Shapes"), text, QMessageBox::Ok, window());
    alert->setObjectName(QStringLiteral("paletteEditingError"));
    alert->setInformativeText(informative);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

void QntNotationPalette::scheduleCustomReload()
{
    // Calls made before the event loop runs again fold into one reload. The flag also lets
    // insertNewShape cancel a reload it has made unnecessary.
    if (m_customReloadScheduled)
        return;
    m_customReloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_customReloadScheduled)
            return;
        m_customReloadScheduled = false;
        reloadCustomSubgroup();
    });
}

// ---- double-click insertion
// ----------------------------------------------------------------------

void QntNotationPalette::notationOutlineDoubleClick(QTreeWidgetItem *row)
{
    if (!row || !m_document)
        return;
    // Double-clicking a group row finds no item and does nothing.
    QntNotationSubGroupItem *item =
        ShapeImageCell::itemForIndex(_notationOutline->indexFromItem(row));
    const VRObjectRef prototype = prototypeOf(item);
    VRDrawing *d = drawing();
    if (!item || !prototype || !d)
        return;
    // Without an active object layer, the first layer of that class that can be activated is used
    // and made active; with none, nothing is inserted.
    auto *layer = d->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!layer) {
        layer = static_cast<VRObjectDrawingLayer *>(
            d->firstActivateableLayerOfClass(VRObjectDrawingLayer::staticClass()));
        if (!layer)
            return;
    }
    d->setActiveLayer(layer);
    // A new object is built from the prototype's serialised form, so the palette's prototype
    // itself never enters the drawing.
    const VRObjectRef copy =
        QntNotation::vrObjectWithData(QntNotation::vrObject(prototype, QStringLiteral("root")));
    if (!copy)
        return;
    // The shape's original size is used when known; otherwise the copy keeps its own size.
    const QSizeF size = QntNotationSubGroupItem::originalSizeOf(*prototype);
    if (!size.isEmpty())
        copy->setSize(size);
    // The view's visible centre is used when there is a view, then each coordinate is capped at
    // half the drawing size. Example: an 800×600 drawing and a view centre of (900, 200) give
    // (400, 200).
    QPointF centre(d->drawingSize().width() * 0.5, d->drawingSize().height() * 0.5);
    if (VRDrawingView *view = m_document->mainView())
        centre = view->centredPointInDocView();
    copy->setLocation(QPointF(std::min(centre.x(), d->drawingSize().width() * 0.5),
                              std::min(centre.y(), d->drawingSize().height() * 0.5)));
    // Grouping makes the addition and the selection change one undo step. The action name is set
    // only when the outermost group has closed.
    VRUndoManager *undo = d->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    layer->addObject(copy);
    copy->objectWasAddedToLayer(layer);
    // Text objects get their text shape after being added to the layer.
    if (copy->isKindOf<QntText>())
        static_cast<QntText &>(*copy).addTextShape();
    copy->notifyVisualChange();
    layer->exchangeSelectionWithObjectsFromArray({copy});
    if (undo) {
        undo->endUndoGrouping();
        if (undo->groupingLevel() == 0)
            undo->setActionName(tr("Insert Shape"));
    }
    // The view shows the new shape's info and redraws only its bounds.
    if (VRDrawingView *view = m_document->mainView()) {
        view->postShapeInfo(copy);
        view->updateDrawingRect(copy->bounds());
    }
    NotificationCenter::defaultCenter().post(kQntElementAddedToLayerNotification, nullptr, {});
}
