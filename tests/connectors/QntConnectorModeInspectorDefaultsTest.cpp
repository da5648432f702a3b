/*
 * Tests how the connector mode inspector saves, applies and resets connector and element-arrow
 * defaults, per notation, in UserDefaults. Each test builds a Harness around a palette document,
 * makes the inspector with that document as the main one, and then drives it mostly by posting
 * notifications that carry the object both as sender and under "object". The checks look at the
 * connector's style and routing, the undo stack's depth and top action name, and the stored
 * defaults. The Harness destructor clears the drawing tool, inspector, document override,
 * last-applied settings and every stored defaults key the tests can write, so no test's state
 * reaches the next.
 */
#include "connectors/QntConnectorModeInspector.h"

#include "library/PaletteTestSupport.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/QntStyleCopyingTool.h"
#include "framework/view/VRViewController.h"
#include "platform/DelayedPerform.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests use the first two as two notations whose defaults keys must differ, and the third as
// the notation whose connector defaults are stored under kQntCustomNotationConnector.
const QString kSkinNotation = QStringLiteral("FlowChart/FlowChart.db");
const QString kOtherSkinNotation = QStringLiteral("Network/Network.db");
const QString kCustomizableNotation = QStringLiteral("Misc/CustomizableStyle.db");

// processEvents run from outside an event loop does not carry out deferred deletions, so they are
// sent explicitly; objects scheduled with deleteLater are then gone before the next check or
// teardown.
void flushEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A document in a notation with a connector inspector; the stored defaults a test writes are
// removed again.
struct Harness {
    // Last-applied settings are cleared and the document override is set before the inspector is
    // made, so the new inspector starts with none and this document as its main one.
    explicit Harness(const QString &notation)
        : palette(notation)
    {
        QntConnectorModeInspector::resetLastAppliedSettings();
        VRInspectorBase::setMainDocumentOverride(palette.document.get());
        inspector = std::make_unique<QntConnectorModeInspector>(
            QStringLiteral("QntConnectorModeInspector"));
    }
    // Teardown runs in reverse of setup: the tool leaves the view first, because a test may own a
    // tool that outlives the harness, then the inspector goes before the document override is
    // cleared.
    ~Harness()
    {
        palette.view->controller()->setDrawingTool(nullptr);
        inspector.reset();
        VRInspectorBase::setMainDocumentOverride(nullptr);
        QntConnectorModeInspector::resetLastAppliedSettings();
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        // Matching by substring catches the defaults key of whatever notation a test used; the
        // element-arrow key and the apply-defaults switch are removed by name.
        for (const QString &key : defaults.persistentDomain().keys())
            if (key.contains(QStringLiteral("NotationConnector"))
                || key == kQntCustomNotationElementArrow || key == QntApplyDefaultsKey)
                defaults.removeObjectForKey(key);
        flushEvents();
    }

