// QntSequenceDiagramController: the outline's life with its drawing, and the outline read from
// and written to the drawing as a sequence and as the dictionary the drawing keeps.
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

namespace {
// readChildren descends only while its depth is below this value, so entries nested deeper are
// dropped on load.
constexpr int kMaximumDepth = 64;

// Gives the key under which a leaf's dictionary stores a timeline name; every unknown role maps to
// "None", so two such timelines write the same key and the later one wins.
QString roleKey(int role)
{
    switch (role) {
    case SimpleNodeData::Source: return QStringLiteral("Source");
    case SimpleNodeData::Target: return QStringLiteral("Target");
    case SimpleNodeData::Self: return QStringLiteral("Self");
    default: return QStringLiteral("None");
    }
}

// The name stored for a container whose own name is empty; every kind other than Option and
// Alternative is stored as "Loop".
QString containerDefaultName(int kind)
{
    switch (kind) {
    case SimpleNodeData::Option: return QStringLiteral("Option");
    case SimpleNodeData::Alternative: return QStringLiteral("Alternatives");
    default: return QStringLiteral("Loop");
    }
}

} // namespace

// Starts with an empty root so the model is usable before any drawing is set.
QntSequenceDiagramController::QntSequenceDiagramController(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(treeNodeFromDictionary({{QStringLiteral("Name"), QStringLiteral("OVRoot")},
                                     {QStringLiteral("Children"), QVariantList()}}))
{
}

QntSequenceDiagramController::~QntSequenceDiagramController()
{
    // Removes undo actions that capture this controller, so an undo after its destruction cannot
    // call into it.
    if (m_drawing && m_drawing->undoManager())
        m_drawing->undoManager()->removeAllActionsWithTarget(this);
}

void QntSequenceDiagramController::setupWithDrawing(VRDrawing *drawing)
{
    // A full reset, because both the tree and the number of timeline columns are replaced.
    beginResetModel();
    m_drawing = drawing;
    m_timelines.clear();
    // Reset to an empty root first, so a null drawing or an empty stored dictionary leaves an
    // outline with no rows and no timelines.
    m_root = treeNodeFromDictionary({{QStringLiteral("Name"), QStringLiteral("OVRoot")}});
    const QVariantMap stored = drawing ? drawing->sequenceDic() : QVariantMap();
    if (!stored.isEmpty()) {
        const QVariantMap titles =
            stored.value(QStringLiteral("TimelineIdentifiersAndNames")).toMap();
        QSet<QString> seen;
        const QVariantList ordered =
            stored.value(QStringLiteral("TimelineIdentifiersOrdered")).toList();
        for (const QVariant &v : ordered) {
            // Only string identifiers are kept, each once: an ordered list ["a", "a", 5] yields
            // the single timeline "a".
            const QString id = v.metaType().id() == QMetaType::QString ? v.toString() : QString();
            if (id.isEmpty() || seen.contains(id))
                continue;
            seen.insert(id);
            const QVariant title = titles.value(id);
            // A title that is missing or not a string becomes "Timeline".
            m_timelines.push_back({id, title.metaType().id() == QMetaType::QString
                                           ? title.toString()
                                           : QStringLiteral("Timeline")});
        }
        // The same dictionary supplies the rows through its "Children" list.
        m_root = treeNodeFromDictionary(stored);
    }
    endResetModel();
    if (m_outlineView) {
        // Timeline columns follow the fixed ones and get a width of 100 after each reset.
        for (int c = kFixedColumns; c < numberOfColumns(); ++c)
            m_outlineView->header()->resizeSection(c, 100);
        m_outlineView->expandAll();
    }
    updateSelectionField();
}

bool QntSequenceDiagramController::canBuildSeqDiagram() const
{
    // The three fixed columns are always there: a diagram needs a timeline beside them.
    return !m_timelines.isEmpty() && !m_root->childNodes().isEmpty();
}

// Model building --------------------------------------------------------------------------

std::shared_ptr<ISDiagram> QntSequenceDiagramController::sequenceDiagram() const
{
    auto diagram = std::make_shared<ISDiagram>(QStringLiteral("SequenceDiagram"));
    QHash<QString, ISTimeline *> timelines;
    // Timelines are created in stored order and looked up by identifier when messages are built.
    for (const QString &id : timelineIdentifiersOrdered()) {
        ISTimeline *timeline = diagram->timelineWithName(id);
        timeline->setID(id);
        timelines.insert(id, timeline);
    }
    // The root's kind is Message, so sequenceContainer falls to its default case and places the
    // root's rows directly in the diagram.
    sequenceContainer(*m_root, diagram.get(), timelines);
    return diagram;
}

ISContainer *
QntSequenceDiagramController::sequenceContainer(const QntSeqTreeNode &node,
                                                ISContainer *parentContainer,
                                                const QHash<QString, ISTimeline *> &timelines) const
{
    const SimpleNodeData &data = *node.representedObject();
    // Leaves are not handled here but by the loop of their parent container.
    if (!data.isContainer() || !parentContainer)
        return nullptr;
    ISContainer *container = parentContainer;
    switch (data.nodeKind()) {
    case SimpleNodeData::Option: container = parentContainer->optionWithName(data.name()); break;
    case SimpleNodeData::Loop:
        // The repeat count is the trimmed text read as an integer: "3 " gives 3, and non-numeric
        // text gives 0.
        container = parentContainer->loopWithName(data.name(), data.text().trimmed().toInt());
        break;
    case SimpleNodeData::Alternative:
        container = parentContainer->alternativeWithName(data.name());
        break;
    // Any other kind reuses the parent container, so its children are placed in the parent.
    default: break;
    }
    // For the root, which reuses the diagram, this gives the diagram the root's ID, which
    // treeNodeFromDictionary empties.
    container->setID(data.ID());
    for (const auto &child : node.childNodes()) {
        const SimpleNodeData &c = *child->representedObject();
        if (c.isContainer()) {
            sequenceContainer(*child, container, timelines);
            continue;
        }
        switch (c.nodeKind()) {
        case SimpleNodeData::Message:
        case SimpleNodeData::Response: {
            ISTimeline *from = nullptr;
            ISTimeline *to = nullptr;
            const QString self = c.selfTimelineName();
            // A Self role makes the message run from a timeline back to itself.
            if (!self.isEmpty()) {
                from = to = timelines.value(self);
            } else {
                from = timelines.value(c.sourceTimelineName());
                to = timelines.value(c.targetTimelineName());
            }
            // A message whose timeline is unknown or unset is left out of the diagram.
            if (!from || !to)
                break;
            ISMessage *message = container->messageFromTimeline(from, to, c.text());
            message->setID(c.ID());
            // A response is built as a message and differs only by setLineType(1).
            if (c.nodeKind() == SimpleNodeData::Response)
                message->setLineType(1);
            break;
        }
        case SimpleNodeData::AlternativeCondition:
            // A condition outside an Alternatives container is dropped.
            if (container->kind() == ISElement::Kind::Alternatives) {
                auto *alternatives = static_cast<ISAlternatives *>(container);
                alternatives->alternativeConditionWithName(c.text())->setID(c.ID());
            }
            break;
        default: break;
        }
    }
    return container;
}

// Storage ---------------------------------------------------------------------------------

QVariantMap QntSequenceDiagramController::sequenceDictionary() const
{
    QVariantList children;
    // The root is not a container kind, so sequenceDic adds its rows straight into this list.
    sequenceDic(*m_root, children);
    QVariantList ordered;
    for (const QString &id : timelineIdentifiersOrdered())
        ordered << id;
    // Uses the same keys that setupWithDrawing reads, so the stored outline comes back the same
    // way.
    return {{QStringLiteral("Name"), QStringLiteral("OVRoot")},
            {QStringLiteral("Children"), children},
            {QStringLiteral("TimelineIdentifiersAndNames"), timelineIdentifiersAndNames()},
            {QStringLiteral("TimelineIdentifiersOrdered"), ordered}};
}

void QntSequenceDiagramController::saveSequenceToDrawing(VRDrawing *drawing) const
{
    if (drawing)
        drawing->setSequenceDic(sequenceDictionary());
}

void QntSequenceDiagramController::sequenceDic(const QntSeqTreeNode &node,
                                               QVariantList &parentChildren)
{
    const SimpleNodeData &data = *node.representedObject();
    // Only containers and the root are walked; their leaves are written by the loop below.
    if (!data.isContainer())
        return;
    const int kind = data.nodeKind();
    const bool ownDictionary = SimpleNodeData::isContainerKind(kind);
    QVariantList ownChildren;
    // A node that is not a container kind, such as the root, writes its rows into its parent's
    // list instead of a dictionary of its own.
    QVariantList &children = ownDictionary ? ownChildren : parentChildren;
    for (const auto &child : node.childNodes()) {
        const SimpleNodeData &c = *child->representedObject();
        if (c.isContainer()) {
            sequenceDic(*child, children);
            continue;
        }
        QVariantMap leaf{{QStringLiteral("Kind"), c.nodeKind()},
                         {QStringLiteral("Name"), c.name()},
                         {QStringLiteral("ID"), c.ID()}};
        // The "Text" key is written only when the text is non-empty.
        if (!c.text().isEmpty())
            leaf.insert(QStringLiteral("Text"), c.text());
        // Each timeline is stored under its role's key with the timeline name as value: {A:
        // Source, B: Target} gives "Source": "A" and "Target": "B".
        for (auto it = c.timelines().constBegin(); it != c.timelines().constEnd(); ++it)
            leaf.insert(roleKey(it.value()), it.key());
        children << leaf;
    }
    if (!ownDictionary)
        return;
    QVariantMap dictionary{
        {QStringLiteral("Kind"), kind},
        {QStringLiteral("Name"), data.name().isEmpty() ? containerDefaultName(kind) : data.name()},
        {QStringLiteral("Children"), ownChildren},
        {QStringLiteral("ID"), data.ID()}};
    if (!data.text().isEmpty())
        dictionary.insert(QStringLiteral("Text"), data.text());
    // Appended after its own children are gathered, so the parent's list keeps the outline's
    // order.
    parentChildren << dictionary;
}

namespace {
void readChildren(QntSeqTreeNode &parent, const QVariantMap &dictionary, QSet<QString> &ids,
                  int depth)
{
    // Every entity gets an identifier of its own: a missing or repeated one is replaced, so
    // the looks of two entities never share a key.
    const auto identify = [&ids](SimpleNodeData &data) {
        // Two entries stored with the same ID keep it only for the first; the second gets a fresh
        // key.
        if (data.ID().isEmpty() || ids.contains(data.ID()))
            data.setID(VRUniqueID::uniqueKey());
        ids.insert(data.ID());
    };
    const QVariantList children = dictionary.value(QStringLiteral("Children")).toList();
    for (const QVariant &element : children) {
        // Elements that are not maps are skipped.
        if (element.metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = element.toMap();
        auto data = SimpleNodeData::nodeDataWithDictionary(map);
        identify(*data);
        auto node = std::make_shared<QntSeqTreeNode>(data);
        if (map.contains(QStringLiteral("Children"))) {
            // An entry with "Children" whose kind is not a container kind and does not match its
            // stored "Kind" is read as a Message.
            if (!SimpleNodeData::isContainerKind(data->nodeKind())
                && map.value(QStringLiteral("Kind")).toInt() != data->nodeKind())
                data->setNodeKind(SimpleNodeData::Message);
            if (depth < kMaximumDepth)
                readChildren(*node, map, ids, depth + 1);
        } else {
            // An entry without a "Children" key is never a container, whatever its data says.
            data->setContainer(false);
        }
        // Each row is appended, so stored order is kept.
        parent.insertChild(node, int(parent.childNodes().size()));
    }
}

} // namespace

std::shared_ptr<QntSeqTreeNode>
QntSequenceDiagramController::treeNodeFromDictionary(const QVariantMap &dictionary)
{
    auto data = SimpleNodeData::nodeDataWithDictionary(dictionary);
    // The root keeps only its children: its name, kind, ID and timelines are reset whatever the
    // dictionary holds.
    data->setName(QStringLiteral("OVRoot"));
    data->setNodeKind(SimpleNodeData::Message);
    data->setID(QString());
    data->setTimelines({});
    auto root = std::make_shared<QntSeqTreeNode>(data);
    // A fresh set for each load, so identifiers are unique within one outline.
    QSet<QString> ids;
    readChildren(*root, dictionary, ids, 0);
    return root;
}
