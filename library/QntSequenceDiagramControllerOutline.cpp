// QntSequenceDiagramController: the outline pane: its view and cell editors, how its rows look,
// its menus, the item model behind it and dragging rows within it.
#include "library/QntSequenceDiagramController.h"

#include "library/QntSeqOutlineView.h"
#include "library/QntSeqTableViewHeaderView.h"

#include "framework/base/VRUniqueID.h"
#include "framework/model/VRDrawing.h"
#include "framework/sequence/ISDiagram.h"
#include "framework/undo/VRUndoManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// Builds the outline pane and serves as the item model behind its tree view. Rows are
// QntSeqTreeNode objects carried in each index's internal pointer, under fixed name, kind and text
// columns, one column per timeline, and the expandable and selectable check-box columns. The
// pane's buttons call the controller's add methods, its check boxes set the drop and look flags,
// and model signals keep group-row spans and the selection label current. Edits, check-box toggles
// and drops come in through setData and acceptDrop. A drag records its rows in m_draggedNodes when
// mimeData is built, validateDrop and acceptDrop read them during the drag, and
// draggingSessionEnded clears them.
const QString QntSequenceDiagramController::kPboardType =
    QStringLiteral("MyCustomOutlineViewPboardType");

namespace {
// Gives the translated title for Source, Target or Self. Any other value gives a single space, so
// the role combo's entry for such a value shows blank.
QString roleTitle(int role)
{
    switch (role) {
    case SimpleNodeData::Source: return QCoreApplication::translate("SimpleNodeData", "Source");
    case SimpleNodeData::Target: return QCoreApplication::translate("SimpleNodeData", "Target");
    case SimpleNodeData::Self: return QCoreApplication::translate("SimpleNodeData", "Self");
    default: return QStringLiteral(" ");
    }
}

// Pop-up editors for the kind and role columns, offering exactly what the row may take.
class QntSeqItemDelegate : public QStyledItemDelegate
{
public:
    // The controller supplies nodes and allowed kinds; the delegate keeps only a pointer to it and
    // is owned by its parent.
    QntSeqItemDelegate(QntSequenceDiagramController *controller, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_controller(controller)
    {
    }

    // An index with no node, and the name and text columns, get the default editor. The kind
    // column gets a combo of the kinds allowedKinds returns for this node, each item carrying its
    // kind as data. Every other editable column (the timeline cells) gets a role combo from 0
    // through Self.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QntSeqTreeNode *node = m_controller->nodeForIndex(index);
        if (!node || index.column() == QntSequenceDiagramController::NameColumn
            || index.column() == QntSequenceDiagramController::TextColumn)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        if (index.column() == QntSequenceDiagramController::NodeKindColumn) {
            combo->setObjectName(QStringLiteral("Kind"));
            for (int kind : m_controller->allowedKinds(*node))
                combo->addItem(SimpleNodeData::defaultNameForKind(kind), kind);
        } else {
            combo->setObjectName(QStringLiteral("Timeline"));
            for (int role = 0; role <= SimpleNodeData::Self; ++role)
                combo->addItem(roleTitle(role), role);
        }
        // A chosen item is the edit: no second click needed.
        connect(combo, &QComboBox::activated, combo, [this, combo] {
            // createEditor is const but the signals are not, hence the cast. Committing before
            // closing lets setModelData read the item just chosen.
            auto *self = const_cast<QntSeqItemDelegate *>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo)
            return QStyledItemDelegate::setEditorData(editor, index);
        // Picks the item whose data equals the cell's edit value; when findData returns -1, such
        // as for a kind that allowedKinds leaves out, the first item is chosen instead.
        combo->setCurrentIndex(std::max(0, combo->findData(index.data(Qt::EditRole).toInt())));
        QPointer<QComboBox> guarded(combo);
        // The pop-up opens on the next event-loop turn, once the view has placed and shown the
        // editor. The guard and the visibility check skip it if the editor is gone or hidden by
        // then.
        QTimer::singleShot(0, combo, [guarded] {
            if (guarded && guarded->isVisible())
                guarded->showPopup();
        });
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Rows tall enough to click and to hold a pop-up editor.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // For example, a kind cell two levels deep with indentation 20 is at least 22 pixels high
        // and 40 pixels wider than its content needs.
        size.setHeight(std::max(size.height(), 22));
        size.rwidth() += nestingIndent(option, index);
        return size;
    }

    // The kind column shows how deep a row is nested: a message or response leaves the name
    // column empty, so without it one inside a loop would look like one at the top.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int indent = nestingIndent(option, index);
        // Other columns and top-level rows have no indent and are painted normally.
        if (indent <= 0)
            return QStyledItemDelegate::paint(painter, option, index);
        // The cell's background (a selection included) across the whole cell, then the kind
        // moved in by its depth.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // Text, icon and focus frame are left out of this pass so they are not drawn at the
        // unshifted position as well.
        background.text.clear();
        background.icon = QIcon();
        background.state &= ~QStyle::State_HasFocus;
        const QWidget *widget = option.widget;
        // Without a widget the application style is used.
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        QStyleOptionViewItem moved = option;
        moved.rect.setLeft(option.rect.left() + indent);
        // The normal paint then draws the text over the background already laid, in the rectangle
        // trimmed on the left by the indent.
        QStyledItemDelegate::paint(painter, moved, index);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        QStyleOptionViewItem moved = option;
        // The editor starts at the same indented left edge as the painted text, so a kind combo
        // lines up with the row's depth.
        moved.rect.setLeft(option.rect.left() + nestingIndent(option, index));
        QStyledItemDelegate::updateEditorGeometry(editor, moved, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo)
            return QStyledItemDelegate::setModelData(editor, model, index);
        // Writes the chosen item's data (a kind or a role number) as the edit value. With no
        // current item, nothing is written.
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData(), Qt::EditRole);
    }

private:
    // The outline's indentation per level for each container above the row, in the kind
    // column; nothing elsewhere.
    static int nestingIndent(const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        // Only the kind column is indented.
        if (index.column() != QntSequenceDiagramController::NodeKindColumn)
            return 0;
        int depth = 0;
        // Depth counts ancestors. A top-level row has depth 0, and a message inside a loop inside
        // an alternative has depth 2.
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            ++depth;
        const auto *tree = qobject_cast<const QTreeView *>(option.widget);
        // With indentation 20, depth 2 gives 40. When the widget is not a QTreeView, 20 is used
        // per level.
        return depth * (tree ? tree->indentation() : 20);
    }

