/*
 * Tests the element inspector that follows a document: right-clicking an element shows an attached
 * column whose buttons depend on the notation and the element's origin. Other tests check that the
 * column's arrow touches the element at every zoom and that a wide toolbar scrolls the drawing.
 * Further tests check that every close route shuts the attached windows, and that the style
 * controls edit contour, dash and fill, refuse or clamp bad numbers and undo step by step. Stored
 * style dictionaries must apply as one undo step and skip bad entries; the replace-element
 * outline, document sections, changes of main document and key focus are also covered.
 * InspectorHarness makes the palette's document the main document before building the inspector,
 * simulates a right-click by posting the element right-mouse-up notification, and tears down in
 * reverse order.
 */
#include "inspectors/QntElementModeInspector.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/AXScreen.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntElementTextEditor.h"
#include "inspectors/QntTextFieldCell.h"

#include "library/PaletteTestSupport.h"
#include "library/ShapeImageCell.h"

#include "common/ButtonColumn.h"
#include "common/ScopeExit.h"
#include "common/WaitUntil.h"

#include "framework/base/VRConstants.h"
#include "framework/model/QntElement.h"
#include "framework/styles/VRColorStop.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/ColorPanel.h"
#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "common/SharedStateKeepers.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The two notations offer different columns: the skin notation adds Contour Style, Color Palette
// and Sticky Spot, while the customizable one offers Element Style, as the column cases below
// list.
const QString kSkinNotation = QStringLiteral("FlowChart/FlowChart.db");
const QString kCustomizableNotation = QStringLiteral("Misc/CustomizableStyle.db");

// Deferred deletions are sent explicitly after the other posted events, so windows closed with
// deleteLater are gone before the next check. Tests also call this between edits they later undo
// one at a time.
void flushEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A document in a notation, shown in a view, with the element inspector following it.
struct InspectorHarness {
    // The palette member is built first. The main-document override is set before the inspector
    // exists, so the inspector finds the palette's document from its construction.
    explicit InspectorHarness(const QString &notation)
        : palette(notation)
    {
        VRInspectorBase::setMainDocumentOverride(palette.document.get());
        inspector =
            std::make_unique<QntElementModeInspector>(QStringLiteral("ElementModeInspector"));
    }
    // The inspector goes first, while the override still names the palette's document. Clearing
    // the override and flushing deferred deletions then happen before the palette and the defaults
    // keeper are destroyed.
    ~InspectorHarness()
    {
        inspector.reset();
        VRInspectorBase::setMainDocumentOverride(nullptr);
        flushEvents();
    }

    // The placed shape becomes the only selected object; index chooses which palette shape is
    // placed.
    VRObjectRef placeElement(QPointF at, int index = 0)
    {
        VRObjectRef element = palette.placeShape(at, index);
        palette.layer()->replaceSelectionWithObject(element);
        return element;
    }
    // The element is both the notation's sender and the "object" entry of its user info. The tests
    // read the inspector's windows right after this call, so the inspector is expected to respond
    // during the post.
    void rightClick(const VRObjectRef &object)
    {
        NotificationCenter::defaultCenter().post(
            kQntElementRightMouseUpNotification, object.get(),
            {{QStringLiteral("object"), QVariant::fromValue(object)}});
    }
    QStringList columnTitles() const { return qnt::test::columnTitles(*inspector->toolMatrix()); }
    void clickColumn(const QString &title)
    {
        qnt::test::clickColumn(*inspector->toolMatrix(), title);
    }
    // This is the style the inspector's controls edit; it is null when the element has no contour
    // object.
    VRStyle *contourStyle(const VRObjectRef &element) const
    {
        VRObjectRef contour = static_cast<QntElement *>(element.get())->contourObject();
        return contour ? contour->style().get() : nullptr;
    }
    VRUndoManager *undo() const { return palette.drawing()->undoManager(); }
    // The field is marked modified as typing would leave it, then editingFinished is emitted as
    // leaving the field does. The inspector's handling runs within the emit, so results can be
    // checked on the next line.
    void type(QntTextFieldCell *field, const QString &text)
    {
        field->setText(text);
        field->setModified(true);
        emit field->editingFinished();
    }

    // First, so it ends last: the text bar saves its settings when it closes.
    qnt::test::UserDefaultsKeeper defaults;
    // The palette is declared after defaults and before inspector, so it is destroyed between
    // them.
    PaletteHarness palette;
    std::unique_ptr<QntElementModeInspector> inspector;
};

} // namespace

// One notation with the column titles it must show, in order.
struct ColumnCase {
    QString notation;
    QStringList buttons;
};

class QntElementModeInspectorColumnTest : public testing::TestWithParam<ColumnCase>
{
};

TEST_P(QntElementModeInspectorColumnTest, RightClickShowsTheButtonsOfTheNotation)
{
    InspectorHarness h(GetParam().notation);
    const VRObjectRef element = h.placeElement({200, 150});
    h.rightClick(element);
    ASSERT_NE(h.inspector->attachedWindow(), nullptr);
    EXPECT_EQ(h.columnTitles(), GetParam().buttons);
    // The right-click also makes the clicked element the inspector's context object.
    EXPECT_EQ(h.inspector->contextObject(), element);
    // A second right-click opens the element's text bar in place of the column.
    h.rightClick(element);
    EXPECT_EQ(h.inspector->attachedWindow(), nullptr);
    ASSERT_NE(h.inspector->elementTextEditor(), nullptr);
    EXPECT_NE(h.inspector->elementTextEditor()->attachedWindow(), nullptr);
    // Closing here leaves no attached window open when the harness tears down.
    h.inspector->closeAttachedWindows();
}

