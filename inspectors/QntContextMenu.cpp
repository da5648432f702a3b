/*
 * Holds the shared part of the single-selection inspectors: it listens for the notifications that
 * close attached windows, decides in redisplayContentForSelection whether to show the tool column
 * or close everything, and places toolbar windows beside the column's selected cell, keeping them
 * on screen. Showing the column runs the subclass hooks in a fixed order: menuPosition,
 * populateToolMatrix, createVerticalToolbarAtPoint, extractStyleForObject, then
 * updateSelectColorButton. documentDidChange only sets m_documentChanged; the next redisplay uses
 * it up. Continuous controls wrap their edits in beginContinuousChange and endContinuousChange so
 * that a drag becomes one undo group.
 */
#include "inspectors/QntContextMenu.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/AXScreen.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntTextFieldCell.h"

#include "app/window/DIDizeZoziDocument.h"
#include "framework/base/VRConstants.h"
#include "framework/base/VRNumberFormat.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRSelectAndEditTool.h"
#include "framework/view/VRViewController.h"
#include "library/QntNotationSubgroup.h"

#include <QLocale>
#include <QTreeWidget>

#include <cmath>

// The tool matrix is created without a parent and is reparented into each column window; the
// destructor deletes it only while it has no parent. Its clicks go to the toolButtonMatrixAction
// hook, and the observer tokens are kept in m_observers for the inspector's life.
QntContextMenu::QntContextMenu(const QString &windowNibName, QObject *parent)
    : VRInspectorBase(windowNibName, parent)
    , mToolMatrix(new QntButtonMatrix)
{
    mToolMatrix->setAction([this](QntButtonMatrix *matrix) { toolButtonMatrixAction(matrix); });
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(
        kQntCloseAttachedWindowsWithKindNotification, nullptr, [this](const Notification &n) {
            // The mask arrives as a long long under "mask" and is narrowed to int; the base
            // closeAttachedWindowsWithKind ignores it.
            closeAttachedWindowsWithKind(
                static_cast<int>(n.userInfo.value(QStringLiteral("mask")).toLongLong()));
        }));
    m_observers.push_back(
        center.addObserver(kQntElementMovedNotification, nullptr,
                           [this](const Notification &) { closeAttachedWindows(); }));
    m_observers.push_back(
        center.addObserver(kQntCloseAttachedWindowsNotification, nullptr,
                           [this](const Notification &) { closeAttachedWindows(); }));
    m_observers.push_back(
        center.addObserver(kQXPopoverDidCloseNotification, nullptr, [this](const Notification &n) {
            // The n.object test keeps a notification without an object from matching the pointer
            // once it has already become null; only the popover this inspector tracks is
            // forgotten.
            if (n.object && n.object == _attachedWindowMatrixbar.data())
                _attachedWindowMatrixbar = nullptr;
        }));
    m_observers.push_back(
        center.addObserver(kQntStyleShouldBeCopiedNotification, nullptr,
                           [this](const Notification &n) { styleShouldBeCopiedNotification(n); }));
}

// The embedded form registers no observers and gives the matrix no action.
QntContextMenu::QntContextMenu(VREmbedded, QWidget *hostWindow)
    : VRInspectorBase(VREmbedded{}, hostWindow)
    , mToolMatrix(new QntButtonMatrix)
{
}

std::shared_ptr<QntNotation> QntContextMenu::currentNotation() const
{
    VRDrawing *drawing = currentDrawing();
    return drawing ? drawing->currentNotation() : nullptr;
}

VRObjectDrawingLayer *QntContextMenu::activeObjectLayer() const
{
    VRDrawing *drawing = currentDrawing();
    return drawing ? drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
}

QntContextMenu::~QntContextMenu()
{
    // The observer tokens are dropped before any view is deleted.
    m_observers.clear();
    // The persistent views live outside their windows while no window shows them.
    for (QWidget *view : {static_cast<QWidget *>(_viewSimpleStyle.data()),
                          static_cast<QWidget *>(_viewReplaceElement.data()),
                          static_cast<QWidget *>(_viewShapeParts.data()),
                          static_cast<QWidget *>(_viewVertical.data())}) {
        // A view that still has a parent is deleted with that parent window, so only detached
        // views are deleted here; the QPointers are already null for views that were destroyed.
        if (view && !view->parent())
            delete view;
    }
    if (mToolMatrix && !mToolMatrix->parent())
        delete mToolMatrix;
}

