/*
 * The base of every drawable: it holds an object's location, size, offset, angle, style, metadata
 * and flags. One transform maps a unit square centred on the origin into the drawing, and the
 * outline, bounds, hit tests and range checks all derive from it. Each setter registers its
 * inverse with the drawing's undo manager and then calls notifyVisualChange, which empties the
 * two-grade bounds cache, tells the container and posts a change notification. Styles count their
 * clients: an object adds itself when it takes one and removes itself on leaving it, and a style
 * that cannot be shared is copied for a second client.
 */
#include "framework/model/VRDrawableObject.h"

#include "framework/base/VRGeometry.h"
#include "framework/model/QntConnector.h"
#include "framework/styles/VRRenderContext.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRTextAdornment.h"
#include "framework/view/QntContextTextEditorView.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/archive/VRArchiver.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableContainer.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/archive/VRJsonWriter.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QTextEdit>
#include <QVarLengthArray>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

VR_ROOT_CLASS_IMPL(VRDrawableObject, nullptr)

namespace {
// One switch for the whole program, on every thread, read and set through
// displaysSizeInfoWhenDragging and its setter.
bool g_displaysSizeInfoWhenDragging = false;

// Both coordinates must be finite, which keeps NaN and infinities out of the stored geometry.
bool isFinitePoint(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}
} // namespace

VRDrawableObject::VRDrawableObject() = default;

VRDrawableObject::~VRDrawableObject()
{
    // The style keeps plain pointers to its clients.
    if (m_style)
        m_style->removeClient(this);
}

// Builds a fresh instance through the class record's factory and copies the base state into it.
// Returns null for a class without a factory. The copy has no container, so it has no layer,
// drawing or undo manager either.
VRObjectRef VRDrawableObject::copy() const
{
    const VRClassInfo &info = classInfo();
    if (!info.create)
        return nullptr;
    auto object = std::static_pointer_cast<VRDrawableObject>(info.create());
    copyBaseInto(*object);
    return object;
}

// The target takes this object's geometry, metadata and flags, but not its container or editor
// view. It takes the style as styleForCopy decides and is registered as that style's client.
void VRDrawableObject::copyBaseInto(VRDrawableObject &target) const
{
    target.m_location = m_location;
    target.m_size = m_size;
    target.m_offset = m_offset;
    target.m_angle = m_angle;
    target.m_style = styleForCopy(m_style);
    if (target.m_style)
        target.m_style->addClient(&target);
    target.m_userInfo = m_userInfo;
    target.m_verticalAlignment = m_verticalAlignment;
    target.m_locked = m_locked;
    target.m_visible = m_visible;
    target.m_manualGradient = m_manualGradient;
    // A prototype records no undo, so the copy is made an ordinary object that does.
    target.m_prototype = false;
    // The source's cached bounds include its container's transform, so the target measures its own
    // afresh.
    target.m_boundsKnown = BoundsKnown::None;
}

VRStyleRef VRDrawableObject::styleForCopy(const VRStyleRef &style)
{
    // A sharable style is shared; any other is copied for its new client.
    if (!style || style->isStyleSharable())
        return style;
    return style->copy();
}

// The ID lives in the metadata under the key "ID". A missing entry gives an empty string.
QString VRDrawableObject::ID() const
{
    return m_userInfo.value(QStringLiteral("ID")).toString();
}

// Goes through the metadata path, so a new ID is undoable and posts a change notification like any
// other metadata.
void VRDrawableObject::setID(const QString &id)
{
    setMetadataObject(id, QStringLiteral("ID"));
}

// Bounds include the container's content transform, so a new container makes any cached bounds
// stale. No notification is posted here.
void VRDrawableObject::setContainer(VRDrawableContainer *container)
{
    m_container = container;
    m_boundsKnown = BoundsKnown::None;
}

VRObjectOwnerLayer *VRDrawableObject::layer() const
{
    return m_container ? m_container->containerLayer() : nullptr;
}

VRDrawing *VRDrawableObject::drawing() const
{
    VRObjectOwnerLayer *l = layer();
    return l ? l->drawing() : nullptr;
}

VRUndoManager *VRDrawableObject::undoManager() const
{
    VRDrawing *d = drawing();
    return d ? d->undoManager() : nullptr;
}

// Registers `inverse` under `selector`. Nothing is recorded for a prototype, for an object outside
// a drawing, while registration is disabled, or for an object not owned by a shared_ptr.
void VRDrawableObject::recordUndo(const char *selector, const QString &actionName,
                                  std::function<void(VRDrawableObject &)> inverse)
{
    if (m_prototype)
        return;
    VRUndoManager *um = undoManager();
    if (!um || !um->isUndoRegistrationEnabled())
        return;
    // weak_from_this is expired when no shared_ptr owns this object, for example a stack instance
    // or one still being constructed.
    std::weak_ptr<VRDrawableObject> weak = weak_from_this();
    if (weak.expired())
        return;
    // The undo stack holds only a weak pointer, so it never keeps a removed object alive. An undo
    // that runs after the object is gone does nothing.
    um->registerUndo(this, selector, [weak, inverse = std::move(inverse)] {
        if (auto self = weak.lock())
            inverse(*self);
    });
    if (!actionName.isEmpty())
        um->setActionName(actionName);
}