INSTANTIATE_TEST_SUITE_P(
    Notations, QntElementModeInspectorColumnTest,
    testing::Values(ColumnCase{kCustomizableNotation,
                               {QStringLiteral("Connector"), QStringLiteral("Text Editor"),
                                QStringLiteral("Replace Element"),
                                QStringLiteral("Element Style")}},
                    ColumnCase{kSkinNotation,
                               {QStringLiteral("Connector"), QStringLiteral("Text Editor"),
                                QStringLiteral("Replace Element"), QStringLiteral("Contour Style"),
                                QStringLiteral("Color Palette"), QStringLiteral("Sticky Spot")}}));

TEST(QntElementModeInspectorTest, AGroupElementShowsTheButtonsOfItsNotationAndOrigin)
{
    // Every group column starts with these two buttons; only a skin-notation group whose ID is not
    // an imported one adds Color Palette.
    const QStringList plain = {QStringLiteral("Connector"), QStringLiteral("Text Editor")};
    const struct {
        const char *name;
        QString notation;
        QString id;
        QStringList buttons;
    } cases[] = {
        {"skin notation", kSkinNotation, QStringLiteral("panel"),
         plain + QStringList{QStringLiteral("Color Palette")}},
        {"skin notation, imported stencil", kSkinNotation, QStringLiteral("panelIMPORTED"), plain},
        {"customizable notation", kCustomizableNotation, QStringLiteral("panel"), plain},
        {"customizable notation, imported stencil", kCustomizableNotation,
         QStringLiteral("panelIMPORTED"), plain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InspectorHarness h(c.notation);
        const VRObjectRef left = h.palette.shapeCopy({150, 150});
        const VRObjectRef right = h.palette.shapeCopy({300, 150});
        // The group's size is the union of both copies' bounds, and it takes the case's ID, with
        // or without the IMPORTED suffix.
        const auto group = QntElement::createWithObjects(
            {left, right}, c.id, left->bounds().united(right->bounds()).size());
        ASSERT_TRUE(group);
        group->setString(c.id, QStringLiteral("ID"));
        // The group is added to the layer before it is selected and right-clicked, as a placed
        // element would be.
        h.palette.layer()->addObject(group);
        h.palette.layer()->replaceSelectionWithObject(group);
        h.rightClick(group);
        ASSERT_NE(h.inspector->attachedWindow(), nullptr);
        EXPECT_EQ(h.columnTitles(), c.buttons);
        h.inspector->closeAttachedWindows();
    }
}

TEST(QntElementModeInspectorTest, ArrowTouchesTheElementAtEveryZoom)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({150, 120});
    // Each scale is checked on a fresh column, opened by its own right-click.
    for (double scale : {0.25, 1.0, 4.0}) {
        h.palette.view->setScale(scale);
        h.rightClick(element);
        AXAttachedWindow *column = h.inspector->attachedWindow();
        ASSERT_NE(column, nullptr);
        // Its result is unused: it is called before arrowTipOnScreen is read, and the next test
        // calls it again after the column moves.
        column->backgroundPath();
        const QRectF bounds = element->logicalBounds();
        // The column's side chooses the edge the tip must touch: for the three listed side values
        // the element's left edge, for any other its right edge, always at its vertical centre.
        const bool left = column->side() == 0 || column->side() == 4 || column->side() == 5;
        const QPointF edge(left ? bounds.left() : bounds.right(), bounds.center().y());
        // The edge point goes from drawing to view coordinates, then to global ones, then through
        // AXScreen::fromGlobal, the same coordinates as the arrow tip.
        const QPointF expected = AXScreen::fromGlobal(
            QPointF(h.palette.view->mapToGlobal(h.palette.view->mapFromDrawing(edge))));
        EXPECT_NEAR(column->arrowTipOnScreen().x(), expected.x(), 1.5) << "scale " << scale;
        EXPECT_NEAR(column->arrowTipOnScreen().y(), expected.y(), 1.5) << "scale " << scale;
        // The whole column stays on the screen.
        const QRectF screen = AXScreen::visibleFrameForPoint(expected);
        EXPECT_TRUE(screen.contains(column->frame())) << "scale " << scale;
        // Deselecting the element must close the column; reselecting it prepares the next scale.
        h.palette.layer()->deselectAll();
        EXPECT_EQ(h.inspector->attachedWindow(), nullptr);
        h.palette.layer()->replaceSelectionWithObject(element);
    }
}