QWidget *QntContextMenu::attachedWindowsHost() const
{
    VRDrawingDocument *document = currentDocument();
    return document ? document->windowForSheet() : nullptr;
}

QntEscapedView *QntContextMenu::parentMatrixbarView()
{
    // The matrix is sized with 4x2 spacing, and the margins of 6 and 5 match the move below: a
    // single 34x34 cell gives a view of 46x44. The view is returned without a parent, and the
    // matrix is not placed inside it here.
    mToolMatrix->setCellSize(QSize(34, 34));
    mToolMatrix->setIntercellSpacing(QSize(4, 2));
    mToolMatrix->sizeToCells();
    mToolMatrix->move(6, 5);
    // The matrix keeps the size its 2-point spacing gave it.
    mToolMatrix->setIntercellSpacing(QSize(0, 0));
    auto *view = new QntEscapedView(
        QRect(0, 0, mToolMatrix->width() + 2 * 6, mToolMatrix->height() + 2 * 5));
    return view;
}

void QntContextMenu::redisplayContentForSelection(const VRObjectList &selection)
{
    // The flag is cleared before the check, so a document change is honoured at most once.
    if (m_documentChanged) {
        // Another document became main: what this inspector showed belongs to the old one. A
        // right-click in a window that was not the active one shows the column first and makes
        // that window's document main after it; the column is then the new document's and stays.
        m_documentChanged = false;
        const VRObjectRef shown = contextObject();
        if (shown && shown->drawing() && shown->drawing() == currentDrawing())
            return;
        closeAttachedWindows();
        contextMenuDidClose();
        return;
    }
    if (selection.size() != 1) {
        closeAttachedWindows();
        contextMenuDidClose();
        return;
    }
    const VRObjectRef object = selection.first();
    if (!object)
        return;
    // An element in state 4 or a connector in state 11 is only reset to state 0; the column is
    // left as it is.
    if ((object->isKindOf<QntElement>() && object->state() == 4)
        || (object->isKindOf<QntConnector>() && object->state() == 11)) {
        object->setState(0);
        return;
    }
    // The context object is set before the tool-mode and class checks, so it changes even when the
    // column is not shown.
    setContextObject(object);
    if (VRDrawing *drawing = object->drawing()) {
        VRViewController *controller = drawing->owner();
        auto *tool =
            controller ? dynamic_cast<VRSelectAndEditTool *>(controller->drawingTool()) : nullptr;
        // In operation mode 1 of the select-and-edit tool the column stays as it is.
        if (tool && tool->operationMode() == 1)
            return;
    }
    const VRClassInfo *cls = contextObjectClass();
    if (!cls || !object->isKindOfClass(*cls)) {
        closeAttachedWindows();
        contextMenuDidClose();
        return;
    }
    // menuPosition runs first because it also sets the arrow position; the matrix is filled before
    // the column window that shows it is made.
    const QPointF p = menuPosition();
    populateToolMatrix();
    createVerticalToolbarAtPoint(p);
    extractStyleForObject(object);
    updateSelectColorButton();
    if (_attachedWindow)
        _attachedWindow->redisplayLater();
}

void QntContextMenu::documentDidChange(const Notification &)
{
    m_documentChanged = true;
}

void QntContextMenu::selectedObjectDidChange(const Notification &notification)
{
    // The notification's object is looked up among the drawing's layers. A layer that is not among
    // them, or is not an object layer, counts as a selection the context object left.
    const VRObjectRef object = contextObject();
    VRDrawing *drawing = currentDrawing();
    if (!drawing)
        return;
    VRObjectDrawingLayer *layer = nullptr;
    for (int i = 0; i < drawing->countOfLayers(); ++i) {
        VRLayer *candidate = drawing->objectInLayersAtIndex(i);
        if (candidate == notification.object) {
            layer = dynamic_cast<VRObjectDrawingLayer *>(candidate);
            break;
        }
    }
    if (object && layer && layer->isSelectedObject(*object))
        return;
    closeAttachedWindows();
    contextMenuDidClose();
    // The double-click count is reset so that the next click on the object starts counting again.
    if (object)
        object->setDblClickCount(0);
}

void QntContextMenu::closeAttachedWindow()
{
    if (!_attachedWindow)
        return;
    // The matrix is taken out of the window first: deleteLater would also delete every child, and
    // the matrix is used again by the next column.
    mToolMatrix->hide();
    mToolMatrix->setParent(nullptr);
    _attachedWindow->hide();
    _attachedWindow->deleteLater();
    _attachedWindow = nullptr;
    // The vertical view lived in the window, so the pointer is cleared with it.
    _viewVertical = nullptr;
}