namespace {

// The object whose location is being set, and how far that moves it in the drawing.
struct Moving {
    const VRDrawableObject *object = nullptr;
    QPointF delta;
};
// Per thread, and holding only the innermost move: a setLocation reached from another object's
// geometryDidChange replaces it until that inner call returns.
thread_local Moving t_moving;

// Marks `object` as being moved by `delta` while it lives.
class MovingScope
{
public:
    // Saves the enclosing move and installs this one; the destructor puts the saved move back, so
    // nested moves on one thread unwind in order.
    MovingScope(const VRDrawableObject *object, QPointF delta)
        : m_outer(std::exchange(t_moving, Moving{object, delta}))
    {
    }
    ~MovingScope() { t_moving = m_outer; }
    MovingScope(const MovingScope &) = delete;
    MovingScope &operator=(const MovingScope &) = delete;

private:
    Moving m_outer;
};

} // namespace

// Ignores non-finite and unchanged locations. The delta is measured in drawing coordinates,
// container included: moving from (10,10) to (15,12) gives a delta of (5,2), and inside a
// container whose content transform scales by 2 it gives (10,4).
void VRDrawableObject::setLocation(QPointF location)
{
    if (!isFinitePoint(location) || location == m_location)
        return;
    const QPointF old = m_location;
    recordUndo("setLocation:", QStringLiteral("Move"),
               [old](VRDrawableObject &o) { o.setLocation(old); });
    // Taken before m_location changes, so the difference below is the true move in the drawing.
    const QPointF before = transformIncludingParent().map(QPointF());
    m_location = location;
    // The scope lasts only through geometryDidChange, so listeners can ask beingMovedBy while the
    // change is being handled.
    const MovingScope moving(this, transformIncludingParent().map(QPointF()) - before);
    geometryDidChange();
}

// Answers only for this object and only during its own setLocation on this thread. Any other
// object asked meanwhile gets nullopt.
std::optional<QPointF> VRDrawableObject::beingMovedBy() const
{
    return t_moving.object == this ? std::optional<QPointF>(t_moving.delta) : std::nullopt;
}

// Rejects non-finite and negative sizes. A width or height of zero is accepted.
void VRDrawableObject::setSize(QSizeF size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 0
        || size.height() < 0 || size == m_size)
        return;
    const QSizeF old = m_size;
    recordUndo("setSize:", QStringLiteral("Resize"),
               [old](VRDrawableObject &o) { o.setSize(old); });
    m_size = size;
    geometryDidChange();
}

// The offset is in unit coordinates, scaled by the size. For example, with size (100,50), no
// rotation and the offset going from (0,0) to (0.5,0), the location moves by (50,0). Every point
// of the outline then maps where it did before.
void VRDrawableObject::setOffset(QSizeF offset)
{
    if (!std::isfinite(offset.width()) || !std::isfinite(offset.height()) || offset == m_offset)
        return;
    // The object stays where it is on the paper: the anchor moves with the offset.
    const QSizeF old = m_offset;
    const QPointF oldLocation = m_location;
    // The forward step changes both offset and location, but m_location is set directly without
    // recording, so the inverse restores both.
    recordUndo("setOffset:", QStringLiteral("Change Offset"),
               [old, oldLocation](VRDrawableObject &o) {
                   o.setOffset(old);
                   o.setLocation(oldLocation);
               });
    // The new anchor is measured with the old transform, before m_offset changes.
    const QTransform t = transform();
    const QPointF newAnchor = t.map(QPointF(offset.width(), offset.height()));
    m_offset = offset;
    m_location = newAnchor;
    geometryDidChange();
}

double VRDrawableObject::angleInDegrees() const
{
    return qRadiansToDegrees(m_angle);
}

// Non-finite angles are ignored. std::remainder brings the angle into [-π, π], so 3π/2 is stored
// as -π/2. The comparison with the stored angle runs after this step, so an angle a whole turn
// away counts as no change.
void VRDrawableObject::setAngle(double radians)
{
    if (!std::isfinite(radians))
        return;
    radians = std::remainder(radians, 2 * M_PI);
    if (radians == m_angle)
        return;
    const double old = m_angle;
    recordUndo("setAngle:", QStringLiteral("Rotate"),
               [old](VRDrawableObject &o) { o.setAngle(old); });
    m_angle = radians;
    geometryDidChange();
}

