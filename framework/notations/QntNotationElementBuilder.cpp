/*
 * Turns a source description of an element into a prototype drawing object. The class name decides
 * the builder: lines and decorated separators, element arrows, tables, or groups of shapes made
 * from path parts. Colours are indices into the chosen scheme's fill, stroke and text lists, and
 * those indices are also stored on the object under the QntScheme keys. elementData encodes the
 * built object and refuses it unless it decodes again, and iconData renders it through renderImage
 * into a 64 by 64 PNG. shapeFromPath maps each part path onto a unit square centred on the origin.
 */
#include "framework/notations/QntNotationElementBuilder.h"

#include "framework/notations/QntNotationArchive.h"
#include "framework/archive/VRArchiver.h"
#include "framework/model/QntDecoratedSeparator.h"
#include "framework/styles/QntPathDecorator.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntFreeConnector.h"
#include "framework/model/QntText.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/QntUMLSequenceElement.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/styles/VRStyle.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace {

const QntNotationSource::Scheme *schemeWithId(const QntNotationSource &notation, qint64 id)
{
    // An unmatched id falls back to the first scheme. The result is null only when the notation
    // has no schemes at all.
    for (const auto &scheme : notation.schemes) {
        if (scheme.id == id)
            return &scheme;
    }
    return notation.schemes.isEmpty() ? nullptr : &notation.schemes.first();
}

QColor itemColour(const QList<QntNotationSource::ColourItem> &items, int index)
{
    // An out-of-range index, including a negative one, gives an invalid QColor. Alpha is applied
    // only to a valid colour, because QColor::fromString can fail.
    if (index < 0 || index >= items.size())
        return {};
    QColor colour = QColor::fromString(items.at(index).colour);
    if (colour.isValid())
        colour.setAlphaF(float(items.at(index).alpha));
    return colour;
}

VRStyleRef partStyle(const QntNotationSource::Part &part, const QntNotationSource::Scheme &scheme)
{
    // The part's fill and stroke are indices into the scheme's lists, and strokeWidth is passed
    // through unchanged. A dash is attached only when the style actually has a stroke.
    VRStyleRef style =
        VRStyle::styleWithFillColour(itemColour(scheme.fill, part.fill),
                                     itemColour(scheme.stroke, part.stroke), part.strokeWidth);
    if (!part.dash.isEmpty() && style->stroke())
        style->stroke()->setDash(VRStrokeDash::create(part.dash));
    return style;
}

void setCommonMetadata(VRDrawableObject &object, const QntNotationSource::Element &element)
{
    // The ID is written even when it is empty. Tooltip, title and Kind are written only when they
    // are nonempty, and every object built here is marked as a prototype.
    object.setString(element.id, QStringLiteral("ID"));
    if (!element.tooltip.isEmpty())
        object.setString(element.tooltip, QStringLiteral("tooltip"));
    if (!element.title.isEmpty())
        object.setString(element.title, QStringLiteral("title"));
    if (!element.kind.isEmpty())
        object.setString(element.kind, QStringLiteral("Kind"));
    object.setIsPrototype(true);
}

