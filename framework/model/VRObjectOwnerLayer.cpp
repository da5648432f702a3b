#include "framework/model/VRObjectOwnerLayer.h"

#include "framework/base/VRParkedWorkers.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorDoubleText.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRTextBlock.h"
#include "framework/model/VRTextShape.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectPictures.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRTextAdornment.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/BackgroundWork.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

VR_CLASS_IMPL(VRObjectOwnerLayer, VRLayer)
VR_ROOT_CLASS_IMPL(VRObjectStorage, nullptr)
VR_CLASS_IMPL(VRLinearObjectStorage, VRObjectStorage)
VR_CLASS_IMPL(VRBSPObjectStorage, VRObjectStorage)

namespace {
const VRClassInfo *g_storageClass = nullptr;

// Below this zoom, objects that look small on screen are drawn simplified.
constexpr double kSimplifyBelowScale = 0.5;
// Objects smaller than this on screen (device pixels, longer side) are drawn simplified: their
// outline filled (when they are filled) and stroked in their style's colours, without shadows or
// gradients, which cannot be made out at that size; a connector as its line and arrowheads.
constexpr double kSimplifyBelowPixels = 48.0;
// A text whose x-height is at least this on screen (device pixels) can still be read: an object
// with such a text is drawn in full.
constexpr double kReadableXHeightPixels = 4.0;
// From this zoom on every text is drawn, whatever holds it and however small it shows: whether
// it can be read there is the user's to judge.
constexpr double kEveryTextFromScale = 0.25;
// Smaller than this, an object is just its bounds' rectangle.
constexpr double kBoxBelowPixels = 4.0;

bool isSmallOnScreen(const QRectF &bounds, double scale)
{
    return std::max(bounds.width(), bounds.height()) * scale < kSimplifyBelowPixels;
}

// The last fill and the last stroke of a renderer tree in drawing order: the ones whose colours
// a style reports as its fill and stroke colours. Found in one walk, without collecting lists.
void lastFillAndStroke(const VRRastGroup &group, const VRFill *&fill, const VRStroke *&stroke)
{
    for (const VRRendererRef &r : group.members()) {
        if (r->isKindOf<VRFill>())
            fill = static_cast<const VRFill *>(r.get());
        if (r->isKindOf<VRStroke>())
            stroke = static_cast<const VRStroke *>(r.get());
        if (r->isKindOf<VRRastGroup>())
            lastFillAndStroke(static_cast<const VRRastGroup &>(*r), fill, stroke);
    }
}

// Whether the object draws any text at that scale: from a quarter on, every text; below, a text
// whose x-height can be read.
bool hasReadableText(const VRDrawableObject &object, double scale, int depth = 0)
{
    const auto readable = [scale](const VRTextBlock &block) {
        if (block.isEmpty())
            return false;
        // Zoom levels are kept as percentages: a quarter may come out a hair under.
        if (scale >= kEveryTextFromScale - 1e-9)
            return true;
        const double size = block.font().pointSizeF();
        // Quick answers far from the threshold: a font's x-height lies between a third and
        // seven tenths of its size, and a point is a unit of the drawing, `scale` pixels;
        // measured only in between, in the font the text is drawn in.
        if (!(size > 0) || size * scale * 0.7 < kReadableXHeightPixels)
            return false;
        if (size * scale / 3 >= kReadableXHeightPixels)
            return true;
        const QFontMetricsF metrics(VRTextAdornment::drawingFont(block.font()));
        return metrics.xHeight() * scale >= kReadableXHeightPixels;
    };
    // The text base is no class of the registry: the two text shapes are asked by name.
    if (object.isKindOf<QntTextShape>() || object.isKindOf<VRTextShape>())
        return readable(static_cast<const VRTextShapeBase &>(object).textBlock());
    if (object.isKindOf<QntConnector>()) {
        const auto &connector = static_cast<const QntConnector &>(object);
        if (readable(connector.label()))
            return true;
        if (connector.isKindOf<QntConnectorDoubleText>()) {
            const auto &both = static_cast<const QntConnectorDoubleText &>(connector);
            return readable(both.secondLabel()) || readable(both.middleLabel());
        }
        return false;
    }
    if (depth > 8)
        return false;
    // An element's own text first, without making the list of its parts.
    if (object.isKindOf<QntElement>()) {
        const QntTextShape *text = static_cast<const QntElement &>(object).text();
        if (text && hasReadableText(*text, scale, depth + 1))
            return true;
    }
    for (const VRObjectRef &part : object.parts()) {
        if (part && hasReadableText(*part, scale, depth + 1))
            return true;
    }
    return false;
}

// The colours a simplified object is drawn in: its own style's, or its first part's that has one.
void simplifiedColours(const VRDrawableObject &object, QColor *fill, QColor *stroke)
{
    if (const VRStyle *style = object.style().get()) {
        const VRFill *f = nullptr;
        const VRStroke *s = nullptr;
        lastFillAndStroke(*style, f, s);
        *fill = f ? f->colour() : QColor();
        *stroke = s ? s->colour() : QColor();
    }
    if (fill->isValid() || stroke->isValid())
        return;
    for (const VRObjectRef &part : object.parts()) {
        simplifiedColours(*part, fill, stroke);
        if (fill->isValid() || stroke->isValid())
            return;
    }
}

// A simplified object's outline, drawn by a painter without a transform of its own but for a
// move by whole pixels: toScreen maps drawing coordinates to the screen's pixels. Plain upright
// rectangles and ovals, most of a large drawing, are drawn as such in whole pixels, which is much
// quicker than filling their outline as a path.
void drawSimplifiedOutline(QPainter &painter, const VRDrawableObject &object,
                           const QTransform &toScreen)
{
    if (&object.classInfo() == &VRDrawableShape::staticClass()) {
        const QTransform t = object.transformIncludingParent() * toScreen;
        if (t.type() <= QTransform::TxScale) {
            static const QPainterPath rect = VRDrawableShape::unitRectAtOrigin();
            static const QPainterPath oval = VRDrawableShape::unitOvalAtOrigin();
            const QPainterPath unit = static_cast<const VRDrawableShape &>(object).unitPath();
            const QRect box = t.mapRect(QRectF(-0.5, -0.5, 1, 1)).toRect();
            if (unit == rect) {
                painter.drawRect(box);
                return;
            }
            if (unit == oval) {
                painter.drawEllipse(box);
                return;
            }
        }
    }
    const QTransform base = painter.worldTransform();
    painter.setWorldTransform(toScreen * base);
    painter.drawPath(object.renderingPath());
    painter.setWorldTransform(base);
}

void renderSimplified(QPainter &painter, const VRDrawableObject &object, double scale,
                      const QTransform &toScreen);

// A connector simplified: its line in its shaft's colour, never filled, and its arrowheads as
// their own outlines, each filled only when it is.
void renderSimplifiedConnector(QPainter &painter, const QntConnector &connector, double scale,
                               const QTransform &toScreen)
{
    QColor fill, stroke;
    simplifiedColours(connector, &fill, &stroke);
    if (connector.shaftColor().isValid())
        stroke = connector.shaftColor();
    if (!stroke.isValid())
        stroke = fill;
    if (stroke.isValid() && stroke.alpha() > 0) {
        const QPen pen(stroke, 0);
        if (painter.pen() != pen)
            painter.setPen(pen);
        if (painter.brush().style() != Qt::NoBrush)
            painter.setBrush(Qt::NoBrush);
        painter.drawPath(toScreen.map(connector.renderingPath()));
    }
    for (QntConnectorEndPoint *end : {connector.startEndPoint(), connector.endEndPoint()}) {
        if (end && end->arrow())
            renderSimplified(painter, *end->arrow(), scale, toScreen);
    }
}

// Draws an object simplified, by a painter without a transform of its own (see above).
void renderSimplified(QPainter &painter, const VRDrawableObject &object, double scale,
                      const QTransform &toScreen)
{
    if (object.isKindOf<QntConnector>())
        return renderSimplifiedConnector(painter, static_cast<const QntConnector &>(object), scale,
                                         toScreen);
    QColor fill, stroke;
    simplifiedColours(object, &fill, &stroke);
    if (!fill.isValid() && !stroke.isValid())
        return;
    // The cached bounds (stroke included) decide; the outline is made once.
    const QRectF bounds = object.bounds();
    if (std::max(bounds.width(), bounds.height()) * scale < kBoxBelowPixels) {
        painter.fillRect(toScreen.mapRect(bounds),
                         fill.isValid() && fill.alpha() > 0 ? fill : stroke);
        return;
    }
    const QBrush brush = fill.isValid() && fill.alpha() > 0 ? QBrush(fill) : QBrush();
    if (painter.brush() != brush)
        painter.setBrush(brush);
    const QPen pen = stroke.isValid() ? QPen(stroke, 0) : QPen(Qt::NoPen);
    if (painter.pen() != pen)
        painter.setPen(pen);
    const VRObjectList parts = object.parts();
    if (parts.isEmpty()) {
        drawSimplifiedOutline(painter, object, toScreen);
        return;
    }
    // A group's outline is its first part with a look of its own (an element's contour), in
    // that part's own colours: filled only when it is filled.
    for (const VRObjectRef &part : parts) {
        if (part->style()) {
            QColor partFill, partStroke;
            simplifiedColours(*part, &partFill, &partStroke);
            const QBrush partBrush =
                partFill.isValid() && partFill.alpha() > 0 ? QBrush(partFill) : QBrush();
            if (painter.brush() != partBrush)
                painter.setBrush(partBrush);
            const QPen partPen = partStroke.isValid() ? QPen(partStroke, 0) : QPen(Qt::NoPen);
            if (painter.pen() != partPen)
                painter.setPen(partPen);
            drawSimplifiedOutline(painter, *part, toScreen);
            return;
        }
    }
    painter.drawRect(toScreen.mapRect(bounds));
}
// Fewer objects than this are measured sooner than threads are woken.
constexpr qsizetype kFewestTogether = 2048;

// The program's workers measure a large layer's objects beside the thread that asks, three of
// them: their fonts and measures of characters stay with them from one layer to the next.
constexpr int kMeasuringWorkers = 3;

VRParkedWorkers &measuringWorkers()
{
    // The first text a thread measures loads its typeface (Qt keeps faces and font engines per
    // thread), under a lock that every thread loading one takes, and each character it meets
    // first has its glyph loaded: each measuring worker measures the default text font's ASCII
    // characters first (while the file is read), before it is asked to measure the texts, most
    // of them in that font.
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        VRParkedWorkers::shared().prepare([](int k) {
            if (k < kMeasuringWorkers)
                VRTextAdornment::knowCharactersOf(VRTextBlock().font());
        });
    });
    return VRParkedWorkers::shared();
}

