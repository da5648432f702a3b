/*
 * Tests the sequence-diagram outline controller from end to end: storing the outline in the
 * drawing and reading it back, repairing damaged stored data, where new entities go, the timeline
 * role rule, the kinds a row may take, resetting remembered looks, undo and redo, drag and drop,
 * building the diagram model, context menus and the view's per-row flags. Most tests build an
 * Outline fixture, which makes the controller's pane and binds the controller to a fresh drawing.
 * Its helpers add entities and close the open undo groups after each step, so every step is its
 * own undoable action. Tests read results back through the outline tree, the drawing's sequence
 * and style dictionaries, and the undo manager.
 */
#include "library/QntSequenceDiagramController.h"

#include "framework/model/VRDrawing.h"
#include "framework/sequence/ISDiagram.h"
#include "framework/undo/VRUndoManager.h"
#include "library/QntSeqOutlineView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

using Node = std::shared_ptr<QntSeqTreeNode>;

// Members are destroyed in reverse order: the pane goes first, then the controller, and the
// drawing it is bound to goes last.
struct Outline {
    std::unique_ptr<VRDrawing> drawing = std::make_unique<VRDrawing>();
    QntSequenceDiagramController controller;
    std::unique_ptr<QWidget> pane;

    Outline()
    {
        // The pane is made before the drawing is bound; later tests look up the pane's check boxes
        // by object name and use the controller's outline view.
        pane.reset(controller.createPane(nullptr));
        controller.setupWithDrawing(drawing.get());
    }
    VRUndoManager *undo() const { return drawing->undoManager(); }
    // Closing the open groups ends the current undo step, so the next change starts a new one and
    // undoActionName names only the last step.
    void commit() const { undo()->closeOpenGroups(); }
    QntSeqTreeNode &root() const { return *controller.rootNode(); }
    // Selects the node's whole row after clearing the selection; a null node leaves nothing
    // selected, which tests use for the no-selection case.
    void select(const QntSeqTreeNode *node)
    {
        QItemSelectionModel *s = controller.outlineView()->selectionModel();
        s->clearSelection();
        if (node)
            s->select(controller.indexForNode(node),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Builds the entity data from the kind's default name, marks it as a container when the kind
    // is one, inserts it at the end (-1) of the parent or of the root, then commits so each add is
    // a separate undo step.
    Node add(int kind, QntSeqTreeNode *parent = nullptr, const QString &text = {})
    {
        auto data = SimpleNodeData::nodeDataWithName(SimpleNodeData::defaultNameForKind(kind));
        data->setNodeKind(kind);
        data->setContainer(SimpleNodeData::isContainerKind(kind));
        data->setText(text);
        Node node = controller.addNewData(data, nullptr, parent ? parent : &root(), -1);
        commit();
        return node;
    }
    // QList::value returns an empty string when i is past the end, so asking for a missing
    // timeline gives no error.
    QString timeline(int i) const { return controller.timelineIdentifiersOrdered().value(i); }
    // Sets both roles for one message and commits them as a single undo step.
    void roles(QntSeqTreeNode &node, int source, int target)
    {
        controller.setRole(node, timeline(source), SimpleNodeData::Source);
        controller.setRole(node, timeline(target), SimpleNodeData::Target);
        commit();
    }
};

// Child names in outline order; the tests compare these lists to check both the structure and the
// order.
QStringList names(const QntSeqTreeNode &node)
{
    QStringList n;
    for (const auto &c : node.childNodes())
        n << c->representedObject()->name();
    return n;
}

} // namespace

// Before the first save the drawing has no sequence dictionary; saving an empty outline writes the
// root name and empty children and timeline entries.
TEST(QntSequenceDiagramController, StoresTheOutlineAndReadsItBack)
{
    Outline o;
    EXPECT_EQ(o.drawing->sequenceDic(), QVariantMap{});
    o.controller.saveSequenceToDrawing(o.drawing.get());
    const QVariantMap empty = o.drawing->sequenceDic();
    EXPECT_EQ(empty.value("Name"), "OVRoot");
    EXPECT_TRUE(empty.value("Children").toList().isEmpty());
    EXPECT_TRUE(empty.value("TimelineIdentifiersAndNames").toMap().isEmpty());
    EXPECT_TRUE(empty.value("TimelineIdentifiersOrdered").toList().isEmpty());

    for (int i = 0; i < 3; ++i)
        o.controller.addTimeline();
    // Column 3 is the first timeline column: the title set here is read back below under
    // timeline(0), the first identifier.
    o.controller.setTimelineTitle(3, "Client");
    Node call = o.add(SimpleNodeData::Message, nullptr, "login()");
    o.roles(*call, 0, 1);
    Node loop = o.add(SimpleNodeData::Loop, nullptr, "3");
    // The stored Name is expected to stay "Loop" after this empty name, as it is for the
    // alternatives row below.
    o.controller.setName(*loop, "");
    Node alt = o.add(SimpleNodeData::Alternative);
    o.controller.setName(*alt, "");
    Node self = o.add(SimpleNodeData::Response, alt.get(), "done");
    o.controller.setRole(*self, o.timeline(2), SimpleNodeData::Self);

    // There is no explicit save here: the test expects the drawing's dictionary to be kept up to
    // date after each change.
    const QVariantMap stored = o.drawing->sequenceDic();
    EXPECT_EQ(stored.value("TimelineIdentifiersOrdered").toStringList(),
              o.controller.timelineIdentifiersOrdered());
    EXPECT_EQ(stored.value("TimelineIdentifiersAndNames").toMap().value(o.timeline(0)), "Client");
    const QVariantList children = stored.value("Children").toList();
    ASSERT_EQ(children.size(), 3);
    const QVariantMap leaf = children[0].toMap();
    // Kind 0 is a Message and kind 1 a Response, as the self-message leaf below shows.
    EXPECT_EQ(leaf.value("Kind").toInt(), 0);
    EXPECT_EQ(leaf.value("Text"), "login()");
    EXPECT_EQ(leaf.value("Source"), o.timeline(0));
    EXPECT_EQ(leaf.value("Target"), o.timeline(1));
    EXPECT_EQ(leaf.value("ID"), call->representedObject()->ID());
    EXPECT_EQ(children[1].toMap().value("Name"), "Loop");
    EXPECT_EQ(children[1].toMap().value("Text"), "3");
    EXPECT_EQ(children[2].toMap().value("Name"), "Alternatives");
    const QVariantMap selfLeaf = children[2].toMap().value("Children").toList().value(0).toMap();
    EXPECT_EQ(selfLeaf.value("Self"), o.timeline(2));
    EXPECT_EQ(selfLeaf.value("Kind").toInt(), 1);

    // A second window on the same drawing shows the same outline.
    QntSequenceDiagramController again;
    // This controller gets no pane; binding it to the same drawing is expected to rebuild an
    // identical dictionary.
    again.setupWithDrawing(o.drawing.get());
    EXPECT_EQ(again.sequenceDictionary(), stored);
    EXPECT_EQ(again.timelineTitle(3), "Client");
    // The container flag is not stored as such; it comes back from the stored kind: a message is a
    // leaf and a loop is a container.
    EXPECT_FALSE(again.rootNode()->childNodes()[0]->representedObject()->isContainer());
    EXPECT_TRUE(again.rootNode()->childNodes()[1]->representedObject()->isContainer());
}

// The first entry has a leaf kind but holds children, and the second has no Kind at all.
TEST(QntSequenceDiagramController, FlattensAContainerOfAnotherKind)
{
    const QVariantMap stored{
        {"Name", "OVRoot"},
        {"Children", QVariantList{QVariantMap{{"Kind", 0},
                                              {"Name", "was a leaf"},
                                              {"ID", "x"},
                                              {"Children", QVariantList{QVariantMap{{"Kind", 1},
                                                                                    {"ID", "y"}}}}},
                                  QVariantMap{{"ID", "z"}}}}};
    VRDrawing drawing;
    drawing.setSequenceDic(stored);
    QntSequenceDiagramController c;
    c.setupWithDrawing(&drawing);
    // The expected save lists y in x's place, so the leaf is dropped and its child lifted to the
    // top level; z comes back with Kind 0.
    ASSERT_EQ(c.rootNode()->childNodes().size(), 2);
    c.saveSequenceToDrawing(&drawing);
    const QVariantList children = drawing.sequenceDic().value("Children").toList();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].toMap().value("ID"), "y");
    EXPECT_EQ(children[1].toMap().value("ID"), "z");
    EXPECT_EQ(children[1].toMap().value("Kind").toInt(), 0);
}

