/*
 * Lays out the elements of one drawing layer as a top-to-bottom directed graph with Graphviz's dot
 * engine, then moves the elements, resizes the subgraph boxes and reroutes the connectors to
 * match. The constructor reads the layer once. It maps each subgraph box to an element that stands
 * in for it, and builds a Graph of node sizes, edges and nested clusters, all numbered in the
 * layer's order. compute() runs computePlacement on that graph under a process-wide lock;
 * setPlacement supplies a placement directly instead. apply() checks the placement still fits the
 * objects, then moves them inside one undo group, grows the page, and attaches and routes every
 * connector.
 */
#include "framework/routing/VRAutomaticLayout.h"

#include "framework/archive/VRArchiveReader.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/undo/VRUndoManager.h"

#include <QHash>
#include <QLibrary>
#include <QLineF>
#include <QLoggingCategory>
#include <QPainterPath>

#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

// Category for the warning logged when dot fails.
Q_LOGGING_CATEGORY(lcLayout, "vr.layout")

const QString VRAutomaticLayout::kVertexDistanceKey = QStringLiteral("VertexDistance");
const QString VRAutomaticLayout::kLayerDistanceKey = QStringLiteral("LayerDistance");
const QString VRAutomaticLayout::kEdgeRoutingKey = QStringLiteral("EdgeRoutingsType");
const QString VRAutomaticLayout::kLayoutOffsetKey = QStringLiteral("LayoutOffset");

namespace {

// Graphviz keeps global state (its error level, its layout engines' statics): one at a time.
std::mutex &graphvizMutex()
{
    // A function-local static is initialised once, even under concurrent first calls, so every
    // caller locks the same mutex.
    static std::mutex mutex;
    return mutex;
}

// Graphviz, opened by the first layout rather than linked: a session that lays nothing out never
// maps it. Every function is set when loaded.
struct Graphviz {
// The function list is expanded twice. It first declares one pointer member per function, then
// resolves each by name from the library it is listed under, so adding a function takes one line
// here.
#define VR_GRAPHVIZ_FUNCTIONS(F)                                                                   \
    F(gvc, gvContext)                                                                              \
    F(gvc, gvLayout)                                                                               \
    F(gvc, gvFreeLayout)                                                                           \
    F(gvc, gvFreeContext)                                                                          \
    F(cgraph, agseterr)                                                                            \
    F(cgraph, agopen)                                                                              \
    F(cgraph, agclose)                                                                             \
    F(cgraph, agsafeset)                                                                           \
    F(cgraph, agattr)                                                                              \
    F(cgraph, agnode)                                                                              \
    F(cgraph, agedge)                                                                              \
    F(cgraph, agsubg)                                                                              \
    F(cgraph, agsubnode)                                                                           \
    F(cgraph, agxset)
// Each member has the exact pointer type of the gvc.h declaration, so calls through it are checked
// against the header's prototypes; it stays null until resolved.
#define VR_GRAPHVIZ_MEMBER(library, name) decltype(&::name) name = nullptr;
    VR_GRAPHVIZ_FUNCTIONS(VR_GRAPHVIZ_MEMBER)
#undef VR_GRAPHVIZ_MEMBER
    Agdesc_t *directed = nullptr;
    // True only when both libraries opened and every symbol, including Agdirected, resolved.
    bool loaded = false;
    QString error; // why it is not loaded