    std::shared_ptr<QntElement> placeElement(QPointF at) { return palette.placeShape(at); }
    // Places two shapes, joins them with the palette's arrow and selects the connector, leaving it
    // as the single selection the inspector works on.
    std::shared_ptr<QntConnector> connect(QPointF from, QPointF to)
    {
        const std::shared_ptr<QntElement> a = placeElement(from);
        const std::shared_ptr<QntElement> b = placeElement(to);
        const std::shared_ptr<QntConnector> connector = palette.connectWithArrow(a, b);
        palette.layer()->replaceSelectionWithObject(connector);
        return connector;
    }
    // An element arrow of the notation's palette, placed and selected as a drop leaves it.
    std::shared_ptr<QntElementArrow> placeArrow(QPointF at)
    {
        // Takes the first record whose prototype is an element arrow; a copy marked as no
        // prototype is added and selected. Returns nullptr when the notation lists no such arrow.
        for (const auto &record : palette.drawing()->currentNotation()->arrowElementsList()) {
            if (!record.prototype || !record.prototype->isKindOf<QntElementArrow>())
                continue;
            VRObjectRef arrow = record.prototype->copy();
            arrow->setIsPrototype(false);
            arrow->setLocation(at);
            palette.layer()->addObject(arrow);
            palette.layer()->replaceSelectionWithObject(arrow);
            return std::static_pointer_cast<QntElementArrow>(arrow);
        }
        return nullptr;
    }
    void post(const QString &name, const VRObjectRef &object)
    {
        // Sends the object as the notification's sender and also in its user info under "object".
        NotificationCenter::defaultCenter().post(
            name, object.get(), {{QStringLiteral("object"), QVariant::fromValue(object)}});
    }
    // Lets the inspector's delayed calls run.
    void runDelayedCalls()
    {
        // Polls in rounds of up to 50 ms while the inspector still has delayed calls pending, then
        // flushes what those calls posted or deleted.
        while (DelayedPerform::pendingPerformRequests(inspector.get()) > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        flushEvents();
    }
    QString notationKey() const
    {
        // The UserDefaults key holding the current notation's stored connector defaults.
        return notationConnectorDefaultsKey(palette.drawing()->currentNotation()->notationName());
    }
    VRUndoManager *undo() const { return palette.drawing()->undoManager(); }
    // Open undo groups are closed first so that a pending group shows up as one step on the stack
    // before it is counted.
    int depth() const
    {
        undo()->closeOpenGroups();
        return int(undo()->undoStack().size());
    }

    PaletteHarness palette;
    std::unique_ptr<QntConnectorModeInspector> inspector;
};

// Empty when the connector's end point carries no arrow.
QString endArrow(const QntConnector &connector)
{
    const QntConnectorArrow *arrow = connector.endEndPoint()->arrow();
    return arrow ? arrow->ID() : QString();
}

} // namespace

// Saving in one notation must not touch another's entry, the entries must survive synchronize and
// reload, and both harnesses' teardown must remove them.
TEST(ConnectorDefaultsTest, TwoNotationsKeepTheirOwnDefaultsAcrossARestart)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QString firstKey;
    QVariantMap first;
    {
        Harness h(kSkinNotation);
        const std::shared_ptr<QntConnector> c = h.connect({100, 100}, {400, 100});
        h.inspector->setContextObject(c);
        h.inspector->applyDefaults(
            {{kQntNotationConnectorLine, 3}, {kQntNotationConnectorEndArrowheadLength, 18.0}}, c);
        // The inspector is given the connector as its context before applying, so the save below
        // stores the values just applied.
        h.post(kQntSaveConnectorDefaultsNotification, c);
        firstKey = h.notationKey();
        first = defaults.dictionaryForKey(firstKey);
        EXPECT_EQ(first.value(kQntNotationConnectorLine).toInt(), 3);
        // Saved defaults carry no label and no last-applied settings.
        EXPECT_FALSE(first.contains(kQntNotationConnectorTextLayoutMode));
        EXPECT_FALSE(first.contains(QStringLiteral("lastAppliedAdornmentId")));

        Harness other(kOtherSkinNotation);
        const std::shared_ptr<QntConnector> d = other.connect({100, 100}, {400, 100});
        // Nothing was applied in the second notation, so its saved line value is expected to be
        // straight routing.
        other.post(kQntSaveConnectorDefaultsNotification, d);
        ASSERT_NE(other.notationKey(), firstKey);
        EXPECT_EQ(defaults.dictionaryForKey(other.notationKey()).value(kQntNotationConnectorLine),
                  int(QntConnectorModeInspector::RoutingTag::kStraightRouting));
        EXPECT_EQ(defaults.dictionaryForKey(firstKey), first);

        ASSERT_TRUE(defaults.synchronize());
        defaults.reload();
        EXPECT_EQ(defaults.dictionaryForKey(firstKey), first);
        EXPECT_TRUE(defaults.objectForKey(other.notationKey()).isValid());
    }
    // Both harnesses are destroyed here; their destructors remove every key containing
    // NotationConnector, so the first notation's entry is gone.
    EXPECT_FALSE(defaults.objectForKey(firstKey).isValid());
}

