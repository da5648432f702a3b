// A text's ink measured quickly for plain runs of text must equal what the document that draws
// the text gives: the same text behind a tag is always measured on a document. The outer bounds
// found without laying a text out hold all of its ink.
#include "framework/styles/VRRenderContext.h"
#include "framework/styles/VRTextAdornment.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

// Builds a QFont from a family, a point size kept as a double so fractional sizes such as 9.5 stay
// exact, and optional italic and bold. Both sides of each comparison take the same QFont, so
// whatever face Qt matches for the family is the same on both.
QFont font(const char *family, double points, bool italic = false, bool bold = false)
{
    QFont f{QString::fromLatin1(family)};
    f.setPointSizeF(points);
    f.setItalic(italic);
    f.setBold(bold);
    return f;
}

// Measures one text as drawing would place it. A new adornment gets the font, alignment, wrapping
// and rich text, and a context whose path and bounds are both the frame; inkBounds then gives the
// rectangle its ink covers.
QRectF inkOf(const QString &html, const QFont &f, int alignment, bool wraps, const QRectF &frame)
{
    VRTextAdornment text;
    text.setFont(f);
    text.setAlignment(alignment);
    text.setWrapsLines(wraps);
    text.setRichText(html);
    VRRenderContext context;
    context.path.addRect(frame);
    context.bounds = frame;
    return text.inkBounds(context);
}

TEST(TextInk, PlainRunsMeasureAsTheirDocument)
{
    // Texts that are one plain run, and texts a document reads or lays out otherwise (white
    // space, breaks, right-to-left letters, entities, words wider than the frame, emoji).
    const QStringList texts = {
        QStringLiteral("Element 12"),
        QStringLiteral("value"),
        QStringLiteral("Hello world, this is a longer text that wraps"),
        QStringLiteral("Ag \u00c9jy \u00c5ngstr\u00f6m"),
        QStringLiteral("fj ffi WAVE"),
        QStringLiteral("x"),
        QStringLiteral("WWWWWWWWWWWWWWWWWW"),
        QStringLiteral("Tom & Jerry <3 \"quoted\" 'single'"),
        QStringLiteral("a  b   c"),
        QStringLiteral(" leading and trailing "),
        QStringLiteral("tab\there"),
        QStringLiteral("two\nlines"),
        QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"),
        QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"),
        QStringLiteral("mixed \u0627\u0644\u0639\u0631\u0628\u064a\u0629 text"),
        QStringLiteral("non\u00a0breaking soft\u00adhyphen"),
        QStringLiteral("emoji \U0001F600 here"),
        QStringLiteral("e\u0301 combining"),
    };
    // The 40 pt italic serif gives slanted glyphs larger than the small frames, and 9.5 pt is a
    // fractional size. A difference between the two measurements in rounding or overhang would
    // therefore show.
    const QList<QFont> fonts = {font("DejaVu Sans", 12), font("DejaVu Serif", 40, true),
                                font("Helvetica", 9.5, false, true)};
    // Frames start at negative, zero and fractional x. Widths run from 20, narrower than most
    // words here, to 301.7, so lines break at widths that are not whole numbers.
    const QList<QRectF> frames = {QRectF(10, 20, 60, 40), QRectF(-5, 3, 133.3, 50),
                                  QRectF(0, 0, 20, 20), QRectF(7.25, 0, 301.7, 90)};
    // Counts comparisons. The last line expects 18 texts × 3 fonts × 4 frames × 4 alignments × 2
    // wrap settings = 1728, so a loop that ran short would fail.
    int compared = 0;
    for (const QString &text : texts) {
        // toHtmlEscaped turns &, <, > and the double quote into entities, so "Tom & Jerry <3"
        // reaches the adornment as entities it must decode rather than as markup.
        QString html = text.toHtmlEscaped();
        // HTML reads a newline as white space, so a break tag keeps "two\nlines" on two lines on
        // both sides.
        html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        // The span adds a tag without changing the look. This copy of the text therefore always
        // goes through a document and is the reference the quick measurement must match.
        const QString tagged = QStringLiteral("<span>%1</span>").arg(html);
        for (const QFont &f : fonts)
            for (const QRectF &frame : frames)
                for (int alignment = 0; alignment < 4; ++alignment)
                    for (const bool wraps : {true, false}) {
                        const QRectF quick = inkOf(html, f, alignment, wraps, frame);
                        const QRectF document = inkOf(tagged, f, alignment, wraps, frame);
                        // Names the text, font, size, frame width, alignment and wrapping, e.g.
                        // "x, DejaVu Sans 12 pt, frame width 20, alignment 3, wrapped". The trace
                        // is printed with any failing check below it in this iteration.
                        SCOPED_TRACE(QStringLiteral("%1, %2 %3 pt, frame width %4, alignment "
                                                    "%5, %6")
                                         .arg(text, f.family())
                                         .arg(f.pointSizeF())
                                         .arg(frame.width())
                                         .arg(alignment)
                                         .arg(wraps ? u"wrapped" : u"unwrapped")
                                         .toStdString());
                        // A null rectangle on both sides would let the four edge checks pass for
                        // nothing, so the document side must have found ink.
                        ASSERT_FALSE(document.isNull());
                        // Edges are compared exactly, with no tolerance: the quick path must give
                        // the same doubles, not just the same pixels.
                        EXPECT_EQ(quick.left(), document.left());
                        EXPECT_EQ(quick.top(), document.top());
                        EXPECT_EQ(quick.right(), document.right());
                        EXPECT_EQ(quick.bottom(), document.bottom());
                        ++compared;
                    }
    }
    EXPECT_EQ(compared, int(texts.size()) * 3 * 4 * 4 * 2);
}

