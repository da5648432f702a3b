// Editing a text in place shows its words where the object draws them: lines broken where they
// are drawn, aligned in the frame as drawn (a centred text stays centred), at any zoom, and a
// box that grows with its text takes each typed line whole.
#include "framework/ViewTestSupport.h"

#include "framework/model/QntElement.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRTextBlock.h"
#include "framework/model/VRTextShape.h"
#include "framework/styles/VRStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Builds an element around one 100 by 60 rectangle contour and gives it a text shape holding
// `text`. Only then does it take its size and location from `frame`, so the box gets the frame's
// size and is placed by the frame's centre: the frame (150, 150, 220, 120) gives a 220 by 120 box
// located at (260, 210). The element is returned without being added to any layer.
std::shared_ptr<QntElement> box(const QRectF &frame, const QString &text)
{
    auto contour = VRDrawableShape::shapeWithRect(QRectF(0, 0, 100, 60));
    contour->setID(QStringLiteral("contour"));
    contour->setStyle(VRStyle::styleWithFillColour(QColor(220, 240, 255), Qt::black, 1));
    auto e = QntElement::createWithObjects({contour}, QStringLiteral("e"), QSizeF(100, 60));
    // The text shape has to exist before text() is used on the next line.
    e->addTextShape();
    e->text()->setString(text);
    e->setSize(frame.size());
    e->setLocation(frame.center());
    return e;
}

// One row of the parameterised test. It holds a name for the test and its printout, the view's
// scale, and a vertical alignment of 0, 1 or 2, which the test reads as top, centre and bottom. It
// also holds a maker that adds the object to the given layer and returns it.
struct PlacementCase {
    const char *name;
    double zoom;
    int verticalAlignment;
    std::function<VRObjectRef(VRObjectDrawingLayer &)> make;
};

// Lets gtest print a case by its name alone, instead of the raw bytes of a struct that holds a
// std::function.
void PrintTo(const PlacementCase &c, std::ostream *out)
{
    *out << c.name;
}

// For an element, the text shape it owns; otherwise the object itself when it is a text shape. The
// dynamic_cast gives null for any other object, and the test asserts against that.
const VRTextShapeBase *textShapeOf(const VRDrawableObject &object)
{
    if (object.isKindOf<QntElement>())
        return static_cast<const QntElement &>(object).text();
    return dynamic_cast<const VRTextShapeBase *>(&object);
}

// A fixture with nothing of its own; it only carries the PlacementCase parameter.
class InlineEditorPlacement : public testing::TestWithParam<PlacementCase>
{
};