// Starts the workers on a thread of its own as the first layer grows large (as a file is read),
// so the first paint of the layer, which measures every object, finds them waiting.
void startMeasuringWorkersAside()
{
    static std::once_flag started;
    std::call_once(started, [] {
        // Without a thread for it, they are started when first asked for.
        (void)BackgroundWork::startDetached([] { measuringWorkers(); });
    });
}

// The outer bounds of the objects, in their order. Many are measured on several threads at
// once, each object kept by the one that measured it, each writing what it measured into the
// table: the caller then reads the table, not every object again from another core's cache. An
// object's outer bounds depend on it alone (its geometry, its parts, its style): measuring
// touches only what the object owns, and texts measured so keep nothing in renderers that
// styles share. The calling thread runs `meanwhile` first, once, while the others start
// measuring; what it throws is thrown here once they are done.
std::vector<QRectF> measureOuterBounds(const VRObjectList &objects,
                                       const std::function<void()> &meanwhile)
{
    constexpr int kChunk = 64;
    const int count = int(objects.size());
    std::vector<QRectF> bounds(size_t(objects.size()));
    const auto measureAlone = [&] {
        for (int z = 0; z < count; ++z)
            bounds[size_t(z)] = objects.at(z)->outerBounds();
    };
    if (count < kFewestTogether) {
        meanwhile();
        measureAlone();
        return bounds;
    }
    std::atomic<int> next{0};
    const auto measureShare = [&] {
        const VRTextAdornment::MeasuringAlongside alongside;
        for (int start = next.fetch_add(kChunk, std::memory_order_relaxed); start < count;
             start = next.fetch_add(kChunk, std::memory_order_relaxed)) {
            const int end = std::min(count, start + kChunk);
            for (int z = start; z < end; ++z)
                bounds[size_t(z)] = objects.at(z)->outerBounds();
        }
    };
    std::exception_ptr failed;
    bool ran = false;
    const auto callersShare = [&] {
        if (!std::exchange(ran, true)) {
            try {
                meanwhile();
            } catch (...) {
                failed = std::current_exception();
            }
        }
        measureShare();
    };
    const auto measureOnWorker = [&](int k) {
        if (k < kMeasuringWorkers)
            measureShare();
    };
    try {
        switch (measuringWorkers().run(measureOnWorker, callersShare)) {
        case VRParkedWorkers::Outcome::Done: break;
        case VRParkedWorkers::Outcome::NotRun: callersShare(); break;
        case VRParkedWorkers::Outcome::Failed:
            measureAlone(); // a worker's share may be left half done
            break;
        }
    } catch (...) {
        // A share may be left half done: everything is read again here (what was measured is
        // kept by its object).
        measureAlone();
        if (!ran)
            meanwhile();
    }
    if (failed)
        std::rethrow_exception(failed);
    return bounds;
}
} // namespace