// The point named by the offset lands on m_location, and the unit square's sides take the size's
// lengths. For example, size (100,50), angle 0, offset (0,0) and location (200,300) map the unit
// square to x 150..250 and y 275..325.
QTransform VRDrawableObject::transform() const
{
    // Moved to the location, turned, scaled, and moved by the offset, in one matrix.
    const double cosine = m_angle == 0.0 ? 1.0 : std::cos(m_angle);
    const double sine = m_angle == 0.0 ? 0.0 : std::sin(m_angle);
    const double m11 = cosine * m_size.width();
    const double m12 = sine * m_size.width();
    const double m21 = -sine * m_size.height();
    const double m22 = cosine * m_size.height();
    const double dx = -m_offset.width();
    const double dy = -m_offset.height();
    return QTransform(m11, m12, m21, m22, m_location.x() + (dx * m11 + dy * m21),
                      m_location.y() + (dy * m22 + dx * m12));
}

// The object's own transform is applied first and the container's content transform after it.
QTransform VRDrawableObject::transformIncludingParent() const
{
    QTransform t = transform();
    if (m_container)
        t *= m_container->contentTransform();
    return t;
}

// The unit square mapped into the drawing; a rotation turns it into a tilted rectangle.
QPainterPath VRDrawableObject::renderingPath() const
{
    QPainterPath unit;
    unit.addRect(QRectF(-0.5, -0.5, 1, 1));
    return transformIncludingParent().map(unit);
}

// The control-point rectangle holds the path and is cheaper to get; for curved paths it can be
// larger than the bounding rectangle.
QRectF VRDrawableObject::outlineOuterRect() const
{
    return renderingPath().controlPointRect();
}

QRectF VRDrawableObject::logicalBounds() const
{
    return renderingPath().boundingRect();
}

// Recomputed unless exact bounds are cached: cached outer bounds do not satisfy this call.
QRectF VRDrawableObject::bounds() const
{
    if (m_boundsKnown != BoundsKnown::Exact) {
        m_boundsCache = computeBounds(VRBoundsMeasure::Exact);
        m_boundsKnown = BoundsKnown::Exact;
    }
    return m_boundsCache;
}

// Any cached value is accepted here, including exact bounds, so outer bounds are measured only
// when nothing is cached.
QRectF VRDrawableObject::outerBounds() const
{
    if (m_boundsKnown == BoundsKnown::None) {
        m_boundsCache = computeBounds(VRBoundsMeasure::Outer);
        m_boundsKnown = BoundsKnown::Outer;
    }
    return m_boundsCache;
}

// The outline's bounds grown by the style's extra space on every side. Labels are left out.
QRectF VRDrawableObject::outlineBounds() const
{
    const double extra = styleExtraSpace(m_style.get());
    return logicalBounds().adjusted(-extra, -extra, extra, extra);
}

namespace {
// The enabled labels of a style's renderer tree. Told apart by their class records, which
// every renderer class declares: a walk of a few records costs less than a dynamic_cast, and
// every object's bounds are measured so once a document is shown.
void collectTexts(const VRRastGroup &group, QVarLengthArray<const VRTextAdornment *, 4> &texts)
{
    // A disabled renderer is skipped along with everything nested inside it.
    for (const VRRendererRef &renderer : group.members()) {
        if (!renderer->isEnabled())
            continue;
        const VRClassInfo &kind = renderer->classInfo();
        if (kind.isSubclassOf(VRTextAdornment::staticClass()))
            texts.append(static_cast<const VRTextAdornment *>(renderer.get()));
        else if (kind.isSubclassOf(VRRastGroup::staticClass()))
            collectTexts(static_cast<const VRRastGroup &>(*renderer), texts);
    }
}
} // namespace

// Exact bounds measure the labels' ink with inkBounds and outer bounds use outerInkBounds. Both
// are grown by the style's extra space and joined to the outline's bounds.
QRectF VRDrawableObject::computeBounds(VRBoundsMeasure measure) const
{
    const double extra = styleExtraSpace(m_style.get());
    QVarLengthArray<const VRTextAdornment *, 4> texts;
    if (m_style)
        collectTexts(*m_style, texts);
    // Without labels, outer bounds take the outline's control points as they are mapped,
    // making no path.
    if (texts.isEmpty() && measure == VRBoundsMeasure::Outer)
        return outlineOuterRect().adjusted(-extra, -extra, extra, extra);
    // outlineBounds(), of the outline made once for it and the labels' context.
    const QPainterPath path = renderingPath();
    const QRectF outline = path.boundingRect().adjusted(-extra, -extra, extra, extra);
    if (texts.isEmpty())
        return outline;
    // A label the style draws may reach past the outline; an effect of the style (a shadow)
    // may carry it as far again as around the outline.
    QRectF ink;
    // The labels are measured in the same context the style draws with, built from the outline
    // made just above.
    const VRRenderContext context = styleContext(*this, path);
    for (const VRTextAdornment *text : texts)
        ink |= measure == VRBoundsMeasure::Exact ? text->inkBounds(context)
                                                 : text->outerInkBounds(context);
    // When no label measures anything, the outline's bounds alone are returned.
    if (ink.isNull())
        return outline;
    return outline.united(ink.adjusted(-extra, -extra, extra, extra));
}