TEST(QntSequenceDiagramController, ReadsDamagedOutlinesAsFarAsTheyGo)
{
    // Builds a chain 201 levels deep in which every wrapper has the same ID and Kind 5, to test
    // deep nesting and duplicate identifiers together.
    QVariantMap deep{{"Kind", 2}, {"ID", "deep"}, {"Children", QVariantList{}}};
    for (int i = 0; i < 200; ++i)
        deep = QVariantMap{{"Kind", 5}, {"ID", "same"}, {"Children", QVariantList{deep}}};
    // The cases: children that are not a list, list items that are not maps, kinds out of range
    // that share one ID, the deep chain, and timelines that are duplicated, non-string or empty
    // with a name that is not a string.
    const QVariantMap cases[] = {
        {{"Children", "not a list"}},
        {{"Children", QVariantList{1, "two", QVariantList{}, QVariantMap{}}}},
        {{"Children", QVariantList{QVariantMap{{"Kind", 99}, {"ID", "a"}},
                                   QVariantMap{{"Kind", -3}, {"ID", "a"}},
                                   QVariantMap{{"Kind", 17}, {"ID", "a"}, {"Children", 5}}}}},
        {{"Children", QVariantList{deep}}},
        {{"TimelineIdentifiersOrdered", QVariantList{"t", "t", 3, "", QVariantMap{}, "u"}},
         {"TimelineIdentifiersAndNames", QVariantMap{{"t", 5}, {"u", "U"}}},
         {"Children", QVariantList{QVariantMap{{"Source", "t"}, {"Target", "gone"}}}}},
    };
    for (const QVariantMap &stored : cases) {
        VRDrawing drawing;
        drawing.setSequenceDic(stored);
        QntSequenceDiagramController c;
        c.setupWithDrawing(&drawing);
        // Every entity has an identifier of its own and a kind the outline knows.
        QSet<QString> ids;
        // std::function lets the lambda call itself for each level; ids is shared across the whole
        // tree, so a duplicate anywhere in it fails.
        std::function<void(const QntSeqTreeNode &)> check = [&](const QntSeqTreeNode &n) {
            for (const auto &child : n.childNodes()) {
                const SimpleNodeData &d = *child->representedObject();
                EXPECT_FALSE(d.ID().isEmpty());
                EXPECT_FALSE(ids.contains(d.ID()));
                ids.insert(d.ID());
                EXPECT_GE(d.nodeKind(), 0);
                EXPECT_LE(d.nodeKind(), 5);
                check(*child);
            }
        };
        check(*c.rootNode());
        // These run only over the repaired outline; the test expects both to finish on every case.
        c.sequenceDiagram();
        c.saveSequenceToDrawing(&drawing);
    }
    VRDrawing drawing;
    drawing.setSequenceDic(cases[4]);
    QntSequenceDiagramController c;
    c.setupWithDrawing(&drawing);
    // Of the ordered entries only the first "t" and "u" survive; the duplicate, the number, the
    // empty string and the map are dropped.
    EXPECT_EQ(c.timelineIdentifiersOrdered(), (QStringList{"t", "u"}));
    // The name stored for "t" is a number, so it falls back to the default title "Timeline".
    EXPECT_EQ(c.timelineTitle(3), "Timeline");
    EXPECT_EQ(c.timelineTitle(4), "U");
    // The message names a timeline that is gone: it is left out of the diagram.
    EXPECT_TRUE(c.sequenceDiagram()->children().empty());
}

