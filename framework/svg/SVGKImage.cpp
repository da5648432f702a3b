// SVGKImage: reading the picture into its tree of nodes, and the walk that turns the tree into
// drawing objects, handing each kind of node to the part of the reader that makes it.

#include "framework/svg/SVGKImage.h"

#include "framework/svg/SVGKImageDetail.h"

#include <QXmlStreamReader>

namespace SVGKImageDetail {

// Commas and white space between numbers; made once, as compiling it costs more than a split.
const QRegularExpression &separators()
{
    // Compiled once, on the first call, and shared by every caller after that. Runs of commas and
    // white space count as one break, so "0, 0  100 50" splits into four parts.
    static const QRegularExpression separator(QStringLiteral("[,\\s]+"));
    return separator;
}

// The diagram-kind flags are set before the walk because the walk reads m_flowchart, m_namedEdges
// and m_sequence to decide what a group becomes.
void Builder::build(QPointF origin)
{
    // Flowcharts have nodes and edges; other diagrams come through as what they draw.
    m_flowchart = m_root.attribute(QStringLiteral("aria-roledescription"))
                      .startsWith(QLatin1String("flowchart"))
                  || m_root.hasClass(QStringLiteral("flowchart"));
    // The origin translation is applied last. The view box's corner is moved to zero first. For
    // example, with viewBox "-8 -8 200 100" and origin (10,20), the point (-8,-8) lands on
    // (10,20).
    QTransform base;
    base.translate(origin.x(), origin.y());
    const QString viewBox = m_root.attribute(QStringLiteral("viewBox"));
    const QStringList v = viewBox.split(separators(), Qt::SkipEmptyParts);
    // Only the view box's corner is used, never its width or height. A view box that does not have
    // exactly four numbers leaves just the origin shift.
    if (v.size() == 4)
        base = QTransform::fromTranslate(-v.at(0).toDouble(), -v.at(1).toDouble()) * base;
    // Edge labels are gathered before the walk because the walk skips label groups and draws each
    // one with its edge.
    collectEdgeLabels(m_root, base, Paint());
    m_namedEdges = hasNamedEdges(m_root);
    m_classes = m_root.attribute(QStringLiteral("aria-roledescription")).startsWith(u"class");
    // Only an exact "sequence" role gathers the sequence pieces here.
    if (m_root.attribute(QStringLiteral("aria-roledescription")) == QLatin1String("sequence"))
        collectSequence(base);
    walk(m_root, base, Paint());
    // Containment is worked out only after the walk, once every object exists.
    if (m_sequence) {
        holdFramesContents();
    } else {
        keepSharedPairsApart();
        holdContainersContents();
    }
}

// The first case that matches takes the node. Only plain groups fall through to the child loop at
// the end.
void Builder::walk(const Node &node, const QTransform &parent, const Paint &inherited)
{
    // Character nodes have no tag, so loose text is skipped here. Text is read only through its
    // text element.
    if (node.tag.isEmpty() || isSkippedTag(node.tag))
        return;
    if (node.tag == QLatin1String("foreignObject"))
        return addForeignText(node, parent, inherited);
    if ((m_flowchart || m_namedEdges) && node.tag == QLatin1String("g")
        && (node.hasClass(QStringLiteral("edgeLabel"))
            || (m_namedEdges && node.hasClass(QStringLiteral("edgeTerminals")))))
        return; // drawn with its edge
    if (m_sequence && addSequencePiece(node, parent, inherited))
        return;
    const bool cluster = node.hasClass(QStringLiteral("cluster")) || isCompositeState(node);
    // A group becomes an element only in a flowchart, or where the page named it with
    // data-qnt-name.
    if (node.tag == QLatin1String("g") && (node.hasClass(QStringLiteral("node")) || cluster)
        && (m_flowchart || node.has(u"data-qnt-name")))
        return addElement(node, parent, inherited, cluster);
    if (node.tag == QLatin1String("text")) {
        QList<TextInfo> texts;
        collectTextList(node, parent, inherited, texts);
        for (const TextInfo &info : std::as_const(texts))
            addText(info);
        return;
    }
    Paint paint;
    // When computeStyle answers false, the node and everything under it are dropped.
    if (!computeStyle(node, inherited, paint))
        return;
    // Children receive this node's transform and paint, so both are inherited down the tree.
    const QTransform ctm = transformOf(node, parent);
    if (isShapeTag(node.tag)) {
        if (isEdge(node))
            return addEdge(node, ctm, paint);
        for (const VRObjectRef &shape : plainShape(node, ctm, paint))
            m_layer.addObject(shape);
        return;
    }
    for (const auto &child : node.children)
        walk(*child, ctm, paint);
}

} // namespace SVGKImageDetail