// The label's layout mode, offset and x offset are set before applying; applying stored defaults
// must not move them, must be one undo step, and undo and redo must switch the whole style back
// and forth.
TEST(ConnectorDefaultsTest, ApplyingIsOneUndoStepAndKeepsTheLabelWhereItIs)
{
    Harness h(kSkinNotation);
    const std::shared_ptr<QntConnector> c = h.connect({100, 100}, {400, 300});
    c->setLayoutMode(40);
    c->setOffsetForPointForTextLayout(QSizeF(12, -7));
    c->setTextXOffset(0.25);
    const QPainterPath path = c->path();
    const QVariantMap before = h.inspector->styleOfObject(c).value();
    // Writes the stored defaults directly rather than through a save, so only the apply path is
    // tested.
    UserDefaults::standardUserDefaults().setObject(
        QVariantMap{{kQntNotationConnectorLine,
                     int(QntConnectorModeInspector::RoutingTag::kOrthogonalRouting)},
                    {kQntNotationConnectorEndArrowheadLength, 18.0},
                    {kQntNotationConnectorEndArrowhead, QStringLiteral("noarrow")}},
        h.notationKey());
    // Depth is taken after the defaults are written and before the apply, so the apply alone must
    // add exactly one step.
    const int depth = h.depth();

    h.post(kQntApplyConnectorDefaultsNotification, c);
    EXPECT_EQ(h.depth(), depth + 1);
    EXPECT_EQ(h.undo()->undoActionName(), QStringLiteral("Apply defaults"));
    EXPECT_EQ(QntConnectorModeInspector::routingTagForConnector(*c),
              QntConnectorModeInspector::RoutingTag::kOrthogonalRouting);
    EXPECT_TRUE(endArrow(*c).isEmpty());
    EXPECT_EQ(c->layoutMode(), 40);
    EXPECT_EQ(c->offsetForPointForTextLayout(), QSizeF(12, -7));
    EXPECT_DOUBLE_EQ(c->textXOffset(), 0.25);
    const QVariantMap applied = h.inspector->styleOfObject(c).value();

    h.undo()->undo();
    EXPECT_EQ(c->path(), path);
    EXPECT_EQ(h.inspector->styleOfObject(c).value(), before);
    h.undo()->redo();
    EXPECT_EQ(h.inspector->styleOfObject(c).value(), applied);
}

// Resetting this connector only gives back the built-in width 3.0 and keeps the stored width 6.0,
// which a later apply restores; resetting defaults removes the stored entry as well.
TEST(ConnectorDefaultsTest, ResetForThisOnlyKeepsTheStoredDefaults)
{
    Harness h(kCustomizableNotation);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const std::shared_ptr<QntConnector> c = h.connect({100, 100}, {400, 100});
    QVariantMap custom = QntConnectorModeInspector::defaultsForCustomConnector();
    custom[kQntCustomNotationConnectorWidth] = 6.0;
    custom[kQntCustomNotationConnectorShadow] = 1;
    h.inspector->applyDefaults(custom, c);
    EXPECT_DOUBLE_EQ(c->shaftStyle()->strokeWidth(), 6.0);
    h.post(kQntSaveConnectorDefaultsNotification, c);
    EXPECT_DOUBLE_EQ(defaults.dictionaryForKey(kQntCustomNotationConnector)
                         .value(kQntCustomNotationConnectorWidth)
                         .toDouble(),
                     6.0);

    h.post(kQntResetDefaultsForCurrentOnlyConnectorNotification, c);
    EXPECT_DOUBLE_EQ(c->shaftStyle()->strokeWidth(), 3.0);
    EXPECT_TRUE(defaults.objectForKey(kQntCustomNotationConnector).isValid());
    h.post(kQntApplyConnectorDefaultsNotification, c);
    EXPECT_DOUBLE_EQ(c->shaftStyle()->strokeWidth(), 6.0);
    h.post(kQntResetDefaultsForConnectorNotification, c);
    EXPECT_FALSE(defaults.objectForKey(kQntCustomNotationConnector).isValid());
    EXPECT_DOUBLE_EQ(c->shaftStyle()->strokeWidth(), 3.0);
}

// notation and notification refer to the namespace-level constants; stepName is the undo action
// name the reset is expected to leave on top.
struct ResetCase {
    const char *name;
    const QString &notation;
    const QString &notification;
    const char *stepName;
};

