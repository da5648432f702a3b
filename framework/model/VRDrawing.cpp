/*
 * Holds a drawing's document state (an ordered stack of layers, size, margins, units, paper
 * colour, page setup and current notation) and renders it to painters and exported files. Each
 * undoable setter goes through recordUndo, which registers a closure that calls the same setter,
 * or its inverse, with the old value. Layers sit in m_layers with index 0 on top: render paints
 * them from the last to the first, and adding or restoring a layer hands its objects to the avoid
 * router, which is made on first use. Changes ask for a repaint through setNeedsDisplay, which
 * merges every request in one event-loop turn into a single needsDisplay signal. Bitmap exports
 * pass through exportRect, exportPixelSize and imageWithProperties, vector ones through
 * vectorExport, and both draw with renderForExport.
 */
#include "framework/model/VRDrawing.h"

#include "framework/base/VRConstants.h"
#include "framework/base/VRNumberFormat.h"
#include "framework/model/QntConnector.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRGuideLayer.h"
#include "framework/model/VRInterlacedPNG.h"
#include "framework/model/VRStripedPNG.h"
#include "framework/model/VRSvgGenerator.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The page set-up kept in points, its margins exactly as set in whatever unit they were given:
// Qt rounds margins it converts to points to whole points (10 mm would come back as 9.88 mm).
VRPrintInfo inPoints(const VRPrintInfo &info)
{
    // Layouts already in points are returned as they are, and so are invalid ones, which have no
    // page size to rebuild from.
    const QPageLayout layout = info.pageLayout();
    if (layout.units() == QPageLayout::Point || !layout.isValid())
        return info;
    // Points per unit of the layout. For example, a 10 mm margin becomes 10 × 72 / 25.4 ≈ 28.35
    // pt, with no rounding.
    double perUnit = 1.0;
    switch (layout.units()) {
    case QPageLayout::Millimeter: perUnit = 72.0 / 25.4; break;
    case QPageLayout::Inch: perUnit = 72.0; break;
    case QPageLayout::Pica: perUnit = 12.0; break;
    case QPageLayout::Didot: perUnit = 1.065826771; break;
    case QPageLayout::Cicero: perUnit = 12.789921252; break;
    case QPageLayout::Point: break;
    }
    // The new layout starts with zero margins so that the converted margins, set next, are checked
    // against the page in points.
    QPageLayout points(layout.pageSize(), layout.orientation(), QMarginsF(), QPageLayout::Point);
    points.setMode(layout.mode());
    // If the exactly converted margins are refused for this page, Qt's own rounded conversion is
    // used instead.
    if (!points.setMargins(layout.margins() * perUnit))
        points.setMargins(layout.margins(QPageLayout::Point));
    return VRPrintInfo(points);
}

// 72 / 2.54 points in a centimetre, the same factor as the Centimetres entry of standardUnits.
constexpr double kPointsPerCentimetre = 28.346456692913;

} // namespace

VRDrawing::VRDrawing(QObject *parent)
    : QObject(parent)
    , m_undoManager(std::make_unique<VRUndoManager>())
{
    // Margins are stored as left, top, right, bottom. Left and right start at 1.225 cm ≈ 34.72 pt,
    // and top and bottom at 1.025 cm ≈ 29.06 pt.
    m_margins[0] = m_margins[2] = 1.225 * kPointsPerCentimetre;
    m_margins[1] = m_margins[3] = 1.025 * kPointsPerCentimetre;
    m_snapsToGrid =
        UserDefaults::standardUserDefaults().boolForKey(kVRDrawingSnapToGridUserDefault);
    // The stack starts as guides at index 0 (top), one object layer, and the grid last (bottom,
    // lying on the paper).
    auto guides = std::make_shared<VRGuideLayer>();
    auto layer = std::make_shared<VRObjectDrawingLayer>();
    layer->setName(QStringLiteral("Layer 1"));
    auto grid = std::make_shared<VRGridLayer>();
    for (const VRLayerRef &l : {VRLayerRef(guides), VRLayerRef(layer), VRLayerRef(grid)}) {
        l->setDrawing(this);
        m_layers.append(l);
    }
    // The object layer starts as the active one; the guide and grid layers can never be made
    // active.
    m_activeLayer = layer.get();
}

VRDrawing::~VRDrawing()
{
    // Listeners hear of the destruction while the layers are still attached to this drawing.
    NotificationCenter::defaultCenter().post(kQntDrawingDestroyedNotification, this);
    // Layers are shared and may be held elsewhere, for example by undo closures, so they are
    // detached and no longer point at this drawing.
    for (const auto &l : std::as_const(m_layers))
        l->setDrawing(nullptr);
}

