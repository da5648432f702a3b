/*
 * Groups drawable objects under one shape: the group becomes each member's container and maps the
 * members' content rect onto its own frame through contentTransform(). Changes of the group's
 * geometry are passed down to the members, either as a plain move or as a full change, and
 * connectors elsewhere in the layer that end on elements inside the group are laid again.
 * groupObjectsInLayer() and ungroupToLayer() move members between a layer and a group as one undo
 * step, restoring each member's exact geometry both ways. writeRecord() and readRecord() store the
 * content rect and the members.
 */
#include "framework/model/VRShapeGroup.h"

#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/archive/VRJsonWriter.h"

#include <algorithm>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QSet>

#include <cmath>

VR_CLASS_IMPL(VRShapeGroup, VRDrawableShape)

VRShapeGroup::~VRShapeGroup()
{
    // Only members still naming this group as container are detached; one since put into another
    // container keeps it.
    for (const auto &m : std::as_const(m_members)) {
        if (m->container() == this)
            m->setContainer(nullptr);
    }
}

VRObjectRef VRShapeGroup::groupWithObjects(const VRObjectList &objects)
{
    // An empty list makes no group.
    if (objects.isEmpty())
        return nullptr;
    auto group = std::make_shared<VRShapeGroup>();
    group->setGroupObjects(objects);
    return group;
}

void VRShapeGroup::setGroupObjects(const VRObjectList &objects)
{
    QRectF rect;
    for (const auto &o : objects) {
        // A member with no saved path is measured as the unit square about the origin put through
        // its transform: one scaled to 10 by 20 and centred at (100, 50) gives (95, 40, 10, 20).
        const QRectF r = o->saveGeometry().path.isEmpty()
                             ? o->transform().mapRect(QRectF(-0.5, -0.5, 1, 1))
                             : o->saveGeometry().path.boundingRect();
        // The first rect starts the union, as rect begins null.
        rect = rect.isNull() ? r : rect.united(r);
    }
    setGroupObjects(objects, rect);
    // The group's frame starts as the content rect itself, unrotated and with no offset.
    m_location = rect.center();
    m_size = rect.size();
    m_offset = QSizeF(0, 0);
    m_angle = 0;
    invalidateBoundsCache();
}

void VRShapeGroup::setGroupObjects(const VRObjectList &objects, const QRectF &contentRect)
{
    // Old members that still name this group are released before the list is replaced; the new
    // list is taken as given, duplicates included.
    for (const auto &m : std::as_const(m_members)) {
        if (m->container() == this)
            m->setContainer(nullptr);
    }
    m_members = objects;
    m_contentRect = contentRect;
    for (const auto &m : std::as_const(m_members))
        m->setContainer(this);
    invalidateBoundsCache();
}

void VRShapeGroup::addGroupObject(const VRObjectRef &object)
{
    // Null and duplicate objects are ignored.
    if (!object || m_members.contains(object))
        return;
    m_members.append(object);
    object->setContainer(this);
    memberDidChange(*object);
}

QTransform VRShapeGroup::contentTransform() const
{
    // Guards the division below against a zero width or height.
    const double w = m_contentRect.width() > 0 ? m_contentRect.width() : 1.0;
    const double h = m_contentRect.height() > 0 ? m_contentRect.height() : 1.0;
    QTransform toUnit;
    toUnit.scale(1.0 / w, 1.0 / h);
    // Points are moved to the content's centre and then divided by its size: with content (0, 0,
    // 200, 100), the corner (200, 100) becomes (50... wait
    toUnit.translate(-m_contentRect.center().x(), -m_contentRect.center().y());
    // Degenerate content keeps its own scale rather than collapsing.
    QTransform t = transformIncludingParent();
    if (contentIsDegenerate()) {
        QTransform fallback;
        fallback.translate(-m_contentRect.center().x(), -m_contentRect.center().y());
        QTransform place;
        place.translate(m_location.x(), m_location.y());
        place.rotateRadians(m_angle);
        return fallback * place;
    }
    return toUnit * t;
}

