/*
 * Edits a gradient's colour stops in a horizontal bar, drawn as a chequered strip with the
 * gradient as a left-to-right ramp over it and one swatch box per stop. mUnsortedStops is the
 * control's own copy of the gradient's stop list, and the boxes from allSwatchBoxes are indexed in
 * the same order, so each hit test maps a box index back to a stop. Pressing, dragging and
 * releasing a box select a stop, move it along the bar or, released outside safeZone, delete it; a
 * press elsewhere starts a drag of the whole gradient. The selected stop is the shared colour
 * panel's target, and a context-menu request opens a colour picker in a VKWindowMenu on a stop, or
 * a menu of stop and gradient settings elsewhere. Observers of the gradient's stop add and remove
 * notifications keep the copy in step with changes made elsewhere.
 */
#include "style/WXGradientControl.h"

#include "framework/base/VRConstants.h"
#include "framework/styles/VRColorStop.h"
#include "framework/view/VKInfoFloater.h"
#include "platform/ColorPanel.h"
#include "platform/DisappearingItemAnimation.h"
#include "style/VKColourPickerView.h"
#include "style/VKGradientPasteboard.h"
#include "style/VKSpecialColorWell.h"
#include "style/VKWindowMenu.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Width of each stop's swatch box in pixels; a box is centred on its stop's position.
constexpr double kBoxWidth = 17.0;
} // namespace

WXGradientControl::WXGradientControl(QWidget *parent)
    : VKGradientWell(parent)
    , mInfoWin(VKInfoFloater::infoFloater())
{
    setObjectName(QStringLiteral("gradientStopEditor"));
    setCanBecomeActiveWell(false);
    setMinimumSize(120, 24);
    mInfoWin->setFormat(QStringLiteral("0.0%"));
    VKGradientWell::setGradient(VRGradient::defaultGradient());
    // Snapshot taken after the gradient is set; observeGradient then keeps it in step.
    mUnsortedStops = gradient()->colorStops();
    observeGradient();
    // A colour well taking the colour panel ends the editing of the stop's colour there.
    m_wellToken = NotificationCenter::defaultCenter().addObserver(
        kVRColorWellWillActivate, nullptr,
        [this](const Notification &) { setSelectedStop(nullptr); });
}

WXGradientControl::~WXGradientControl()
{
    // The panel's callback captures this control, so the target is cleared when the control goes
    // away.
    if (ColorPanel::sharedColorPanel().target() == this)
        ColorPanel::sharedColorPanel().setTarget(nullptr, {});
}

void WXGradientControl::setGradient(const VRGradientRef &g)
{
    // Selection, drag and deletion candidate refer to stops of the old gradient, so they are
    // dropped with it; the same gradient only repaints.
    if (g != gradient()) {
        VKGradientWell::setGradient(g);
        mSelectedStopRef.reset();
        mDragStopRef.reset();
        mDeletionCandidateRef.reset();
        mUnsortedStops = g ? g->colorStops() : QList<VRColorStopRef>();
        observeGradient();
    }
    invalidate();
    update();
}

void WXGradientControl::observeGradient()
{
    m_tokens.clear();
    VRGradient *g = gradient().get();
    if (!g)
        return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Only add and remove notifications posted by this gradient are observed.
    for (const QString &name :
         {kVRNotificationGradientDidAddColorStop, kVRNotificationGradientDidRemoveColorStop}) {
        m_tokens.push_back(
            center.addObserver(name, g, [this](const Notification &) { externalStopChange(); }));
    }
}

void WXGradientControl::externalStopChange()
{
    invalidate();
    mUnsortedStops = gradient() ? gradient()->colorStops() : QList<VRColorStopRef>();
    // A stop removed elsewhere is no longer selected or pressed.
    if (mSelectedStopRef && !mUnsortedStops.contains(mSelectedStopRef))
        mSelectedStopRef.reset();
    if (mDragStopRef && !mUnsortedStops.contains(mDragStopRef))
        mDragStopRef.reset();
    update();
}

