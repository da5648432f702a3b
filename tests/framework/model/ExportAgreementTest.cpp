// The PNG, SVG and PDF exports of a drawing show the same picture: the SVG rasterised by librsvg
// and the PDF by poppler are compared with the PNG, pixel by pixel after a slight blur.
#include "framework/ModelFixtures.h"
#include "common/GoldenPicture.h"
#include "common/QtChildProcess.h"

#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRTextShape.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <functional>
#include <ostream>

using namespace qnt::test;

namespace {

// Builds a style from a fill renderer and a stroke renderer, added in that order, and skips either
// one when it is null. The arrow path in styleDrawing passes no fill, so its style holds only the
// arrow stroke.
VRStyleRef fillAndStroke(const VRRendererRef &fill, const VRRendererRef &stroke)
{
    auto style = VRStyle::create();
    if (fill)
        style->addRenderer(fill);
    if (stroke)
        style->addRenderer(stroke);
    return style;
}

// Every gradient in these drawings has the same three colour stops: blue at the start, pale yellow
// halfway and red at the end. Shapes therefore differ only by gradient type and angle, so a
// mismatch between exports points at how that type or turn is written.
VRGradientRef gradient(int type, double degrees)
{
    auto g = VRGradient::create();
    g->setColorStops(
        {{0.0, QColor(30, 90, 200)}, {0.5, QColor(250, 250, 120)}, {1.0, QColor(200, 40, 60)}});
    g->setGradientType(type);
    g->setAngleInDegrees(degrees);
    return g;
}

std::shared_ptr<QntElement> element(QRectF frame, const QString &text, bool oval)
{
    // The contour is built at 100 × 60, the natural size handed to the element, and setSize then
    // rescales the element to the frame. setLocation takes the frame's centre, so the frame is the
    // element's rectangle on the drawing. For example, QRectF(30, 30, 260, 80) gives a 260 × 80
    // element centred at (160, 70).
    auto contour = VRDrawableShape::shapeWithRect(QRectF(0, 0, 100, 60),
                                                  oval ? VRDrawableShape::unitOvalAtOrigin()
                                                       : VRDrawableShape::unitRectAtOrigin());
    contour->setID(QStringLiteral("contour"));
    contour->setStyle(VRStyle::styleWithFillColour(QColor(220, 240, 255), QColor(20, 60, 120), 2));
    auto e = QntElement::createWithObjects({contour}, QStringLiteral("e"), QSizeF(100, 60));
    // The text shape is added before text() is used to set the string, and the size and location
    // come last.
    e->addTextShape();
    e->text()->setString(text);
    e->setSize(frame.size());
    e->setLocation(frame.center());
    return e;
}

// Each fixture starts from this: the grid is hidden, and undo registration is off so building the
// drawing records no undo steps.
std::unique_ptr<VRDrawing> emptyDrawing(QSizeF size)
{
    auto drawing = std::make_unique<VRDrawing>();
    drawing->setDrawingSize(size);
    drawing->gridLayer()->setVisible(false);
    drawing->undoManager()->disableUndoRegistration();
    return drawing;
}

// Texts of every kind: in shapes (one and two lines, left and centred, bold and italic),
// on a connector, free, and turned.
std::unique_ptr<VRDrawing> textDrawing()
{
    // The frames below keep a 30-point margin inside the 640 × 420 drawing, so nothing is cut off
    // at the picture's edge.
    auto drawing = emptyDrawing(QSizeF(640, 420));
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    auto title =
        element(QRectF(30, 30, 260, 80), QStringLiteral("Quarterly planning review"), false);
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPointSizeF(20);
    title->text()->setFont(big);
    auto twoLines = element(QRectF(330, 30, 260, 80),
                            QStringLiteral("First line of the title\nand its second line"), false);
    auto oval = element(QRectF(30, 160, 200, 90), QStringLiteral("Decision?"), true);
    QFont bold(QStringLiteral("Liberation Serif"));
    bold.setPointSizeF(16);
    bold.setBold(true);
    bold.setItalic(true);
    oval->text()->setFont(bold);
    auto target = element(QRectF(380, 170, 180, 70), QStringLiteral("Target in Helvetica"), false);
    // A family fontconfig answers with another one, of a named foundry.
    QFont helvetica(QStringLiteral("Helvetica"));
    helvetica.setPointSizeF(14);
    target->text()->setFont(helvetica);
    layer->addObjectsFromArray({title, twoLines, oval, target});

    // The connector is put on the layer and then attached to the oval and the target. It is routed
    // last, after its label text is set, so the route is taken with the label already in place.
    auto connector = std::make_shared<QntConnector>();
    connector->setStyle(VRStyle::styleWithFillColour(QColor(), QColor(20, 20, 20), 1.5));
    layer->addObject(connector);
    oval->connectToTargetElement(target.get(), connector);
    connector->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("yes, go on")));
    connector->routeOrthogonal();

    // Free text shapes get their geometry directly. The five values are a point, the size, a zero
    // size, the angle and an empty path.
    auto free = std::make_shared<VRTextShape>();
    free->restoreGeometry({QPointF(160, 330), QSizeF(260, 60), QSizeF(0, 0), 0.0, QPainterPath()});
    free->setString(QStringLiteral("A free text, left as typed\nwith a second line"));
    // The same kind of geometry as the free text, with angle 0.4, so a rotated text run is
    // exported.
    auto turned = std::make_shared<VRTextShape>();
    turned->restoreGeometry(
        {QPointF(500, 340), QSizeF(160, 40), QSizeF(0, 0), 0.4, QPainterPath()});
    turned->setString(QStringLiteral("Turned words"));
    layer->addObjectsFromArray({free, turned});
    return drawing;
}