void VRDrawing::recordUndo(const char *selector, const QString &actionName,
                           std::function<void(VRDrawing &)> inverse, const void *target)
{
    // Nothing is recorded when there is no undo manager or registration is off, as it is in
    // defaultDrawingWithSize.
    if (!m_undoManager || !m_undoManager->isUndoRegistrationEnabled())
        return;
    // The closure holds a QPointer, so an undo run after the drawing is gone does nothing.
    QPointer<VRDrawing> self(this);
    // The task is registered under target when one is given, such as the layer concerned, and
    // under this drawing otherwise.
    m_undoManager->registerUndoTask(target ? target : this, QString::fromLatin1(selector),
                                    [self, inverse = std::move(inverse)] {
                                        if (self)
                                            inverse(*self);
                                    });
    if (!actionName.isEmpty())
        m_undoManager->setActionName(actionName);
}

void VRDrawing::postLayerNotification(const QString &name, const VRLayerRef &layer)
{
    // The drawing always goes in the info under "object"; the layer is added only when there is
    // one, so a cleared active layer sends no "layer" key.
    QVariantMap info{{QStringLiteral("object"), QVariant::fromValue(this)}};
    if (layer)
        info.insert(QStringLiteral("layer"), QVariant::fromValue(layer));
    NotificationCenter::defaultCenter().post(name, this, info);
}

bool VRDrawing::setActiveLayer(VRLayer *layer)
{
    // Choosing the current layer again succeeds at once and posts no notification.
    if (layer == m_activeLayer)
        return true;
    // A null layer is allowed and clears the active layer. Layers not in this drawing, and grid
    // and guide layers, are refused with false.
    if (layer
        && (indexOfLayer(layer) < 0 || layer->isKindOf<VRGridLayer>()
            || layer->isKindOf<VRGuideLayer>()))
        return false;
    m_activeLayer = layer;
    postLayerNotification(kVRDrawingActiveLayerDidChange, layerRef(layer));
    setNeedsDisplay(true);
    return true;
}

VRLayer *VRDrawing::activeLayerOfClass(const VRClassInfo &cls) const
{
    // Returns null when there is no active layer or it is not of the class asked for.
    return m_activeLayer && m_activeLayer->isKindOfClass(cls) ? m_activeLayer : nullptr;
}

VRLayer *VRDrawing::firstActivateableLayerOfClass(const VRClassInfo &cls) const
{
    // Scans from the top, so the uppermost visible, unlocked layer of the class (other than grid
    // or guide) is chosen.
    for (const auto &l : m_layers) {
        if (l->isKindOfClass(cls) && l->isVisible() && !l->isLocked() && !l->isKindOf<VRGridLayer>()
            && !l->isKindOf<VRGuideLayer>())
            return l.get();
    }
    return nullptr;
}

QList<VRLayer *> VRDrawing::layersOfClass(const VRClassInfo &cls) const
{
    QList<VRLayer *> result;
    for (const auto &l : m_layers) {
        if (l->isKindOfClass(cls))
            result.append(l.get());
    }
    return result;
}

VRLayer *VRDrawing::objectInLayersAtIndex(int index) const
{
    // Out-of-range indexes, negative ones included, give null instead of asserting.
    return index >= 0 && index < m_layers.size() ? m_layers.at(index).get() : nullptr;
}

void VRDrawing::prepareLayerIndexes() const
{
    // Only visible object-owning layers build their indexes; hidden ones are skipped.
    for (const VRLayerRef &layer : m_layers) {
        if (layer->isVisible() && layer->isKindOf<VRObjectOwnerLayer>())
            static_cast<const VRObjectOwnerLayer &>(*layer).prepareIndex();
    }
}

// Maps a raw layer pointer back to the shared reference held in m_layers; gives null for a layer
// that is not in this drawing.
VRLayerRef VRDrawing::layerRef(const VRLayer *layer) const
{
    for (const auto &l : m_layers) {
        if (l.get() == layer)
            return l;
    }
    return nullptr;
}

int VRDrawing::indexOfLayer(const VRLayer *layer) const
{
    for (int i = 0; i < m_layers.size(); ++i) {
        if (m_layers.at(i).get() == layer)
            return i;
    }
    return -1;
}

void VRDrawing::addLayer(VRLayerRef layer, bool andActivateIt)
{
    // On top of the object layers, below the guides.
    const int guides = guideLayer() ? indexOfLayer(guideLayer()) + 1 : 0;
    insertLayer(std::move(layer), guides, andActivateIt);
}

void VRDrawing::insertLayer(VRLayerRef layer, int index, bool andActivateIt)
{
    // Null layers, and layers already in this drawing, are ignored. The index is clamped, so any
    // out-of-range value appends or prepends.
    if (!layer || indexOfLayer(layer.get()) >= 0)
        return;
    index = std::clamp(index, 0, int(m_layers.size()));
    // The undo closure takes the active layer from before the insertion and a weak reference, so
    // undo does nothing if the layer has been freed in the meantime.
    VRLayer *previousActive = m_activeLayer;
    std::weak_ptr<VRLayer> weak = layer;
    recordUndo(
        "addLayer:", QStringLiteral("Add Layer"),
        [weak, previousActive](VRDrawing &d) {
            if (auto l = weak.lock())
                d.removeLayer(l.get(),
                              d.indexOfLayer(previousActive) >= 0 ? previousActive : nullptr);
        },
        layer.get());
    // The layer is attached before it is inserted and before its objects are registered with the
    // router, which reaches the drawing through it.
    layer->setDrawing(this);
    m_layers.insert(index, layer);
    registerObjectsWithAvoidRouter(*layer);
    postLayerNotification(kVRLayerGroupDidAddLayer, layer);
    if (andActivateIt)
        setActiveLayer(layer.get());
    setNeedsDisplay(true);
}