QRectF WXGradientControl::interior() const
{
    // 11 px in from each side and 2 px from top and bottom: on a 120 px wide control, positions 0
    // to 1 run from x 11 to x 109.
    return QRectF(rect()).adjusted(11, 2, -11, -2);
}

double WXGradientControl::relativeXWithPoint(QPointF point) const
{
    const QRectF in = interior();
    if (in.width() <= 0)
        return 0;
    // E.g. x 60 on a 120 px control gives (60 − 11) / 98 = 0.5; an interior of no width gives 0.
    return std::clamp((point.x() - in.x()) / in.width(), 0.0, 1.0);
}

QRectF WXGradientControl::swatchBoxAtPosition(double position) const
{
    const QRectF in = interior();
    // On that control a stop at 0.5 gets a box from x 51.5 to 68.5, as high as the interior.
    return {in.x() + in.width() * position - kBoxWidth / 2, in.y(), kBoxWidth, in.height()};
}

QRectF WXGradientControl::safeZone() const
{
    // A stop dragged more than 32 px left or right, or 7 px above or below, the control leaves
    // this zone.
    return QRectF(rect()).adjusted(-32, -7, 32, 7);
}

QList<QRectF> WXGradientControl::allSwatchBoxes()
{
    // The cache is reused only while valid and holding one box per stop.
    if (m_boxesValid && mSBArray.size() == mUnsortedStops.size())
        return mSBArray;
    QList<QRectF> boxes;
    for (const VRColorStopRef &stop : std::as_const(mUnsortedStops))
        boxes.append(swatchBoxAtPosition(stop->position()));
    const QRectF in = interior();
    // Overlapping boxes share the bar's height, stacked from the top in list order.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        QList<qsizetype> group{i};
        qsizetype current = i;
        for (qsizetype j = 0; j < boxes.size(); ++j) {
            if (j == i || group.contains(j))
                continue;
            const QRectF overlap = boxes[j].intersected(boxes[current]);
            if (overlap.width() > 0 && overlap.height() > 0) {
                group.append(j);
                current = j;
            }
        }
        if (group.size() < 2)
            continue;
        std::sort(group.begin(), group.end());
        const double height = in.height() / double(group.size());
        double y = in.y();
        for (qsizetype k : std::as_const(group)) {
            boxes[k].setY(y);
            boxes[k].setHeight(height);
            y += height;
        }
    }
    mSBArray = boxes;
    m_boxesValid = true;
    return mSBArray;
}

QRectF WXGradientControl::swatchRectForStop(const VRColorStopRef &stop)
{
    // A stop not in the control's list gets an empty rect.
    const qsizetype index = mUnsortedStops.indexOf(stop);
    const QList<QRectF> boxes = allSwatchBoxes();
    return index >= 0 && index < boxes.size() ? boxes.at(index) : QRectF();
}

VRColorStopRef WXGradientControl::stopAtPoint(QPointF point)
{
    const QList<QRectF> boxes = allSwatchBoxes();
    // The first box in list order containing the point wins; no box gives null.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        if (boxes.at(i).contains(point))
            return mUnsortedStops.at(i);
    }
    return nullptr;
}

VRColorStopRef WXGradientControl::addColorStop(const QColor &colour, QPointF point)
{
    VRGradientRef g = gradient();
    if (!g)
        return nullptr;
    // A point on an existing stop recolours that stop instead of adding one.
    if (VRColorStopRef stop = stopAtPoint(point)) {
        // A stop keeps its colour when none is given.
        if (colour.isValid())
            stop->setColor(colour);
        syncGradientToControlSettings();
        return stop;
    }
    // With no colour given, the new stop takes the gradient's colour at that position, so the ramp
    // looks the same until it is edited.
    const double position = relativeXWithPoint(point);
    VRColorStopRef stop =
        g->addColor(colour.isValid() ? colour : g->colorAtValue(position), position);
    invalidate();
    syncGradientToControlSettings();
    update();
    return stop;
}