void VRShapeGroup::memberDidChange(VRDrawableObject &)
{
    // Observers of the group hear about changes of its parts (text edits, restyling).
    notifyVisualChange();
}

namespace {

void collectElements(const VRObjectList &objects, QSet<const VRDrawableObject *> &elements)
{
    for (const auto &o : objects) {
        if (o->isKindOf<QntElement>())
            elements.insert(o.get());
        if (o->isKindOf<VRShapeGroup>())
            collectElements(static_cast<const VRShapeGroup &>(*o).groupObjects(), elements);
    }
}

// Lays again the connectors among the objects, and inside their groups other than the one
// skipped, that end on the elements.
void connectorsOnElementsFollow(const VRObjectList &objects,
                                const QSet<const VRDrawableObject *> &elements,
                                const VRShapeGroup *skipped)
{
    for (const auto &o : objects) {
        if (o.get() == skipped)
            continue;
        if (o->isMemberOf<VRShapeGroup>()) {
            connectorsOnElementsFollow(static_cast<const VRShapeGroup &>(*o).groupObjects(),
                                       elements, skipped);
            continue;
        }
        if (!o->isKindOf<QntConnector>())
            continue;
        auto &connector = static_cast<QntConnector &>(*o);
        if (elements.contains(connector.startEndPoint()->targetElement().get())
            || elements.contains(connector.endEndPoint()->targetElement().get()))
            connector.endsDidMove();
    }
}

} // namespace

bool VRShapeGroup::contentIsDegenerate() const
{
    return m_contentRect.width() <= 0 || m_contentRect.height() <= 0;
}

void VRShapeGroup::geometryDidChange()
{
    // Only moved, the group moves its content by as much (unless the content is degenerate,
    // placed by the group's location alone).
    const std::optional<QPointF> moved = contentIsDegenerate() ? std::nullopt : beingMovedBy();
    for (const auto &m : std::as_const(m_members)) {
        if (moved)
            m->containerWasMovedBy(*moved);
        else
            m->containerGeometryDidChange();
    }
    VRDrawableShape::geometryDidChange();
    // The drawing's connectors on the elements inside follow them, also those held in other
    // groups (those inside this group have moved with it).
    QSet<const VRDrawableObject *> elements;
    collectElements(m_members, elements);
    if (VRObjectOwnerLayer *l = layer(); l && !elements.isEmpty())
        connectorsOnElementsFollow(l->objects(), elements, this);
}

void VRShapeGroup::containerGeometryDidChange()
{
    for (const auto &m : std::as_const(m_members))
        m->containerGeometryDidChange();
    VRDrawableShape::containerGeometryDidChange();
}

void VRShapeGroup::containerWasMovedBy(QPointF delta)
{
    if (contentIsDegenerate()) {
        containerGeometryDidChange();
        return;
    }
    for (const auto &m : std::as_const(m_members))
        m->containerWasMovedBy(delta);
    VRDrawableShape::containerWasMovedBy(delta);
}

QPainterPath VRShapeGroup::renderingPath() const
{
    QPainterPath path;
    for (const auto &m : m_members)
        path.addPath(m->renderingPath());
    if (path.isEmpty())
        return VRDrawableShape::renderingPath();
    return path;
}

QRectF VRShapeGroup::outlineOuterRect() const
{
    // Spanned by corner, as a member's outline may be a mere point or line.
    if (m_members.isEmpty())
        return VRDrawableShape::outlineOuterRect();
    QRectF r = m_members.front()->outlineOuterRect();
    for (const auto &m : m_members) {
        const QRectF member = m->outlineOuterRect();
        r.setCoords(std::min(r.left(), member.left()), std::min(r.top(), member.top()),
                    std::max(r.right(), member.right()), std::max(r.bottom(), member.bottom()));
    }
    return r;
}