// Draws into a frame at (30.25, 20.5), 133.3 by 60, on a 240 × 140 white image scaled by 1.25. The
// frame's corner lands at (37.8125, 25.625), between pixels, and its far corner at about (204.4,
// 100.6), inside the image.
QImage drawn(const QString &html, const QFont &f, int alignment, bool wraps, double degrees)
{
    VRTextAdornment text;
    text.setFont(f);
    text.setAlignment(alignment);
    text.setWrapsLines(wraps);
    text.setAngleInDegrees(degrees);
    text.setColour(QColor(20, 90, 160));
    text.setRichText(html);
    const QRectF frame(30.25, 20.5, 133.3, 60);
    VRRenderContext context;
    context.path.addRect(frame);
    context.bounds = frame;
    QImage image(240, 140, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.scale(1.25, 1.25);
    text.render(painter, context);
    return image;
}

TEST(TextInk, PlainRunsDrawAsTheirDocument)
{
    // A plain run of text is drawn from one line layout; behind a tag, from a document.
    const QStringList htmls = {QStringLiteral("Element 12"),
                               QStringLiteral("Hello world, this is a longer text that wraps"),
                               QStringLiteral("Tom &amp; Jerry &lt;3 fj ffi WAVE"),
                               QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")};
    const QList<QFont> fonts = {font("DejaVu Sans", 12), font("DejaVu Serif", 17, true),
                                font("Helvetica", 9.5, false, true)};
    int compared = 0;
    for (const QString &html : htmls)
        for (const QFont &f : fonts)
            for (int alignment = 0; alignment < 4; ++alignment)
                for (const bool wraps : {true, false}) {
                    SCOPED_TRACE(QStringLiteral("%1, %2, alignment %3, %4")
                                     .arg(html, f.family())
                                     .arg(alignment)
                                     .arg(wraps ? u"wrapped" : u"unwrapped")
                                     .toStdString());
                    // A third of the combinations, where compared is 0, 3, 6 and so on, are turned
                    // by 20 degrees. Turned text is thus compared on both paths without tripling
                    // the loop.
                    const double degrees = compared % 3 == 0 ? 20.0 : 0.0;
                    const QImage run = drawn(html, f, alignment, wraps, degrees);
                    const QImage document = drawn(QStringLiteral("<span>%1</span>").arg(html), f,
                                                  alignment, wraps, degrees);
                    // If the run side drew nothing, both sides could be blank and equal, so the
                    // run side must differ from a white image of its size and format.
                    QImage blank(run.size(), run.format());
                    blank.fill(Qt::white);
                    ASSERT_FALSE(run == blank);
                    // QImage equality compares every pixel: the run must give exactly the
                    // document's picture, antialiasing included.
                    EXPECT_TRUE(run == document);
                    ++compared;
                }
    EXPECT_EQ(compared, int(htmls.size()) * 3 * 4 * 2);
}

TEST(TextInk, PlainRunsTakeTheSizeOfTheirDocument)
{
    // A text's size (a connector's label is as large) is found without a document for a plain
    // run of text, and equals the document's for any text.
    const QStringList htmls = {
        QStringLiteral("Element 12"),
        QStringLiteral("Hello world, this is a longer text that wraps"),
        QStringLiteral("WWWWWWWWWWWWWWWWWW"),
        QStringLiteral("Tom &amp; Jerry &lt;3 &quot;quoted&quot;"),
        QStringLiteral("Ag \u00c9jy \u00c5ngstr\u00f6m"),
        QStringLiteral("two<br/>lines"),
        QStringLiteral("<b>bold</b> and plain"),
        QStringLiteral("a  b"),
        QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"),
    };
    const QList<QFont> fonts = {font("DejaVu Sans", 12), font("DejaVu Serif", 40, true),
                                font("Helvetica", 9.5, false, true)};
    int compared = 0;
    // Width 0.0 is the unwrapped case, as the measurements further on label it; 8.0 is narrower
    // than most of these words.
    for (const QString &html : htmls)
        for (const QFont &f : fonts)
            for (const double width : {0.0, 8.0, 60.0, 133.3})
                for (int alignment = 0; alignment < 4; ++alignment) {
                    SCOPED_TRACE(QStringLiteral("%1, %2 %3 pt, width %4, alignment %5")
                                     .arg(html, f.family())
                                     .arg(f.pointSizeF())
                                     .arg(width)
                                     .arg(alignment)
                                     .toStdString());
                    // The document's size divided by layoutScale is its size in drawing units.
                    // richTextSize must give exactly that both for a plain run such as "Element
                    // 12" and for marked-up text such as "<b>bold</b> and plain".
                    const auto laidOut = VRTextAdornment::layOutRichText(html, f, alignment, width);
                    const QSizeF document =
                        laidOut->size() / VRTextAdornment::layoutScale(*laidOut);
                    EXPECT_EQ(VRTextAdornment::richTextSize(html, f, alignment, width), document);
                    ++compared;
                }
    EXPECT_EQ(compared, int(htmls.size()) * 3 * 4 * 4);
}

TEST(TextInk, ARunMeasuredForItsSizeDrawsAsOneLaidOutAnew)
{
    // Drawing takes the run the last size was measured on where it was laid out for the same
    // text, font, alignment and width, and lays out afresh otherwise: the picture is the same.
    const QStringList htmls = {QStringLiteral("Element 12"),
                               QStringLiteral("Hello world, this is a longer text that wraps"),
                               QStringLiteral("Tom &amp; Jerry &lt;3 fj ffi WAVE")};
    const QFont sans = font("DejaVu Sans", 12);
    const QFont serif = font("DejaVu Serif", 17, true);
    // One size measurement made before drawing, described by how it differs from what is drawn.
    struct Measured {
        const char *what;
        // Measured before drawing: the html drawn (or another), in which font, at which width.
        bool sameText;
        // In the second case the font is built anew but equal to sans, which checks that an equal
        // font counts as the same and not only the same object.
        QFont font;
        double width;
        int alignment;
    };
    // What is drawn: in sans, aligned 2, in the 133.3-wide frame of drawn().
    const Measured measures[] = {
        {"the same", true, sans, 133.3, 2},
        {"the same in an equal font", true, font("DejaVu Sans", 12), 133.3, 2},
        {"another text", false, sans, 133.3, 2},
        {"in another font", true, serif, 133.3, 2},
        {"at another width", true, sans, 60.0, 2},
        {"unwrapped", true, sans, 0.0, 2},
        {"aligned otherwise", true, sans, 133.3, 0}};
    // Each html is drawn once before any of its own measurements, as the picture every later
    // drawing of it must match. Measurements made for earlier htmls may still be in place.
    for (const QString &html : htmls) {
        const QImage fresh = drawn(html, sans, 2, true, 0.0);
        for (const Measured &measured : measures) {
            SCOPED_TRACE(QStringLiteral("%1, measured %2")
                             .arg(html)
                             .arg(QLatin1String(measured.what))
                             .toStdString());
            // "Other " in front gives a text that differs in words alone, with font, alignment and
            // width kept.
            const QString other = QStringLiteral("Other %1").arg(html);
            // The size is discarded; the call is made only for the run it leaves for the drawings
            // below.
            VRTextAdornment::richTextSize(measured.sameText ? html : other, measured.font,
                                          measured.alignment, measured.width);
            EXPECT_TRUE(drawn(html, sans, 2, true, 0.0) == fresh);
            // And once more, the run taken (or not) before.
            EXPECT_TRUE(drawn(html, sans, 2, true, 0.0) == fresh);
        }
    }
}

TEST(TextInk, OuterBoundsHoldAllTheInk)
{
    // Texts whose ink reaches past plain line boxes: accents over capitals, descenders, combining
    // marks stacked below a letter, low and high punctuation, an empty line, a tab, a control
    // character and a no-break space.
    const QStringList texts = {
        QStringLiteral("Element 12"),
        QStringLiteral("Hello world, this is a longer text that wraps"),
        QStringLiteral("Ag \u00c9jy \u00c5ngstr\u00f6m"),
        QStringLiteral("WWWWWWWWWWWWWWWWWW"),
        QStringLiteral("fj ffi WAVE ,,, ''' ___ |||"),
        QStringLiteral("two\nlines\n\nand an empty one"),
        QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"),
        QStringLiteral("mixed \u0627\u0644\u0639\u0631\u0628\u064a\u0629 text"),
        QStringLiteral("emoji \U0001F600 here"),
        QStringLiteral("e\u0301 combining \u0323\u0323\u0323"),
        QStringLiteral("tab\there"),
        QStringLiteral("Tom & Jerry <3 \"quoted\" 'n' ~!@#$%^*()[]{}"),
        QStringLiteral("del\u007f and \u00a0nbsp"),
    };
    const QList<QFont> fonts = {font("DejaVu Sans", 12), font("DejaVu Serif", 40, true),
                                font("Helvetica", 9.5, false, true)};
    const QList<QRectF> frames = {QRectF(10, 20, 60, 40), QRectF(0, 0, 8, 20),
                                  QRectF(7.25, 0, 301.7, 90)};
    // One way of placing text on its frame: layout mode, vertical alignment, turn in degrees, and
    // clipping.
    struct Placing {
        int layoutMode;
        int verticalAlignment;
        double degrees;
        bool clipping;
    };
    // Three in-bounds placings cover the three vertical alignments with turns of 0, 30 and −90
    // degrees. The others cover AtPoint, FlowedInShape and a clipped text turned by 10 degrees.
    const Placing placings[] = {{VRTextAdornment::InBounds, 0, 0.0, false},
                                {VRTextAdornment::InBounds, 1, 30.0, false},
                                {VRTextAdornment::InBounds, 2, -90.0, false},
                                {VRTextAdornment::AtPoint, 1, 0.0, false},
                                {VRTextAdornment::FlowedInShape, 1, 0.0, false},
                                {VRTextAdornment::InBounds, 1, 10.0, true}};
    int compared = 0;
    for (const QString &text : texts)
        for (const bool rich : {true, false})
            for (const QFont &f : fonts)
                for (const QRectF &frame : frames)
                    for (int alignment = 0; alignment < 4; ++alignment)
                        for (const bool wraps : {true, false})
                            for (const Placing &placing : placings) {
                                VRTextAdornment adornment;
                                adornment.setFont(f);
                                adornment.setAlignment(alignment);
                                adornment.setWrapsLines(wraps);
                                adornment.setLayoutMode(placing.layoutMode);
                                adornment.setVerticalAlignment(placing.verticalAlignment);
                                adornment.setAngleInDegrees(placing.degrees);
                                adornment.setClipping(placing.clipping);
                                // The rich side escapes the text so it reads as the same
                                // characters, keeping '\n' as a newline character; the plain side
                                // passes it as a label untouched.
                                if (rich)
                                    adornment.setRichText(text.toHtmlEscaped());
                                else
                                    adornment.setLabel(text);
                                VRRenderContext context;
                                context.path.addRect(frame);
                                context.bounds = frame;
                                // Outer bounds are asked for before inkBounds has laid anything
                                // out on this adornment.
                                const QRectF outer = adornment.outerInkBounds(context);
                                const QRectF ink = adornment.inkBounds(context);
                                SCOPED_TRACE(QStringLiteral("%1 (%2), %3 %4 pt, frame width %5, "
                                                            "alignment %6, %7, mode %8, %9 deg")
                                                 .arg(text, rich ? u"rich" : u"plain", f.family())
                                                 .arg(f.pointSizeF())
                                                 .arg(frame.width())
                                                 .arg(alignment)
                                                 .arg(wraps ? u"wrapped" : u"unwrapped")
                                                 .arg(placing.layoutMode)
                                                 .arg(placing.degrees)
                                                 .toStdString());
                                // A null ink rectangle has no edges to hold, so that combination
                                // is skipped and not counted.
                                if (ink.isNull())
                                    continue;
                                EXPECT_LE(outer.left(), ink.left());
                                EXPECT_LE(outer.top(), ink.top());
                                EXPECT_GE(outer.right(), ink.right());
                                EXPECT_GE(outer.bottom(), ink.bottom());
                                ++compared;
                            }
    // Of 13 × 2 × 3 × 3 × 4 × 2 × 6 = 11232 combinations, more than 1000 must have had ink and
    // been checked. Skipping therefore cannot leave the test checking almost nothing.
    EXPECT_GT(compared, 1000);
}

} // namespace
