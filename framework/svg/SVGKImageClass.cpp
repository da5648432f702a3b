// SVGKImage: class diagrams: a class's name, annotation, attributes and operations, and a
// relation's multiplicities near its ends.

#include "framework/svg/SVGKImageDetail.h"

#include "framework/model/QntConnectorDoubleText.h"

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

// Puts a relation's multiplicities on its two labels, near its ends; its own name stays a text
// where the picture has it.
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
    // Near the ends, off the line.
    connector.setLayoutMode(1);
    connector.setTextXOffset(-0.4);
    connector.setTextYOffset(-10);
    // The relation's own name stays where the picture has it.
    if (!id.isEmpty() && label != m_edgeLabels.constEnd())
        addText(label->second);
}

} // namespace SVGKImageDetail
