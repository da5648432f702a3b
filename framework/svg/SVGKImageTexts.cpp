// SVGKImage: texts: rows read from text elements and their spans, free texts placed where the
// picture puts them, and the texts of elements.

#include "framework/svg/SVGKImageDetail.h"

#include "framework/styles/VRTextAdornment.h"

#include <QFontMetricsF>

#include <cmath>

namespace SVGKImageDetail {

namespace {

// Mermaid writes some characters of labels as entities that the picture keeps as text.
QString decodeLabelEntities(QString text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9a-fA-F]{1,6});"));
    QString out;
    qsizetype last = 0;
    auto it = numeric.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        bool ok = false;
        const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        else
            out += m.captured(0);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

} // namespace

// Every text below a node, as rows in picture coordinates.
void Builder::collectTexts(const Node &node, const QTransform &parent, const Paint &inherited,
                           TextInfo &info)
{
    Paint paint;
    if (!computeStyle(node, inherited, paint))
        return;
    const QTransform ctm = transformOf(node, parent);
    if (node.tag == QLatin1String("text")) {
        readText(node, ctm, paint, info);
        return;
    }
    for (const auto &child : node.children)
        collectTexts(*child, ctm, paint, info);
}

void Builder::readText(const Node &text, const QTransform &ctm, const Paint &paint, TextInfo &info)
{
    if (info.rows.isEmpty())
        info.paint = paint;
    const double fontSize = paint.fontSize;
    double x = number(text, "x");
    double y = number(text, "y");
    y += parseLength(text.attribute(QStringLiteral("dy")), fontSize, 0.0);
    x += parseLength(text.attribute(QStringLiteral("dx")), fontSize, 0.0);
    QString direct;
    bool hasRows = false;
    for (const auto &child : text.children) {
        if (child->tag.isEmpty()) {
            direct += child->text;
            continue;
        }
        if (child->tag != QLatin1String("tspan"))
            continue;
        Paint rowPaint;
        if (!computeStyle(*child, paint, rowPaint))
            continue;
        // A tspan with its own x, y or dy starts a row; its inner spans are words.
        double rx = x, ry = y;
        if (child->has(u"x"))
            rx = parseLength(child->attribute(QStringLiteral("x")), fontSize, x);
        if (child->has(u"y"))
            ry = parseLength(child->attribute(QStringLiteral("y")), fontSize, y);
        ry += parseLength(child->attribute(QStringLiteral("dy")), fontSize, 0.0);
        rx += parseLength(child->attribute(QStringLiteral("dx")), fontSize, 0.0);
        const QString content = decodeLabelEntities(allText(*child));
        if (content.trimmed().isEmpty())
            continue;
        // The first row's own style gives the colour (a sheet may colour the spans only).
        if (!hasRows && info.rows.isEmpty())
            info.paint = rowPaint;
        hasRows = true;
        info.rows.append({content, ctm.map(QPointF(rx, ry))});
        x = rx;
        y = ry;
    }
    if (!hasRows && !direct.trimmed().isEmpty())
        info.rows.append({decodeLabelEntities(direct.trimmed()), ctm.map(QPointF(x, y))});
}

QString Builder::allText(const Node &node)
{
    if (node.tag.isEmpty())
        return node.text;
    QString text;
    for (const auto &child : node.children)
        text += allText(*child);
    return text;
}

QFont Builder::fontFor(const Paint &paint) const
{
    QFont font(paint.fontFamily);
    // Picture units are CSS pixels, one to the drawing's unit: a text the picture draws
    // 16 pixels high is a 16 pt text.
    font.setPointSizeF(paint.fontSize);
    font.setBold(paint.bold);
    font.setItalic(paint.italic);
    return font;
}

int Builder::alignmentFor(const QString &anchor)
{
    if (anchor == QLatin1String("middle"))
        return 2;
    if (anchor == QLatin1String("end"))
        return 1;
    return 0;
}

// A connector's label of the text in the paint's font and colour, centred.
VRTextBlock Builder::labelBlock(VRTextBlock block, const QString &text, const Paint &paint) const
{
    block.setPlainText(text);
    block.setFont(fontFor(paint));
    const QColor colour = withAlpha(paint.fill, paint.fillOpacity);
    block.setColour(colour.isValid() ? colour : QColor(Qt::black));
    block.setAlignment(2);
    return block;
}