// Each part goes through its setter, so one call can record up to three undo steps and post up to
// three notifications. For example, a uniform scale by 2 doubles both sides of the size and adds
// no angle.
void VRDrawableObject::applyTransform(const QTransform &t)
{
    // Location moves with the transform; size scales by the transform's axis scales; the
    // rotation part adds to the angle. Shear is not kept.
    const QPointF newLocation = t.map(m_location);
    const double sx = std::hypot(t.m11(), t.m12());
    // Measured as column lengths, so a shearing transform still scales the size by those lengths.
    const double sy = std::hypot(t.m21(), t.m22());
    const double rot = std::atan2(t.m12(), t.m11());
    setLocation(newLocation);
    setSize(QSizeF(m_size.width() * sx, m_size.height() * sy));
    if (rot != 0.0)
        setAngle(m_angle + rot);
}

// The two cheap rectangle tests run first. Then comes the filled outline, then a band along it.
bool VRDrawableObject::hitTest(QPointF p) const
{
    // Only the outline and what the style paints around it answer, not a text's glyphs past it.
    if (!m_visible || !bounds().contains(p) || !outlineBounds().contains(p))
        return false;
    const QPainterPath path = renderingPath();
    if (path.contains(p))
        return true;
    QPainterPathStroker stroker;
    // The band is at least 4 units wide, centred on the outline, so 2 units each side; a style
    // with 3 units of extra space gives 6 units, 3 each side.
    stroker.setWidth(std::max(4.0, 2 * styleExtraSpace(m_style.get())));
    return stroker.createStroke(path).contains(p);
}

namespace {
// Ties the reader's coordinate limit to the drawing's, so what fits a drawing can be read back.
static_assert(VRDrawing::kMaximumCoordinate == VRArchiveReader::kMaximumCoordinate,
              "a drawing holds what a document reads back");

// NaN and infinities fail the test, as do values past the limit either way.
bool withinTheDrawing(double v)
{
    return std::isfinite(v) && std::abs(v) <= VRDrawing::kMaximumCoordinate;
}
} // namespace

bool VRDrawableObject::fitsTheDrawing(QPointF delta) const
{
    return fitsTheDrawing(QTransform(), delta);
}

// Checks the moved location and the size against the limit. It also checks the outline's control
// points, mapped through `outer` and shifted by the same delta.
bool VRDrawableObject::fitsTheDrawing(const QTransform &outer, QPointF delta) const
{
    const QPointF at = m_location + delta;
    if (!withinTheDrawing(at.x()) || !withinTheDrawing(at.y()) || !withinTheDrawing(m_size.width())
        || !withinTheDrawing(m_size.height()))
        return false;
    // The control points too: a curve's are written with it.
    const QRectF outline = outer.map(renderingPath()).controlPointRect().translated(delta);
    return withinTheDrawing(outline.left()) && withinTheDrawing(outline.right())
           && withinTheDrawing(outline.top()) && withinTheDrawing(outline.bottom());
}

// The outline's control points together with the location as a zero-size rectangle, since an
// offset can put the location outside the outline. An empty outline gives the location alone.
QRectF VRDrawableObject::reachBounds() const
{
    const QPainterPath outline = renderingPath();
    if (outline.isEmpty())
        return QRectF(m_location, QSizeF(0, 0));
    return vrSpanOfRects(outline.controlPointRect(), QRectF(m_location, QSizeF(0, 0)));
}

// The change is tried on a copy, so this object is left untouched, and the copy records no undo
// because it has no drawing. When no copy can be made, the object is checked as it stands.
bool VRDrawableObject::wouldFitTheDrawingAfter(
    const std::function<void(VRDrawableObject &)> &change) const
{
    const VRObjectRef trial = copy();
    if (!trial)
        return fitsTheDrawing();
    change(*trial);
    // The copy has no container: its outline is in the container's coordinates.
    return trial->fitsTheDrawing(m_container ? m_container->contentTransform() : QTransform(),
                                 QPointF());
}

VRDrawableObject::Geometry VRDrawableObject::saveGeometry() const
{
    Geometry g;
    g.location = m_location;
    g.size = m_size;
    g.offset = m_offset;
    g.angle = m_angle;
    return g;
}

// Sets all four fields with no checks and no undo, then posts one notification.
void VRDrawableObject::restoreGeometry(const Geometry &g)
{
    m_location = g.location;
    m_size = g.size;
    m_offset = g.offset;
    m_angle = g.angle;
    geometryDidChange();
}

void VRDrawableObject::setVerticalAlignment(int alignment)
{
    // Out-of-range values are clamped, so 5 becomes 2 and -1 becomes 0.
    alignment = std::clamp(alignment, 0, 2);
    if (alignment == m_verticalAlignment)
        return;
    const int old = m_verticalAlignment;
    recordUndo("setVerticalAlignment:", QStringLiteral("Changing text attributes"),
               [old](VRDrawableObject &o) { o.setVerticalAlignment(old); });
    m_verticalAlignment = alignment;
    notifyVisualChange();
}

