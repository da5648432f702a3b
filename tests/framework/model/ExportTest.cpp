/*
 * Tests a drawing's exports to PDF, PNG, JPEG, TIFF and SVG. Each export is written to a temporary
 * directory and checked with command-line tools (pdfinfo, file, pdftotext, python3) or decoded
 * with Qt and measured. paintedAlone renders one object at four pixels per point and paintedArea
 * maps its visible pixels back to drawing points, so ink can be compared with bounds. svgTexts
 * reads an SVG's text elements and font sizes, so tests can check that text stays text at its
 * point size. Most tests use the Export fixture's drawing with every kind; the others build small
 * drawings of their own.
 */
#include "framework/ModelFixtures.h"
#include "common/GoldenPicture.h"

#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorDoubleText.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntTextCell.h"
#include "framework/styles/VRTextAdornment.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntText.h"
#include "framework/model/VRTextShape.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "common/QtChildProcess.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include <functional>
#include <sstream>

using namespace qnt::test;

namespace {

QString save(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    // Tests reuse names such as "t.pdf", so each call replaces the previous file at that path.
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

QImage decode(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    // The reader finds the format from the bytes, so one helper decodes PNG, JPEG and TIFF.
    // Unreadable data gives a null image.
    QImageReader reader(&buffer);
    return reader.read();
}

// The drawing area, in points, that the picture's visible pixels cover (null when none is).
QRectF paintedArea(const QImage &image, double scale, QPointF origin = {})
{
    // The extremes start inverted so the first counted pixel sets all four. If right is still −1
    // afterwards, no pixel counted.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Faint antialiasing past the edge does not count.
            if (qAlpha(line[x]) < 24)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    // right and bottom are inclusive pixel indices, hence the +1. At scale 4, columns 8 to 11 give
    // left 2 and width 4 / 4 = 1 point.
    return QRectF(left / scale, top / scale, (right + 1 - left) / scale, (bottom + 1 - top) / scale)
        .translated(origin);
}

// The drawing area, in points, that the object covers when drawn alone with a wide margin
// around its bounds, so nothing it paints outside them is cut off.
QRectF paintedAlone(const VRDrawableObject &object)
{
    // Four pixels per point measures ink to a quarter point. The 40-point margin leaves room for
    // ink that reaches well past the bounds.
    const double scale = 4;
    const QRectF area = object.bounds().adjusted(-40, -40, 40, 40);
    QImage image((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A transparent start means only what the object paints has alpha, which is what paintedArea
    // looks for.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    // The area's top-left goes to pixel (0, 0). paintedArea gets the same corner back to return
    // drawing coordinates.
    painter.translate(-area.topLeft());
    object.render(painter);
    painter.end();
    return paintedArea(image, scale, area.topLeft());
}

std::string describe(const QRectF &r)
{
    std::ostringstream text;
    text << "(" << r.left() << ", " << r.top() << ", " << r.right() << ", " << r.bottom() << ")";
    return text.str();
}

class Export : public ::testing::Test
{
protected:
    // Each test gets a new drawing, because some tests change it (paper colour, grid visibility,
    // table grid width).
    void SetUp() override { m_drawing = drawingWithEveryKind(); }
    std::unique_ptr<VRDrawing> m_drawing;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(Export, PdfIsOneVectorPageOfTheDrawingSize)
{
    const QByteArray pdf = m_drawing->PDFDataWithProperties({});
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    const QString info =
        childOutput(QStringLiteral("pdfinfo"), {save(m_dir, QStringLiteral("d.pdf"), pdf)});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << info.toStdString();
    // The uncropped page is expected to be the drawing's size in points.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+800 x 600 pts"))))
        << info.toStdString();
    // Cropped to the objects.
    const QSizeF crop = m_drawing->sourceImageSizeWithCropping(true);
    EXPECT_LT(crop.width(), 800);
    const QString cropped =
        childOutput(QStringLiteral("pdfinfo"),
                    {save(m_dir, QStringLiteral("c.pdf"),
                          m_drawing->PDFDataWithProperties({{kQntCropExportedFile, true}}))});
    const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const auto match = size.match(cropped);
    ASSERT_TRUE(match.hasMatch()) << cropped.toStdString();
    EXPECT_NEAR(match.captured(1).toDouble(), crop.width(), 1.0);
    EXPECT_NEAR(match.captured(2).toDouble(), crop.height(), 1.0);
}

TEST_F(Export, PngHasTheResolutionSizeAndAlphaAsked)
{
    const QByteArray png = m_drawing->PNGDataWithProperties({{kVRExportPropertiesResolution, 144}});
    const QString info =
        childOutput(QStringLiteral("file"), {save(m_dir, QStringLiteral("d.png"), png)});
    // 144 dpi turns the 800 × 600 point drawing into 1600 × 1200 pixels, so the drawing's units
    // count as 72 per inch.
    EXPECT_TRUE(info.contains(QStringLiteral("PNG image data, 1600 x 1200"))) << info.toStdString();
    const QImage image = decode(png);
    EXPECT_EQ(image.size(), QSize(1600, 1200));
    // Dots per metre times 0.0254 gives dots per inch. 144 dpi is stored as about 5669 dots per
    // metre.
    EXPECT_EQ(qRound(image.dotsPerMeterX() * 0.0254), 144);
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 255); // paper painted

    // With alpha asked, the paper is left out and the corner pixel is fully transparent.
    const QImage alpha = decode(m_drawing->PNGDataWithProperties({{kQntPNGAlpha, true}}));
    EXPECT_EQ(alpha.pixelColor(2, 2).alpha(), 0);

    const QImage sized = decode(
        m_drawing->PNGDataWithProperties({{kQntExportedWidth, 400}, {kQntExportedHeight, 100}}));
    EXPECT_EQ(sized.size(), QSize(400, 100));
    const QImage widthOnly = decode(m_drawing->PNGDataWithProperties({{kQntExportedWidth, 400}}));
    // With only a width, the height keeps the drawing's proportions: 400 / 800 × 600 = 300.
    EXPECT_EQ(widthOnly.size(), QSize(400, 300));
}

TEST_F(Export, JpegQualityAndProgressive)
{
    // A lower compression factor must give a smaller file, so the factor behaves as a quality
    // setting.
    const QByteArray low = m_drawing->JPEGDataWithProperties({{kNSImageCompressionFactor, 0.1}});
    const QByteArray high = m_drawing->JPEGDataWithProperties({{kNSImageCompressionFactor, 1.0}});
    EXPECT_LT(low.size(), high.size());
    const QString baseline =
        childOutput(QStringLiteral("file"), {save(m_dir, QStringLiteral("b.jpg"), high)});
    EXPECT_TRUE(baseline.contains(QStringLiteral("JPEG image data"))) << baseline.toStdString();
    // Without a size option, the JPEG is expected to be 800 × 600, one pixel per point.
    EXPECT_TRUE(baseline.contains(QStringLiteral("800x600"))) << baseline.toStdString();
    const QByteArray progressive = m_drawing->JPEGDataWithProperties({{kNSImageProgressive, true}});
    const QString info =
        childOutput(QStringLiteral("file"), {save(m_dir, QStringLiteral("p.jpg"), progressive)});
    EXPECT_TRUE(info.contains(QStringLiteral("progressive"))) << info.toStdString();
}

TEST_F(Export, TiffCompressionAndAlpha)
{
    // 5 is the TIFF compression code for LZW, which file reports. The plain export has no options
    // at all.
    const QByteArray lzw =
        m_drawing->TIFFDataWithProperties({{kNSImageCompressionMethod, 5}, {kQntTIFFAlpha, true}});
    const QByteArray plain = m_drawing->TIFFDataWithProperties({});
    EXPECT_LT(lzw.size(), plain.size());
    const QString info =
        childOutput(QStringLiteral("file"), {save(m_dir, QStringLiteral("d.tiff"), lzw)});
    EXPECT_TRUE(info.contains(QStringLiteral("TIFF image data"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("LZW"))) << info.toStdString();
    // With alpha the unpainted corner is transparent. The plain TIFF is expected to be 800 × 600.
    EXPECT_EQ(decode(lzw).pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(decode(plain).size(), QSize(800, 600));
}

TEST_F(Export, SvgParsesAndHasNoForeignObject)
{
    VRDrawingDocument document;
    // Saving through the document path, not VRDrawing directly. saveToSVG returns an empty
    // optional when it fails.
    document.setDrawing(drawingWithEveryKind());
    const auto svg =
        document.saveToSVG(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("d.svg"))), {});
    ASSERT_TRUE(svg.has_value());
    EXPECT_FALSE(svg->contains("foreignObject"));
    const QString path = save(m_dir, QStringLiteral("d.svg"), *svg);
    // ElementTree refuses malformed XML. It prints the root tag with its namespace in braces,
    // followed by width, height and viewBox.
    const QString out = childOutput(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys,xml.etree.ElementTree as E;r=E.parse(sys.argv[1]).getroot();"
                        "print(r.tag, r.get('width'), r.get('height'), r.get('viewBox'))"),
         path});
    EXPECT_TRUE(out.startsWith(QStringLiteral("{http://www.w3.org/2000/svg}svg")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("0 0 800 600"))) << out.toStdString();
}

namespace {

QStringList &qtMessages()
{
    // A single list shared with the message handler below, cleared by each test before use.
    static QStringList messages;
    return messages;
}

void keepQtMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Messages of every type are kept, so any warning during the export shows up.
    qtMessages().append(message);
}

struct SvgText {
    QString content;
    double fontSize = 0;
};

// The texts of an SVG file as a reader finds them (the characters of each text element, its
// spans included) and their font sizes.
QList<SvgText> svgTexts(const QByteArray &svg)
{
    QList<SvgText> texts;
    QXmlStreamReader reader(svg);
    // depth counts open text elements. Only an outermost text start adds an entry, and characters
    // inside its spans still land in that entry. A text without a font-size attribute reads as
    // size 0.
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("text")) {
            if (depth++ == 0)
                texts.append({QString(), reader.attributes().value("font-size").toDouble()});
        } else if (reader.isEndElement() && reader.name() == QLatin1String("text")) {
            --depth;
        } else if (reader.isCharacters() && depth > 0) {
            texts.last().content += reader.text();
        }
    }
    // A parse error is reported as a non-fatal failure, and the texts read so far are still
    // returned.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return texts;
}

} // namespace

