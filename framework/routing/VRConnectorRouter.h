#pragma once

#include "framework/base/VRLargePageAllocator.h"
#include "framework/routing/VRRouteTypes.h"
#include "framework/routing/VRRunPool.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VRRouteSpatialIndex;

// Obstacle-avoiding connector router. Orthogonal routes are found with A* on the implicit
// orthogonal grid spanned by the edges of the inflated obstacles (cost = length + penalty per bend,
// ends leave their shape perpendicular to its side); polyline routes with A* over the visibility
// graph of the inflated corners (cost = length + penalty per segment). Parallel orthogonal
// segments sharing a channel are nudged apart afterwards.
//
// The router is incremental: obstacles and connectors are kept between calls and update() re-routes
// only connectors whose ends changed or whose route is affected by a changed obstacle, so dragging
// a shape stays interactive.
class VRConnectorRouter
{
public:
    VRConnectorRouter();
    ~VRConnectorRouter();
    VRConnectorRouter(const VRConnectorRouter &) = delete;
    VRConnectorRouter &operator=(const VRConnectorRouter &) = delete;

    const VRRouteParameters &parameters() const { return m_parameters; }
    // Non-positive distances and penalties fall back to the defaults.
    void setParameters(const VRRouteParameters &parameters);

    void setObstacle(VRRouteId id, const QRectF &rect);
    void removeObstacle(VRRouteId id);
    int obstacleCount() const { return int(m_obstacles.size()); }

    void setConnector(VRRouteId id, const VRRouteRequest &request);
    // Takes a route laid before as the connector's own, without a search; the connector is
    // routed again once its ends or the shapes along it change. A copy's route (moved with the
    // copy) is spread in its channels with the routes there; a route taken as it lies (one
    // read back with the routes it was spread among, or one an undo put back) stays exactly
    // as it is, and the others keep clear of it, until it is routed again.
    enum class Laid { Spread, AsItLies };
    void setConnectorRoute(VRRouteId id, const VRRouteRequest &request, const QList<QPointF> &route,
                           Laid laid = Laid::Spread);
    // Whether a route given for the request (a copy's, moved with it; one read from a file) is
    // one this router could have laid where it lies: an orthogonal one runs in straight and
    // level segments, and no route passes through the middle of a shape but its ends' own and
    // those its ends lie in or near.
    bool couldHaveLaid(const VRRouteRequest &request, const QList<QPointF> &route) const;
    // The routes shown are the ones wanted (an undo or redo put back the routes laid with the
    // step): the changes since the last update route nothing and spread no channel. Each
    // connector they would route again, and each of `changed`, keeps its route when that is
    // the one shown, else takes the one shown as it lies; one that shows none (shown answers
    // an empty list) is routed at the next update.
    void keepShownRoutes(const std::function<QList<QPointF>(VRRouteId)> &shown,
                         const std::vector<VRRouteId> &changed);
    void removeConnector(VRRouteId id);
    bool hasConnector(VRRouteId id) const;
    int connectorCount() const { return int(m_connectors.size()); }

    // Routes what changed since the last call; returns the connectors whose path changed. With
    // a time limit (ms) the searches stop once it has passed (after one at least) and go on at
    // the next call, hasPendingChanges() staying true; the paths change only when every search
    // is done, so a call that stops early returns nothing.
    QList<VRRouteId> update(qint64 timeLimitMs = -1);
    // Forgets every route and routes all connectors again.
    QList<VRRouteId> routeAll();
    bool hasPendingChanges() const;

    // The routed path of a connector (after nudging); empty when unknown.
    QList<QPointF> route(VRRouteId id) const;
    // False when no route avoiding the obstacles exists and a straight segment was used.
    bool wasRouted(VRRouteId id) const;

    // Routes one request against the current obstacles without storing it (no nudging).
    QList<QPointF> routeOnce(const VRRouteRequest &request, bool *found = nullptr);