// Fills and strokes: linear, radial and sweep gradients, dashes, arrowheads, a bezier path.
std::unique_ptr<VRDrawing> styleDrawing()
{
    auto drawing = emptyDrawing(QSizeF(640, 360));
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    // Shorthand used for every stroke below except the dashed one, which needs its own handle to
    // set a dash.
    const auto stroke = [](double width, QColor colour) {
        return VRStroke::strokeWithWidth(width, colour);
    };
    // Three shapes, one for each gradient type (linear, radial, sweep), each with its own angle
    // and stroke width, so each type is compared in every export.
    auto linear = VRDrawableShape::shapeWithRect(QRectF(30, 30, 160, 100));
    linear->setStyle(fillAndStroke(VRFill::fillWithGradient(gradient(VRGradient::Linear, 30)),
                                   stroke(2, Qt::black)));
    auto radial = VRDrawableShape::shapeWithRect(QRectF(230, 30, 140, 100),
                                                 VRDrawableShape::unitOvalAtOrigin());
    radial->setStyle(fillAndStroke(VRFill::fillWithGradient(gradient(VRGradient::Radial, 0)),
                                   stroke(1, QColor(80, 0, 0))));
    auto sweep = VRDrawableShape::shapeWithRect(QRectF(420, 30, 120, 120),
                                                VRDrawableShape::unitOvalAtOrigin());
    sweep->setStyle(fillAndStroke(VRFill::fillWithGradient(gradient(VRGradient::Sweep, 45)),
                                  stroke(3, QColor(0, 80, 0))));
    auto dashedStroke = stroke(3, QColor(120, 0, 160));
    // The dash pattern is 12 units drawn, then 6 left blank.
    dashedStroke->setDash(VRStrokeDash::create({12.0, 6.0}));
    auto dashed = VRDrawableShape::shapeWithRect(QRectF(30, 180, 180, 100));
    dashed->setStyle(fillAndStroke(VRFill::fillWithColour(QColor(250, 230, 200)), dashedStroke));

    // The two ends get different arrowhead values, so both the start head and the end head are
    // drawn and compared.
    auto arrows = std::make_shared<VRArrowStroke>();
    arrows->setWidth(3);
    arrows->setColour(QColor(0, 0, 0));
    arrows->setArrowHeadAtStart(3);
    arrows->setArrowHeadAtEnd(1);
    // A straight segment followed by a cubic curve, so the exports must agree on bezier output as
    // well as on lines.
    QPainterPath line;
    line.moveTo(260, 200);
    line.lineTo(420, 200);
    line.cubicTo(480, 200, 470, 320, 580, 300);
    auto path =
        std::static_pointer_cast<VRDrawablePath>(VRDrawablePath::drawablePathWithBezierPath(line));
    path->setStyle(fillAndStroke(nullptr, arrows));
    // The fill has alpha 120 and the stroke alpha 200. The rectangle spans x 120–320 and y
    // 230–320, which overlaps the dashed rectangle (x 30–210, y 180–280), so blending over another
    // shape is compared too.
    auto translucent = VRDrawableShape::shapeWithRect(QRectF(120, 230, 200, 90));
    translucent->setStyle(
        VRStyle::styleWithFillColour(QColor(0, 160, 120, 120), QColor(0, 60, 40, 200), 4));
    layer->addObjectsFromArray({linear, radial, sweep, dashed, path, translucent});
    return drawing;
}