TEST_F(Export, SvgTextsStayTextsAtTheSizeTheyAreDrawn)
{
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(400, 200));
    drawing.gridLayer()->setVisible(false);
    auto text = std::make_shared<VRTextShape>();
    text->restoreGeometry({QPointF(200, 100), QSizeF(390, 80), QSizeF(0, 0), 0.0, QPainterPath()});
    // The ampersand and angle brackets must be escaped in the SVG. svgTexts gets them back as
    // plain characters, so the comparisons below see the original text.
    text->setString(QStringLiteral("Quarterly planning & review\nsecond <line>"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(18);
    text->setFont(font);
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(text);

    const QByteArray svg = drawing.SVGDataWithProperties({});
    const QList<SvgText> texts = svgTexts(svg);
    // Each line of the text becomes its own text element.
    ASSERT_EQ(texts.size(), 2) << svg.toStdString();
    EXPECT_EQ(texts.at(0).content, QStringLiteral("Quarterly planning & review"));
    EXPECT_EQ(texts.at(1).content, QStringLiteral("second <line>"));
    // 18 points are 18 units of the drawing, and so of the picture, whose units are points.
    for (const SvgText &t : texts)
        EXPECT_NEAR(t.fontSize, 18.0, 0.01);
    EXPECT_FALSE(svg.contains("foreignObject"));
}

// A size given to part of a text is in points too.
TEST_F(Export, SvgTextRunsOfTheirOwnSizeKeepIt)
{
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(400, 200));
    drawing.gridLayer()->setVisible(false);
    auto text = std::make_shared<VRTextShape>();
    text->restoreGeometry({QPointF(200, 100), QSizeF(390, 80), QSizeF(0, 0), 0.0, QPainterPath()});
    text->setTextContent(QTextDocumentFragment::fromHtml(
        QStringLiteral("Small <span style=\"font-size:30pt\">Large</span>")));
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(text);
    const QList<SvgText> texts = svgTexts(drawing.SVGDataWithProperties({}));
    ASSERT_EQ(texts.size(), 2);
    for (const SvgText &t : texts)
        EXPECT_NEAR(t.fontSize, t.content.contains(QStringLiteral("Large")) ? 30.0 : 12.0, 0.01)
            << t.content.toStdString();
}