    // Expansions of the last searches, for tests and benchmarks.
    qint64 searchExpansions() const { return m_expansions; }
    // Routes the last update looked at for the areas that changed, for tests and benchmarks.
    qint64 routesExamined() const { return m_examined; }

private:
    struct Obstacle {
        QRectF rect;
    };
    // The shape grown by the buffer distance (routes keep that far out). Worked out where it is
    // needed rather than kept: a drawing has many shapes.
    QRectF inflated(const Obstacle &o) const
    {
        const double b = m_parameters.bufferDistance;
        return o.rect.adjusted(-b, -b, b, b);
    }
    struct Connector {
        VRRouteRequest request;
        QList<QPointF> raw;
        QList<QPointF> path;
        // How far nudging moved each segment of the raw route across its line.
        std::vector<double> offsets;
        bool dirty = true;
        bool routed = false;
        // Its search weighed the crossings with other routes (not one across much of the
        // drawing).
        bool weighedCrossings = false;
        // Its raw route is not in the route index yet: a pass routing every connector files
        // the routes once it is done.
        bool unindexed = false;
        // Its route was taken as it lies: nudging moves none of its segments (they are filed
        // as an end's segments are) until it is routed again.
        bool asItLies = false;
    };
    struct Port {
        QPointF spot;
        QPointF exit;
        int outDir = 4; // 0 +x, 1 -x, 2 +y, 3 -y, 4 none (free end)
    };

