#pragma once

#include "framework/base/VRTypes.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class QntConnector;
class QntElement;
class VRObjectDrawingLayer;

// Automatic layered layout of a layer's connected elements. The elements that connectors join
// are the nodes, the connectors between two of them the edges; Graphviz's dot layout (in
// process) ranks them top to bottom with the layer's vertex and layer distances, the elements
// move to their places, and the connectors are re-attached at facing sticky spots and routed as
// the layer's edge-routing type says. A subgraph's box (an element whose "class" begins with
// "cluster" and that holds elements, metadata "holds") is no node: the elements it holds are
// laid out as a cluster, together, and the box is fitted around them with its title at the
// top; a connector to the box is laid out as one to an element inside it.
//
// The work runs in three steps so that a caller can keep the user interface alive: prepare()
// reads the layer (main thread), compute() runs Graphviz on a copy of the graph and touches no
// model object (any thread, one computation at a time), apply() moves the objects as one undo
// step "Automatic Layout" (main thread). VRObjectDrawingLayer::layout() runs all three.
class VRAutomaticLayout
{
public:
    // Layout parameter keys of VRObjectDrawingLayer::layoutParams() and their defaults.
    static const QString kVertexDistanceKey; // "VertexDistance", default 40
    static const QString kLayerDistanceKey;  // "LayerDistance", default 60
    static const QString kEdgeRoutingKey;    // "EdgeRoutingsType", default 1 (orthogonal)
    static const QString kLayoutOffsetKey;   // "LayoutOffset", default 20
    static constexpr double kDefaultVertexDistance = 40.0;
    static constexpr double kDefaultLayerDistance = 60.0;
    static constexpr double kDefaultLayoutOffset = 20.0;
    // The largest distance and offset taken, in points (about 3.5 m): larger ones throw the
    // diagram off any page a drawing can have.
    static constexpr double kMaximumDistance = 10000.0;

    // Edge routing types, by the numbers the layer's parameters store: straight, automatic
    // orthogonal, automatic polyline, curved.
    enum class EdgeRouting { Straight = 0, Orthogonal = 1, Polyline = 2, Curved = 3 };
    static constexpr EdgeRouting kDefaultEdgeRouting = EdgeRouting::Orthogonal;

    // Why nothing can be laid out.
    enum class Emptiness { None, NoElements, NoConnectors };

    struct Parameters {
        double vertexDistance = kDefaultVertexDistance;
        double layerDistance = kDefaultLayerDistance;
        EdgeRouting edgeRouting = kDefaultEdgeRouting;
        double layoutOffset = kDefaultLayoutOffset;
    };
    // Reads the parameters; missing, non-numeric or non-positive distances, a negative or
    // non-numeric offset, distances or an offset above kMaximumDistance and an unknown routing
    // type take the defaults.
    static Parameters parametersFrom(const QVariantMap &layoutParams);

    // A box laid out around nodes, as a subgraph's: dot keeps its nodes together and the box
    // clear of the others, with room for its title along its top.
    struct Cluster {
        int parent = -1;          // the cluster it lies in, listed before it; -1 for none
        std::vector<int> members; // indices into nodeSizes, its own and its inner clusters'
        double titleHeight = 0.0;
    };
    // The graph, independent of the model: what compute() works on.
    struct Graph {
        std::vector<QSizeF> nodeSizes;
        std::vector<std::pair<int, int>> edges; // tail, head indices into nodeSizes
        std::vector<Cluster> clusters;
        Parameters parameters;
        bool wantsEdgeCurves = false;
    };
    struct Placement {
        std::vector<QPointF> centres;             // node centres, y down, bounds start at (0, 0)
        std::vector<std::vector<QPointF>> curves; // per edge: cubic Bézier points (when wanted)
        std::vector<QRectF> clusterBoxes;         // per cluster, in the same coordinates
        QSizeF size;
    };
    // Graphviz dot over the graph; thread-safe (calls are serialised). Fails with a readable
    // message when Graphviz cannot lay the graph out.
    static VRResult<Placement> computePlacement(const Graph &graph);

    explicit VRAutomaticLayout(VRObjectDrawingLayer &layer);
    ~VRAutomaticLayout();
    VRAutomaticLayout(const VRAutomaticLayout &) = delete;
    VRAutomaticLayout &operator=(const VRAutomaticLayout &) = delete;

    Emptiness emptiness() const;
    int nodeCount() const { return int(m_nodes.size()); }
    const Graph &graph() const { return m_graph; }

    // Runs Graphviz; no model object is touched.
    VRResult<void> compute();
    // Takes the result of computePlacement(graph()) made elsewhere, on a worker thread.
    void setPlacement(Placement placement);
    // Whether the computed diagram, placed at the offset, stays within the coordinates a drawing
    // can hold (a document keeps and reads back only those); false when nothing was computed.
    bool fitsTheDrawing() const;
    // Moves the nodes and re-routes the edges (one undo step); false, with nothing changed, when
    // nothing was computed, an object left the layer since prepare() or the diagram does not
    // fit the drawing.
    bool apply();
    // The area the laid-out elements and connectors cover now.
    QRectF laidOutBounds() const;

private:
    // Where the diagram's top left corner goes: the page's margins plus the offset.
    QPointF origin() const;

    VRObjectDrawingLayer &m_layer;
    std::vector<std::shared_ptr<QntElement>> m_nodes;
    std::vector<std::shared_ptr<QntElement>> m_clusters; // as the graph's clusters
    // Per edge, the elements its ends are on (a cluster's box, or a node).
    std::vector<std::pair<std::shared_ptr<QntElement>, std::shared_ptr<QntElement>>> m_edgeEnds;
    std::vector<std::shared_ptr<QntConnector>> m_edges;
    Graph m_graph;
    std::unique_ptr<Placement> m_placement;
    bool m_hasElements = false;
};
