// VRDrawingView: mouse, keyboard, wheel and widget events, turned into tool calls.
#include "framework/view/VRDrawingView.h"

#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRScrollBarStyle.h"
#include "framework/view/VRToolRegistry.h"
#include "framework/view/VRViewController.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntFacingEnds.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

#include <cmath>

// Builds the event handed to tools: the drawing point both raw and snapped to the grid, the widget
// and screen positions, the button and the modifiers. Hit tests in these files use rawPoint, so
// grid snapping never moves the point off the object under the pointer.
VRToolEvent VRDrawingView::toolEvent(QMouseEvent *event) const
{
    VRToolEvent e;
    e.rawPoint = mapToDrawing(event->position());
    e.point = snapToGrid(e.rawPoint);
    e.viewPosition = event->position().toPoint();
    e.globalPosition = event->globalPosition();
    e.button = event->button();
    e.modifiers = event->modifiers();
    return e;
}

void VRDrawingView::mousePressEvent(QMouseEvent *event)
{
    // Any press makes this view's controller the current one and ends an open inline editor before
    // the tool sees the press.
    VRViewController::setCurrent(m_controller);
    if (m_inlineEditor)
        endInlineEditing(true);
    setFocus();
    // The button is kept for every press. This lets mouseReleaseEvent act only on a right release
    // that follows a right press in this view. Right presses stop here and are handled on release
    // by rightMouseUp; other buttons that are not left are ignored.
    m_pressButton = event->button();
    if (event->button() == Qt::RightButton)
        return;
    if (event->button() != Qt::LeftButton)
        return;
    // A press on the group element holding the highlighted member keeps the highlight, so that a
    // double-click on another member moves it there; a press anywhere else ends it.
    if (m_highlighted) {
        const VRObjectRef hit = objectAtPoint(toolEvent(event).rawPoint);
        if (!hit || !hit->parts().contains(m_highlighted))
            setHighlightedObject(nullptr);
    }
    // m_pressed is set only for left presses that reach the tool. It gates both dragging and the
    // release, so a release with no matching press here never reaches the tool.
    m_pressed = true;
    drawingTool()->mousePressed(*this, toolEvent(event));
}

void VRDrawingView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag needs a press that reached the tool and the left button still held. Every other move,
    // including a hover with no button down, goes to mouseMoved.
    if (m_pressed && (event->buttons() & Qt::LeftButton)) {
        drawingTool()->mouseDragged(*this, toolEvent(event));
        return;
    }
    drawingTool()->mouseMoved(*this, toolEvent(event));
}

void VRDrawingView::mouseReleaseEvent(QMouseEvent *event)
{
    // Clearing m_pressButton makes a second right release without a new press do nothing.
    if (event->button() == Qt::RightButton && m_pressButton == Qt::RightButton) {
        m_pressButton = Qt::NoButton;
        rightMouseUp(mapToDrawing(event->position()));
        return;
    }
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // m_pressed is cleared before the tool runs, so any move arriving during or after the release
    // is not treated as a drag.
    m_pressed = false;
    // The tool may change (auto-revert) during the release; hold the one that got the press.
    VRDrawingTool *tool = drawingTool();
    tool->mouseReleased(*this, toolEvent(event));
    // When a gesture has asked for a full repaint, the whole picture is marked dirty and repainted
    // once, after the tool has finished. The flag is then reset.
    if (m_fullRepaintAfterGesture) {
        m_fullRepaintAfterGesture = false;
        invalidateAllContent();
        update();
    }
}

void VRDrawingView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    drawingTool()->mouseDoubleClicked(*this, toolEvent(event));
}

// Moves the active layer's selected available objects by delta drawing units as one undo step.
// Nothing happens without an unlocked active layer, with an empty selection, or when the drawing
// refuses objects pushed too far out. Example: Shift+Left gives delta (-10, 0).
void VRDrawingView::nudgeSelection(QPointF delta)
{
    VRObjectDrawingLayer *layer = activeObjectLayer();
    if (!layer || layer->isLocked())
        return;
    const VRObjectList objects = layer->selectedAvailableObjects();
    if (objects.isEmpty())
        return;
    if (m_drawing->refusesObjectsTooFarOut(objects, delta))
        return;
    VRUndoManager *undo = m_drawing->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    // dirty collects each object's bounds both before and after its move, so the old spot and the
    // new spot are both repainted.
    QRectF dirty;
    for (const VRObjectRef &o : objects) {
        dirty |= o->bounds();
        o->setLocation(o->location() + delta);
        dirty |= o->bounds();
    }
    // Carrying held objects, fitting holders and turning curved ends all happen inside the same
    // undo group as the move, so one undo reverts them together.
    QntElement::carryHeldObjects(objects, delta);
    QntElement::fitHoldersAcross(objects, delta);
    QntFacingEnds::turnCurvedEndsToFace(objects);
    if (undo) {
        undo->endUndoGrouping();
        // The action is named only when this call closed the outermost group; inside an enclosing
        // group the name is left to the outer one.
        if (undo->groupingLevel() == 0)
            undo->setActionName(QStringLiteral("Move"));
    }
    updateDrawingRect(dirty);
    postObjectsMoved(objects);
    // Shape info is posted only for a single object, while the moved notification is posted for
    // any number.
    if (objects.size() == 1)
        postShapeInfo(objects.first());
}

