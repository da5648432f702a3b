/*
 * Google Test suite that drives a connector inspector against a live palette document and checks
 * the model, the undo stack, saved files and user defaults. Each test builds a Harness, which
 * points the inspectors at a fresh document and creates a new inspector. It then selects objects
 * or announces them through the notification centre, the way the canvas does, and works the
 * inspector's column and style windows by calling their actions or emitting their signals. Undo
 * depth is read only after open undo groups are closed, so one user action counts as one step.
 * Several tests save a document into a temporary folder and read it back in a second Harness.
 */
#include "connectors/QntConnectorModeInspector.h"
#include "connectors/QntConnectorTextEditor.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/AXScreen.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntColorMatrix.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntElementModeInspector.h"
#include "inspectors/QntTextFieldCell.h"

#include "library/PaletteTestSupport.h"

#include "common/ButtonColumn.h"
#include "common/SharedStateKeepers.h"

#include "framework/archive/VRArchiver.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorSkin.h"
#include "framework/model/QntDecoratedSeparator.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/routing/VRConnectorGeometry.h"
#include "framework/styles/QntPathDecorator.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/DelayedPerform.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "app/common/QntConstants.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The notation most tests use. With it, the Connector Style button opens the skin style window.
const QString kSkinNotation = QStringLiteral("FlowChart/FlowChart.db");
// With this notation, the Connector Style button opens the simple-style window instead of the skin
// window, as the shaft-only toolbar test asserts.
const QString kCustomizableNotation = QStringLiteral("Misc/CustomizableStyle.db");

