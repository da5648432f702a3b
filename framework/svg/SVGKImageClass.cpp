// SVGKImage: class diagrams: a class's name, annotation, attributes and operations, and a
// relation's multiplicities near its ends with its name between them.

#include "framework/svg/SVGKImageDetail.h"

#include "framework/model/QntConnectorDoubleText.h"

#include <algorithm>

namespace {

// How far from an end of a relation its arrowhead reaches, with a little room after it.
constexpr double kArrowheadReach = 16.0;
// The room kept between a relation's labels.
constexpr double kLabelGap = 2.0;

} // namespace

namespace SVGKImageDetail {

// A class: its name is the element's text at the top, its annotation, attributes and
// operations are texts of its own where the picture has them. False for a node that is no
// class.
bool Builder::addClassTexts(const Node &node, const QTransform &ctm, const Paint &paint,
                            VRObjectList &parts, TextInfo &info, std::optional<double> &top)
{
    const Node *title = childWithClass(node, QStringLiteral("label-group"));
    if (!title)
        return false;
    collectTexts(*title, ctm, paint, info);
    if (!info.rows.isEmpty())
        top = textTop(info);
    for (const auto &child : node.children) {
        if (child.get() == title || child->tag != QLatin1String("g")
            || !child->hasClass(QStringLiteral("text")))
            continue;
        QList<TextInfo> rows;
        collectTextList(*child, ctm, paint, rows);
        for (const TextInfo &row : std::as_const(rows)) {
            if (auto text = makeText(row))
                parts.append(text);
        }
    }
    return true;
}

// A class relation's multiplicities sit near its ends, as two labels of their own: such a
// relation is a connector with two labels; null for an edge without multiplicities.
std::shared_ptr<QntConnector> Builder::relationWithEnds(const Node &node)
{
    if (node.attribute(QStringLiteral("data-qnt-start-label")).isEmpty()
        && node.attribute(QStringLiteral("data-qnt-end-label")).isEmpty())
        return nullptr;
    return std::make_shared<QntConnectorDoubleText>();
}

// Puts a relation's multiplicities on its two labels, near its ends, and its own name in the
// middle of its line.
void Builder::labelRelationEnds(QntConnector &connector, const Node &node, const QString &id,
                                const Paint &paint)
{
    const QString startLabel = node.attribute(QStringLiteral("data-qnt-start-label"));
    const QString endLabel = node.attribute(QStringLiteral("data-qnt-end-label"));
    const auto label = m_edgeLabels.constFind(id);
    auto &both = static_cast<QntConnectorDoubleText &>(connector);
    const Paint &look = label != m_edgeLabels.constEnd() ? label->second.paint : paint;
    both.setLabel(labelBlock(connector.label(), startLabel, look));
    both.setSecondLabel(labelBlock(both.secondLabel(), endLabel, look));
    // Near the ends, off the line: past the arrowhead and half the label from each end, as
    // the picture draws them, and as far along the line as that is when the ends move.
    // The relation's own name goes in the middle of its line, and with it wherever it goes.
    if (!id.isEmpty() && label != m_edgeLabels.constEnd())
        both.setMiddleLabel(labelBlock(both.middleLabel(), label->first, label->second.paint));
    const QSizeF start = both.label().naturalSize(0), end = both.secondLabel().naturalSize(0);
    const QSizeF name = both.middleLabel().isEmpty() ? QSizeF() : both.middleLabel().naturalSize(0);
    const QLineF line(connector.startEndPoint()->location(), connector.endEndPoint()->location());
    const double length = line.length();
    // How far a label reaches along the line and across it.
    const double dx = length > 0 ? std::abs(line.dx()) / length : 1.0;
    const double dy = length > 0 ? std::abs(line.dy()) / length : 0.0;
    const auto alongOf = [dx, dy](QSizeF size) { return dx * size.width() + dy * size.height(); };
    const auto acrossOf = [dx, dy](QSizeF size) { return dy * size.width() + dx * size.height(); };
    // Counted in points from each label's own end, so that it stays there when a class moves.
    double along = kArrowheadReach + std::max(alongOf(start), alongOf(end)) / 2;
    // On a short line the two stay clear of each other.
    along = std::min(along, (length - (alongOf(start) + alongOf(end)) / 2 - kLabelGap) / 2);
    QntConnector::LabelSettings settings = connector.labelSettings();
    settings.layoutMode = 1;
    settings.fromEnds = true;
    settings.x = std::clamp(along, 0.05 * length, 0.4 * length);
    // Beside the line, clear of the name on it.
    settings.y = -(std::max(acrossOf(start), acrossOf(end)) / 2 + kLabelGap
                   + std::max(acrossOf(name) / 2, 4.0));
    connector.setLabelSettings(settings);
}

} // namespace SVGKImageDetail