    // Not owned.
    QntSequenceDiagramController *m_controller;
};

} // namespace

// Lays the pane out top to bottom: the button bar, the option check boxes, then the outline view,
// which takes the remaining height. The controller itself becomes the view's model. Each call
// replaces m_selectionField and m_outlineView and appends five boxes to m_checkBoxes, whose order
// syncCheckBoxes relies on.
QWidget *QntSequenceDiagramController::createPane(QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("sequenceOutlinePane"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    // Makes a named push button, connects its click to the action with the pane as context, adds
    // it to the bar and returns it. Auto-default is off, so the button does not act as a default
    // button.
    const auto button = [pane, bar](const QString &title, const QString &name, auto action) {
        auto *b = new QPushButton(title, pane);
        b->setObjectName(name);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, pane, action);
        bar->addWidget(b);
        return b;
    };
    button(tr("Add Timeline"), QStringLiteral("addTimelineButton"), [this] { addTimeline(); });
    bar->addSpacing(8);
    button(tr("Message"), QStringLiteral("addMessageButton"), [this] { addMessage(); });
    button(tr("Response"), QStringLiteral("addResponseButton"), [this] { addResponse(); });
    button(tr("Option"), QStringLiteral("addOptionButton"), [this] { addOptionContainer(); });
    button(tr("Alternative"), QStringLiteral("addAlternativeButton"),
           [this] { addAlternativeContainer(); });
    button(tr("Condition"), QStringLiteral("addConditionButton"),
           [this] { addAlternativeCondition(); });
    button(tr("Loop"), QStringLiteral("addLoopButton"), [this] { addLoopContainer(); });
    bar->addStretch(1);
    m_selectionField = new QLabel(tr("Nothing Selected"), pane);
    m_selectionField->setObjectName(QStringLiteral("selectionTextField"));
    bar->addWidget(m_selectionField);
    bar->addSpacing(8);
    // The returned button is kept only to turn off its default state.
    auto *build = button(tr("Build Diagram"), QStringLiteral("buildSequenceButton"),
                         [this] { emit layoutRequested(); });
    build->setDefault(false);
    column->addLayout(bar);

    // Where drops may land and how the rows look and select.
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    // Each box calls its controller setter through a member pointer. The order of the box calls
    // below must match the states array in syncCheckBoxes, which pairs them by position.
    const auto box = [this, pane, boxes](const QString &title, const QString &name,
                                         const QString &tip,
                                         void (QntSequenceDiagramController::*set)(bool)) {
        auto *b = new QCheckBox(title, pane);
        b->setObjectName(name);
        b->setToolTip(tip);
        QObject::connect(b, &QCheckBox::toggled, this, [this, set](bool on) { (this->*set)(on); });
        boxes->addWidget(b);
        m_checkBoxes << b;
    };
    box(tr("Drop on Container"), QStringLiteral("allowDropOnContainerCheckbox"),
        tr("Rows dropped on an option, alternative or loop go inside it"),
        &QntSequenceDiagramController::setAllowsDropOnContainer);
    box(tr("Drop on Leaf"), QStringLiteral("allowDropOnLeafCheckbox"),
        tr("Rows dropped on a message or response go right after it: it cannot hold entities, "
           "and any it held would be lost when the outline is saved"),
        &QntSequenceDiagramController::setAllowsDropOnLeaf);
    box(tr("Only on Root"), QStringLiteral("onlyAcceptDropOnRootCheckbox"),
        tr("Every drop goes to the end of the outline's top level"),
        &QntSequenceDiagramController::setOnlyAcceptsDropOnRoot);
    box(tr("Group Row Look"), QStringLiteral("useGroupRowLookCheckbox"),
        tr("Options, alternatives and loops show as group rows across the outline"),
        &QntSequenceDiagramController::setUsesGroupRowLook);
    box(tr("Check Boxes Select"), QStringLiteral("buttonCellsChangeSelectionCheckbox"),
        tr("Clicking a row's check box also selects the row"),
        &QntSequenceDiagramController::setAllowsButtonCellsToChangeSelection);
    boxes->addStretch(1);
    column->addLayout(boxes);
    // Sets the boxes from the current flags before the view exists. Blocked signals keep this from
    // calling the setters again.
    syncCheckBoxes();

    m_outlineView = new QntSeqOutlineView(this, pane);
    m_outlineView->setObjectName(QStringLiteral("sequenceOutlineView"));
    // The custom header is created with the controller and is owned by the view.
    auto *header = new QntSeqTableViewHeaderView(this, m_outlineView);
    m_outlineView->setHeader(header);
    m_outlineView->setModel(this);
    // The delegate is parented to the view, which deletes it.
    m_outlineView->setItemDelegate(new QntSeqItemDelegate(this, m_outlineView));
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->resizeSection(NameColumn, 170);
    header->resizeSection(NodeKindColumn, 150);
    header->resizeSection(TextColumn, 220);
    // The check-box columns are narrower than the text columns.
    header->resizeSection(expandableColumn(), 80);
    header->resizeSection(selectableColumn(), 80);
    // A row that is not expandable does not stay open.
    connect(m_outlineView, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // Any row without a node or with the flag off is collapsed again as soon as it opens,
        // including containers whose flag was cleared.
        const QntSeqTreeNode *node = nodeForIndex(index);
        if (node && !node->representedObject()->isExpandable())
            m_outlineView->collapse(index);
    });
    // Any inserted, moved, reset, relaid or changed row re-applies the first-column spans.
    // Spanning is set per row in the view, and a kind change can turn a row into a container or
    // back.
    connect(this, &QAbstractItemModel::rowsInserted, this, [this] { updateGroupRows(); });
    connect(this, &QAbstractItemModel::rowsMoved, this, [this] { updateGroupRows(); });
    connect(this, &QAbstractItemModel::modelReset, this, [this] { updateGroupRows(); });
    connect(this, &QAbstractItemModel::layoutChanged, this, [this] { updateGroupRows(); });
    connect(this, &QAbstractItemModel::dataChanged, this, [this] { updateGroupRows(); });
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateSelectionField(); });
    connect(this, &QAbstractItemModel::columnsInserted, header,
            [this, header](const QModelIndex &, int first, int last) {
                // Columns inserted later get 100 pixels if they are below numberOfColumns and 80
                // otherwise, matching the widths set above.
                for (int c = first; c <= last; ++c)
                    header->resizeSection(c, c < numberOfColumns() ? 100 : 80);
            });
    column->addWidget(m_outlineView, 1);
    return pane;
}