    void prepare();
    // toward: the other end; an end inside its shape with no side leaves through the side
    // facing it.
    Port port(const VRRouteEnd &end, const QPointF &toward) const;
    // The ports an end may leave through: one, or for an end inside its shape with no side the
    // two sides facing the other end.
    std::vector<Port> candidatePorts(const VRRouteEnd &end, const QPointF &toward) const;
    Port portOnSide(const VRRouteEnd &end, VRRouteSide side) const;
    Port freePort(const VRRouteEnd &end) const;
    // The route of a request of either kind. Where the sides its free ends leave by give no
    // way, they leave as the straight line between the ends does, if that finds one: the sides
    // of free ends are not kept with a drawing's file, and a drawing read back leaves them the
    // way their stored route does (for a straight one, the way the straight line does).
    QList<QPointF> search(const VRRouteRequest &request, bool *found);
    QList<QPointF> routeOrthogonal(const VRRouteRequest &request, bool *found);
    // One search from every start port to every end port: the route of least cost picks the
    // sides.
    QList<QPointF> routeBetween(const std::vector<Port> &starts, const std::vector<Port> &ends,
                                bool *found, bool mayWeighCrossings = true);
    // Keeps the connectors ending at each shape: change is +1 for a request taken, -1 for one
    // given up; the shapes are spread again.
    void countEnds(VRRouteId id, const VRRouteRequest &request, int change);
    // True when an end of the request is on a shape with many connectors.
    bool joinsAHub(const VRRouteRequest &request) const;
    // exactMoves: the lines are not every edge of the shapes (a corridor grid), so each move
    // is tested along its whole length for shapes in the way.
    bool orthogonalSearch(const std::vector<Port> &starts, const std::vector<Port> &ends,
                          const std::vector<VRRouteId> &ignored, const std::vector<double> &xs,
                          const std::vector<double> &ys, QList<QPointF> *out, double greed,
                          bool weighCrossings, bool exactMoves = false);
    // The lines of a search over many shapes: every edge of the shapes near the ends, and of
    // the others only those that run through no shape of the area (the corridors between
    // them), so that a route across much of the drawing steps from corridor to corridor
    // rather than across every edge on its way. The area's own sides are lines too.
    void corridorLines(const QRectF &area, const std::array<std::vector<QPointF>, 2> &ends,
                       std::vector<double> &xs, std::vector<double> &ys);
    // The edges of the shapes that run through no shape of the drawing, and the box round
    // every shape: kept until the shapes change.
    void prepareCorridors();
    // Routed segments of other connectors crossed by a move along a line from a to b (at is
    // the line's other coordinate); the crossing at a is not counted, the one at b is.
    int crossingsAlong(bool horizontal, double at, double a, double b) const;
    // How much of a move along a line from a to b runs on routed segments of other connectors
    // on that very line, summed over them.
    double sharedAlong(bool horizontal, double at, double a, double b) const;
    // The sum of weigh(segment, overlap) over the routed segments on the line at `at` that
    // overlap a to b (overlap: how far they run together).
    template <typename Weigh>
    double sumAlong(bool horizontal, double at, double a, double b, const Weigh &weigh) const;
    // Routed segments on the same line as a segment from lo to hi that overlap it and must lie
    // on one side of it at one place and on the other side at another (so nudging leaves a
    // crossing where they part). turnLo, turnHi: where the segment goes at its ends, -1 to a
    // lower, +1 to a higher coordinate across the line, 0 at a route's end.
    int sharedLineCrossings(bool horizontal, double at, double lo, double hi, int turnLo,
                            int turnHi) const;
    // Every crossing segments from to to (all when to < 0) of a route would have with the
    // routed segments, along and across their lines.
    int crossingsOf(const QList<QPointF> &path, qsizetype from = 0, qsizetype to = -1) const;
    // Moves each inner segment of a route (not in the routed segments) across to the line
    // where it and its two neighbours cost least (length and crossings), keeping its bends
    // and clear of every shape. False when no segment moved.
    bool shiftSegments(const VRRouteRequest &request, QList<QPointF> &path) const;
    // fixed: no segment of it is nudged (all are filed as an end's segments are).
    void addRoutedSegments(VRRouteId id, const QList<QPointF> &path, bool fixed = false);
    // Lays out the cells of the routed segments over the box round every shape before that many
    // routes are added, so that they need not be looked up in a table.
    void makeRoomForRoutes(size_t routes);
    // True when the segment a-b passes through no inflated shape (but the ignored).
    bool legClear(const QPointF &a, const QPointF &b, const std::vector<VRRouteId> &ignored) const;
    // An orthogonal route with its needless jogs removed.
    QList<QPointF> straightened(QList<QPointF> path, const std::vector<VRRouteId> &ignored) const;
    void removeRoutedSegments(VRRouteId id, const QList<QPointF> &path);
    QList<QPointF> routePolyline(const VRRouteRequest &request, bool *found);
    bool polylineSearch(const Port &from, const Port &to, const VRRouteRequest &request,
                        const QRectF &window, QList<QPointF> *out);
    bool segmentClear(const QPointF &a, const QPointF &b, const VRRouteRequest &request,
                      const std::vector<VRRouteId> &ignored) const;
    std::vector<VRRouteId> ignoredAt(const std::vector<QPointF> &points) const;
    bool blockedAt(double x, double y, const std::vector<VRRouteId> &ignored) const;
    // True when the point lies on or within a hair of a shape's inflated outline (but the
    // ignored), or too near its index cell's border to tell.
    bool nearObstacle(double x, double y, const std::vector<VRRouteId> &ignored) const;
    void markAffectedBy(const QRectF &area);
    // Empties m_changedAreas once they are marked.
    void releaseChangedAreas();
    // Files the segments of a connector's raw route in the route index, or takes them out.
    void indexRoute(VRRouteId id, const QList<QPointF> &raw, bool add);
    // Files the routes the pass laid and left out of the route index, those near one another
    // one after the other.
    void indexPassRoutes();