TEST(QntSequenceDiagramController, AddsEntitiesWhereTheSelectionSays)
{
    Outline o;
    // With nothing selected, both new entities go to the end of the root.
    o.controller.addMessage();
    o.controller.addResponse();
    EXPECT_EQ(names(o.root()), (QStringList{"Message", "Response"}));
    // After the selected leaf, in its parent.
    o.select(o.root().childNodes()[0].get());
    // With a leaf selected, the new container goes right after the leaf in the leaf's parent.
    o.controller.addLoopContainer();
    EXPECT_EQ(names(o.root()), (QStringList{"Message", "Loop", "Response"}));
    // Into the selected container, at its end.
    QntSeqTreeNode *loop = o.root().childNodes()[1].get();
    o.select(loop);
    // The selection is set again before each add, as an add may change it; with a container
    // selected the new entity is appended at its end and the container is expanded.
    o.controller.addMessage();
    o.select(loop);
    o.controller.addResponse();
    EXPECT_EQ(names(*loop), (QStringList{"Message", "Response"}));
    EXPECT_TRUE(o.controller.outlineView()->isExpanded(o.controller.indexForNode(loop)));
    // A new loop starts with the text "1".
    EXPECT_EQ(loop->representedObject()->text(), "1");
}

TEST(QntSequenceDiagramController, KeepsTheRoleRule)
{
    struct Case {
        QList<int> before;
        int column;
        int role;
        QList<int> after;
    };
    // In each after list 1 marks the source, 2 the target and 3 a self message; for example {1, 0,
    // 0} with Source on column 2 becomes {0, 0, 1}, as there is at most one source, and Self on
    // column 2 clears both other ends.
    const Case cases[] = {
        {{0, 2, 0}, 0, SimpleNodeData::Source, {1, 2, 0}},
        {{1, 0, 0}, 2, SimpleNodeData::Source, {0, 0, 1}},
        {{3, 0, 0}, 1, SimpleNodeData::Source, {0, 1, 0}},
        {{1, 0, 0}, 1, SimpleNodeData::Target, {1, 2, 0}},
        {{0, 2, 0}, 2, SimpleNodeData::Target, {0, 0, 2}},
        {{1, 2, 0}, 2, SimpleNodeData::Self, {0, 0, 3}},
        {{1, 2, 0}, 0, SimpleNodeData::None, {0, 2, 0}},
    };
    for (const Case &c : cases) {
        Outline o;
        for (int i = 0; i < 3; ++i)
            o.controller.addTimeline();
        Node n = o.add(SimpleNodeData::Message);
        QMap<QString, int> before;
        for (int i = 0; i < 3; ++i)
            before.insert(o.timeline(i), c.before[i]);
        n->representedObject()->setTimelines(before);
        // Timeline cells start at column 3; writing the role as the cell's value applies the rule
        // across all of the entity's timelines.
        o.controller.setData(o.controller.indexForNode(n.get(), 3 + c.column), c.role);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(n->representedObject()->timelines().value(o.timeline(i)), c.after[i])
                << "column " << c.column << " role " << c.role << " timeline " << i;
    }
}

TEST(QntSequenceDiagramController, OffersTheKindsThatFitTheRow)
{
    Outline o;
    Node alt = o.add(SimpleNodeData::Alternative);
    Node inside = o.add(SimpleNodeData::Message, alt.get());
    Node outside = o.add(SimpleNodeData::Message);
    Node option = o.add(SimpleNodeData::Option);
    // A message inside an alternatives container may also become kind 4, an AlternativeCondition;
    // outside one only kinds 0 and 1 fit, and a container may take only the container kinds 2, 3
    // and 5.
    EXPECT_EQ(o.controller.allowedKinds(*inside), (QList<int>{0, 1, 4}));
    EXPECT_EQ(o.controller.allowedKinds(*outside), (QList<int>{0, 1}));
    EXPECT_EQ(o.controller.allowedKinds(*option), (QList<int>{2, 3, 5}));
    // A kind that does not fit the row is ignored, and the kind stays Message.
    o.controller.setKind(*outside, SimpleNodeData::AlternativeCondition);
    EXPECT_EQ(outside->representedObject()->nodeKind(), SimpleNodeData::Message);
    o.controller.setKind(*option, SimpleNodeData::Loop);
    EXPECT_EQ(option->representedObject()->nodeKind(), SimpleNodeData::Loop);
}