using SVGKImageDetail::Builder;

SVGKImage::SVGKImage() = default;
SVGKImage::~SVGKImage() = default;

VRResult<std::shared_ptr<SVGKImage>> SVGKImage::imageWithData(const QByteArray &data)
{
    auto fail = [](const QString &why) -> VRResult<std::shared_ptr<SVGKImage>> {
        return VRError{why};
    };
    // The size is checked before any parsing. The message shows the limit in megabytes (64).
    if (data.size() > kMaxBytes)
        return fail(QStringLiteral("the picture is larger than %1 MB").arg(kMaxBytes >> 20));
    QXmlStreamReader reader(data);
    // Element and attribute names repeat: the first few dozen are made once and shared.
    std::vector<QString> names;
    // Repeated names return a copy of the stored string. The list is capped at 64 entries, which
    // keeps its linear search short; names beyond that are made fresh each time.
    const auto shared = [&names](QStringView name) {
        for (const QString &known : names) {
            if (known == name)
                return known;
        }
        if (names.size() >= 64)
            return name.toString();
        names.push_back(name.toString());
        return names.back();
    };
    auto root = std::make_unique<Node>();
    Node *current = root.get();
    int depth = 0;
    int count = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The svg element itself is depth 1, so a 201st nested level fails.
            if (++depth > kMaxDepth)
                return fail(QStringLiteral("the picture is nested too deeply"));
            // The same count also grows for each characters token, so the limit covers elements
            // and text runs together.
            if (++count > kMaxElements)
                return fail(QStringLiteral("the picture has too many elements"));
            auto node = std::make_unique<Node>();
            node->tag = shared(reader.name());
            const QXmlStreamAttributes attributes = reader.attributes();
            node->attributes.reserve(attributes.size());
            for (const QXmlStreamAttribute &a : attributes) {
                const QString name = shared(a.qualifiedName());
                // A repeated qualified name overwrites the earlier value, so each name has one
                // entry.
                auto same =
                    std::find_if(node->attributes.begin(), node->attributes.end(),
                                 [&name](const auto &known) { return known.first == name; });
                if (same != node->attributes.end())
                    same->second = a.value().toString();
                else
                    node->attributes.emplace_back(name, a.value().toString());
            }
            // Classes are split on spaces only.
            node->classes = node->attribute(QStringLiteral("class"))
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            node->parent = current;
            Node *raw = node.get();
            current->children.push_back(std::move(node));
            current = raw;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            // An unmatched end leaves current at the placeholder root instead of a null pointer.
            current = current->parent ? current->parent : current;
        } else if (token == QXmlStreamReader::Characters && depth > 0) {
            if (++count > kMaxElements)
                return fail(QStringLiteral("the picture has too many elements"));
            auto text = std::make_unique<Node>();
            text->text = reader.text().toString();
            text->parent = current;
            current->children.push_back(std::move(text));
        }
    }
    if (reader.hasError())
        return fail(QStringLiteral("the picture is not well-formed XML: %1 (line %2)")
                        .arg(reader.errorString())
                        .arg(reader.lineNumber()));
    // The placeholder root must hold exactly one child, and that child must be svg.
    if (root->children.size() != 1 || root->children.front()->tag != QLatin1String("svg"))
        return fail(QStringLiteral("the picture is not an SVG document"));
    // The constructor is private, so make_shared cannot be used here.
    auto image = std::shared_ptr<SVGKImage>(new SVGKImage);
    std::unique_ptr<Node> svg = std::move(root->children.front());
    // The placeholder root is destroyed at return, so the svg node's pointer to it is cleared
    // first.
    svg->parent = nullptr;
    image->m_root = std::move(svg);
    return image;
}

// Each call builds a fresh layer from the unchanged tree, so repeated calls give independent
// copies.
std::unique_ptr<VRObjectOwnerLayer> SVGKImage::newVRTree(QPointF origin) const
{
    auto layer = std::make_unique<VRObjectOwnerLayer>();
    Builder builder(*m_root, *layer);
    builder.build(origin);
    return layer;
}