TEST(QntElementModeInspectorTest, WideToolbarScrollsTheDrawingToMakeRoom)
{
    InspectorHarness h(kCustomizableNotation);
    VRDrawingView *view = h.palette.view.get();
    // At scale 2 the drawing is larger than the 700 by 500 area, so the area has room to scroll it
    // sideways.
    QScrollArea area;
    area.resize(700, 500);
    view->setScale(2.0);
    area.setWidget(view);
    // QScrollArea owns the widget set on it. Taking the view back before the area is destroyed
    // leaves the view to the palette that made it.
    const qnt::test::ScopeExit giveBack([&area] { area.takeWidget(); });
    area.show();
    const QRectF visible = view->visibleDrawingRect();
    // The element sits 120 drawing units left of the visible right edge, near enough that a
    // 520-pixel toolbar beside it runs past the screen.
    const VRObjectRef element =
        h.placeElement({visible.right() - 120, visible.top() + visible.height() / 2});
    h.rightClick(element);
    AXAttachedWindow *column = h.inspector->attachedWindow();
    ASSERT_NE(column, nullptr);
    // The centre is computed anew at each call, because scrolling changes how drawing points map
    // to the screen.
    const auto centreOnScreen = [&] {
        const QPointF centre = element->logicalBounds().center();
        return AXScreen::fromGlobal(QPointF(view->mapToGlobal(view->mapFromDrawing(centre))));
    };
    column->backgroundPath();
    const QPointF tipBefore = column->arrowTipOnScreen();
    const QPointF anchor = column->point();
    const QPointF elementBefore = centreOnScreen();
    const QRectF frameBefore = column->frame();
    const QPointF centreBefore = view->centredPointInDocView();

    // A narrow toolbar fits: nothing moves.
    QWidget narrow;
    narrow.resize(40, 30);
    // A toolbar that fits gets the anchor back unchanged, and the drawing does not scroll.
    EXPECT_EQ(h.inspector->pointOfAttachedWindow(column, &narrow, anchor), anchor);
    EXPECT_EQ(view->centredPointInDocView(), centreBefore);

    QWidget wide;
    wide.resize(520, 30);
    // The right limit is the nearer of the total width of the screens and the right edge of the
    // screen under the anchor.
    const double right =
        std::min(h.inspector->totalScreensWidth(), AXScreen::visibleFrameForPoint(anchor).right());
    // For example, an anchor at x 900, a 520-wide toolbar, the 12-pixel margin and a right limit
    // of 1280 give 900 + 520 + 12 - 1280 = 152 pixels to move.
    const double excess = anchor.x() + wide.width() + 12 - right;
    // More than 20 pixels of excess makes sure the geometry really forces a move.
    ASSERT_GT(excess, 20);
    const QPointF fitted = h.inspector->pointOfAttachedWindow(column, &wide, anchor);
    EXPECT_NEAR(fitted.x(), anchor.x() - excess, 1.5);
    EXPECT_EQ(fitted.y(), anchor.y());
    EXPECT_LE(fitted.x() + wide.width() + 12, right + 1.5);
    // The drawing, the column and its arrow moved left together.
    const double moved = anchor.x() - fitted.x();
    EXPECT_NEAR(centreOnScreen().x(), elementBefore.x() - moved, 0.5);
    EXPECT_NEAR(column->frame().left(), frameBefore.left() - moved, 0.5);
    column->backgroundPath();
    EXPECT_NEAR(column->arrowTipOnScreen().x(), tipBefore.x() - moved, 1.0);
    EXPECT_NEAR(column->arrowTipOnScreen().y(), tipBefore.y(), 1.0);
    // The column is moved, not closed and replaced.
    EXPECT_EQ(h.inspector->attachedWindow(), column);
    h.inspector->closeAttachedWindows();
}

struct CloseCase {
    const char *name;
    // Closes the inspector's windows in one way, given the harness and the element right-clicked
    // before.
    std::function<void(InspectorHarness &, const VRObjectRef &)> close;
};

class QntElementModeInspectorCloseTest : public testing::TestWithParam<CloseCase>
{
};

// Every case first opens the Element Style window from the column, so each route must close two
// attached windows.
TEST_P(QntElementModeInspectorCloseTest, EveryWindowCloses)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Element Style"));
    ASSERT_NE(h.inspector->attachedSimpleStyleWindow(), nullptr);
    GetParam().close(h, element);
    EXPECT_EQ(h.inspector->attachedWindow(), nullptr);
    EXPECT_EQ(h.inspector->attachedSimpleStyleWindow(), nullptr);
    flushEvents();
    // Nothing is left that shows the element.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<AXAttachedWindow *>(w) && w->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Roads, QntElementModeInspectorCloseTest,
    testing::Values(
        CloseCase{"Escape",
                  [](InspectorHarness &h, const VRObjectRef &) {
                      // Escape is sent to the style view itself, not to the column.
                      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                      QCoreApplication::sendEvent(h.inspector->simpleStyleView(), &escape);
                  }},
        CloseCase{"DocumentWindowMoved",
                  [](InspectorHarness &h, const VRObjectRef &) {
                      // The close notification names the palette's document as its sender.
                      NotificationCenter::defaultCenter().post(kQntCloseAttachedWindowsNotification,
                                                               h.palette.document.get());
                  }},
        CloseCase{
            "EmptyCanvasClicked",
            [](InspectorHarness &h, const VRObjectRef &) { h.palette.layer()->deselectAll(); }},
        CloseCase{"ElementDeleted",
                  [](InspectorHarness &h, const VRObjectRef &) {
                      // Deleting the selected element must also clear the inspector's context
                      // object.
                      h.palette.layer()->deleteSelection();
                      EXPECT_EQ(h.inspector->contextObject(), nullptr);
                  }},
        CloseCase{"ElementMoved",
                  [](InspectorHarness &, const VRObjectRef &element) {
                      NotificationCenter::defaultCenter().post(kQntElementMovedNotification,
                                                               element.get());
                  }}),
    [](const testing::TestParamInfo<CloseCase> &info) { return info.param.name; });

TEST(QntElementModeInspectorTest, ContourChangesDrawAtOnceAndUndoInOneStep)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Element Style"));
    const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
    VRStyle *style = h.contourStyle(element);
    ASSERT_NE(style, nullptr);
    const double width = style->strokeWidth();
    const QColor colour = style->strokeColour();
    flushEvents();

    // The text field takes drawing units, and the style stores the width converted to base units.
    h.type(c.contourWidthTextbox, QStringLiteral("0.2")); // drawing units: cm
    EXPECT_NEAR(style->strokeWidth(), h.palette.drawing()->convertLengthFromDrawingToBase(0.2),
                1e-9);
    flushEvents();
    h.type(c.contourTransparencyTextbox, QStringLiteral("50"));
    // 50 in the transparency field gives an alpha of 0.5 and leaves the colour's RGB as it was.
    EXPECT_NEAR(style->strokeColour().alphaF(), 0.5, 1e-3);
    EXPECT_EQ(style->strokeColour().rgb(), colour.rgb());
    flushEvents();
    c.contourShadowCheckbox->click();
    EXPECT_TRUE(style->stroke()->shadow().has_value());
    flushEvents();

    // Each undo takes back one change, newest first: the shadow goes while the 0.5 alpha stays,
    // then the colour returns, then the width.
    h.undo()->undo();
    EXPECT_FALSE(style->stroke()->shadow().has_value());
    EXPECT_NEAR(style->strokeColour().alphaF(), 0.5, 1e-3);
    h.undo()->undo();
    EXPECT_EQ(style->strokeColour(), colour);
    h.undo()->undo();
    EXPECT_DOUBLE_EQ(style->strokeWidth(), width);
}