bool VRDrawing::removeLayer(VRLayer *layer, VRLayer *andActivateLayer)
{
    const int index = indexOfLayer(layer);
    // Unknown layers and layers that refuse deletion leave everything unchanged and return false.
    if (index < 0 || !layer->layerMayBeDeleted())
        return false;
    // The shared reference is taken before removal so the layer lives on for the undo closure,
    // which re-inserts it at the same index and reactivates it if it was active.
    VRLayerRef ref = m_layers.at(index);
    const bool wasActive = m_activeLayer == layer;
    recordUndo(
        "removeLayer:", QStringLiteral("Delete Layer"),
        [ref, index, wasActive](VRDrawing &d) { d.insertLayer(ref, index, wasActive); }, layer);
    m_layers.removeAt(index);
    // A replacement is chosen only when the removed layer was active; otherwise andActivateLayer,
    // if given, is simply activated.
    if (wasActive || m_activeLayer == layer) {
        VRLayer *next =
            andActivateLayer && indexOfLayer(andActivateLayer) >= 0 ? andActivateLayer : nullptr;
        if (!next) {
            // The next object layer below, else above.
            for (int i = index; i < m_layers.size() && !next; ++i) {
                if (m_layers.at(i)->isKindOf<VRObjectOwnerLayer>())
                    next = m_layers.at(i).get();
            }
            for (int i = index - 1; i >= 0 && !next; --i) {
                if (m_layers.at(i)->isKindOf<VRObjectOwnerLayer>())
                    next = m_layers.at(i).get();
            }
        }
        // The active pointer is cleared before setActiveLayer so it is never compared with the
        // removed layer. If no replacement exists, setActiveLayer(nullptr) then returns early and
        // posts nothing.
        m_activeLayer = nullptr;
        setActiveLayer(next);
    } else if (andActivateLayer) {
        setActiveLayer(andActivateLayer);
    }
    // The removed layer's objects leave the router, so routing no longer avoids them.
    if (ref->isKindOf<VRObjectOwnerLayer>())
        static_cast<VRObjectOwnerLayer &>(*ref).unregisterObjectsFromAvoidRouter();
    ref->setDrawing(nullptr);
    // Undo needs the layer attached to this drawing's undo manager again; it keeps the ref.
    postLayerNotification(kVRLayerGroupDidRemoveLayer, ref);
    setNeedsDisplay(true);
    return true;
}

void VRDrawing::moveLayer(VRLayer *layer, int toIndex)
{
    const int from = indexOfLayer(layer);
    if (from < 0)
        return;
    // The target is clamped into the list. For example, with 4 layers, a toIndex of 9 becomes 3
    // and −2 becomes 0.
    toIndex = std::clamp(toIndex, 0, int(m_layers.size()) - 1);
    if (from == toIndex)
        return;
    // The undo closure moves the layer back to its original index.
    recordUndo(
        "moveLayer:", QStringLiteral("Reorder Layers"),
        [layer, from](VRDrawing &d) { d.moveLayer(layer, from); }, layer);
    m_layers.move(from, toIndex);
    postLayerNotification(kVRLayerGroupDidReorderLayers, layerRef(layer));
    setNeedsDisplay(true);
}

VRGridLayer *VRDrawing::gridLayer() const
{
    for (const auto &l : m_layers) {
        if (l->isKindOf<VRGridLayer>())
            return static_cast<VRGridLayer *>(l.get());
    }
    return nullptr;
}

VRGuideLayer *VRDrawing::guideLayer() const
{
    for (const auto &l : m_layers) {
        if (l->isKindOf<VRGuideLayer>())
            return static_cast<VRGuideLayer *>(l.get());
    }
    return nullptr;
}

void VRDrawing::setLayers(const QList<VRLayerRef> &layers, int activeIndex)
{
    // The old layers leave the router and the drawing before the list is replaced, so none of them
    // keeps pointing here.
    for (const auto &l : std::as_const(m_layers)) {
        if (l->isKindOf<VRObjectOwnerLayer>())
            static_cast<VRObjectOwnerLayer &>(*l).unregisterObjectsFromAvoidRouter();
        l->setDrawing(nullptr);
    }
    m_layers = layers;
    for (const auto &l : std::as_const(m_layers)) {
        l->setDrawing(this);
        registerObjectsWithAvoidRouter(*l);
    }
    // A missing guide layer is prepended. That shifts every index by one, so activeIndex is
    // increased to keep naming the same layer.
    if (!guideLayer()) {
        auto guides = std::make_shared<VRGuideLayer>();
        guides->setDrawing(this);
        m_layers.prepend(guides);
        ++activeIndex;
    }
    // A missing grid layer is appended at the bottom, which shifts no index.
    if (!gridLayer()) {
        auto grid = std::make_shared<VRGridLayer>();
        grid->setDrawing(this);
        m_layers.append(grid);
    }
    // Cleared first so that setActiveLayer always takes the new choice and posts its notification,
    // even when it names the same pointer as before.
    m_activeLayer = nullptr;
    VRLayer *active = objectInLayersAtIndex(activeIndex);
    // An index that is out of range or names a grid or guide layer falls back to the uppermost
    // visible, unlocked object-owning layer.
    if (!active || active->isKindOf<VRGridLayer>() || active->isKindOf<VRGuideLayer>())
        active = firstActivateableLayerOfClass(VRObjectOwnerLayer::staticClass());
    setActiveLayer(active);
}