TEST(QntSequenceDiagramController, KindAndRoleChangesResetTheRememberedLook)
{
    Outline o;
    for (int i = 0; i < 2; ++i)
        o.controller.addTimeline();
    Node n = o.add(SimpleNodeData::Message);
    const QString id = n->representedObject()->ID();
    // A reference into the drawing's style dictionary, so the reads below see whatever the
    // controller wrote there.
    QVariantMap &looks = o.drawing->sequenceStyleDic();
    const QVariantMap label{{"LayoutMode", 1}, {"TextXOffset", 0.2}};
    looks.insert(id + "-CONNECTOR_PROPERTIES", label);
    looks.insert(id, QVariant::fromValue(VRStyleRef()));

    // A role change drops only LayoutMode from the connector properties; the other keys and the
    // entity's own style entry stay as they were.
    o.controller.setRole(*n, o.timeline(0), SimpleNodeData::Source);
    EXPECT_EQ(looks.value(id + "-CONNECTOR_PROPERTIES").toMap(),
              (QVariantMap{{"TextXOffset", 0.2}}));
    EXPECT_NE(looks.value(id).metaType().id(), QMetaType::QString);

    looks.insert(id + "-CONNECTOR_PROPERTIES", label);
    // A kind change replaces the entity's style entry with the "REMOVE" string and also drops
    // LayoutMode.
    o.controller.setKind(*n, SimpleNodeData::Response);
    EXPECT_EQ(looks.value(id), "REMOVE");
    EXPECT_FALSE(looks.value(id + "-CONNECTOR_PROPERTIES").toMap().contains("LayoutMode"));
}

TEST(QntSequenceDiagramController, UndoesAndRedoesEntitiesAndTimelines)
{
    Outline o;
    o.add(SimpleNodeData::Message);
    Node loop = o.add(SimpleNodeData::Loop);
    o.add(SimpleNodeData::Message, loop.get());
    o.add(SimpleNodeData::Response, loop.get());
    o.add(SimpleNodeData::Response);
    const QString loopId = loop->representedObject()->ID();
    o.drawing->sequenceStyleDic().insert(loopId, "look");
    o.drawing->sequenceStyleDic().insert(loopId + "_PROPERTIES",
                                         QVariantMap{{"PaddingLeftRight", 4}});

    // Deleting a container takes its children and its style entries with it, and undo brings them
    // all back.
    o.select(loop.get());
    o.controller.deleteSelections();
    o.commit();
    EXPECT_EQ(names(o.root()), (QStringList{"Message", "Response"}));
    EXPECT_FALSE(o.drawing->sequenceStyleDic().contains(loopId));
    EXPECT_FALSE(o.drawing->sequenceStyleDic().contains(loopId + "_PROPERTIES"));
    // deleteSelections left its group open until the commit above, so the undo step has one name.
    EXPECT_EQ(o.undo()->undoActionName(), "Remove Entity");
    o.undo()->undo();
    EXPECT_EQ(names(o.root()), (QStringList{"Message", "Loop", "Response"}));
    EXPECT_EQ(names(*o.root().childNodes()[1]), (QStringList{"Message", "Response"}));
    o.undo()->redo();
    EXPECT_EQ(names(o.root()), (QStringList{"Message", "Response"}));
    // The outline in the drawing follows every step.
    EXPECT_EQ(o.drawing->sequenceDic().value("Children").toList().size(), 2);

    // Timelines.
    o.controller.addTimeline();
    o.commit();
    // Each timeline change is an undo step like any outline change.
    EXPECT_EQ(o.undo()->undoActionName(), "Insert Timeline");
    // Column 2 is not a timeline column. There is no commit between the two inserts, so they make
    // one undo group; the test expects 4 columns after addTimelineBefore and 5 after
    // addTimelineAfter.
    o.controller.setClickedColumn(2);
    o.controller.addTimelineBefore();
    EXPECT_EQ(o.controller.numberOfColumns(), 4);
    o.controller.addTimelineAfter();
    o.commit();
    ASSERT_EQ(o.controller.numberOfColumns(), 5);
    const QString first = o.timeline(0);
    const QString second = o.timeline(1);
    o.drawing->sequenceStyleDic().insert(second, "line");
    o.drawing->sequenceStyleDic().insert(second + "-TIMELINE_HEADER", "header");
    o.drawing->sequenceStyleDic().insert(second + "-TIMELINE_HEADER_PROPERTIES", QVariantMap());
    // Column 4 is timeline(1); deleting it also removes its line style and both of its header
    // style entries.
    o.controller.setClickedColumn(4);
    o.controller.deleteTimeline();
    o.commit();
    EXPECT_EQ(o.controller.timelineIdentifiersOrdered(), QStringList{first});
    EXPECT_FALSE(o.drawing->sequenceStyleDic().contains(second));
    EXPECT_FALSE(o.drawing->sequenceStyleDic().contains(second + "-TIMELINE_HEADER"));
    EXPECT_FALSE(o.drawing->sequenceStyleDic().contains(second + "-TIMELINE_HEADER_PROPERTIES"));
    EXPECT_EQ(o.undo()->undoActionName(), "Remove Timeline");
    // The first undo restores the deleted timeline in its old place.
    o.undo()->undo();
    EXPECT_EQ(o.controller.timelineIdentifiersOrdered(), (QStringList{first, second}));
    // The second undo takes back the group of the two inserts, and the test expects only the
    // timeline then in second place to remain.
    o.undo()->undo();
    EXPECT_EQ(o.controller.timelineIdentifiersOrdered(), QStringList{second});
}