TEST_P(InlineEditorPlacement, TheEditorShowsTheWordsWhereTheyAreDrawn)
{
    const PlacementCase &c = GetParam();
    ViewHarness h;
    // Setting up records no undo steps.
    h.drawing->undoManager()->disableUndoRegistration();
    const VRObjectRef object = c.make(*h.layer());
    // textShapeOf hands back a const pointer, and the cast lets the test set the text block
    // through it.
    auto *shape = const_cast<VRTextShapeBase *>(textShapeOf(*object));
    ASSERT_NE(shape, nullptr);
    // The block is a copy, so the alignment reaches the shape only through setTextBlock.
    VRTextBlock block = shape->textBlock();
    block.setVerticalAlignment(c.verticalAlignment);
    shape->setTextBlock(block);
    h.view->setScale(c.zoom);
    // Lets the new scale and the changed block take effect before any position is read from the
    // view.
    QApplication::processEvents();

    const std::optional<QRectF> frame = shape->textFrame();
    ASSERT_TRUE(frame);
    // The height the text takes when laid out at the frame's width, which is the height it is
    // drawn with.
    const QSizeF drawn = shape->textBlock().naturalSize(frame->width());
    double top = frame->top();
    // Finds where the text's top is drawn: at the frame's top for alignment 0, half the drawn
    // height above the frame's centre for 1, and the drawn height above its bottom for 2. For
    // example, a frame from y 100 to 220 holding a 20-point-high text puts it at 100, 150 or 200.
    if (c.verticalAlignment == 1)
        top = frame->center().y() - drawn.height() / 2;
    else if (c.verticalAlignment == 2)
        top = frame->bottom() - drawn.height();
    // Mapped into the view's pixels, so the comparison holds at any zoom.
    const QPointF drawnAt = h.view->mapFromDrawing(QPointF(frame->left(), top));

    h.view->beginInlineEditing(object);
    QTextEdit *editor = h.view->inlineEditor();
    ASSERT_NE(editor, nullptr);
    // Lets the editor be laid out and moved into place before its viewport is read.
    QApplication::processEvents();
    // The viewport's origin is where the editor's text begins, inside its frame.
    const QPoint shownAt = editor->viewport()->mapTo(h.view, QPoint(0, 0));
    EXPECT_NEAR(shownAt.x(), drawnAt.x(), 1.5);
    EXPECT_NEAR(shownAt.y(), drawnAt.y(), 1.5);
    // The same lines as drawn, wrapped at the frame's width.
    EXPECT_NEAR(editor->document()->size().height(), drawn.height() * c.zoom, 2.0 * c.zoom);
    // The editor breaks its lines at the frame's width times the zoom, so it breaks them at the
    // same words as the drawing.
    EXPECT_NEAR(editor->document()->textWidth(), frame->width() * c.zoom, 1.0);
    // The editor is tall enough to show every line without scrolling.
    EXPECT_GE(editor->viewport()->height(), qRound(editor->document()->size().height()));
    h.view->endInlineEditing(false);
}