// The contour's opacity slider sets its opacity: the colour panel serving the contour well offers
// none, and a colour picked there keeps the slider's opacity, as the flat fill's well does.
TEST(QntElementModeInspectorTest, AContourColourPickedInTheColourPanelKeepsTheSlidersOpacity)
{
    // The keeper restores the shared colour panel that this test changes.
    const qnt::test::ColorPanelKeeper keeper;
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Element Style"));
    const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
    VRStyle *style = h.contourStyle(element);
    ASSERT_NE(style, nullptr);
    // Declared after the harness, this runs first at scope end, while the element and the
    // inspector still exist.
    const qnt::test::ScopeExit release([] { VKSpecialColorWell::deactivateCurrentWell(); });
    h.type(c.contourTransparencyTextbox, QStringLiteral("40"));
    ASSERT_NEAR(style->strokeColour().alphaF(), 0.4, 1e-3);
    const QColor before = style->strokeColour();
    flushEvents();

    ColorPanel &panel = ColorPanel::sharedColorPanel();
    // Turning alpha on first shows that activating the contour well is what turns it off.
    panel.setShowsAlpha(true); // whatever served the panel before
    c.contourColorWell->click();
    ASSERT_TRUE(c.contourColorWell->isActive());
    EXPECT_FALSE(panel.showsAlpha());
    EXPECT_FALSE(panel.dialog()->testOption(QColorDialog::ShowAlphaChannel));

    // Picked colours come whole, as the panel without an opacity field gives them.
    for (const QColor &picked : {QColor(10, 120, 200), QColor(250, 40, 0)}) {
        // Setting the dialog's colour stands for a pick in the panel. The style takes its RGB and
        // keeps the 0.4 alpha, and the slider and field still show 40.
        panel.dialog()->setCurrentColor(picked);
        EXPECT_EQ(style->strokeColour().rgb(), picked.rgb());
        EXPECT_NEAR(style->strokeColour().alphaF(), 0.4, 1e-3);
        EXPECT_NEAR(c.contourTransparencySlider->doubleValue(), 0.4, 1e-3);
        EXPECT_EQ(c.contourTransparencyTextbox->text(), QStringLiteral("40"));
    }
    flushEvents();
    // The opacity set after the colour applies to it.
    h.type(c.contourTransparencyTextbox, QStringLiteral("70"));
    EXPECT_EQ(style->strokeColour().rgb(), QColor(250, 40, 0).rgb());
    EXPECT_NEAR(style->strokeColour().alphaF(), 0.7, 1e-3);

    // The first undo takes back only the 70; the second restores the colour from before both
    // picks.
    h.undo()->undo();
    EXPECT_EQ(style->strokeColour().rgb(), QColor(250, 40, 0).rgb());
    EXPECT_NEAR(style->strokeColour().alphaF(), 0.4, 1e-3);
    h.undo()->undo();
    EXPECT_EQ(style->strokeColour(), before);
}

TEST(QntElementModeInspectorTest, BadNumbersAreRefusedOrClamped)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Element Style"));
    const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
    VRStyle *style = h.contourStyle(element);
    const double width = style->strokeWidth();
    const QString shown = c.contourWidthTextbox->text();
    // Each refused entry leaves the width as it was and puts the field's earlier text back.
    for (const QString &bad : {QStringLiteral("abc"), QStringLiteral("-3"), QStringLiteral("")}) {
        h.type(c.contourWidthTextbox, bad);
        EXPECT_EQ(style->strokeWidth(), width) << bad.toStdString();
        EXPECT_EQ(c.contourWidthTextbox->text(), shown) << bad.toStdString();
    }
    // An overlarge width is clamped to 1000 rather than refused.
    h.type(c.contourWidthTextbox, QStringLiteral("1e12"));
    EXPECT_EQ(style->strokeWidth(), 1000.0);
    h.type(c.contourTransparencyTextbox, QStringLiteral("250"));
    EXPECT_DOUBLE_EQ(style->strokeColour().alphaF(), 1.0);
    // Unreadable text brings back the current value, which the clamp of 250 just above set to 100.
    h.type(c.contourTransparencyTextbox, QStringLiteral("x1"));
    EXPECT_EQ(c.contourTransparencyTextbox->text(), QStringLiteral("100"));
    // A negative background transparency is clamped to 0.
    h.type(c.backgroundTransparencyTextbox, QStringLiteral("-20"));
    EXPECT_DOUBLE_EQ(c.backgroundTransparencySlider->doubleValue(), 0.0);
}