namespace {

// A drawing holding one line of text in the font asked, at (20, 20).
std::unique_ptr<VRDrawing> drawingWithText(const QString &string, const QFont &font)
{
    auto drawing = std::make_unique<VRDrawing>();
    drawing->setDrawingSize(QSizeF(400, 200));
    drawing->gridLayer()->setVisible(false);
    auto text = std::make_shared<VRTextShape>();
    text->restoreGeometry({QPointF(200, 100), QSizeF(360, 120), QSizeF(0, 0), 0.0, QPainterPath()});
    text->setString(string);
    text->setFont(font);
    drawing->activeLayerOfClass<VRObjectDrawingLayer>()->addObject(text);
    return drawing;
}

} // namespace

// What readers need from the SVG: the turn of a turned shape's gradient, under the name SVG
// gives it; right-to-left runs marked as such, in reading order; and texts the reader lays out
// itself written without a length to stretch them to, which some readers smear across it.
TEST_F(Export, SvgTurnedGradientsAndTextsReadersLayOut)
{
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(400, 300));
    drawing.gridLayer()->setVisible(false);
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    auto shape = VRDrawableShape::shapeWithRect(QRectF(40, 40, 160, 80));
    auto gradient = VRGradient::create();
    gradient->setColorStops({{0.0, Qt::blue}, {1.0, Qt::red}});
    gradient->setGradientType(VRGradient::Linear);
    auto style = VRStyle::create();
    style->addRenderer(VRFill::fillWithGradient(gradient));
    shape->setStyle(style);
    shape->setAngle(0.6);
    layer->addObject(shape);
    const QString hebrew = QStringLiteral("שלום עולם");
    for (const QString &string :
         {QStringLiteral("total ,") + hebrew, QStringLiteral("Cre\u0300me bru\u0302le\u0301e")}) {
        auto text = std::make_shared<VRTextShape>();
        // The first string starts with 't' and sits at y 180. The accented one sits below it at y
        // 240.
        text->restoreGeometry({QPointF(200, string.startsWith(QLatin1Char('t')) ? 180 : 240),
                               QSizeF(300, 40), QSizeF(0, 0), 0.0, QPainterPath()});
        text->setString(string);
        layer->addObject(text);
    }
    const QByteArray svg = drawing.SVGDataWithProperties({});
    // SVG attribute names are case sensitive, so only the camel-case spelling counts.
    EXPECT_TRUE(svg.contains("gradientTransform=\"matrix(")) << svg.toStdString();
    EXPECT_FALSE(svg.contains("gradienttransform"));
    EXPECT_FALSE(svg.contains("textLength"));
    EXPECT_FALSE(svg.contains("lengthAdjust"));
    // The Hebrew run, in the order it is read, to be drawn right to left.
    const QRegularExpression rightToLeft(
        QStringLiteral("<text [^>]*direction=\"rtl\"[^>]*>([^<]*)</text>"));
    const QRegularExpressionMatch match = rightToLeft.match(QString::fromUtf8(svg));
    ASSERT_TRUE(match.hasMatch()) << svg.toStdString();
    EXPECT_TRUE(match.captured(1).contains(hebrew)) << match.captured(1).toStdString();
    // All text contents joined, so the check holds however the exporter splits runs into elements.
    const QList<SvgText> texts = svgTexts(svg);
    QString all;
    for (const SvgText &t : texts)
        all += t.content;
    EXPECT_TRUE(all.contains(QStringLiteral("total"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Cre\u0300me"))) << all.toStdString();
}

// A text's size in points is its size in every export: the em of a 12 pt text is 12 points in
// the PDF as poppler reads it, at any size and in any family.
TEST_F(Export, PdfTextsHaveTheirPointSize)
{
    // Two sizes times two families. Each run overwrites t.pdf.
    for (const double points : {12.0, 36.0}) {
        for (const char *family : {"DejaVu Sans", "Liberation Serif"}) {
            SCOPED_TRACE(::testing::Message() << family << " " << points);
            QFont font(QString::fromLatin1(family));
            font.setPointSizeF(points);
            const QString path =
                save(m_dir, QStringLiteral("t.pdf"),
                     drawingWithText(QStringLiteral("Mxg"), font)->PDFDataWithProperties({}));
            // With "-" as the output, pdftotext -bbox prints HTML with one box per word to
            // standard output, which becomes the return value.
            const QString html = childOutput(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-bbox"), path, QStringLiteral("-")});
            const QRegularExpression word(
                QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                               "yMax=\"([0-9.]+)\">Mxg</word>"));
            const QRegularExpressionMatch match = word.match(html);
            ASSERT_TRUE(match.hasMatch()) << html.toStdString();
            // The word box's height in PDF points, yMax minus yMin.
            const double height = match.captured(4).toDouble() - match.captured(2).toDouble();
            // poppler's word box is the font's ascent to its descent: 1.16 em in DejaVu Sans,
            // 1.11 em in Liberation Serif.
            const QFont units = VRTextAdornment::drawingFont(font);
            const QFontMetricsF metrics(units);
            // The drawing font's pixel size equals the rounded point size, so 12 pt text is 12
            // drawing units high.
            EXPECT_EQ(units.pixelSize(), qRound(points));
            // The measured height, in ems, must match the font's own ascent plus descent to within
            // 0.08 em.
            EXPECT_NEAR(height / points, (metrics.ascent() + metrics.descent()) / points, 0.08);
            EXPECT_GT(height, points * 1.0);
            EXPECT_LT(height, points * 1.25);
        }
    }
}

// A size between two whole points (10.5 pt, typed in the text bar) is the size a text is laid
// out, drawn and exported at, in its font or in a run of its own: not the nearest whole size,
// at which Qt makes fonts. A text of twice the size lays out twice as wide.
TEST_F(Export, TextsKeepSizesBetweenWholePoints)
{
    const QString string = QStringLiteral("Mxg Wide planning");
    const struct Case {
        const char *name;
        double points;
        bool run;
    } cases[] = {{"10.5 pt font", 10.5, false},
                 {"10.5 pt run", 10.5, true},
                 {"9.25 pt font", 9.25, false},
                 {"13.5 pt run", 13.5, true}};
    QFont font(QStringLiteral("DejaVu Sans"));
    // In the run case the text's own font is 12 pt, and the whole string is wrapped in a span at
    // the wanted size. The size can then come only from the run; for example, 10.5 gives a
    // "10.5pt" span.
    const auto drawingAt = [&](double points, bool run) {
        QFont sized = font;
        sized.setPointSizeF(run ? 12.0 : points);
        auto drawing = drawingWithText(string, sized);
        if (run) {
            auto *text = static_cast<VRTextShape *>(
                drawing->activeLayerOfClass<VRObjectDrawingLayer>()->objects().first().get());
            text->setTextContent(QTextDocumentFragment::fromHtml(
                QStringLiteral("<span style=\"font-size:%1pt\">%2</span>")
                    .arg(points)
                    .arg(string)));
        }
        return drawing;
    };
    // The widths of the text's words in the PDF as poppler reads them.
    const auto pdfWidth = [&](VRDrawing &drawing) {
        const QString path =
            save(m_dir, QStringLiteral("t.pdf"), drawing.PDFDataWithProperties({}));
        const QString html = childOutput(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\""));
        double width = 0.0;
        for (const QRegularExpressionMatch &m : word.globalMatch(html))
            width += m.captured(2).toDouble() - m.captured(1).toDouble();
        return width;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFont sized = font;
        sized.setPointSizeF(c.points);
        QFont twice = font;
        twice.setPointSizeF(2.0 * c.points);
        // richTextSize takes rich text, so the plain string is escaped first.
        const QString html = string.toHtmlEscaped();
        // Laid out (and so drawn on screen) at its size.
        EXPECT_NEAR(VRTextAdornment::richTextSize(html, sized, 0, 0).width(),
                    VRTextAdornment::richTextSize(html, twice, 0, 0).width() / 2.0, 0.3);
        const auto drawing = drawingAt(c.points, c.run);
        const QList<SvgText> texts = svgTexts(drawing->SVGDataWithProperties({}));
        ASSERT_FALSE(texts.isEmpty());
        for (const SvgText &t : texts)
            EXPECT_NEAR(t.fontSize, c.points, 0.01) << t.content.toStdString();
        const auto larger = drawingAt(2.0 * c.points, c.run);
        // The PDF of the double-size text must be twice as wide, to within half a point.
        EXPECT_NEAR(pdfWidth(*drawing), pdfWidth(*larger) / 2.0, 0.5);
    }
}

// The text is as tall in the PNG export at 72 dpi, in pixels, as its size in points: a capital
// M of a 36 pt text is about 26 pixels (0.73 em) high, not the 35 of a 48-pixel em.
TEST_F(Export, PngTextsHaveTheirPointSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(36);
    const QImage png = decode(drawingWithText(QStringLiteral("M"), font)
                                  ->PNGDataWithProperties({{kVRExportPropertiesResolution, 72}}));
    ASSERT_FALSE(png.isNull());
    QImage ink = png.convertToFormat(QImage::Format_ARGB32);
    // Counts only dark, mostly opaque pixels as ink and keeps the rows of the first and last such
    // pixel.
    int top = ink.height(), bottom = -1;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (qGray(ink.pixel(x, y)) < 128 && qAlpha(ink.pixel(x, y)) > 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, top);
    // 36 × 0.729 ≈ 26.2 pixels, with 1.5 pixels either way.
    EXPECT_NEAR(bottom + 1 - top, 36 * 0.729, 1.5);
}

TEST_F(Export, SvgWritesAFilledAndStrokedShapeAsOneElement)
{
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(300, 200));
    drawing.gridLayer()->setVisible(false);
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    // Five 40 × 30 rectangles, 50 apart, at x 10, 60, 110, 160 and 210.
    for (int k = 0; k < 5; ++k) {
        auto shape = VRDrawableShape::shapeWithRect(QRectF(10 + 50 * k, 20, 40, 30));
        shape->setStyle(VRStyle::styleWithFillColour(QColor(200, 100, 50), Qt::black, 2));
        layer->addObject(shape);
    }
    const QByteArray svg = drawing.SVGDataWithProperties({});
    // One element each, filled and stroked, and no other copy of the shapes.
    const QRegularExpression both(
        QStringLiteral("<path[^>]* fill=\"#c86432\"[^>]* stroke=\"#000000\"[^>]*/>"));
    EXPECT_EQ(QString::fromUtf8(svg).count(both), 5) << svg.toStdString();
    // Exactly five of each colour means neither colour appears anywhere but in those five
    // elements.
    EXPECT_EQ(svg.count("#c86432"), 5) << svg.toStdString();
    EXPECT_EQ(svg.count("#000000"), 5) << svg.toStdString();
}

