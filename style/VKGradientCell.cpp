/*
 * Builds a tree of mini controls drawn over a gradient well's swatch: a top cluster holding
 * linear, radial and sweep sub-clusters, each control found again by its string key. On each draw
 * the cell lays out the controls of the well's current mode inside the frame, loads them from the
 * gradient and draws only that mode's cluster, clipped. Mouse tracking from the well goes to the
 * same cluster. A control's value change comes back through the delegate call, is written into the
 * gradient and is then reported by the well. mUpdatingControls keeps the load from the gradient
 * from being written back as an edit.
 */
#include "style/VKGradientCell.h"

#include "style/VKGradientWell.h"
#include "style/VKMiniControlCluster.h"
#include "style/VKMiniSlider.h"

#include <QPainter>

namespace {
// Keys looked up on the top cluster, both for the sub-clusters and for the controls inside them.
const QString kLinearCluster = QStringLiteral("kLinearControlsClusterID");
const QString kRadialCluster = QStringLiteral("kRadialControlsClusterID");
const QString kSweepCluster = QStringLiteral("kSweepControlsClusterID");
const QString kLinearAngle = QStringLiteral("kLinearAngleControlID");
const QString kRadialEnd = QStringLiteral("kRadialEndControlID");
const QString kRadialStart = QStringLiteral("kRadialStartControlID");
const QString kSweepAngle = QStringLiteral("kSweepAngleControlID");
const QString kSweepSegments = QStringLiteral("kSweepSegmentsControlID");
const QString kSweepCentre = QStringLiteral("kSweepCentreControlID");
} // namespace

VKGradientCell::VKGradientCell(VKGradientWell *well)
    : VRGradientCell(well)
    , m_well(well)
{
    // The controls are built once per cell; each draw only places them again and reloads their
    // values.
    setupMiniControls();
}

VKGradientCell::~VKGradientCell() = default;

void VKGradientCell::setupMiniControls()
{
    // The top cluster is held by the unique_ptr; its delegate is this cell, and its view is the
    // well.
    mMiniControls = std::make_unique<VKMiniControlCluster>(QRectF(), nullptr);
    mMiniControls->setDelegate(this);
    mMiniControls->setView(m_well);
    VKMiniControlCluster *top = mMiniControls.get();

    auto *linear = new VKMiniControlCluster(QRectF(), top);
    linear->setIdentifier(kLinearCluster);
    (new VKMiniCircularSlider(QRectF(), linear))->setIdentifier(kLinearAngle);

    auto *radial = new VKMiniControlCluster(QRectF(), top);
    radial->setIdentifier(kRadialCluster);
    (new VKMiniRadialControl2(QRectF(), radial))->setIdentifier(kRadialEnd);
    (new VKMiniRadialControl2(QRectF(), radial))->setIdentifier(kRadialStart);
    radial->setLinkControlPart(VKMiniControl::IrisRingPart, Qt::ShiftModifier);

    auto *sweep = new VKMiniControlCluster(QRectF(), top);
    sweep->setIdentifier(kSweepCluster);
    (new VKMiniCircularSlider(QRectF(), sweep))->setIdentifier(kSweepAngle);
    auto *segments = new VKMiniSlider(QRectF(), sweep);
    segments->setIdentifier(kSweepSegments);
    // The segments value shown here is the one miniControlWillUpdateInfoWindow turns into a count.
    segments->setInfoWindowMode(VKMiniControl::InfoCentred);
    segments->setInfoWindowFormat(QStringLiteral("0"));
    (new VKMiniRadialControls(QRectF(), sweep))->setIdentifier(kSweepCentre);
    // Hidden until the mouse comes over the well.
    mMiniControls->forceVisible(false);
}

VKMiniControlCluster *VKGradientCell::controlClusterForMode(int mode) const
{
    // Any mode other than the three, NoControls included, gives an empty key and so a null
    // cluster; callers then draw and track nothing.
    const QString key = mode == VKGradientWell::LinearControls   ? kLinearCluster
                        : mode == VKGradientWell::RadialControls ? kRadialCluster
                        : mode == VKGradientWell::SweepControls  ? kSweepCluster
                                                                 : QString();
    return key.isEmpty() ? nullptr
                         : dynamic_cast<VKMiniControlCluster *>(mMiniControls->controlForKey(key));
}