VRObjectRef buildLine(const QntNotationSource::Element &element,
                      const QntNotationSource::Scheme &scheme)
{
    std::shared_ptr<QntFreeConnector> line;
    // Only the exact name QntDecoratedSeparator gets the subclass; any other name becomes a plain
    // QntFreeConnector.
    if (element.className == QLatin1String("QntDecoratedSeparator"))
        line = std::make_shared<QntDecoratedSeparator>();
    else
        line = std::make_shared<QntFreeConnector>();
    // The line runs horizontally through the vertical middle of the element box. For example, a
    // size of 100 x 20 gives ends (0, 10) and (100, 10).
    const double y = element.size.height() / 2;
    line->setEnds(QPointF(0, y), QPointF(element.size.width(), y));
    if (!element.parts.isEmpty()) {
        // Only the first part styles the line. Its stroke index is recorded only when it is
        // non-negative.
        line->setStyle(partStyle(element.parts.first(), scheme));
        if (element.parts.first().stroke >= 0)
            line->setIntValue(element.parts.first().stroke, QStringLiteral("QntSchemeStroke"));
    }
    if (line->isKindOf<QntDecoratedSeparator>() && line->style()) {
        // The decoration repeated along the line: a small diamond in the scheme's accent.
        QPainterPath diamond;
        // The vertices sit at the midpoints of the edges of a 10 x 10 box. That box matches the
        // motif size given below.
        diamond.moveTo(5, 0);
        diamond.lineTo(10, 5);
        diamond.lineTo(5, 10);
        diamond.lineTo(0, 5);
        diamond.closeSubpath();
        QntNotationSource::Part look;
        look.path = diamond;
        // The motif uses fill index 2 and stroke index 1 of the same scheme, whatever the line's
        // own part says.
        look.fill = 2;
        look.stroke = 1;
        look.strokeWidth = 1.0;
        auto shape = QntNotationElementBuilder::shapeFromPath(look.path);
        shape->setID(QStringLiteral("contour"));
        shape->setStyle(partStyle(look, scheme));
        auto motif = QntElement::createWithObjects({shape}, element.id + QStringLiteral("Motif"),
                                                   QSizeF(10, 10));
        auto decorator = std::make_shared<QntPathDecorator>(motif);
        decorator->setInterval(24.0);
        line->style()->addRenderer(decorator);
    }
    // This runs after the decorator renderer has been added, so the refreshed style includes it.
    line->updateStyle();
    setCommonMetadata(*line, element);
    return line;
}

VRObjectRef buildElementArrow(const QntNotationSource::Element &element,
                              const QntNotationSource::Scheme &scheme)
{
    auto arrow = std::make_shared<QntElementArrow>();
    // A negative direction means no direction and becomes 3. Direction 3 falls to the default
    // branch below, a line from (0, 0) to (length, 0).
    arrow->setDirection(element.direction < 0 ? 3 : element.direction);
    const bool vertical = arrow->isVertical();
    // Length is measured along the arrow's axis and thickness across it. For example, a vertical
    // 20 x 80 element gives length 80, thickness 20, and setThickness(10).
    const double length = vertical ? element.size.height() : element.size.width();
    const double thickness = vertical ? element.size.width() : element.size.height();
    QPointF start, end;
    // In these coordinates, 0 runs from y = length up to 0, and 1 and 4 run from 0 down to length.
    // Direction 2 runs from x = length back to 0, and every other value runs from 0 to length.
    switch (arrow->direction()) {
    case 0:
        start = QPointF(0, length);
        end = QPointF(0, 0);
        break;
    case 1:
    case 4:
        start = QPointF(0, 0);
        end = QPointF(0, length);
        break;
    case 2:
        start = QPointF(length, 0);
        end = QPointF(0, 0);
        break;
    default:
        start = QPointF(0, 0);
        end = QPointF(length, 0);
        break;
    }
    arrow->setEnds(start, end);
    arrow->setThickness(thickness / 2);
    // These defaults are fill 2, stroke 1 and width 1.5. They are replaced by a part with id
    // "contour"; the loop does not stop early, so the last such part wins.
    QntNotationSource::Part look;
    look.fill = 2;
    look.stroke = 1;
    look.strokeWidth = 1.5;
    for (const auto &part : element.parts) {
        if (part.id == QLatin1String("contour"))
            look = part;
    }
    arrow->setStyle(partStyle(look, scheme));
    if (look.fill >= 0)
        arrow->setIntValue(look.fill, QStringLiteral("QntSchemeFill"));
    if (look.stroke >= 0)
        arrow->setIntValue(look.stroke, QStringLiteral("QntSchemeStroke"));
    // prepare is called only after the ends, thickness and style are all set.
    arrow->prepare();
    setCommonMetadata(*arrow, element);
    return arrow;
}

std::shared_ptr<QntElement> makeElementOfClass(const QString &className)
{
    if (className == QLatin1String("QntText"))
        return std::make_shared<QntText>();
    if (className == QLatin1String("QntUMLSequenceElement"))
        return std::make_shared<QntUMLSequenceElement>();
    if (className == QLatin1String("QntElement"))
        return std::make_shared<QntElement>();
    // Any other name gives null, which buildElement reports as an unknown element class.
    return nullptr;
}

} // namespace