TEST_F(Export, SvgSweepGradientIsAPictureWithNoDanglingReference)
{
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(300, 200));
    drawing.gridLayer()->setVisible(false);
    auto gradient = VRGradient::create();
    gradient->setColorStops({{0.0, Qt::red}, {1.0, Qt::blue}});
    gradient->setGradientType(VRGradient::Sweep);
    auto style = VRStyle::create();
    style->addRenderer(VRFill::fillWithGradient(gradient));
    style->addRenderer(VRStroke::strokeWithWidth(2, Qt::black));
    auto shape = VRDrawableShape::shapeWithRect(QRectF(50, 40, 120, 120),
                                                VRDrawableShape::unitOvalAtOrigin());
    shape->setStyle(style);
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(shape);

    qtMessages().clear();
    // The handler is installed only around the export and the previous one is restored at once, so
    // only messages from the export are kept.
    const QtMessageHandler previous = qInstallMessageHandler(keepQtMessage);
    const QByteArray svg = drawing.SVGDataWithProperties({});
    qInstallMessageHandler(previous);
    // SVG has no sweep gradient, so the fill must be written as one embedded image.
    EXPECT_EQ(svg.count("<image"), 1) << svg.left(2000).toStdString();
    // Every reference names an element of the file.
    const QRegularExpression reference(QStringLiteral("url\\(#([^)]*)\\)"));
    int references = 0;
    for (const auto &match : reference.globalMatch(QString::fromUtf8(svg))) {
        ++references;
        EXPECT_FALSE(match.captured(1).isEmpty());
        // For every url(#name), an element with id="name" must exist in the file.
        EXPECT_TRUE(svg.contains("id=\"" + match.captured(1).toUtf8() + "\""))
            << match.captured(0).toStdString();
    }
    EXPECT_GE(references, 1); // the clip of the drawing's area
    EXPECT_TRUE(qtMessages().isEmpty()) << qtMessages().join(u'\n').toStdString();
}