void VRDrawing::registerObjectsWithAvoidRouter(VRLayer &layer)
{
    // A layer that comes with objects (read from a file, or a deleted layer coming back)
    // brings them to the router: shapes first, so the connectors find their ends' shapes.
    if (!layer.isKindOf<VRObjectOwnerLayer>())
        return;
    const VRObjectList &objects = static_cast<VRObjectOwnerLayer &>(layer).objects();
    if (objects.isEmpty())
        return;
    // Creates the router on first use.
    VRAvoidRouter *router = avoidRouter();
    for (const VRObjectRef &o : objects)
        if (!o->isKindOf<QntConnector>())
            router->registerObject(o.get());
    for (const VRObjectRef &o : objects)
        if (o->isKindOf<QntConnector>())
            router->registerObject(o.get());
}

bool VRDrawing::holdsObjects(const VRObjectList &objects, QPointF delta)
{
    // Null entries count as fitting, and an empty list holds, so the result is true.
    return std::all_of(objects.begin(), objects.end(),
                       [delta](const VRObjectRef &o) { return !o || o->fitsTheDrawing(delta); });
}

bool VRDrawing::refusesObjectsTooFarOut(const VRObjectList &objects, QPointF delta) const
{
    // When some object would not fit, the refusal is reported and true is returned, so callers
    // abandon the change.
    if (holdsObjects(objects, delta))
        return false;
    refuseObjectsTooFarOut();
    return true;
}

QString VRDrawing::objectsTooFarOutMessage()
{
    return tr("That would put objects too far out for a drawing");
}

void VRDrawing::refuseChange(const QString &message) const
{
    // The refusal is only announced, with its message, to whoever observes the notification; no
    // state changes here.
    NotificationCenter::defaultCenter().post(kVRDrawingRefusedChangeNotification, this,
                                             {{QStringLiteral("message"), message}});
}

bool VRDrawing::setDrawingSize(QSizeF size)
{
    // Non-finite, negative, or larger-than-kMaximumCoordinate sizes are refused; an unchanged size
    // succeeds without an undo entry.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 0
        || size.height() < 0 || size.width() > kMaximumCoordinate
        || size.height() > kMaximumCoordinate)
        return false;
    if (size == m_size)
        return true;
    recordUndo("setDrawingSize:", QStringLiteral("Change Drawing Size"),
               [old = m_size](VRDrawing &d) { d.setDrawingSize(old); });
    m_size = size;
    setNeedsDisplay(true);
    return true;
}

bool VRDrawing::setMarginsLeft(double left, double top, double right, double bottom)
{
    // All four values must be valid before any is changed, so a bad one leaves every margin as it
    // was.
    for (double v : {left, top, right, bottom}) {
        if (!std::isfinite(v) || v < 0 || v > kMaximumCoordinate)
            return false;
    }
    if (left == m_margins[0] && top == m_margins[1] && right == m_margins[2]
        && bottom == m_margins[3])
        return true;
    const double l = m_margins[0], t = m_margins[1], r = m_margins[2], b = m_margins[3];
    // The undo closure restores all four margins in one call.
    recordUndo("setMarginsLeft:", QStringLiteral("Change Margins"),
               [=](VRDrawing &d) { d.setMarginsLeft(l, t, r, b); });
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
    setNeedsDisplay(true);
    return true;
}

QRectF VRDrawing::interior() const
{
    // Width and height of the area inside the margins. With the default margins on an A2 portrait
    // page, the width is 1190.551 − 2 × 34.72 ≈ 1121.1 pt.
    return QRectF(leftMargin(), topMargin(), m_size.width() - leftMargin() - rightMargin(),
                  m_size.height() - topMargin() - bottomMargin());
}

bool VRDrawing::setDrawingUnits(const QString &units, double factor)
{
    // The negated comparison also rejects NaN factors; empty unit names are refused as well.
    if (!(factor > 0) || !std::isfinite(factor) || units.isEmpty())
        return false;
    if (units == m_units && factor == m_unitFactor)
        return true;
    recordUndo("setDrawingUnits:", QStringLiteral("Change Units"),
               [u = m_units, f = m_unitFactor](VRDrawing &d) { d.setDrawingUnits(u, f); });
    m_units = units;
    m_unitFactor = factor;
    // Observers are told of the new units so they can reformat what they display.
    NotificationCenter::defaultCenter().post(
        kVRDrawingUnitsDidChange, this, {{QStringLiteral("object"), QVariant::fromValue(this)}});
    setNeedsDisplay(true);
    return true;
}