// Posted events are processed first, then deferred deletes are sent explicitly, because
// processEvents alone does not deliver DeferredDelete. Windows released with deleteLater are
// therefore gone before the next check.
void flushEvents()
{
    // Delivers queued events, such as routing or window work the inspector posts for a later turn
    // of the loop.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A document in a notation, shown in a view, with a connector inspector following it.
struct Harness {
    // Last-applied settings are shared across inspectors, so they are cleared before the inspector
    // is built. The main-document override is set before construction too, so the new inspector
    // sees this document from its first moment.
    explicit Harness(const QString &notation)
        : palette(notation)
    {
        QntConnectorModeInspector::resetLastAppliedSettings();
        VRInspectorBase::setMainDocumentOverride(palette.document.get());
        inspector = std::make_unique<QntConnectorModeInspector>(
            QStringLiteral("QntConnectorModeInspector"));
    }
    // Teardown runs in the reverse order. The inspector goes first, while the override still names
    // the document. Then the override is cleared and the shared settings are reset, so nothing
    // leaks into the next test. A final flush destroys windows closed with deleteLater.
    ~Harness()
    {
        inspector.reset();
        VRInspectorBase::setMainDocumentOverride(nullptr);
        QntConnectorModeInspector::resetLastAppliedSettings();
        flushEvents();
    }

    // The index picks a shape from the notation's shape list; 0 is the first shape. The
    // parts-window test walks this index to find a composite shape.
    std::shared_ptr<QntElement> placeElement(QPointF at, int index = 0)
    {
        return palette.placeShape(at, index);
    }
    std::shared_ptr<QntConnector> connect(const std::shared_ptr<QntElement> &a,
                                          const std::shared_ptr<QntElement> &b)
    {
        return palette.connectWithArrow(a, b);
    }
    // Mimics a right mouse-up on the canvas: the object becomes the only selection, and the
    // connector right-mouse-up notification is posted with the object under the key "object".
    // Arrows and separators are announced with the same notification.
    void rightClick(const VRObjectRef &object, QPointF at = QPointF())
    {
        palette.layer()->replaceSelectionWithObject(object);
        // For connectors, the clicked point is recorded first, because the column's placement
        // depends on it. A null point, which includes an explicit (0,0), falls back to the
        // connector's end point.
        if (object->isKindOf<QntConnector>())
            static_cast<QntConnector &>(*object).setLastClickedPointAtAdornment(
                at.isNull() ? static_cast<QntConnector &>(*object).endPoint() : at);
        NotificationCenter::defaultCenter().post(
            kQntConnectorRightMouseUpNotification, object.get(),
            {{QStringLiteral("object"), QVariant::fromValue(object)}});
    }
    // Titles of the column's buttons in order, read through the shared palette test helper.
    QStringList columnTitles() const { return qnt::test::columnTitles(*inspector->toolMatrix()); }
    void clickColumn(const QString &title)
    {
        qnt::test::clickColumn(*inspector->toolMatrix(), title);
    }
    // setCurrentIndex does not emit activated, which Qt sends only on user interaction. The signal
    // is emitted by hand so the inspector's handler runs as it would for a real pick.
    static void choose(QComboBox *popUp, int index)
    {
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }
    static void chooseData(QComboBox *popUp, const QVariant &data)
    {
        // A failing ASSERT here returns only from this helper, not from the calling test.
        const int index = popUp->findData(data);
        ASSERT_GE(index, 0) << data.toString().toStdString();
        choose(popUp, index);
    }
    // A connector between two new elements, selected and announced as the Connector tool
    // announces a new one, once the inspector has taken it.
    std::shared_ptr<QntConnector> newConnectorAsTheToolMakesIt()
    {
        // Two elements 300 units apart on one row are joined, and the connector is selected and
        // announced as newly created. The inspector answers with delayed performs, so the loop
        // waits, up to 50 ms per turn, until none remain queued for this inspector, then flushes
        // deferred deletes.
        auto connector = connect(placeElement({150, 150}), placeElement({450, 150}));
        palette.layer()->replaceSelectionWithObject(connector);
        NotificationCenter::defaultCenter().post(
            kQntDidCreateConnectorNotification, connector.get(),
            {{QStringLiteral("object"), QVariant::fromValue(VRObjectRef(connector))}});
        while (DelayedPerform::pendingPerformRequests(inspector.get()) > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        flushEvents();
        return connector;
    }
    // A connector between two new elements, with its style window opened from its tool column.
    std::shared_ptr<QntConnector> connectorInItsStyleWindow()
    {
        // The right-click shows the column, and its "Connector Style" button opens the style
        // window that matches the notation.
        auto connector = connect(placeElement({150, 150}), placeElement({450, 150}));
        rightClick(connector);
        clickColumn(QStringLiteral("Connector Style"));
        return connector;
    }
    VRUndoManager *undo() const { return palette.drawing()->undoManager(); }
    // The steps on the undo stack, each user action's changes closed into its own.
    int depth() const
    {
        // Grouped changes from the last action are closed into a single entry before the stack is
        // counted, so "depth + 1" means exactly one user step.
        undo()->closeOpenGroups();
        return int(undo()->undoStack().size());
    }
    void undoStep()
    {
        // The open group is closed first, so undo reverts the whole last action, not just part of
        // it.
        undo()->closeOpenGroups();
        undo()->undo();
    }

    PaletteHarness palette;
    std::unique_ptr<QntConnectorModeInspector> inspector;
};

QList<QPointF> pointsOf(const QntConnector &c)
{
    // Vertices of the connector's path, used to compare routes and count points.
    return VRConnectorGeometry::pointsOf(c.path());
}

QColor endArrowColour(const QntConnector &c)
{
    // Returns an invalid QColor when there is no end arrowhead, the arrowhead has no parts, or its
    // first part has no style. Callers assert isValid before relying on the colour.
    const QntConnectorArrow *arrow = c.endEndPoint()->arrow();
    if (!arrow || arrow->groupObjects().isEmpty() || !arrow->groupObjects().first()->style())
        return {};
    return arrow->groupObjects().first()->style()->fillColour();
}

QString startArrowId(const QntConnector &c)
{
    // An empty id means no start arrowhead; this matches the "None" entry that heads the arrowhead
    // matrix.
    return c.startEndPoint()->arrow() ? c.startEndPoint()->arrow()->ID() : QString();
}

} // namespace

TEST(QntConnectorModeInspectorTest, ColumnHoldsTheButtonsOfTheConnectorsKind)
{
    // One expectation per row: in a given notation, right-clicking an object of the given kind
    // shows exactly these button titles, in this order. An empty title is expected where listed.
    struct Row {
        QString notation;
        QString kind;
        QStringList buttons;
    };
    const QList<Row> rows{
        {kSkinNotation,
         QStringLiteral("connector"),
         {QStringLiteral("Connector Style"), QStringLiteral("Insert Path Point"),
          QStringLiteral("Delete Path Point"), QStringLiteral("Text Editor")}},
        {kSkinNotation,
         QStringLiteral("separator"),
         {QStringLiteral("Text Editor"), QStringLiteral("Decorated Separator Properties"),
          QStringLiteral("Insert Path Point"), QStringLiteral("Delete Path Point"),
          QStringLiteral("Replace Element"), QString()}},
        {kSkinNotation,
         QStringLiteral("arrow"),
         {QStringLiteral("Text Editor"), QStringLiteral("Replace Element"), QString()}},
        {kCustomizableNotation,
         QStringLiteral("arrow"),
         {QStringLiteral("Text Editor"), QStringLiteral("Replace Element"),
          QStringLiteral("Element Style")}},
    };
    // Each row gets its own Harness, so the shared settings and the document start fresh every
    // time.
    for (const Row &row : rows) {
        Harness h(row.notation);
        VRObjectRef object;
        if (row.kind == QStringLiteral("connector")) {
            object = h.connect(h.placeElement({150, 150}), h.placeElement({450, 150}));
        } else {
            // Arrows come from the notation's "Arrows" list and separators from its separator
            // list. The first record whose prototype is a member of the wanted class is copied.
            const QntNotationRef notation = h.palette.drawing()->currentNotation();
            const QList<QntElementRecord> list =
                row.kind == QStringLiteral("arrow")
                    ? notation->elementsList(QStringLiteral("Arrows"))
                    : notation->separatorElementsList();
            for (const QntElementRecord &record : list) {
                const bool wanted = row.kind == QStringLiteral("arrow")
                                        ? record.prototype->isMemberOf<QntElementArrow>()
                                        : record.prototype->isMemberOf<QntDecoratedSeparator>();
                if (wanted) {
                    object = record.prototype->copy();
                    break;
                }
            }
            ASSERT_TRUE(object) << row.kind.toStdString();
            // The copy is marked as a non-prototype and placed at (300,300) before it is added, so
            // it acts as an ordinary canvas object.
            object->setIsPrototype(false);
            object->setLocation({300, 300});
            h.palette.layer()->addObject(object);
        }
        h.rightClick(object);
        EXPECT_EQ(h.columnTitles(), row.buttons)
            << row.notation.toStdString() << " " << row.kind.toStdString();
        // Besides the titles, the column window must exist and the inspector must hold the clicked
        // object as its context.
        ASSERT_TRUE(h.inspector->attachedWindow());
        EXPECT_EQ(h.inspector->contextObject(), object);
    }
}

TEST(QntConnectorModeInspectorTest, ColumnSitsBesideTheEndByTheLastSegmentsDirection)
{
    // Last segment to the right: above (below when the top of the screen is near); going up:
    // right; down-left: below.
    struct Row {
        // Each row gives a connector's two ends and the side of the end where the column must
        // appear.
        QPointF from, to;
        int side;
    };
    // The second row is the first row moved to y 10, near the top of the screen, so the column
    // flips below. The last row runs left and down (y grows downward), so the column also sits
    // below.
    const Row rows[] = {{{200, 300}, {400, 300}, AXAttachedWindow::kAbove},
                        {{200, 10}, {400, 10}, AXAttachedWindow::kBelow},
                        {{300, 400}, {300, 250}, AXAttachedWindow::kRight},
                        {{400, 200}, {250, 250}, AXAttachedWindow::kBelow}};
    for (const Row &row : rows) {
        Harness h(kSkinNotation);
        // A bare connector with no elements or skin: setEnds alone fixes the last segment's
        // direction.
        auto connector = std::make_shared<QntConnector>();
        connector->setEnds(row.from, row.to);
        h.palette.layer()->addObject(connector);
        // The click is placed at the end point, so the column is positioned relative to that end.
        h.rightClick(connector, row.to);
        EXPECT_EQ(h.inspector->arrowPosition(), row.side)
            << row.to.x() << "," << row.to.y() << " screen "
            << h.inspector->contextMenuPositionOnScreen().x() << ","
            << h.inspector->contextMenuPositionOnScreen().y();
        ASSERT_TRUE(h.inspector->attachedWindow());
        // The column's arrow points 1.0 to the right of the clicked point.
        const QPointF expected = h.inspector->contextMenuPositionOnScreen();
        EXPECT_EQ(h.inspector->attachedWindow()->point(), expected);
    }
}

TEST(QntConnectorModeInspectorTest, SkinArrowheadsBodyAndDashEachUndoInOneStep)
{
    Harness h(kSkinNotation);
    auto connector = h.connectorInItsStyleWindow();
    ASSERT_TRUE(h.inspector->attachedConnectorStyleWindow());
    // The controls are held by reference, so they always reflect the inspector's current skin
    // window.
    const QntConnectorModeInspector::SkinControls &c = h.inspector->skinControls();

    // A first arrowhead gives the connector the notation's skin; the end keeps its arrowhead.
    h.inspector->showStartArrowheadMatrixAction(c.startArrowheadPopupButton);
    // The ids are read only after the start arrowhead matrix has been shown, which fills this
    // list. At least three are needed because index 2 is used below.
    const QStringList offered = h.inspector->arrowheadMatrixIds();
    ASSERT_GE(offered.size(), 3);
    EXPECT_TRUE(offered.first().isEmpty()); // "None" comes first
    // Picking the third entry both sets the start arrowhead and, per the assertions, gives the
    // connector a skin while the end keeps a coloured arrowhead.
    h.inspector->menuItemSkinStartArrowheadAction(offered.at(2));
    EXPECT_EQ(startArrowId(*connector), offered.at(2));
    const QColor endColour = endArrowColour(*connector);
    ASSERT_TRUE(endColour.isValid());
    EXPECT_NE(connector->skin(), nullptr);

    // "None" and back, each one step; the end arrowhead keeps its colour throughout.
    const int depth = h.depth();
    h.inspector->menuItemSkinStartArrowheadAction(QString());
    EXPECT_TRUE(startArrowId(*connector).isEmpty());
    EXPECT_EQ(endArrowColour(*connector), endColour);
    EXPECT_EQ(h.depth(), depth + 1);
    h.undoStep();
    EXPECT_EQ(startArrowId(*connector), offered.at(2));
    EXPECT_EQ(endArrowColour(*connector), endColour);

    // A thick body and back.
    const int thickIndex =
        c.strokeDashPopUpButton->findData(QntConnectorModeInspector::kFirstThickLineTag);
    ASSERT_GE(thickIndex, 0);
    h.choose(c.strokeDashPopUpButton, thickIndex);
    EXPECT_TRUE(connector->hasThickBody());
    // A thick body is also visible in the connector's id, which then ends in "Thick".
    EXPECT_TRUE(connector->ID().endsWith(QStringLiteral("Thick")));
    EXPECT_FALSE(c.applyColorsToBothArrowsCheckbox->isEnabled());
    EXPECT_EQ(h.depth(), depth + 1);
    // Undoing the thick body must also restore the start arrowhead and the end colour, not just
    // the body.
    h.undoStep();
    EXPECT_FALSE(connector->hasThickBody());
    EXPECT_EQ(startArrowId(*connector), offered.at(2));
    EXPECT_EQ(endArrowColour(*connector), endColour);

    // A dash: named, one step, and marked when the window is filled again.
    const int dashIndex = 2;
    h.choose(c.strokeDashPopUpButton, dashIndex);
    ASSERT_TRUE(connector->shaftStyle() && connector->shaftStyle()->stroke());
    EXPECT_TRUE(connector->shaftStyle()->stroke()->dash());
    EXPECT_EQ(h.undo()->undoActionName(), QStringLiteral("Apply Connector Dash Style"));
    EXPECT_EQ(h.depth(), depth + 1);
    // Refilling the window from the model must select the same dash entry, which shows the choice
    // round-trips through the connector.
    h.inspector->populateConnectorSkinToolbar();
    EXPECT_EQ(c.strokeDashPopUpButton->currentIndex(), dashIndex);
    EXPECT_EQ(endArrowColour(*connector), endColour);
    h.undoStep();
    // After undo, either the stroke is gone or it has no dash.
    EXPECT_FALSE(connector->shaftStyle()->stroke() && connector->shaftStyle()->stroke()->dash());
}

TEST(QntConnectorModeInspectorTest, ColourPopoversRecolourOneEndTheLineOrTheWholeArrow)
{
    Harness h(kSkinNotation);
    auto connector = h.connectorInItsStyleWindow();
    const QntConnectorModeInspector::SkinControls &c = h.inspector->skinControls();
    h.inspector->showStartArrowheadMatrixAction(c.startArrowheadPopupButton);
    // A start arrowhead is chosen first, so the start colour popover has an arrowhead to recolour.
    h.inspector->menuItemSkinStartArrowheadAction(h.inspector->arrowheadMatrixIds().at(1));
    const QColor endColour = endArrowColour(*connector);
    const QList<QntColorSchemeData> schemes =
        h.palette.drawing()->currentNotation()->colorSchemesList();
    // Two schemes are needed, because the grid's cell at column 1 is expected to map to scheme 1.
    ASSERT_GE(schemes.size(), 2);

    // The start button's popover: a scheme for the start arrowhead alone.
    h.inspector->showColorMatrixAction(c.showColorMatrixStartArrowButton);
    AXAttachedWindow *popover = h.inspector->attachedWindowMatrixbar();
    ASSERT_TRUE(popover);
    auto *grid = popover->findChild<QntColorMatrix *>();
    ASSERT_TRUE(grid);
    // Row 0, column 1 of the popover's grid chooses scheme index 1 for arrow kind 1. The end
    // arrowhead's fill must stay unchanged.
    grid->performClickOnCell(0, 1);
    EXPECT_EQ(connector->colorSchemeIdArrowKind(1), schemes.at(1).schemeId);
    EXPECT_EQ(endArrowColour(*connector), endColour);
    // A placeholder swatch changes nothing.
    const qint64 startScheme = connector->colorSchemeIdArrowKind(1);
    // A stand-alone matrix with one cell whose scheme id is -1 and whose colour is invalid.
    // Passing it to the colour action must leave the stored scheme id as it was.
    QntColorMatrix placeholder;
    placeholder.renewRows(1, 1);
    placeholder.addColumnAndDropFirst(
        {{QImage(), QColor(), QVariant::fromValue(QntColorSchemeData{-1, {}, {}}), {}}});
    placeholder.performClickOnCell(0, 0);
    h.inspector->colorMatrixAction(&placeholder);
    EXPECT_EQ(connector->colorSchemeIdArrowKind(1), startScheme);

    // The line button's popover: a plain colour for the line.
    popover->closePopover();
    h.inspector->showConnectorColorMatrixAction(c.showColorMatrixConnectorButton);
    ASSERT_TRUE(h.inspector->attachedWindowMatrixbar());
    grid = h.inspector->attachedWindowMatrixbar()->findChild<QntColorMatrix *>();
    ASSERT_TRUE(grid);
    // Column 2 on the line grid picks the notation's third connector colour. Both the shaft colour
    // and the shaft style's stroke must take it; they are compared as RGB because the colour specs
    // may differ.
    grid->performClickOnCell(0, 2);
    const QColor line = h.palette.drawing()->currentNotation()->connectorColors().at(2);
    EXPECT_EQ(connector->shaftColor(), line);
    EXPECT_EQ(connector->shaftStyle()->strokeColour().toRgb(), line.toRgb());
    EXPECT_EQ(endArrowColour(*connector), endColour);
}

TEST(QntConnectorModeInspectorTest, EachStyleWindowChangeIsOneUndoStepNamedForIt)
{
    Harness h(kSkinNotation);
    auto connector = h.connectorInItsStyleWindow();
    const QntConnectorModeInspector::SkinControls &c = h.inspector->skinControls();
    h.inspector->showStartArrowheadMatrixAction(c.startArrowheadPopupButton);
    const QStringList offered = h.inspector->arrowheadMatrixIds();
    ASSERT_GE(offered.size(), 3);
    // The tag is looked up before the rows run, so a missing thick entry stops the test before any
    // change is made.
    const int thickIndex =
        c.strokeDashPopUpButton->findData(QntConnectorModeInspector::kFirstThickLineTag);
    ASSERT_GE(thickIndex, 0);

    // The rows run in order on the same connector, and each starts from the state the previous row
    // left after its redo. "Remove Arrowhead" therefore removes the arrowhead the first row set.
    const struct {
        const char *name;
        std::function<void()> change;
    } rows[] = {
        {"Change Arrowhead", [&] { h.inspector->menuItemSkinStartArrowheadAction(offered.at(2)); }},
        {"Remove Arrowhead", [&] { h.inspector->menuItemSkinStartArrowheadAction(QString()); }},
        {"Change Colour",
         [&] {
             // The ASSERTs in this lambda return from the lambda only.
             h.inspector->showColorMatrixAction(c.showColorMatrixStartArrowButton);
             AXAttachedWindow *popover = h.inspector->attachedWindowMatrixbar();
             ASSERT_TRUE(popover);
             auto *grid = popover->findChild<QntColorMatrix *>();
             ASSERT_TRUE(grid);
             grid->performClickOnCell(0, 1);
             popover->closePopover();
         }},
        {"Thick Line", [&] { h.choose(c.strokeDashPopUpButton, thickIndex); }},
        {"Apply Connector Dash Style", [&] { h.choose(c.strokeDashPopUpButton, 2); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int depth = h.depth();
        // userInfo is captured before the change, so undo can be shown to restore the connector's
        // stored metadata exactly.
        const QVariantMap before = connector->userInfo();
        row.change();
        EXPECT_EQ(h.depth(), depth + 1);
        EXPECT_EQ(h.undo()->undoActionName(), QString::fromLatin1(row.name));
        h.undoStep();
        EXPECT_EQ(h.depth(), depth);
        // Undone, the connector's metadata is as it was; redone, the change is the same step.
        EXPECT_EQ(connector->userInfo(), before);
        // Redo must restore exactly one step, leaving the change in place for the next row.
        h.undo()->redo();
        EXPECT_EQ(h.depth(), depth + 1);
    }
}

TEST(QntConnectorModeInspectorTest, ArrowheadLengthsKeepTheAspectAndReachBothEnds)
{
    // Width is scaled by the same factor as height: 16 / 8 = 2, so 12 becomes 24. A zero height
    // gives zero width, and a zero length returns the size unchanged.
    EXPECT_EQ(QntConnectorModeInspector::sizeArrowhead({12, 8}, 16), QSizeF(24, 16));
    EXPECT_EQ(QntConnectorModeInspector::sizeArrowhead({12, 0}, 16), QSizeF(0, 16));
    EXPECT_EQ(QntConnectorModeInspector::sizeArrowhead({12, 8}, 0), QSizeF(12, 8));

    Harness h(kSkinNotation);
    auto connector = h.connectorInItsStyleWindow();
    const QntConnectorModeInspector::SkinControls &c = h.inspector->skinControls();
    h.inspector->showStartArrowheadMatrixAction(c.startArrowheadPopupButton);
    h.inspector->menuItemSkinStartArrowheadAction(h.inspector->arrowheadMatrixIds().at(1));
    // With "apply to both" checked, a start length also reaches the end arrowhead and the end
    // slider.
    c.applyLengthToBothArrowsCheckbox->setChecked(true);
    h.inspector->startArrowheadSetLength(20);
    EXPECT_DOUBLE_EQ(connector->startEndPoint()->arrow()->size().height(), 20);
    EXPECT_DOUBLE_EQ(connector->endEndPoint()->arrow()->size().height(), 20);
    EXPECT_DOUBLE_EQ(c.endArrowheadLengthSlider->doubleValue(), 20);
    // Typed text that is no number, or a negative length, changes nothing.
    for (const QString &typed : {QStringLiteral("abc"), QStringLiteral("-3")}) {
        c.startArrowheadLengthTextbox->setText(typed);
        h.inspector->startArrowheadLengthTextboxAction();
        EXPECT_DOUBLE_EQ(connector->startEndPoint()->arrow()->size().height(), 20);
    }
}

TEST(QntConnectorModeInspectorTest, RoutingTypesDrawAsNamedSurviveAFileAndUndoInOneStep)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    using I = QntConnectorModeInspector;
    // Every routing kind the inspector offers, each tried in a fresh document.
    const int tags[] = {int(I::RoutingTag::kOrthogonalRouting),
                        int(I::RoutingTag::kStraightRouting),
                        int(I::RoutingTag::kZigZagRouting),
                        int(I::RoutingTag::kCurveRouting),
                        int(I::RoutingTag::kAutomaticPolylineRouting),
                        int(I::RoutingTag::kAutomaticOrthogonalRouting)};
    for (int tag : tags) {
        const QString path = folder.filePath(QStringLiteral("routing-%1.quintora").arg(tag));
        QList<QPointF> drawn;
        {
            Harness h(kSkinNotation);
            auto a = h.placeElement({150, 150});
            auto b = h.placeElement({550, 330});
            // The "wall" element is placed at the midpoint of a and b: (150+550)/2 = 350 and
            // (150+330)/2 = 240. A straight route would cross it, which lets the automatic routes
            // show that they go around it.
            auto wall = h.placeElement({350, 240});
            auto connector = h.connect(a, b);
            h.rightClick(connector);
            h.clickColumn(QStringLiteral("Connector Style"));
            QComboBox *routing = h.inspector->skinControls().connectorTypePopupButton;
            // For the Straight row, the route is made orthogonal first, so choosing Straight is a
            // real change and produces the expected undo step.
            if (tag == int(I::RoutingTag::kStraightRouting))
                connector->routeOrthogonal();
            const QList<QPointF> before = pointsOf(*connector);
            const int depth = h.depth();
            h.chooseData(routing, tag);
            // Events are flushed after the choice, so routing finished on a later turn of the loop
            // is included in the points read.
            flushEvents();
            drawn = pointsOf(*connector);
            EXPECT_EQ(h.depth(), depth + 1) << tag;
            switch (tag) {
            case int(I::RoutingTag::kStraightRouting): EXPECT_EQ(drawn.size(), 2); break;
            case int(I::RoutingTag::kCurveRouting): EXPECT_TRUE(connector->isCurve()); break;
            case int(I::RoutingTag::kZigZagRouting): EXPECT_EQ(connector->routing(), 2); break;
            default: break;
            }
            if (tag == int(I::RoutingTag::kOrthogonalRouting)
                || tag == int(I::RoutingTag::kAutomaticOrthogonalRouting)) {
                // Every pair of neighbouring vertices must share x or y, within 1e-6, so each
                // segment is horizontal or vertical.
                for (qsizetype k = 0; k + 1 < drawn.size(); ++k)
                    EXPECT_TRUE(std::abs(drawn[k].x() - drawn[k + 1].x()) < 1e-6
                                || std::abs(drawn[k].y() - drawn[k + 1].y()) < 1e-6)
                        << tag;
            }
            if (tag == int(I::RoutingTag::kAutomaticPolylineRouting)
                || tag == int(I::RoutingTag::kAutomaticOrthogonalRouting)) {
                // The wall's bounds are shrunk by 2 on each side, so segments running along its
                // edges still pass. Each segment is sampled at 21 evenly spaced points, none of
                // which may fall inside.
                const QRectF inside = wall->logicalBounds().adjusted(2, 2, -2, -2);
                for (qsizetype k = 0; k + 1 < drawn.size(); ++k) {
                    for (int step = 0; step <= 20; ++step) {
                        const QPointF p = drawn[k] + (drawn[k + 1] - drawn[k]) * (step / 20.0);
                        EXPECT_FALSE(inside.contains(p)) << tag;
                    }
                }
            }
            // Reading back shows what was chosen.
            h.inspector->populateConnectorSkinToolbar();
            EXPECT_EQ(routing->currentData().toInt(), tag);
            // The file is written before the undo, so it holds the chosen route, while the live
            // document goes back to the route it had before.
            ASSERT_TRUE(h.palette.document->writeToFile(path));
            h.undoStep();
            EXPECT_EQ(pointsOf(*connector), before) << tag;
        }
        // An empty notation is enough here, because the notation comes from the file that is read.
        Harness h(QString{});
        ASSERT_TRUE(h.palette.document->readFromFile(path));
        std::shared_ptr<QntConnector> reread;
        for (const VRObjectRef &o : h.palette.layer()->objects())
            if (o->isKindOf<QntConnector>())
                reread = std::static_pointer_cast<QntConnector>(o);
        ASSERT_TRUE(reread);
        // The routing kind is derived from the reread connector alone, and its point count must
        // match the route drawn before saving.
        EXPECT_EQ(int(QntConnectorModeInspector::routingTagForConnector(*reread)), tag);
        EXPECT_EQ(pointsOf(*reread).size(), drawn.size()) << tag;
    }
}

TEST(QntConnectorModeInspectorTest, SimpleStyleToolbarChangesTheShaftOnly)
{
    Harness h(kCustomizableNotation);
    auto a = h.placeElement({150, 150});
    auto b = h.placeElement({450, 150});
    auto connector = h.connect(a, b);
    // The element's contour colour is captured first, to show the shaft changes do not touch the
    // elements the connector joins.
    const QColor contour = a->contourObject()->style()->strokeColour();
    h.rightClick(connector);
    h.clickColumn(QStringLiteral("Connector Style"));
    // In this notation, the simple-style window is open and the skin window is not.
    ASSERT_TRUE(h.inspector->attachedConnectorSimpleStyleWindow());
    EXPECT_FALSE(h.inspector->attachedConnectorStyleWindow());
    const QntConnectorModeInspector::ConnectorSimpleStyleControls &c =
        h.inspector->connectorSimpleStyleControls();

    c.colorWell->setColor(QColor(200, 20, 20));
    // colorChanged is emitted by hand, because the inspector reacts to the signal, not to the
    // well's stored colour.
    emit c.colorWell->colorChanged(QColor(200, 20, 20));
    c.widthTextbox->setText(QStringLiteral("4"));
    // The width is typed in drawing units, and the shaft stores it in base units, as the later
    // conversion check shows.
    h.inspector->simpleStyleWidthTextboxAction();
    c.shadowCheckbox->setChecked(true);
    h.inspector->simpleStyleShadowCheckboxAction();
    // The end arrowhead is picked by its registered identifier, the third in the registry.
    h.chooseData(c.endArrowheadsPopUpButton, VRArrowStroke::registeredArrowheads().at(2));
    h.inspector->simpleStyleStrokeLineCapStyleAction(1);
    h.choose(c.strokeDashPopUpButton, 1);

    const VRStyleRef shaft = connector->shaftStyle();
    ASSERT_TRUE(shaft && shaft->stroke());
    VRDrawing *drawing = h.palette.drawing();
    EXPECT_EQ(shaft->strokeColour().toRgb(), QColor(200, 20, 20));
    EXPECT_NEAR(shaft->strokeWidth(), drawing->convertLengthFromDrawingToBase(4), 1e-9);
    EXPECT_TRUE(shaft->stroke()->shadow().has_value());
    EXPECT_EQ(shaft->stroke()->lineCapStyle(), 1);
    EXPECT_TRUE(shaft->stroke()->dash());
    // The last arrow-stroke renderer of the shaft is the one checked for the end arrowhead.
    const auto arrows = shaft->renderersOfClass(VRArrowStroke::staticClass());
    ASSERT_FALSE(arrows.isEmpty());
    EXPECT_EQ(static_cast<VRArrowStroke *>(arrows.last().get())->arrowHeadAtEnd(),
              VRArrowStroke::registeredArrowheads().at(2));
    // The elements it joins keep their look; the toolbar reads the shaft back.
    EXPECT_EQ(a->contourObject()->style()->strokeColour(), contour);
    // Refilling the toolbar from the model must show the same colour, shadow and dash index that
    // were just applied.
    h.inspector->populateConnectorSimpleStyleToolbar();
    EXPECT_EQ(c.colorWell->color().toRgb(), QColor(200, 20, 20));
    EXPECT_TRUE(c.shadowCheckbox->isChecked());
    EXPECT_EQ(c.strokeDashPopUpButton->currentIndex(), 1);
}

TEST(QntConnectorModeInspectorTest, SeparatorSlidersSetItsDecorator)
{
    Harness h(kSkinNotation);
    VRObjectRef separator;
    // The loop does not break, so the last decorated separator in the list is the one used.
    for (const QntElementRecord &record :
         h.palette.drawing()->currentNotation()->separatorElementsList()) {
        if (record.prototype->isMemberOf<QntDecoratedSeparator>())
            separator = record.prototype->copy();
    }
    ASSERT_TRUE(separator);
    separator->setIsPrototype(false);
    h.palette.layer()->addObject(separator);
    // The separator's style must have exactly one path decorator, because the slider checks read
    // that one.
    const auto decorators = separator->style()->renderersOfClass(QntPathDecorator::staticClass());
    ASSERT_EQ(decorators.size(), 1); // the shipped separator is decorated
    auto *decorator = static_cast<QntPathDecorator *>(decorators.last().get());
    h.rightClick(separator);
    h.clickColumn(QStringLiteral("Decorated Separator Properties"));
    ASSERT_TRUE(h.inspector->attachedDecoratedSeparatorWindow());
    const QntConnectorModeInspector::SeparatorControls &c = h.inspector->separatorControls();
    // When the window opens, the interval slider already shows the decorator's current value.
    EXPECT_DOUBLE_EQ(c.intervalSlider->doubleValue(), decorator->interval());
    for (auto [slider, value] : {std::pair{c.intervalSlider, 40.0}, std::pair{c.scaleSlider, 2.0},
                                 std::pair{c.leaderSlider, 12.0}}) {
        // Each slider is set and its signal emitted by hand, so the inspector's change handler
        // runs for each one.
        slider->setDoubleValue(value);
        emit slider->doubleValueChanged(value);
    }
    EXPECT_DOUBLE_EQ(decorator->interval(), 40.0);
    EXPECT_DOUBLE_EQ(decorator->scale(), 2.0);
    EXPECT_DOUBLE_EQ(decorator->leaderDistance(), 12.0);
    // A second request leaves the one window.
    AXAttachedWindow *window = h.inspector->attachedDecoratedSeparatorWindow();
    // Asking for the separator toolbar again while it is open must keep the same window, not make
    // a second one.
    h.inspector->createDecoratedSeparatorToolbar(h.inspector->toolMatrix());
    EXPECT_EQ(h.inspector->attachedDecoratedSeparatorWindow(), window);
}

TEST(QntConnectorModeInspectorTest, ShapePartsWindowRestylesOnePartAlone)
{
    Harness h(kSkinNotation);
    // A separate element inspector, because shape parts are edited from there, not from the
    // connector inspector.
    auto elementInspector =
        std::make_unique<QntElementModeInspector>(QStringLiteral("ElementModeInspector"));
    // A composite element: the first shape of the notation with two parts or more.
    const QntNotationRef notation = h.palette.drawing()->currentNotation();
    std::shared_ptr<QntElement> element;
    // Shapes are placed one by one until one has two or more parts. Each non-composite candidate
    // is removed again, so only the chosen element stays on the layer.
    for (int i = 0; i < notation->shapeElementsList().size() && !element; ++i) {
        auto candidate = h.placeElement({300, 200}, i);
        if (candidate->groupObjects().size() >= 2)
            element = candidate;
        else
            h.palette.layer()->removeObject(candidate);
    }
    ASSERT_TRUE(element);
    h.palette.layer()->replaceSelectionWithObject(element);
    // The element right-mouse-up notification gives the element inspector its context, as a real
    // click would.
    NotificationCenter::defaultCenter().post(
        kQntElementRightMouseUpNotification, element.get(),
        {{QStringLiteral("object"), QVariant::fromValue(VRObjectRef(element))}});
    // The parts toolbar is opened with no sender, as no button is needed to open it.
    elementInspector->openShapePartsToolbar(nullptr);
    ASSERT_TRUE(elementInspector->attachedShapePartsWindow());
    QTreeWidget *outline = elementInspector->shapePartsOutline();
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->topLevelItemCount(), 1);
    QTreeWidgetItem *group = outline->topLevelItem(0);
    // The outline has a single group row for the element, with one child row per part.
    ASSERT_GE(group->childCount(), 2);

    const VRObjectList parts = element->groupObjects();
    QList<QColor> before;
    for (const VRObjectRef &part : parts)
        before << (part->style() ? part->style()->strokeColour() : QColor());
    // Icon cache keys are taken before the edit, so a change of picture can be detected.
    const qint64 chosenRowPicture = group->child(0)->icon(0).cacheKey();
    const qint64 otherRowPicture = group->child(1)->icon(0).cacheKey();
    // Selecting the first part row enters part-editing mode 1, opens the simple-style window, and
    // makes that part the context object.
    ASSERT_TRUE(elementInspector->shapePartsShouldSelectItem(group->child(0)));
    EXPECT_EQ(elementInspector->shapePartsEditingMode(), 1);
    ASSERT_TRUE(elementInspector->attachedSimpleStyleWindow());
    const VRObjectRef chosen = elementInspector->contextObject();
    ASSERT_TRUE(chosen);
    QntColorWell *well = elementInspector->simpleStyleControls().contourColorWell;
    well->setColor(QColor(10, 200, 10));
    emit well->colorChanged(QColor(10, 200, 10));
    // Parts without a style are skipped, since they have no stroke colour to compare.
    for (int i = 0; i < parts.size(); ++i) {
        if (!parts.at(i)->style())
            continue;
        if (parts.at(i) == chosen)
            EXPECT_EQ(parts.at(i)->style()->strokeColour().toRgb(), QColor(10, 200, 10));
        else
            EXPECT_EQ(parts.at(i)->style()->strokeColour(), before.at(i)) << i;
    }
    // The chosen part's row shows its new look at once; the other rows keep theirs.
    const QIcon chosenIcon = group->child(0)->icon(0);
    EXPECT_NE(chosenIcon.cacheKey(), chosenRowPicture);
    EXPECT_EQ(group->child(1)->icon(0).cacheKey(), otherRowPicture);
    ASSERT_FALSE(chosenIcon.availableSizes().isEmpty());
    const QImage shown = chosenIcon.pixmap(chosenIcon.availableSizes().first())
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    // Counts opaque, clearly green pixels, with green above 150 and red and blue below 80, which
    // matches the (10,200,10) contour set above.
    int green = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            green += c.alpha() > 128 && c.green() > 150 && c.red() < 80 && c.blue() < 80;
        }
    EXPECT_GT(green, 0) << "the row draws the part with its new contour";
    // Closing the window ends the part editing.
    elementInspector->closeAttachedShapePartsWindow();
    EXPECT_EQ(elementInspector->shapePartsEditingMode(), 0);
    EXPECT_FALSE(elementInspector->attachedSimpleStyleWindow());
}

