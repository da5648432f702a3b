#pragma once

#include "framework/routing/VRConnectorRouter.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

class QObject;
class QPainterPath;
class QntConnector;
class QntConnectorEndPoint;
class VRDrawableObject;
class VRDrawing;
class VRShapeGroup;

// The drawing's obstacle-avoiding router: connectors with automatic routing (3 orthogonal,
// 4 polyline) are routed around the drawing's shapes. Layers register their objects; moves,
// resizes, additions and removals are collected and the affected connectors are re-routed at
// the end of the event-loop turn. Shapes that are hidden, or lie on a hidden layer, are no
// obstacles. Several connector ends on one sticky spot are spread along the spot's side, in the
// order of where their other ends lie, so that they neither overlap nor cross near the shape.
// The shapes inside a group are obstacles too: a connector with an end inside the group's box
// goes round them rather than round the box.
class VRAvoidRouter
{
public:
    explicit VRAvoidRouter(VRDrawing &drawing);
    ~VRAvoidRouter();
    VRAvoidRouter(const VRAvoidRouter &) = delete;
    VRAvoidRouter &operator=(const VRAvoidRouter &) = delete;

    // 0 segment penalty (default 10), 6 shape buffer distance (8 pt), 7 ideal nudging distance
    // (4 pt); other indices read 0 and ignore writes. Non-positive values restore the default.
    void setRoutingParameter(int index, double value);
    double routingParameter(int index) const;
    // 0 nudge orthogonal segments (default true); others read false.
    void setRoutingOption(int index, bool value);
    bool routingOption(int index) const;
    static constexpr int kSegmentPenalty = 0, kShapeBufferDistance = 6;
    static constexpr int kNudgeOrthogonalSegments = 0;
    // Takes the routing settings the drawing stores (values > 0, a nudging flag changed from its
    // default); the others stand. A drawing read from a file routes with the settings it was
    // saved with.
    void takeDrawingSettings();

    void registerObject(VRDrawableObject *object);
    void unregisterObject(VRDrawableObject *object);
    bool isRegistered(const VRDrawableObject *object) const;
    // The id the object is known by to the engine: a serial given when it was first
    // registered, so that routes follow the order of the drawing and never where objects lie
    // in memory. -1 when the object is not registered.
    VRRouteId routeIdOf(const VRDrawableObject *object) const;
    void rerouteAll();

    // The connector hook: records the connector's ends and schedules routing. False when the
    // connector is not routed automatically here (manual routing, or no drawing).
    bool routeConnector(QntConnector &connector);
    // The same for a connector of a drawing being read: the route it was saved with (when it
    // still meets its ends) is the one shown, exactly as it was, until its ends or the shapes
    // along it change. Only while held.
    bool routeReadConnector(QntConnector &connector);
    // The route of an automatic connector that lives inside a group, against the shapes as they
    // are now, in drawing coordinates. Such connectors are not kept here: the group's own moves
    // carry their routes, and they are laid again only when their ends move. Empty when the
    // connector is not routed here.
    QList<QPointF> routeInsideGroup(QntConnector &connector);
    // Records the route a connector inside a group showed before it is laid again there with
    // the step under way: undoing the step puts it back.
    void recordRouteInsideGroup(QntConnector &connector, const QPainterPath &shown)
    {
        recordRoute(connector, shown, true);
    }
    // Applies the pending changes now (the event loop does it otherwise). Does nothing while
    // held.
    void processPendingChanges();
    bool hasPendingChanges() const;

    // While a Hold lives (a drawing being read), changes are collected but nothing is routed,
    // not even when the reading lets the event loop turn for its progress; once the last Hold
    // ends, what they left is routed at the end of the event-loop turn.
    class Hold
    {
    public:
        explicit Hold(VRAvoidRouter &router);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        VRAvoidRouter &m_router;
    };
    bool isHeld() const { return m_holds > 0; }

    // How long one turn of the event loop may route and set the connectors' paths (tests
    // shorten it); one step is taken in every turn however short.
    void setTurnLength(qint64 milliseconds) { m_turnMs = milliseconds; }

    VRConnectorRouter &engine() { return m_engine; }

    // Preferred spacing of connector ends spread along one side of a shape.
    static constexpr double kEndSpacing = 12.0;

private:
    struct Entry {
        VRDrawableObject *object = nullptr;
        bool connector = false;
        bool member = false; // a shape inside a group of a layer
        VRRouteId id = -1;
    };