// Four cases: a centred word in a box, two paragraphs at the bottom at zoom 2, a long text wrapped
// at the top of a narrow box, and a free text that is not in an element.
INSTANTIATE_TEST_SUITE_P(
    Texts, InlineEditorPlacement,
    testing::Values(
        PlacementCase{"centredInABox", 1.0, 1,
                      [](VRObjectDrawingLayer &layer) {
                          auto e = box(QRectF(150, 150, 220, 120), QStringLiteral("Process"));
                          layer.addObject(e);
                          return VRObjectRef(e);
                      }},
        PlacementCase{"twoLinesAtTheBottomZoomed", 2.0, 2,
                      [](VRObjectDrawingLayer &layer) {
                          auto e = box(QRectF(150, 150, 200, 140),
                                       QStringLiteral("A first line\nand a second one"));
                          layer.addObject(e);
                          return VRObjectRef(e);
                      }},
        PlacementCase{"wrappedAtTheTop", 1.0, 0,
                      [](VRObjectDrawingLayer &layer) {
                          // At 120 points wide, the frame cannot hold these words on one line.
                          auto e = box(QRectF(150, 150, 120, 160),
                                       QStringLiteral("Words that take more than one line here"));
                          layer.addObject(e);
                          return VRObjectRef(e);
                      }},
        PlacementCase{"freeText", 1.0, 1,
                      [](VRObjectDrawingLayer &layer) {
                          // A free text placed through restoreGeometry rather than through box(),
                          // so textShapeOf takes its dynamic_cast branch.
                          auto text = std::make_shared<VRTextShape>();
                          text->restoreGeometry({QPointF(300, 250), QSizeF(260, 90), QSizeF(0, 0),
                                                 0.0, QPainterPath()});
                          text->setString(QStringLiteral("A free text"));
                          layer.addObject(text);
                          return VRObjectRef(text);
                      }}),
    [](const testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

TEST(InlineEditorGrowth, ABoxThatGrowsWithItsTextTakesEachTypedLineWhole)
{
    ViewHarness h;
    h.drawing->undoManager()->disableUndoRegistration();
    auto e = box(QRectF(200, 200, 120, 50), QStringLiteral("Title"));
    // With auto size on, the box grows with its text instead of wrapping it.
    e->setAutoSize(true);
    h.layer()->addObject(e);
    h.view->beginInlineEditing(e);
    QTextEdit *editor = h.view->inlineEditor();
    ASSERT_NE(editor, nullptr);
    // The height of the editor's single line of text, measured before anything longer is typed.
    const double oneLine = editor->document()->size().height();
    editor->setPlainText(QStringLiteral("A title much longer than its box is wide"));
    QApplication::processEvents();
    // However long the typed line, the editor keeps it on one line and does not wrap it at the
    // box's width.
    EXPECT_DOUBLE_EQ(editor->document()->size().height(), oneLine);
    // Growing about the box's centre, as the box will.
    const QRect shown(editor->viewport()->mapTo(h.view, QPoint(0, 0)),
                      QSize(int(editor->document()->textWidth()), 1));
    // The one-pixel-high rectangle only serves to find the horizontal centre of the editor's text,
    // from its origin and its text width.
    EXPECT_NEAR(shown.center().x(), h.view->mapFromDrawing(e->logicalBounds().center()).x(), 1.5);
    h.view->endInlineEditing(true);
    // Committing the edit grew the box past its 120 points.
    EXPECT_GT(e->size().width(), 120);
    // The text's height at the grown frame's width equals its naturalSize(0) height, so the grown
    // frame adds no line break of its own to the typed line.
    EXPECT_EQ(e->text()->textBlock().naturalSize(e->text()->textFrame()->width()).height(),
              e->text()->textBlock().naturalSize(0).height());
}

// A text's points are units of the drawing: the editor shows a 12 pt text 12 pixels of the view
// high at scale 1 and 24 at scale 2, whatever its screen's resolution, and what is typed keeps
// the text's own size.
TEST(InlineEditorFont, TheTextIsShownAtItsSizeInPixelsOfTheView)
{
    // Each zoom gets its own harness and text, so nothing carries over between the two rounds.
    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        ViewHarness h;
        h.drawing->undoManager()->disableUndoRegistration();
        auto text = std::make_shared<VRTextShape>();
        text->restoreGeometry(
            {QPointF(300, 250), QSizeF(260, 90), QSizeF(0, 0), 0.0, QPainterPath()});
        text->setString(QStringLiteral("Twelve points"));
        // The pixel font below uses the same family, so the two line heights compare like with
        // like.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(12);
        text->setFont(font);
        h.layer()->addObject(text);
        h.view->setScale(zoom);
        h.view->beginInlineEditing(text);
        QTextEdit *editor = h.view->inlineEditor();
        ASSERT_NE(editor, nullptr);
        // Laid out one pixel to the point, as the drawing lays it out, at the zoom.
        const QFont shown = editor->document()->defaultFont();
        // A 12-point text gets a 24-point editor font at zoom 2.
        EXPECT_NEAR(shown.pointSizeF(), 12.0 * zoom, 0.01);
        QFont pixels(QStringLiteral("DejaVu Sans"));
        // 12 pixels at zoom 1 and 24 at zoom 2: the height one line must have in the view.
        pixels.setPixelSize(qRound(12 * zoom));
        // The first block's bounding rectangle in the editor's layout gives the height of one
        // laid-out line.
        const double line = editor->document()
                                ->documentLayout()
                                ->blockBoundingRect(editor->document()->begin())
                                .height();
        EXPECT_NEAR(line, QFontMetricsF(pixels).height(), 1.5);
        // Text typed through setPlainText must come back at the text's own 12 points, not at the
        // editor's zoomed size.
        editor->setPlainText(QStringLiteral("Still twelve points"));
        h.view->endInlineEditing(true);
        EXPECT_DOUBLE_EQ(text->textBlock().font().pointSizeF(), 12.0);
        EXPECT_EQ(text->textBlock().plainText(), QStringLiteral("Still twelve points"));
        const QString html = text->textBlock().html();
        // The committed HTML may carry no font size at all, or a size of 12 points. Any other size
        // fails the test and prints the HTML.
        EXPECT_FALSE(html.contains(QStringLiteral("font-size"))
                     && !html.contains(QStringLiteral("font-size:12pt")))
            << html.toStdString();
    }
}

} // namespace