void WXGradientControl::setSelectedStop(const VRColorStopRef &stop)
{
    // Reselecting the same stop does nothing, so the panel is not reset.
    if (stop == mSelectedStopRef)
        return;
    mSelectedStopRef = stop;
    ColorPanel &panel = ColorPanel::sharedColorPanel();
    if (stop) {
        // Another colour well holding the panel is let go before the panel is pointed at this
        // control.
        VKSpecialColorWell::deactivateCurrentWell();
        // A stop's opacity is edited in the panel: nothing else in the bar sets it.
        panel.setShowsAlpha(true);
        panel.setColor(stop->color());
        // Panel changes come back marked as from the panel, so they are not sent back to it.
        panel.setTarget(this, [this](const QColor &colour) { changeColor(colour, true); });
    } else if (panel.target() == this) {
        panel.setTarget(nullptr, {});
    }
    update();
}

void WXGradientControl::setColorOfSelectedStop(const QColor &colour)
{
    if (!mSelectedStopRef || !colour.isValid())
        return;
    mSelectedStopRef->setColor(colour);
    syncGradientToControlSettings();
    update();
}

void WXGradientControl::changeColor(const QColor &colour, bool fromPanel)
{
    setColorOfSelectedStop(colour);
    // Picker colours are passed to the panel so it shows the stop's new colour; panel colours are
    // not sent back to the panel.
    if (!fromPanel && colour.isValid())
        ColorPanel::sharedColorPanel().setColor(colour);
}

void WXGradientControl::newStop()
{
    // The last context-menu position, or the bar's centre when none was recorded; a hint of
    // exactly (0, 0) counts as none.
    const QPointF at = mStopInsertHint.isNull() ? QPointF(rect().center()) : mStopInsertHint;
    // The invalid colour makes addColorStop sample the gradient there.
    setSelectedStop(addColorStop(QColor(), at));
}

void WXGradientControl::flip()
{
    if (!gradient())
        return;
    gradient()->reverseColorStops();
    syncGradientToControlSettings();
    invalidate();
    update();
}

void WXGradientControl::gradientType(int tag)
{
    // Choosing the current type does nothing.
    if (!gradient() || tag == gradient()->gradientType())
        return;
    gradient()->setGradientType(tag);
    syncGradientToControlSettings();
    update();
}

void WXGradientControl::blendMode(int tag)
{
    if (!gradient())
        return;
    gradient()->setGradientBlending(tag);
    syncGradientToControlSettings();
    update();
}

void WXGradientControl::interpolation(int tag)
{
    if (!gradient())
        return;
    gradient()->setGradientInterpolation(tag);
    syncGradientToControlSettings();
    update();
}