TEST(QntElementModeInspectorTest, DashIsAppliedAndMarked)
{
    InspectorHarness h(kSkinNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Contour Style"));
    const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
    EXPECT_TRUE(c.onlyContourModeCheckbox->isVisibleTo(h.inspector->simpleStyleView()));
    QComboBox *dashes = c.contourLineTypeCombobox;
    // Item 0 is the solid line and item n is registered dash n - 1, so index 3 chooses the dash at
    // 2.
    EXPECT_EQ(dashes->count(), 1 + VRStrokeDash::registeredDashes().size());
    EXPECT_EQ(dashes->itemText(0), QStringLiteral("Solid Line"));
    dashes->setCurrentIndex(3);
    // The combobox action is called by the test itself after the index is set.
    h.inspector->simpleStyleContourLineTypeComboboxAction();
    const VRStroke *stroke = h.contourStyle(element)->stroke();
    ASSERT_TRUE(stroke->dash());
    EXPECT_TRUE(QntContextMenu::hasStroke(stroke, VRStrokeDash::registeredDashes().at(2).get()));
    // Setting the index to 0 and then updating the menu shows that the chosen item is read back
    // from the stroke's dash: index 3 returns.
    dashes->setCurrentIndex(0);
    h.inspector->updateContourLineTypeMenuWithDashes(dashes);
    EXPECT_EQ(dashes->currentIndex(), 3);
}

TEST(QntElementModeInspectorTest, ContourStyleOffersTheContourOnlySwitchAndNoDefaults)
{
    InspectorHarness h(kSkinNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    // Contour-only mode is set on the element before the column opens, so the checkbox must show
    // it already checked.
    static_cast<QntElement *>(element.get())->setOnlyContourMode(true);
    h.rightClick(element);
    const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
    h.clickColumn(QStringLiteral("Contour Style"));
    EXPECT_FALSE(c.onlyContourModeCheckbox->isHidden());
    EXPECT_TRUE(c.onlyContourModeCheckbox->isChecked());
    EXPECT_TRUE(c.saveAsDefaultsPopupButton->isHidden());
    // Any other button brings the pop-up back for the toolbars that have defaults.
    h.clickColumn(QStringLiteral("Replace Element"));
    EXPECT_TRUE(c.onlyContourModeCheckbox->isHidden());
    EXPECT_FALSE(c.saveAsDefaultsPopupButton->isHidden());
}

TEST(QntElementModeInspectorTest, FillKindAndStopAreReadBackAfterSaveAndReopen)
{
    // The first harness lives in the block below and is destroyed before the second is built, so
    // one inspector and one main-document override exist at a time.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("fill.quintora"));
    {
        InspectorHarness h(kCustomizableNotation);
        const VRObjectRef element = h.placeElement({200, 150});
        h.rightClick(element);
        h.clickColumn(QStringLiteral("Element Style"));
        const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
        // The stop position is set before the fill kind is chosen, and the new three-colour
        // gradient's middle stop takes it: 0.25.
        c.gradientColorStopPositionSlider->setDoubleValue(0.25);
        c.fillTypesCombobox->setCurrentIndex(
            c.fillTypesCombobox->findData(QntContextMenu::kLinearThreeColourFill));
        h.inspector->simpleStyleFillTypeAction();
        const QList<VRRendererRef> fills =
            h.contourStyle(element)->renderersOfClass(VRFill::staticClass());
        ASSERT_EQ(fills.size(), 1); // never two fills
        const VRGradientRef gradient = static_cast<VRFill *>(fills.first().get())->gradient();
        ASSERT_TRUE(gradient);
        ASSERT_EQ(gradient->countOfColorStops(), 3);
        EXPECT_DOUBLE_EQ(gradient->colorStops().at(1)->position(), 0.25);
        // This fill kind shows the middle colour well and hides the background transparency
        // slider.
        EXPECT_TRUE(c.gradientMiddleColorWell->isVisibleTo(h.inspector->simpleStyleView()));
        EXPECT_FALSE(c.backgroundTransparencySlider->isVisibleTo(h.inspector->simpleStyleView()));
        ASSERT_TRUE(h.palette.document->writeToFile(path));
    }
    // A harness with no notation serves only to read the saved file back; the file must bring
    // exactly one object.
    InspectorHarness h(QString{});
    ASSERT_TRUE(h.palette.document->readFromFile(path));
    const VRObjectList objects = h.palette.layer()->objects();
    ASSERT_EQ(objects.size(), 1);
    h.palette.layer()->replaceSelectionWithObject(objects.first());
    h.rightClick(objects.first());
    h.clickColumn(QStringLiteral("Element Style"));
    const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
    EXPECT_EQ(c.fillTypesCombobox->currentData().toInt(), QntContextMenu::kLinearThreeColourFill);
    // The stop position is shown as a percentage: 0.25 reads as 25.
    EXPECT_EQ(c.gradientColorStopPositionTextbox->text(), QStringLiteral("25"));
}

TEST(QntElementModeInspectorTest, EllipticalAndFlatFills)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Element Style"));
    const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
    c.fillTypesCombobox->setCurrentIndex(
        c.fillTypesCombobox->findData(QntContextMenu::kEllipticalFill));
    h.inspector->simpleStyleFillTypeAction();
    VRFill *fill = h.contourStyle(element)->fill();
    ASSERT_TRUE(fill && fill->gradient());
    EXPECT_EQ(fill->gradient()->gradientType(), 4);
    // The elliptical fill's gradient ends at a radius of 1.0.
    EXPECT_EQ(fill->gradient()->radialEndingRadius(), 1.0);

    c.fillTypesCombobox->setCurrentIndex(c.fillTypesCombobox->findData(QntContextMenu::kFlatFill));
    h.inspector->simpleStyleFillTypeAction();
    // After switching to a flat fill, the gradient is dropped; transparency 40 gives the fill
    // colour an alpha of 0.4, with still one fill renderer.
    h.type(c.backgroundTransparencyTextbox, QStringLiteral("40"));
    fill = h.contourStyle(element)->fill();
    ASSERT_TRUE(fill);
    EXPECT_FALSE(fill->gradient());
    EXPECT_NEAR(fill->colour().alphaF(), 0.4, 1e-3);
    EXPECT_EQ(h.contourStyle(element)->renderersOfClass(VRFill::staticClass()).size(), 1);
}

TEST(QntElementModeInspectorTest, ReplaceElementSwapsInPlaceAsOneStep)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150}, 0);
    const QRectF frame = element->logicalBounds();
    flushEvents();
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Replace Element"));
    ASSERT_NE(h.inspector->attachedReplaceElementWindow(), nullptr);
    QTreeWidget *outline = h.inspector->notationOutline();
    ASSERT_NE(outline, nullptr);
    // The window is as wide as the outline it shows.
    EXPECT_LE(h.inspector->attachedReplaceElementWindow()->width(), outline->width() + 30);
    QStringList groups;
    for (int i = 0; i < outline->topLevelItemCount(); ++i) {
        groups << outline->topLevelItem(i)->text(0);
        EXPECT_TRUE(outline->topLevelItem(i)->isExpanded());
        // Group rows start expanded and are never selectable as replacements.
        EXPECT_FALSE(h.inspector->outlineShouldSelectItem(outline->topLevelItem(i)));
    }
    EXPECT_TRUE(groups.contains(QStringLiteral("Shapes")));
    EXPECT_TRUE(groups.contains(QStringLiteral("Text")));
    QTreeWidgetItem *shapes = outline->topLevelItem(groups.indexOf(QStringLiteral("Shapes")));
    ASSERT_GE(shapes->childCount(), 2);
    // Asking whether a shape row may be selected also performs the swap: right after it, the layer
    // holds one new object centred where the old one was.
    EXPECT_TRUE(h.inspector->outlineShouldSelectItem(shapes->child(1)));
    const VRObjectList objects = h.palette.layer()->objects();
    ASSERT_EQ(objects.size(), 1);
    EXPECT_NE(objects.first(), element);
    EXPECT_EQ(objects.first()->logicalBounds().center(), frame.center());
    flushEvents();
    // One undo puts back the original object itself, not a copy.
    h.undo()->undo();
    ASSERT_EQ(h.palette.layer()->objects().size(), 1);
    EXPECT_EQ(h.palette.layer()->objects().first(), element);
    // A second press of the button closes the outline.
    h.palette.layer()->replaceSelectionWithObject(element);
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Replace Element"));
    // The second press of the same button closes the outline window again.
    h.clickColumn(QStringLiteral("Replace Element"));
    EXPECT_EQ(h.inspector->attachedReplaceElementWindow(), nullptr);
}