    // Opens the libraries once per process; thread-safe.
    static const Graphviz &shared()
    {
        // Built on the first call only: a failed load is kept and returned to every later caller,
        // never retried.
        static const Graphviz graphviz = [] {
            Graphviz api;
            // Kept loaded for the process: Graphviz's plugins stay registered with it.
            static QLibrary gvc(QStringLiteral("gvc"), 6);
            static QLibrary cgraph(QStringLiteral("cgraph"), 6);
            // On the first library that fails to open, the error is recorded and every pointer
            // stays null.
            for (QLibrary *library : {&gvc, &cgraph}) {
                if (!library->load()) {
                    api.error = library->errorString();
                    return api;
                }
            }
            // Casts the untyped address from QLibrary::resolve to the member's pointer type; only
            // the first missing symbol's message is kept.
            const auto resolve = [&api](QLibrary &library, auto &function, const char *name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                    library.resolve(name));
                if (!function && api.error.isEmpty())
                    api.error = library.errorString();
            };
// The name is stringised for the lookup and used as the member it fills.
#define VR_GRAPHVIZ_RESOLVE(library, name) resolve(library, api.name, #name);
            VR_GRAPHVIZ_FUNCTIONS(VR_GRAPHVIZ_RESOLVE)
#undef VR_GRAPHVIZ_RESOLVE
            api.directed = reinterpret_cast<Agdesc_t *>(cgraph.resolve("Agdirected"));
            if (!api.directed && api.error.isEmpty())
                api.error = cgraph.errorString();
            // A missing symbol anywhere leaves an error, so loaded is false unless every pointer
            // is set.
            api.loaded = api.error.isEmpty();
            return api;
        }();
        return graphviz;
    }
};
#undef VR_GRAPHVIZ_FUNCTIONS

const Graphviz &graphviz()
{
    return Graphviz::shared();
}

// Graphviz's C interface takes mutable strings it never changes.
char *gv(const char *text)
{
    return const_cast<char *>(text);
}

// Graphviz takes sizes and separations in inches, the diagram is in points at 72 per inch: 36
// points gives "0.5000".
QByteArray inches(double points)
{
    return QByteArray::number(points / 72.0, 'f', 4);
}

// Yields nothing when the key is absent, does not convert to a number, or converts to infinity or
// NaN, so parametersFrom keeps its default.
std::optional<double> numberIn(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Releases a Graphviz graph and its layout on every way out.
struct GraphvizSession {
    // Null when gvContext fails, which computePlacement checks before using it.
    GVC_t *context = nullptr;
    Agraph_t *graph = nullptr;
    // Set only after gvLayout succeeds, so gvFreeLayout is never called on a graph dot did not lay
    // out.
    bool laidOut = false;
    // The error level that was in force before the session, restored by the destructor.
    int savedErrorLevel = 0;

    // Must be made only when Graphviz is loaded, since every call goes through the resolved
    // pointers; agseterr returns the previous level, saved here.
    GraphvizSession()
    {
        // Warnings about the graph go nowhere; errors still reach the log through gvLayout's
        // result.
        savedErrorLevel = graphviz().agseterr(AGERR);
        context = graphviz().gvContext();
    }
    // Frees in reverse order of creation: layout, graph, context, then the error level, on any
    // return from computePlacement because the session is a local.
    ~GraphvizSession()
    {
        if (laidOut)
            graphviz().gvFreeLayout(context, graph);
        if (graph)
            graphviz().agclose(graph);
        if (context)
            graphviz().gvFreeContext(context);
        graphviz().agseterr(agerrlevel_t(savedErrorLevel));
    }
};

// apply moves an element by the difference between this centre and the centre dot gave it.
QPointF centreOf(const QntElement &element)
{
    return element.logicalBounds().center();
}

// The index of the element's sticky spot nearest to a point, -1 without spots.
int spotNear(const QntElement &element, QPointF point)
{
    const std::shared_ptr<QntStickySpot> spot = element.nearestStickySpot(point);
    return spot ? spot->index() : -1;
}

// which 0 is the start end, any other value the end end. Nothing is done without a spot, or when
// the end already sits on that element and spot with its sticky spot resolved.
void attachEnd(QntConnector &connector, int which, const std::shared_ptr<QntElement> &element,
               int spot)
{
    if (spot < 0)
        return;
    QntConnectorEndPoint *end = which == 0 ? connector.startEndPoint() : connector.endEndPoint();
    if (end->targetElement() == element && end->spotIndex() == spot && end->targetStickySpot())
        return;
    connector.reattachEnd(which, element, spot);
}

} // namespace