void QntSequenceDiagramController::changed()
{
    // The outline is saved to the drawing before outlineChanged is emitted, so listeners see the
    // saved state.
    saveSequenceToDrawing(m_drawing);
    emit outlineChanged();
}

void QntSequenceDiagramController::updateSelectionField()
{
    // Does nothing before createPane has built the label and view.
    if (!m_selectionField || !m_outlineView || !m_outlineView->selectionModel())
        return;
    // Counts whole rows, not cells. Two or more show a count message, exactly one shows its node's
    // name, and none (or a row without a node) shows nothing selected.
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    if (rows.size() > 1)
        m_selectionField->setText(tr("Multiple Rows Selected"));
    else if (rows.size() == 1 && nodeForIndex(rows.first()))
        m_selectionField->setText(nodeForIndex(rows.first())->representedObject()->name());
    else
        m_selectionField->setText(tr("Nothing Selected"));
}

// Row flags and the pane's check boxes ----------------------------------------------------

void QntSequenceDiagramController::setExpandable(QntSeqTreeNode &node, bool expandable)
{
    SimpleNodeData &d = *node.representedObject();
    // An unchanged flag emits nothing.
    if (d.isExpandable() == expandable)
        return;
    d.setExpandable(expandable);
    const QModelIndex row = indexForNode(&node);
    // The flag is stored even when the node has no index, as for the root; only rows with an index
    // update the view.
    if (!row.isValid())
        return;
    emit dataChanged(row.siblingAtColumn(expandableColumn()),
                     row.siblingAtColumn(expandableColumn()));
    // An open row is closed when its flag is cleared, as the expanded handler does for later
    // attempts.
    if (m_outlineView && !expandable && m_outlineView->isExpanded(row))
        m_outlineView->collapse(row);
}