// Uniform cells over the objects' outer bounds (their texts not laid out: the callers measure
// exactly only the few objects near the place they ask about). Objects whose bounds changed are
// queued and moved to their new cells before the next query; a change of order or membership
// drops the index, which is built again on the next query.
class VRObjectOwnerLayer::Index
{
public:
    static constexpr double kCell = 256.0;
    // Objects spanning more cells than this are kept aside and always looked at.
    static constexpr qint64 kMaxCells = 256;

    void build(const VRObjectList &objects)
    {
        m_cells.clear();
        m_entries.clear();
        m_large.clear();
        m_pending.clear();
        // Where each object is, made while the other threads measure.
        bool repeated = false;
        const auto makeEntries = [&] {
            m_entries.reserve(objects.size());
            m_cells.reserve(size_t(objects.size()));
            for (int z = 0; z < int(objects.size()); ++z)
                m_entries.insert(objects.at(z).get(), z);
            repeated = m_entries.size() != objects.size();
        };
        // The table of measured bounds is the index's own: nothing is copied from it, and
        // opening a large drawing holds no second table of every object at its highest.
        m_bounds = measureOuterBounds(objects, makeEntries);
        for (int z = 0; z < int(objects.size()); ++z) {
            // An object listed twice is found at its last place only.
            if (repeated && m_entries.value(objects.at(z).get()) != z) {
                m_bounds[size_t(z)] = kNowhere;
                continue;
            }
            insert(z);
        }
    }

