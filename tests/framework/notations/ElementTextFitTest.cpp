// A shape's text stays inside its box: automatic size grows the box with the text (its width
// too unless the width is kept), the paddings make room around the text of every element, free
// texts included, and a diamond keeps its text in the rectangle inscribed in it.
#include "CompiledNotations.h"

#include "framework/model/QntElement.h"
#include "framework/model/QntText.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRTextBlock.h"

#include <QImage>
#include <QPainter>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <thread>
#include <vector>

namespace {

struct FitCase {
    const char *name;
    const char *elementId;
    const char *text;
    bool keepWidth;
    int paddingMode;
    double padding;
    // The width the text bar's width slider fixed before automatic size came on (0: none).
    double fixedWidth;
};

void PrintTo(const FitCase &c, std::ostream *out)
{
    *out << c.name;
}

class ElementTextFit : public CompiledNotationsTest
{
protected:
    std::shared_ptr<QntElement> element(const char *id)
    {
        if (m_path.isEmpty())
            m_path = copyOf(QStringLiteral("FlowChart/FlowChart.db"));
        const VRObjectRef object = QntElement::createWithElementId(QString::fromLatin1(id), m_path);
        EXPECT_TRUE(object && object->isKindOf<QntElement>()) << id;
        if (!object || !object->isKindOf<QntElement>())
            return nullptr;
        auto made = std::static_pointer_cast<QntElement>(object);
        made->setLocation(QPointF(400, 300));
        return made;
    }

    // The text laid out in its frame keeps the lines it has unwrapped (or, with the width kept,
    // at the frame's width) and all of them lie inside the frame, which lies inside the box.
    static void expectFits(const QntElement &e, bool wrapped, const std::string &what)
    {
        ASSERT_NE(e.text(), nullptr) << what;
        const std::optional<QRectF> frame = e.text()->textFrame();
        ASSERT_TRUE(frame) << what;
        const VRTextBlock &text = e.text()->textBlock();
        const QSizeF laidOut = text.naturalSize(frame->width());
        if (!wrapped) {
            EXPECT_DOUBLE_EQ(laidOut.height(), text.naturalSize(0).height())
                << what << ": the text wraps in a frame " << frame->width() << " wide";
        }
        EXPECT_LE(laidOut.height(), frame->height() + 0.01) << what;
        EXPECT_LE(laidOut.width(), frame->width() + 0.01) << what;
        EXPECT_TRUE(e.logicalBounds().adjusted(-0.01, -0.01, 0.01, 0.01).contains(*frame)) << what;
    }