void QntSequenceDiagramController::setSelectable(QntSeqTreeNode &node, bool selectable)
{
    SimpleNodeData &d = *node.representedObject();
    if (d.isSelectable() == selectable)
        return;
    d.setSelectable(selectable);
    const QModelIndex row = indexForNode(&node);
    if (!row.isValid())
        return;
    // The whole row is refreshed, first to last column, because flags() sets ItemIsSelectable on
    // every cell from this one value.
    emit dataChanged(row, row.siblingAtColumn(columnCount() - 1));
    // Clearing the flag also takes the row out of the current selection.
    if (!selectable && m_outlineView && m_outlineView->selectionModel())
        m_outlineView->selectionModel()->select(row, QItemSelectionModel::Deselect
                                                         | QItemSelectionModel::Rows);
}

void QntSequenceDiagramController::expandableMenuItemAction()
{
    // The node is remembered weakly by prepareExpandableMenu. The lock gives nothing if the node
    // no longer exists, and the root, which has no parent, is skipped.
    const std::shared_ptr<QntSeqTreeNode> node = m_expandableMenuNode.lock();
    if (node && node->parentNode())
        setExpandable(*node, !node->representedObject()->isExpandable());
}

void QntSequenceDiagramController::setAllowsDropOnContainer(bool allow)
{
    // validateDrop reads this on each drag check, so no model signal is needed.
    m_allowDropOnContainer = allow;
    syncCheckBoxes();
}

void QntSequenceDiagramController::setAllowsDropOnLeaf(bool allow)
{
    if (m_allowDropOnLeaf == allow)
        return;
    // Whether a leaf takes drops is in the rows' flags.
    emit layoutAboutToBeChanged();
    // flags() reads this, so the layout signals make the view query the drop flags again.
    m_allowDropOnLeaf = allow;
    emit layoutChanged();
    syncCheckBoxes();
}

void QntSequenceDiagramController::setOnlyAcceptsDropOnRoot(bool only)
{
    // Read by validateDrop and acceptDrop at drop time only.
    m_onlyAcceptDropOnRoot = only;
    syncCheckBoxes();
}

void QntSequenceDiagramController::setUsesGroupRowLook(bool use)
{
    if (m_useGroupRowLook == use)
        return;
    // data() and the first-column spans both depend on this flag, so the rows are respanned and
    // the viewport repainted.
    m_useGroupRowLook = use;
    syncCheckBoxes();
    updateGroupRows();
    if (m_outlineView)
        m_outlineView->viewport()->update();
}

void QntSequenceDiagramController::setAllowsButtonCellsToChangeSelection(bool allow)
{
    m_buttonCellsChangeSelection = allow;
    syncCheckBoxes();
}

bool QntSequenceDiagramController::isGroupItem(const QntSeqTreeNode &node) const
{
    // A row is a group row only when it is an option, alternative or loop and the group look is
    // on.
    return m_useGroupRowLook && node.representedObject()->isContainer();
}

void QntSequenceDiagramController::syncCheckBoxes()
{
    // The order here matches the order createPane adds the boxes. Surplus boxes or states are
    // skipped.
    const bool states[] = {m_allowDropOnContainer, m_allowDropOnLeaf, m_onlyAcceptDropOnRoot,
                           m_useGroupRowLook, m_buttonCellsChangeSelection};
    for (int i = 0; i < m_checkBoxes.size() && i < int(std::size(states)); ++i) {
        if (QCheckBox *b = m_checkBoxes[i]; b && b->isChecked() != states[i]) {
            // Blocking stops the toggled signal, so the setter is not called back.
            const QSignalBlocker block(b);
            b->setChecked(states[i]);
        }
    }
}

void QntSequenceDiagramController::updateGroupRows()
{
    // With no view there are no spans to set. The root's children are top-level rows under the
    // invalid index.
    if (m_outlineView)
        updateGroupRows(*m_root, {});
}

void QntSequenceDiagramController::updateGroupRows(const QntSeqTreeNode &parent,
                                                   const QModelIndex &parentIndex)
{
    // Walks the tree depth-first and sets each row's span from isGroupItem, calling
    // setFirstColumnSpanned only where it differs. A child's parent index is taken in column 0, as
    // the view expects of tree parents.
    const auto &children = parent.childNodes();
    for (int row = 0; row < children.size(); ++row) {
        const QntSeqTreeNode &child = *children.at(row);
        const bool group = isGroupItem(child);
        if (m_outlineView->isFirstColumnSpanned(row, parentIndex) != group)
            m_outlineView->setFirstColumnSpanned(row, parentIndex, group);
        if (!child.childNodes().isEmpty())
            updateGroupRows(child, index(row, 0, parentIndex));
    }
}

