/*
 * Base behaviour for a small control drawn inside a host view: it holds bounds and a clamped
 * value, reports value changes to a delegate, and shows a floating read-out while the mouse is
 * down. A control given a cluster joins it at construction. From then on it takes its view and its
 * alpha from the cluster, and also the cluster's delegate when it has none of its own. The host
 * calls hitTestPoint, then mouseDownAt with the part found, mouseDraggedAt while dragging and
 * mouseUpAt at the end. The base shows, moves and hides the read-out along that path.
 */
#include "style/VKMiniControl.h"

#include "framework/view/VKInfoFloater.h"
#include "style/VKMiniControlCluster.h"

#include <QPainter>
#include <QPainterPath>

VKMiniControl::VKMiniControl(const QRectF &bounds, VKMiniControlCluster *cluster)
    : mBounds(bounds)
    , mClusterRef(cluster)
    , mInfoWin(VKInfoFloater::infoFloater())
{
    if (cluster)
        cluster->addMiniControl(this);
}

VKMiniControl::~VKMiniControl() = default;

void VKMiniControl::draw(QPainter &)
{
}

int VKMiniControl::hitTestPoint(QPointF point) const
{
    // The base has a single part: any point inside the bounds reports InBounds (-1), and any other
    // point reports NoPart.
    return bounds().contains(point) ? InBounds : NoPart;
}

bool VKMiniControl::mouseDownAt(QPointF point, int part, Qt::KeyboardModifiers)
{
    // A press outside the control is refused, so the host can pass it elsewhere; otherwise the
    // read-out opens on the current value.
    if (part == NoPart)
        return false;
    setupInfoWindowAtPoint(point, mValue, QString());
    return true;
}

bool VKMiniControl::mouseDraggedAt(QPointF point, int, Qt::KeyboardModifiers)
{
    // Each drag step moves the read-out and refreshes its number; the base never changes the value
    // here.
    updateInfoWindowAtPoint(point, mValue);
    return true;
}

void VKMiniControl::mouseUpAt(QPointF, int, Qt::KeyboardModifiers)
{
    hideInfoWindow();
}

void VKMiniControl::flagsChanged(Qt::KeyboardModifiers)
{
}

QWidget *VKMiniControl::view() const
{
    // A control outside any cluster has no view, so its redraw requests go to the delegate
    // instead.
    return mClusterRef ? mClusterRef->view() : nullptr;
}

void VKMiniControl::setNeedsDisplay()
{
    setNeedsDisplayInRect(bounds());
}

void VKMiniControl::setNeedsDisplayInRect(const QRectF &rect)
{
    // The rectangle grows by 3 pixels each way, so the shadow that fillWithShadow paints 2 pixels
    // down and right is redrawn too.
    if (QWidget *host = view())
        host->update(rect.toAlignedRect().adjusted(-3, -3, 3, 3));
    else if (VKMiniControlDelegate *d = delegate())
        d->setNeedsDisplayInRect(rect);
}

VKMiniControlDelegate *VKMiniControl::delegate() const
{
    // A delegate set on this control wins; otherwise the cluster's is used, and that one falls
    // back further up the nesting.
    if (mDelegateRef)
        return mDelegateRef;
    return mClusterRef ? mClusterRef->delegate() : nullptr;
}

void VKMiniControl::setIdentifier(const QString &identifier)
{
    mIdent = identifier;
    // The cluster keeps a name map, so controlForKey can find this control later.
    if (mClusterRef)
        mClusterRef->setControl(this, identifier);
}

void VKMiniControl::setValue(double value)
{
    // The value is clamped into [min, max]: with 0 and 1, setValue(1.5) stores 1.0, and if 1.0 is
    // already stored nothing is sent. The delegate hears the old value before the store and the
    // new value after it.
    const double v = std::min(std::max(value, mMinValue), mMaxValue);
    if (v == mValue)
        return;
    notifyDelegateWillChange(mValue);
    mValue = v;
    notifyDelegateDidChange(mValue);
}