TEST(QntElementModeInspectorTest, ReplaceElementGroupRowsOpenAndCloseFromTheirTriangle)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150}, 0);
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Replace Element"));
    QTreeWidget *outline = h.inspector->notationOutline();
    ASSERT_NE(outline, nullptr);
    // Group rows are drawn by the shape cell, which puts a disclosure triangle before the title.
    EXPECT_NE(qobject_cast<ShapeImageCell *>(outline->itemDelegate()), nullptr);
    QTreeWidgetItem *group = outline->topLevelItem(0);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isExpanded());
    ASSERT_GT(group->childCount(), 0);
    // A press and release at the centre of the group row, sent to the outline's viewport.
    const auto press = [&] {
        const QPoint at = outline->visualItemRect(group).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, outline->viewport()->mapToGlobal(at),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, outline->viewport()->mapToGlobal(at),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &up);
    };
    press();
    // The first press collapses the row without selecting it; the second expands it again. The
    // element is never replaced.
    EXPECT_FALSE(group->isExpanded());
    EXPECT_FALSE(group->isSelected());
    press();
    EXPECT_TRUE(group->isExpanded());
    EXPECT_EQ(h.palette.layer()->objects().first(), element);
}

TEST(QntElementModeInspectorTest, DocumentSectionShowsAndEditsTheSelectedElement)
{
    InspectorHarness h(kCustomizableNotation);
    std::unique_ptr<QWidget> section(
        QntElementModeInspector::makeSimpleStyleSection(h.palette.document.get()));
    auto *widthField =
        section->findChild<QntTextFieldCell *>(QStringLiteral("contourWidthTextbox"));
    ASSERT_NE(widthField, nullptr);
    QWidget *controls = widthField->parentWidget();
    // The section's controls stay disabled while no element is selected and become enabled once
    // one is.
    EXPECT_FALSE(controls->isEnabled());
    const VRObjectRef element = h.placeElement({200, 150});
    EXPECT_TRUE(controls->isEnabled());
    VRStyle *style = h.contourStyle(element);
    // The field shows the contour width converted to the drawing's units, read with the current
    // locale.
    EXPECT_NEAR(QLocale().toDouble(widthField->text()),
                h.palette.drawing()->convertLength(style->strokeWidth()), 0.01);
    h.type(widthField, QStringLiteral("0.1"));
    EXPECT_NEAR(style->strokeWidth(), h.palette.drawing()->convertLengthFromDrawingToBase(0.1),
                1e-9);
    h.palette.layer()->deselectAll();
    EXPECT_FALSE(controls->isEnabled());
}

TEST(QntElementModeInspectorTest, ADocumentSectionShowsAndEditsItsOwnDrawingWhileAnotherIsMain)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef mainElement = h.placeElement({200, 150});
    const double mainWidth = h.contourStyle(mainElement)->strokeWidth();
    // Four times its width makes the main element's width differ from the other drawing's, so the
    // field would show a different number if it read the main document.
    h.contourStyle(mainElement)->setStrokeWidth(mainWidth * 4);
    PaletteHarness other(kCustomizableNotation);
    std::unique_ptr<QWidget> section(
        QntElementModeInspector::makeSimpleStyleSection(other.document.get()));
    auto *widthField =
        section->findChild<QntTextFieldCell *>(QStringLiteral("contourWidthTextbox"));
    ASSERT_NE(widthField, nullptr);
    const VRObjectRef own = other.placeShape({200, 150}, 0);
    other.layer()->replaceSelectionWithObject(own);
    EXPECT_NEAR(QLocale().toDouble(widthField->text()),
                other.drawing()->convertLength(h.contourStyle(own)->strokeWidth()), 0.01);
    h.type(widthField, QStringLiteral("0.1"));
    EXPECT_NEAR(h.contourStyle(own)->strokeWidth(),
                other.drawing()->convertLengthFromDrawingToBase(0.1), 1e-9);
    // Typing in the section changed only its own drawing's element.
    EXPECT_DOUBLE_EQ(h.contourStyle(mainElement)->strokeWidth(), mainWidth * 4);
}