void VRDrawingView::keyPressEvent(QKeyEvent *event)
{
    // The tool gets the key first, and a true result consumes it.
    VRDrawingTool *tool = drawingTool();
    if (tool->keyPressed(*this, event))
        return;
    const int key = event->key();
    // The keypad flag is dropped so keypad arrows behave like the others and the exact comparisons
    // below, such as == ControlModifier, still match.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const double step = (mods & Qt::ShiftModifier) ? 10.0 : 1.0;
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace: deleteSelection(); return;
    case Qt::Key_Left: nudgeSelection({-step, 0}); return;
    case Qt::Key_Right: nudgeSelection({step, 0}); return;
    case Qt::Key_Up: nudgeSelection({0, -step}); return;
    case Qt::Key_Down: nudgeSelection({0, step}); return;
    case Qt::Key_Escape:
        // Escape passes nullptr to the controller's setDrawingTool and clears the highlight.
        m_controller->setDrawingTool(nullptr);
        setHighlightedObject(nullptr);
        return;
    default: break;
    }
    if (key == Qt::Key_I && mods == Qt::ControlModifier) {
        VRObjectDrawingLayer *layer = activeObjectLayer();
        VRObjectRef single = layer ? layer->singleSelection() : nullptr;
        NotificationCenter::defaultCenter().post(kQntShowContextObjectPropertiesNotification, this,
                                                 single ? objectInfo(single) : QVariantMap());
        return;
    }
    // Shortcuts work only with no modifier or Shift alone. The first registered tool whose
    // non-zero qtKey equals the key wins, in the order toolNames returns.
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
        // Tool shortcuts; the connector key on one selected element arms it for the connector.
        VRToolRegistry &registry = VRToolRegistry::sharedToolRegistry();
        for (const QString &name : registry.toolNames()) {
            VRDrawingTool *candidate = registry.drawingToolWithName(name);
            if (!candidate || candidate->qtKey() == 0 || candidate->qtKey() != key)
                continue;
            if (name == kVRQntConnectorToolName) {
                VRObjectDrawingLayer *layer = activeObjectLayer();
                VRObjectRef single = layer ? layer->singleSelection() : nullptr;
                if (single && isKindOfNamed(*single, u"QntElement"))
                    single->setState(6);
            }
            m_controller->setDrawingTool(candidate);
            return;
        }
        // T is tested only after no tool claimed the key, so a tool whose shortcut is T takes
        // precedence.
        if (key == Qt::Key_T) {
            // The text of the single selection: in place or in the text bar.
            VRObjectDrawingLayer *layer = activeObjectLayer();
            VRObjectRef single = layer ? layer->singleSelection() : nullptr;
            if (single)
                editTextOfObject(single);
            else
                NotificationCenter::defaultCenter().post(kQntShowTextEditorNotification, this, {});
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void VRDrawingView::wheelEvent(QWheelEvent *event)
{
    // Without Control the event is ignored, so it passes on to the enclosing scroll area.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the scroll area scrolls
        return;
    }
    // The anchor is measured at the old scale, before setScale changes the mapping.
    const QPointF anchor = mapToDrawing(event->position());
    // The zoom is exponential in the wheel delta, so notches compose by multiplying. Example: one
    // notch of 120 gives 1.0015^120 ≈ 1.197, and -120 gives its inverse, ≈ 0.835.
    const double factor = std::pow(1.0015, event->angleDelta().y());
    // The pointer's place within the scroll area's viewport, found by adding the view's own
    // position (negative once scrolled).
    const QPointF viewportOffset = event->position() + QPointF(pos());
    setScale(m_scale * factor);
    // Keep the point under the pointer where it was.
    if (QScrollArea *area = scrollArea()) {
        // The anchor's new widget position minus the pointer's viewport offset is the scroll value
        // that puts the anchor back under the pointer. Example: anchor now at x 900, pointer at
        // viewport x 300, so the scroll bar is set to 600.
        const QPointF v = mapFromDrawing(anchor);
        area->horizontalScrollBar()->setValue(int(std::lround(v.x() - viewportOffset.x())));
        area->verticalScrollBar()->setValue(int(std::lround(v.y() - viewportOffset.y())));
    }
    event->accept();
}

void VRDrawingView::focusInEvent(QFocusEvent *event)
{
    VRViewController::setCurrent(m_controller);
    QWidget::focusInEvent(event);
}

void VRDrawingView::showEvent(QShowEvent *event)
{
    VRViewController::setCurrent(m_controller);
    // Every step of a pan repaints the scroll bars: each draws within its own rectangle.
    if (QScrollArea *area = scrollArea()) {
        // Only bars still using the application's style get the custom one, so a bar already given
        // another style keeps it.
        if (VRScrollBarStyle *style = VRScrollBarStyle::forApplicationStyle()) {
            for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                if (bar->style() == QApplication::style())
                    bar->setStyle(style);
        }
    }
    // The drawing's layer indexes are prepared before the view is first painted.
    prepareLayerIndexes();
    QWidget::showEvent(event);
}

void VRDrawingView::hideEvent(QHideEvent *event)
{
    // A hidden view (its window minimised or closed) keeps no picture: it is drawn again when
    // shown.
    releasePicture();
    QWidget::hideEvent(event);
}

void VRDrawingView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Inside a scroll area, moving the view is scrolling, so the visible rectangle changes and
    // listeners are told.
    emit visibleRectChanged();
}

void VRDrawingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit visibleRectChanged();
}