TEST_F(Export, GridOnlyWhenAsked)
{
    // The grid is made visible in the drawing, but an export without the option must still leave
    // it out.
    m_drawing->gridLayer()->setVisible(true);
    const QImage without = decode(m_drawing->PNGDataWithProperties({}));
    const QImage with =
        decode(m_drawing->PNGDataWithProperties({{kVKIncludeGridInExportedFile, true}}));
    EXPECT_GT(differingPixels(without, with), 1000);
    // The grid's print flag must be off again once the export is done.
    EXPECT_FALSE(m_drawing->gridLayer()->shouldDrawToPrinter()); // restored after the export
}

TEST(ExportSizes, CroppingAndEmptyDrawings)
{
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(300, 200));
    EXPECT_EQ(drawing.sourceImageSizeWithCropping(false), QSizeF(300, 200));
    // An empty drawing crops to 0 × 0, and a cropped PNG of it is empty data.
    EXPECT_EQ(drawing.sourceImageSizeWithCropping(true), QSizeF(0, 0));
    EXPECT_TRUE(drawing.PNGDataWithProperties({{kQntCropExportedFile, true}}).isEmpty());
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    auto shape = VRDrawableShape::shapeWithRect(QRectF(10, 20, 30, 40));
    shape->setStyle(VRStyle::styleWithFillColour(Qt::red, Qt::black, 2));
    layer->addObject(shape);
    const QSizeF crop = drawing.sourceImageSizeWithCropping(true);
    // The stroke is included: at least half its width on each side.
    EXPECT_GE(crop.width(), 32);
    EXPECT_LE(crop.width(), 40);
    EXPECT_GE(crop.height(), 42);
    EXPECT_LE(crop.height(), 50);
    // Absurd sizes are refused instead of exhausting memory.
    EXPECT_TRUE(drawing.PNGDataWithProperties({{kVRExportPropertiesResolution, 1e6}}).isEmpty());
}

