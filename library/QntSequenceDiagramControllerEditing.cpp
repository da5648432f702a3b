// QntSequenceDiagramController: editing the outline's rows: adding, deleting and sorting them and
// changing their kind, roles, names and texts, each as an undo step.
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

// Entity commands -------------------------------------------------------------------------

void QntSequenceDiagramController::addKind(int kind)
{
    // Containers get their flag from the kind; a new Loop gets the text "1", which becomes a
    // repeat count of 1 when the diagram is built.
    auto data = SimpleNodeData::nodeDataWithName(SimpleNodeData::defaultNameForKind(kind));
    data->setNodeKind(kind);
    data->setContainer(SimpleNodeData::isContainerKind(kind));
    if (kind == SimpleNodeData::Loop)
        data->setText(QStringLiteral("1"));
    // Where the row goes depends on the selection.
    addNewDataToSelection(data);
}

QList<std::shared_ptr<QntSeqTreeNode>> QntSequenceDiagramController::selectedNodes() const
{
    QList<std::shared_ptr<QntSeqTreeNode>> nodes;
    if (!m_outlineView || !m_outlineView->selectionModel())
        return nodes;
    QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    // Selected rows come in selection order; sorting by their on-screen top returns the nodes from
    // top to bottom.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return m_outlineView->visualRect(a).top() < m_outlineView->visualRect(b).top();
    });
    for (const QModelIndex &row : std::as_const(rows))
        if (auto node = sharedNode(nodeForIndex(row)))
            nodes << node;
    return nodes;
}

std::shared_ptr<QntSeqTreeNode>
QntSequenceDiagramController::sharedNode(const QntSeqTreeNode *node) const
{
    // Finds the shared pointer that owns the node through its parent's child list; the root is
    // returned directly, and a detached node gives nullptr.
    if (!node)
        return nullptr;
    if (node == m_root.get())
        return m_root;
    QntSeqTreeNode *parent = node->parentNode();
    if (!parent)
        return nullptr;
    const int i = node->indexInParent();
    return i >= 0 ? parent->childNodes().at(i) : nullptr;
}

void QntSequenceDiagramController::addNewDataToSelection(std::shared_ptr<SimpleNodeData> data)
{
    // The parent is the root unless exactly one row is selected, in which case that row is the
    // parent.
    QntSeqTreeNode *parent = m_root.get();
    if (m_outlineView && m_outlineView->selectionModel()) {
        const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
        if (rows.size() == 1)
            if (QntSeqTreeNode *selected = nodeForIndex(rows.first()))
                parent = selected;
    }
    addNewData(std::move(data), nullptr, parent, -1);
}