void VRDrawableObject::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    recordUndo("setLocked:", locked ? QStringLiteral("Lock") : QStringLiteral("Unlock"),
               [old = m_locked](VRDrawableObject &o) { o.setLocked(old); });
    m_locked = locked;
    notifyVisualChange();
}

void VRDrawableObject::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    recordUndo("setVisible:", visible ? QStringLiteral("Show") : QStringLiteral("Hide"),
               [old = m_visible](VRDrawableObject &o) { o.setVisible(old); });
    m_visible = visible;
    notifyVisualChange();
}

// The will-be-detached notification is posted before anything changes, and only for an object in a
// layer. It carries both the old and the new style. The old style then loses this client before
// the new one gains it.
void VRDrawableObject::setStyle(VRStyleRef style)
{
    if (style == m_style)
        return;
    // A style that is not sharable belongs to one client: another client gets a copy.
    if (style && !style->isStyleSharable() && style->countOfClients() > 0)
        style = styleForCopy(style);
    if (layer()) {
        QVariantMap info;
        info.insert(QStringLiteral("object"), QVariant::fromValue(shared_from_this()));
        info.insert(kVRDrawableOldStyleKey, QVariant::fromValue(m_style));
        info.insert(kVRDrawableNewStyleKey, QVariant::fromValue(style));
        NotificationCenter::defaultCenter().post(kVRDrawableStyleWillBeDetachedNotification, this,
                                                 info);
    }
    VRStyleRef old = m_style;
    // The inverse holds the old style object itself and restores it through this same method.
    recordUndo("setStyle:", QStringLiteral("Change Style"),
               [old](VRDrawableObject &o) { o.setStyle(old); });
    if (m_style)
        m_style->removeClient(this);
    m_style = std::move(style);
    if (m_style)
        m_style->addClient(this);
    notifyVisualChange();
}

// Only a change to the map as a whole counts; an equal map does nothing.
void VRDrawableObject::setUserInfo(const QVariantMap &info)
{
    if (info == m_userInfo)
        return;
    const QVariantMap old = m_userInfo;
    m_userInfo = info;
    metadataChanged(old);
}

// Every metadata change passes through here. It records the whole previous map, so one undo
// restores all keys at once.
void VRDrawableObject::metadataChanged(const QVariantMap &old)
{
    recordUndo("setUserInfo:", QStringLiteral("Change Metadata"),
               [old](VRDrawableObject &o) { o.setUserInfo(old); });
    notifyVisualChange();
}

// An empty key is ignored and an invalid value removes the key.
void VRDrawableObject::setMetadataObject(const QVariant &value, const QString &key)
{
    if (key.isEmpty())
        return;
    if (!value.isValid()) {
        removeMetadataForKey(key);
        return;
    }
    auto it = m_userInfo.constFind(key);
    // An equal value counts as unchanged only when its type matches too, so int 1 replacing double
    // 1.0 is stored anew.
    if (it != m_userInfo.constEnd() && it.value() == value
        && it.value().metaType() == value.metaType())
        return;
    const QVariantMap old = m_userInfo;
    m_userInfo.insert(key, value);
    metadataChanged(old);
}

void VRDrawableObject::removeMetadataForKey(const QString &key)
{
    if (!m_userInfo.contains(key))
        return;
    const QVariantMap old = m_userInfo;
    m_userInfo.remove(key);
    metadataChanged(old);
}

void VRDrawableObject::setString(const QString &value, const QString &forKey)
{
    setMetadataObject(value, forKey);
}

// Only values stored as strings are returned; a number stored under the key gives an empty string.
QString VRDrawableObject::stringForKey(const QString &key) const
{
    const QVariant v = m_userInfo.value(key);
    if (v.metaType().id() != QMetaType::QString)
        return QString();
    return v.toString();
}

void VRDrawableObject::setIntValue(qint64 value, const QString &forKey)
{
    setMetadataObject(QVariant::fromValue(value), forKey);
}

void VRDrawableObject::setFloatValue(double value, const QString &forKey)
{
    if (!std::isfinite(value))
        return;
    setMetadataObject(QVariant::fromValue(value), forKey);
}

// The value must convert to a finite number, or 0 is returned: a missing key or a non-numeric
// string gives 0.
qint64 VRDrawableObject::intValueForKey(const QString &key) const
{
    const QVariant v = m_userInfo.value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    return v.toLongLong();
}