// Lets gtest print a case by its name alone in failure output.
void PrintTo(const ResetCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConnectorResetTest : public testing::TestWithParam<ResetCase>
{
};

// Orthogonal routing is applied under both the skin and the custom line key so the connector is
// orthogonal in either notation; every reset must bring back straight routing as one undo step
// that undo reverts.
TEST_P(ConnectorResetTest, AResetIsOneUndoStepNamedAfterIt)
{
    Harness h(GetParam().notation);
    const std::shared_ptr<QntConnector> c = h.connect({100, 100}, {400, 300});
    h.inspector->applyDefaults({{kQntNotationConnectorLine,
                                 int(QntConnectorModeInspector::RoutingTag::kOrthogonalRouting)},
                                {kQntCustomNotationConnectorLine,
                                 int(QntConnectorModeInspector::RoutingTag::kOrthogonalRouting)},
                                {kQntCustomNotationConnectorWidth, 6.0}},
                               c);
    // The connector's own look, without what was applied last (the inspector's, not the
    // connector's).
    const auto ownLook = [&] {
        // Keys starting with "last" are dropped before comparing, since they describe the
        // inspector's last-applied settings and not the connector.
        QVariantMap look = h.inspector->styleOfObject(c).value();
        for (const QString &key : look.keys())
            if (key.startsWith(QStringLiteral("last")))
                look.remove(key);
        return look;
    };
    const int depth = h.depth();
    const QVariantMap before = ownLook();

    h.post(GetParam().notification, c);
    EXPECT_EQ(h.depth(), depth + 1);
    EXPECT_EQ(h.undo()->undoActionName(), QString::fromLatin1(GetParam().stepName));
    EXPECT_EQ(QntConnectorModeInspector::routingTagForConnector(*c),
              QntConnectorModeInspector::RoutingTag::kStraightRouting);
    h.undo()->undo();
    EXPECT_EQ(ownLook(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectorResetTest,
    testing::Values(ResetCase{"SkinThisOnly", kSkinNotation,
                              kQntResetDefaultsForCurrentOnlyConnectorNotification,
                              "Reset This Only"},
                    ResetCase{"SkinDefaults", kSkinNotation,
                              kQntResetDefaultsForConnectorNotification, "Reset Defaults"},
                    ResetCase{"CustomThisOnly", kCustomizableNotation,
                              kQntResetDefaultsForCurrentOnlyConnectorNotification,
                              "Reset This Only"},
                    ResetCase{"CustomDefaults", kCustomizableNotation,
                              kQntResetDefaultsForConnectorNotification, "Reset Defaults"}),
    [](const testing::TestParamInfo<ResetCase> &info) { return info.param.name; });

TEST(ConnectorDefaultsTest, AResetGivesTheNotationsOwnConnectorWithItsArrowheads)
{
    // The notation draws no styled connectors: its new connectors take its default body, which
    // the reset brings back with that body's arrowheads.
    Harness h(kSkinNotation);
    // The test only holds for a notation that does not use styled connectors, which the assert
    // checks before anything else.
    const QntNotationRef notation = h.palette.drawing()->currentNotation();
    ASSERT_EQ(notation->stringParamForKey(QStringLiteral("UseVRStyledConnector")),
              QStringLiteral("NO"));
    const QString body = notation->defaultConnectorId();
    const QString end = notation->defaultArrowIdAsStart(false, body);
    ASSERT_FALSE(end.isEmpty());
    const std::shared_ptr<QntConnector> c = h.connect({100, 100}, {400, 300});
    QString otherBody;
    // Keeps the last other connector body that has arrowheads, so the skin added below differs
    // from the default body.
    for (const QntConnectorRecord &record : notation->connectorsList(2))
        if (record.connectorId != body && !notation->arrowheadsList(record.connectorId).isEmpty())
            otherBody = record.connectorId;
    ASSERT_FALSE(otherBody.isEmpty());
    // Gives the connector a different body and different arrowheads, so the reset has to restore
    // the body and both of its default arrowheads.
    c->addSkin({{QStringLiteral("bodyID"), otherBody},
                {QStringLiteral("startArrowheadId"), QStringLiteral("fcHeadDiamondHollow")},
                {QStringLiteral("endArrowheadId"), QStringLiteral("fcHeadBar")}});

    h.post(kQntResetDefaultsForCurrentOnlyConnectorNotification, c);
    EXPECT_EQ(c->ID(), body);
    EXPECT_EQ(endArrow(*c), end);
    const QntConnectorArrow *start = c->startEndPoint()->arrow();
    EXPECT_EQ(start ? start->ID() : QString(), notation->defaultArrowIdAsStart(true, body));
}

struct NewConnectorCase {
    const char *name;
    bool deleteBeforeTheDelay;
};

class NewConnectorDefaultsTest : public testing::TestWithParam<NewConnectorCase>
{
};

// Stored defaults for a new connector arrive only after the inspector's delays, and only if the
// connector still exists then; a connector deleted before that gets no apply step and no selection
// change.
TEST_P(NewConnectorDefaultsTest, StoredDefaultsComeAfterTheDelayOnlyToALiveConnector)
{
    Harness h(kSkinNotation);
    // The apply-defaults switch must be on for a new connector to receive stored defaults.
    UserDefaults::standardUserDefaults().setBool(true, QntApplyDefaultsKey);
    UserDefaults::standardUserDefaults().setObject(
        QVariantMap{{kQntNotationConnectorLine,
                     int(QntConnectorModeInspector::RoutingTag::kOrthogonalRouting)}},
        h.notationKey());
    // Shortens both delays so runDelayedCalls returns quickly.
    h.inspector->setNewConnectorDelays(0.001, 0.002);
    const std::shared_ptr<QntConnector> c = h.connect({100, 100}, {400, 300});
    int selectionPosts = 0;
    const NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kVRLayerSelectionDidChange, nullptr, [&](const Notification &) { ++selectionPosts; });
    const int depth = h.depth();
    h.post(kQntDidCreateConnectorNotification, c);
    // Right after creation the connector has state 0 and stays the single selection; the defaults
    // have not yet been applied.
    EXPECT_EQ(c->state(), 0);
    EXPECT_EQ(h.palette.layer()->singleSelection(), c);
    if (GetParam().deleteBeforeTheDelay)
        h.palette.layer()->removeObject(c);
    // Counting restarts here so that only selection changes made by the delayed calls are counted.
    selectionPosts = 0; // the layer's own, for the changes above
    h.runDelayedCalls();
    if (GetParam().deleteBeforeTheDelay) {
        // The removal itself is the one added step; the delayed apply must add nothing after it.
        EXPECT_EQ(h.depth(), depth + 1); // the deletion, nothing after it
        EXPECT_NE(h.undo()->undoActionName(), QStringLiteral("Apply defaults"));
        EXPECT_EQ(selectionPosts, 0);
    } else {
        EXPECT_EQ(h.depth(), depth + 1);
        EXPECT_EQ(h.undo()->undoActionName(), QStringLiteral("Apply defaults"));
        EXPECT_EQ(QntConnectorModeInspector::routingTagForConnector(*c),
                  QntConnectorModeInspector::RoutingTag::kOrthogonalRouting);
        EXPECT_GE(selectionPosts, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NewConnectorDefaultsTest,
                         testing::Values(NewConnectorCase{"Kept", false},
                                         NewConnectorCase{"DeletedMeanwhile", true}),
                         [](const testing::TestParamInfo<NewConnectorCase> &info) {
                             return info.param.name;
                         });

// A style copied from a connector reaches a selected connector of the same class: the target takes
// the source's orthogonal routing and end arrow.
TEST(ConnectorDefaultsTest, ACopiedStyleGoesOnlyOntoAConnectorOfTheSameClass)
{
    // Made before the harness, which takes it out of the view before either goes.
    QntStyleCopyingTool tool;
    Harness h(kSkinNotation);
    const std::shared_ptr<QntConnector> source = h.connect({100, 100}, {400, 100});
    const std::shared_ptr<QntConnector> target = h.connect({100, 300}, {400, 500});
    h.inspector->applyDefaults({{kQntNotationConnectorLine,
                                 int(QntConnectorModeInspector::RoutingTag::kOrthogonalRouting)}},
                               source);
    // The tool must be the view's drawing tool before the copy notification, so the copy goes into
    // it.
    h.palette.view->controller()->setDrawingTool(&tool);
    h.post(kQntStyleShouldBeCopiedNotification, source);
    ASSERT_EQ(tool.mode(), 2);
    h.palette.layer()->replaceSelectionWithObject(target);
    // The apply notification is sent by the tool itself, carrying the copied options under
    // "style".
    NotificationCenter::defaultCenter().post(
        kQntStyleShouldBeAppliedNotification, &tool,
        {{QStringLiteral("style"), tool.copiedStyleOptions()}});
    EXPECT_EQ(QntConnectorModeInspector::routingTagForConnector(*target),
              QntConnectorModeInspector::RoutingTag::kOrthogonalRouting);
    EXPECT_EQ(endArrow(*target), endArrow(*source));
}

// For element arrows, the toolbar, saved defaults, new-arrow defaults, reset and apply all work on
// the style the arrow draws with.
TEST(ConnectorDefaultsTest, ElementArrowDefaultsAreTheArrowsOwnStyle)
{
    Harness h(kCustomizableNotation);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, QntApplyDefaultsKey);
    const std::shared_ptr<QntElementArrow> styled = h.placeArrow({300, 200});
    ASSERT_NE(styled, nullptr);
    // Only the keys of the built-in element-arrow defaults are compared, which is the part of the
    // style that saving stores.
    const QStringList keys = QntConnectorModeInspector::defaultsForElementArrow().keys();
    const auto lookOf = [&](const std::shared_ptr<QntElementArrow> &arrow) {
        QVariantMap look;
        const QVariantMap style = h.inspector->styleOfObject(arrow).value();
        for (const QString &key : keys)
            look.insert(key, style.value(key));
        return look;
    };

    // The style toolbar reads and changes the style the arrow draws with, one undo step each.
    h.inspector->setContextObject(styled);
    EXPECT_DOUBLE_EQ(lookOf(styled).value(kQntCustomNotationElementContouWidth).toDouble(),
                     styled->style()->strokeWidth());
    int depth = h.depth();
    h.inspector->simpleStyleContourSetWidth(6.0);
    EXPECT_DOUBLE_EQ(styled->style()->strokeWidth(), 6.0);
    EXPECT_EQ(h.depth(), depth + 1);
    // Kind 2 leaves the arrow with a gradient fill, as the asserts below check, and is saved as
    // fill kind 2.
    h.inspector->simpleStyleSetFillKind(2, Qt::blue, Qt::white, Qt::gray, 0.5, 1.0, 0.0);
    ASSERT_NE(styled->style()->fill(), nullptr);
    ASSERT_NE(styled->style()->fill()->gradient(), nullptr);

    h.post(kQntSaveConnectorDefaultsNotification, styled);
    const QVariantMap saved = defaults.dictionaryForKey(kQntCustomNotationElementArrow);
    EXPECT_DOUBLE_EQ(saved.value(kQntCustomNotationElementContouWidth).toDouble(), 6.0);
    EXPECT_EQ(saved.value(kQntCustomNotationElementBackgroundFill).toInt(), 2);
    EXPECT_EQ(saved, lookOf(styled));

    // A new arrow gets the saved look exactly.
    const std::shared_ptr<QntElementArrow> dropped = h.placeArrow({300, 400});
    // Before the added-to-layer notification the dropped arrow still has the prototype's look.
    EXPECT_NE(lookOf(dropped), saved);
    // With the apply-defaults switch on, this notification makes the saved look go onto the newly
    // dropped arrow.
    NotificationCenter::defaultCenter().post(kQntElementAddedToLayerNotification, nullptr);
    EXPECT_EQ(lookOf(dropped), saved);

    // Reset for this arrow only gives the built-in look and keeps the saved one; applying
    // brings the saved one back as one undo step.
    h.post(kQntResetDefaultsForCurrentOnlyConnectorNotification, dropped);
    EXPECT_DOUBLE_EQ(dropped->style()->strokeWidth(), 3.0);
    // The reset for one arrow leaves the saved entry unchanged.
    EXPECT_EQ(defaults.dictionaryForKey(kQntCustomNotationElementArrow), saved);
    depth = h.depth();
    h.post(kQntApplyConnectorDefaultsNotification, dropped);
    EXPECT_EQ(lookOf(dropped), saved);
    EXPECT_EQ(h.depth(), depth + 1);
    EXPECT_EQ(h.undo()->undoActionName(), QStringLiteral("Apply defaults"));
    h.undo()->undo();
    EXPECT_DOUBLE_EQ(dropped->style()->strokeWidth(), 3.0);
    // Undoing the apply on the dropped arrow leaves the first arrow's width of 6.0 in place.
    EXPECT_DOUBLE_EQ(styled->style()->strokeWidth(), 6.0);
}