QString VRDrawing::formattedConvertedLength(double points) const
{
    // Value and abbreviation joined by one space, for example "12.5 mm".
    return formattedConvertedLengthOnlyValue(points) + QLatin1Char(' ') + abbreviatedDrawingUnits();
}

QString VRDrawing::formattedConvertedLengthOnlyValue(double points) const
{
    return vrFormattedNumber(convertLength(points));
}

QStringList VRDrawing::formattedConvertedPoint(QPointF point) const
{
    // Coordinates are shown relative to the interior's top-left corner, so the point at the
    // margins reads as 0, 0.
    const QPointF p = point - QPointF(leftMargin(), topMargin());
    return {formattedConvertedLength(p.x()), formattedConvertedLength(p.y())};
}

QStringList VRDrawing::formattedConvertedPointOnlyValue(QPointF point) const
{
    const QPointF p = point - QPointF(leftMargin(), topMargin());
    return {formattedConvertedLengthOnlyValue(p.x()), formattedConvertedLengthOnlyValue(p.y())};
}

void VRDrawing::setPaperColour(const QColor &colour)
{
    // Invalid colours are ignored, as is the colour already set.
    if (!colour.isValid() || colour == m_paperColour)
        return;
    recordUndo("setPaperColour:", QStringLiteral("Change Paper Colour"),
               [old = m_paperColour](VRDrawing &d) { d.setPaperColour(old); });
    m_paperColour = colour;
    setNeedsDisplay(true);
}

void VRDrawing::setPrintInfo(const VRPrintInfo &given)
{
    // Normalised to points first, so the comparison and the stored undo value both use one unit.
    const VRPrintInfo info = inPoints(given);
    if (info == m_printInfo)
        return;
    recordUndo("setPrintInfo:", QStringLiteral("Page Setup"),
               [old = m_printInfo](VRDrawing &d) { d.setPrintInfo(old); });
    m_printInfo = info;
    setNeedsDisplay(true);
}

void VRDrawing::setPaginationMode(int mode)
{
    // No repaint is asked for: only the stored mode changes.
    if (mode == m_paginationMode)
        return;
    recordUndo("setPaginationMode:", QStringLiteral("Change Pagination"),
               [old = m_paginationMode](VRDrawing &d) { d.setPaginationMode(old); });
    m_paginationMode = mode;
}

void VRDrawing::setPageBreaksVisible(bool visible)
{
    // Not undoable; it always schedules a repaint, even when nothing changed.
    m_pageBreaksVisible = visible;
    setNeedsDisplay(true);
}

void VRDrawing::setNeedsDisplay(bool needs)
{
    // A request while one is pending is dropped, so the signal is emitted once per event-loop
    // turn.
    if (!needs || m_displayPending)
        return;
    // Many changes in one turn of the event loop repaint once.
    m_displayPending = true;
    QPointer<VRDrawing> self(this);
    // With this as context, the timer is dropped if the drawing is destroyed; the QPointer check
    // guards the call as well.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The flag is cleared before emitting, so a repaint requested by a slot schedules another
        // one.
        self->m_displayPending = false;
        emit self->needsDisplay();
    });
}

void VRDrawing::setCurrentNotation(QntNotationRef notation)
{
    m_notation = std::move(notation);
    // The notation's path and name are cached, since they are what the drawing keeps for a
    // document.
    m_notationPath = m_notation ? m_notation->notationPath() : QString();
    m_notationName = m_notation ? m_notation->notationName() : QString();
}

void VRDrawing::setCurrentNotationPath(const QString &path, const QString &name)
{
    // Path and name are stored even when no valid notation is found for them, so they are not lost
    // from the document.
    m_notationPath = path;
    m_notationName = name;
    // Drawings keep their notation by path, so a reopened document finds it again.
    m_notation = path.isEmpty() ? nullptr : QntNotation::notationWithPath(path);
    if (m_notation && !m_notation->isValid())
        m_notation.reset();
}

void VRDrawing::registerExtraNotations()
{
    // TODO: register the tools of Misc/ExtraCisco.db, Misc/ExtraPeople.db and the UML notations
    // here; until then the notation palette registers the tools of the elements it shows.
}

void VRDrawing::setImportedElements(const VRObjectList &elements, const QString &forKey)
{
    // Every element is marked as a prototype before the list is stored under forKey.
    for (const auto &e : elements)
        e->setIsPrototype(true);
    m_importedElements.insert(forKey, elements);
}

VRAvoidRouter *VRDrawing::avoidRouter() const
{
    // Made on the first call, even from const methods, and given the drawing itself.
    if (!m_router)
        m_router = std::make_shared<VRAvoidRouter>(const_cast<VRDrawing &>(*this));
    return m_router.get();
}