    struct RoutedSegment {
        VRRouteId id;
        int index;     // segment k runs from point k to point k + 1 of the raw route
        bool inner;    // neither the first nor the last segment: nudging may move it
        qint8 turnLo;  // where the route goes at the low end: -1 lower, +1 higher, 0 its end
        qint8 turnHi;  // ... and at the high end
        double at;     // x of a vertical segment, y of a horizontal one
        double lo, hi; // its extent along the line
    };
    // Routed segments by cell: the cell of the line's coordinate and the cell of the extent
    // along it. A search looks cells up on every step, so the cells of the area the routes fill
    // lie in one array, those of one place along the lines side by side (a move across lines
    // reads neighbouring cells); the area grows as cells are taken around it, and the few cells
    // far outside it (a search round the whole drawing) are kept in an open-addressing table.
    // Cells once used keep their place when emptied. The segments of each cell lie in a run of
    // one pool (in large pages when large), in the order they were added: a run that fills
    // moves to a run with twice the room, one left behind by another cell if there is one, else
    // at the pool's end.
    class SegmentBuckets
    {
    public:
        // The segments in a cell; empty when it holds none. Valid until the next add.
        std::span<const RoutedSegment> find(qint64 line, qint64 along) const
        {
            const qint64 i = areaIndex(line, along);
            return i >= 0 ? m_pool.itemsOf(m_area[size_t(i)]) : findOutside(line, along);
        }
        void add(qint64 line, qint64 along, const RoutedSegment &segment);
        void remove(qint64 line, qint64 along, VRRouteId id);
        bool empty() const { return m_count == 0; }
        // Widens the area to hold the cells from line0 to line1 and from along0 to along1 (with
        // those it holds) when about `expected` more cells are to be taken there; false when it
        // would be mostly empty.
        bool cover(qint64 line0, qint64 line1, qint64 along0, qint64 along1, size_t expected);

    private:
        struct Run {
            quint32 first = 0;    // its run in m_pool
            quint32 size = 0;     // segments in it
            quint32 capacity = 0; // the run's room; 0 for a cell never used
        };
        struct Cell : Run {
            qint64 key = 0;
        };
        // Where the cell lies in the area; -1 when the area does not hold it.
        qint64 areaIndex(qint64 line, qint64 along) const
        {
            const quint64 l = quint64(line - m_firstLine), a = quint64(along - m_firstAlong);
            return l < m_lines && a < m_alongs ? qint64(a * m_lines + l) : -1;
        }
        std::span<const RoutedSegment> findOutside(qint64 line, qint64 along) const;
        // The cell's run, made if new: in the area, else in the table outside it.
        Run &take(qint64 line, qint64 along);
        // Widens the area to hold the cell (with room round it) when the cells taken would
        // still fill a good part of it; false when it stays.
        bool widen(qint64 line, qint64 along);
        size_t slotOf(qint64 key) const;
        void grow();

        // The area: m_lines cells of lines by m_alongs cells along them, from the first of each.
        std::vector<Run> m_area;
        qint64 m_firstLine = 0, m_firstAlong = 0;
        quint64 m_lines = 0, m_alongs = 0;
        size_t m_areaUsed = 0; // cells of the area taken
        std::vector<Cell, VRLargePageAllocator<Cell>> m_cells;
        VRRunPool<RoutedSegment> m_pool;
        size_t m_used = 0;  // cells of the table taken
        size_t m_count = 0; // segments held
    };
    // A place whose channels must be nudged again: a segment of a route before or after it
    // changed.
    struct NudgeSeed {
        bool horizontal;
        double at, lo, hi;
    };

    // Nudges the channels of the changed places (or every channel) and rebuilds the paths of
    // the connectors in them and of the re-routed ones; returns the connectors whose path
    // changed. A channel is nudged as a whole, so the result is the same as nudging every
    // channel. The work goes in steps (a channel, a route's path): outOfTime is asked before
    // each and, true, leaves the rest to the next call, which returns nothing until the
    // nudging is done. Any change to the router meanwhile drops the nudging half done; the
    // next update nudges again what it had taken on, with the change.
    using OutOfTime = std::function<bool()>;
    QList<VRRouteId> nudge(bool everything, const OutOfTime &outOfTime = {});
    struct NudgeJob;
    void startNudge(bool everything);
    QList<VRRouteId> continueNudge(const OutOfTime &outOfTime);
    // Its steps: the changed places' channels found whole (false if out of time); a nudged path.
    bool reachNudgeChannels(NudgeJob &job, const OutOfTime &out);
    QList<QPointF> nudgedPath(const Connector &c) const;
    void abandonNudge();
    void addNudgeSeeds(const QList<QPointF> &raw);
    // Spreads the ends that leave a shape from inside it through one side over that side, so
    // that no two meet on one point: an end whose route turns toward lower coordinates lies
    // lower, the sooner it turns the further out, and a straight route stays in the middle.
    // Marks the connectors whose route that moves.
    void spreadEnds(std::unordered_set<VRRouteId> &touched);
    // Routed segments on lines closer than reach to the given place whose spans overlap it:
    // the inner ones only, or every one.
    template <typename Visit>
    void forEachNeighbour(bool horizontal, double at, double lo, double hi, double reach,
                          bool innerOnly, const Visit &visit) const;
    // How far a nudged segment may reach before it comes nearer than the nudge distance to a
    // segment of another channel: nudging never lays two unrelated segments on one line.
    double neighbourReach() const;