QRectF VRShapeGroup::computeBounds(VRBoundsMeasure measure) const
{
    QRectF r;
    for (const auto &m : m_members)
        r = r.isNull() ? m->bounds(measure) : r.united(m->bounds(measure));
    if (style()) {
        // The group's own style is drawn along the group's frame, not along its members.
        const double extra = styleExtraSpace(style().get());
        const QRectF frame =
            VRDrawableShape::renderingPath().boundingRect().adjusted(-extra, -extra, extra, extra);
        r = r.isNull() ? frame : r.united(frame);
        r = r.united(VRDrawableShape::computeBounds(measure));
    }
    return r.isNull() ? VRDrawableShape::renderingPath().boundingRect() : r;
}

bool VRShapeGroup::hitTest(QPointF p) const
{
    if (!isVisible() || !bounds().contains(p))
        return false;
    for (const auto &m : m_members) {
        if (m->hitTest(p))
            return true;
    }
    return style() && VRDrawableShape::renderingPath().contains(p);
}

void VRShapeGroup::drawContent(QPainter &painter) const
{
    if (style())
        renderStyle(painter, style().get(), *this, VRDrawableShape::renderingPath());
    for (const auto &m : m_members)
        m->render(painter);
}

VRObjectRef VRShapeGroup::copy() const
{
    auto object = VRDrawableShape::copy();
    if (!object)
        return object;
    auto &group = static_cast<VRShapeGroup &>(*object);
    group.setGroupObjects(deepCopy(m_members), m_contentRect);
    return object;
}

void VRShapeGroup::moveGeometryThrough(VRDrawableObject &object, const QTransform &t)
{
    Geometry g = object.saveGeometry();
    if (!g.path.isEmpty() || object.isKindOf<VRDrawablePath>()) {
        g.path = t.map(g.path);
        for (QPointF &p : g.routePoints)
            p = t.map(p);
        g.routeBend = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0).map(g.routeBend);
        object.restoreGeometry(g);
        return;
    }
    const QTransform full = object.transform() * t;
    g.location = full.map(QPointF(g.offset.width(), g.offset.height()));
    g.size = QSizeF(std::hypot(full.m11(), full.m12()), std::hypot(full.m21(), full.m22()));
    g.angle = std::atan2(full.m12(), full.m11());
    object.restoreGeometry(g);
}

namespace {

struct MemberState {
    VRObjectRef object;
    VRDrawableObject::Geometry geometry;
};

// Puts members into the group (inGroup) or out of it with the given geometries, recording the
// opposite move so undo and redo both restore the exact geometry.
void applyMembership(const std::shared_ptr<VRShapeGroup> &group, const QList<MemberState> &state,
                     const QList<MemberState> &opposite, const QRectF &content, bool inGroup,
                     VRUndoManager *um)
{
    if (um) {
        std::weak_ptr<VRShapeGroup> weak = group;
        um->registerUndo(group.get(), inGroup ? "setGroupObjects:" : "ungroupToLayer:",
                         [weak, state, opposite, content, inGroup, um] {
                             if (auto g = weak.lock())
                                 applyMembership(g, opposite, state, content, !inGroup, um);
                         });
    }
    VRObjectList objects;
    for (const auto &s : state)
        objects.append(s.object);
    group->setGroupObjects({}, content);
    for (const auto &s : state)
        s.object->setContainer(nullptr);
    // A member's geometry in the group is in the group's content coordinates: it is put back
    // once the member is in the group, so that a connector it holds (in a group inside it, say)
    // on an element outside it is laid again through every group it is in, the outer one too.
    if (inGroup)
        group->setGroupObjects(objects, content);
    for (const auto &s : state)
        s.object->restoreGeometry(s.geometry);
}

} // namespace