TEST_F(Export, InterlacedPngHoldsTheSamePicture)
{
    // The interlace method is byte 28 of the file: signature (8), IHDR length and type (8),
    // width, height, depth, colour type, compression and filter (12).
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        const QVariantMap plain{{kVRExportPropertiesResolution, 144}, {kQntPNGAlpha, alpha}};
        QVariantMap interlacedOptions = plain;
        interlacedOptions.insert(kNSImageInterlaced, true);
        const QByteArray interlaced = m_drawing->PNGDataWithProperties(interlacedOptions);
        const QByteArray flat = m_drawing->PNGDataWithProperties(plain);
        // The file must be longer than 29 bytes, so byte 28 exists in both.
        ASSERT_GT(interlaced.size(), 29);
        ASSERT_GT(flat.size(), 29);
        // Bytes 12 to 15 are the type of the first chunk, which must be the header.
        EXPECT_EQ(interlaced.mid(12, 4), "IHDR");
        EXPECT_EQ(int(interlaced.at(28)), 1);
        EXPECT_EQ(int(flat.at(28)), 0);
        const QImage a = decode(interlaced);
        const QImage b = decode(flat);
        ASSERT_EQ(a.size(), QSize(1600, 1200));
        // Interlacing changes only the order in which rows are stored, so the decoded pixels must
        // be identical.
        EXPECT_EQ(a.convertToFormat(QImage::Format_ARGB32),
                  b.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(qRound(a.dotsPerMeterX() * 0.0254), 144);
        EXPECT_EQ(a.hasAlphaChannel(), b.hasAlphaChannel());
    }
}

// Whatever an object paints lies within its bounds, strokes whole: the bounds are what a crop to
// the objects, a repaint and hit testing go by. Strokes are made thick, so half of one left
// out shows.
TEST_F(Export, EveryObjectPaintsWithinItsBounds)
{
    auto *layer = m_drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    ASSERT_NE(layer, nullptr);
    int tables = 0;
    for (const VRObjectRef &object : layer->objects()) {
        if (auto *table = dynamic_cast<QntElementTable *>(object.get())) {
            // A 9-point grid line means half a stroke left outside the bounds is 4.5 points, far
            // beyond the 0.5 allowed.
            table->setGridLineWidth(9);
            ++tables;
        }
        const QRectF bounds = object->bounds();
        const QRectF painted = paintedAlone(*object);
        // Half a point of slack for antialiasing at the edge.
        const QRectF allowed = bounds.adjusted(-0.5, -0.5, 0.5, 0.5);
        EXPECT_TRUE(painted.isNull() || allowed.contains(painted))
            << object->className().toStdString() << " paints " << describe(painted)
            << " beyond its bounds " << describe(bounds);
    }
    // Exactly one table is expected, so the thick-grid case is known to have run.
    EXPECT_EQ(tables, 1);
}