void VRDrawing::render(QPainter &painter, const QRectF &area, bool printing, bool paintPaper) const
{
    painter.save();
    // With a null area the whole page, from the origin to m_size, is filled with paper colour.
    if (paintPaper)
        painter.fillRect(area.isNull() ? QRectF(QPointF(), m_size) : area, m_paperColour);
    // Drawing is clipped to the area, intersected with any clip the caller has already set.
    if (!area.isNull())
        painter.setClipRect(area, Qt::IntersectClip);
    // Painted from the last layer to the first, so index 0 (the guides) ends up on top.
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it) {
        const VRLayer &layer = **it;
        if (!layer.isVisible())
            continue;
        // When printing, layers that ask not to be printed are skipped.
        if (printing && !layer.shouldDrawToPrinter())
            continue;
        // On screen, a grid lying right on the paper is copied from pictures made once per zoom.
        if (paintPaper && !printing && it == m_layers.crbegin() && layer.isKindOf<VRGridLayer>())
            static_cast<const VRGridLayer &>(layer).renderOnPaper(painter, m_paperColour);
        else
            layer.render(painter, printing);
    }
    painter.restore();
}

// Union of the object bounds of the visible, printable, object-owning layers; a null rect when
// none of them has objects.
QRectF VRDrawing::printableObjectsBounds() const
{
    QRectF r;
    for (const auto &l : m_layers) {
        if (!l->isVisible() || !l->shouldDrawToPrinter() || !l->isKindOf<VRObjectOwnerLayer>())
            continue;
        const QRectF b = static_cast<VRObjectOwnerLayer &>(*l).unionOfAllObjectBounds();
        if (!b.isNull())
            r = r.isNull() ? b : r.united(b);
    }
    return r;
}

void VRDrawing::loadDefaults()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString storage = defaults.stringForKey(kVRObjectStorageClassKey);
    // An unknown class name leaves the storage class as it was.
    if (const VRClassInfo *cls = VRClassInfo::byName(storage))
        VRObjectOwnerLayer::setStorageClass(*cls);
    // Each setting is changed only when its key has been stored, so absent keys keep the built-in
    // defaults.
    if (defaults.objectForKey(kVRDefaultSelectionChangesAreUndoableKey).isValid())
        VRObjectDrawingLayer::setDefaultSelectionChangesAreUndoable(
            defaults.boolForKey(kVRDefaultSelectionChangesAreUndoableKey));
    if (defaults.objectForKey(kVRShowSmartGuidesKey).isValid())
        VRGuideLayer::setShowSmartGuides(defaults.boolForKey(kVRShowSmartGuidesKey));
}

void VRDrawing::saveDefaults()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // All three settings are written every time and then flushed by synchronize.
    defaults.setObject(VRObjectOwnerLayer::storageClass().className(), kVRObjectStorageClassKey);
    defaults.setBool(VRObjectDrawingLayer::defaultSelectionChangesAreUndoable(),
                     kVRDefaultSelectionChangesAreUndoableKey);
    defaults.setBool(VRGuideLayer::showSmartGuides(), kVRShowSmartGuidesKey);
    defaults.synchronize();
}

QSizeF VRDrawing::isoA2PaperSize(bool landscape)
{
    // A2 in points, portrait; the landscape size swaps width and height.
    const QSizeF portrait(1190.551, 1683.780);
    return landscape ? portrait.transposed() : portrait;
}

std::unique_ptr<VRDrawing> VRDrawing::defaultDrawingWithSize(QSizeF size)
{
    auto drawing = std::make_unique<VRDrawing>();
    // The set-up below is not undoable, so the new drawing starts with an empty undo history.
    drawing->m_undoManager->disableUndoRegistration();
    drawing->setDrawingSize(size);
    drawing->setMarginsLeft(0, 0, 0, 0);
    // The constructor always makes a grid layer, so gridLayer() is non-null here.
    drawing->gridLayer()->setVisible(false);
    drawing->m_undoManager->enableUndoRegistration();
    // Set after undo registration is enabled again.
    drawing->setAvoidRouterIsDisabled(true);
    return drawing;
}

const QList<VRUnit> &VRDrawing::standardUnits()
{
    // Points per unit. For example, 1 in = 72 pt and 1 mm = 72 / 25.4 ≈ 2.835 pt.
    static const QList<VRUnit> units{
        {QStringLiteral("Pixels"), 1.0, QStringLiteral("px")},
        {QStringLiteral("Picas"), 12.0, QStringLiteral("pc")},
        {QStringLiteral("Inches"), 72.0, QStringLiteral("in")},
        {QStringLiteral("Millimetres"), 2.8346456692913, QStringLiteral("mm")},
        {QStringLiteral("Centimetres"), 28.346456692913, QStringLiteral("cm")},
        {QStringLiteral("Metres"), 2834.6456692913, QStringLiteral("m")},
        {QStringLiteral("Kilometres"), 2834645.6692913, QStringLiteral("km")},
    };
    return units;
}