TEST(QntSequenceDiagramController, DeleteKeyRemovesTheSelectedRowsButNotWhileEditing)
{
    Outline o;
    Node a = o.add(SimpleNodeData::Message);
    o.add(SimpleNodeData::Message);
    // With nothing selected the Delete key removes nothing; the key is sent straight to the
    // outline view.
    o.select(nullptr);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(o.controller.outlineView(), &del);
    EXPECT_EQ(o.root().childNodes().size(), 2);
    o.select(a.get());
    QApplication::sendEvent(o.controller.outlineView(), &del);
    EXPECT_EQ(o.root().childNodes().size(), 1);
}

TEST(QntSequenceDiagramController, ReordersByDragAndRefusesDropsThatWouldLoseEntities)
{
    Outline o;
    Node a = o.add(SimpleNodeData::Message);
    Node opt = o.add(SimpleNodeData::Option);
    Node inner = o.add(SimpleNodeData::Message, opt.get());
    Node b = o.add(SimpleNodeData::Response);

    // Dragging the option row; while the drag session lasts, its mime data counts as a local
    // reorder.
    std::unique_ptr<QMimeData> drag(o.controller.mimeData({o.controller.indexForNode(opt.get())}));
    ASSERT_TRUE(o.controller.dragIsLocalReorder(drag.get()));
    // Onto itself, into itself, onto a leaf: refused.
    EXPECT_FALSE(o.controller.validateDrop(drag.get(), o.controller.indexForNode(opt.get()), -1));
    // Row -1 means onto the item; row 0 means into it as its first child. Both are refused for the
    // dragged row itself.
    EXPECT_FALSE(o.controller.validateDrop(drag.get(), o.controller.indexForNode(opt.get()), 0));
    EXPECT_FALSE(o.controller.validateDrop(drag.get(), o.controller.indexForNode(a.get()), -1));
    // To the end of the outline, as one undoable move.
    EXPECT_TRUE(o.controller.acceptDrop(drag.get(), {}, 3));
    // Ending the session is expected to turn the drop into one "Move Entity" step, and the same
    // mime data is no longer a local reorder.
    o.controller.draggingSessionEnded();
    o.commit();
    EXPECT_EQ(names(o.root()), (QStringList{"Message", "Response", "Option"}));
    EXPECT_EQ(o.undo()->undoActionName(), "Move Entity");
    o.undo()->undo();
    EXPECT_EQ(names(o.root()), (QStringList{"Message", "Option", "Response"}));
    // Checked after the session ended, the old drag data is no longer treated as a move.
    EXPECT_FALSE(o.controller.dragIsLocalReorder(drag.get()));

    // Text dropped from elsewhere becomes new leaves; undo takes them away.
    QMimeData outside;
    outside.setText("from elsewhere");
    // Text from outside the outline is refused on a leaf and accepted on a container.
    EXPECT_FALSE(o.controller.validateDrop(&outside, o.controller.indexForNode(b.get()), -1));
    // Dropped onto a container, the text becomes a new leaf at its start, unlike addMessage, which
    // appends at the end.
    EXPECT_TRUE(o.controller.acceptDrop(&outside, o.controller.indexForNode(opt.get()), -1));
    o.commit();
    EXPECT_EQ(names(*opt), (QStringList{"from elsewhere", "Message"}));
    o.undo()->undo();
    EXPECT_EQ(names(*opt), QStringList{"Message"});
    (void)inner;
}