QMenu *WXGradientControl::menuForEvent(const QPoint &position, Qt::KeyboardModifiers modifiers)
{
    // A request on a stop selects it and opens a picker below its box's bottom-left corner; the
    // null result tells contextMenuEvent to show no menu.
    if (VRColorStopRef stop = stopAtPoint(position)) {
        setSelectedStop(stop);
        popUpPickerForStop(stop, mapToGlobal(swatchRectForStop(stop).bottomLeft().toPoint()));
        return nullptr;
    }
    // Read by newStop if New Color Stop is chosen.
    mStopInsertHint = position;
    QMenu *menu = VKGradientWell::menuForEvent(position, modifiers);
    // New items go before the base menu's first action; with an empty base menu this is null and
    // insertAction appends.
    QAction *first = menu->actions().value(0);
    auto *newItem = new QAction(tr("New Color Stop"), menu);
    newItem->setObjectName(QStringLiteral("newStop"));
    connect(newItem, &QAction::triggered, this, &WXGradientControl::newStop);
    auto *flipItem = new QAction(tr("Reverse Colors"), menu);
    flipItem->setObjectName(QStringLiteral("flip"));
    connect(flipItem, &QAction::triggered, this, &WXGradientControl::flip);
    menu->insertAction(first, newItem);
    menu->insertAction(first, flipItem);
    menu->insertSeparator(first);
    const VRGradient *g = gradient().get();
    // Adds a separator and one checkable item per title and tag; the item matching current is
    // checked and each calls slot with its tag. Object names join name and tag, e.g.
    // gradientType1.
    auto addGroup = [this, menu](const QList<std::pair<QString, int>> &items, int current,
                                 const char *name, void (WXGradientControl::*slot)(int)) {
        menu->addSeparator();
        for (const auto &[title, tag] : items) {
            QAction *item = menu->addAction(title);
            item->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(tag));
            item->setCheckable(true);
            item->setChecked(tag == current);
            connect(item, &QAction::triggered, this,
                    [this, slot, tag = tag] { (this->*slot)(tag); });
        }
    };
    // Without a gradient current is −1, which matches no tag, so nothing is checked.
    addGroup({{tr("Linear"), 0}, {tr("Radial"), 1}, {tr("Sweep"), 2}}, g ? g->gradientType() : -1,
             "gradientType", &WXGradientControl::gradientType);
    addGroup({{tr("RGB Blending"), 0}, {tr("HSV Blending"), 1}}, g ? g->gradientBlending() : -1,
             "blendMode", &WXGradientControl::blendMode);
    addGroup({{tr("Linear"), 0}, {tr("Quadratic"), 2}, {tr("Cubic"), 3}, {tr("Sinusoid"), 4}},
             g ? g->gradientInterpolation() : -1, "interpolation",
             &WXGradientControl::interpolation);
    return menu;
}

void WXGradientControl::popUpPickerForStop(const VRColorStopRef &stop, const QPoint &globalPoint)
{
    auto *picker = new VKColourPickerView(QRect(0, 0, 161, 161));
    VKWindowMenu *menu = VKWindowMenu::windowMenuWithContentView(picker);
    // Alt held when the picker opens chooses swatch mode, otherwise wheel mode.
    picker->setMode(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier
                        ? VKColourPickerView::SwatchMode
                        : VKColourPickerView::WheelMode);
    picker->setTarget(this);
    // Picker changes go through changeColor as not from the panel, so the panel follows them.
    picker->setAction([this](VKColourPickerView &p) { changeColor(p.color(), false); });
    picker->setColorForUndefinedSelection(stop->color());
    picker->setShowsInfo(true);
    // popUpWindowMenu wants a point in this window's coordinates and runs a nested event loop, so
    // this returns only after the menu stops tracking; no opening event is passed.
    VKWindowMenu::popUpWindowMenu(menu, window()->mapFromGlobal(globalPoint), nullptr, this);
}

void WXGradientControl::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuForEvent(event->pos(), event->modifiers());
    if (!menu)
        return;
    // Shown without blocking; the menu deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void WXGradientControl::mouseDownAt(QPointF point)
{
    // Each press starts from a clean drag state.
    mDragStopRef.reset();
    mStopWasDragged = false;
    m_pressedOutsideStops = false;
    if (VRColorStopRef stop = stopAtPoint(point)) {
        mDragStopRef = stop;
        mMouseDownInStop = true;
        if (mShowsInfo) {
            updateInfoWithPosition(stop->position());
            mInfoWin->orderFront();
        }
    } else {
        // Remembered so the first drag can start a drag of the whole gradient.
        m_pressedOutsideStops = true;
    }
    update();
}

