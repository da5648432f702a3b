/*
 * Groups mini controls into one control that owns them, draws them in order and hit-tests from the
 * last added down. It routes a press, its drags and its release to the member hit, or to every
 * member when the link part is hit. hitTestPoint records the member hit in mHitTarget and
 * mouseDownAt records the part in mHitPart. Drags use both, and mouseUpAt clears the target, so
 * these calls must come in that order. A nested cluster takes its visibility, its alpha and,
 * unless one is set, its view from the cluster above. Hiding runs a timer that lowers the alpha to
 * zero and then marks the cluster invisible.
 */
#include "style/VKMiniControlCluster.h"

#include <QDateTime>
#include <QTimer>

VKMiniControlCluster::VKMiniControlCluster(const QRectF &bounds, VKMiniControlCluster *cluster)
    : VKMiniControl(bounds, cluster)
{
}

VKMiniControlCluster::~VKMiniControlCluster() = default;

void VKMiniControlCluster::addMiniControl(VKMiniControl *control)
{
    // Null and repeated additions are ignored; the cluster takes ownership through a unique_ptr
    // and becomes the control's cluster.
    if (!control)
        return;
    for (const auto &member : mControls) {
        if (member.get() == control)
            return;
    }
    mControls.emplace_back(control);
    control->setCluster(this);
}

void VKMiniControlCluster::setControl(VKMiniControl *control, const QString &key)
{
    // A later control under the same key replaces the earlier entry.
    mControlNames.insert(key, control);
}

VKMiniControl *VKMiniControlCluster::controlForKey(const QString &key) const
{
    // Names held here win. Otherwise member clusters are searched recursively in the order they
    // were added, and the first match is returned.
    if (VKMiniControl *found = mControlNames.value(key))
        return found;
    for (const auto &member : mControls) {
        if (auto *sub = dynamic_cast<VKMiniControlCluster *>(member.get())) {
            if (VKMiniControl *found = sub->controlForKey(key))
                return found;
        }
    }
    return nullptr;
}

QWidget *VKMiniControlCluster::view() const
{
    // A view set here wins; without one the request climbs to the enclosing cluster. mViewRef is a
    // QPointer, so a destroyed widget reads as unset.
    if (mViewRef)
        return mViewRef;
    return mClusterRef ? mClusterRef->view() : nullptr;
}

VKMiniControlDelegate *VKMiniControlCluster::delegate() const
{
    return VKMiniControl::delegate();
}

bool VKMiniControlCluster::visible() const
{
    // Only the outermost cluster's flag and alpha count, so a nested cluster fades together with
    // its parent.
    return mClusterRef ? mClusterRef->visible() : mVisible;
}

double VKMiniControlCluster::alpha() const
{
    return mClusterRef ? mClusterRef->alpha() : mControlAlpha;
}

void VKMiniControlCluster::setAlpha(double alpha)
{
    mControlAlpha = alpha;
    // Alpha affects every member's colours, so the whole union of member bounds is redrawn.
    setNeedsDisplay();
}

void VKMiniControlCluster::setVisible(bool visible)
{
    if (visible) {
        // Showing cancels any fade in progress and restores full alpha at once. Hiding an already
        // hidden cluster does nothing, and mVisible stays true until the fade finishes.
        if (mCATimerRef)
            mCATimerRef->stop();
        mCATimerRef.reset();
        setAlpha(1.0);
        mVisible = true;
    } else if (mVisible) {
        fadeControlAlphaWithTimeInterval(0.15);
    }
}

void VKMiniControlCluster::forceVisible(bool visible)
{
    // Sets the flag without any fade; a fade timer that is already running is left alone.
    mVisible = visible;
    if (visible)
        setAlpha(1.0);
}

void VKMiniControlCluster::fadeControlAlphaWithTimeInterval(double seconds)
{
    // A fade already running keeps its own start.
    if (mCATimerRef)
        return;
    mFadeStartTime = QDateTime::currentMSecsSinceEpoch();
    // A non-positive interval becomes 1 ms, so the callback never divides by zero.
    mFadeInterval = seconds > 0 ? seconds : 0.001;
    mCATimerRef = std::make_unique<QTimer>();
    // The timer ticks every 33 ms, about 30 times a second.
    mCATimerRef->setInterval(33);
    QObject::connect(mCATimerRef.get(), &QTimer::timeout, [this] { timerFadeCallback(); });
    mCATimerRef->start();
}