void QntContextMenu::closeAttachedWindowsImpl()
{
    closeAttachedWindow();
    closeAttachedReplaceElementWindow();
    // A popover left open would outlive the column it was chosen from.
    if (_attachedWindowMatrixbar)
        _attachedWindowMatrixbar->closePopover();
    closeAttachedShapePartsWindow();
}

void QntContextMenu::closeAttachedWindows()
{
    closeAttachedWindowsImpl();
}

// Every mask closes every attached window.
void QntContextMenu::closeAttachedWindowsWithKind(int)
{
    closeAttachedWindowsImpl();
}

void QntContextMenu::placeAttachedWindowInScreenFrame(AXAttachedWindow *window, QPointF point,
                                                      int arrowPos)
{
    if (!window)
        return;
    // The drag starts 5 points from the attach point, on the side the arrow takes; an unknown
    // arrow side starts at the point itself.
    QPointF start;
    switch (arrowPos) {
    case 0: start = {5, 0}; break;
    case 1: start = {0, -5}; break;
    case 2: start = {-5, 0}; break;
    case 3: start = {0, 5}; break;
    default: break;
    }
    // The screen that holds the attach point, not the first screen: on several monitors the
    // window stays on the monitor of its object.
    const QRectF visible = AXScreen::visibleFrameForPoint(point);
    // A point outside every screen gives an empty frame, and the window is left where it is.
    if (visible.isEmpty())
        return;
    const auto dragBy = [&](QPointF correction) {
        window->prepareMovingFromPoint(point + start);
        window->moveToPoint(point + correction);
    };
    // With y up, QRectF's bottom() is the top edge and top() the bottom edge.
    const QRectF frame = window->frame();
    // Each edge is checked against a fresh frame, in the order right, top, bottom, left, so a
    // later move can undo an earlier one. For example, a right edge at 1030 on a screen ending at
    // 1000 gives a drag of -30 in x.
    if (frame.right() > visible.right())
        dragBy({visible.right() - frame.right(), 0});
    const QRectF afterRight = window->frame();
    if (afterRight.bottom() > visible.bottom())
        dragBy({0, visible.bottom() - afterRight.bottom()});
    const QRectF afterTop = window->frame();
    if (afterTop.top() < visible.top())
        dragBy({0, visible.top() - afterTop.top()});
    const QRectF afterBottom = window->frame();
    if (afterBottom.left() < visible.left())
        dragBy({visible.left() - afterBottom.left(), 0});
}

namespace {
// The right middle of the column's selected cell, on screen.
QPointF rightMiddleOfSelectedCell(QntButtonMatrix *sender)
{
    // With no selected row (-1), row 0 is used.
    const QRect cell = sender->cellFrameAtRow(std::max(0, sender->selectedRow()));
    // For a cell at (0, 38) sized 34x34, the point is (34, 55) in matrix coordinates.
    const QPoint rightMiddle(cell.x() + cell.width(), cell.y() + cell.height() / 2);
    return AXScreen::fromGlobal(QPointF(sender->mapToGlobal(rightMiddle)));
}
} // namespace

void QntContextMenu::attachPointBesideSelectedCell(QntButtonMatrix *sender, QPointF *point,
                                                   int *side) const
{
    sideBesideCell(sender, rightMiddleOfSelectedCell(sender), point, side);
}

void QntContextMenu::sideBesideCell(QntButtonMatrix *sender, QPointF p, QPointF *point,
                                    int *side) const
{
    int chosen = AXAttachedWindow::kRight;
    // The limit is the smaller of the screens' total width and the right edge of the screen
    // holding the point.
    const double right = std::min(totalScreensWidth(), AXScreen::visibleFrameForPoint(p).right());
    if (p.x() + sender->width() + 10.0 > right) {
        chosen = AXAttachedWindow::kLeft;
        // On the left side the anchor moves back by one cell width, to the cell's left edge. For
        // example, x 950 with a matrix 46 wide and a limit of 1000 gives 1006 > 1000, so the side
        // is left and x becomes 916 for a 34-wide cell.
        p.rx() -= sender->cellFrameAtRow(std::max(0, sender->selectedRow())).width();
    }
    *point = p;
    *side = chosen;
}