// Gives 0 for a missing key, a non-numeric value or a non-finite number.
double VRDrawableObject::floatValueForKey(const QString &key) const
{
    bool ok = false;
    const double d = m_userInfo.value(key).toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

// Adds an empty ID only when none exists, with no undo and no notification.
void VRDrawableObject::setupMetadata()
{
    if (!m_userInfo.contains(QStringLiteral("ID")))
        m_userInfo.insert(QStringLiteral("ID"), QString());
}

// Empties the cache and tells the container that bounds changed. No repaint notification is
// posted.
void VRDrawableObject::invalidateBoundsCache()
{
    m_boundsKnown = BoundsKnown::None;
    if (m_container)
        m_container->memberBoundsDidChange(*this);
}

void VRDrawableObject::containerGeometryDidChange()
{
    invalidateBoundsCache();
}

// A pure move shifts every cached bound by the same delta, so the cache is translated rather than
// measured again.
void VRDrawableObject::containerWasMovedBy(QPointF delta)
{
    if (m_boundsKnown != BoundsKnown::None)
        m_boundsCache.translate(delta);
    if (m_container)
        m_container->memberBoundsDidChange(*this);
}

void VRDrawableObject::notifyVisualChange()
{
    // The cache is emptied before the container hears of the change, so a container that asks for
    // bounds gets fresh ones.
    invalidateBoundsCache();
    if (m_container)
        m_container->memberDidChange(*this);
    VRObjectOwnerLayer *l = layer();
    VRDrawing *d = l ? l->drawing() : nullptr;
    // An object outside a drawing posts nothing.
    if (!d)
        return;
    // Views repaint just this object's old and new area from the notification; the whole
    // drawing is not redrawn for one object.
    QVariantMap info;
    info.insert(QStringLiteral("object"), QVariant::fromValue(shared_from_this()));
    NotificationCenter::defaultCenter().post(kVRDrawableDidChangeNotification, this, info);
}

void VRDrawableObject::geometryDidChange()
{
    notifyVisualChange();
}

void VRDrawableObject::objectWasAddedToLayer(VRObjectOwnerLayer *)
{
}

void VRDrawableObject::objectWillBeRemovedFromLayer(VRObjectOwnerLayer *)
{
    // When the object leaves a layer, an open attached editor is asked to close and the view is
    // forgotten.
    if (m_editorView) {
        QVariantMap info{{QStringLiteral("object"), QVariant::fromValue(shared_from_this())}};
        NotificationCenter::defaultCenter().post(kQntCloseAttachedTextEditorNotification, this,
                                                 info);
        m_editorView = nullptr;
    }
}

// A depth-first search over the parts that returns the first match in pre-order, a part before its
// own parts.
VRObjectRef VRDrawableObject::objectWithId(const QString &id) const
{
    for (const auto &part : parts()) {
        if (part->ID() == id)
            return part;
        if (auto found = part->objectWithId(id))
            return found;
    }
    return nullptr;
}

// Pre-order: each matching part, then the matches among its own parts. An empty prefix matches
// every part.
VRObjectList VRDrawableObject::objectsWithPrefixId(const QString &prefix) const
{
    VRObjectList result;
    for (const auto &part : parts()) {
        if (part->ID().startsWith(prefix))
            result.append(part);
        result.append(part->objectsWithPrefixId(prefix));
    }
    return result;
}

VRObjectList VRDrawableObject::allPartsOfClass(const VRClassInfo &cls) const
{
    VRObjectList result;
    for (const auto &part : parts()) {
        if (part->isKindOfClass(cls))
            result.append(part);
        result.append(part->allPartsOfClass(cls));
    }
    return result;
}

// The view is stored before it is asked to edit this object. A null view just clears the link.
void VRDrawableObject::startEditingInContextEditorWithView(QntContextTextEditorView *view)
{
    m_editorView = view;
    if (view)
        view->editObject(shared_from_this());
}

// On commit the editor's whole document becomes the text content; otherwise the editor drops its
// changes.
void VRDrawableObject::endEditingInContextEditor(bool commit)
{
    QntContextTextEditorView *view = m_editorView;
    if (!view)
        return;
    if (commit)
        setTextContent(QTextDocumentFragment(view->textEditingView()->document()));
    else
        view->discardChanges();
    // The link is cleared before the view is told to stop, so a call back into this method during
    // editObject finds no view and returns at once.
    m_editorView = nullptr;
    view->editObject(nullptr);
}

QTextEdit *VRDrawableObject::textEditor() const
{
    return m_editorView ? m_editorView->textEditingView() : nullptr;
}

void VRDrawableObject::render(QPainter &painter) const
{
    if (!m_visible)
        return;
    drawContent(painter);
}

void VRDrawableObject::drawContent(QPainter &painter) const
{
    // Without a style nothing is drawn: the outline is not made (a text shape's, every frame).
    if (m_style)
        renderStyle(painter, m_style.get(), *this, renderingPath());
}

// The frame has the transform's column lengths as its sides and is centred where the unit origin
// lands, which is the outline's centre. The angle comes from the first column. For example, size
// (100,50) turned by 90° gives a 100×50 frame and an angle of π/2.
VRRenderContext VRDrawableObject::styleContext(const VRDrawableObject &object,
                                               const QPainterPath &path)
{
    const QTransform t = object.transformIncludingParent();
    VRRenderContext context;
    context.path = path;
    QRectF frame(QPointF(), QSizeF(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())));
    frame.moveCenter(t.map(QPointF(0, 0)));
    context.bounds = frame;
    context.angle = std::atan2(t.m12(), t.m11());
    return context;
}

