// Texts fit where they are drawn: an element's text keeps inside its contour, whatever the
// contour's shape, and a free text grows with its text while shapes are sized to theirs.
#include "framework/archive/VRArchiver.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRTextBlock.h"
#include "framework/model/VRTextShape.h"
#include "framework/notations/QntSvgPathData.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRTextAdornment.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextLayout>

#include <algorithm>

namespace {

// An element of the library's shape of that name: its contour's outline in its box.
std::shared_ptr<QntElement> libraryElement(const QString &shape, const QString &text,
                                           QSizeF *boxSize = nullptr)
{
    QFile file(QStringLiteral(QNT_TEST_DATA_DIR "/../../resources/notations/lib/shapes.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject shapes =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("shapes")).toObject();
    const QJsonObject record = shapes.value(shape).toObject();
    const QJsonArray box = record.value(QStringLiteral("box")).toArray();
    const QSizeF size(box.at(0).toDouble(), box.at(1).toDouble());
    if (boxSize)
        *boxSize = size;
    QPainterPath outline;
    for (const QJsonValue &part : record.value(QStringLiteral("parts")).toArray()) {
        if (part.toObject().value(QStringLiteral("id")).toString() == QLatin1String("contour")) {
            const auto parsed =
                QntSvgPathData::parse(part.toObject().value(QStringLiteral("d")).toString());
            EXPECT_TRUE(parsed.ok()) << shape.toStdString();
            if (parsed.ok())
                outline = *parsed;
        }
    }
    // Into the unit square about the origin.
    QTransform toUnit;
    toUnit.scale(1.0 / size.width(), 1.0 / size.height());
    toUnit.translate(-size.width() / 2.0, -size.height() / 2.0);
    auto contour = VRDrawableShape::shapeWithRect(QRectF(QPointF(0, 0), size), toUnit.map(outline));
    contour->setID(QStringLiteral("contour"));
    contour->setStyle(VRStyle::styleWithFillColour(Qt::white, Qt::black, 1));
    auto element = QntElement::createWithObjects({contour}, QStringLiteral("e"), size);
    element->addTextShape();
    element->text()->setString(text);
    element->setSize(size);
    element->setLocation(QPointF(200, 200));
    return element;
}

// The contour of an element as drawn, in drawing coordinates.
QPainterPath contourOf(const QntElement &element)
{
    return element.contourObject()->renderingPath();
}

class ScopedShapeAutosize
{
public:
    explicit ScopedShapeAutosize(bool on)
    {
        UserDefaults::standardUserDefaults().setBool(on, QntShapeAutosizeKey);
    }
    ~ScopedShapeAutosize()
    {
        UserDefaults::standardUserDefaults().removeObjectForKey(QntShapeAutosizeKey);
    }
    ScopedShapeAutosize(const ScopedShapeAutosize &) = delete;
    ScopedShapeAutosize &operator=(const ScopedShapeAutosize &) = delete;
};

// How many lines a text is laid out in at that width.
int lineCount(const VRTextBlock &block, double width)
{
    const double one = block.naturalSize(0).height();
    return int(std::lround(block.naturalSize(width).height() / one));
}

} // namespace

// Every shape of the library keeps its text inside its contour: the corners of the room its
// text is laid out in lie inside the outline it draws.
TEST(TextRoom, EveryLibraryShapeKeepsItsTextInsideItsContour)
{
    QFile file(QStringLiteral(QNT_TEST_DATA_DIR "/../../resources/notations/lib/shapes.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject shapes =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("shapes")).toObject();
    ASSERT_GT(shapes.size(), 40);
    int checked = 0;
    for (const QString &name : shapes.keys()) {
        // Lines, and shapes whose contour does not hold the box's middle (a lollipop's circle
        // beside its stick), put their text elsewhere.
        const QJsonArray parts =
            shapes.value(name).toObject().value(QStringLiteral("parts")).toArray();
        if (std::any_of(parts.begin(), parts.end(), [](const QJsonValue &part) {
                return part.toObject().value(QStringLiteral("id")).toString()
                           == QLatin1String("contour")
                       && part.toObject().value(QStringLiteral("line")).toBool();
            }))
            continue;
        SCOPED_TRACE(name.toStdString());
        const auto element = libraryElement(name, QStringLiteral("Text"));
        const std::optional<QRectF> frame = element->text()->textFrame();
        ASSERT_TRUE(frame);
        ASSERT_GT(frame->width(), 0.0);
        const QPainterPath contour = contourOf(*element);
        if (!contour.contains(element->location()))
            continue;
        ++checked;
        const QRectF inset = frame->adjusted(0.5, 0.5, -0.5, -0.5);
        for (const QPointF corner :
             {inset.topLeft(), inset.topRight(), inset.bottomLeft(), inset.bottomRight()})
            EXPECT_TRUE(contour.contains(corner))
                << "(" << corner.x() << ", " << corner.y() << ") of frame (" << frame->left()
                << ", " << frame->top() << ", " << frame->right() << ", " << frame->bottom() << ")";
    }
    EXPECT_GT(checked, 40);
}

// Four lines in a flow chart's document, not sized to its text, stay above its wavy foot; a
// decision keeps "available?" whole on a line wide enough for it.
TEST(TextRoom, DocumentAndDecisionGiveTheirTextRoomInsideThem)
{
    QSizeF box;
    const auto document =
        libraryElement(QStringLiteral("document"),
                       QStringLiteral("First line\nSecond line\nThird line\nFourth line"), &box);
    ASSERT_FALSE(document->autoSize());
    const QRectF frame = *document->text()->textFrame();
    // The highest point of the foot is about 62.3 of the box's 84 units down.
    EXPECT_LE(frame.bottom(), document->location().y() - box.height() / 2 + 62.4);
    EXPECT_LE(document->text()->textBlock().naturalSize(frame.width()).height(),
              frame.height() + 0.5);

    const auto decision = libraryElement(QStringLiteral("diamond"), QStringLiteral("available?"));
    const QRectF room = *decision->text()->textFrame();
    EXPECT_EQ(lineCount(decision->text()->textBlock(), room.width()), 1) << room.width();
}

// A free text set larger grows to hold it while shapes are sized to their text: as wide as its
// line, the words whole, its top where it was; undone with the change. Without the setting, or
// for a text that fits, the box stays as it is.
TEST(TextRoom, AFreeTextGrowsWithItsTextWhileShapesAreSizedToTheirs)
{
    for (const bool autosize : {true, false}) {
        SCOPED_TRACE(autosize);
        ScopedShapeAutosize setting(autosize);
        VRDrawing drawing;
        drawing.setDrawingSize(QSizeF(800, 600));
        auto text = std::make_shared<VRTextShape>();
        text->restoreGeometry(
            {QPointF(200, 100), QSizeF(120, 30), QSizeF(0, 0), 0.0, QPainterPath()});
        drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(text);
        text->setString(QStringLiteral("A larger text"));
        EXPECT_EQ(text->size(), QSizeF(120, 30));
        const double top = text->logicalBounds().top();

        drawing.undoManager()->beginUndoGrouping();
        text->setFontSize(36);
        drawing.undoManager()->endUndoGrouping();
        const VRTextBlock &block = text->textBlock();
        if (!autosize) {
            EXPECT_EQ(text->size(), QSizeF(120, 30));
            continue;
        }
        EXPECT_GE(text->size().width(), block.naturalSize(0).width());
        EXPECT_EQ(lineCount(block, text->textFrame()->width()), 1);
        EXPECT_GE(text->size().height(), block.naturalSize(text->size().width()).height());
        EXPECT_NEAR(text->logicalBounds().top(), top, 1e-6);
        EXPECT_NEAR(text->logicalBounds().center().x(), 200, 1e-6);
        drawing.undoManager()->undo();
        EXPECT_EQ(text->size(), QSizeF(120, 30));
        EXPECT_DOUBLE_EQ(text->fontSize(), 12);
    }
}

// Grown no wider than the drawing: a longer text then breaks between words, onto more lines.
TEST(TextRoom, AFreeTextGrowsNoWiderThanTheDrawing)
{
    ScopedShapeAutosize setting(true);
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(400, 300));
    auto text = std::make_shared<VRTextShape>();
    text->restoreGeometry({QPointF(100, 100), QSizeF(120, 30), QSizeF(0, 0), 0.0, QPainterPath()});
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(text);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(36);
    text->setFont(font);
    text->setString(QStringLiteral("A larger text that runs on past the paper"));
    EXPECT_NEAR(text->size().width(), 400, 1e-6);
    EXPECT_GE(text->logicalBounds().left(), 0.0);
    EXPECT_LE(text->logicalBounds().right(), 400.0 + 1e-6);
    const VRTextBlock &block = text->textBlock();
    EXPECT_GE(text->size().height(), block.naturalSize(400).height());
    // Lines broken between words only: as many as when words are never broken.
    QTextLayout layout(block.plainText(), VRTextAdornment::drawingFont(block.font()));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int words = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(400);
        ++words;
    }
    layout.endLayout();
    EXPECT_GT(words, 1);
    EXPECT_EQ(lineCount(block, 400), words);
}

// A document keeps a text's size in points: written as it was set, read back unchanged, and
// its box read as stored even where the text is larger than the box.
TEST(TextRoom, AStoredTextReadsAtItsSizeInItsBox)
{
    ScopedShapeAutosize setting(true);
    VRDrawing drawing;
    drawing.setDrawingSize(QSizeF(400, 300));
    drawing.undoManager()->disableUndoRegistration();
    auto text = std::make_shared<VRTextShape>();
    text->restoreGeometry({QPointF(100, 100), QSizeF(60, 20), QSizeF(0, 0), 0.0, QPainterPath()});
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(text);
    text->setString(QStringLiteral("Twelve and a half points"));
    const QSizeF grown = text->size();
    EXPECT_GT(grown.width(), 60);
    QByteArray data = VRArchiver::documentData(drawing);
    // A size stored as another program version wrote it, with a box it does not fill.
    data.replace("\"size\":12", "\"size\":12.5");
    ASSERT_TRUE(data.contains("\"size\":12.5"));
    auto read = VRArchiver::drawingFromData(data);
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    const auto objects = read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects();
    ASSERT_EQ(objects.size(), 1);
    const auto &back = static_cast<const VRTextShape &>(*objects.first());
    EXPECT_DOUBLE_EQ(back.fontSize(), 12.5);
    EXPECT_EQ(back.size(), grown);
    EXPECT_TRUE(VRArchiver::documentData(*read.value()).contains("\"size\":12.5"));
}