// Each value is taken only inside its range; distances must be above zero, the offset may be zero.
// The routing value is truncated, so 2.7 gives EdgeRouting(2).
VRAutomaticLayout::Parameters VRAutomaticLayout::parametersFrom(const QVariantMap &params)
{
    Parameters p;
    if (const auto v = numberIn(params, kVertexDistanceKey); v && *v > 0 && *v <= kMaximumDistance)
        p.vertexDistance = *v;
    if (const auto v = numberIn(params, kLayerDistanceKey); v && *v > 0 && *v <= kMaximumDistance)
        p.layerDistance = *v;
    if (const auto v = numberIn(params, kLayoutOffsetKey); v && *v >= 0 && *v <= kMaximumDistance)
        p.layoutOffset = *v;
    if (const auto v = numberIn(params, kEdgeRoutingKey); v && *v >= 0 && *v <= 3)
        p.edgeRouting = EdgeRouting(int(*v));
    return p;
}

// Builds a dot graph from the input, lays it out, and reads node centres, cluster boxes and
// optional curves back in points, with the origin at the top left and y growing downward.
VRResult<VRAutomaticLayout::Placement> VRAutomaticLayout::computePlacement(const Graph &input)
{
    // Checked before locking: when loading failed, the function pointers are null.
    if (!graphviz().loaded)
        return VRError{QStringLiteral("Graphviz is not available: %1").arg(graphviz().error)};
    // The lock is declared before the session, so the session's cleanup also runs while it is
    // held.
    std::lock_guard lock(graphvizMutex());
    GraphvizSession session;
    if (!session.context)
        return VRError{QStringLiteral("Graphviz could not be started.")};
    session.graph = graphviz().agopen(gv("layout"), *graphviz().directed, nullptr);
    if (!session.graph)
        return VRError{QStringLiteral("Graphviz could not make a graph.")};
    Agraph_t *g = session.graph;
    // Ranks run top to bottom, so an edge's tail is ranked above its head.
    graphviz().agsafeset(g, gv("rankdir"), gv("TB"), gv(""));
    graphviz().agsafeset(g, gv("nodesep"), gv(inches(input.parameters.vertexDistance).constData()),
                         gv(""));
    graphviz().agsafeset(g, gv("ranksep"), gv(inches(input.parameters.layerDistance).constData()),
                         gv(""));
    // Without curves dot skips its edge routing: our own router draws the connectors.
    graphviz().agsafeset(g, gv("splines"), gv(input.wantsEdgeCurves ? "spline" : ""), gv(""));
    // Defaults for all nodes: fixed-size boxes with no label, so dot uses exactly the width and
    // height set below rather than sizes from a label.
    graphviz().agattr(g, AGNODE, gv("shape"), gv("box"));
    graphviz().agattr(g, AGNODE, gv("fixedsize"), gv("true"));
    graphviz().agattr(g, AGNODE, gv("label"), gv(""));
    // The width and height attribute symbols are kept to set each node's own value with agxset.
    Agsym_t *width = graphviz().agattr(g, AGNODE, gv("width"), gv("1"));
    Agsym_t *height = graphviz().agattr(g, AGNODE, gv("height"), gv("1"));

    std::vector<Agnode_t *> nodes;
    nodes.reserve(input.nodeSizes.size());
    for (size_t i = 0; i < input.nodeSizes.size(); ++i) {
        // Node names n0, n1, … are unique, and nodes[i] is the node for nodeSizes[i].
        const QByteArray name = "n" + QByteArray::number(qulonglong(i));
        Agnode_t *n = graphviz().agnode(g, gv(name.constData()), 1);
        const QSizeF s = input.nodeSizes[i];
        // Sizes are clamped to at least one point, so a zero-sized element still gets a node:
        // width 0 gives "0.0139".
        graphviz().agxset(n, width, gv(inches(std::max(s.width(), 1.0)).constData()));
        graphviz().agxset(n, height, gv(inches(std::max(s.height(), 1.0)).constData()));
        nodes.push_back(n);
    }
    const int count = int(nodes.size());
    // Clusters, each inside its parent (listed before it); a node put into one is in its
    // parents too.
    std::vector<Agraph_t *> clusters;
    clusters.reserve(input.clusters.size());
    for (size_t k = 0; k < input.clusters.size(); ++k) {
        const Cluster &cluster = input.clusters[k];
        // A parent index must be earlier than the cluster itself, so clusters[parent] already
        // exists; -1 or a later index puts the cluster under the root graph.
        Agraph_t *parent = cluster.parent >= 0 && size_t(cluster.parent) < k
                               ? clusters[size_t(cluster.parent)]
                               : g;
        // The "cluster_" name prefix is what makes dot lay a subgraph out as a cluster with its
        // own box.
        const QByteArray name = "cluster_" + QByteArray::number(qulonglong(k));
        // A null sub, when its parent failed, is still recorded so clusters stays indexed like
        // input.clusters.
        Agraph_t *sub = parent ? graphviz().agsubg(parent, gv(name.constData()), 1) : nullptr;
        clusters.push_back(sub);
        if (!sub)
            continue;
        // A blank title as high as the cluster's keeps its room along the top: dot makes a
        // title's line 1.2 times its font size.
        if (cluster.titleHeight > 0) {
            graphviz().agsafeset(sub, gv("label"), gv(" "), gv(""));
            graphviz().agsafeset(
                sub, gv("fontsize"),
                gv(QByteArray::number(cluster.titleHeight / 1.2, 'f', 2).constData()), gv("14"));
        }
        // Members outside the node range are ignored.
        for (int member : cluster.members) {
            if (member >= 0 && member < count)
                graphviz().agsubnode(sub, nodes[size_t(member)], 1);
        }
    }
    std::vector<Agedge_t *> edges;
    edges.reserve(input.edges.size());
    for (const auto &[tail, head] : input.edges) {
        // Bad ends and self-loops are recorded as null, so edges, and the curves read from them,
        // stay indexed like input.edges.
        if (tail < 0 || head < 0 || tail >= count || head >= count || tail == head) {
            edges.push_back(nullptr);
            continue;
        }
        edges.push_back(graphviz().agedge(g, nodes[size_t(tail)], nodes[size_t(head)], nullptr, 1));
    }
    // gvLayout returns 0 on success.
    if (graphviz().gvLayout(session.context, g, "dot") != 0) {
        qCWarning(lcLayout) << "Graphviz dot failed to lay out" << count << "nodes";
        return VRError{QStringLiteral("Graphviz could not lay the diagram out.")};
    }
    session.laidOut = true;

    const boxf bb = GD_bb(g);
    // Dot's y grows upward. With a bounding box from (0,0) to (200,100), the dot point (50,80)
    // becomes (50,20).
    const auto flip = [&bb](pointf p) { return QPointF(p.x - bb.LL.x, bb.UR.y - p.y); };
    Placement placement;
    placement.size = QSizeF(bb.UR.x - bb.LL.x, bb.UR.y - bb.LL.y);
    placement.centres.reserve(nodes.size());
    for (Agnode_t *n : nodes)
        placement.centres.push_back(flip(ND_coord(n)));
    // A cluster that was never made gives an empty rectangle, which apply skips.
    for (Agraph_t *sub : clusters) {
        if (!sub) {
            placement.clusterBoxes.emplace_back();
            continue;
        }
        const boxf box = GD_bb(sub);
        // Flipping y swaps top and bottom, so dot's lower-left x with upper-right y becomes the
        // top-left corner.
        placement.clusterBoxes.push_back(
            QRectF(flip(pointf{box.LL.x, box.UR.y}), flip(pointf{box.UR.x, box.LL.y})));
    }
    // Curves is sized to every edge, leaving an empty list for edges dot did not route.
    if (input.wantsEdgeCurves) {
        placement.curves.resize(edges.size());
        for (size_t k = 0; k < edges.size(); ++k) {
            Agedge_t *e = edges[k];
            if (!e || !ED_spl(e))
                continue;
            const splines *spl = ED_spl(e);
            std::vector<QPointF> &points = placement.curves[k];
            // Each piece holds a start point and three points per cubic segment. Dropping each
            // later piece's first point keeps the list at one plus a multiple of three, which
            // apply relies on.
            for (int b = 0; b < spl->size; ++b) {
                const bezier &bz = spl->list[b];
                for (int i = 0; i < bz.size; ++i) {
                    if (b > 0 && i == 0)
                        continue; // the pieces of one edge join end to start
                    points.push_back(flip(bz.list[i]));
                }
            }
        }
    }
    return placement;
}