TEST(QntConnectorModeInspectorTest, SelectionByKindInSingleModeIsTheContextConnector)
{
    Harness h(kSkinNotation);
    // With nothing right-clicked, every kind listed returns an empty list.
    for (int kind : {0, 1, 2, 3, 4, 5, 9})
        EXPECT_TRUE(
            h.inspector->connectorsInSelectionOfKind(QntConnectorModeInspector::ConnectorKind(kind))
                .isEmpty())
            << kind;
    auto connector = h.connect(h.placeElement({150, 150}), h.placeElement({450, 150}));
    h.rightClick(connector);
    // Once a connector is the context object, every kind listed returns just that connector.
    for (int kind : {0, 1, 2, 3, 4, 5, 9})
        EXPECT_EQ(h.inspector->connectorsInSelectionOfKind(
                      QntConnectorModeInspector::ConnectorKind(kind)),
                  VRObjectList{connector})
            << kind;
    // After the right-click, the inspector's connector id is still empty.
    EXPECT_TRUE(h.inspector->connectorId().isEmpty());
}

TEST(QntConnectorModeInspectorTest, PartsRestyledOnASkinAreKeptInFilesAndCopies)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("parts.quintora"));
    // Two distinct colours, so the arrowhead fill and the body stroke can each be told apart from
    // the defaults.
    const QColor green(10, 200, 10), red(200, 10, 10);
    // The end arrowhead's first shape and the skin's body, each restyled on its own.
    const auto restyled = [&](const QntConnector &c) {
        const QntConnectorArrow *arrow = c.endEndPoint()->arrow();
        if (!arrow || arrow->groupObjects().isEmpty() || !c.skin())
            return false;
        const VRStyleRef head = arrow->groupObjects().first()->style();
        const VRStyleRef body = c.skin()->groupObjects().first()->style();
        return head && head->fill() && head->fillColour().toRgb() == green && body
               && body->strokeColour().toRgb() == red;
    };
    {
        Harness h(kSkinNotation);
        const QntNotationRef notation = h.palette.drawing()->currentNotation();
        const QString body = notation->defaultConnectorId();
        const auto heads = notation->arrowheadsList(body);
        ASSERT_FALSE(heads.isEmpty());
        auto a = h.placeElement({150, 150}), b = h.placeElement({450, 150}),
             c = h.placeElement({450, 400});
        // Both connectors get the same skin: the notation's default body with its first offered
        // end arrowhead. Only "changed" is then restyled by hand.
        auto changed = h.connect(a, b), untouched = h.connect(b, c);
        for (const auto &connector : {changed, untouched})
            connector->addSkin({{QStringLiteral("bodyID"), body},
                                {QStringLiteral("endArrowheadId"), heads.first().elementId}});
        ASSERT_TRUE(changed->skin());
        ASSERT_TRUE(changed->endEndPoint()->arrow());
        changed->endEndPoint()->arrow()->groupObjects().first()->style()->setFillColour(green);
        changed->skin()->groupObjects().first()->style()->setStrokeColour(red);
        ASSERT_TRUE(restyled(*changed));
        // Only the restyled connector stores its parts.
        const QByteArray data = VRArchiver::documentData(*h.palette.drawing());
        // The quoted key appears once in the archive, so only the restyled connector writes
        // per-part styles.
        EXPECT_EQ(data.count("\"partStyles\""), 1);
        // A copy keeps them too.
        const VRObjectRef copy = changed->copy();
        h.palette.layer()->addObject(copy);
        // updateStyle rebuilds the copy's look from what it carries, so the check shows the part
        // styles travel with the copy itself.
        static_cast<QntConnector &>(*copy).updateStyle();
        EXPECT_TRUE(restyled(static_cast<QntConnector &>(*copy)));
        h.palette.layer()->removeObject(copy);
        ASSERT_TRUE(h.palette.document->writeToFile(path));
    }
    Harness h(QString{});
    ASSERT_TRUE(h.palette.document->readFromFile(path));
    // Of the two connectors read back, exactly one must still show both restyled parts.
    int kept = 0;
    for (const VRObjectRef &o : h.palette.layer()->objects())
        if (o->isKindOf<QntConnector>())
            kept += restyled(static_cast<QntConnector &>(*o)) ? 1 : 0;
    EXPECT_EQ(kept, 1);
}