// Menus -----------------------------------------------------------------------------------

void QntSequenceDiagramController::prepareOutlineMenu(QMenu &menu, const QModelIndex &clicked)
{
    // The menu is rebuilt each time. The first entry describes the click: nothing when no row was
    // hit, the count when the clicked row belongs to a selection of two or more, and otherwise the
    // row's name.
    menu.clear();
    const int selected =
        m_outlineView ? int(m_outlineView->selectionModel()->selectedRows().size()) : 0;
    QntSeqTreeNode *node = nodeForIndex(clicked);
    QAction *info = nullptr;
    if (!node) {
        info = menu.addAction(tr("You didn't click on any rows..."));
        info->setEnabled(false);
    } else if (selected > 1
               && m_outlineView->selectionModel()->isRowSelected(clicked.row(), clicked.parent())) {
        info = menu.addAction(tr("You clicked on %1 items!").arg(selected));
    } else {
        info = menu.addAction(tr("You clicked on: '%1'").arg(node->representedObject()->name()));
    }
    menu.addSeparator();
    QAction *remove =
        menu.addAction(tr("Delete Selected Items"), this, [this] { deleteSelections(); });
    remove->setObjectName(QStringLiteral("deleteSelectedItemsMenuItem"));
    // Deleting needs at least one selected row; sorting is always offered.
    remove->setEnabled(selected > 0);
    menu.addAction(tr("Sort by Name"), this, [this] { sortData(); });
}

void QntSequenceDiagramController::prepareExpandableMenu(QMenu &menu, const QModelIndex &clicked)
{
    menu.clear();
    QntSeqTreeNode *node = nodeForIndex(clicked);
    // Kept weakly, so expandableMenuItemAction can tell whether the node still exists when the
    // item is chosen.
    m_expandableMenuNode = sharedNode(node);
    QAction *item = menu.addAction(tr("Expandable"), this, [this] { expandableMenuItemAction(); });
    item->setObjectName(QStringLiteral("expandableMenuItem"));
    item->setCheckable(true);
    const int selected =
        m_outlineView ? int(m_outlineView->selectionModel()->selectedRows().size()) : 0;
    const bool container = node && node->representedObject()->isContainer();
    // Enabled only for a clicked container while at most one row is selected. The check mark shows
    // the container's own flag.
    item->setEnabled(node && selected < 2 && container);
    item->setChecked(container && node->representedObject()->isExpandable());
}

void QntSequenceDiagramController::prepareHeaderMenu(QMenu &menu)
{
    menu.clear();
    // Only timeline columns, from kFixedColumns up to numberOfColumns, count as a timeline click,
    // and only these enable the add and delete items below.
    const bool timeline = m_clickedColumn >= kFixedColumns && m_clickedColumn < numberOfColumns();
    QAction *info =
        menu.addAction(timeline ? tr("You clicked on: '%1'").arg(timelineTitle(m_clickedColumn))
                                : tr("You didn't click on any timeline..."));
    info->setEnabled(false);
    menu.addSeparator();
    const QList<QAction *> actions{
        menu.addAction(tr("Add Timeline Before"), this, [this] { addTimelineBefore(); }),
        menu.addAction(tr("Add Timeline After"), this, [this] { addTimelineAfter(); }),
        menu.addAction(tr("Delete Timeline"), this, [this] { deleteTimeline(); })};
    for (QAction *a : actions)
        a->setEnabled(timeline);
}

// Drag and drop ---------------------------------------------------------------------------

bool QntSequenceDiagramController::dragIsLocalReorder(const QMimeData *data) const
{
    // A drag counts as a reorder within this outline only when it has the outline's format and
    // mimeData recorded rows. The format's payload itself is always empty.
    return data && data->hasFormat(kPboardType) && !m_draggedNodes.isEmpty();
}

void QntSequenceDiagramController::draggingSessionEnded()
{
    // Clearing the dragged nodes keeps a later drop that has this format from being taken as a
    // reorder of stale rows.
    m_draggedNodes.clear();
}