// Curved routing is the only case that asks dot for curves.
VRAutomaticLayout::VRAutomaticLayout(VRObjectDrawingLayer &layer)
    : m_layer(layer)
{
    m_graph.parameters = parametersFrom(layer.layoutParams());
    m_graph.wantsEdgeCurves = m_graph.parameters.edgeRouting == EdgeRouting::Curved;

    QHash<const QntElement *, std::shared_ptr<QntElement>> elements;
    std::vector<std::shared_ptr<QntConnector>> connectors;
    const VRObjectList available = layer.availableObjects();
    // Element arrows are not laid out as connectors.
    for (const VRObjectRef &o : available) {
        if (o->isKindOf<QntElement>())
            elements.insert(static_cast<const QntElement *>(o.get()),
                            std::static_pointer_cast<QntElement>(o));
        else if (o->isKindOf<QntConnector>() && !o->isKindOf<QntElementArrow>())
            connectors.push_back(std::static_pointer_cast<QntConnector>(o));
    }
    // True even without any connector; emptiness uses it to tell the two empty cases apart.
    m_hasElements = !elements.isEmpty();

    // Subgraph boxes: what each holds of the available elements, and where a connector to
    // the box goes in the graph (the first element it holds, or holds in an inner box).
    QHash<QString, const QntElement *> byUid;
    // The first element with a given uid wins, and empty uids are not indexed.
    for (const VRObjectRef &o : available) {
        const QString uid = o->stringForKey(QStringLiteral("uid"));
        if (o->isKindOf<QntElement>() && !uid.isEmpty() && !byUid.contains(uid))
            byUid.insert(uid, static_cast<const QntElement *>(o.get()));
    }
    QHash<const QntElement *, QList<const QntElement *>> held;
    // A box is an element whose class starts with "cluster"; its "holds" lists member uids one per
    // line. Unknown uids, itself and repeats are dropped, and a box left with no members is not
    // recorded.
    for (const VRObjectRef &o : available) {
        if (!o->isKindOf<QntElement>()
            || !o->stringForKey(QStringLiteral("class")).startsWith(QLatin1String("cluster")))
            continue;
        QList<const QntElement *> members;
        for (const QString &uid : o->stringForKey(QStringLiteral("holds"))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QntElement *member = byUid.value(uid);
            if (member && member != o.get() && !members.contains(member))
                members.append(member);
        }
        if (!members.isEmpty())
            held.insert(static_cast<const QntElement *>(o.get()), members);
    }
    // The first element a box holds, looking into inner boxes; none for a box of empty boxes
    // (or boxes that hold each other), which is laid out as a plain element.
    QHash<const QntElement *, const QntElement *> standIn;
    // Depth first: a box holding [B, x], where B holds [y], gives y. The depth limit ends the
    // search for boxes that hold each other.
    const std::function<const QntElement *(const QntElement *, int)> firstHeld =
        [&](const QntElement *box, int depth) -> const QntElement * {
        if (depth > 64)
            return nullptr;
        for (const QntElement *member : held.value(box)) {
            if (!held.contains(member))
                return member;
            if (const QntElement *inner = firstHeld(member, depth + 1))
                return inner;
        }
        return nullptr;
    };
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (const QntElement *first = firstHeld(it.key(), 0))
            standIn.insert(it.key(), first);
    }
    const auto graphNode = [&standIn](const QntElement *element) {
        return standIn.value(element, element);
    };

    // Nodes in the layer's order, so equal input gives equal output.
    QHash<const QntElement *, int> index;
    std::vector<std::pair<const QntElement *, const QntElement *>> pairs;
    // Only connectors between two distinct available elements are kept. m_edgeEnds keeps the real
    // ends, boxes included, for routing, while pairs holds the graph nodes. The three lists stay
    // parallel.
    for (const auto &c : connectors) {
        const std::shared_ptr<QntElement> a = c->startEndPoint()->targetElement();
        const std::shared_ptr<QntElement> b = c->endEndPoint()->targetElement();
        if (!a || !b || a == b || !elements.contains(a.get()) || !elements.contains(b.get()))
            continue;
        const QntElement *tail = graphNode(a.get()), *head = graphNode(b.get());
        if (tail == head)
            continue;
        m_edges.push_back(c);
        m_edgeEnds.emplace_back(a, b);
        pairs.emplace_back(tail, head);
        // Index serves first as a set of node elements, with -1 until numbered.
        index.insert(tail, -1);
        index.insert(head, -1);
    }
    // What the boxes around the graph's nodes hold is laid out with them.
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        for (const QntElement *member : it.value()) {
            if (!standIn.contains(member) && !index.isEmpty())
                index.insert(member, -1);
        }
    }
    // Numbers follow the layer's order, and m_nodes and nodeSizes are parallel by that number.
    for (const VRObjectRef &o : available) {
        if (!o->isKindOf<QntElement>())
            continue;
        auto it = index.find(static_cast<const QntElement *>(o.get()));
        if (it == index.end())
            continue;
        it.value() = int(m_nodes.size());
        m_nodes.push_back(std::static_pointer_cast<QntElement>(o));
        m_graph.nodeSizes.push_back(o->logicalBounds().size());
    }
    for (const auto &[a, b] : pairs)
        m_graph.edges.emplace_back(index.value(a), index.value(b));

    // The boxes that hold nodes, outer ones first, each with the nodes in it at any depth.
    QHash<const QntElement *, const QntElement *> parentOf;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        for (const QntElement *member : it.value()) {
            if (standIn.contains(member) && member != it.key())
                parentOf.insert(member, it.key());
        }
    }
    QHash<const QntElement *, int> clusterIndex;
    // Memoised, and the outer box is added first, so a parent's index is always below its child's,
    // as computePlacement needs. Gives -1 for non-boxes, chains over 64 deep and boxes with no
    // graph node at any depth.
    const std::function<int(const QntElement *, int)> addCluster = [&](const QntElement *box,
                                                                       int depth) -> int {
        if (const auto known = clusterIndex.constFind(box); known != clusterIndex.cend())
            return *known;
        if (depth > 64 || !standIn.contains(box))
            return -1;
        const QntElement *outer = parentOf.value(box);
        const int parent = outer ? addCluster(outer, depth + 1) : -1;
        Cluster cluster;
        cluster.parent = parent;
        // Descends into inner boxes, so a node appears in every cluster around it; members that
        // are not graph nodes are skipped.
        const std::function<void(const QntElement *, int)> collect = [&](const QntElement *holder,
                                                                         int level) {
            if (level > 64)
                return;
            for (const QntElement *member : held.value(holder)) {
                if (standIn.contains(member))
                    collect(member, level + 1);
                else if (const int i = index.value(member, -1); i >= 0)
                    cluster.members.push_back(i);
            }
        };
        collect(box, 0);
        if (cluster.members.empty())
            return -1;
        // The title's band: its text and the room above it.
        if (const QntTextShape *title = box->text()) {
            const QSizeF text = title->textBlock().naturalSize(box->size().width());
            if (!title->textBlock().isEmpty() && text.height() > 0)
                cluster.titleHeight = text.height() + box->paddingTopBottom();
        }
        // m_graph.clusters and m_clusters are parallel by this index.
        const int k = int(m_graph.clusters.size());
        m_graph.clusters.push_back(std::move(cluster));
        // Needs the box to be owned by a shared pointer, as the layer's objects are.
        m_clusters.push_back(std::static_pointer_cast<QntElement>(
            const_cast<QntElement *>(box)->shared_from_this()));
        clusterIndex.insert(box, k);
        return k;
    };
    // Every element is tried; a non-box returns -1 at once.
    for (const VRObjectRef &o : available) {
        if (o->isKindOf<QntElement>())
            addCluster(static_cast<const QntElement *>(o.get()), 0);
    }
}