void Builder::setText(QntTextShape &text, const QString &string, const Paint &paint) const
{
    text.setFont(fontFor(paint));
    text.setString(string);
    text.setAlignment(2);
    const QColor colour = withAlpha(paint.fill, paint.fillOpacity * paint.opacity);
    text.setTextColour(colour.isValid() ? colour : QColor(Qt::black));
}

// Free text placed where the picture puts it: the row's anchor on the same side, the first
// baseline at the anchor's height.
void Builder::addText(const TextInfo &info)
{
    if (auto text = makeText(info))
        m_layer.addObject(text);
}

std::shared_ptr<QntText> Builder::makeText(const TextInfo &info) const
{
    if (info.rows.isEmpty())
        return nullptr;
    QStringList rows;
    for (const TextRow &row : info.rows)
        rows.append(row.text);
    const QString string = rows.join(QLatin1Char('\n'));
    auto text = std::make_shared<QntText>();
    text->addTextShape();
    QntTextShape *part = text->text();
    setText(*part, string, info.paint);
    const int alignment = alignmentFor(info.paint.anchor);
    part->setAlignment(alignment);
    VRTextBlock block = part->textBlock();
    block.setVerticalAlignment(0);
    part->setTextBlock(block);
    const QFontMetricsF metrics(VRTextAdornment::drawingFont(fontFor(info.paint)));
    const QSizeF natural = block.naturalSize();
    const double width = std::max(natural.width(), 1.0) + 2.0;
    const double height = std::max(natural.height(), metrics.height());
    const QPointF anchor = info.rows.first().anchor;
    double left = anchor.x();
    if (alignment == 2)
        left -= width / 2;
    else if (alignment == 1)
        left -= width;
    const double top = info.paint.centralBaseline
                           ? anchor.y() - (metrics.ascent() + metrics.descent()) / 2
                           : anchor.y() - metrics.ascent();
    const QRectF frame(left, top, width, height);
    text->setPaddingMode(1);
    text->setPaddingLeftRight(0);
    text->setPaddingTopBottom(0);
    text->setGroupObjects({}, QRectF(QPointF(0, 0), frame.size()));
    text->setLocation(frame.center());
    text->setSize(frame.size());
    text->setOriginalSize(frame.size());
    return text;
}

// Where the first row of a text starts, as its top: on its baseline, or its middle.
double Builder::textTop(const TextInfo &info) const
{
    const QFontMetricsF metrics(VRTextAdornment::drawingFont(fontFor(info.paint)));
    const double y = info.rows.first().anchor.y();
    return info.paint.centralBaseline ? y - (metrics.ascent() + metrics.descent()) / 2
                                      : y - metrics.ascent();
}

// Puts an element's text at the top of its box, where the picture has its first row.
void Builder::placeTextAtTop(QntElement &element, double top, const QRectF &bounds)
{
    VRTextBlock block = element.text()->textBlock();
    block.setVerticalAlignment(0);
    element.text()->setTextBlock(block);
    element.setPaddingTopBottom(std::clamp(top - bounds.top(), 0.0, bounds.height() / 2));
}

// Every text below a node, one entry each.
void Builder::collectTextList(const Node &node, const QTransform &parent, const Paint &inherited,
                              QList<TextInfo> &list)
{
    Paint paint;
    if (!computeStyle(node, inherited, paint))
        return;
    const QTransform ctm = transformOf(node, parent);
    if (node.tag == QLatin1String("text")) {
        TextInfo info;
        readText(node, ctm, paint, info);
        if (!info.rows.isEmpty() && !paint.hidden)
            list.append(info);
        return;
    }
    for (const auto &child : node.children)
        collectTextList(*child, ctm, paint, list);
}

// HTML labels (when a diagram kind ignores the plain-label setting): their text only.
void Builder::addForeignText(const Node &node, const QTransform &parent, const Paint &inherited)
{
    Paint paint;
    if (!computeStyle(node, inherited, paint))
        return;
    const QTransform ctm = transformOf(node, parent);
    const QString content = allText(node).simplified();
    if (content.isEmpty())
        return;
    TextInfo info;
    info.paint = paint;
    info.paint.anchor = QStringLiteral("middle");
    const double x = number(node, "x") + number(node, "width") / 2;
    const double y =
        number(node, "y") + QFontMetricsF(VRTextAdornment::drawingFont(fontFor(paint))).ascent();
    info.rows.append({decodeLabelEntities(content), ctm.map(QPointF(x, y))});
    addText(info);
}

} // namespace SVGKImageDetail