    void boundsChanged(const VRDrawableObject *object) { m_pending.push_back(object); }

    QRectF boundsOf(const VRDrawableObject *object) const
    {
        const auto it = m_entries.constFind(object);
        return it == m_entries.cend() ? QRectF() : m_bounds[size_t(*it)];
    }

    void refresh()
    {
        for (const VRDrawableObject *o : m_pending) {
            const auto it = m_entries.constFind(o);
            if (it == m_entries.cend())
                continue;
            const int z = *it;
            const QRectF now = o->outerBounds();
            if (now == m_bounds[size_t(z)])
                continue;
            remove(z);
            m_bounds[size_t(z)] = now;
            insert(z);
        }
        m_pending.clear();
    }

    // Indices (z order) of the objects whose bounds meet the area, bottom first.
    std::vector<int> near(const QRectF &area) const
    {
        std::vector<int> found;
        const auto take = [&](int z) {
            if (intersects(m_bounds[size_t(z)], area))
                found.push_back(z);
        };
        for (const int z : m_large)
            take(z);
        const QRect c = cells(area);
        if (qint64(c.width()) * c.height() <= kMaxCells * 16) {
            for (int cx = c.left(); cx <= c.right(); ++cx)
                for (int cy = c.top(); cy <= c.bottom(); ++cy) {
                    auto it = m_cells.find(key(cx, cy));
                    if (it == m_cells.end())
                        continue;
                    for (const int z : it->second)
                        take(z);
                }
        } else {
            for (int z = 0; z < int(m_bounds.size()); ++z) {
                const QRectF &bounds = m_bounds[size_t(z)];
                if (intersects(bounds, area) && !isLarge(bounds))
                    found.push_back(z);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    // The bounds of an object listed again further up: they meet nothing.
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    static constexpr QRectF kNowhere{kNaN, kNaN, kNaN, kNaN};

    static bool intersects(const QRectF &a, const QRectF &b)
    {
        // Touching counts, and so do empty bounds (a straight line): the callers test exactly.
        return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom()
               && b.top() <= a.bottom();
    }
    static int cell(double v) { return int(std::clamp(std::floor(v / kCell), -1.0e6, 1.0e6)); }
    static QRect cells(const QRectF &r)
    {
        return QRect(QPoint(cell(r.left()), cell(r.top())),
                     QPoint(cell(r.right()), cell(r.bottom())));
    }
    static qint64 key(int cx, int cy) { return (qint64(cx) << 32) ^ qint64(quint32(cy)); }
    // Objects over more cells than kMaxCells are kept aside.
    static bool isLarge(const QRectF &bounds)
    {
        const QRect c = cells(bounds);
        return qint64(c.width()) * c.height() > kMaxCells;
    }

    void insert(int z)
    {
        const QRectF &bounds = m_bounds[size_t(z)];
        if (isLarge(bounds)) {
            m_large.push_back(z);
            return;
        }
        const QRect c = cells(bounds);
        for (int cx = c.left(); cx <= c.right(); ++cx)
            for (int cy = c.top(); cy <= c.bottom(); ++cy)
                m_cells[key(cx, cy)].push_back(z);
    }

    void remove(int z)
    {
        const QRectF &bounds = m_bounds[size_t(z)];
        if (isLarge(bounds)) {
            m_large.erase(std::remove(m_large.begin(), m_large.end(), z), m_large.end());
            return;
        }
        const QRect c = cells(bounds);
        for (int cx = c.left(); cx <= c.right(); ++cx)
            for (int cy = c.top(); cy <= c.bottom(); ++cy) {
                auto it = m_cells.find(key(cx, cy));
                if (it == m_cells.end())
                    continue;
                auto &v = it->second;
                v.erase(std::remove(v.begin(), v.end(), z), v.end());
                if (v.empty())
                    m_cells.erase(it);
            }
    }

    // The objects (by z) whose bounds lie in each cell.
    std::unordered_map<qint64, std::vector<int>> m_cells;
    // Each object's bounds as last measured, by z.
    std::vector<QRectF> m_bounds;
    // Where each object is in m_bounds.
    QHash<const VRDrawableObject *, int> m_entries;
    std::vector<int> m_large;
    std::vector<const VRDrawableObject *> m_pending;
};

VRObjectOwnerLayer::VRObjectOwnerLayer() = default;

VRObjectOwnerLayer::~VRObjectOwnerLayer()
{
    for (const auto &o : std::as_const(m_objects)) {
        if (o->container() == this)
            o->setContainer(nullptr);
    }
}

VRObjectList VRObjectOwnerLayer::availableObjects() const
{
    VRObjectList result;
    for (const auto &o : m_objects) {
        if (o->isVisible() && !o->isLocked())
            result.append(o);
    }
    return result;
}

void VRObjectOwnerLayer::addObject(VRObjectRef object)
{
    if (object)
        insertObjects({object}, int(m_objects.size()));
}

void VRObjectOwnerLayer::addObjectsFromArray(const VRObjectList &objects)
{
    insertObjects(objects, int(m_objects.size()));
}

void VRObjectOwnerLayer::notifyMembership(VRDrawableObject &object, bool added)
{
    VRDrawing *d = drawing();
    if (!d || object.isPrototype())
        return;
    // The drawing's router keeps every object of its layers as an obstacle or a connector.
    VRAvoidRouter *router = d->avoidRouter();
    if (!router)
        return;
    if (added)
        router->registerObject(&object);
    else
        router->unregisterObject(&object);
}

void VRObjectOwnerLayer::insertObjects(const VRObjectList &objects, int index)
{
    // An object already in the layer has the layer for its container, so adding one object to a
    // large layer costs no walk over the layer; the set only drops repeats within the new ones.
    QSet<const VRDrawableObject *> seen;
    seen.reserve(objects.size());
    VRObjectList toAdd;
    toAdd.reserve(objects.size());
    for (const auto &o : objects) {
        if (o && o->container() != this && !seen.contains(o.get())) {
            seen.insert(o.get());
            toAdd.append(o);
        }
    }
    if (toAdd.isEmpty())
        return;
    index = std::clamp(index, 0, int(m_objects.size()));
    recordLayerUndo(
        "addObject:",
        toAdd.size() == 1 ? QStringLiteral("Add Object") : QStringLiteral("Add Objects"),
        [toAdd](VRLayer &l) { static_cast<VRObjectOwnerLayer &>(l).removeObjectsInArray(toAdd); },
        toAdd.first().get());
    for (int i = 0; i < toAdd.size(); ++i) {
        const auto &o = toAdd.at(i);
        if (auto *old = o->layer(); old && old != this)
            old->removeObject(o);
        m_objects.insert(index + i, o);
        o->setContainer(this);
    }
    invalidateIndex();
    if (m_objects.size() >= kFewestTogether)
        startMeasuringWorkersAside();
    for (const auto &o : std::as_const(toAdd)) {
        o->objectWasAddedToLayer(this);
        notifyMembership(*o, true);
        o->notifyVisualChange();
    }
}

void VRObjectOwnerLayer::removeObject(const VRObjectRef &object)
{
    if (object)
        removeObjectsInArray({object});
}

void VRObjectOwnerLayer::removeObjectsInArray(const VRObjectList &objects)
{
    // Remember each object's z-index so undo puts it back exactly where it was.
    QSet<const VRDrawableObject *> victims;
    for (const auto &o : objects)
        victims.insert(o.get());
    QList<QPair<int, VRObjectRef>> removed;
    for (int i = 0; i < m_objects.size(); ++i) {
        if (victims.contains(m_objects.at(i).get()))
            removed.append({i, m_objects.at(i)});
    }
    if (removed.isEmpty())
        return;
    VRObjectList list;
    for (const auto &r : std::as_const(removed))
        list.append(r.second);
    objectsWillBeRemoved(list);
    recordLayerUndo(
        "removeObject:", QStringLiteral("Delete"),
        [removed](VRLayer &l) {
            auto &layer = static_cast<VRObjectOwnerLayer &>(l);
            for (const auto &r : removed)
                layer.insertObjects({r.second}, r.first);
        },
        removed.first().second.get());
    for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        it->second->objectWillBeRemovedFromLayer(this);
        notifyMembership(*it->second, false);
        if (m_pictures)
            m_pictures->forget(*it->second);
    }
    VRObjectList kept;
    kept.reserve(m_objects.size() - removed.size());
    for (const auto &o : std::as_const(m_objects)) {
        if (!victims.contains(o.get()))
            kept.append(o);
    }
    m_objects = kept;
    invalidateIndex();
    for (const auto &r : std::as_const(removed)) {
        if (r.second->container() == this)
            r.second->setContainer(nullptr);
    }
    setNeedsDisplay();
}

void VRObjectOwnerLayer::objectsWillBeRemoved(const VRObjectList &)
{
}

int VRObjectOwnerLayer::indexOfObject(const VRDrawableObject *object) const
{
    for (int i = 0; i < m_objects.size(); ++i) {
        if (m_objects.at(i).get() == object)
            return i;
    }
    return -1;
}

void VRObjectOwnerLayer::moveObjectToIndex(const VRObjectRef &object, int index)
{
    const int from = indexOfObject(object.get());
    if (from < 0)
        return;
    index = std::clamp(index, 0, int(m_objects.size()) - 1);
    if (from == index)
        return;
    std::weak_ptr<VRDrawableObject> weak = object;
    recordLayerUndo(
        "moveObjectToIndex:", QStringLiteral("Change Stacking Order"),
        [weak, from](VRLayer &l) {
            if (auto o = weak.lock())
                static_cast<VRObjectOwnerLayer &>(l).moveObjectToIndex(o, from);
        },
        object.get());
    m_objects.move(from, index);
    invalidateIndex();
    setNeedsDisplay();
}

void VRObjectOwnerLayer::moveObjectToBottom(const VRObjectRef &object)
{
    moveObjectToIndex(object, 0);
}

void VRObjectOwnerLayer::moveObjectToTop(const VRObjectRef &object)
{
    moveObjectToIndex(object, int(m_objects.size()) - 1);
}

VRObjectList VRObjectOwnerLayer::objectsWithStyle(const VRStyleRef &style) const
{
    VRObjectList result;
    for (const auto &o : m_objects) {
        if (o->style() == style)
            result.append(o);
    }
    return result;
}

QRectF VRObjectOwnerLayer::unionOfAllObjectBounds() const
{
    QRectF r;
    for (const auto &o : m_objects)
        r = r.isNull() ? o->bounds() : r.united(o->bounds());
    return r;
}

void VRObjectOwnerLayer::unregisterObjectsFromAvoidRouter()
{
    for (const auto &o : std::as_const(m_objects))
        notifyMembership(*o, false);
}

void VRObjectOwnerLayer::invalidateIndex()
{
    m_index.reset();
}

void VRObjectOwnerLayer::memberBoundsDidChange(VRDrawableObject &member)
{
    if (m_index)
        m_index->boundsChanged(&member);
    // Measured again because it changed: what it draws may have changed too.
    if (m_pictures)
        m_pictures->forget(member);
}

int VRObjectOwnerLayer::countOfKeptPictures() const
{
    return m_pictures ? m_pictures->count() : 0;
}

std::vector<int> VRObjectOwnerLayer::indicesNear(const QRectF &area) const
{
    if (!m_index) {
        m_index = std::make_unique<Index>();
        m_index->build(m_objects);
    } else {
        m_index->refresh();
    }
    return m_index->near(area);
}

QRectF VRObjectOwnerLayer::indexedBounds(const VRDrawableObject &object) const
{
    prepareIndex();
    return m_index->boundsOf(&object);
}

void VRObjectOwnerLayer::prepareIndex() const
{
    indicesNear(QRectF());
}

VRObjectRef VRObjectOwnerLayer::hitTest(QPointF point) const
{
    // Some objects answer a little outside their bounds (a thin line's pick tolerance).
    constexpr double kSlack = 16.0;
    const std::vector<int> near =
        indicesNear(QRectF(point - QPointF(kSlack, kSlack), QSizeF(2 * kSlack, 2 * kSlack)));
    for (auto it = near.crbegin(); it != near.crend(); ++it) {
        const VRObjectRef &o = m_objects.at(*it);
        if (o->hitTest(point))
            return o;
    }
    return nullptr;
}

VRObjectList VRObjectOwnerLayer::objectsInRect(const QRectF &rect) const
{
    return objectsMeeting(rect, VRBoundsMeasure::Exact);
}

VRObjectList VRObjectOwnerLayer::objectsMeeting(const QRectF &rect, VRBoundsMeasure measure) const
{
    VRObjectList result;
    const std::vector<int> near = indicesNear(rect);
    for (auto it = near.crbegin(); it != near.crend(); ++it) {
        const VRObjectRef &o = m_objects.at(*it);
        if (o->isVisible() && rect.intersects(o->bounds(measure)))
            result.append(o);
    }
    return result;
}

void VRObjectOwnerLayer::setStorageClass(const VRClassInfo &storageClass)
{
    if (storageClass.isSubclassOf(VRObjectStorage::staticClass()))
        g_storageClass = &storageClass;
}

const VRClassInfo &VRObjectOwnerLayer::storageClass()
{
    return g_storageClass ? *g_storageClass : VRBSPObjectStorage::staticClass();
}

bool VRObjectOwnerLayer::layerMayBeDeleted() const
{
    VRDrawing *d = drawing();
    if (!d)
        return true;
    return d->layersOfClass(VRObjectOwnerLayer::staticClass()).size() > 1;
}

void VRObjectOwnerLayer::render(QPainter &painter, bool printing) const
{
    const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    const QTransform device = painter.deviceTransform();
    const double scale = std::hypot(device.m11(), device.m12());
    // Zoomed out on screen, small objects are drawn simplified; printing and export draw
    // everything in full.
    const bool simplify = !printing && scale < kSimplifyBelowScale;
    // Simplified objects and kept pictures are drawn in screen pixels, without the painter's
    // transform.
    bool inPixels = false;
    const QTransform toScreen = painter.worldTransform();
    const auto toPixels = [&](bool pixels) {
        if (pixels == inPixels)
            return;
        inPixels = pixels;
        if (!pixels) {
            painter.restore();
            return;
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.resetTransform();
    };
    // Small objects are drawn from kept pictures of their pixels, but for those about to change,
    // found when the first one is drawn.
    const std::optional<VRPixelPicture::Canvas> canvas =
        simplify ? std::optional<VRPixelPicture::Canvas>(painter) : std::nullopt;
    std::optional<QSet<const VRDrawableObject *>> unpictured;
    const auto pictured = [&](const VRDrawableObject &o) {
        if (!canvas->allowsPictures() || o.isEditing())
            return false;
        if (!unpictured)
            unpictured = objectsDrawnUnpictured();
        return !unpictured->contains(&o);
    };
    // A small object is drawn simplified unless it shows a text. Simplified, into its picture,
    // in the screen's whole pixels: its corners fall on the pixels the screen rounds them to,
    // and the picture's pixels are the screen's moved by whole pixels.
    const auto drawSmall = [scale, &toScreen](QPainter &on, const VRDrawableObject &o) {
        if (hasReadableText(o, scale)) {
            o.render(on);
            return;
        }
        const QTransform picture = on.worldTransform();
        on.save();
        on.setRenderHint(QPainter::Antialiasing, false);
        on.setWorldTransform(QTransform::fromTranslate(std::round(picture.dx() - toScreen.dx()),
                                                       std::round(picture.dy() - toScreen.dy())));
        renderSimplified(on, o, scale, toScreen);
        on.restore();
    };
    const auto draw = [&](const VRDrawableObject &o) {
        const bool small = simplify && isSmallOnScreen(o.bounds(), scale);
        if (small && pictured(o)) {
            toPixels(true);
            if (!m_pictures)
                m_pictures = std::make_unique<VRObjectPictures>();
            if (m_pictures->drawInPixels(painter, *canvas, o,
                                         [&](QPainter &on) { drawSmall(on, o); }))
                return;
        }
        if (small && !hasReadableText(o, scale)) {
            toPixels(true);
            renderSimplified(painter, o, scale, toScreen);
            return;
        }
        toPixels(false);
        o.render(painter);
    };
    if (clip.isNull()) {
        for (const auto &o : m_objects)
            if (o->isVisible()) {
                draw(*o);
                if (m_drawnObjectObserver)
                    m_drawnObjectObserver(*o);
            }
    } else {
        // A stroke thinner than a pixel is drawn a pixel wide, half a pixel past its object's
        // outer bounds: objects that near the clip are drawn too.
        const double pixel = scale > 0 ? 1.0 / scale : 0.0;
        const QRectF near = clip.adjusted(-pixel, -pixel, pixel, pixel);
        for (int z : indicesNear(near)) {
            const VRObjectRef &o = m_objects.at(z);
            // Drawing an object whose ink turns out to miss the clip paints nothing; measuring
            // its texts exactly only to skip it would cost more.
            if (o->isVisible() && near.intersects(o->outerBounds())) {
                draw(*o);
                if (m_drawnObjectObserver)
                    m_drawnObjectObserver(*o);
            }
        }
    }
    toPixels(false);
}