VRAutomaticLayout::~VRAutomaticLayout() = default;

// NoElements is checked first; None means at least one connector joins two laid-out elements.
VRAutomaticLayout::Emptiness VRAutomaticLayout::emptiness() const
{
    if (!m_hasElements)
        return Emptiness::NoElements;
    if (m_edges.empty())
        return Emptiness::NoConnectors;
    return Emptiness::None;
}

// On failure any earlier placement is kept; on success it is replaced.
VRResult<void> VRAutomaticLayout::compute()
{
    if (m_nodes.empty())
        return VRError{QStringLiteral("There are no connected elements to lay out.")};
    VRResult<Placement> result = computePlacement(m_graph);
    if (!result)
        return VRError{result.errorMessage()};
    m_placement = std::make_unique<Placement>(std::move(result.value()));
    return {};
}

// Not checked here: apply refuses a placement whose centre count differs from the node count.
void VRAutomaticLayout::setPlacement(Placement placement)
{
    m_placement = std::make_unique<Placement>(std::move(placement));
}

// Where the placement's (0,0) lands: a left margin of 20 and an offset of 10 give x 30.
QPointF VRAutomaticLayout::origin() const
{
    const VRDrawing *drawing = m_layer.drawing();
    const double offset = m_graph.parameters.layoutOffset;
    return drawing ? QPointF(drawing->leftMargin() + offset, drawing->topMargin() + offset)
                   : QPointF(offset, offset);
}