QPointF QntContextMenu::pointOfAttachedWindow(AXAttachedWindow *window, QWidget *view,
                                              QPointF point)
{
    if (!view)
        return point;
    // The toolbar's window is wider than its view by the arrow and the two margins of the
    // standard look.
    const double needed = view->width() + 10.0 + 2.0;
    const double right =
        std::min(totalScreensWidth(), AXScreen::visibleFrameForPoint(point).right());
    // For example, a view 300 wide needs 312; at x 800 with a limit of 1000 the excess is 112, so
    // the view scrolls by 112 divided by the scale in drawing units.
    const double excess = point.x() + needed - right;
    VRDrawingDocument *document = currentDocument();
    VRDrawingView *mainView = document ? document->mainView() : nullptr;
    if (excess <= 0 || !mainView)
        return point;
    auto *windowDocument = dynamic_cast<DIDizeZoziDocument *>(document);
    // The flag is set only around the scroll, so attached windows are not closed by it.
    if (windowDocument)
        windowDocument->setKeepAttachedWindowWhenScrolling(true);
    const QPointF centre = mainView->centredPointInDocView();
    const QPointF before = QPointF(mainView->mapToGlobal(mainView->mapFromDrawing(centre)));
    // A scale that is zero or negative counts as 1, so the division stays finite.
    const double scale = mainView->scale() > 0 ? mainView->scale() : 1.0;
    mainView->scrollPointToCentre(centre + QPointF(excess / scale, 0));
    const QPointF after = QPointF(mainView->mapToGlobal(mainView->mapFromDrawing(centre)));
    if (windowDocument)
        windowDocument->setKeepAttachedWindowWhenScrolling(false);
    // Near the end of the drawing it may scroll less than asked: everything moves by what it
    // really scrolled, so the column keeps pointing at its element.
    const double moved = before.x() - after.x();
    if (std::abs(moved) < 0.5)
        return point;
    if (window)
        window->moveWithAttachPoint({-moved, 0});
    return {point.x() - moved, point.y()};
}

AXAttachedWindow *QntContextMenu::openToolbarBesideSelectedCell(QntButtonMatrix *sender,
                                                                QWidget *content, bool makeRoom)
{
    // The size its layout asks for (adjustSize would widen a parentless view to a window's
    // minimum).
    content->resize(content->sizeHint());
    QPointF anchor = rightMiddleOfSelectedCell(sender);
    if (makeRoom)
        anchor = pointOfAttachedWindow(_attachedWindow, content, anchor);
    QPointF point;
    int side = AXAttachedWindow::kRight;
    sideBesideCell(sender, anchor, &point, &side);
    AXAttachedWindow *window = AXAttachedWindow::create(content, point, side, 0.0);
    if (!window)
        return nullptr;
    // The window takes the toolbar look before it is added to the host window and clamped to the
    // screen, and it is ordered front last.
    window->setAttachedToolbarLook(10.0);
    window->addToParentWindow(attachedWindowsHost());
    placeAttachedWindowInScreenFrame(window, point, side);
    window->orderFront(true);
    return window;
}

VRUndoManager *QntContextMenu::currentUndoManager() const
{
    VRDrawing *drawing = currentDrawing();
    return drawing ? drawing->undoManager() : nullptr;
}

void QntContextMenu::beginContinuousChange()
{
    // A group that is still open is closed first, so groups opened here never nest.
    endContinuousChange();
    // The manager is remembered so that the end call closes the same group even if the current
    // drawing changes; the QPointer becomes null if that manager is destroyed.
    m_continuousUndoManager = currentUndoManager();
    if (m_continuousUndoManager)
        m_continuousUndoManager->beginUndoGrouping();
}

void QntContextMenu::endContinuousChange()
{
    if (m_continuousUndoManager)
        m_continuousUndoManager->endUndoGrouping();
    m_continuousUndoManager = nullptr;
}

std::optional<double> QntContextMenu::numberFromField(QntTextFieldCell *field, double previous)
{
    bool ok = false;
    const QString text = field->text().trimmed();
    double value = QLocale().toDouble(text, &ok);
    // Text the current locale rejects is tried again in the C locale.
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    // Infinite and NaN results are refused like unreadable text, and the field shows the previous
    // value again, formatted.
    if (!ok || !std::isfinite(value)) {
        field->setText(formattedNumber(previous));
        return std::nullopt;
    }
    return value;
}

QString QntContextMenu::formattedNumber(double value)
{
    return vrFormattedNumber(value);
}