// A drawing cropped to its objects holds a table's outer grid line whole: the picture's edge
// rows and columns are the line, as wide as it is.
TEST(ExportSizes, CroppingHoldsATablesWholeGridLine)
{
    struct Case {
        double gridWidth;
        bool frame;
    };
    // A thin and a thick grid with the table frame shown, and a thick grid without the frame.
    for (const Case c : {Case{1, true}, Case{6, true}, Case{6, false}}) {
        SCOPED_TRACE(testing::Message() << "grid " << c.gridWidth << " frame " << c.frame);
        VRDrawing drawing;
        drawing.setDrawingSize(QSizeF(400, 300));
        drawing.gridLayer()->setVisible(false);
        auto table = QntElementTable::tableWithRows(2, 3, QSizeF(50, 24));
        table->setLocation(QPointF(200, 150));
        table->setGridColor(Qt::black);
        table->setGridLineWidth(c.gridWidth);
        table->setShowTableFrame(c.frame);
        drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(table);
        const double half = c.gridWidth / 2;
        const QRectF outline = table->logicalBounds();
        const QRectF source = drawing.printableObjectsBounds();
        // The objects' printable bounds must hold the outline grown by half the line's width on
        // every side.
        EXPECT_TRUE(source.contains(outline.adjusted(-half, -half, half, half)));
        EXPECT_EQ(drawing.sourceImageSizeWithCropping(true), source.size());
        // 288 dpi is four pixels per point, matching the scale passed to paintedArea. Alpha leaves
        // unpainted pixels out of the count.
        const QImage image =
            decode(drawing.PNGDataWithProperties({{kQntCropExportedFile, true},
                                                  {kVRExportPropertiesResolution, 288},
                                                  {kQntPNGAlpha, true}}));
        ASSERT_FALSE(image.isNull());
        const QRectF painted =
            paintedArea(image.convertToFormat(QImage::Format_ARGB32), 4, source.topLeft());
        ASSERT_FALSE(painted.isNull());
        // Every side of the line is in the picture: it reaches half the line's width past the
        // outline, and no further than the picture's own edge.
        EXPECT_NEAR(painted.left(), outline.left() - half, 0.5);
        EXPECT_NEAR(painted.top(), outline.top() - half, 0.5);
        EXPECT_NEAR(painted.right(), outline.right() + half, 0.5);
        EXPECT_NEAR(painted.bottom(), outline.bottom() + half, 0.5);
    }
}

namespace {

QFont testFont(const char *family, double size, bool italic, bool bold = false)
{
    QFont font{QString::fromLatin1(family)};
    font.setPointSizeF(size);
    font.setItalic(italic);
    font.setBold(bold);
    return font;
}

// A free text in a box of its text's own size (the Text tool's), or of the size given.
VRObjectRef freeText(const QString &text, const QFont &font, QSizeF box = {}, double angle = 0)
{
    // Font and string are set before the natural size is read, because that size depends on both.
    auto shape = std::make_shared<VRTextShape>();
    shape->setString(text);
    shape->setFont(font);
    // An empty box takes the text block's natural size, as the Text tool does. A box that is given
    // is used as it is.
    if (box.isEmpty())
        box = shape->textBlock().naturalSize();
    // Every free text is centred on the same spot as the other cases and gets the given angle.
    shape->restoreGeometry({QPointF(200, 150), box, QSizeF(0, 0), angle, QPainterPath()});
    return shape;
}

} // namespace

