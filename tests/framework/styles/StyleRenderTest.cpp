/*
 * Renders styles and their renderers into images, then checks colours at chosen points, whole
 * pictures against stored goldens, effect groups against expected colours, and SVG and PDF output.
 * Most tests draw through styletest::renderSample; its sample shape is why interior colours are
 * read at 80,60 and the outline at y 20. The pictures depend on the fonts pinned for the run,
 * which one test checks.
 */
#include "StyleTestSupport.h"

#include "common/TestFonts.h"

#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRCIFilterRastGroup.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRHatching.h"
#include "framework/styles/VRQuartzBlendRastGroup.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRTextAdornment.h"
#include "common/GoldenPicture.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <gtest/gtest.h>

namespace {

// Turns the raw pixel, alpha included, into a QColor so that EXPECT_EQ compares whole colours.
QColor pixel(const QImage &image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

TEST(StyleRenderTest, FillPaintsTheInteriorOnly)
{
    auto fill = VRFill::fillWithColour(QColor(255, 0, 0));
    const QImage image = styletest::renderSample(*fill);
    EXPECT_EQ(pixel(image, 80, 60), QColor(255, 0, 0));
    EXPECT_EQ(pixel(image, 5, 5), QColor(Qt::white));
    EXPECT_EQ(pixel(image, 21, 21), QColor(Qt::white)); // outside the rounded corner
}

TEST(StyleRenderTest, StrokePaintsTheOutlineWithItsWidth)
{
    auto stroke = VRStroke::strokeWithWidth(6.0, QColor(0, 0, 255));
    const QImage image = styletest::renderSample(*stroke);
    // At width 6 the outline near y 20 also covers y 22 but not y 27, and a stroke alone leaves
    // the interior white.
    EXPECT_EQ(pixel(image, 80, 20), QColor(0, 0, 255));
    EXPECT_EQ(pixel(image, 80, 22), QColor(0, 0, 255));
    EXPECT_EQ(pixel(image, 80, 27), QColor(Qt::white));
    EXPECT_EQ(pixel(image, 80, 60), QColor(Qt::white));
}

TEST(StyleRenderTest, StyleDrawsItsRenderersInOrder)
{
    auto style = VRStyle::styleWithFillColour(QColor(0, 255, 0), QColor(0, 0, 0), 4.0);
    const QImage image = styletest::renderSample(*style);
    EXPECT_EQ(pixel(image, 80, 60), QColor(0, 255, 0));
    EXPECT_EQ(pixel(image, 80, 20), QColor(0, 0, 0)); // the stroke lies on the fill
    // Renderer index 1 is the stroke, so disabling it lets the fill show through at the outline
    // point.
    style->rendererAtIndex(1)->setEnabled(false);
    EXPECT_EQ(pixel(styletest::renderSample(*style), 80, 20), QColor(0, 255, 0));
}

TEST(StyleRenderTest, PicturesSeeOnlyTheInstalledFonts)
{
    // The test main pins fontconfig to the fonts the install script installs: every family the
    // code names resolves to its pinned font, and no other font on the machine takes part.
    EXPECT_EQ(qnt::test::missingFonts().toStdString(), "");
    static const QStringList kPinnedPrefixes = {"DejaVu",   "Liberation", "Nimbus",
                                                "URW",      "C059",       "P052",
                                                "D050000L", "Z003",       "Standard Symbols PS"};
    // Qt adds the generic names as families of their own.
    static const QStringList kGenericFamilies = {"Serif", "Sans Serif", "Monospace"};
    // Every listed family except Qt's generic names must start with a pinned prefix; any other
    // family shows up by name in the failure.
    for (const QString &family : QFontDatabase::families()) {
        if (kGenericFamilies.contains(family))
            continue;
        const bool pinned = std::any_of(kPinnedPrefixes.begin(), kPinnedPrefixes.end(),
                                        [&](const QString &p) { return family.startsWith(p); });
        EXPECT_TRUE(pinned) << family.toStdString();
    }
}

TEST(StyleRenderTest, EveryRendererMatchesItsGolden)
{
    int index = 0;
    for (const VRRendererRef &renderer : styletest::everyRenderer()) {
        // Subclasses of VRStroke, but not VRStroke itself, are drawn as a line sample, and their
        // golden names end in -line.
        const bool line = renderer->isKindOf<VRStroke>() && !renderer->isMemberOf<VRStroke>();
        // Names take a two-digit index starting at 1; a VRArrowStroke in third place, for example,
        // maps to renderer-03-VRArrowStroke-line, so reordering everyRenderer renames every golden
        // after the move.
        const QString name = QStringLiteral("renderer-%1-%2%3")
                                 .arg(++index, 2, 10, QLatin1Char('0'))
                                 .arg(renderer->className(), line ? "-line" : "");
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(qnt::test::matchesGolden(styletest::renderSample(*renderer, line),
                                             QStringLiteral("styles/") + name));
    }
}

TEST(StyleRenderTest, WholeStyleAndSwatchesMatchTheirGoldens)
{
    const VRStyleRef style = styletest::everyRendererStyle();
    EXPECT_TRUE(qnt::test::matchesGolden(styletest::renderSample(*style, false, 200, 150),
                                         "styles/style-everything"));
    EXPECT_TRUE(qnt::test::matchesGolden(style->standardStyleSwatch(), "styles/swatch-everything"));
    auto arrows = std::make_shared<VRArrowStroke>();
    arrows->setWidth(1.5);
    // Kind k is drawn at y 16k, so kind 3 lands at y 48; the sheet is 15 rows of 16 pixels high.
    QImage sheet(60, 16 * 15, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int kind = 0; kind <= VRArrowStroke::kLastArrowhead; ++kind)
        painter.drawImage(QPoint(10, kind * 16), VRArrowStroke::standardArrowheadSwatchImage(kind));
    painter.end();
    EXPECT_TRUE(qnt::test::matchesGolden(sheet, "styles/arrowheads"));
}

TEST(StyleRenderTest, TextAdornmentUsesTheObjectTextWithoutALabel)
{
    VRTextAdornment text;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(20.0);
    text.setFont(font);
    text.setColour(QColor(255, 0, 0));
    QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    VRRenderContext context = VRRenderContext::forPath([] {
        QPainterPath p;
        p.addRect(20, 20, 120, 80);
        return p;
    }());
    text.render(painter, context); // no label, no object text: nothing
    painter.end();
    // Counts strongly red pixels, with red above 200 and green below 100. The total carries over
    // to the second render, which works only because the first render must leave it at 0.
    int red = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            red += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100;
    EXPECT_EQ(red, 0);
    // With text in the context and no label set, the adornment draws that text.
    context.text = QStringLiteral("Hello");
    painter.begin(&image);
    text.render(painter, context);
    painter.end();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            red += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100;
    EXPECT_GT(red, 50);
}

TEST(StyleRenderTest, DefaultMaximumVerticalOffsetIsEight)
{
    EXPECT_DOUBLE_EQ(VRTextAdornment::defaultMaximumVerticalOffset(), 8.0);
}

TEST(StyleRenderTest, ExtraSpaceCoversStrokeAndShadow)
{
    // A 10-wide stroke needs at least half its width, 5, outside the path. Adding a shadowed fill
    // raises this to at least the shadow's extent, while the widest stroke stays 10.
    auto style = VRStyle::styleWithFillColour(Qt::white, Qt::black, 10.0);
    EXPECT_GE(style->extraSpace(), 5.0);
    auto fill = VRFill::fillWithColour(Qt::white);
    fill->setShadow(VRStyle::defaultShadow());
    style->addRenderer(fill);
    EXPECT_GE(style->extraSpace(), VRStyle::defaultShadow().extent());
    EXPECT_DOUBLE_EQ(style->maxStrokeWidth(), 10.0);
}

} // namespace

namespace {

TEST(StyleRenderTest, RotatedObjectsTurnTheirFrameRenderers)
{
    auto style = VRStyle::create();
    auto fill = VRFill::fillWithGradient(
        VRGradient::gradientWithStartingColor(Qt::white, QColor(200, 60, 60), 0, 0));
    style->addRenderer(fill);
    auto hatch = std::make_shared<VRHatching>();
    hatch->setAngleInDegrees(0.0);
    hatch->setSpacing(10.0);
    hatch->setColour(QColor(0, 0, 0, 90));
    style->addRenderer(hatch);
    auto text = std::make_shared<VRTextAdornment>();
    text->setLabel(QStringLiteral("Turned"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(14.0);
    text->setFont(font);
    style->addRenderer(text);
    style->addRenderer(VRStroke::strokeWithWidth(2.0, Qt::black));

    QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    VRRenderContext context;
    context.bounds = QRectF(40, 50, 120, 60);
    // The path is rotated by 30 degrees about the bounds' centre, 100,80, by translating there,
    // rotating and translating back. The bounds stay unrotated, so the gradient, hatching and text
    // must each apply context.angle themselves.
    context.angle = 30.0 * M_PI / 180.0;
    QTransform turn;
    turn.translate(100, 80);
    turn.rotateRadians(context.angle);
    turn.translate(-100, -80);
    QPainterPath frame;
    frame.addRect(context.bounds);
    context.path = turn.map(frame);
    style->render(painter, context);
    painter.end();
    EXPECT_TRUE(qnt::test::matchesGolden(image, "styles/style-rotated"));
}

} // namespace

namespace {

// A filter name and the colour expected at the sample's centre after that filter.
struct FilterCase {
    const char *filter;
    QRgb expected;
};

class StyleEffectFilterTest : public testing::TestWithParam<FilterCase>
{
};

// Each filter is applied to a fill of 200,100,50. The centre must match within 2 per channel, and
// a corner pixel outside the shape must stay white.
TEST_P(StyleEffectFilterTest, FiltersTheChildrensPicture)
{
    auto effect = std::make_shared<VRCIFilterRastGroup>();
    effect->setFilter(QString::fromLatin1(GetParam().filter));
    effect->addRenderer(VRFill::fillWithColour(QColor(200, 100, 50)));
    const QImage image = styletest::renderSample(*effect);
    const QColor centre = QColor::fromRgba(image.pixel(80, 60));
    const QColor expected = QColor::fromRgb(GetParam().expected);
    EXPECT_NEAR(centre.red(), expected.red(), 2);
    EXPECT_NEAR(centre.green(), expected.green(), 2);
    EXPECT_NEAR(centre.blue(), expected.blue(), 2);
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
}

// Invert, for example, gives 255 minus each channel: 55,155,205. Blur and sharpen over a flat area
// keep the fill's colour.
INSTANTIATE_TEST_SUITE_P(Filters, StyleEffectFilterTest,
                         testing::Values(FilterCase{"VRBlur", qRgb(200, 100, 50)},
                                         FilterCase{"VRGreyscale", qRgb(124, 124, 124)},
                                         FilterCase{"VRInvert", qRgb(55, 155, 205)},
                                         FilterCase{"VRSepia", qRgb(165, 147, 114)},
                                         FilterCase{"VRPosterize", qRgb(170, 85, 85)},
                                         FilterCase{"VRSharpen", qRgb(200, 100, 50)}),
                         [](const testing::TestParamInfo<FilterCase> &info) {
                             // The filter name becomes the test's name suffix.
                             return std::string(info.param.filter);
                         });

TEST(StyleRenderTest, BlendGroupCompositesWithItsModeAlphaAndMask)
{
    auto blend = std::make_shared<VRQuartzBlendRastGroup>();
    blend->addRenderer(VRFill::fillWithColour(QColor(0, 0, 255)));
    blend->setBlendMode(10); // difference against white gives yellow
    QImage image = styletest::renderSample(*blend);
    EXPECT_EQ(image.pixel(80, 60), qRgb(255, 255, 0));
    blend->setBlendMode(0);
    // Normal mode at alpha 0.5 over white gives a red of about 255 times 0.5, near 128, while blue
    // stays 255.
    blend->setAlpha(0.5);
    image = styletest::renderSample(*blend);
    EXPECT_NEAR(qRed(image.pixel(80, 60)), 128, 2);
    EXPECT_EQ(qBlue(image.pixel(80, 60)), 255);
    // The mask is black on the left and white on the right; spread across the sample, the black
    // half hides the fill at x 40 and the white half keeps it at x 120.
    QImage mask(2, 1, QImage::Format_RGB32);
    mask.setPixel(0, 0, qRgb(0, 0, 0));
    mask.setPixel(1, 0, qRgb(255, 255, 255));
    blend->setAlpha(1.0);
    blend->setMaskImage(mask);
    image = styletest::renderSample(*blend);
    EXPECT_EQ(image.pixel(40, 60), qRgb(255, 255, 255)); // masked off on the left
    EXPECT_EQ(image.pixel(120, 60), qRgb(0, 0, 255));
    EXPECT_EQ(VRQuartzBlendRastGroup::compositionMode(1), QPainter::CompositionMode_Multiply);
    EXPECT_EQ(VRCIFilterRastGroup::localizedFilterName("VRGreyscale"), "Greyscale");
}

} // namespace

namespace {

TEST(StyleRenderTest, VectorDevicesGetEveryRenderer)
{
    const VRStyleRef style = styletest::everyRendererStyle();
    VRRenderContext context;
    context.bounds = QRectF(20, 20, 160, 100);
    context.path.addRoundedRect(context.bounds, 10, 10);
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&svg);
        generator.setViewBox(QRect(0, 0, 200, 140));
        QPainter painter(&generator);
        style->render(painter, context);
    }
    EXPECT_TRUE(svg.data().contains("<image")); // off-screen effects arrive as pictures
    EXPECT_TRUE(svg.data().contains("<path"));
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        QPainter painter(&writer);
        style->render(painter, context);
    }
    EXPECT_TRUE(pdf.data().startsWith("%PDF"));
    EXPECT_GT(pdf.data().size(), 2000);
}

} // namespace