    VRRouteParameters m_parameters;
    // The raw routes' segments, bucketed by their line's coordinate: horizontal by y, vertical
    // by x. A search pays for crossing them.
    SegmentBuckets m_horizontalSegments;
    SegmentBuckets m_verticalSegments;
    std::unordered_map<VRRouteId, Obstacle> m_obstacles;
    std::unordered_map<VRRouteId, Connector> m_connectors;
    // The connectors with an end on each shape (once per end; shapes with none are left out).
    std::unordered_map<VRRouteId, std::vector<VRRouteId>> m_endsAtShape;
    // Shapes whose ends are to be spread again.
    std::unordered_set<VRRouteId> m_spreadShapes;
    std::unique_ptr<VRRouteSpatialIndex> m_index;
    // The segments of every raw route, by connector: a changed area looks only at the routes
    // that pass near it.
    std::unique_ptr<VRRouteSpatialIndex> m_routeIndex;
    std::vector<QRectF> m_changedAreas;
    std::vector<double> m_xs;
    std::vector<double> m_ys;
    bool m_gridDirty = true;
    std::vector<double> m_corridorXs;
    std::vector<double> m_corridorYs;
    QRectF m_extent; // of the inflated shapes
    bool m_corridorsDirty = true;
    bool m_allDirty = false;
    bool m_anyDirty = false;
    bool m_renudgeAll = false;
    std::vector<NudgeSeed> m_nudgeSeeds;
    // Deletes a nudging's job where the job is whole (the nudging's file).
    struct NudgeJobDeleter {
        void operator()(NudgeJob *job) const;
    };
    std::unique_ptr<NudgeJob, NudgeJobDeleter> m_nudgeJob;
    // Connectors whose path a dropped nudging changed: the next nudging reports them.
    std::vector<VRRouteId> m_unreportedPaths;
    std::unordered_set<VRRouteId> m_rerouted;
    // Routes taken since the last update: the shapes put in with them do not send them back to
    // the search.
    std::unordered_set<VRRouteId> m_taken;
    qint64 m_expansions = 0;
    qint64 m_examined = 0;
    bool m_weighedCrossings = false; // by the last orthogonal search
    // Shapes the search under way may pass through the free space of, not through: those whose
    // free space holds an end or the place where it leaves its shape (a shape moved up to an
    // end), while their outlines hold neither.
    std::vector<VRRouteId> m_bodyOnly;
    // True when the segment a-b passes through the outline of a shape of m_bodyOnly.
    bool crossesBody(const QPointF &a, const QPointF &b) const;
    // The shapes the ends of the route being searched lie on (-1 for a free end).
    std::array<VRRouteId, 2> m_searchShapes{-1, -1};
    // How much of a move along a line from a to b runs on the very line of an end's segment of
    // another connector (one nudging does not move) that shares no shape with the route being
    // searched: laid there, the two would look like one line from one shape to the other.
    double endSharedAlong(bool horizontal, double at, double a, double b) const;
    // An update under way, when one stopped at its time limit.
    struct Pass {
        bool active = false;
        bool everything = false;
        bool whole = false; // every connector is searched again
        std::vector<std::pair<double, VRRouteId>> order;
        size_t searched = 0; // of order
        size_t shifted = 0;
    };
    Pass m_pass;
};