// Gradients in turned shapes, and texts a reader lays out itself: right to left, in a label
// and free, and with combining marks.
std::unique_ptr<VRDrawing> turnedAndBidiDrawing()
{
    auto drawing = emptyDrawing(QSizeF(420, 300));
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    auto linear = VRDrawableShape::shapeWithRect(QRectF(30, 40, 180, 90));
    linear->setStyle(fillAndStroke(VRFill::fillWithGradient(gradient(VRGradient::Linear, 0)),
                                   VRStroke::strokeWithWidth(1, Qt::black)));
    // Rotated by 0.7 here and by −0.5 below, so each gradient must follow its shape's turn in
    // every export.
    linear->setAngle(0.7);
    auto radial = VRDrawableShape::shapeWithRect(QRectF(250, 30, 140, 80),
                                                 VRDrawableShape::unitOvalAtOrigin());
    radial->setStyle(fillAndStroke(VRFill::fillWithGradient(gradient(VRGradient::Radial, 0)),
                                   VRStroke::strokeWithWidth(1, Qt::black)));
    radial->setAngle(-0.5);
    // The label mixes Latin text and a right-to-left run in one line, in a font set explicitly
    // below.
    auto label = element(QRectF(220, 150, 180, 60), QStringLiteral("total ,שלום עולם"), false);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(18);
    label->text()->setFont(font);
    auto free = std::make_shared<VRTextShape>();
    free->restoreGeometry({QPointF(110, 250), QSizeF(200, 70), QSizeF(0, 0), 0.0, QPainterPath()});
    // Two lines: the mixed-direction run, then words spelt with combining accents after plain
    // letters rather than precomposed characters.
    free->setString(QStringLiteral("שלום עולם, total\nCre\u0300me bru\u0302le\u0301e"));
    free->setFont(font);
    layer->addObjectsFromArray({linear, radial, label, free});
    return drawing;
}

// The shared fixture with undo registration turned off, as emptyDrawing does for the others.
std::unique_ptr<VRDrawing> everyKindDrawing()
{
    auto drawing = drawingWithEveryKind();
    drawing->undoManager()->disableUndoRegistration();
    return drawing;
}

// One test parameter. name becomes the test's suffix and the file name of saved pictures. make
// builds a fresh drawing for each run.
struct Fixture {
    const char *name;
    std::function<std::unique_ptr<VRDrawing>()> make;
};

// gtest calls this to print a parameter in its messages. Without it, gtest would dump the struct's
// bytes.
void PrintTo(const Fixture &fixture, std::ostream *out)
{
    *out << fixture.name;
}

// Passed to differingPixels as the per-channel tolerance after blurring.
constexpr int kTolerance = 32;

// A 3 × 3 box blur: rasterisers smooth the edges of glyphs and shapes each their own way.
QImage blurred(const QImage &source)
{
    // Converting to ARGB32 lets each scan line be read directly as QRgb. The output is a new image
    // of the same size.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(image.size(), QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        auto *target = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                // Neighbours outside the image are clamped to the nearest edge row or column, so
                // every pixel averages exactly nine samples. At corner (0, 0), pixel (0, 0) counts
                // four times, (1, 0) and (0, 1) twice each, and (1, 1) once.
                const int yy = std::clamp(y + dy, 0, h - 1);
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(yy));
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb p = line[std::clamp(x + dx, 0, w - 1)];
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                    ++n;
                }
            }
            // Each channel, alpha included, is averaged on its own with integer division. A
            // uniform area keeps its exact value, and mixed areas round down.
            target[x] = qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
        }
    }
    return out;
}