// The far corner adds the placement's size, the offset again and the right and bottom margins to
// the origin, and must be finite and within the archive's coordinate limit.
bool VRAutomaticLayout::fitsTheDrawing() const
{
    if (!m_placement)
        return false;
    const VRDrawing *drawing = m_layer.drawing();
    const double offset = m_graph.parameters.layoutOffset;
    const QPointF far =
        origin() + QPointF(m_placement->size.width(), m_placement->size.height())
        + QPointF(offset, offset)
        + (drawing ? QPointF(drawing->rightMargin(), drawing->bottomMargin()) : QPointF());
    const double limit = VRArchiveReader::kMaximumCoordinate;
    return std::isfinite(far.x()) && std::isfinite(far.y()) && far.x() <= limit && far.y() <= limit;
}

// An empty rectangle when nothing is laid out, since uniting with an empty rectangle yields the
// other.
QRectF VRAutomaticLayout::laidOutBounds() const
{
    QRectF bounds;
    for (const auto &node : m_nodes)
        bounds = bounds.united(node->bounds());
    for (const auto &cluster : m_clusters)
        bounds = bounds.united(cluster->bounds());
    for (const auto &edge : m_edges)
        bounds = bounds.united(edge->bounds());
    return bounds;
}

// Returns false without changing anything when there is no matching placement, it would not fit,
// or any object has left this layer since construction.
bool VRAutomaticLayout::apply()
{
    if (!m_placement || m_placement->centres.size() != m_nodes.size() || !fitsTheDrawing())
        return false;
    for (const auto &n : m_nodes)
        if (n->layer() != &m_layer)
            return false;
    for (const auto &e : m_edges)
        if (e->layer() != &m_layer)
            return false;
    for (const auto &c : m_clusters)
        if (c->layer() != &m_layer)
            return false;

    VRDrawing *drawing = m_layer.drawing();
    const double offset = m_graph.parameters.layoutOffset;
    const QPointF origin = this->origin();
    VRUndoManager *um = m_layer.undoManager();
    // Grouped so that one undo reverts the whole layout.
    if (um)
        um->beginUndoGrouping();
    QRectF laidOut;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        QntElement &node = *m_nodes[i];
        // Puts the element's centre at the origin plus its placed centre.
        node.moveBy(origin + m_placement->centres[i] - centreOf(node));
        laidOut = laidOut.united(node.logicalBounds());
    }
    // Each subgraph's box around its nodes, its title along the top.
    for (size_t k = 0; k < m_clusters.size() && k < m_placement->clusterBoxes.size(); ++k) {
        const QRectF box = m_placement->clusterBoxes[k].translated(origin);
        if (box.isEmpty())
            continue;
        QntElement &cluster = *m_clusters[k];
        // Resized before moving, because the move is computed from the centre after resizing.
        cluster.setSize(box.size());
        cluster.moveBy(box.center() - centreOf(cluster));
        laidOut = laidOut.united(cluster.logicalBounds());
    }
    // The page grows to hold the diagram, keeping the offset as its margin on the far sides.
    if (drawing) {
        const QSizeF size = drawing->drawingSize();
        const QSizeF needed(laidOut.right() + offset + drawing->rightMargin(),
                            laidOut.bottom() + offset + drawing->bottomMargin());
        if (needed.width() > size.width() || needed.height() > size.height())
            drawing->setDrawingSize(QSizeF(std::max(size.width(), std::ceil(needed.width())),
                                           std::max(size.height(), std::ceil(needed.height()))));
    }

    const EdgeRouting routing = m_graph.parameters.edgeRouting;
    for (size_t k = 0; k < m_edges.size(); ++k) {
        QntConnector &c = *m_edges[k];
        const auto &[tail, head] = m_edgeEnds[k];
        const QRectF a = tail->logicalBounds(), b = head->logicalBounds();
        std::vector<QPointF> curve;
        // Reversed when its front lies farther from the tail's centre than its back, so the curve
        // runs from tail to head.
        if (routing == EdgeRouting::Curved && k < m_placement->curves.size()) {
            curve = m_placement->curves[k];
            for (QPointF &p : curve)
                p += origin;
            if (curve.size() >= 4
                && QLineF(curve.front(), a.center()).length()
                       > QLineF(curve.back(), a.center()).length())
                std::reverse(curve.begin(), curve.end());
        }
        QPointF tailPoint, headPoint;
        // Without a usable curve, the end points depend on where the two elements sit relative to
        // each other.
        if (curve.size() >= 4) {
            tailPoint = curve.front();
            headPoint = curve.back();
        } else if (a.bottom() > b.top() && b.bottom() > a.top()
                   && (a.center().x() > b.right() || a.center().x() < b.left()
                       || b.center().x() > a.right() || b.center().x() < a.left())) {
            // Side by side, as a node beside a subgraph box that reaches above and below it:
            // the sides that face each other, never round the far side of the box.
            const bool rightward = b.center().x() >= a.center().x();
            // Midway through the vertical range both share: ranges 0–100 and 40–60 give y 50.
            const double across =
                (std::max(a.top(), b.top()) + std::min(a.bottom(), b.bottom())) / 2;
            tailPoint = QPointF(rightward ? a.right() : a.left(), across);
            headPoint = QPointF(rightward ? b.left() : b.right(), across);
        } else if (b.center().y() > a.center().y() + 0.5) {
            tailPoint = QPointF(a.center().x(), a.bottom());
            headPoint = QPointF(b.center().x(), b.top());
        } else if (b.center().y() < a.center().y() - 0.5) {
            // Edges back up a cycle leave and enter on the right, around the ranks between.
            tailPoint = QPointF(a.right(), a.center().y());
            headPoint = QPointF(b.right(), b.center().y());
        } else if (b.center().x() >= a.center().x()) {
            tailPoint = QPointF(a.right(), a.center().y());
            headPoint = QPointF(b.left(), b.center().y());
        } else {
            tailPoint = QPointF(a.left(), a.center().y());
            headPoint = QPointF(b.right(), b.center().y());
        }
        // Each end is attached to the sticky spot nearest its chosen point.
        attachEnd(c, 0, tail, spotNear(*tail, tailPoint));
        attachEnd(c, 1, head, spotNear(*head, headPoint));
        switch (routing) {
        case EdgeRouting::Straight: c.makeStraight(); break;
        case EdgeRouting::Polyline: c.makeRoutingColaPolyline(); break;
        case EdgeRouting::Curved: {
            // Dot's curve replaces the path only when it has whole cubic segments; otherwise the
            // connector keeps its own curve.
            c.makeStraight();
            c.makeCurve();
            if (curve.size() >= 4 && (curve.size() - 1) % 3 == 0) {
                QPainterPath path(c.startEndPoint()->location());
                // With seven points, i is 1 then 4. The last segment ends at the connector's end
                // location, not dot's point, just as the path starts at the start location.
                for (size_t i = 1; i + 2 < curve.size(); i += 3) {
                    const QPointF last =
                        i + 3 == curve.size() ? c.endEndPoint()->location() : curve[i + 2];
                    path.cubicTo(curve[i], curve[i + 1], last);
                }
                c.setRoutedPath(path);
            }
            break;
        }
        case EdgeRouting::Orthogonal: c.makeRoutingColaOrthogonal(); break;
        }
    }
    // The name is set after the group is closed, on the step that was just recorded.
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Automatic Layout"));
    }
    // The routes belong to the layout: they are drawn now, not at the next turn of the loop.
    if (drawing)
        drawing->avoidRouter()->processPendingChanges();
    return true;
}