std::shared_ptr<QntSeqTreeNode>
QntSequenceDiagramController::addNewData(std::shared_ptr<SimpleNodeData> data,
                                         std::shared_ptr<QntSeqTreeNode> node,
                                         QntSeqTreeNode *parent, int childIndex)
{
    // A null parent means the root.
    if (!parent)
        parent = m_root.get();
    QntSeqTreeNode *target = parent;
    int index = childIndex;
    // A leaf cannot hold children, so the row goes into the leaf's parent, right after the leaf
    // unless an index was given: a leaf at index 2 puts the new row at 3.
    if (!target->representedObject()->isContainer() && target->parentNode()) {
        if (index < 0)
            index = target->indexInParent() + 1;
        target = target->parentNode();
    }
    // A negative or out-of-range index appends at the end.
    if (index < 0 || index > target->childNodes().size())
        index = int(target->childNodes().size());
    // A node is made only when none is given; undoing a delete passes the removed node back, so
    // its children and identity survive.
    if (!node)
        node = std::make_shared<QntSeqTreeNode>(data);
    const QModelIndex parentIndex = target == m_root.get() ? QModelIndex() : indexForNode(target);
    beginInsertRows(parentIndex, index, index);
    target->insertChild(node, index);
    endInsertRows();
    if (VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr) {
        // Undo deletes this same node, wherever it is by then.
        um->registerUndo(this, "deleteRowsWithIndexes:", [this, node] { deleteNodes({node}); });
        um->setActionName(tr("Add Entity"));
    }
    changed();
    if (m_outlineView) {
        if (target != m_root.get())
            m_outlineView->expandRecursively(indexForNode(target));
        const bool container = node->representedObject()->isContainer();
        // Containers start editing in the name column and leaves in the text column.
        const QModelIndex row = indexForNode(node.get(), container ? NameColumn : TextColumn);
        VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr;
        // During undo and redo the selection is left alone and no editor opens.
        const bool replaying = um && (um->isUndoing() || um->isRedoing());
        if (row.isValid() && !replaying) {
            m_outlineView->selectionModel()->setCurrentIndex(
                row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_outlineView->scrollTo(row);
            // The editor is opened only while the view is visible.
            if (m_outlineView->isVisible())
                m_outlineView->edit(row);
        }
    }
    return node;
}

void QntSequenceDiagramController::deleteSelections()
{
    deleteNodes(selectedNodes());
}

void QntSequenceDiagramController::registerUndoWhenDeletingNode(
    const std::shared_ptr<QntSeqTreeNode> &node)
{
    VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr;
    QntSeqTreeNode *parent = node->parentNode();
    // Nothing is registered without an undo manager, or for a node without a parent.
    if (!um || !parent)
        return;
    // The parent is held by a shared pointer and the index is taken before removal, so undo can
    // put the node back in the same place.
    const std::shared_ptr<QntSeqTreeNode> parentRef = sharedNode(parent);
    const int index = node->indexInParent();
    um->registerUndo(
        this, "addNewData:inChildTreeNode:toParentNode:childIndex:",
        [this, node, parentRef, index] { addNewData(node->data(), node, parentRef.get(), index); });
}

void QntSequenceDiagramController::deleteNodes(QList<std::shared_ptr<QntSeqTreeNode>> nodes)
{
    // A node inside another deleted node goes with it.
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [&nodes](const std::shared_ptr<QntSeqTreeNode> &n) {
                                   if (!n || !n->parentNode())
                                       return true;
                                   return std::any_of(
                                       nodes.begin(), nodes.end(), [&n](const auto &o) {
                                           return o && o != n && o->contains(n.get());
                                       });
                               }),
                nodes.end());
    if (nodes.isEmpty())
        return;
    VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr;
    // Coalescing is off while the nodes are removed and is turned back on afterwards only if it
    // was on before.
    const bool coalescing = um && um->isUndoTaskCoalescingEnabled();
    if (coalescing)
        um->disableUndoTaskCoalescing();
    // Nodes are removed from the last in the list to the first, which with selectedNodes'
    // top-to-bottom order takes lower rows first.
    for (int i = int(nodes.size()) - 1; i >= 0; --i) {
        const std::shared_ptr<QntSeqTreeNode> &node = nodes[i];
        // The delegate hears of the node while it is still in the tree.
        if (m_delegate)
            m_delegate->onTreeNodeDeleted(*node);
        // The undo is registered before removal, while the node still has its parent and index.
        registerUndoWhenDeletingNode(node);
        // Looks are removed for the node and every node below it.
        deleteSequencePropertiesOfNode(*node);
        QntSeqTreeNode *parent = node->parentNode();
        const int row = node->indexInParent();
        // The row is read just before removal, after earlier removals have shifted the siblings.
        beginRemoveRows(parent == m_root.get() ? QModelIndex() : indexForNode(parent), row, row);
        parent->removeChildAt(row);
        endRemoveRows();
    }
    if (um) {
        // One action name covers every node removed in this call.
        um->setActionName(tr("Remove Entity"));
        if (coalescing)
            um->enableUndoTaskCoalescing();
    }
    changed();
}

void QntSequenceDiagramController::deleteSequencePropertiesOfNode(const QntSeqTreeNode &node)
{
    if (!m_drawing)
        return;
    // The style dictionary is edited in place through the reference.
    QVariantMap &looks = m_drawing->sequenceStyleDic();
    const QString id = node.representedObject()->ID();
    if (!id.isEmpty()) {
        // Each ID owns up to three entries: the plain ID, ID-CONNECTOR_PROPERTIES and
        // ID_PROPERTIES.
        looks.remove(id);
        looks.remove(id + QStringLiteral("-CONNECTOR_PROPERTIES"));
        // The paddings of the entity's frame would otherwise stay in the document for good.
        looks.remove(id + QStringLiteral("_PROPERTIES"));
    }
    for (const auto &child : node.childNodes())
        deleteSequencePropertiesOfNode(*child);
}

void QntSequenceDiagramController::removeConnectorPropertiesForConnectorID(
    const QString &identifier)
{
    if (!m_drawing || identifier.isEmpty())
        return;
    QVariantMap &looks = m_drawing->sequenceStyleDic();
    const QString key = identifier + QStringLiteral("-CONNECTOR_PROPERTIES");
    // A connector without stored properties is left alone; otherwise only its "LayoutMode" is
    // removed and its other properties are kept.
    if (!looks.contains(key))
        return;
    QVariantMap properties = looks.value(key).toMap();
    properties.remove(QStringLiteral("LayoutMode"));
    looks.insert(key, properties);
}

void QntSequenceDiagramController::removeConnectorStyleForConnectorID(const QString &identifier)
{
    // The style is marked with "REMOVE" rather than having its key deleted.
    if (m_drawing && !identifier.isEmpty())
        m_drawing->sequenceStyleDic().insert(identifier, QStringLiteral("REMOVE"));
}