namespace {

QVariantMap storedStyle(int fillKind)
{
    // A full stored style in the customizable notation's keys: colours are archived with
    // KeyedArchiver, and the fill kind is the argument. Line type 2 names registered dash 1, in
    // the combobox's numbering.
    return {
        {kQntCustomNotationElementContourColor,
         KeyedArchiver::archivedDataWithColor(QColor(200, 10, 20))},
        {kQntCustomNotationElementContouWidth, 3.0},
        {kQntCustomNotationElementLineType, 2},
        {kQntCustomNotationElementContourOpacity, 0.5},
        {kQntCustomNotationElementContourShadow, 1},
        {kQntCustomNotationElementBackgroundFill, fillKind},
        {kQntCustomNotationElementBackgroundColor1,
         KeyedArchiver::archivedDataWithColor(QColor(0, 0, 255))},
        {kQntCustomNotationElementBackgroundColor2,
         KeyedArchiver::archivedDataWithColor(QColor(0, 255, 0))},
        {kQntCustomNotationElementBackgroundColor3,
         KeyedArchiver::archivedDataWithColor(QColor(255, 255, 0))},
        {kQntCustomNotationElementBackgroundOpacity, 0.4},
        {kQntCustomNotationElementBackgroundGradientPosition, 0.25},
        {kQntCustomNotationElementBackgroundGradientAngle, 90.0},
    };
}

// What a stored style touches, read from the contour's style.
struct Look {
    // Only RGB is compared in rgb; alpha is kept apart in alpha.
    double width;
    QRgb rgb;
    double alpha;
    bool shadow;
    bool dashed;
    // The number of colour stops, or 0 when the fill has no gradient.
    int stops;
    // Compares every field, so two looks are equal only if all six match.
    bool operator==(const Look &) const = default;
};

// A style without a stroke reads as having no shadow and no dash, and one without a fill or
// gradient reads as having 0 stops.
Look lookOf(const VRStyle &style)
{
    const VRFill *fill = style.fill();
    return {style.strokeWidth(),
            style.strokeColour().rgb(),
            style.strokeColour().alphaF(),
            style.stroke() && style.stroke()->shadow().has_value(),
            style.stroke() && style.stroke()->dash() != nullptr,
            fill && fill->gradient() ? fill->gradient()->countOfColorStops() : 0};
}

} // namespace

TEST(QntElementModeInspectorTest, StoredStyleIsAppliedAsOneUndoStep)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    const VRObjectRef other = h.placeElement({400, 150});
    // Both selected: the stored style still reaches only the element it is applied to.
    h.palette.layer()->exchangeSelectionWithObjectsFromArray({element, other});
    VRStyle *style = h.contourStyle(element);
    ASSERT_NE(style, nullptr);
    const Look before = lookOf(*style);
    const Look otherBefore = lookOf(*h.contourStyle(other));
    flushEvents();

    h.inspector->applyDefaultsToSimpleElement(storedStyle(QntContextMenu::kLinearThreeColourFill),
                                              element);
    // After applying, the selection is no longer limited to the context object, and the context
    // object is the styled element.
    EXPECT_FALSE(h.inspector->limitSelectedObjectForCurrentTargetToContextObject());
    EXPECT_EQ(h.inspector->contextObject(), element);
    EXPECT_DOUBLE_EQ(style->strokeWidth(), 3.0);
    EXPECT_EQ(style->strokeColour().rgb(), QColor(200, 10, 20).rgb());
    EXPECT_NEAR(style->strokeColour().alphaF(), 0.5, 1e-3);
    EXPECT_TRUE(style->stroke()->shadow().has_value());
    EXPECT_TRUE(
        QntContextMenu::hasStroke(style->stroke(), VRStrokeDash::registeredDashes().at(1).get()));
    ASSERT_EQ(style->renderersOfClass(VRFill::staticClass()).size(), 1);
    const VRGradientRef gradient = style->fill()->gradient();
    ASSERT_TRUE(gradient);
    ASSERT_EQ(gradient->countOfColorStops(), 3);
    EXPECT_EQ(gradient->colorStops().at(1)->color().rgb(), QColor(0, 255, 0).rgb());
    EXPECT_DOUBLE_EQ(gradient->colorStops().at(1)->position(), 0.25);
    EXPECT_DOUBLE_EQ(gradient->angleInDegrees(), 90.0);
    EXPECT_EQ(lookOf(*h.contourStyle(other)), otherBefore);
    const Look applied = lookOf(*style);
    // The flushes between undo, redo and undo keep each as a separate call on a settled event
    // queue. Each undo must restore the whole look in one step.
    flushEvents();

    h.undo()->undo();
    EXPECT_EQ(lookOf(*style), before);
    flushEvents();
    h.undo()->redo();
    EXPECT_EQ(lookOf(*style), applied);
    flushEvents();
    h.undo()->undo();
    EXPECT_EQ(lookOf(*style), before);
}

struct PartialCase {
    const char *name;
    // Changes the full stored style before it is applied; check compares the look from before with
    // the look after.
    std::function<void(QVariantMap &)> edit;
    std::function<void(const Look &before, const Look &after)> check;
};

class QntElementModeInspectorStoredStyleTest : public testing::TestWithParam<PartialCase>
{
};

TEST_P(QntElementModeInspectorStoredStyleTest, MissingOrBadValuesLeaveTheirPartAlone)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef element = h.placeElement({200, 150});
    VRStyle *style = h.contourStyle(element);
    const Look before = lookOf(*style);
    // Each case starts from the full flat-fill style, so the entries left alone still apply.
    QVariantMap stored = storedStyle(QntContextMenu::kFlatFill);
    GetParam().edit(stored);
    h.inspector->applyDefaultsToSimpleElement(stored, element);
    GetParam().check(before, lookOf(*style));
}