std::shared_ptr<VRDrawableShape> QntNotationElementBuilder::shapeFromPath(const QPainterPath &path)
{
    QRectF bounds = path.boundingRect();
    // Straight lines have no height (or width); give them a hair so the mapping stays finite.
    if (bounds.width() < 0.01)
        bounds.adjust(-0.5, 0, 0.5, 0);
    if (bounds.height() < 0.01)
        bounds.adjust(0, -0.5, 0, 0.5);
    // The last transform call applies first. For bounds (10, 20, 40 x 10), the point (50, 30)
    // becomes (40, 10), then is scaled to (1, 1), then shifted to (0.5, 0.5), the corner of the
    // square from -0.5 to 0.5.
    QTransform toUnit;
    toUnit.translate(-0.5, -0.5);
    toUnit.scale(1.0 / bounds.width(), 1.0 / bounds.height());
    toUnit.translate(-bounds.left(), -bounds.top());
    // The shape keeps the padded bounds as its rectangle, together with the normalised path.
    return VRDrawableShape::shapeWithRect(bounds, toUnit.map(path));
}

VRResult<VRObjectRef>
QntNotationElementBuilder::buildElement(const QntNotationSource::Element &element,
                                        const QntNotationSource &notation, qint64 schemeId,
                                        const QString &notationPath)
{
    auto fail = [](const QString &why) -> VRResult<VRObjectRef> { return VRError{why}; };
    const auto *scheme = schemeWithId(notation, schemeId);
    if (!scheme)
        return fail(QStringLiteral("the notation has no colour scheme"));
    // Lines and element arrows return here and so skip the size, location, text and sticky-spot
    // setup below. They still get their metadata inside their own builders.
    if (element.className == QLatin1String("QntFreeConnector")
        || element.className == QLatin1String("QntDecoratedSeparator"))
        return buildLine(element, *scheme);
    if (element.className == QLatin1String("QntElementArrow"))
        return buildElementArrow(element, *scheme);

    std::shared_ptr<QntElement> result;
    if (element.className == QLatin1String("QntElementTable")) {
        // Rows and columns default to 3 and are clamped to 1..50, so 0 becomes 1 and 80 becomes
        // 50. The element size is split evenly: 120 x 60 with 3 x 3 gives cells of 40 x 20.
        const int rows =
            std::clamp(int(element.extra.value(QStringLiteral("rows"), 3).toLongLong()), 1, 50);
        const int columns =
            std::clamp(int(element.extra.value(QStringLiteral("columns"), 3).toLongLong()), 1, 50);
        result = QntElementTable::tableWithRows(
            rows, columns, QSizeF(element.size.width() / columns, element.size.height() / rows));
        if (!result)
            return fail(QStringLiteral("the table cannot be made"));
        // tableWithRows is taken to return a QntElementTable, which this cast depends on.
        auto *table = static_cast<QntElementTable *>(result.get());
        table->setGridColor(itemColour(scheme->stroke, 0));
        // Cell texts row by row; a header row takes the body colour and a bold face.
        const QVariantList texts = element.extra.value(QStringLiteral("cells")).toList();
        const bool header = element.extra.value(QStringLiteral("header")).toBool();
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const auto cell = table->cellAt(row, column);
                if (!cell)
                    continue;
                const bool isHeader = header && row == 0;
                // The header row takes fill index 0 and every other row takes fill index 1. The
                // fill is applied even to cells that get no text.
                cell->fillWithColor(itemColour(scheme->fill, isHeader ? 0 : 1));
                // Texts are read row by row. In a table with 3 columns, row 1 column 2 takes text
                // 5, and cells past the end of the list keep their existing text.
                const int index = row * columns + column;
                if (index >= texts.size())
                    continue;
                VRTextBlock block = cell->textBlock();
                block.setPlainText(texts.at(index).toString());
                QFont font = block.font();
                font.setPointSizeF(11);
                font.setBold(isHeader);
                block.setFont(font);
                block.setColour(itemColour(scheme->text, 0));
                block.setAlignment(isHeader ? 2 : 0);
                cell->setTextBlock(block);
            }
        }
    } else {
        result = makeElementOfClass(element.className);
        if (!result)
            return fail(QStringLiteral("unknown element class %1").arg(element.className));
        VRObjectList parts;
        for (const auto &part : element.parts) {
            auto shape = QntNotationElementBuilder::shapeFromPath(part.path);
            // Each part becomes a normalised shape with its own style and ID. Its scheme indices
            // are stored only when they are non-negative.
            shape->setStyle(partStyle(part, *scheme));
            shape->setString(part.id, QStringLiteral("ID"));
            if (part.fill >= 0)
                shape->setIntValue(part.fill, QStringLiteral("QntSchemeFill"));
            if (part.stroke >= 0)
                shape->setIntValue(part.stroke, QStringLiteral("QntSchemeStroke"));
            parts.append(shape);
        }
        // With parts, the group is laid out in element.box. With no parts, an empty group spans
        // the element size from the origin.
        if (!parts.isEmpty())
            result->setGroupObjects(parts, element.box);
        else
            result->setGroupObjects({}, QRectF(QPointF(0, 0), element.size));
    }
    // The location is the centre of the size. For example, 100 x 40 gives (50, 20).
    result->setLocation(QPointF(element.size.width() / 2, element.size.height() / 2));
    result->setSize(element.size);
    result->setOriginalSize(element.size);
    result->setOriginalSizeWithoutScale(element.size);
    result->setNotationPath(notationPath);
    // A text shape is added only when the source has text. The text colour index is stored even if
    // no text shape results.
    if (element.text) {
        result->addTextShape();
        if (QntTextShape *text = result->text()) {
            QFont font = text->font();
            font.setPointSizeF(element.text->fontSize);
            font.setBold(element.text->bold);
            font.setItalic(element.text->italic);
            text->setFont(font);
            text->setAlignment(element.text->alignment);
            text->setString(element.text->string);
            text->setTextColour(itemColour(scheme->text, element.text->colour));
            VRTextBlock block = text->textBlock();
            block.setVerticalAlignment(element.text->verticalAlignment);
            text->setTextBlock(block);
        }
        result->setIntValue(element.text->colour, QStringLiteral("QntSchemeText"));
    }
    if (!element.stickySpots.isEmpty())
        result->setStickySpots(element.stickySpots);
    setCommonMetadata(*result, element);
    // Records the scheme; the colours above stay where the database cannot be read yet.
    result->replaceColorScheme(schemeId);
    return VRObjectRef(result);
}