void VKMiniControl::setMinValue(double value)
{
    mMinValue = value;
    // The stored value is pulled inside the new limit through setValue, so the delegate hears of
    // the change.
    if (mValue < value)
        setValue(value);
}

void VKMiniControl::setMaxValue(double value)
{
    mMaxValue = value;
    if (mValue > value)
        setValue(value);
}

QColor VKMiniControl::miniControlThemeColor(int index, double alpha)
{
    static const struct {
        QColor colour;
        double factor;
    } themes[] = {{Qt::lightGray, 0.25}, {Qt::black, 0.67},     {Qt::gray, 0.5},
                  {Qt::white, 0.67},     {Qt::lightGray, 0.33}, {Qt::lightGray, 0.67}};
    // Only indices 0 to 5 exist; any other index gives an invalid colour. The alpha is scaled by
    // the entry's factor and clamped, so index 1 (black, 0.67) at alpha 0.5 gives 0.335.
    if (index < 0 || index >= int(std::size(themes)))
        return {};
    QColor colour = themes[index].colour;
    colour.setAlphaF(float(std::clamp(alpha * themes[index].factor, 0.0, 1.0)));
    return colour;
}

QColor VKMiniControl::themeColour(int index) const
{
    // The cluster's alpha is used, so a fading cluster fades every member's colours.
    return miniControlThemeColor(index, mClusterRef ? mClusterRef->alpha() : 1.0);
}

void VKMiniControl::fillWithShadow(QPainter &painter, const QPainterPath &path,
                                   const QColor &colour) const
{
    // The shadow is painted first at offset (2,2), with an opacity of 80/255 times the fill's
    // alpha, so it fades along with the colour.
    painter.fillPath(path.translated(2, 2), QColor(0, 0, 0, int(80 * colour.alphaF())));
    painter.fillPath(path, colour);
}

void VKMiniControl::setInfoWindowFormat(const QString &format)
{
    if (mInfoWin)
        mInfoWin->setFormat(format);
}

void VKMiniControl::setupInfoWindowAtPoint(QPointF point, double value, const QString &format)
{
    // With NoInfoWindow nothing is shown. A floater is fetched again if the pointer is empty, and
    // an empty format keeps the one already set.
    if (mInfoWMode == NoInfoWindow)
        return;
    if (!mInfoWin)
        mInfoWin = VKInfoFloater::infoFloater();
    if (!format.isEmpty())
        mInfoWin->setFormat(format);
    updateInfoWindowAtPoint(point, value);
    mInfoWin->orderFront();
}

void VKMiniControl::updateInfoWindowAtPoint(QPointF point, double value)
{
    if (!mInfoWin)
        return;
    VKMiniControlDelegate *d = delegate();
    // The delegate may replace the number shown; without a delegate the raw value appears.
    mInfoWin->setDoubleValue(d ? d->miniControlWillUpdateInfoWindow(*this, value) : value);
    // InfoNearMouse places the read-out at the pointer. InfoCentred centres it over the top edge:
    // bounds at x 10 and 40 wide, with a read-out 20 wide, give x = 10 + 20 - 10 = 20 and y = top
    // - 2. Without a view the read-out is not moved.
    if (mInfoWMode == InfoNearMouse && view()) {
        mInfoWin->positionNearPoint(point, view());
    } else if (mInfoWMode == InfoCentred && view()) {
        const QRectF b = bounds();
        mInfoWin->positionNearPoint(
            QPointF(b.x() + b.width() / 2 - mInfoWin->frame().width() / 2.0, b.y() - 2), view());
    }
}

void VKMiniControl::hideInfoWindow()
{
    if (mInfoWin)
        mInfoWin->hide();
}

void VKMiniControl::notifyDelegateWillChange(const QVariant &value)
{
    // Both notifications go nowhere when neither the control nor its cluster chain has a delegate.
    if (VKMiniControlDelegate *d = delegate())
        d->miniControlWillChangeValue(*this, value);
}

void VKMiniControl::notifyDelegateDidChange(const QVariant &value)
{
    if (VKMiniControlDelegate *d = delegate())
        d->miniControlDidChangeValue(*this, value);
}