class ExportAgreement : public testing::TestWithParam<Fixture>
{
protected:
    void SetUp() override
    {
        // Both rasterisers are required. A missing one is reported as a failure, not a skip, and
        // because the failure is fatal in SetUp the test body does not run.
        for (const char *tool : {"rsvg-convert", "pdftoppm"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_FAIL() << tool << " is missing: scripts/install-deps.sh installs it";
        }
        // Every exported file and every rasterised picture is written into this directory.
        ASSERT_TRUE(m_dir.isValid());
    }

    QString write(const QString &name, const QByteArray &data)
    {
        // Returns the path to hand to a command-line tool. A failed open is recorded but does not
        // stop the test.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // Compares a rasterised export with the PNG, keeping both pictures for a look.
    void expectAgrees(const QImage &png, const QImage &other, const QString &kind,
                      const QString &exported)
    {
        // A null image means the tool wrote no readable PNG. Equal sizes are required before
        // pixels can be compared one by one.
        ASSERT_FALSE(other.isNull()) << kind.toStdString();
        ASSERT_EQ(other.size(), png.size()) << kind.toStdString();
        const QString folder = picturesFolder(QStringLiteral("export-agreement"));
        // Saved pictures are named after the fixture, such as "texts", so runs of different
        // fixtures do not overwrite each other.
        const QString base = QDir(folder).filePath(QString::fromLatin1(GetParam().name));
        // Blurred twice, and 32 levels of a channel: glyphs hinted each rasteriser's own way,
        // and poppler's whole-pixel strokes, stay apart by up to about 30 levels after the
        // blur; a text at another size or place, or a shape drawn otherwise, by far more.
        const qint64 differing =
            differingPixels(blurred(blurred(png)), blurred(blurred(other)), kTolerance);
        // At most 0.5 % of the pixels may differ. For the 640 × 420 texts drawing that is 268 800
        // / 200 = 1344 pixels.
        const qint64 allowed = qint64(png.width()) * png.height() / 200;
        // Pictures are kept only when the check fails. The files written are the PNG, the
        // rasterised export as name.kind.png, and a copy of the export itself as name.kind.
        if (differing > allowed) {
            png.save(base + QStringLiteral(".png"));
            other.save(base + QStringLiteral(".") + kind + QStringLiteral(".png"));
            // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is
            // removed first.
            QFile::remove(base + QStringLiteral(".") + kind);
            QFile::copy(exported, base + QStringLiteral(".") + kind);
        }
        EXPECT_LE(differing, allowed) << kind.toStdString() << ": " << differing
                                      << " pixels differ; pictures in " << folder.toStdString();
    }

    // Temporary directory for the exports and their rasterisations, deleted with the test object.
    QTemporaryDir m_dir;
};

TEST_P(ExportAgreement, SvgAndPdfShowWhatThePngShows)
{
    const std::unique_ptr<VRDrawing> drawing = GetParam().make();
    // At 72 dpi one pixel is one point. The PNG's size then fixes rsvg-convert's width and height,
    // and pdftoppm at 72 dpi turns a page measured in points into a picture of the same size.
    const QVariantMap options{{kVRExportPropertiesResolution, 72}};
    QImage png;
    ASSERT_TRUE(png.loadFromData(drawing->PNGDataWithProperties(options), "PNG"));
    const QSize size = png.size();

    const QByteArray svgData = drawing->SVGDataWithProperties(options);
    ASSERT_FALSE(svgData.isEmpty());
    // foreignObject content is something an SVG rasteriser may skip or draw its own way, so the
    // SVG must do without it.
    EXPECT_FALSE(svgData.contains("foreignObject"));
    const QString svg = write(QStringLiteral("d.svg"), svgData);
    const QString fromSvg = m_dir.filePath(QStringLiteral("svg.png"));
    const QString rsvg =
        childOutput(QStringLiteral("rsvg-convert"),
                    {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                     QString::number(size.height()), QStringLiteral("-o"), fromSvg, svg});
    // Anything rsvg-convert prints, such as a warning, fails this check and is shown in the
    // message.
    EXPECT_TRUE(rsvg.trimmed().isEmpty()) << rsvg.toStdString();
    expectAgrees(png, QImage(fromSvg), QStringLiteral("svg"), svg);

    const QString pdf = write(QStringLiteral("d.pdf"), drawing->PDFDataWithProperties(options));
    const QString poppler =
        childOutput(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                     QStringLiteral("-singlefile"), pdf, m_dir.filePath(QStringLiteral("pdf"))});
    EXPECT_TRUE(poppler.trimmed().isEmpty()) << poppler.toStdString();
    expectAgrees(png, QImage(m_dir.filePath(QStringLiteral("pdf.png"))), QStringLiteral("pdf"),
                 pdf);
}

// The name generator appends each fixture's name, giving tests such as
// Drawings/ExportAgreement.SvgAndPdfShowWhatThePngShows/texts.
INSTANTIATE_TEST_SUITE_P(
    Drawings, ExportAgreement,
    testing::Values(Fixture{"texts", textDrawing}, Fixture{"turnedAndBidi", turnedAndBidiDrawing},
                    Fixture{"styles", styleDrawing}, Fixture{"everyKind", everyKindDrawing}),
    [](const testing::TestParamInfo<Fixture> &info) { return std::string(info.param.name); });

} // namespace
