/*
 * Provides a palette outline widget on top of QTreeWidget: one column, no header, no selection or
 * focus, with rows drawn by a DraggableImageCell delegate. A left press on a group row toggles its
 * expansion. A press that the cell accepts is remembered, and once the pointer moves past the
 * start-drag distance it is handed back to the cell to continue the drag. performDrag runs that
 * drag through either a process-wide test runner or a QDrag, and reports its start, moves and end
 * to the shared DXDragEffectManager together with the inside and outside images. Drags entering
 * the outline are answered by the optional drop handler at every enter, move and drop.
 */
#include "library/QntOutlineView.h"

#include "library/DXDragEffectManager.h"
#include "library/DraggableImageCell.h"

#include "framework/model/VRObjectDrawingLayer.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

namespace {
// A function-local static shared by every outline view, created on first use and empty until
// setDragRunner fills it.
QntOutlineView::DragRunner &dragRunner()
{
    static QntOutlineView::DragRunner runner;
    return runner;
}
} // namespace

QntOutlineView::QntOutlineView(QWidget *parent)
    : QTreeWidget(parent)
    , m_cell(new DraggableImageCell(this))
{
    setObjectName(QStringLiteral("notationOutline"));
    setColumnCount(1);
    setHeaderHidden(true);
    setIndentation(0);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setUniformRowHeights(false);
    setExpandsOnDoubleClick(false);
    setMouseTracking(false);
    setItemDelegate(m_cell);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAnimated(false);
}

QntOutlineView::~QntOutlineView() = default;

void QntOutlineView::setDragRunner(DragRunner runner)
{
    // Replaces the runner for all views at once; passing an empty function makes performDrag use a
    // QDrag again.
    dragRunner() = std::move(runner);
}

void QntOutlineView::registerDraggedTypes(const VRObjectDrawingLayer *layer)
{
    // Cleared first, so a null layer leaves an empty list rather than the types of an earlier
    // layer.
    m_draggedTypes.clear();
    if (layer)
        m_draggedTypes = layer->pasteboardTypesForOperation(8);
}