INSTANTIATE_TEST_SUITE_P(
    Dictionaries, QntElementModeInspectorStoredStyleTest,
    testing::Values(
        PartialCase{"Empty", [](QVariantMap &d) { d.clear(); },
                    [](const Look &b, const Look &a) { EXPECT_EQ(a, b); }},
        PartialCase{"NegativeLineType",
                    [](QVariantMap &d) { d[kQntCustomNotationElementLineType] = -2; },
                    [](const Look &b, const Look &a) { EXPECT_EQ(a.dashed, b.dashed); }},
        PartialCase{"LineTypeBeyondTheMenu",
                    [](QVariantMap &d) { d[kQntCustomNotationElementLineType] = 999; },
                    [](const Look &b, const Look &a) { EXPECT_EQ(a.dashed, b.dashed); }},
        PartialCase{
            "UnreadableColour",
            [](QVariantMap &d) { d[kQntCustomNotationElementContourColor] = QByteArray("junk"); },
            [](const Look &b, const Look &a) {
                // An unreadable colour keeps the old RGB, while the width in the same dictionary
                // still becomes 3.0.
                EXPECT_EQ(a.rgb, b.rgb);
                EXPECT_DOUBLE_EQ(a.width, 3.0);
            }},
        PartialCase{"WidthAsText",
                    [](QVariantMap &d) {
                        d[kQntCustomNotationElementContouWidth] = QStringLiteral("wide");
                    },
                    [](const Look &b, const Look &a) { EXPECT_EQ(a.width, b.width); }},
        PartialCase{"UnknownFillKind",
                    [](QVariantMap &d) { d[kQntCustomNotationElementBackgroundFill] = 7; },
                    [](const Look &b, const Look &a) {
                        // An unknown fill kind leaves the fill's stops alone while the shadow is
                        // still applied.
                        EXPECT_EQ(a.stops, b.stops);
                        EXPECT_TRUE(a.shadow);
                    }}),
    [](const testing::TestParamInfo<PartialCase> &info) { return info.param.name; });

TEST(QntElementModeInspectorTest, StyleOfOneElementCarriesOverToAnother)
{
    InspectorHarness h(kCustomizableNotation);
    const VRObjectRef source = h.placeElement({200, 150});
    const VRObjectRef target = h.placeElement({400, 150});
    h.inspector->applyDefaultsToSimpleElement(storedStyle(QntContextMenu::kFlatFill), source);
    // styleForContextObject reads from the context object, so the source is set as context first.
    h.inspector->setContextObject(source);
    const std::optional<QVariantMap> style = h.inspector->styleForContextObject();
    ASSERT_TRUE(style);
    EXPECT_EQ(style->value(kQntCustomNotationElementBackgroundFill).toInt(),
              QntContextMenu::kFlatFill);
    EXPECT_NEAR(style->value(kQntCustomNotationElementBackgroundOpacity).toDouble(), 0.4, 1e-3);
    h.inspector->applyDefaultsToSimpleElement(*style, target);
    // Applying the read dictionary to the target must reproduce the source's look, down to the
    // blue fill at 0.4 alpha.
    EXPECT_EQ(lookOf(*h.contourStyle(target)), lookOf(*h.contourStyle(source)));
    const VRFill *fill = h.contourStyle(target)->fill();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->colour().rgb(), QColor(0, 0, 255).rgb());
    EXPECT_NEAR(fill->colour().alphaF(), 0.4, 1e-3);
}

TEST(QntElementModeInspectorTest, RightClickInAWindowThatBecomesMainAfterItKeepsTheColumn)
{
    // Two documents; the first is main when the user right-clicks a shape in the second one's
    // window, whose document becomes main only after the click has shown the column.
    InspectorHarness h(kSkinNotation);
    PaletteHarness other(kSkinNotation);
    // The inspector learns here that the first document is main before the click.
    h.inspector->mainDocumentMayHaveChanged();
    const VRObjectRef element = other.placeShape({150, 120});
    other.layer()->replaceSelectionWithObject(element);
    h.rightClick(element);
    ASSERT_NE(h.inspector->attachedWindow(), nullptr);
    // Once the clicked element's document becomes main, the column already shown for it stays open
    // with the same context object.
    VRInspectorBase::setMainDocumentOverride(other.document.get());
    h.inspector->mainDocumentMayHaveChanged();
    EXPECT_NE(h.inspector->attachedWindow(), nullptr);
    EXPECT_EQ(h.inspector->contextObject(), element);
    // Going back to the first document closes what belongs to the second.
    VRInspectorBase::setMainDocumentOverride(h.palette.document.get());
    h.inspector->mainDocumentMayHaveChanged();
    EXPECT_EQ(h.inspector->attachedWindow(), nullptr);
}

// The column takes the keys while it shows; Escape closes it and hands them back to the drawing
// it stands beside, whether or not a window manager gives the window its activation back.
TEST(QntElementModeInspectorTest, EscapeInTheColumnGivesTheKeysBackToTheDrawing)
{
    using qnt::test::waitUntil;
    InspectorHarness h(kSkinNotation);
    QWidget *view = h.palette.view.get();
    // The view stands for the document's window, which the column is a child window of.
    h.palette.document->addWindow(view);
    view->show();
    view->activateWindow();
    view->setFocus();
    // Focus is settled before the right-click, so the test can see the column take it and give it
    // back.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }));
    const VRObjectRef element = h.placeElement({200, 150});
    h.rightClick(element);
    ASSERT_NE(h.inspector->attachedWindow(), nullptr);
    // The column takes activation away from the view while it shows.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() != view; }));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Escape goes to whichever widget holds the focus, which is no longer the view.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    flushEvents();
    EXPECT_EQ(h.inspector->attachedWindow(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view; }));
    EXPECT_EQ(QApplication::focusWidget(), view);
    // An arrow key typed next moves the element.
    const QPointF before = element->location();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // With focus back on the view, one Right arrow press moves the element one unit to the right.
    EXPECT_EQ(element->location(), before + QPointF(1, 0));
}