void QntSequenceDiagramController::sortData()
{
    // The selection is saved as nodes, because the reset invalidates every index; the same nodes
    // are selected again afterwards.
    const QList<std::shared_ptr<QntSeqTreeNode>> selected = selectedNodes();
    beginResetModel();
    m_root->sortRecursively();
    endResetModel();
    if (m_outlineView) {
        m_outlineView->expandAll();
        for (const auto &node : selected)
            m_outlineView->selectionModel()->select(
                indexForNode(node.get()), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    changed();
}

// Editing ---------------------------------------------------------------------------------

QntSequenceDiagramController::NodeState
QntSequenceDiagramController::stateOf(const SimpleNodeData &data)
{
    // A snapshot of the four fields an edit can change.
    return {data.name(), data.text(), data.nodeKind(), data.timelines()};
}

void QntSequenceDiagramController::restoreNodeState(const std::shared_ptr<QntSeqTreeNode> &node,
                                                    const NodeState &state,
                                                    const QString &actionName)
{
    SimpleNodeData &data = *node->representedObject();
    // The old state is taken before it is overwritten, so the registered undo restores it; running
    // that undo registers the opposite step the same way.
    const NodeState old = stateOf(data);
    data.setName(state.name);
    data.setText(state.text);
    data.setNodeKind(state.kind);
    data.setTimelines(state.timelines);
    if (VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr) {
        um->registerUndo(this, "editEntity:", [this, node, old, actionName] {
            restoreNodeState(node, old, actionName);
        });
        um->setActionName(actionName);
    }
    // A detached node gets no dataChanged signal; otherwise every column of its row is refreshed.
    if (node->parentNode()) {
        const QModelIndex first = indexForNode(node.get(), 0);
        emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    }
    changed();
}

void QntSequenceDiagramController::setKind(QntSeqTreeNode &node, int kind)
{
    SimpleNodeData &data = *node.representedObject();
    // An unchanged kind, or one that allowedKinds does not offer, is ignored.
    if (kind == data.nodeKind() || !allowedKinds(node).contains(kind))
        return;
    NodeState state = stateOf(data);
    state.kind = kind;
    // The connector drawn for the old kind starts again from the defaults.
    removeConnectorStyleForConnectorID(data.ID());
    removeConnectorPropertiesForConnectorID(data.ID());
    restoreNodeState(sharedNode(&node), state, tr("Change Kind"));
}

void QntSequenceDiagramController::setRole(QntSeqTreeNode &node, const QString &timeline, int role)
{
    SimpleNodeData &data = *node.representedObject();
    // Containers have no roles, and a role outside the range None to Self is ignored.
    if (data.isContainer() || role < SimpleNodeData::None || role > SimpleNodeData::Self)
        return;
    NodeState state = stateOf(data);
    // An empty timeline name adds nothing and only clears the other timelines.
    if (!timeline.isEmpty())
        state.timelines.insert(timeline, role);
    if (role != SimpleNodeData::None) {
        // Self clears every other timeline, Source clears all but Target ones, and Target clears
        // all but Source ones: with {A: Source, B: Target}, making C Source sets A to None and
        // keeps B.
        for (auto it = state.timelines.begin(); it != state.timelines.end(); ++it) {
            if (it.key() == timeline)
                continue;
            const bool clear =
                role == SimpleNodeData::Self
                || (role == SimpleNodeData::Source && it.value() != SimpleNodeData::Target)
                || (role == SimpleNodeData::Target && it.value() != SimpleNodeData::Source);
            if (clear)
                it.value() = SimpleNodeData::None;
        }
    }
    // The layout mode is dropped even when the roles end up unchanged.
    removeConnectorPropertiesForConnectorID(data.ID());
    // An undo step is registered only when the roles actually changed.
    if (state.timelines != data.timelines())
        restoreNodeState(sharedNode(&node), state, tr("Change Role"));
}

void QntSequenceDiagramController::setName(QntSeqTreeNode &node, const QString &name)
{
    NodeState state = stateOf(*node.representedObject());
    // An unchanged name registers no undo step.
    if (state.name == name)
        return;
    state.name = name;
    restoreNodeState(sharedNode(&node), state, tr("Rename Entity"));
}

void QntSequenceDiagramController::setText(QntSeqTreeNode &node, const QString &text)
{
    NodeState state = stateOf(*node.representedObject());
    if (state.text == text)
        return;
    state.text = text;
    restoreNodeState(sharedNode(&node), state, tr("Change Text"));
}

QList<int> QntSequenceDiagramController::allowedKinds(const QntSeqTreeNode &node) const
{
    // A container can switch only among the three container kinds.
    if (node.representedObject()->isContainer())
        return {SimpleNodeData::Option, SimpleNodeData::Alternative, SimpleNodeData::Loop};
    QList<int> kinds{SimpleNodeData::Message, SimpleNodeData::Response};
    const QntSeqTreeNode *parent = node.parentNode();
    // AlternativeCondition is offered only to a row directly inside an Alternative container that
    // is not the root.
    if (parent && parent->representedObject()->isContainer()
        && parent->representedObject()->nodeKind() == SimpleNodeData::Alternative
        && parent != m_root.get())
        kinds << SimpleNodeData::AlternativeCondition;
    return kinds;
}