VKMiniControl *VKGradientCell::miniControlForIdentifier(const QString &identifier) const
{
    return mMiniControls->controlForKey(identifier);
}

void VKGradientCell::setMiniControlBounds(const QRectF &bounds, const QString &identifier)
{
    // An identifier with no control behind it changes nothing.
    if (VKMiniControl *control = miniControlForIdentifier(identifier))
        control->setBounds(bounds);
}

void VKGradientCell::setMiniControlBoundsWithCellFrame(const QRectF &frame, int mode)
{
    // Controls sit 20 px inside each edge: a frame at (0,0) of 200 x 200 gives r =
    // (20,20,160,160).
    const QRectF r = frame.adjusted(20, 20, -20, -20);
    switch (mode) {
    case VKGradientWell::LinearControls: setMiniControlBounds(r, kLinearAngle); break;
    case VKGradientWell::RadialControls:
        setMiniControlBounds(r, kRadialStart);
        setMiniControlBounds(r, kRadialEnd);
        break;
    case VKGradientWell::SweepControls: {
        setMiniControlBounds(r, kSweepAngle);
        setMiniControlBounds(r, kSweepCentre);
        // With r = (20,20,160,160): inset 40 gives x 60 and width 80; the height becomes 12; the
        // top moves to 20 + 160 * 0.63 = 120.8.
        QRectF s = r.adjusted(40, 50, -40, -50);
        s.setHeight(12);
        s.moveTop(r.y() + r.height() * 0.63);
        setMiniControlBounds(s, kSweepSegments);
        break;
    }
    default: break;
    }
}

void VKGradientCell::updateMiniControlsForMode(int mode)
{
    const VRGradientRef g = gradient();
    // Without a gradient the controls keep whatever values they last had.
    if (!g)
        return;
    // Set while values are pushed into the controls, so miniControlDidChangeValue ignores the
    // change notices this causes.
    mUpdatingControls = true;
    // The frame of the last draw; radii are fractions of its width, so 0.25 on a 200 px width
    // becomes 50 px.
    const QRectF b = mControlBoundsRect;
    switch (mode) {
    case VKGradientWell::LinearControls:
        miniControlForIdentifier(kLinearAngle)->setValue(g->angle());
        break;
    case VKGradientWell::RadialControls: {
        auto *start = static_cast<VKMiniRadialControl2 *>(miniControlForIdentifier(kRadialStart));
        auto *end = static_cast<VKMiniRadialControl2 *>(miniControlForIdentifier(kRadialEnd));
        start->setRingRadiusScale(0.85);
        start->setCentre(g->mapPointToRect(g->radialStartingPoint(), b));
        start->setRadius(g->radialStartingRadius() * b.width());
        // The iris tabs take the gradient's colours at its two ends, 0 and 1.
        start->setTabColor(g->colorAtValue(0));
        end->setCentre(g->mapPointToRect(g->radialEndingPoint(), b));
        end->setRadius(g->radialEndingRadius() * b.width());
        end->setTabColor(g->colorAtValue(1));
        break;
    }
    case VKGradientWell::SweepControls:
        static_cast<VKMiniRadialControls *>(miniControlForIdentifier(kSweepCentre))
            ->setCentre(g->mapPointToRect(g->radialStartingPoint(), b));
        // Set to 2 on every reload whatever the gradient holds, so a value dragged into it lasts
        // only until the next draw.
        miniControlForIdentifier(kSweepSegments)->setValue(2);
        miniControlForIdentifier(kSweepAngle)->setValue(g->angle());
        break;
    default: break;
    }
    mUpdatingControls = false;
}

void VKGradientCell::miniControlDidChangeValue(VKMiniControl &control, const QVariant &)
{
    // Drops notices caused by updateMiniControlsForMode, so reloading never writes back into the
    // gradient.
    if (mUpdatingControls)
        return;
    setControlledAttributeFromMiniControl(control);
    // The gradient has already changed; the well now reports it through its action.
    if (m_well)
        m_well->syncGradientToControlSettings();
}