void VRDrawableObject::renderStyle(QPainter &painter, const VRStyle *style,
                                   const VRDrawableObject &object, const QPainterPath &path)
{
    if (!style)
        return;
    VRRenderContext context = styleContext(object, path);
    const QRectF frame = context.bounds;
    const QTransform device = painter.deviceTransform();
    // The painter's scale to the device, floored at 1e-3 so it never reaches zero.
    context.scale = std::max(1e-3, std::hypot(device.m11(), device.m12()));
    // Stable across saving and reading: derived from where the object is, not its address.
    context.seed = qHash(qRound64(frame.x() * 16)) ^ (qHash(qRound64(frame.y() * 16)) << 1)
                   ^ (qHash(qRound64(frame.width() * 16)) << 2);
    style->render(painter, context);
}

double VRDrawableObject::styleExtraSpace(const VRStyle *style)
{
    return style ? style->extraSpace() : 0.0;
}

bool VRDrawableObject::displaysSizeInfoWhenDragging()
{
    return g_displaysSizeInfoWhenDragging;
}

void VRDrawableObject::setDisplaysSizeInfoWhenDragging(bool displays)
{
    g_displaysSizeInfoWhenDragging = displays;
}

// Null entries are skipped and the order is kept.
VRObjectList deepCopy(const VRObjectList &objects)
{
    VRObjectList result;
    result.reserve(objects.size());
    for (const auto &object : objects) {
        if (object)
            result.append(object->copy());
    }
    return result;
}

// The style is written as a reference through the writer; the metadata map is written by the
// writer as well.
void VRDrawableObject::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    r.insert("class", className());
    r.insert("uid", writer.uidOf(this));
    r.insert("location", {m_location.x(), m_location.y()});
    r.insert("size", {m_size.width(), m_size.height()});
    r.insert("offset", {m_offset.width(), m_offset.height()});
    r.insert("angle", m_angle);
    r.insert("locked", m_locked);
    r.insert("visible", m_visible);
    r.key(QLatin1String("style"));
    writer.writeStyleReference(r, m_style, true);
    r.insert("manualGradient", m_manualGradient);
    r.insert("verticalAlignment", m_verticalAlignment);
    r.key(QLatin1String("metadata"));
    VRArchiveWriter::writeMap(r, m_userInfo, &writer);
}

bool VRDrawableObject::readRecord(const QJsonObject &r, VRArchiveReader &reader,
                                  const QString &path)
{
    VRStyleRef style;
    if (!reader.readPoint(r, QStringLiteral("location"), path, m_location)
        || !reader.readSize(r, QStringLiteral("size"), path, m_size)
        || !reader.readSize(r, QStringLiteral("offset"), path, m_offset, false, true)
        || !reader.readNumber(r, QStringLiteral("angle"), path, m_angle, false, -100, 100)
        || !reader.readBool(r, QStringLiteral("locked"), path, m_locked)
        || !reader.readBool(r, QStringLiteral("visible"), path, m_visible)
        || !reader.readStyle(r, QStringLiteral("style"), path, style)
        || !reader.readBool(r, QStringLiteral("manualGradient"), path, m_manualGradient)
        || !reader.readInt(r, QStringLiteral("verticalAlignment"), path, m_verticalAlignment, false,
                           0, 2)
        || !reader.readMap(r, QStringLiteral("metadata"), path, m_userInfo))
        return false;
    // Offsets are in unit coordinates; any component beyond 1000 fails the read at the offset's
    // path.
    if (std::abs(m_offset.width()) > 1000 || std::abs(m_offset.height()) > 1000)
        return reader.fail(path + QStringLiteral(".offset"), QStringLiteral("offset out of range"));
    // The style is attached only after every field has been read and checked.
    m_style = std::move(style);
    reader.attachStyle(*this);
    invalidateBoundsCache();
    return true;
}

namespace {

// A copy of an unshared style for another object that names it in a file. Plain renderers
// (fills and strokes) are shared with the style until either changes them, as renderers read
// alike are: files may name one unshared style for many objects (and are written so where the
// styles of many objects look alike), and each object's copy made afresh took memory and time
// for every one.
VRStyleRef copyForAnotherClient(VRStyle &style)
{
    // Renderers are shared only when every one is exactly a fill or a stroke, compared by class
    // record identity so subclasses do not qualify, and the style has no text attributes. A style
    // with no renderers qualifies.
    const QList<VRRendererRef> &renderers = style.members();
    const bool plain =
        std::all_of(renderers.cbegin(), renderers.cend(), [](const VRRendererRef &r) {
            return &r->classInfo() == &VRFill::staticClass()
                   || &r->classInfo() == &VRStroke::staticClass();
        });
    if (!plain || style.hasTextAttributes())
        return style.copy();
    auto copy = std::make_shared<VRStyle>();
    if (!style.name().isEmpty())
        copy->setName(style.name());
    copy->useSharedRenderers(style.shareRenderers());
    return copy;
}

} // namespace