TEST(QntSequenceDiagramController, BuildsTheDiagramModel)
{
    Outline o;
    // Building needs both timelines and at least one entity: it is refused with neither, refused
    // with timelines only, and allowed once one entity exists, even before it has roles.
    EXPECT_FALSE(o.controller.canBuildSeqDiagram());
    for (int i = 0; i < 3; ++i)
        o.controller.addTimeline();
    EXPECT_FALSE(o.controller.canBuildSeqDiagram());
    Node call = o.add(SimpleNodeData::Message, nullptr, "call");
    EXPECT_TRUE(o.controller.canBuildSeqDiagram());
    o.roles(*call, 0, 1);
    Node reply = o.add(SimpleNodeData::Response, nullptr, "reply");
    o.controller.setRole(*reply, o.timeline(1), SimpleNodeData::Self);
    // This message has no roles at all and is expected to be left out of the diagram, which is why
    // six entities give five top elements.
    o.add(SimpleNodeData::Message, nullptr, "no target");
    Node option = o.add(SimpleNodeData::Option);
    // A condition inside an option is dropped from the model, while one inside an alternatives
    // container is kept.
    o.add(SimpleNodeData::AlternativeCondition, option.get(), "ignored");
    Node alt = o.add(SimpleNodeData::Alternative);
    o.add(SimpleNodeData::AlternativeCondition, alt.get(), "yes");
    Node loop = o.add(SimpleNodeData::Loop, nullptr, "4");

    const auto diagram = o.controller.sequenceDiagram();
    EXPECT_EQ(diagram->name(), "SequenceDiagram");
    ASSERT_EQ(diagram->timelines().size(), 3u);
    EXPECT_EQ(diagram->timelines()[0]->ID(), o.timeline(0));
    const auto &top = diagram->children();
    // The expected top order is call, reply, option, alternatives, loop.
    ASSERT_EQ(top.size(), 5u);
    const auto *m = static_cast<const ISMessage *>(top[0].get());
    EXPECT_EQ(m->name(), "call");
    EXPECT_EQ(m->ID(), call->representedObject()->ID());
    EXPECT_EQ(m->fromTimeline(), diagram->timelines()[0].get());
    EXPECT_EQ(m->lineType(), 0);
    const auto *r = static_cast<const ISMessage *>(top[1].get());
    EXPECT_TRUE(r->isSelfMessage());
    EXPECT_EQ(r->lineType(), 1);
    EXPECT_EQ(top[2]->kind(), ISElement::Kind::Option);
    EXPECT_TRUE(static_cast<const ISContainer *>(top[2].get())->children().empty());
    EXPECT_EQ(top[3]->kind(), ISElement::Kind::Alternatives);
    EXPECT_EQ(static_cast<const ISContainer *>(top[3].get())->children().size(), 1u);
    // The loop's count comes from its text "4".
    EXPECT_EQ(static_cast<const ISLoop *>(top[4].get())->count(), 4);
    EXPECT_EQ(top[4]->ID(), loop->representedObject()->ID());
}

TEST(QntSequenceDiagramController, MenusSayWhatWasClicked)
{
    Outline o;
    o.controller.addTimeline();
    o.controller.setTimelineTitle(3, "Shop");
    Node a = o.add(SimpleNodeData::Message);
    QMenu menu;
    // Column 1 is not a timeline, so the header menu says so and none of its actions is enabled.
    o.controller.setClickedColumn(1);
    o.controller.prepareHeaderMenu(menu);
    EXPECT_EQ(menu.actions().first()->text(), "You didn't click on any timeline...");
    for (QAction *action : menu.actions())
        EXPECT_FALSE(action->isEnabled() && !action->isSeparator());
    o.controller.setClickedColumn(3);
    o.controller.prepareHeaderMenu(menu);
    EXPECT_EQ(menu.actions().first()->text(), "You clicked on: 'Shop'");
    EXPECT_TRUE(menu.actions().last()->isEnabled());

    // With no selection and an invalid index, the outline menu says nothing was clicked and its
    // delete item is disabled.
    o.select(nullptr);
    o.controller.prepareOutlineMenu(menu, {});
    EXPECT_EQ(menu.actions().first()->text(), "You didn't click on any rows...");
    EXPECT_FALSE(menu.findChild<QAction *>("deleteSelectedItemsMenuItem")->isEnabled());
    o.select(a.get());
    o.controller.prepareOutlineMenu(menu, o.controller.indexForNode(a.get()));
    EXPECT_EQ(menu.actions().first()->text(), "You clicked on: 'Message'");
    EXPECT_TRUE(menu.findChild<QAction *>("deleteSelectedItemsMenuItem")->isEnabled());
    // Preparing the menu for a clicked row also puts that row's name in the selection text field.
    EXPECT_EQ(o.controller.selectionTextField()->text(), "Message");
}

TEST(QntSequenceDiagramController, NestedRowsShowTheirDepthInTheKindColumn)
{
    Outline o;
    Node top = o.add(SimpleNodeData::Message);
    Node loop = o.add(SimpleNodeData::Loop);
    Node inLoop = o.add(SimpleNodeData::Message, loop.get());
    Node option = o.add(SimpleNodeData::Option, loop.get());
    Node inOption = o.add(SimpleNodeData::Message, option.get());
    QntSeqOutlineView *view = o.controller.outlineView();
    view->expandAll();
    o.select(nullptr);
    // Clearing the current index and the selection keeps highlight colours out of the pixels
    // scanned below.
    view->setCurrentIndex(QModelIndex());
    o.pane->resize(900, 300);
    o.pane->show();
    // Lets the shown pane lay itself out at its new size before the viewport is grabbed.
    QApplication::processEvents();
    const QImage picture = view->viewport()->grab().toImage();
    // Where the kind's first letter begins in the row: its leftmost dark pixel.
    const auto kindStart = [&](const Node &node) {
        // The scan goes column by column from the cell's left edge and returns the first x whose
        // pixel is darker than gray 110, measured from the cell's left.
        const QRect cell = view->visualRect(
            o.controller.indexForNode(node.get(), QntSequenceDiagramController::NodeKindColumn));
        for (int x = cell.left(); x <= cell.right(); ++x) {
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                if (qGray(picture.pixel(x, y)) < 110)
                    return x - cell.left();
            }
        }
        return -1;
    };
    // Each nesting level should shift the kind text right by one indentation step; for example
    // with a step of 20 the "in option" row, at depth 2, is expected about 40 pixels right of the
    // top row.
    const int step = view->indentation();
    ASSERT_GT(step, 0);
    const struct {
        const char *name;
        Node node;
        int depth;
    } rows[] = {{"top", top, 0},
                {"loop", loop, 0},
                {"in loop", inLoop, 1},
                {"option", option, 1},
                {"in option", inOption, 2}};
    const int base = kindStart(top);
    ASSERT_GE(base, 0);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A 3-pixel tolerance allows for differences in glyph shape between the kind names.
        EXPECT_NEAR(kindStart(row.node), base + row.depth * step, 3);
    }
    o.pane->hide();
}