void VKMiniControlCluster::timerFadeCallback()
{
    const double elapsed = (QDateTime::currentMSecsSinceEpoch() - mFadeStartTime) / 1000.0;
    // Alpha falls linearly from 1. Over 0.15 s, at 0.066 s elapsed the alpha is 1 - 0.44 = 0.56;
    // from 0.15 s on it is 0 and the cluster turns invisible.
    setAlpha(std::max(0.0, 1.0 - elapsed / mFadeInterval));
    if (elapsed >= mFadeInterval) {
        // Deleting the timer from its own timeout is deferred.
        if (mCATimerRef) {
            mCATimerRef->stop();
            // release leaves mCATimerRef empty, so a later hide can start a new fade.
            mCATimerRef.release()->deleteLater();
        }
        mVisible = false;
        setNeedsDisplay();
    }
}

void VKMiniControlCluster::setLinkControlPart(int part, Qt::KeyboardModifiers mask)
{
    // Hitting this part reaches every member. Drags reach them only while a modifier in the mask
    // is held.
    mLinkPart = part;
    mLinkModFlagsMask = mask;
}

QRectF VKMiniControlCluster::bounds() const
{
    QRectF united;
    // The cluster's own bounds are ignored: it reports the union of its members' bounds, or a null
    // rectangle when it has no members.
    for (const auto &member : mControls)
        united = united.isNull() ? member->bounds() : united.united(member->bounds());
    return united;
}

void VKMiniControlCluster::draw(QPainter &painter)
{
    if (!visible())
        return;
    // Members draw in the order added, so later ones paint over earlier ones, matching the reverse
    // hit test.
    for (const auto &member : mControls)
        member->draw(painter);
}

int VKMiniControlCluster::hitTestPoint(QPointF point) const
{
    // The member added last is on top.
    for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
        // mHitTarget is mutable so that this const test can record the member hit, for mouseDownAt
        // and for the drag and release that follow it.
        const int part = (*it)->hitTestPoint(point);
        if (part != NoPart) {
            mHitTarget = it->get();
            return part;
        }
    }
    return NoPart;
}

bool VKMiniControlCluster::mouseDownAt(QPointF point, int, Qt::KeyboardModifiers modifiers)
{
    if (!visible())
        return false;
    // The part passed in is ignored because the cluster hit-tests the point itself. A miss returns
    // before the link check, so the default link part NoPart never links anything.
    mHitPart = hitTestPoint(point);
    if (mHitPart == NoPart)
        return false;
    if (mHitPart == mLinkPart) {
        // Every member gets the press, whatever area it covers, and the cluster claims the event
        // whatever the members answer.
        for (const auto &member : mControls)
            member->mouseDownAt(point, mHitPart, modifiers);
        return true;
    }
    return mHitTarget && mHitTarget->mouseDownAt(point, mHitPart, modifiers);
}

bool VKMiniControlCluster::mouseDraggedAt(QPointF point, int, Qt::KeyboardModifiers modifiers)
{
    if (!visible() || !mHitTarget)
        return false;
    // Drags on the link part reach all members only while a modifier in the mask is held; with the
    // default empty mask, only the member hit gets them.
    if (mHitPart == mLinkPart && (modifiers & mLinkModFlagsMask)) {
        for (const auto &member : mControls)
            member->mouseDraggedAt(point, mHitPart, modifiers);
        return true;
    }
    return mHitTarget->mouseDraggedAt(point, mHitPart, modifiers);
}

void VKMiniControlCluster::mouseUpAt(QPointF point, int, Qt::KeyboardModifiers modifiers)
{
    if (visible() && mHitTarget) {
        // For the link part the release reaches every member whatever modifiers are held, so each
        // member's read-out is hidden.
        if (mHitPart == mLinkPart) {
            for (const auto &member : mControls)
                member->mouseUpAt(point, mHitPart, modifiers);
        } else {
            mHitTarget->mouseUpAt(point, mHitPart, modifiers);
        }
    }
    // The target is cleared even when the cluster is hidden, so a drag after this release is
    // refused.
    mHitTarget = nullptr;
}

void VKMiniControlCluster::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    // Modifier changes reach every member, whether the cluster is visible or not.
    for (const auto &member : mControls)
        member->flagsChanged(modifiers);
}