double VRDrawing::standardFactorForUnits(const QString &units)
{
    for (const auto &u : standardUnits()) {
        if (u.name == units)
            return u.pointsPerUnit;
    }
    // Unknown unit names fall back to 1, which is points.
    return 1.0;
}

QString VRDrawing::abbreviationForUnits(const QString &units)
{
    for (const auto &u : standardUnits()) {
        if (u.name == units)
            return u.abbreviation;
    }
    // Unknown unit names are returned as their own abbreviation.
    return units;
}

// ---- Export -------------------------------------------------------------------------------

QSizeF VRDrawing::sourceImageSizeWithCropping(bool crop) const
{
    // Without cropping, the whole page; with it, the size of the printable objects' bounds, or 0 ×
    // 0 when there are none.
    if (!crop)
        return m_size;
    const QRectF r = printableObjectsBounds();
    return r.isNull() ? QSizeF(0, 0) : r.size();
}

void VRDrawing::renderForExport(QPainter &painter, const QRectF &source,
                                const QVariantMap &properties) const
{
    VRGridLayer *grid = gridLayer();
    // The grid is drawn only when the export asks for it. Its print setting is forced on for this
    // render and then put back to its earlier value.
    const bool includeGrid = grid && properties.value(kVKIncludeGridInExportedFile).toBool();
    const bool gridPrint = grid && grid->shouldDrawToPrinter();
    if (includeGrid)
        grid->setShouldDrawToPrinterSilently(true);
    // Rendered as for printing and without paper: the image fill or vectorExport supplies the
    // background.
    render(painter, source, true, false);
    if (includeGrid)
        grid->setShouldDrawToPrinterSilently(gridPrint);
}

QRectF VRDrawing::exportRect(const QVariantMap &properties) const
{
    // Cropping yields the printable objects' bounds, or a null rect when there are none, which
    // callers treat as nothing to export.
    if (properties.value(kQntCropExportedFile).toBool()) {
        const QRectF r = printableObjectsBounds();
        return r.isNull() ? QRectF() : r;
    }
    return QRectF(QPointF(), m_size);
}

QSize VRDrawing::exportPixelSize(const QVariantMap &properties) const
{
    const QRectF source = exportRect(properties);
    // Nothing to export yields an empty size.
    if (source.isEmpty())
        return {};
    // A missing, non-positive or non-finite resolution falls back to 72 dpi, where one point is
    // one pixel.
    double dpi = properties.value(kVRExportPropertiesResolution, 72.0).toDouble();
    if (!(dpi > 0) || !std::isfinite(dpi))
        dpi = 72.0;
    // Sizes past what an int holds stay at its maximum, still far above what may be made.
    const auto pixelsFor = [](double length) {
        return int(std::clamp(std::round(length), 0.0, double(std::numeric_limits<int>::max())));
    };
    // Points times dpi over 72. For example, a 1190.551 pt wide page at 144 dpi gives 2381 px.
    QSize pixels(pixelsFor(source.width() * dpi / 72.0), pixelsFor(source.height() * dpi / 72.0));
    const int w = properties.value(kQntExportedWidth).toInt();
    const int h = properties.value(kQntExportedHeight).toInt();
    // Both given: that exact size. One given: the other follows the source's aspect ratio, with at
    // least 1 px. For example, a 200 × 100 pt source with width 500 gives 500 × 250.
    if (w > 0 && h > 0)
        pixels = QSize(w, h);
    else if (w > 0)
        pixels = QSize(w, qMax(1, pixelsFor(w * source.height() / source.width())));
    else if (h > 0)
        pixels = QSize(qMax(1, pixelsFor(h * source.width() / source.height())), h);
    return pixels;
}

// Whether every pixel of a premultiplied picture is opaque.
static bool isOpaque(const QImage &image)
{
    // The pixels of each line are ANDed together, so the alpha byte stays 0xff only if every pixel
    // on it is opaque; the scan stops at the first line that fails.
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb all = 0xff000000u;
        for (int x = 0; x < image.width(); ++x)
            all &= line[x];
        if ((all & 0xff000000u) != 0xff000000u)
            return false;
    }
    return true;
}