    QString m_path;
};

class ElementTextFitCases : public ElementTextFit, public testing::WithParamInterface<FitCase>
{
};

TEST_P(ElementTextFitCases, AutomaticSizeGrowsTheBoxAroundItsText)
{
    const FitCase &c = GetParam();
    const auto e = element(c.elementId);
    ASSERT_NE(e, nullptr);
    e->addTextShape();
    if (c.fixedWidth > 0) {
        e->setSize(QSizeF(c.fixedWidth, e->size().height()));
        e->text()->setFixedWidth(c.fixedWidth);
    }
    e->setPaddingMode(c.paddingMode);
    e->setPaddingLeftRight(c.padding);
    e->setPaddingTopBottom(c.padding);
    e->setKeepFixedWidth(c.keepWidth);
    e->setAutoSize(true);
    const QSizeF before = e->size();
    e->setTextContent(QTextDocumentFragment::fromPlainText(QString::fromLatin1(c.text)));
    expectFits(*e, c.keepWidth, c.name);
    if (c.keepWidth)
        EXPECT_DOUBLE_EQ(e->size().width(), before.width());
    else
        EXPECT_GT(e->size().width(), before.width());

    // A larger size grows it again, and the text still fits.
    const QSizeF grown = e->size();
    e->setTextFontSize(e->text()->fontSize() * 1.5);
    expectFits(*e, c.keepWidth, std::string(c.name) + " at a larger size");
    EXPECT_GT(e->size().width() + e->size().height(), grown.width() + grown.height());
}

INSTANTIATE_TEST_SUITE_P(
    Elements, ElementTextFitCases,
    testing::Values(
        FitCase{"title", "fcTextTitle", "Quarterly planning review", false, 0, 0.05, 0},
        FitCase{"titleOfSliderWidth", "fcTextTitle", "Quarterly planning review", false, 0, 0.05,
                140},
        FitCase{"titleInPoints", "fcTextTitle", "Quarterly planning review", false, 1, 12, 0},
        FitCase{"freeTextKeptWidth", "fcText",
                "A free text long enough to take several lines when its width is kept", true, 0,
                0.1, 0},
        FitCase{"process", "fcProcess", "Check the stock of every warehouse", false, 0, 0.1, 0},
        FitCase{"processKeptWidth", "fcProcess", "Check the stock of every warehouse", true, 0, 0.1,
                0},
        FitCase{"decision", "fcDecision", "Is the order complete?", false, 0, 0.05, 0},
        FitCase{"decisionKeptWidth", "fcDecision", "Is the order complete and paid?", true, 0, 0.05,
                0}),
    [](const testing::TestParamInfo<FitCase> &info) { return std::string(info.param.name); });

TEST_F(ElementTextFit, ADiamondKeepsItsTextInARectangleInscribedInIt)
{
    const auto e = element("fcDecision");
    ASSERT_NE(e, nullptr);
    const std::optional<QRectF> frame = e->text()->textFrame();
    ASSERT_TRUE(frame);
    const QPainterPath outline = e->contourObject()->renderingPath();
    const QRectF box = outline.boundingRect();
    for (const QPointF corner :
         {frame->topLeft(), frame->topRight(), frame->bottomLeft(), frame->bottomRight()})
        EXPECT_TRUE(outline.contains(corner)) << corner.x() << ", " << corner.y();
    // Inside the paddings, about the diamond's centre, wider than half its box for the lines of
    // its text, and as high as the diamond is at that width.
    const double lr = e->paddingLeftRightAbs();
    EXPECT_GT(frame->width(), (box.width() - 2 * lr) * 0.6);
    EXPECT_LT(frame->width(), box.width() - 2 * lr);
    const double across = 1.0 - frame->width() / box.width();
    EXPECT_NEAR(frame->height(), box.height() * across, box.height() / 16);
    EXPECT_NEAR(frame->center().x(), box.center().x(), 0.01);
    EXPECT_NEAR(frame->center().y(), box.center().y(), 0.01);

    // Other outlines keep the whole box inside the paddings.
    const auto process = element("fcProcess");
    ASSERT_NE(process, nullptr);
    const QRectF inner = process->logicalBounds().adjusted(
        process->paddingLeftRightAbs(), process->paddingTopBottomAbs(),
        -process->paddingLeftRightAbs(), -process->paddingTopBottomAbs());
    const std::optional<QRectF> processFrame = process->text()->textFrame();
    ASSERT_TRUE(processFrame);
    EXPECT_NEAR(processFrame->width(), inner.width(), 0.01);
    EXPECT_NEAR(processFrame->height(), inner.height(), 0.01);
}

TEST_F(ElementTextFit, PaddingsMakeRoomAroundAFreeTextOfAFixedWidth)
{
    const auto e = element("fcText");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->isMemberOf<QntText>());
    // The width the text bar's slider sets: the box's and the text's.
    e->setSize(QSizeF(200, 40));
    e->text()->setFixedWidth(200);
    e->setAutoSize(false);
    e->setPaddingMode(0);
    e->setPaddingLeftRight(0.2);
    e->setPaddingTopBottom(0.1);
    std::optional<QRectF> frame = e->text()->textFrame();
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->width(), 120, 0.01);
    EXPECT_NEAR(frame->height(), 32, 0.01);
    EXPECT_NEAR(frame->center().x(), 400, 0.01);

    // With automatic size the box grows to keep the text's room.
    e->setAutoSize(true);
    const QSizeF before = e->size();
    e->setPaddingTopBottom(0.3);
    EXPECT_GT(e->size().height(), before.height());
    expectFits(*e, false, "free text");
    frame = e->text()->textFrame();
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->height(), e->size().height() * 0.4, 0.01);
}

TEST_F(ElementTextFit, KeepingTheWidthRefitsTheHeightAtOnce)
{
    const auto e = element("fcTextTitle");
    ASSERT_NE(e, nullptr);
    e->setAutoSize(true);
    e->setTextContent(QTextDocumentFragment::fromPlainText(
        QStringLiteral("A title that is long enough for several lines")));
    const QSizeF wide = e->size();
    e->setAutoSize(false);
    e->setSize(QSizeF(160, wide.height()));
    e->setAutoSize(true);
    ASSERT_GT(e->size().width(), 160);
    e->setSize(QSizeF(160, wide.height()));
    e->setKeepFixedWidth(true);
    EXPECT_DOUBLE_EQ(e->size().width(), 160);
    EXPECT_GT(e->size().height(), wide.height());
    expectFits(*e, true, "kept width");
    e->setKeepFixedWidth(false);
    EXPECT_FALSE(e->keepFixedWidth());
    EXPECT_GT(e->size().width(), 160);
    expectFits(*e, false, "width free again");
}

} // namespace

namespace {

// Where the element's text part puts paint, drawn alone at 4 pixels to the unit, in drawing
// coordinates.
QRectF paintedText(const QntElement &e)
{
    constexpr double kScale = 4.0;
    const QRectF area = e.logicalBounds().adjusted(-200, -200, 200, 200);
    QImage image((area.size() * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kScale, kScale);
    painter.translate(-area.topLeft());
    e.text()->render(painter);
    painter.end();
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 64)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    return QRectF(area.left() + left / kScale, area.top() + top / kScale,
                  (right - left + 1) / kScale, (bottom - top + 1) / kScale);
}

} // namespace