bool QntSequenceDiagramController::validateDrop(const QMimeData *data, const QModelIndex &item,
                                                int childIndex) const
{
    if (!data)
        return false;
    // An invalid index means the empty area below the rows, which is the root.
    QntSeqTreeNode *target = item.isValid() ? nodeForIndex(item) : m_root.get();
    if (!target)
        return false;
    // A negative childIndex means the drop landed on the item itself rather than between rows.
    if (m_onlyAcceptDropOnRoot) {
        // Every drop goes to the end of the top level.
        target = m_root.get();
        childIndex = -1;
    } else if (childIndex < 0 && target != m_root.get()) {
        // A drop on a container needs Drop on Container, and a drop on a leaf needs Drop on Leaf.
        if (target->representedObject()->isContainer() ? !m_allowDropOnContainer
                                                       : !m_allowDropOnLeaf)
            return false;
        // A leaf cannot hold entities (saving the outline would lose them): what is dropped
        // on one goes right after it.
        if (!target->representedObject()->isContainer())
            target = target->parentNode();
    }
    if (!target)
        return false;
    if (dragIsLocalReorder(data)) {
        // Any dragged node that contains the target refuses the drop, so a node cannot be moved
        // into itself or into a row it contains.
        for (const auto &dragged : m_draggedNodes)
            if (dragged->contains(target))
                return false;
        return true;
    }
    // A drop from elsewhere is valid only when its mime data yields at least one node.
    return !SimpleNodeData::nodesFromMimeData(*data).isEmpty();
}

void QntSequenceDiagramController::moveNode(const std::shared_ptr<QntSeqTreeNode> &node,
                                            QntSeqTreeNode *target, int index)
{
    QntSeqTreeNode *oldParent = node->parentNode();
    // Refuses the root or any detached node, a missing target and a target the node contains.
    if (!oldParent || !target || node->contains(target))
        return;
    const int oldIndex = node->indexInParent();
    // The old parent is held by a shared pointer so the undo closure can still reach it if it is
    // removed meanwhile.
    const std::shared_ptr<QntSeqTreeNode> oldParentRef = sharedNode(oldParent);
    // Rows of the root are announced under the invalid parent index.
    beginRemoveRows(oldParent == m_root.get() ? QModelIndex() : indexForNode(oldParent), oldIndex,
                    oldIndex);
    oldParent->removeChildAt(oldIndex);
    endRemoveRows();
    // Clamped after the removal. For example, index 7 in a target with three children becomes 3,
    // the end.
    index = std::clamp(index, 0, int(target->childNodes().size()));
    beginInsertRows(target == m_root.get() ? QModelIndex() : indexForNode(target), index, index);
    target->insertChild(node, index);
    endInsertRows();
    if (VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr) {
        // Undo moves the node back to its old parent and index through moveNode itself, which
        // registers a move again.
        um->registerUndo(this, "moveEntity:", [this, node, oldParentRef, oldIndex] {
            moveNode(node, oldParentRef.get(), oldIndex);
        });
        um->setActionName(tr("Move Entity"));
    }
    changed();
}

bool QntSequenceDiagramController::acceptDrop(const QMimeData *data, const QModelIndex &item,
                                              int childIndex)
{
    if (!validateDrop(data, item, childIndex))
        return false;
    // The target is worked out as validateDrop did; acceptDrop also computes where the rows go.
    QntSeqTreeNode *target = item.isValid() ? nodeForIndex(item) : m_root.get();
    if (m_onlyAcceptDropOnRoot) {
        target = m_root.get();
        childIndex = -1;
    } else if (childIndex < 0 && target != m_root.get()
               && !target->representedObject()->isContainer()) {
        // A drop on a leaf goes right after it, so a drop on a message at row 2 inserts at row 3
        // of its parent.
        childIndex = target->indexInParent() + 1;
        target = target->parentNode();
    }
    // A drop on a container itself goes first inside it, and a drop on the root's empty area goes
    // to the end of the top level.
    int index = childIndex < 0 ? (target == m_root.get() ? int(target->childNodes().size()) : 0)
                               : childIndex;
    if (dragIsLocalReorder(data)) {
        // A copy is iterated, because each move emits model signals whose handlers run during the
        // loop.
        const QList<std::shared_ptr<QntSeqTreeNode>> dragged = m_draggedNodes;
        for (const auto &node : dragged) {
            // A node earlier in the same parent leaves a gap when removed. With rows A, B, C, D
            // and a drop before D (index 3), A leaves index 2 and lands between C and D. Each
            // following node goes one past the last.
            if (node->parentNode() == target && index > node->indexInParent())
                --index;
            moveNode(node, target, index);
            ++index;
        }
    } else {
        for (const auto &data : SimpleNodeData::nodesFromMimeData(*data)) {
            // External nodes are added in order at consecutive indices.
            addNewData(data, nullptr, target, index);
            ++index;
        }
    }
    if (m_outlineView && target != m_root.get())
        m_outlineView->expand(indexForNode(target));
    return true;
}

// QAbstractItemModel ----------------------------------------------------------------------

QntSeqTreeNode *QntSequenceDiagramController::nodeForIndex(const QModelIndex &index) const
{
    // Indexes from another model give no node. The internal pointer is the node itself, as set by
    // index() and indexForNode.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<QntSeqTreeNode *>(index.internalPointer());
}

QModelIndex QntSequenceDiagramController::indexForNode(const QntSeqTreeNode *node, int column) const
{
    // The root and detached nodes have no index, which is why top-level rows report an invalid
    // parent.
    if (!node || node == m_root.get() || !node->parentNode())
        return {};
    const int row = node->indexInParent();
    return row < 0 ? QModelIndex() : createIndex(row, column, const_cast<QntSeqTreeNode *>(node));
}