void WXGradientControl::mouseDraggedTo(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (!mDragStopRef) {
        if (m_pressedOutsideStops) {
            // Cleared first, so one press starts at most one gradient drag.
            m_pressedOutsideStops = false;
            initiateGradientDrag();
        }
        return;
    }
    double x = relativeXWithPoint(point);
    if (setCursorInSafeLocation(point)) {
        mDeletionCandidateRef.reset();
        if (modifiers & Qt::ShiftModifier)
            x = std::round(x * 100.0) / 100.0;
        if (mShowsInfo) {
            mInfoWin->orderFront();
            updateInfoWithPosition(x);
        }
        mDragStopRef->setPosition(x);
        invalidate();
        // Sorting reorders only the gradient's stops; mUnsortedStops keeps its order, so box
        // indexes still match it.
        gradient()->sortColorStops();
        syncGradientToControlSettings();
        mStopWasDragged = true;
    } else {
        // Outside safeZone the stop is only marked: paintEvent skips it and its position stays at
        // the last value inside, so dragging back restores it.
        mDeletionCandidateRef = mDragStopRef;
        mInfoWin->orderOut();
    }
    update();
}

void WXGradientControl::mouseUpAt(QPointF point)
{
    mMouseDownInStop = false;
    mInfoWin->hide();
    if (VRColorStopRef stop = mDragStopRef) {
        // A click on an unselected stop, or any drag, selects it and a plain click also brings the
        // colour panel beside the control; a plain click on the selected stop deselects it.
        if (stop != mSelectedStopRef || mStopWasDragged) {
            setSelectedStop(stop);
            if (!mStopWasDragged)
                ColorPanel::sharedColorPanel().orderFrontBeside(this);
        } else {
            setSelectedStop(nullptr);
        }
        // Released outside safeZone, the stop leaves the control's list and the gradient, with a
        // puff at the release point.
        if (!setCursorInSafeLocation(point)) {
            if (mSelectedStopRef == stop)
                setSelectedStop(nullptr);
            mUnsortedStops.removeAll(stop);
            gradient()->removeColorStop(stop);
            syncGradientToControlSettings();
            DisappearingItemAnimation::showCentredAt(this, mapToGlobal(point.toPoint()));
            unsetCursor();
            invalidate();
        }
    }
    // trackingFinished is emitted only when a stop was pressed, not for presses elsewhere.
    const bool wasTracking = mDragStopRef != nullptr;
    mDragStopRef.reset();
    mDeletionCandidateRef.reset();
    m_pressedOutsideStops = false;
    update();
    if (wasTracking)
        emit trackingFinished();
}

bool WXGradientControl::setCursorInSafeLocation(QPointF point)
{
    // With two stops or fewer the point counts as inside, so dragging cannot take a gradient below
    // two stops; with three, one can go.
    if (safeZone().contains(point) || !gradient() || gradient()->countOfColorStops() <= 2) {
        unsetCursor();
        return true;
    }
    setCursor(cursorForDeletingStop(mDragStopRef));
    return false;
}

QImage WXGradientControl::dragImageForStop(const VRColorStopRef &stop) const
{
    // The size of an unstacked box, 17 px by the interior's height, whatever the position.
    const QRectF box = swatchBoxAtPosition(0);
    QImage image(box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawStop(painter, stop, QRectF(QPointF(0, 0), box.size()), NormalState);
    return image;
}

QCursor WXGradientControl::cursorForDeletingStop(const VRColorStopRef &stop)
{
    // No stop gives the plain forbidden cursor.
    if (!stop)
        return QCursor(Qt::ForbiddenCursor);
    // The stop at half strength under the puff of smoke: letting go here deletes it. The stop
    // is centred on the puff's hot spot (its middle).
    const QImage stopImage = dragImageForStop(stop);
    const QImage puff = DisappearingItemAnimation::cursorImage();
    // Large enough for both images in each direction.
    const QSize size = stopImage.size().expandedTo(puff.size());
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const auto centred = [&size](const QImage &image) {
        return QPoint((size.width() - image.width()) / 2, (size.height() - image.height()) / 2);
    };
    painter.setOpacity(0.5);
    painter.drawImage(centred(stopImage), stopImage);
    painter.setOpacity(1.0);
    painter.drawImage(centred(puff), puff);
    painter.end();
    return QCursor(QPixmap::fromImage(canvas), size.width() / 2, size.height() / 2);
}

void WXGradientControl::updateInfoWithPosition(double position)
{
    if (!mShowsInfo)
        return;
    mInfoWin->setDoubleValue(position);
    mInfoWin->positionNearPoint(swatchBoxAtPosition(position).topLeft(), this);
}

void WXGradientControl::mousePressEvent(QMouseEvent *event)
{
    // Only the left button edits stops.
    if (event->button() != Qt::LeftButton)
        return;
    mouseDownAt(event->position());
}

void WXGradientControl::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        mouseDraggedTo(event->position(), event->modifiers());
}

void WXGradientControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseUpAt(event->position());
}

void WXGradientControl::resizeEvent(QResizeEvent *event)
{
    // Box geometry depends on the interior, which changes with the size.
    invalidate();
    VKGradientWell::resizeEvent(event);
}

void WXGradientControl::drawStop(QPainter &painter, const VRColorStopRef &stop, const QRectF &box,
                                 int state) const
{
    // An eighth of the box height, at least 2 and rounded down: a 20 px box gets 2, a 40 px box 5.
    const double inset = std::floor(std::max(box.height() * 0.125, 2.0));
    const QRectF outer = box.toAlignedRect();
    const QRectF inner = outer.adjusted(inset, inset, -inset, -inset).toAlignedRect();
    const VRGradientRef look = state == PressedState    ? VRGradient::aquaPressedGradient()
                               : state == SelectedState ? VRGradient::aquaSelectedGradient()
                                                        : VRGradient::aquaNormalGradient();
    look->fillRect(painter, outer);
    painter.fillRect(inner, stop->color());
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(Qt::NoBrush);
    // Half-pixel offsets centre the 1 px outlines on pixel rows and columns, one around the bezel
    // and one around the colour.
    painter.drawRect(outer.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.drawRect(inner.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void WXGradientControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // Reaches 8 px past the interior on each side, so the ramp shows under about half a box at
    // either end.
    const QRectF strip = interior().adjusted(-8, 0, 8, 0);
    painter.fillRect(strip, QBrush(VRGradientCell::chequeredImage()));
    if (VRGradientRef g = gradient()) {
        // The ramp always runs left to right, whatever the gradient's own kind.
        VRGradientRef ramp = g->copy();
        ramp->setGradientType(VRGradient::Linear);
        ramp->setAngleInDegrees(0);
        ramp->clearLinearPoints();
        ramp->fillPath(
            painter,
            [&] {
                QPainterPath path;
                path.addRect(strip);
                return path;
            }(),
            QPointF(strip.left(), strip.center().y()), 0,
            QPointF(strip.right(), strip.center().y()), 0);
    }
    // Later stops are drawn over earlier ones; the deletion candidate is left out so it already
    // looks gone.
    const QList<QRectF> boxes = allSwatchBoxes();
    for (qsizetype i = 0; i < boxes.size() && i < mUnsortedStops.size(); ++i) {
        const VRColorStopRef &stop = mUnsortedStops.at(i);
        if (stop == mDeletionCandidateRef)
            continue;
        int state = NormalState;
        if (stop == mSelectedStopRef || stop == mDragStopRef)
            state = mMouseDownInStop ? PressedState : SelectedState;
        drawStop(painter, stop, boxes.at(i), state);
    }
}

bool WXGradientControl::performDrop(const QMimeData *data, QPointF position, bool fromSelf)
{
    mDragStopRef.reset();
    // Gradient data from elsewhere replaces the whole gradient through the base class; drops from
    // this control go on to the colour test.
    if (!fromSelf && VKGradientPasteboard::canInitalizeFromPasteboard(data))
        return VKGradientWell::performDrop(data, position, false);
    if (data && data->hasColor()) {
        // A dropped colour recolours the stop under the point or adds one there, and that stop
        // becomes selected.
        setSelectedStop(addColorStop(qvariant_cast<QColor>(data->colorData()), position));
        update();
        return true;
    }
    return false;
}