// A shape's text is drawn inside the room the shape gives it. Four lines in a document whose
// size is not its text's (the notation's own setting) are drawn smaller, above its wavy foot,
// where they ran down over it; a question too long for a decision's room likewise; the text keeps
// its size. A text that fits is drawn at its size in the middle of the room, not of the box.
TEST_F(ElementTextFit, EveryTextIsDrawnInsideItsShapesRoomForText)
{
    struct Case {
        const char *elementId;
        const char *text;
        bool fits;
    };
    for (const Case &c :
         {Case{"fcDocument", "Back order", true},
          Case{"fcDocument", "Receive order\nCheck stock\nPack items\nShip parcel", false},
          Case{"fcDecision", "In stock?", true},
          Case{"fcDecision", "Is the order complete and paid?", false},
          Case{"fcProcess",
               "Check the stock of every warehouse in the region "
               "before the order is confirmed",
               false}}) {
        SCOPED_TRACE(std::string(c.elementId) + ": " + c.text);
        const auto e = element(c.elementId);
        ASSERT_NE(e, nullptr);
        e->addTextShape();
        ASSERT_FALSE(e->autoSize());
        const QSizeF box = e->size();
        // At the size the text bar gives a new text.
        e->setTextFontSize(14);
        e->setTextContent(QTextDocumentFragment::fromPlainText(QString::fromLatin1(c.text)));
        ASSERT_EQ(e->size(), box);
        const QntTextShape &text = *e->text();
        const double size = text.fontSize();
        const QRectF frame = *text.textFrame();
        const VRTextBlock &block = text.textBlock();
        ASSERT_EQ(block.naturalSize(frame.width()).height() <= frame.height(), c.fits)
            << "a frame of " << frame.width() << " × " << frame.height();

        const QRectF painted = paintedText(*e);
        ASSERT_FALSE(painted.isEmpty());
        // A glyph's antialiased edge to spare.
        EXPECT_TRUE(frame.adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted))
            << "painted (" << painted.left() << ", " << painted.top() << ", " << painted.right()
            << ", " << painted.bottom() << ") in frame (" << frame.left() << ", " << frame.top()
            << ", " << frame.right() << ", " << frame.bottom() << ")";
        EXPECT_TRUE(text.bounds().adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted));
        EXPECT_DOUBLE_EQ(text.fontSize(), size);
        EXPECT_NEAR(painted.center().y(), frame.center().y(), size / 4);
        const double scale = QntTextShape::fittingScale(block, frame.size());
        if (c.fits) {
            EXPECT_EQ(scale, 1.0);
            // At its size: its line as high as its font makes it.
            EXPECT_GT(painted.height(), size * 0.6);
        } else {
            EXPECT_LT(scale, 1.0);
            EXPECT_GE(scale, 0.5);
        }
    }
    // The document's room lies above the foot, so its text sits higher than the box's middle.
    const auto document = element("fcDocument");
    ASSERT_NE(document, nullptr);
    document->addTextShape();
    document->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("Back order")));
    EXPECT_LT(paintedText(*document).center().y(), document->location().y() - 2.0);
}

// Drawn smaller no further than half its size, nor below 6 points: a text still too long then
// runs past its room, every line of it drawn; a text set at 6 points or less keeps its size.
TEST(ElementTextFitScale, ATextIsDrawnNoSmallerThanHalfItsSizeNorSixPoints)
{
    VRTextBlock block;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    block.setFont(font);
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("Line %1").arg(i + 1));
    block.setPlainText(lines.join(QLatin1Char('\n')));
    EXPECT_EQ(QntTextShape::fittingScale(block, QSizeF(100, 60)), 0.5);
    font.setPointSizeF(9);
    block.setFont(font);
    EXPECT_NEAR(QntTextShape::fittingScale(block, QSizeF(100, 60)), 6.0 / 9.0, 1e-9);
    font.setPointSizeF(6);
    block.setFont(font);
    EXPECT_EQ(QntTextShape::fittingScale(block, QSizeF(100, 60)), 1.0);

    // Made smaller so that no word is broken, where the lines' height alone would fit.
    font.setPointSizeF(12);
    block.setFont(font);
    block.setPlainText(QStringLiteral("Internationalisation"));
    const double word = block.naturalSize(0).width();
    const double scale = QntTextShape::fittingScale(block, QSizeF(word * 0.8, 200));
    EXPECT_LE(scale * word, word * 0.8 + 0.01);
    EXPECT_GT(scale, 0.75);
}