VRResult<QByteArray>
QntNotationElementBuilder::elementData(const QntNotationSource::Element &element,
                                       const QntNotationSource &notation, qint64 schemeId,
                                       const QString &notationPath)
{
    const VRResult<VRObjectRef> object = buildElement(element, notation, schemeId, notationPath);
    // A build failure passes its message through unchanged.
    if (!object)
        return VRError{object.errorMessage()};
    const QByteArray data = QntNotationArchive::encodeElement(*object);
    // What the compiler writes must read back: a row nobody can read is refused here.
    if (data.isEmpty() || !QntNotationArchive::decodeElement(data, notationPath))
        return VRError{QStringLiteral("the element does not read back from its stored form")};
    return data;
}

QImage QntNotationElementBuilder::renderImage(const VRObjectRef &object, QSize size, int margin)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A null object or bounds with no area leaves the picture fully transparent.
    if (!object)
        return image;
    const QRectF bounds = object->bounds();
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return image;
    // The target is the picture less the margin on every side. The smaller ratio keeps the aspect:
    // for 64 x 64 with margin 4 the target is 56 x 56, and bounds of 112 x 28 give min(0.5, 2) =
    // 0.5.
    const QRectF target(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);
    const double scale =
        std::min(target.width() / bounds.width(), target.height() / bounds.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Applied in reverse to the drawing, these steps move the bounds centre to the origin, scale
    // it, and then place it at the target centre.
    painter.translate(target.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    object->render(painter);
    return image;
}

QByteArray QntNotationElementBuilder::iconData(const QntNotationSource::Element &element,
                                               const QntNotationSource &notation, qint64 schemeId,
                                               const QString &notationPath)
{
    const VRResult<VRObjectRef> object = buildElement(element, notation, schemeId, notationPath);
    // A build failure gives an empty byte array; the error message is dropped.
    if (!object)
        return {};
    const QImage image = renderImage(*object, QSize(64, 64), 4);
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is written into memory through a QBuffer over png.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