// A connector drawn with the connector tool is styled as it is created (last-applied skin,
// its arrowheads and their sizes); undoing a later body change gives all of it back.
TEST(QntConnectorModeInspectorTest, UndoingABodyChangeKeepsTheArrowheadsOfANewConnector)
{
    // Each row varies where the new connector's styling comes from: nothing applied yet, another
    // connector's last-applied arrowhead, or saved defaults. It also varies whether the later body
    // change is a thick body or a dash.
    struct Row {
        const char *name;
        bool lastAppliedFromAnotherConnector;
        bool storedDefaults;
        bool thick;
    };
    const QList<Row> rows{
        {"fresh, thick body", false, false, true},
        {"fresh, dashed line", false, false, false},
        {"after another connector's arrowhead, thick body", true, false, true},
        {"after another connector's arrowhead, dashed line", true, false, false},
        {"stored defaults, thick body", true, true, true},
        {"stored defaults, dashed line", true, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Harness h(kSkinNotation);
        // Short delays, so the delayed work that styles a new connector finishes quickly in the
        // wait loop.
        h.inspector->setNewConnectorDelays(0.001, 0.002);
        const QntConnectorModeInspector::SkinControls &c = h.inspector->skinControls();
        if (row.lastAppliedFromAnotherConnector) {
            auto other = h.connect(h.placeElement({150, 400}), h.placeElement({450, 400}));
            h.rightClick(other);
            h.clickColumn(QStringLiteral("Connector Style"));
            h.inspector->showStartArrowheadMatrixAction(c.startArrowheadPopupButton);
            h.inspector->menuItemSkinStartArrowheadAction(h.inspector->arrowheadMatrixIds().at(1));
            if (row.storedDefaults) {
                // The apply-defaults flag is set before saving, so the new connector is styled
                // from the stored defaults.
                UserDefaults::standardUserDefaults().setBool(true, QntApplyDefaultsKey);
                h.inspector->saveDefaultsForContextObject();
            }
        }
        // The guard removes the notation's connector defaults and the apply flag when the row
        // ends, including when an ASSERT returns early, so later rows and tests start without
        // them.
        const auto forget = qScopeGuard([&h] {
            UserDefaults &defaults = UserDefaults::standardUserDefaults();
            defaults.removeObjectForKey(notationConnectorDefaultsKey(
                h.palette.drawing()->currentNotation()->notationName()));
            defaults.removeObjectForKey(QntApplyDefaultsKey);
        });
        auto connector = h.newConnectorAsTheToolMakesIt();
        const QString startBefore = startArrowId(*connector);
        const QString endBefore =
            connector->endEndPoint()->arrow() ? connector->endEndPoint()->arrow()->ID() : QString();
        // The new connector must have at least one arrowhead; otherwise the row would not show
        // anything being kept.
        ASSERT_FALSE(startBefore.isEmpty() && endBefore.isEmpty());
        const QSizeF endSizeBefore = connector->endEndPoint()->arrow()
                                         ? connector->endEndPoint()->arrow()->size()
                                         : QSizeF();
        const QVariantMap skinBefore = connector->skinOptions();

        h.rightClick(connector);
        h.clickColumn(QStringLiteral("Connector Style"));
        const int depth = h.depth();
        // Index 2 is the dashed entry used throughout these tests; the thick entry is found by its
        // tag.
        const int index =
            row.thick
                ? c.strokeDashPopUpButton->findData(QntConnectorModeInspector::kFirstThickLineTag)
                : 2;
        ASSERT_GE(index, 0);
        h.choose(c.strokeDashPopUpButton, index);
        EXPECT_EQ(h.depth(), depth + 1);
        h.undoStep();
        // Undoing the body change must restore both arrowhead ids, the end size, and the end
        // arrowhead id stored in the skin options.
        EXPECT_EQ(startArrowId(*connector), startBefore);
        const QntConnectorArrow *end = connector->endEndPoint()->arrow();
        EXPECT_EQ(end ? end->ID() : QString(), endBefore);
        EXPECT_EQ(end ? end->size() : QSizeF(), endSizeBefore);
        EXPECT_EQ(connector->skinOptions().value(QStringLiteral("endArrowheadId")),
                  skinBefore.value(QStringLiteral("endArrowheadId")));
    }
}

// A connector drawn before any skin reached it draws the arrowhead of its own style; a body
// change and its undo leave that arrowhead drawn.
TEST(QntConnectorModeInspectorTest, UndoingABodyChangeKeepsTheOwnArrowheadOfAnUnskinnedConnector)
{
    // Both body changes are checked: thick body and dashed line.
    for (const bool thick : {true, false}) {
        SCOPED_TRACE(thick ? "thick body" : "dashed line");
        Harness h(kSkinNotation);
        auto connector = h.connect(h.placeElement({150, 150}), h.placeElement({450, 150}));
        // The connector's own style, not a skin, draws its end arrowhead here, through the last
        // arrow-stroke renderer of that style.
        auto *own = static_cast<VRArrowStroke *>(
            connector->style()->renderersOfClass(VRArrowStroke::staticClass()).last().get());
        own->setArrowHeadAtEnd(1);
        // The style is refreshed after the arrowhead is set, so the connector draws it before the
        // inspector sees it.
        connector->updateStyle();
        const QVariantMap skinBefore = connector->skinOptions();
        h.rightClick(connector);
        h.clickColumn(QStringLiteral("Connector Style"));
        const QntConnectorModeInspector::SkinControls &c = h.inspector->skinControls();
        const int index =
            thick ? c.strokeDashPopUpButton->findData(QntConnectorModeInspector::kFirstThickLineTag)
                  : 2;
        ASSERT_GE(index, 0);
        h.choose(c.strokeDashPopUpButton, index);
        h.undoStep();
        // Undo must remove everything the body change added to the skin options, and the connector
        // must again draw with its own style as its shaft.
        EXPECT_EQ(connector->skinOptions(), skinBefore);
        // Drawn by its own style again, with that style's end arrowhead.
        EXPECT_EQ(connector->shaftStyle(), connector->style());
        EXPECT_EQ(own->arrowHeadAtEnd(), 1);
    }
}

// The arrowhead lengths applied last reach a new connector as part of its skin, so a body
// change and its undo give the arrowheads back at those lengths.
TEST(QntConnectorModeInspectorTest, ANewConnectorKeepsTheLastAppliedLengthsInItsSkin)
{
    // Lengths applied to one connector must reach the next new connector, both in its drawn
    // arrowheads and in its skin options.
    Harness h(kSkinNotation);
    h.inspector->setNewConnectorDelays(0.001, 0.002);
    const QntConnectorModeInspector::SkinControls &c = h.inspector->skinControls();
    auto other = h.connect(h.placeElement({150, 400}), h.placeElement({450, 400}));
    h.rightClick(other);
    h.clickColumn(QStringLiteral("Connector Style"));
    h.inspector->showStartArrowheadMatrixAction(c.startArrowheadPopupButton);
    h.inspector->menuItemSkinStartArrowheadAction(h.inspector->arrowheadMatrixIds().at(1));
    c.applyLengthToBothArrowsCheckbox->setChecked(true);
    h.inspector->startArrowheadSetLength(20);
    // The last-applied sizes are held by the inspector class, so they are read from there, not
    // from the first connector.
    const QSizeF startSize = QntConnectorModeInspector::lastStartArrowheadSize();
    const QSizeF endSize = QntConnectorModeInspector::lastEndArrowheadSize();
    ASSERT_DOUBLE_EQ(startSize.height(), 20);
    ASSERT_DOUBLE_EQ(endSize.height(), 20);

    auto connector = h.newConnectorAsTheToolMakesIt();
    const auto sizes = [&connector] {
        const QntConnectorArrow *start = connector->startEndPoint()->arrow();
        const QntConnectorArrow *end = connector->endEndPoint()->arrow();
        // Missing arrowheads give empty sizes, so a lost arrowhead shows up as a mismatch.
        return std::pair{start ? start->size() : QSizeF(), end ? end->size() : QSizeF()};
    };
    EXPECT_EQ(sizes(), std::pair(startSize, endSize));
    EXPECT_EQ(connector->skinOptions().value(QStringLiteral("startArrowheadSize")).toSizeF(),
              startSize);
    EXPECT_EQ(connector->skinOptions().value(QStringLiteral("endArrowheadSize")).toSizeF(),
              endSize);

    h.rightClick(connector);
    h.clickColumn(QStringLiteral("Connector Style"));
    const int thick =
        c.strokeDashPopUpButton->findData(QntConnectorModeInspector::kFirstThickLineTag);
    ASSERT_GE(thick, 0);
    h.choose(c.strokeDashPopUpButton, thick);
    // After the thick body is undone, both arrowheads are back at the last-applied lengths.
    h.undoStep();
    EXPECT_EQ(sizes(), std::pair(startSize, endSize));
}

TEST(QntConnectorModeInspectorTest, NewConnectorsColumnPointsAtTheRoutedEnd)
{
    // Declared before the Harness, so it is destroyed after it.
    qnt::test::UserDefaultsKeeper defaults;
    // The column is shown when a connector is created only while this preference is on.
    UserDefaults::standardUserDefaults().setBool(true, QntShowConnectorPopupMenuKey);
    Harness h(kSkinNotation);
    const auto a = h.placeElement({150, 150});
    const auto b = h.placeElement({450, 320});
    // Made as the Connector tool makes one: drawn towards the element's centre, attached, then
    // laid by the router on the next turn of the event loop.
    auto connector = std::make_shared<QntConnector>();
    // The connector gets a plain style and ends at the two elements' locations before it is
    // attached to them and laid out with the routing set below.
    connector->setStyle(VRStyle::create());
    connector->setEnds(a->location(), b->location());
    h.palette.layer()->addObject(connector);
    connector->startEndPoint()->attach(a, 1);
    connector->endEndPoint()->attach(b, 0);
    connector->setRouting(3);
    connector->updateStyle();
    connector->endsDidMove();
    h.palette.layer()->replaceSelectionWithObject(connector);
    NotificationCenter::defaultCenter().post(
        kQntDidCreateConnectorNotification, connector.get(),
        {{QStringLiteral("object"), QVariant::fromValue(VRObjectRef(connector))}});
    // The column must be open as soon as the creation is announced, and its position is read at
    // that moment, before any later routing runs.
    ASSERT_TRUE(h.inspector->attachedWindow());
    const QPointF shownAt = h.inspector->contextMenuPositionOnScreen();
    // The route as it stays.
    flushEvents();
    // The routed end is mapped from drawing coordinates to the view, to global coordinates and
    // then to AXScreen coordinates, so it can be compared with the column's position.
    VRDrawingView &view = *h.palette.view;
    const QPointF routedEnd =
        AXScreen::fromGlobal(QPointF(view.mapToGlobal(view.mapFromDrawing(connector->endPoint()))));
    // The position read at creation must already be within one unit of the end point after
    // routing.
    EXPECT_NEAR(shownAt.x(), routedEnd.x(), 1.0);
    EXPECT_NEAR(shownAt.y(), routedEnd.y(), 1.0);
    h.inspector->closeAttachedWindows();
    // Delayed work queued for this inspector is drained, so none of it fires after the harness is
    // gone.
    while (DelayedPerform::pendingPerformRequests(h.inspector.get()) > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

TEST(QntConnectorModeInspectorTest, TextEditorButtonClosesTheConnectorStyleWindow)
{
    // First, so it ends last: the text bar saves its settings when it closes.
    qnt::test::UserDefaultsKeeper defaults;
    Harness h(kSkinNotation);
    auto connector = h.connectorInItsStyleWindow();
    ASSERT_TRUE(h.inspector->attachedConnectorStyleWindow());
    h.clickColumn(QStringLiteral("Text Editor"));
    // The Text Editor button opens the connector text editor with its own window, and the
    // connector style window closes.
    ASSERT_NE(h.inspector->connectorTextEditor(), nullptr);
    EXPECT_NE(h.inspector->connectorTextEditor()->attachedWindow(), nullptr);
    EXPECT_FALSE(h.inspector->attachedConnectorStyleWindow());
    h.inspector->closeAttachedWindows();
}

// The skin window and the simple-style window are dark views that list the same routing kinds,
// in the same order.
TEST(QntConnectorModeInspectorTest, BothStyleWindowsListTheSameRoutingKinds)
{
    using I = QntConnectorModeInspector;
    // Both controls are read in the skin notation, so the simple-style window's controls exist
    // even when this notation uses the skin window.
    Harness h(kSkinNotation);
    // Expected titles and tag data, in display order.
    const std::pair<const char *, int> expected[] = {
        {"Zig-zag", int(I::RoutingTag::kZigZagRouting)},
        {"Curve", int(I::RoutingTag::kCurveRouting)},
        {"Orthogonal", int(I::RoutingTag::kOrthogonalRouting)},
        {"Straight", int(I::RoutingTag::kStraightRouting)},
        {"Smart polyline", int(I::RoutingTag::kAutomaticPolylineRouting)},
        {"Smart orthogonal", int(I::RoutingTag::kAutomaticOrthogonalRouting)},
    };
    const std::pair<const char *, QComboBox *> windows[] = {
        {"connectorStyleView", h.inspector->skinControls().connectorTypePopupButton},
        {"connectorSimpleStyleView",
         h.inspector->connectorSimpleStyleControls().connectorTypePopupButton},
    };
    for (const auto &[view, routing] : windows) {
        SCOPED_TRACE(view);
        ASSERT_NE(routing, nullptr);
        ASSERT_NE(routing->parentWidget(), nullptr);
        // Each routing menu sits directly in its window's named view, and that view's style sheet
        // sets white text.
        EXPECT_EQ(routing->parentWidget()->objectName(), view);
        EXPECT_TRUE(routing->parentWidget()->styleSheet().contains("color: white"));
        // Count, order, titles and tags must all match, so the two windows cannot drift apart.
        ASSERT_EQ(routing->count(), int(std::size(expected)));
        for (int i = 0; i < routing->count(); ++i) {
            EXPECT_EQ(routing->itemText(i), expected[i].first);
            EXPECT_EQ(routing->itemData(i).toInt(), expected[i].second);
        }
    }
}