// Words measured for one text serve the next of the same font (a document's texts share many),
// never a text of another font: each scale is the one found with nothing measured before.
TEST(ElementTextFitScale, EachTextIsFittedOnItsOwnFontsWords)
{
    const auto fontOf = [](const char *family, double points, bool bold) {
        QFont font(QString::fromLatin1(family));
        font.setPointSizeF(points);
        font.setBold(bold);
        return font;
    };
    const QList<QFont> fonts = {fontOf("DejaVu Sans", 12, false), fontOf("DejaVu Sans", 14, false),
                                fontOf("DejaVu Sans", 12, true), fontOf("DejaVu Serif", 12, false)};
    const QStringList texts = {QStringLiteral("Internationalisation"), QStringLiteral("Element 12"),
                               QStringLiteral("Element 13"), QStringLiteral("Tom &amp; Jerry"),
                               QStringLiteral("<b>Internationalisation</b> bold")};
    struct Case {
        VRTextBlock block;
        QSizeF frame;
    };
    std::vector<Case> cases;
    for (const QString &text : texts)
        for (const QFont &font : fonts) {
            VRTextBlock block;
            block.setFont(font);
            block.setHtml(text);
            // As wide as the widest word in the first font: wide enough in some fonts, too
            // narrow in the others.
            VRTextBlock first = block;
            first.setFont(fonts.front());
            const double word = first.naturalSize(0).width();
            for (const QSizeF frame : {QSizeF(word, 200), QSizeF(word * 1.04, 200)})
                cases.push_back({block, frame});
        }
    // Found on a thread of its own each, where nothing was measured before.
    std::vector<double> alone(cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k)
        std::thread([&] {
            alone[k] = QntTextShape::fittingScale(cases[k].block, cases[k].frame);
        }).join();
    int smaller = 0;
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::size_t at = round == 0 ? k : cases.size() - 1 - k;
            SCOPED_TRACE(QStringLiteral("%1 in %2 %3 pt%4, frame width %5")
                             .arg(cases[at].block.html(), cases[at].block.font().family())
                             .arg(cases[at].block.font().pointSizeF())
                             .arg(cases[at].block.font().bold() ? u" bold" : u"")
                             .arg(cases[at].frame.width())
                             .toStdString());
            EXPECT_EQ(QntTextShape::fittingScale(cases[at].block, cases[at].frame), alone[at]);
            smaller += alone[at] < 1.0 ? 1 : 0;
        }
    // Both kinds are met: texts that fit and texts drawn smaller.
    EXPECT_GT(smaller, 0);
    EXPECT_LT(smaller, int(2 * cases.size()));
}

TEST_F(ElementTextFit, AnElementGrowingWithItsTextStaysOnThePaper)
{
    struct Case {
        const char *name;
        QPointF centre;
        bool keepWidth;
        const char *words;
    };
    // A paper of 600 × 400 points; a process box starts 120 × 80.
    const Case cases[] = {
        {"at the right edge", QPointF(538, 200), false,
         "Check the stock levels of every warehouse"},
        {"at the left edge", QPointF(62, 200), false, "Check the stock levels of every warehouse"},
        {"at the foot", QPointF(300, 358), true,
         "Check the stock levels of every warehouse, then order what runs short of the week's "
         "need from the usual suppliers, and tell the shops what comes when"},
        {"at the top left corner", QPointF(61, 41), false,
         "Check the stock levels of every warehouse"},
    };
    for (const Case &c : cases) {
        VRDrawing drawing;
        drawing.setDrawingSize(QSizeF(600, 400));
        const auto e = element("fcProcess");
        ASSERT_NE(e, nullptr);
        e->setSize(QSizeF(120, 80));
        e->setLocation(c.centre);
        drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(e);
        e->addTextShape();
        e->setKeepFixedWidth(c.keepWidth);
        e->setAutoSize(true);
        const QRectF paper(0, 0, 600, 400);
        ASSERT_TRUE(paper.contains(e->logicalBounds())) << c.name;
        e->setTextContent(QTextDocumentFragment::fromPlainText(QString::fromLatin1(c.words)));
        EXPECT_GT(e->size().width() + e->size().height(), 200.0) << c.name;
        EXPECT_TRUE(paper.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(e->logicalBounds()))
            << c.name << ": " << e->logicalBounds().x() << ", " << e->logicalBounds().y() << " "
            << e->logicalBounds().width() << " × " << e->logicalBounds().height();
    }

    // Away from the edges it grows about its centre, as before.
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(600, 400));
    const auto e = element("fcProcess");
    e->setSize(QSizeF(120, 80));
    e->setLocation(QPointF(300, 200));
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(e);
    e->addTextShape();
    e->setAutoSize(true);
    e->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("A longer name")));
    EXPECT_EQ(e->location(), QPointF(300, 200));
}