std::shared_ptr<VRShapeGroup> VRShapeGroup::groupObjectsInLayer(const VRObjectList &objects,
                                                                VRObjectOwnerLayer &layer)
{
    VRObjectList members;
    int top = -1;
    for (const auto &o : objects) {
        const int index = layer.indexOfObject(o.get());
        if (index < 0 || members.contains(o))
            continue;
        members.append(o);
        top = std::max(top, index);
    }
    if (members.isEmpty())
        return nullptr;
    VRUndoManager *um = layer.undoManager();
    if (um && !um->isUndoRegistrationEnabled())
        um = nullptr;
    if (um)
        um->beginUndoGrouping();
    layer.removeObjectsInArray(members);
    auto group = std::static_pointer_cast<VRShapeGroup>(groupWithObjects(members));
    // The members' joining is a change of its own: the layer's undo only gives them back to the
    // layer, and the group would go on listing them while they no longer had it for their
    // container, drawn where the group no longer is.
    QList<MemberState> state;
    for (const auto &m : std::as_const(members))
        state.append({m, m->saveGeometry()});
    applyMembership(group, state, state, group->contentRect(), true, um);
    layer.insertObjects({group}, top - int(members.size()) + 1);
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Group"));
    }
    return group;
}

void VRShapeGroup::ungroupToLayer(VRObjectOwnerLayer &layer)
{
    auto self = std::static_pointer_cast<VRShapeGroup>(shared_from_this());
    const QTransform toLayer = contentTransform();
    const QRectF content = m_contentRect;
    QList<MemberState> inGroup;
    QList<MemberState> inLayer;
    const VRObjectList members = m_members;
    for (const auto &m : members)
        inGroup.append({m, m->saveGeometry()});
    setGroupObjects({}, content);
    for (const auto &m : members) {
        moveGeometryThrough(*m, toLayer);
        inLayer.append({m, m->saveGeometry()});
    }
    const int index = int(layer.objects().indexOf(shared_from_this()));
    VRUndoManager *um = isPrototype() ? nullptr : layer.undoManager();
    if (um && !um->isUndoRegistrationEnabled())
        um = nullptr;
    if (um)
        um->beginUndoGrouping();
    applyMembership(self, inLayer, inGroup, content, false, um);
    layer.removeObject(self);
    layer.insertObjects(members, index < 0 ? int(layer.objects().size()) : index);
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Ungroup"));
    }
}

void VRShapeGroup::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    VRDrawableShape::writeRecord(r, writer);
    r.insert("contentRect",
             {m_contentRect.x(), m_contentRect.y(), m_contentRect.width(), m_contentRect.height()});
    r.key(QLatin1String("members"));
    writer.writeObjects(r, m_members);
}

bool VRShapeGroup::readRecord(const QJsonObject &r, VRArchiveReader &reader, const QString &path)
{
    if (!VRDrawableShape::readRecord(r, reader, path))
        return false;
    const QJsonValue rect = r.value(QStringLiteral("contentRect"));
    QRectF content;
    if (!rect.isUndefined()) {
        const QJsonArray a = rect.toArray();
        bool ok = a.size() == 4;
        double v[4] = {0, 0, 0, 0};
        for (int i = 0; ok && i < 4; ++i) {
            ok = a.at(i).isDouble() && std::isfinite(a.at(i).toDouble())
                 && std::abs(a.at(i).toDouble()) <= VRArchiveReader::kMaximumCoordinate;
            v[i] = a.at(i).toDouble();
        }
        if (!ok || v[2] < 0 || v[3] < 0)
            return reader.fail(path + QStringLiteral(".contentRect"),
                               VRArchiveReader::typeError("four numbers"));
        content = QRectF(v[0], v[1], v[2], v[3]);
    }
    const VRObjectList members =
        reader.readObjects(r.value(QStringLiteral("members")), path + QStringLiteral(".members"));
    if (reader.failed())
        return false;
    if (rect.isUndefined()) {
        const QPointF location = m_location;
        const QSizeF size = m_size;
        const double angle = m_angle;
        setGroupObjects(members);
        m_location = location;
        m_size = size;
        m_angle = angle;
    } else {
        setGroupObjects(members, content);
    }
    return true;
}