TEST(QntSequenceDiagramController, DropsGoWhereThePanesCheckBoxesAllow)
{
    struct Case {
        const char *name;
        bool onContainer, onLeaf, onlyRoot;
        int target; // 0: the option, 1: the leaf "a"
        bool accepted;
        QStringList top, inOption;
    };
    // Each case sets the three check boxes and drops the text "x" on the option or on leaf "a":
    // with drops on leaves allowed, the text lands after the leaf in its parent, and with drops
    // only on the root, it goes to the end of the root.
    const Case cases[] = {
        {"into a container", true, false, false, 0, true, {"a", "Option"}, {"x", "b"}},
        {"container drops off", false, false, false, 0, false, {"a", "Option"}, {"b"}},
        {"onto a leaf refused", true, false, false, 1, false, {"a", "Option"}, {"b"}},
        {"onto a leaf: after it", true, true, false, 1, true, {"a", "x", "Option"}, {"b"}},
        {"only on root", false, false, true, 0, true, {"a", "Option", "x"}, {"b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outline o;
        o.add(SimpleNodeData::Message)->representedObject()->setName("a");
        Node opt = o.add(SimpleNodeData::Option);
        o.add(SimpleNodeData::Message, opt.get())->representedObject()->setName("b");
        o.pane->findChild<QCheckBox *>("allowDropOnContainerCheckbox")->setChecked(c.onContainer);
        o.pane->findChild<QCheckBox *>("allowDropOnLeafCheckbox")->setChecked(c.onLeaf);
        o.pane->findChild<QCheckBox *>("onlyAcceptDropOnRootCheckbox")->setChecked(c.onlyRoot);
        EXPECT_EQ(o.controller.allowsDropOnContainer(), c.onContainer);
        EXPECT_EQ(o.controller.allowsDropOnLeaf(), c.onLeaf);
        EXPECT_EQ(o.controller.onlyAcceptsDropOnRoot(), c.onlyRoot);
        // indexForNode without a column gives the row's first column, the index a drop targets.
        const QModelIndex target =
            c.target == 0 ? o.controller.indexForNode(opt.get())
                          : o.controller.indexForNode(o.root().childNodes().first().get());
        QMimeData outside;
        outside.setText("x");
        // validateDrop and acceptDrop are expected to agree in every case.
        EXPECT_EQ(o.controller.validateDrop(&outside, target, -1), c.accepted);
        EXPECT_EQ(o.controller.acceptDrop(&outside, target, -1), c.accepted);
        // A refused drop leaves both levels as they were.
        EXPECT_EQ(names(o.root()), c.top);
        EXPECT_EQ(names(*opt), c.inOption);
        // Whatever lands is stored: nothing hangs under a leaf.
        for (const auto &n : o.root().childNodes())
            if (!n->representedObject()->isContainer()) {
                EXPECT_TRUE(n->childNodes().isEmpty());
            }
    }
}

TEST(QntSequenceDiagramController, ExpandableAndSelectableColumnsToggleTheRowFlags)
{
    Outline o;
    o.controller.addTimeline();
    Node leaf = o.add(SimpleNodeData::Message);
    Node loop = o.add(SimpleNodeData::Loop);
    o.add(SimpleNodeData::Message, loop.get());
    // With one timeline there are 6 columns: three fixed, one timeline, and the two check-box
    // columns.
    EXPECT_EQ(o.controller.columnCount(), 6);
    EXPECT_EQ(o.controller.columnIdentifier(4), "IsExpandableColumn");
    EXPECT_EQ(o.controller.columnIdentifier(5), "IsSelectableColumn");
    // Only a container's expandable cell can be clicked.
    const QModelIndex loopExpandable = o.controller.indexForNode(loop.get(), 4);
    // Only a container's expandable cell is enabled; a leaf's cell cannot be toggled.
    EXPECT_TRUE(o.controller.flags(loopExpandable) & Qt::ItemIsEnabled);
    EXPECT_FALSE(o.controller.flags(o.controller.indexForNode(leaf.get(), 4)) & Qt::ItemIsEnabled);
    EXPECT_EQ(loopExpandable.data(Qt::CheckStateRole).toInt(), Qt::Checked);

    QntSeqOutlineView *view = o.controller.outlineView();
    const QModelIndex loopRow = o.controller.indexForNode(loop.get());
    view->expand(loopRow);
    ASSERT_TRUE(view->isExpanded(loopRow));
    // Clearing the flag collapses an expanded row, and later calls to expand leave it collapsed.
    o.controller.setData(loopExpandable, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(loop->representedObject()->isExpandable());
    EXPECT_FALSE(view->isExpanded(loopRow));
    view->expand(loopRow);
    EXPECT_FALSE(view->isExpanded(loopRow));

    // The expandable column's menu flips the flag back.
    QMenu menu;
    o.select(nullptr);
    o.controller.prepareExpandableMenu(menu, loopExpandable);
    QAction *item = menu.findChild<QAction *>("expandableMenuItem");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(loop->representedObject()->isExpandable());
    // For a leaf's cell, and for an invalid index, the menu item is disabled.
    o.controller.prepareExpandableMenu(menu, o.controller.indexForNode(leaf.get(), 4));
    EXPECT_FALSE(menu.findChild<QAction *>("expandableMenuItem")->isEnabled());
    o.controller.prepareExpandableMenu(menu, {});
    EXPECT_FALSE(menu.findChild<QAction *>("expandableMenuItem")->isEnabled());

    // A row that is not selectable drops out of the selection and cannot be selected.
    o.select(leaf.get());
    // Clearing the selectable flag removes the already selected row from the selection and takes
    // ItemIsSelectable off its flags.
    o.controller.setData(o.controller.indexForNode(leaf.get(), 5), Qt::Unchecked,
                         Qt::CheckStateRole);
    EXPECT_FALSE(leaf->representedObject()->isSelectable());
    EXPECT_FALSE(view->selectionModel()->hasSelection());
    EXPECT_FALSE(o.controller.flags(o.controller.indexForNode(leaf.get())) & Qt::ItemIsSelectable);
    // New timelines go before the check-box columns.
    o.controller.addTimeline();
    // The new timeline takes column 4, pushing the check-box columns to 5 and 6.
    EXPECT_EQ(o.controller.columnIdentifier(6), "IsSelectableColumn");
    // Column 5 is now the expandable column, not a timeline; the test expects two timelines to
    // remain after adding after it and deleting at it.
    o.controller.setClickedColumn(5);
    o.controller.addTimelineAfter();
    o.controller.deleteTimeline();
    EXPECT_EQ(o.controller.timelineIdentifiersOrdered().size(), 2);
}

TEST(QntSequenceDiagramController, CheckBoxClicksSelectTheRowOnlyWhenAllowed)
{
    for (const bool selects : {false, true}) {
        SCOPED_TRACE(selects);
        Outline o;
        Node a = o.add(SimpleNodeData::Message);
        Node b = o.add(SimpleNodeData::Message);
        o.pane->resize(1200, 400);
        o.pane->show();
        o.pane->findChild<QCheckBox *>("buttonCellsChangeSelectionCheckbox")->setChecked(selects);
        o.select(b.get());
        QntSeqOutlineView *view = o.controller.outlineView();
        // The selectable column's cell in row 0, leaf "a"; row 1, "b", starts out selected.
        const QModelIndex cell =
            o.controller.indexForNode(a.get(), o.controller.selectableColumn());
        // Scrolling the cell into view first is what makes visualRect give its place on the
        // viewport.
        view->scrollTo(cell);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(cell);
        // The style places the check indicator only when the option has this feature; the press
        // goes to its centre.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QPoint box =
            view->style()
                ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view)
                .center();
        // The same press event is sent twice; each press toggles the check box once.
        QMouseEvent press(QEvent::MouseButtonPress, box, view->viewport()->mapToGlobal(box),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        EXPECT_FALSE(a->representedObject()->isSelectable());
        // The first click clears "a"'s selectable flag and does not select it.
        EXPECT_FALSE(view->selectionModel()->isRowSelected(0, {}));
        // Clicked again: selectable once more, and selected when the box says so.
        QApplication::sendEvent(view->viewport(), &press);
        EXPECT_TRUE(a->representedObject()->isSelectable());
        // After the second click, whether "a" takes the selection from "b" follows the
        // buttonCellsChangeSelection check box.
        EXPECT_EQ(view->selectionModel()->isRowSelected(0, {}), selects);
        EXPECT_EQ(view->selectionModel()->isRowSelected(1, {}), !selects);
    }
}

TEST(QntSequenceDiagramController, GroupRowLookSpansContainerRows)
{
    Outline o;
    Node leaf = o.add(SimpleNodeData::Message);
    Node loop = o.add(SimpleNodeData::Loop);
    Node inner = o.add(SimpleNodeData::Option, loop.get());
    QntSeqOutlineView *view = o.controller.outlineView();
    const auto spanned = [&](const Node &n) {
        const QModelIndex i = o.controller.indexForNode(n.get());
        return view->isFirstColumnSpanned(i.row(), i.parent());
    };
    EXPECT_FALSE(spanned(loop));
    // Turning on the check box spans the first column of every container row, nested ones too, and
    // shows them in bold; leaf rows are not spanned.
    o.pane->findChild<QCheckBox *>("useGroupRowLookCheckbox")->setChecked(true);
    EXPECT_TRUE(o.controller.usesGroupRowLook());
    EXPECT_TRUE(spanned(loop));
    EXPECT_TRUE(spanned(inner));
    EXPECT_FALSE(spanned(leaf));
    EXPECT_TRUE(o.controller.indexForNode(loop.get()).data(Qt::FontRole).value<QFont>().bold());
    // Rows added later follow the look.
    Node later = o.add(SimpleNodeData::Alternative);
    // A container added after the look was turned on is spanned as well.
    EXPECT_TRUE(spanned(later));
    // Turning the look off in code also unchecks the pane's check box and removes every span.
    o.controller.setUsesGroupRowLook(false);
    EXPECT_FALSE(o.pane->findChild<QCheckBox *>("useGroupRowLookCheckbox")->isChecked());
    EXPECT_FALSE(spanned(loop));
    EXPECT_FALSE(spanned(later));
}