// After a read, each object that names an unshareable style already in use gets its own copy; then
// it is counted as the style's client.
void VRDrawableObject::attachReadStyle()
{
    // A style that is not sharable belongs to one object, also when a file names it for
    // several: the others get copies, so restyling one leaves the rest alone.
    if (m_style && !m_style->isStyleSharable() && m_style->countOfClients() > 0)
        m_style = copyForAnotherClient(*m_style);
    if (m_style)
        m_style->addClient(this);
}

// Rasterises the exact bounds at one pixel per unit, rounding up, so a width of 120.3 gives 121
// pixels. An empty image or one over 8192 pixels on a side is skipped. The plain text is added
// whenever there is any.
void VRDrawableObject::writeSupplementaryDataToPasteboard(QMimeData *data) const
{
    if (!data)
        return;
    const QRectF b = bounds();
    const QSize pixels(int(std::ceil(b.width())), int(std::ceil(b.height())));
    if (!pixels.isEmpty() && pixels.width() <= 8192 && pixels.height() <= 8192) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Shifts the bounds' top-left corner to the image's origin.
        painter.translate(-b.topLeft());
        render(painter);
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        data->setData(QStringLiteral("image/png"), png);
    }
    const QString text = textContent().toPlainText();
    if (!text.isEmpty())
        data->setText(text);
}

// Returns an empty list when the format is missing or the data cannot be read.
VRObjectList VRDrawableObject::nativeObjectsFromPasteboard(const QMimeData *data)
{
    if (!data || !data->hasFormat(kVRDrawableObjectPasteboardType))
        return {};
    auto objects = VRArchiver::objectsFromData(data->data(kVRDrawableObjectPasteboardType));
    return objects.ok() ? objects.value() : VRObjectList{};
}

void VRDrawableObject::copyDrawingStyle(QObject *) const
{
    if (!m_style)
        return;
    // The clipboard takes ownership of the mime data.
    auto *data = new QMimeData;
    m_style->copyToPasteboard(data);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Only for an object held directly by its layer. The fresh element takes this object's geometry,
// text and colour scheme. It goes just above this object in the layer's order, and the whole
// replacement is one undo group named "Replace Element".
VRObjectRef VRDrawableObject::replaceWithObject(const QString &elementId,
                                                const QString &notationPath, bool)
{
    VRObjectOwnerLayer *owner = layer();
    if (!owner || m_container != owner)
        return nullptr;
    VRObjectRef fresh = QntElement::createWithElementId(elementId, notationPath);
    if (!fresh)
        return nullptr;
    VRObjectRef self = shared_from_this();
    // All four geometry fields are overwritten, so only the fresh element's own restoreGeometry
    // behaviour remains its own.
    Geometry g = fresh->saveGeometry();
    g.location = m_location;
    g.offset = m_offset;
    g.angle = m_angle;
    g.size = m_size;
    fresh->restoreGeometry(g);
    const QTextDocumentFragment text = textContent();
    if (!text.isEmpty())
        fresh->setTextContent(text);
    if (colorSchemeId() != 0)
        fresh->replaceColorScheme(colorSchemeId());

    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    auto *drawingLayer = dynamic_cast<VRObjectDrawingLayer *>(owner);
    if (drawingLayer)
        drawingLayer->recordSelectionForUndo();
    const int index = owner->indexOfObject(this);
    owner->insertObjects({fresh}, index + 1);
    if (isKindOf<QntElement>() && fresh->isKindOf<QntElement>()) {
        // The static_cast is sound because isKindOf was checked just above.
        auto *oldElement = static_cast<QntElement *>(this);
        auto newElement = std::static_pointer_cast<QntElement>(fresh);
        for (const auto &connector : oldElement->connectedConnectors()) {
            for (int which = 0; which < 2; ++which) {
                QntConnectorEndPoint *end =
                    which == 0 ? connector->startEndPoint() : connector->endEndPoint();
                if (end->targetElement().get() != oldElement)
                    continue;
                // Each connector end attached to the old element moves to the sticky spot nearest
                // where it was; -1 is passed when the new element has none.
                auto spot = newElement->nearestStickySpot(end->location());
                connector->reattachEnd(which, newElement, spot ? spot->index() : -1);
            }
        }
    }
    // Removed only after the connectors are reattached, so no end is left pointing at the removed
    // element.
    owner->removeObject(self);
    if (drawingLayer) {
        drawingLayer->exchangeSelectionWithObjectsFromArray({fresh});
        drawingLayer->commitSelectionUndoWithActionName(QStringLiteral("Replace Element"));
    }
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Replace Element"));
    }
    return fresh;
}