// Whatever a text paints lies within its bounds, glyphs whole: the bounds hold the glyphs' ink
// as their fonts describe it, past the box where an italic leans out, a descender of the last
// line or an accent of the first reaches, the text is turned or longer than its box; for free
// texts, element and text-element labels, table cells, connector labels and a shape style's
// label. The box alone still answers a click.
TEST(TextBounds, EveryTextPaintsOnlyInsideItsBounds)
{
    // A 40-point italic font, shared by reference with the cases that lean furthest out of their
    // boxes.
    const QFont chancery = testFont("Z003", 40, true);
    const struct {
        const char *name;
        std::function<VRObjectRef()> make;
    } cases[] = {
        {"italic overhang", [&] { return freeText(QStringLiteral("fluffy jiffy"), chancery); }},
        {"italic serif",
         [] { return freeText(QStringLiteral("fjord Wolf"), testFont("DejaVu Serif", 30, true)); }},
        {"large size",
         [] {
             return freeText(QStringLiteral("Ag"), testFont("Liberation Sans", 144, false, true));
         }},
        {"descender on the last line",
         [] { return freeText(QStringLiteral("top\ngjpqy"), testFont("URW Bookman", 28, true)); }},
        {"accents on the first line",
         [] {
             return freeText(QString::fromUtf8("\xc3\x85\xc3\x89\xc3\x8e\nabc"),
                             testFont("Nimbus Roman", 28, true));
         }},
        {"turned", [&] { return freeText(QStringLiteral("fjord"), chancery, {}, 0.5); }},
        {"longer than its box",
         [] {
             // The 40 × 10 box is far smaller than this line at 14 pt, so the text runs past its
             // box.
             return freeText(QStringLiteral("a long line that runs on"),
                             testFont("DejaVu Sans", 14, false), QSizeF(40, 10));
         }},
        {"element label",
         [&] {
             auto contour = VRDrawableShape::shapeWithRect(QRectF(0, 0, 100, 60),
                                                           VRDrawableShape::unitOvalAtOrigin());
             contour->setStyle(VRStyle::styleWithFillColour(Qt::yellow, Qt::black, 1));
             auto element =
                 QntElement::createWithObjects({contour}, QStringLiteral("e"), QSizeF(100, 60));
             element->addTextShape();
             element->text()->setString(QStringLiteral("fluffy label"));
             element->text()->setFont(chancery);
             element->setLocation(QPointF(200, 150));
             return element;
         }},
        {"text element",
         [&] {
             auto text = std::make_shared<QntText>();
             text->text()->setString(QStringLiteral("jiffy"));
             text->text()->setFont(chancery);
             const QSizeF size = text->text()->textBlock().naturalSize();
             text->restoreGeometry({QPointF(200, 150), size, QSizeF(0, 0), 0.0, QPainterPath()});
             return text;
         }},
        {"table cell",
         [&] {
             // One row of two cells, and the text goes into the second one.
             auto table = QntElementTable::tableWithRows(1, 2, QSizeF(50, 24));
             table->setLocation(QPointF(200, 150));
             // With no grid line and no padding, the text sits right against the cell's edge.
             table->setGridLineWidth(0);
             auto cell = std::static_pointer_cast<QntTextCell>(table->cells().at(1));
             cell->setPaddings(0, 0);
             cell->setString(QStringLiteral("fjiffy"));
             cell->textAdornment()->setFont(chancery);
             return table;
         }},
        {"connector label",
         [&] {
             auto connector = std::make_shared<QntConnector>();
             connector->setEnds(QPointF(100, 150), QPointF(300, 150));
             // The label is given its text first, then its font is changed through the adornment.
             connector->setTextContent(QTextDocumentFragment::fromPlainText("fluffy"));
             connector->textAdornment()->setFont(chancery);
             return connector;
         }},
        {"second connector label",
         [&] {
             auto connector = std::make_shared<QntConnectorDoubleText>();
             connector->setEnds(QPointF(100, 150), QPointF(300, 150));
             VRTextBlock second;
             second.setPlainText(QStringLiteral("jiffy"));
             second.setFont(chancery);
             // Only the second label is set, so any ink comes from that label.
             connector->setSecondLabel(second);
             return connector;
         }},
        {"shape style label",
         [&] {
             auto shape = VRDrawableShape::shapeWithRect(QRectF(170, 140, 60, 20));
             auto look = VRStyle::styleWithFillColour(Qt::white, Qt::black, 1);
             auto label = std::make_shared<VRTextAdornment>();
             label->setLabel(QStringLiteral("fluffy jiffy"));
             label->setFont(chancery);
             // The label is a renderer in the shape's style, next to fill and stroke, not a
             // separate text object.
             look->addRenderer(label);
             shape->setStyle(look);
             return shape;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VRObjectRef object = c.make();
        const QRectF bounds = object->bounds();
        const QRectF painted = paintedAlone(*object);
        // Every case must paint something, or the check below would prove nothing.
        ASSERT_FALSE(painted.isNull());
        EXPECT_TRUE(bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted))
            << "paints " << describe(painted) << " beyond its bounds " << describe(bounds);
    }

    // A click beside the box, where only the italic's ink reaches, finds nothing, as before.
    const VRObjectRef text = cases[0].make();
    const QRectF box = text->logicalBounds();
    // The ink reaches more than 1.5 points past the box, so the point tested next is inside
    // bounds() but outside the box.
    ASSERT_GT(text->bounds().right(), box.right() + 1.5);
    EXPECT_FALSE(text->hitTest(QPointF(box.right() + 1.5, box.center().y())));
    EXPECT_TRUE(text->hitTest(box.center()));
}

TEST_F(Export, PngHoldsThePixelsTheDrawingPaintsAtThatScale)
{
    // What the view paints at the export's scale: the paper, then the layers that print,
    // antialiased, on a picture with room for every colour and transparency.
    const auto painted = [this](const QRectF &source, QSize pixels, bool paper) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(paper ? m_drawing->paperColour() : QColor(Qt::transparent));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(pixels.width() / source.width(), pixels.height() / source.height());
        painter.translate(-source.topLeft());
        m_drawing->render(painter, source, true, false);
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    const struct {
        const char *name;
        QVariantMap options;
        QColor paper;
        bool alpha;
    } cases[] = {
        {"72 dpi", {}, Qt::white, false},
        {"144 dpi", {{kVRExportPropertiesResolution, 144}}, Qt::white, false},
        {"333 pixels wide", {{kQntExportedWidth, 333}}, Qt::white, false},
        {"cropped", {{kQntCropExportedFile, true}}, Qt::white, false},
        {"tinted paper", {}, QColor(250, 240, 200), false},
        {"see-through paper", {}, QColor(250, 240, 200, 128), false},
        {"transparent", {{kQntPNGAlpha, true}}, Qt::white, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_drawing->setPaperColour(c.paper);
        QVariantMap options = c.options;
        // Alpha is inserted in every case, false included, so the options match the reference
        // picture exactly.
        options.insert(kQntPNGAlpha, c.alpha);
        const QImage png = decode(m_drawing->PNGDataWithProperties(options));
        // The pixel size the drawing reports must be the size of the PNG it writes.
        const QSize pixels = m_drawing->exportPixelSize(options);
        ASSERT_EQ(png.size(), pixels);
        // A cropped export covers the printable objects' bounds. Otherwise it covers the whole
        // drawing from the origin.
        const QRectF source = c.options.value(kQntCropExportedFile).toBool()
                                  ? m_drawing->printableObjectsBounds()
                                  : QRectF(QPointF(), m_drawing->drawingSize());
        // The paper is painted unless alpha is asked. The see-through case paints a paper with
        // alpha 128 into a picture without alpha.
        const QImage expected = painted(source, pixels, !c.alpha);
        const QImage actual = png.convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x)
                differing += expected.pixel(x, y) != actual.pixel(x, y);
        }
        // Not one pixel may differ: the PNG must be exactly what the drawing paints at that scale.
        EXPECT_EQ(differing, 0);
    }
}