void VKGradientCell::setControlledAttributeFromMiniControl(VKMiniControl &control)
{
    const VRGradientRef g = gradient();
    const QRectF b = mControlBoundsRect;
    // Before the first draw, or with an empty frame, nothing is written; this also keeps the
    // radius division off a zero width.
    if (!g || b.width() <= 0)
        return;
    const QString id = control.identifier();
    if (id == kLinearAngle || id == kSweepAngle) {
        // The linear and sweep dials both drive the gradient's single angle.
        g->setAngle(control.value());
    } else if (id == kRadialStart) {
        auto &iris = static_cast<VKMiniRadialControl2 &>(control);
        g->setRadialStartingPoint(g->mapPointFromRect(iris.centre(), b));
        // The inverse of the reload: a 50 px radius on a 200 px width is stored as 0.25.
        g->setRadialStartingRadius(iris.radius() / b.width());
    } else if (id == kSweepCentre) {
        auto &target = static_cast<VKMiniRadialControls &>(control);
        // The sweep centre writes the same starting point and radius that the radial start iris
        // uses.
        g->setRadialStartingPoint(g->mapPointFromRect(target.centre(), b));
        g->setRadialStartingRadius(target.radius() / b.width());
    } else if (id == kRadialEnd) {
        auto &iris = static_cast<VKMiniRadialControl2 &>(control);
        g->setRadialEndingPoint(g->mapPointFromRect(iris.centre(), b));
        g->setRadialEndingRadius(iris.radius() / b.width());
    }
    // The segments slider shows a count and changes nothing in the gradient.
}

double VKGradientCell::miniControlWillUpdateInfoWindow(VKMiniControl &control, double value)
{
    if (control.identifier() != kSweepSegments)
        return value;
    // The slider value times 50, truncated: 0.5 shows 25, while 0.07 gives 3, which is below 4 and
    // shows 0. Other controls keep their value.
    const int n = int(control.value() * 50);
    return n < 4 ? 0 : n;
}

void VKGradientCell::setControlVisible(bool visible)
{
    mMiniControls->setVisible(visible);
    if (m_well)
        m_well->update();
}

void VKGradientCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame, QWidget *view)
{
    // Without a gradient only the base cell draws; mControlBoundsRect keeps its earlier frame.
    if (!gradient())
        return VRGradientCell::drawInteriorWithFrame(painter, frame, view);
    VRGradientCell::drawInteriorWithFrame(painter, frame, view);
    // Recorded before the well check, so control edits map against the latest drawn frame.
    mControlBoundsRect = frame;
    if (!m_well)
        return;
    const int mode = m_well->controlMode();
    setMiniControlBoundsWithCellFrame(frame, mode);
    updateMiniControlsForMode(mode);
    painter.save();
    // Clips 8 px inside the frame so the controls stay off the well's edge.
    painter.setClipRect(frame.adjusted(8, 8, -8, -8));
    if (VKMiniControlCluster *cluster = controlClusterForMode(mode))
        cluster->draw(painter);
    painter.restore();
}

void VKGradientCell::startTrackingAt(QPointF point, Qt::KeyboardModifiers modifiers)
{
    // Modifiers go in first so the cluster sees them on the press; the controls are shown even
    // when the press hits none.
    mMiniControls->flagsChanged(modifiers);
    mMiniControls->setVisible(true);
    mHitPart = NothingHit;
    // Without a well, mode 0 finds no cluster and the hit stays NothingHit.
    if (VKMiniControlCluster *cluster = controlClusterForMode(m_well ? m_well->controlMode() : 0)) {
        if (cluster->mouseDownAt(point, 0, modifiers))
            mHitPart = MiniControlHit;
    }
    // Caching stays off for the whole drag and is turned back on in stopTrackingAt.
    setCacheEnabled(false);
}

bool VKGradientCell::continueTrackingAt(QPointF point, Qt::KeyboardModifiers modifiers)
{
    // A press that hit no control makes every drag step return false.
    if (mHitPart != MiniControlHit || !m_well)
        return false;
    VKMiniControlCluster *cluster = controlClusterForMode(m_well->controlMode());
    return cluster && cluster->mouseDraggedAt(point, 0, modifiers);
}

void VKGradientCell::stopTrackingAt(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (mHitPart == MiniControlHit && m_well) {
        if (VKMiniControlCluster *cluster = controlClusterForMode(m_well->controlMode()))
            cluster->mouseUpAt(point, 0, modifiers);
    }
    // Reset to 0, which is neither enum value, so hitPart() reads 0 until the next press.
    mHitPart = 0;
    setCacheEnabled(true);
    // Modifiers are cleared once the drag ends, so the controls no longer act as if a key were
    // held.
    mMiniControls->flagsChanged(Qt::NoModifier);
}