QModelIndex QntSequenceDiagramController::index(int row, int column,
                                                const QModelIndex &parent) const
{
    const QntSeqTreeNode *p = parent.isValid() ? nodeForIndex(parent) : m_root.get();
    if (!p || row < 0 || row >= p->childNodes().size() || column < 0 || column >= columnCount())
        return {};
    // A non-owning pointer to the child is stored; the node's parent holds it.
    return createIndex(row, column, p->childNodes().at(row).get());
}

QModelIndex QntSequenceDiagramController::parent(const QModelIndex &child) const
{
    const QntSeqTreeNode *node = nodeForIndex(child);
    // Top-level rows have the invalid parent. Other rows get their parent's index in column 0.
    if (!node || !node->parentNode() || node->parentNode() == m_root.get())
        return {};
    return indexForNode(node->parentNode());
}

int QntSequenceDiagramController::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as Qt tree models expect.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const QntSeqTreeNode *p = parent.isValid() ? nodeForIndex(parent) : m_root.get();
    return p ? int(p->childNodes().size()) : 0;
}

int QntSequenceDiagramController::columnCount(const QModelIndex &) const
{
    // The same for every parent: numberOfColumns plus two more columns.
    return numberOfColumns() + 2;
}

QVariant QntSequenceDiagramController::data(const QModelIndex &index, int role) const
{
    const QntSeqTreeNode *node = nodeForIndex(index);
    if (!node)
        return {};
    const SimpleNodeData &d = *node->representedObject();
    const bool edit = role == Qt::EditRole;
    // The check-box columns answer only the check-state role. Expandable shows checked only for a
    // container whose flag is set.
    if (index.column() == expandableColumn() || index.column() == selectableColumn()) {
        if (role != Qt::CheckStateRole)
            return {};
        const bool on = index.column() == selectableColumn() ? d.isSelectable()
                                                             : d.isContainer() && d.isExpandable();
        return on ? Qt::Checked : Qt::Unchecked;
    }
    // Group rows are bold in the view's font and drawn on the palette's alternate base.
    if (role == Qt::FontRole && isGroupItem(*node)) {
        QFont font = m_outlineView ? m_outlineView->font() : QFont();
        font.setBold(true);
        return font;
    }
    if (role == Qt::BackgroundRole && isGroupItem(*node))
        return QApplication::palette().brush(QPalette::AlternateBase);
    if (role != Qt::DisplayRole && !edit) {
        // The name column shows the node's image when it has one. Timeline cells of leaves carry a
        // tooltip naming the timeline.
        if (role == Qt::DecorationRole && index.column() == NameColumn && !d.image().isNull())
            return d.image();
        if (role == Qt::ToolTipRole && index.column() >= kFixedColumns && !d.isContainer())
            return tr("The role of %1 in this entity").arg(timelineTitle(index.column()));
        return {};
    }
    switch (index.column()) {
    // A leaf shows no name, but its name is still given when editing.
    case NameColumn: return d.isContainer() || edit ? d.name() : QString();
    case NodeKindColumn:
        // Editing uses the kind number that the kind combo matches; display shows the kind's
        // default name.
        return edit ? QVariant(d.nodeKind())
                    : QVariant(SimpleNodeData::defaultNameForKind(d.nodeKind()));
    case TextColumn: return d.text();
    default: break;
    }
    // Containers have no timeline roles: 0 when editing, empty when shown.
    if (d.isContainer())
        return edit ? QVariant(0) : QVariant(QString());
    // Column kFixedColumns is timeline 0. A missing timeline or entry gives role 0, which shows
    // empty; for example, a Source entry shows the Source title.
    const int t = index.column() - kFixedColumns;
    const int r =
        t >= 0 && t < m_timelines.size() ? d.timelines().value(m_timelines[t].identifier, 0) : 0;
    return edit ? QVariant(r) : QVariant(r ? roleTitle(r) : QString());
}

bool QntSequenceDiagramController::setData(const QModelIndex &index, const QVariant &value,
                                           int role)
{
    QntSeqTreeNode *node = nodeForIndex(index);
    // Check-state changes to the check-box columns go through setExpandable and setSelectable, so
    // the view is updated as well.
    if (node && role == Qt::CheckStateRole
        && (index.column() == expandableColumn() || index.column() == selectableColumn())) {
        const bool on = Qt::CheckState(value.toInt()) == Qt::Checked;
        if (index.column() == expandableColumn())
            setExpandable(*node, on);
        else
            setSelectable(*node, on);
        return true;
    }
    // Every other change must be an edit of a row with a node.
    if (!node || role != Qt::EditRole)
        return false;
    switch (index.column()) {
    case NameColumn: setName(*node, value.toString()); return true;
    case NodeKindColumn: setKind(*node, value.toInt()); return true;
    case TextColumn: setText(*node, value.toString()); return true;
    default: break;
    }
    const int t = index.column() - kFixedColumns;
    // Columns outside the timeline range are refused.
    if (t < 0 || t >= m_timelines.size())
        return false;
    setRole(*node, m_timelines[t].identifier, value.toInt());
    return true;
}