    // An attached connector end: the element's identity and the sticky spot's index.
    using SpotKey = QPair<const void *, int>;

    // Adds the object's entry (or updates the one it has, keeping its id).
    Entry &enter(VRDrawableObject *object, bool connector, bool member);
    // The entries in the order they were registered: whatever walks all of them and may change
    // a route goes in this order, which no address nor hash decides.
    QList<const Entry *> entriesInOrder() const;
    void objectDidChange(const void *identity);
    void layerVisibilityDidChange(const void *layer);
    void updateObstacle(VRDrawableObject &object);
    // Brings the shapes inside a group of a layer to the obstacles as the group holds them now.
    void syncGroup(VRShapeGroup &group);
    void forgetGroup(const void *group);
    void syncStaleGroups();
    VRRouteEnd routeEnd(const QntConnector &connector, const QntConnectorEndPoint &point,
                        bool spread) const;
    void updateConnector(QntConnector &connector);
    // Records the spots the connector's ends sit on; answers the spots whose members change.
    QList<SpotKey> updateSpotMembership(QntConnector &connector, bool routed);
    void submitRequest(QntConnector &connector);
    // Gives the connector the route the engine laid for it, recording the route it showed
    // before with the step that caused the change (undo puts it back).
    void layRoute(QntConnector &connector, const QList<QPointF> &points);
    // Undo or redo puts back a route a step showed; the route it replaces goes to the step
    // that takes the undo or redo back.
    void putBackRoute(QntConnector &connector, const QPainterPath &path);
    void recordRoute(QntConnector &connector, const QPainterPath &path, bool withLatestStep);
    // After an undo or redo the routes shown are those it put back: the connectors the changes
    // would route again keep them as they are.
    void keepReplayedRoutes();
    bool isReplaying() const;
    QPointF spreadEndPoint(const QntConnector &connector, QPointF spot, const SpotKey &key) const;
    void schedule();
    // Routes what is pending, within the time limit (ms) when one is given: the rest follows in
    // the next turns of the event loop, so routing a whole drawing never keeps input waiting.
    void applyPendingChanges(qint64 timeLimitMs);
    void applyParameters();
    // How long one turn of the event loop may route.
    static constexpr qint64 kTurnMs = 100;

    VRDrawing &m_drawing;
    VRConnectorRouter m_engine;
    VRRouteParameters m_parameters;
    QHash<const void *, Entry> m_entries;
    // The object of each id, for the routes the engine reports.
    QHash<VRRouteId, VRDrawableObject *> m_objectsById;
    VRRouteId m_nextId = 0;
    QHash<SpotKey, QList<QntConnector *>> m_spotMembers;
    // The shapes registered for each group of a layer (nested groups included); groups whose
    // members may have changed since.
    struct Member {
        const void *identity;
        std::weak_ptr<VRDrawableObject> object;
    };
    QHash<const void *, QList<Member>> m_groupMembers;
    QSet<const void *> m_staleGroups;
    QHash<const void *, QList<SpotKey>> m_connectorSpots;
    // Connectors whose route an undo or redo put back, until it is done.
    QSet<const QntConnector *> m_replayed;
    // The undo step the routes laid last were recorded with, and the connectors recorded
    // there: a connector's first route in a step is the one its undo puts back.
    std::weak_ptr<const class VKUndoGroup> m_recordedStep;
    QSet<const QntConnector *> m_recordedConnectors;
    std::vector<NotificationToken> m_undoTokens;
    // Connectors of a drawing being read whose routes are taken as they lie, and whether their
    // route was found to meet their ends (asked once, when they come): as their spots fill and
    // their requests change, a route taken is taken again, until the hold ends.
    enum class ReadRoute { Unasked, Taken, Laid };
    QHash<const QntConnector *, ReadRoute> m_readRoutes;
    NotificationToken m_changeToken;
    NotificationToken m_layerToken;
    std::unique_ptr<QObject> m_timerContext;
    // Connectors whose routes changed and whose paths are still to be set, oldest first.
    std::vector<VRRouteId> m_unappliedRoutes;
    qint64 m_turnMs = kTurnMs;
    bool m_scheduled = false;
    int m_holds = 0;
};