QImage VRDrawing::imageWithProperties(const QVariantMap &properties, bool alpha) const
{
    const QRectF source = exportRect(properties);
    const QSize pixels = exportPixelSize(properties);
    // An empty size, or a pixel count over kMaximumExportPixels, yields a null image. The product
    // is taken in 64 bits so that a large width × height cannot overflow.
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kMaximumExportPixels)
        return {};
    double dpi = properties.value(kVRExportPropertiesResolution, 72.0).toDouble();
    if (!(dpi > 0) || !std::isfinite(dpi))
        dpi = 72.0;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Allocation can fail for large sizes, which yields a null image.
    if (image.isNull())
        return {};
    // Dots per inch over 0.0254 m per inch; 72 dpi gives 2835 dots per metre.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A transparent background when alpha is asked for; the paper colour otherwise.
    image.fill(alpha ? QColor(Qt::transparent) : m_paperColour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling comes first, so the following translation is in points and moves the source's
    // top-left corner to the image origin.
    painter.scale(pixels.width() / source.width(), pixels.height() / source.height());
    painter.translate(-source.topLeft());
    renderForExport(painter, source, properties);
    painter.end();
    // On opaque paper every pixel stays opaque: the picture is handed on as one without an
    // alpha channel, the same pixels, which the PNG, TIFF and JPEG writers then write as they
    // are, three samples a pixel, instead of converting each line and writing its alpha too.
    if (!alpha && m_paperColour.alpha() == 255 && isOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

static QByteArray writeImage(const QImage &image, const char *format,
                             const std::function<void(QImageWriter &)> &setup)
{
    // A null image, or a failed write, yields empty bytes.
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The setup callback configures the writer, for example quality or compression, before the
    // write.
    if (setup)
        setup(writer);
    if (!writer.write(image))
        return {};
    return bytes;
}

QByteArray VRDrawing::TIFFDataWithProperties(const QVariantMap &properties) const
{
    // The alpha channel is kept only when kQntTIFFAlpha is set.
    const QImage image = imageWithProperties(properties, properties.value(kQntTIFFAlpha).toBool());
    const int method = properties.value(kNSImageCompressionMethod).toInt();
    // The writer's compression is set to 1 only when the method value is 5, and to 0 otherwise.
    return writeImage(image, "tiff",
                      [method](QImageWriter &w) { w.setCompression(method == 5 ? 1 : 0); });
}

QByteArray VRDrawing::JPEGDataWithProperties(const QVariantMap &properties) const
{
    // JPEG has no alpha, so the image is rendered on paper and converted to RGB32.
    const QImage image =
        imageWithProperties(properties, false).convertToFormat(QImage::Format_RGB32);
    // The factor defaults to 0.9, giving quality 90; it is clamped to 0–100, so 1.2 gives 100.
    double factor = properties.value(kNSImageCompressionFactor, 0.9).toDouble();
    if (!std::isfinite(factor))
        factor = 0.9;
    const int quality = qBound(0, qRound(factor * 100), 100);
    const bool progressive = properties.value(kNSImageProgressive).toBool();
    return writeImage(image, "jpeg", [quality, progressive](QImageWriter &w) {
        w.setQuality(quality);
        w.setProgressiveScanWrite(progressive);
    });
}

QByteArray VRDrawing::PNGDataWithProperties(const QVariantMap &properties) const
{
    const QImage image = imageWithProperties(properties, properties.value(kQntPNGAlpha).toBool());
    // Interlaced PNGs are written by VRInterlacedPNGData; all others by VRStripedPNGData.
    if (properties.value(kNSImageInterlaced).toBool())
        return VRInterlacedPNGData(image);
    // Filtered and compressed on every core: a large picture is written in a fraction of the
    // time one thread takes.
    return VRStripedPNGData(image);
}

QByteArray VRDrawing::vectorExport(
    const QVariantMap &properties, bool paperBackground,
    const std::function<std::unique_ptr<QPaintDevice>(QIODevice &, const QRectF &)> &makeDevice)
    const
{
    const QRectF source = exportRect(properties);
    // A null or empty export rect yields empty bytes.
    if (source.isEmpty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        const std::unique_ptr<QPaintDevice> device = makeDevice(buffer, source);
        QPainter painter;
        // If the device cannot be painted on, empty bytes are returned.
        if (!painter.begin(device.get()))
            return {};
        // Moves the source's top-left corner to the device origin, so the page starts at the
        // exported area.
        painter.translate(-source.topLeft());
        if (paperBackground)
            painter.fillRect(source, m_paperColour);
        renderForExport(painter, source, properties);
        painter.end();
    }
    return bytes;
}

QByteArray VRDrawing::PDFDataWithProperties(const QVariantMap &properties) const
{
    // Paper is painted unless kQntPNGAlpha is set; that key also decides the PDF's background.
    return vectorExport(properties, !properties.value(kQntPNGAlpha).toBool(),
                        [](QIODevice &buffer, const QRectF &source) {
                            auto writer = std::make_unique<QPdfWriter>(&buffer);
                            writer->setCreator(QStringLiteral("Quintora"));
                            writer->setResolution(72);
                            // One page of exactly the source size in points, at 72 dpi and with
                            // zero margins, so one drawing point is one PDF point.
                            writer->setPageSize(QPageSize(source.size(), QPageSize::Point,
                                                          QString(), QPageSize::ExactMatch));
                            writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
                            return writer;
                        });
}

QByteArray VRDrawing::SVGDataWithProperties(const QVariantMap &properties) const
{
    // The SVG always has a paper background and is sized to the source rect.
    return vectorExport(properties, true, [](QIODevice &buffer, const QRectF &source) {
        auto generator = std::make_unique<VRSvgGenerator>(&buffer, source.size());
        generator->setTitle(QStringLiteral("Quintora drawing"));
        return generator;
    });
}