QVariant QntSequenceDiagramController::headerData(int section, Qt::Orientation orientation,
                                                  int role) const
{
    // Only horizontal titles and tooltips are given.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    switch (section) {
    case NameColumn: return tr("Name");
    case NodeKindColumn: return tr("Kind");
    case TextColumn:
        return role == Qt::ToolTipRole ? tr("Message text, condition, or a loop's count")
                                       : tr("Text");
    default: break;
    }
    if (section == expandableColumn())
        return role == Qt::ToolTipRole ? tr("Whether the option, alternative or loop opens")
                                       : tr("Expandable");
    if (section == selectableColumn())
        return role == Qt::ToolTipRole ? tr("Whether the row can be selected") : tr("Selectable");
    // Any other section, a timeline, gets the rename tooltip and the timeline's title.
    if (role == Qt::ToolTipRole)
        return tr("Double-click to rename; right-click for more");
    return timelineTitle(section);
}

Qt::ItemFlags QntSequenceDiagramController::flags(const QModelIndex &index) const
{
    const QntSeqTreeNode *node = nodeForIndex(index);
    // The area with no row accepts drops onto the root only.
    if (!node)
        return Qt::ItemIsDropEnabled;
    const SimpleNodeData &d = *node->representedObject();
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (d.isSelectable())
        f |= Qt::ItemIsSelectable;
    // Leaves accept drops only while Drop on Leaf is on.
    if (d.isContainer() || m_allowDropOnLeaf)
        f |= Qt::ItemIsDropEnabled;
    if (index.column() == selectableColumn())
        return f | Qt::ItemIsUserCheckable;
    if (index.column() == expandableColumn()) {
        // Only an option, alternative or loop opens.
        f |= Qt::ItemIsUserCheckable;
        // The expandable box is disabled for leaves. Neither check-box column is editable.
        return d.isContainer() ? f : f & ~Qt::ItemIsEnabled;
    }
    // Names are edited only on containers, timeline cells only on leaves, and the kind and text on
    // every row.
    const bool editable = index.column() == NameColumn      ? d.isContainer()
                          : index.column() >= kFixedColumns ? !d.isContainer()
                                                            : true;
    if (editable)
        f |= Qt::ItemIsEditable;
    return f;
}

QStringList QntSequenceDiagramController::mimeTypes() const
{
    // The outline's own marker format comes first, followed by plain text and URI lists.
    return {kPboardType, QStringLiteral("text/plain"), QStringLiteral("text/uri-list")};
}

QMimeData *QntSequenceDiagramController::mimeData(const QModelIndexList &indexes) const
{
    // Each drag starts a fresh list of dragged nodes. It is changed from a const method, so it
    // must be writable there.
    m_draggedNodes.clear();
    QSet<const QntSeqTreeNode *> seen;
    QModelIndexList rows = indexes;
    // Sorted by on-screen position so dragged nodes keep the order they show in, across parents;
    // without a view, row numbers are used.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        if (!m_outlineView)
            return a.row() < b.row();
        return m_outlineView->visualRect(a).top() < m_outlineView->visualRect(b).top();
    });
    for (const QModelIndex &index : std::as_const(rows)) {
        QntSeqTreeNode *node = nodeForIndex(index);
        // A view passes one index per cell, so each node is kept only once.
        if (!node || seen.contains(node))
            continue;
        seen.insert(node);
        if (auto shared = sharedNode(node))
            m_draggedNodes << shared;
    }
    auto *data = new QMimeData;
    // An empty payload under the marker format marks a drag from this outline.
    data->setData(kPboardType, QByteArray());
    if (!m_draggedNodes.isEmpty())
        m_draggedNodes.first()->representedObject()->writeToMimeData(*data);
    return data;
}

bool QntSequenceDiagramController::canDropMimeData(const QMimeData *data, Qt::DropAction, int row,
                                                   int, const QModelIndex &parent) const
{
    // A row of -1 means the drop is on the parent item itself.
    return validateDrop(data, parent, row);
}

bool QntSequenceDiagramController::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                                const QModelIndex &parent)
{
    // The parent is taken in column 0; an invalid parent stands for the root.
    return acceptDrop(data, parent.isValid() ? parent.siblingAtColumn(0) : parent, row);
}

Qt::DropActions QntSequenceDiagramController::supportedDropActions() const
{
    // Both moving and copying are offered; acceptDrop treats them the same.
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions QntSequenceDiagramController::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}
