// Zoomed out, a text is drawn from a kept picture of its pixels: the picture shows what drawing
// the text shows, and is made again only when what it shows would change.
#include "framework/styles/VRRenderContext.h"
#include "framework/styles/VRTextAdornment.h"
#include "framework/styles/VRPixelPicture.h"

#include "common/GoldenPicture.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>

namespace {

QImage white(QSize size = QSize(160, 80))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// A text drawn by an adornment in a frame at (x, y) of the drawing, on a view of that scale
// whose painter adds `hints`. A vertical scale a hair off the horizontal one turns the picture
// off: the text is drawn glyph by glyph, as it would be without pictures.
QImage drawn(VRTextAdornment &text, double scale, QPointF at, bool pictured,
             QPainter::RenderHints hints = {})
{
    QImage image = white();
    QPainter p(&image);
    p.setRenderHints(hints, true);
    p.scale(scale, pictured ? scale : scale * (1 + 1e-9));
    VRRenderContext context;
    const QRectF frame(at, QSizeF(200, 60));
    context.path.addRect(frame);
    context.bounds = frame;
    text.render(p, context);
    return image;
}

TEST(TextPicture, ZoomedOutTheTextShowsAsDrawn)
{
    const struct {
        const char *html;
        double points;
        QColor colour;
    } texts[] = {
        {"Element 1234", 12, Qt::black},
        {"Ag \u00c9jy <i>italic</i> <b>bold</b>", 14, QColor(200, 30, 30)},
        {"Two lines of a longer text that wraps in its frame", 18, QColor(20, 60, 160)},
        {"\u65e5\u672c\u8a9e Ww", 24, QColor(0, 120, 0)},
    };
    for (const auto &t : texts) {
        for (const double scale : {0.1, 0.25, 0.33, 0.42, 0.49})
            for (const QPointF at : {QPointF(10, 20), QPointF(13.3, 21.7), QPointF(40.9, 5.45)})
                for (const QPainter::RenderHints hints :
                     {QPainter::RenderHints(), QPainter::RenderHints(QPainter::Antialiasing)}) {
                    SCOPED_TRACE(std::string(t.html) + " at " + std::to_string(scale) + ", "
                                 + std::to_string(at.x()) + ", " + std::to_string(hints));
                    VRTextAdornment text;
                    QFont font(QStringLiteral("DejaVu Sans"));
                    font.setPointSizeF(t.points);
                    text.setFont(font);
                    text.setColour(t.colour);
                    text.setRichText(QString::fromUtf8(t.html));
                    const QImage direct = drawn(text, scale, at, false, hints);
                    ASSERT_NE(direct, white());
                    // Made, then drawn from the kept picture: as a picture test accepts, at
                    // most 0.5 % of the pixels differ by more than a shade (a glyph a pixel
                    // over where its place falls on a sixty-fourth of a pixel).
                    const qint64 accepted = direct.width() * direct.height() / 200;
                    for (int k = 0; k < 2; ++k)
                        EXPECT_LE(qnt::test::differingPixels(drawn(text, scale, at, true, hints),
                                                             direct, 2),
                                  accepted);
                }
    }
}

// A text changed while it shows zoomed out shows changed: its picture is never shown again.
TEST(TextPicture, AChangedTextShowsChanged)
{
    const struct {
        const char *change;
        std::function<void(VRTextAdornment &)> make;
    } changes[] = {
        {"words", [](VRTextAdornment &t) { t.setRichText(QStringLiteral("Element 4321")); }},
        {"colour", [](VRTextAdornment &t) { t.setColour(QColor(200, 30, 30)); }},
        {"size",
         [](VRTextAdornment &t) {
             QFont font = t.font();
             font.setPointSizeF(16);
             t.setFont(font);
         }},
        {"alignment", [](VRTextAdornment &t) { t.setAlignment(0); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        VRTextAdornment text;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(12);
        text.setFont(font);
        text.setRichText(QStringLiteral("Element 1234"));
        const QImage before = drawn(text, 0.25, {13.3, 21.7}, true);
        c.make(text);
        const QImage after = drawn(text, 0.25, {13.3, 21.7}, true);
        EXPECT_GT(qnt::test::differingPixels(after, before, 2), 0);
        EXPECT_LE(qnt::test::differingPixels(after, drawn(text, 0.25, {13.3, 21.7}, false), 2),
                  after.width() * after.height() / 200);
    }
}

TEST(TextPicture, MadeAgainOnlyWhenWhatItShowsChanges)
{
    QTextLayout layout(QStringLiteral("Element 12"), QFont(QStringLiteral("DejaVu Sans"), 12));
    layout.setCacheEnabled(true);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QRectF area = layout.boundingRect();
    VRPixelPicture picture;
    int paints = 0;
    QColor colour = Qt::black;
    QImage image = white(QSize(400, 300));
    // Draws the text at `at` of the drawing on a painter set up by `setUp`; true when it was
    // drawn afresh.
    const auto draw = [&](double scale, QPointF at, const std::function<void(QPainter &)> &setUp,
                          QPaintDevice *device = nullptr) {
        const int before = paints;
        QPainter p(device ? device : &image);
        setUp(p);
        p.scale(scale, scale);
        picture.draw(
            p, QTransform::fromTranslate(at.x(), at.y()), colour, [&] { return area; },
            [&](QPainter &on) {
                ++paints;
                on.setPen(colour);
                layout.draw(&on, QPointF());
            });
        return paints > before;
    };
    const auto plain = [](QPainter &) {};
    QPicture recording;
    const struct {
        const char *change;
        double scale;
        QPointF at;
        std::function<void(QPainter &)> setUp;
        bool afresh;
        QPaintDevice *device = nullptr;
    } steps[] = {
        {"first", 0.25, {41.2, 30.6}, plain, true},
        {"again", 0.25, {41.2, 30.6}, plain, false},
        {"moved by whole pixels", 0.25, {41.2 + 8, 30.6 - 40}, plain, false},
        {"the view moved by whole pixels",
         0.25,
         {41.2, 30.6},
         [](QPainter &p) { p.translate(-17, 250); },
         false},
        {"moved by a fraction of a pixel", 0.25, {41.2 + 2, 30.6}, plain, true},
        {"zoomed", 0.3, {41.2 + 2, 30.6}, plain, true},
        {"antialiased",
         0.3,
         {41.2 + 2, 30.6},
         [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing); },
         true},
        {"turned", 0.3, {41.2 + 2, 30.6}, [](QPainter &p) { p.rotate(10); }, true},
        {"turned, again", 0.3, {41.2 + 2, 30.6}, [](QPainter &p) { p.rotate(10); }, true},
        {"half size and more", 0.5, {41.2 + 2, 30.6}, plain, true},
        {"half size and more, again", 0.5, {41.2 + 2, 30.6}, plain, true},
        {"recorded", 0.25, {41.2, 30.6}, plain, true, &recording},
        {"recorded, again", 0.25, {41.2, 30.6}, plain, true, &recording},
        {"back", 0.3, {41.2 + 2, 30.6}, plain, true},
        {"back, again", 0.3, {41.2 + 2, 30.6}, plain, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        EXPECT_EQ(draw(step.scale, step.at, step.setUp, step.device), step.afresh);
    }
    colour = Qt::red;
    EXPECT_TRUE(draw(0.3, {43.2, 30.6}, plain));
    picture.forget();
    EXPECT_TRUE(draw(0.3, {43.2, 30.6}, plain));
}

} // namespace