QRect QntOutlineView::sourceScreenRect() const
{
    // Maps the viewport's top-left corner to the screen and pairs it with the viewport's size; a
    // 300×500 viewport whose corner sits at screen (110,220) gives QRect(110,220,300,500).
    const QWidget *area = viewport();
    // Without a viewport the rectangle is empty.
    if (!area)
        return {};
    return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

Qt::DropAction QntOutlineView::performDrag(QMimeData *data, QPointF, QPointF)
{
    // The feedback window starts at the current cursor position before either drag path runs.
    draggedImageBeganAt(QCursor::pos());
    Qt::DropAction result = Qt::IgnoreAction;
    if (dragRunner()) {
        // The runner only borrows the data: the view deletes it as soon as the runner returns, so
        // the runner must not keep the pointer.
        result = dragRunner()(data);
        delete data;
    } else {
        auto *drag = new QDrag(this);
        // setMimeData hands ownership of the data to the QDrag, so this path does not delete it.
        drag->setMimeData(data);
        // A 1×1 transparent pixmap leaves the platform nothing visible to draw, so only the
        // feedback window shows the images.
        QPixmap empty(1, 1);
        empty.fill(Qt::transparent);
        drag->setPixmap(empty);
        // The drag loop reports no positions: follow the pointer while it runs.
        QTimer follow;
        // About 60 position updates per second while the drag runs.
        follow.setInterval(16);
        connect(&follow, &QTimer::timeout, this, [this] { draggedImageMovedTo(QCursor::pos()); });
        follow.start();
        // exec blocks in a nested event loop, and the follow timer keeps firing inside it; only a
        // copy is offered.
        result = drag->exec(Qt::CopyAction, Qt::CopyAction);
        follow.stop();
        // Deleted later, once control returns to the event loop.
        drag->deleteLater();
    }
    // Both paths end the feedback with the result, which is Qt::IgnoreAction when the drop was
    // refused.
    draggedImageEndedAt(QCursor::pos(), result);
    return result;
}

void QntOutlineView::draggedImageBeganAt(QPoint globalPoint)
{
    DXDragEffectManager::sharedDragEffectManager().startDragShowFromSourceScreenRect(
        sourceScreenRect(), globalPoint, QSize(0, 0), m_insideImage, m_outsideImage, true);
}

void QntOutlineView::draggedImageMovedTo(QPoint globalPoint)
{
    DXDragEffectManager::sharedDragEffectManager().updatePosition(globalPoint);
}

void QntOutlineView::draggedImageEndedAt(QPoint, Qt::DropAction operation)
{
    DXDragEffectManager::sharedDragEffectManager().endDragShowWithResult(operation);
}

void QntOutlineView::mousePressEvent(QMouseEvent *event)
{
    // Cleared on every press, so a row from an earlier press can never start a drag.
    m_pressedItem = nullptr;
    QTreeWidgetItem *row = itemAt(event->position().toPoint());
    // Presses on empty space or with other buttons get the default tree handling.
    if (!row || event->button() != Qt::LeftButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // Group rows only toggle expansion and never start a drag; the base handler is skipped.
    if (ShapeImageCell::groupForIndex(indexFromItem(row))) {
        row->setExpanded(!row->isExpanded());
        return;
    }
    // The row is remembered only when the cell takes the press; the base handler is not called, so
    // no selection or editing follows.
    if (m_cell->trackMouse(event->position(), visualItemRect(row), *this)) {
        m_pressedItem = row;
        m_pressPosition = event->position().toPoint();
    }
}

void QntOutlineView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves start nothing unless a tracked press exists and the left button is still held.
    if (!m_pressedItem || !(event->buttons() & Qt::LeftButton))
        return;
    // With a start distance of 10, a press at (5,5) and a move to (9,8) give a Manhattan length of
    // 7, which is too short to start a drag.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength()
        < QApplication::startDragDistance())
        return;
    QTreeWidgetItem *row = m_pressedItem;
    // Cleared before continueTracking, so further move events during the drag cannot start a
    // second one.
    m_pressedItem = nullptr;
    m_cell->continueTracking(QPointF(m_pressPosition), event->position(), *this,
                             ShapeImageCell::itemForIndex(indexFromItem(row)));
}

void QntOutlineView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release after a tracked press that never became a drag stops the cell's tracking, and the
    // base handler is skipped.
    if (m_pressedItem) {
        m_pressedItem = nullptr;
        m_cell->stopTracking(true);
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void QntOutlineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on empty space does nothing, and the base handler never runs.
    if (QTreeWidgetItem *row = itemAt(event->position().toPoint()))
        emit itemDoubleClicked(row);
}

void QntOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    // Whether a drop is taken depends on the row under the pointer: the drag is followed over
    // the whole outline, each position answered by dragMoveEvent.
    if (!m_dropHandler) {
        // Without a handler the drag is refused at entry, so no move or drop events follow.
        event->ignore();
        return;
    }
    dragMoveEvent(event);
    // An accepted enter event keeps move events coming; accepting with Qt::IgnoreAction keeps the
    // outline listening while refusing at this point, so a later row can still take the drop.
    if (!event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void QntOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    answerDrop(event, false);
}

void QntOutlineView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Leaving needs no answer from the handler.
    event->accept();
}

void QntOutlineView::dropEvent(QDropEvent *event)
{
    answerDrop(event, true);
}

void QntOutlineView::answerDrop(QDropEvent *event, bool perform)
{
    // The handler sees the data, the point in viewport coordinates and the drag's source; its
    // Qt::IgnoreAction means refusal.
    const Qt::DropAction action =
        m_dropHandler ? m_dropHandler(event->mimeData(), event->position().toPoint(),
                                      event->source(), perform)
                      : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The proposed action is replaced by the handler's answer.
    event->setDropAction(action);
    event->accept();
}