// A straight line stroked wide is drawn into the same pixels whether it is drawn whole or in
// parts, each part clipped to a rectangle the line crosses, as a view repaints what changed: a
// connector repainted in part must look as it does painted afresh.
TEST(StyleRenderTest, AStraightWideLineDrawnInPartsIsTheLineDrawnWhole)
{
    auto arrow = std::make_shared<VRArrowStroke>();
    arrow->setWidth(3.3);
    arrow->setColour(QColor(140, 60, 170));
    const struct {
        const char *name;
        std::shared_ptr<VRStroke> stroke;
    } cases[] = {{"stroke", VRStroke::strokeWithWidth(3.3, QColor(140, 60, 170))},
                 {"arrow stroke", arrow}};
    // A slanted line whose ends fall between pixels, so antialiasing covers pixels only partly
    // along the whole length.
    QPainterPath line;
    line.moveTo(330.3, 38.4);
    line.lineTo(281.7, 255.1);
    const VRRenderContext context = VRRenderContext::forPath(line);
    // Paints only the clip white, then draws through the same 80.5,80 translation; the fractional
    // x offset keeps the edges off the pixel grid.
    const auto draw = [&context](const VRStroke &stroke, QImage &image, const QRect &clip) {
        QPainter painter(&image);
        painter.setClipRect(clip);
        painter.fillRect(clip, Qt::white);
        painter.translate(80.5, 80);
        painter.setRenderHint(QPainter::Antialiasing);
        stroke.render(painter, context);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage whole(520, 400, QImage::Format_RGB32);
        draw(*c.stroke, whole, whole.rect());
        // The copy starts out equal to the whole picture, and each of the three rectangles is
        // cleared and redrawn. The result must differ in no pixel at a tolerance of 0.
        QImage parts = whole.copy();
        for (const QRect &part :
             {QRect(300, 202, 85, 60), QRect(350, 170, 33, 90), QRect(340, 100, 120, 40)})
            draw(*c.stroke, parts, part);
        EXPECT_EQ(qnt::test::differingPixels(whole, parts, 0), 0);
    }
}
