// QntConnectorModeInspector: the inspector itself: the connector it works on and the selection by
// kind, the tool column beside the connector and its matrices, the attached windows it opens and
// closes, the routing type pop-up and the decorated separator's window.
#include "connectors/QntConnectorModeInspector.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/AXScreen.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntEscapedView.h"

#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntDecoratedSeparator.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/QntFreeConnector.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/QntPathDecorator.h"
#include "framework/styles/VRStyle.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "platform/DelayedPerform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListView>

#include <cmath>
#include <numbers>

namespace {
bool isExactlyThinClass(const VRDrawableObject &o)
{
    return o.isMemberOf<QntConnector>() || o.isMemberOf<QntDecoratedSeparator>()
           || o.isMemberOf<QntFreeConnector>();
}
} // namespace

// Registers the inspector's notification handlers with the default center and keeps every token in
// m_connectorObservers. Each handler captures this, so the tokens must not outlive the inspector;
// the destructor clears them before anything else is torn down.
QntConnectorModeInspector::QntConnectorModeInspector(const QString &windowNibName, QObject *parent)
    : QntContextMenu(windowNibName, parent)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_connectorObservers.push_back(
        center.addObserver(kQntConnectorRightMouseUpNotification, nullptr,
                           [this](const Notification &n) { rightMouseUpOnConnector(n); }));
    m_connectorObservers.push_back(
        center.addObserver(kQntShowContextObjectPropertiesNotification, nullptr,
                           [this](const Notification &n) { openStylePropertiesPanel(n); }));
    // Undo and redo show in the open toolbars.
    for (const QString &name :
         {kVRUndoManagerDidUndoChangeNotification, kVRUndoManagerDidRedoChangeNotification}) {
        // Undo or redo can change a connector's skin or simple style. Only the toolbars already
        // open are filled again, and only while a connector is in context; closed toolbars are
        // filled when they are next opened.
        m_connectorObservers.push_back(
            center.addObserver(name, nullptr, [this](const Notification &) {
                if (!contextConnector())
                    return;
                if (_attachedConnectorStyleWindow)
                    populateConnectorSkinToolbar();
                if (_attachedConnectorSimpleStyleWindow)
                    populateConnectorSimpleStyleToolbar();
            }));
    }
    m_connectorObservers.push_back(
        center.addObserver(kQntShowTextEditorNotification, nullptr,
                           [this](const Notification &n) { openTextEditor(n); }));
    // Forgets the arrowhead matrix window once that popover has closed itself, so
    // closeAttachedConnectorStyleWindow does not hide and delete it a second time. n.object is
    // checked first, so a notification carrying no object never matches a pointer that is already
    // empty.
    m_connectorObservers.push_back(
        center.addObserver(kQXPopoverDidCloseNotification, nullptr, [this](const Notification &n) {
            if (n.object && n.object == m_arrowheadMatrixWindow.data())
                m_arrowheadMatrixWindow = nullptr;
        }));
    // Each notification name is paired with the member function that handles it. The names are
    // held by address and dereferenced only when registering. Every handler takes the
    // Notification, applyDefaults included.
    const std::pair<const QString *, void (QntConnectorModeInspector::*)(const Notification &)>
        verbs[] = {
            {&kQntSaveConnectorDefaultsNotification,
             &QntConnectorModeInspector::saveAsDefaultsNotification},
            {&kQntApplyConnectorDefaultsNotification,
             &QntConnectorModeInspector::applyDefaultsNotification},
            {&kQntResetDefaultsForCurrentOnlyConnectorNotification,
             &QntConnectorModeInspector::resetDefaultsForCurrentOnlyNotification},
            {&kQntResetDefaultsForConnectorNotification,
             &QntConnectorModeInspector::resetDefaultsNotification},
            {&kQntElementAddedToLayerNotification, &QntConnectorModeInspector::applyDefaults},
            {&kQntStyleShouldBeAppliedNotification,
             &QntConnectorModeInspector::styleShouldBeAppliedNotification},
            {&kQntDidCreateConnectorNotification,
             &QntConnectorModeInspector::connectorCreatedNotification},
        };
    // The member pointer is copied into verb, so each lambda holds its own handler and calls it on
    // this.
    for (const auto &[name, handler] : verbs)
        m_connectorObservers.push_back(center.addObserver(
            *name, nullptr, [this, verb = handler](const Notification &n) { (this->*verb)(n); }));
}

// The embedded form registers no observers, so m_connectorObservers stays empty and this inspector
// reacts to no notification.
QntConnectorModeInspector::QntConnectorModeInspector(VREmbedded, QWidget *hostWindow)
    : QntContextMenu(VREmbedded{}, hostWindow)
{
}

// Observers go first, so no notification reaches an inspector being destroyed. Closing the windows
// detaches the horizontal views from them (see closeToolbarWindow), which leaves them without a
// parent; only such parentless views are deleted here. A view that still has a parent is left to
// that parent's deletion, so it is never deleted twice.
QntConnectorModeInspector::~QntConnectorModeInspector()
{
    m_connectorObservers.clear();
    closeAttachedWindows();
    for (QWidget *view : {static_cast<QWidget *>(_viewConnectorStyleHorizontal.data()),
                          static_cast<QWidget *>(_viewConnectorSimpleStyleHorizontal.data()),
                          static_cast<QWidget *>(_viewDecoratedSeparatorHorizontal.data())}) {
        if (view && !view->parent())
            delete view;
    }
}

// Thickness is read from the ID alone and is case-sensitive: "arrowThick" is thick, "ThickArrow"
// is not.
bool QntConnectorModeInspector::isThick(const VRDrawableObject &object)
{
    return object.ID().endsWith(QStringLiteral("Thick"));
}

// Falls back to the icon colour of the notation's first scheme when schemeId has no valid colour.
// With no schemes at all the result is an invalid QColor, and it can also be invalid if the first
// scheme has no colour.
QColor QntConnectorModeInspector::schemeIconColour(const QntNotation &notation, qint64 schemeId)
{
    const QColor colour = notation.iconColor(schemeId);
    if (colour.isValid())
        return colour;
    const QList<QntColorSchemeData> schemes = notation.colorSchemesList();
    return schemes.isEmpty() ? QColor() : notation.iconColor(schemes.first().schemeId);
}

// Empty unless the context object is a QntConnector or a class derived from it. The result shares
// ownership with _contextPath.
std::shared_ptr<QntConnector> QntConnectorModeInspector::contextConnector() const
{
    if (!_contextPath || !_contextPath->isKindOf<QntConnector>())
        return {};
    return std::static_pointer_cast<QntConnector>(_contextPath);
}

// Any object is accepted here. contextConnector filters for connectors, while contextObjectClass
// reports the class of whatever object is stored.
void QntConnectorModeInspector::setContextObject(const VRObjectRef &object)
{
    _contextPath = object;
}

const VRClassInfo *QntConnectorModeInspector::contextObjectClass() const
{
    return _contextPath ? &_contextPath->classInfo() : nullptr;
}

// Empty when there is no context object or when it is not a connector.
QString QntConnectorModeInspector::contextObjectID() const
{
    const std::shared_ptr<QntConnector> connector = contextConnector();
    return connector ? connector->ID() : QString();
}

// Picks the screen point the tool column points at, and the side it opens on. The point is the
// clicked point set by rightMouseUpOnConnector, or the connector's end point when none was set. A
// point of exactly (0, 0) counts as unset. Without a connector or a main view, the result and the
// stored screen position are both a null point.
QPointF QntConnectorModeInspector::menuPosition()
{
    const std::shared_ptr<QntConnector> connector = contextConnector();
    VRDrawingDocument *document = currentDocument();
    VRDrawingView *view = document ? document->mainView() : nullptr;
    if (!connector || !view) {
        _contextMenuPositionOnScreen = QPointF();
        return _contextMenuPositionOnScreen;
    }
    QPointF p = _contextMenuPosition;
    if (p.isNull())
        p = connector->endPoint();
    const QPointF inView = view->mapFromDrawing(p);
    const QPointF screen = AXScreen::fromGlobal(QPointF(view->mapToGlobal(inView)));
    _contextMenuPositionOnScreen = screen;

    // A negative angle is moved into [0, 2π). For example, -π/2 becomes 2π - π/2 = 3π/2, which
    // falls in the steep lower range and opens the column to the right.
    double a = connector->lastSegmentAngle();
    if (a < 0)
        a = 2 * std::numbers::pi - std::abs(a);
    // This is the side kept when no range below matches, for instance for an angle of 2π or more.
    setArrowPosition(AXAttachedWindow::kRight);
    // This is the frame of the screen that holds the point; the room checks below are made against
    // it.
    const QRectF s = AXScreen::frameForPoint(screen);
    // The column's size: the open one's, else what its cells will take (three at least).
    QSizeF t;
    // The estimate matches the layout that createVerticalToolbarAtPoint uses. The matrix sits at
    // (6, 5), so 12 is added to the width and 10 to the height. For cells of 30×30 in two rows,
    // the rows rise to three, giving 42 × (3·32 + 10) = 42 × 106.
    if (_viewVertical) {
        t = _viewVertical->size();
    } else {
        const int rows = std::max(3, mToolMatrix->numberOfRows());
        t = QSizeF(mToolMatrix->cellSize().width() + 12,
                   rows * (mToolMatrix->cellSize().height() + 2) + 10);
    }
    constexpr double pi = std::numbers::pi;
    // With y up, QRectF's bottom() is the top edge of the screen.
    if ((a >= 0 && a <= 3 * pi / 8) || (a > 5 * pi / 8 && a <= pi)) {
        // Segments in the upper half that lie within 3π/8 of horizontal open the column above. If
        // the column plus a 30-point gap would pass the screen's top edge, it opens below instead.
        // For example, y 1000 + 30 + 106 = 1136 > 1100 flips it.
        setArrowPosition(AXAttachedWindow::kAbove);
        if (screen.y() + 30 + t.height() > s.bottom())
            setArrowPosition(AXAttachedWindow::kBelow);
    } else if ((a > 3 * pi / 8 && a <= 5 * pi / 8) || (a > 11 * pi / 8 && a <= 13 * pi / 8)) {
        // Near-vertical segments, within π/8 of straight up or down, open the column to the right,
        // or to the left when the right would run off the screen.
        setArrowPosition(AXAttachedWindow::kRight);
        if (screen.x() + 30 + t.width() > s.right())
            setArrowPosition(AXAttachedWindow::kLeft);
    } else if ((a > pi && a <= 11 * pi / 8) || (a > 13 * pi / 8 && a < 2 * pi)) {
        // The rest of the lower half opens the column below, or above when below would pass the
        // screen's bottom edge.
        setArrowPosition(AXAttachedWindow::kBelow);
        if (screen.y() - 30 - t.height() < s.top())
            setArrowPosition(AXAttachedWindow::kAbove);
    }
    // The chosen side is left in arrowPosition(), which createVerticalToolbarAtPoint reads when it
    // opens the window.
    return _contextMenuPositionOnScreen;
}

// Does nothing while the column is open. Otherwise it closes the text and style bars, moves the
// tool matrix into a fresh column view and attaches a window at point on the side chosen by
// menuPosition. If the window cannot be created, _attachedWindow stays empty, so a later call
// tries again.
void QntConnectorModeInspector::createVerticalToolbarAtPoint(QPointF point)
{
    if (_attachedWindow)
        return;
    closeAttachedTextEditorWindow();
    closeAttachedConnectorSimpleStyleWindow();
    closeAttachedSimpleStyleWindow();
    closeAttachedConnectorStyleWindow();
    _viewVertical = parentMatrixbarView();
    mToolMatrix->setParent(_viewVertical);
    mToolMatrix->move(6, 5);
    mToolMatrix->show();
    AXAttachedWindow *window = AXAttachedWindow::create(_viewVertical, point, arrowPosition(), 0.0);
    if (!window)
        return;
    window->setObjectName(QStringLiteral("connectorToolColumn"));
    window->setAttachedToolbarLook(30.0);
    // Storing the window in _attachedWindow is what makes later calls return early, and what lets
    // redisplayToolColumnLater and openStylePropertiesPanel find the column.
    window->addToParentWindow(attachedWindowsHost());
    _attachedWindow = window;
    window->orderFront(true);
    // The matrix takes keyboard focus as the column's window becomes active.
    mToolMatrix->setFocus(Qt::ActiveWindowFocusReason);
}

// The context state is cleared first. A local copy of the object is kept, so it can still be taken
// out of the selection after _contextPath has been reset.
void QntConnectorModeInspector::contextMenuDidClose()
{
    const VRObjectRef object = _contextPath;
    _contextPath.reset();
    mStyle.reset();
    mSelectedRendererRef = nullptr;
    // Only a connector of the current drawing is taken out of its selection; a selection
    // change elsewhere (another document) leaves it alone.
    VRDrawing *drawing = currentDrawing();
    if (!object || !drawing || object->drawing() != drawing)
        return;
    if (auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
        layer && layer->isSelectedObject(*object)) {
        // Takes only this object out of the selection and shows the remaining selection again.
        layer->removeObjectFromSelection(object);
        layer->setSelectionVisible(true);
    }
}

void QntConnectorModeInspector::populateToolMatrix()
{
    populateMatrix(mToolMatrix);
}

// Rebuilds every row from scratch according to the connector's mode and whether the notation is
// customizable. Modes 0 and 2 get Connector Style and the two path point rows, and no connector
// also counts as mode 0. Every mode gets Text Editor. Mode 1 gets rows by class. Tag 11 marks the
// style row that openStylePropertiesPanel selects. The colour cell has no title, which is how
// toolButtonMatrixAction recognises it.
void QntConnectorModeInspector::populateMatrix(QntButtonMatrix *matrix)
{
    matrix->removeAllRows();
    const std::shared_ptr<QntConnector> connector = contextConnector();
    const QntNotationRef notation = currentNotation();
    const bool customizable = notation && notation->isCustomizable();
    const int mode = connector ? connector->mode() : 0;
    const auto add = [matrix](const QString &title, const QString &image, int tag,
                              const QString &toolName, const QColor &background = QColor()) {
        QntButtonMatrix::Cell entry;
        // The title doubles as the cell's tooltip here; the Text Editor row below gets a
        // translated tooltip instead.
        entry.button = columnCell(new QntButtonCell, title, image, title);
        if (background.isValid())
            entry.button->setQntBackgroundColor(background);
        entry.title = title;
        entry.tag = tag;
        // Only the path point rows name a tool. The drawing tool found by that name is activated
        // when the row is chosen.
        entry.representedObject =
            toolName.isEmpty() ? nullptr : VRDrawingTool::drawingToolWithName(toolName);
        matrix->addRow(entry);
    };
    const QString insert = QStringLiteral("Insert Path Point");
    const QString remove = QStringLiteral("Delete Path Point");
    if (mode == 0 || mode == 2) {
        add(QStringLiteral("Connector Style"), QStringLiteral("Qnt Connector Style"), 11, {});
        add(insert, QStringLiteral("Qnt Insert Path Point"), 0, insert);
        add(remove, QStringLiteral("Qnt Delete Path Point"), 0, remove);
    }
    {
        QntButtonMatrix::Cell entry;
        entry.button = columnCell(new TextEditorButtonCell, QStringLiteral("Text Editor"),
                                  QStringLiteral("Qnt Text Editor"), tr("Text Editor (t)"));
        entry.title = QStringLiteral("Text Editor");
        matrix->addRow(entry);
    }
    if (mode == 1 && connector) {
        const bool free = connector->isKindOf<QntFreeConnector>();
        if (free) {
            const QString title = QStringLiteral("Decorated Separator Properties");
            if (customizable)
                add(title, QStringLiteral("DecoratedSeparator"), 0, {});
            else
                add(title, QStringLiteral("DecoratedSeparator"), 11, {},
                    QColor::fromRgbF(0, 0, 0, 0.5));
            // Free connectors can take and lose path points in mode 1 as well.
            add(insert, QStringLiteral("Qnt Insert Path Point"), 0, insert);
            add(remove, QStringLiteral("Qnt Delete Path Point"), 0, remove);
        }
        if (connector->isMemberOf<QntElementArrow>() || free)
            add(QStringLiteral("Replace Element"), QStringLiteral("ReplaceElement"), 0, {});
        if (customizable && !free)
            add(QStringLiteral("Element Style"), QStringLiteral("CustomElementStyle"), 11, {});
        // Without a customizable notation, colour is chosen from the notation's schemes through
        // this untitled cell.
        if (!customizable) {
            // The colour cell: the object's scheme colour, opening the scheme popover.
            QntButtonMatrix::Cell entry;
            entry.button = new QntButtonCell;
            entry.button->setObjectName(QStringLiteral("Color Palette"));
            entry.button->setToolTip(tr("Color Palette"));
            entry.button->setBordered(false);
            entry.button->setQntBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.5));
            entry.button->setIconSize(QSize(26, 26));
            // The icon is set only with a notation. The connector is non-null here because this
            // block requires mode 1 and a connector.
            if (notation)
                entry.button->setIcon(QIcon(QPixmap::fromImage(
                    imageForColor(schemeIconColour(*notation, connector->colorSchemeId())))));
            matrix->addRow(entry);
        }
    }
    // Sizing after every row is added keeps numberOfRows, which menuPosition uses, in step with
    // the column's height.
    matrix->sizeToCells();
}

// Dispatches on the selected cell's title. The path point rows and Text Editor return early. All
// other branches fall through to the closing set(), which activates a cell's tool when it has one.
// Which style bar opens depends on whether the drawing's notation is customizable.
void QntConnectorModeInspector::toolButtonMatrixAction(QntButtonMatrix *matrix)
{
    const QntButtonMatrix::Cell *cell = matrix ? matrix->selectedCell() : nullptr;
    if (!cell)
        return;
    VRDrawing *drawing = currentDrawing();
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    const bool customizable = notation && notation->isCustomizable();
    const QString title = cell->title;
    if (title == QStringLiteral("Connector Style")) {
        closeAttachedShapePartsWindow();
        if (customizable)
            createConnectorSimpleStyleToolbar(matrix);
        else
            createConnectorStyleToolbar(matrix);
    } else if (title == QStringLiteral("Delete Path Point")
               || title == QStringLiteral("Insert Path Point")) {
        // Activates the path point tool first, then selects the context object alone so that the
        // tool works on it. Then all attached windows close and the context is dropped, which ends
        // the inspector session.
        if (cell->representedObject)
            cell->representedObject->set();
        // The object is copied before _contextPath is reset below, so it can still be selected.
        const VRObjectRef object = _contextPath;
        VRDrawing *objectDrawing = object ? object->drawing() : nullptr;
        if (auto *layer = objectDrawing ? objectDrawing->activeLayerOfClass<VRObjectDrawingLayer>()
                                        : nullptr) {
            layer->replaceSelectionWithObject(object);
            layer->setSelectionVisible(true);
        }
        closeAttachedWindows();
        _contextPath.reset();
        return;
    } else if (title == QStringLiteral("Text Editor")) {
        // The text bar is opened only for a connector. For any other context object these windows
        // are just closed.
        closeAttachedShapePartsWindow();
        // The text bar takes the style windows' place beside the connector.
        closeAttachedConnectorStyleWindow();
        closeAttachedConnectorSimpleStyleWindow();
        if (contextConnector())
            openConnectorTextEditor();
        return;
    } else if (title == QStringLiteral("Element Style")) {
        closeAttachedTextEditorWindow();
        createSimpleStyleToolbar(matrix);
    } else if (title == QStringLiteral("Decorated Separator Properties")) {
        closeAttachedTextEditorWindow();
        closeAttachedReplaceElementWindow();
        if (customizable)
            createConnectorSimpleStyleToolbar(matrix);
        else
            createDecoratedSeparatorToolbar(matrix);
    } else if (title.isEmpty()) {
        closeAttachedDecoratedSeparatorWindow();
        closeAttachedReplaceElementWindow();
        closeAttachedShapePartsWindow();
        createColorToolbar(matrix);
    } else if (title == QStringLiteral("Replace Element")) {
        closeAttachedDecoratedSeparatorWindow();
        closeAttachedConnectorSimpleStyleWindow();
        closeAttachedShapePartsWindow();
        createReplaceElementToolbar(matrix);
    }
    if (cell->representedObject)
        cell->representedObject->set();
}

// Places the menu one unit to the right of the point last clicked on the connector's adornment.
// Because that point is normally not null, menuPosition uses it instead of the connector's end
// point. The inspector's content is then rebuilt for this one object.
void QntConnectorModeInspector::rightMouseUpOnConnector(const Notification &notification)
{
    const VRObjectRef object = notifiedObject(notification);
    if (!object || !object->isKindOf<QntConnector>())
        return;
    const auto *connector = static_cast<const QntConnector *>(object.get());
    _contextMenuPosition = connector->lastClickedPointAtAdornment() + QPointF(1.0, 0.0);
    redisplayContentForSelection({object});
}

// Opens the style bar for the single selected connector. Clearing the position makes menuPosition
// fall back to the connector's end point. The bar opens only if the tool column came up and has a
// tag 11 cell. A non-customizable element arrow gets no bar.
void QntConnectorModeInspector::openStylePropertiesPanel(const Notification &)
{
    VRDrawing *drawing = currentDrawing();
    auto *layer = drawing ? drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
    const VRObjectRef object = layer ? layer->singleSelection() : nullptr;
    if (!object || !object->isKindOf<QntConnector>())
        return;
    _contextMenuPosition = QPointF();
    redisplayContentForSelection({object});
    if (!_attachedWindow || !mToolMatrix->selectCellWithTag(11))
        return;
    const QntNotationRef notation = drawing->currentNotation();
    const bool customizable = notation && notation->isCustomizable();
    if (object->isKindOf<QntElementArrow>()) {
        if (customizable)
            createSimpleStyleToolbar(mToolMatrix);
    } else if (customizable) {
        createConnectorSimpleStyleToolbar(mToolMatrix);
    } else {
        createConnectorStyleToolbar(mToolMatrix);
    }
}

// Closes this inspector's windows first, then the base class's. The destructor relies on this to
// detach the horizontal views.
void QntConnectorModeInspector::closeAttachedWindows()
{
    closeAttachedConnectorStyleWindow();
    closeAttachedConnectorSimpleStyleWindow();
    closeAttachedDecoratedSeparatorWindow();
    closeAttachedSimpleStyleWindow();
    closeAttachedTextEditorWindow();
    closeAttachedShapePartsWindow();
    QntContextMenu::closeAttachedWindows();
}

// Each window kind is its own bit, so a mask can close several at once; the base class handles its
// own bits.
void QntConnectorModeInspector::closeAttachedWindowsWithKind(int mask)
{
    if (mask & kConnectorStyleWindowKind)
        closeAttachedConnectorStyleWindow();
    if (mask & kConnectorSimpleStyleWindowKind)
        closeAttachedConnectorSimpleStyleWindow();
    if (mask & kSeparatorWindowKind)
        closeAttachedDecoratedSeparatorWindow();
    if (mask & kSimpleStyleWindowKind)
        closeAttachedSimpleStyleWindow();
    if (mask & kTextEditorWindowKind)
        closeAttachedTextEditorWindow();
    QntContextMenu::closeAttachedWindowsWithKind(mask);
}

namespace {
// Hides and detaches the reusable view before the window goes, so the view survives the window's
// deferred deletion and can be shown again in the next window. With no window open, nothing
// happens and the view is left where it is.
void closeToolbarWindow(QPointer<AXAttachedWindow> &window, QWidget *view)
{
    if (!window)
        return;
    if (view) {
        view->hide();
        view->setParent(nullptr);
    }
    window->hide();
    window->deleteLater();
    window = nullptr;
}
} // namespace

// The arrowhead popover belongs to the connector style bar, so it is closed along with it.
void QntConnectorModeInspector::closeAttachedConnectorStyleWindow()
{
    if (m_arrowheadMatrixWindow) {
        m_arrowheadMatrixWindow->hide();
        m_arrowheadMatrixWindow->deleteLater();
        m_arrowheadMatrixWindow = nullptr;
    }
    closeToolbarWindow(_attachedConnectorStyleWindow, _viewConnectorStyleHorizontal);
}

void QntConnectorModeInspector::closeAttachedDecoratedSeparatorWindow()
{
    closeToolbarWindow(_attachedDecoratedSeparatorWindow, _viewDecoratedSeparatorHorizontal);
}

// window receives the result, which may be empty. The name is set only when a window was created,
// and an empty pointer lets the create functions try again.
void QntConnectorModeInspector::openToolbar(QntButtonMatrix *sender, QWidget *view,
                                            QPointer<AXAttachedWindow> &window, const QString &name,
                                            bool makeRoom)
{
    window = openToolbarBesideSelectedCell(sender, view, makeRoom);
    if (window)
        window->setObjectName(name);
}

// A no-op while the tool column is closed.
void QntConnectorModeInspector::redisplayToolColumnLater()
{
    if (_attachedWindow)
        _attachedWindow->redisplayLater();
}

// ---------------------------------------------------------------- kinds

VRObjectList QntConnectorModeInspector::connectorsInSelectionOfKind(ConnectorKind kind) const
{
    // Outside multiple-selection mode 1, the result is just the context connector, or nothing,
    // whatever the kind. In that mode the selection is filtered in order. Free connectors are
    // added for every kind, and addOnce keeps out duplicates. For example, a free connector whose
    // ID does not end in "Thick", under kThinConnectors, is added once even though two tests
    // accept it.
    VRObjectList result;
    if (multipleSelectionMode() != 1) {
        if (contextConnector())
            result.append(_contextPath);
        return result;
    }
    const auto addOnce = [&result](const VRObjectRef &o) {
        if (!result.contains(o))
            result.append(o);
    };
    for (const VRObjectRef &o : selectedObjectForCurrentTarget()) {
        if (!o)
            continue;
        bool collected = false;
        switch (kind) {
        case ConnectorKind::kThinConnectors:
            collected = isExactlyThinClass(*o) && !isThick(*o);
            break;
        case ConnectorKind::kThickConnectors:
            collected = o->isMemberOf<QntConnector>() && isThick(*o);
            break;
        case ConnectorKind::kElementArrows: collected = o->isMemberOf<QntElementArrow>(); break;
        case ConnectorKind::kDecoratedSeparators:
            collected = o->isMemberOf<QntDecoratedSeparator>();
            break;
        default: break;
        }
        if (collected)
            addOnce(o);
        if (!(kind == ConnectorKind::kDecoratedSeparators && collected)
            && o->isMemberOf<QntFreeConnector>())
            addOnce(o);
        if (kind == ConnectorKind::kAllConnectors && o->isKindOf<QntConnector>())
            addOnce(o);
        if (kind == ConnectorKind::kPlainConnectors
            && (o->isMemberOf<QntConnector>() || o->isKindOf<QntFreeConnector>()))
            addOnce(o);
    }
    return result;
}

// Returns the first match in selection order, and null for an empty selection. Unlike the list
// version, it never adds free connectors, and kPlainConnectors takes exact QntConnectors only. For
// a kind with no case here, such as kDecoratedSeparators, the first non-null object ends the
// search with null.
VRObjectRef QntConnectorModeInspector::firstConnectorInSelectionOfKind(ConnectorKind kind) const
{
    for (const VRObjectRef &o : selectedObjectForCurrentTarget()) {
        if (!o)
            continue;
        switch (kind) {
        case ConnectorKind::kAllConnectors:
            if (o->isKindOf<QntConnector>())
                return o;
            break;
        case ConnectorKind::kThinConnectors:
            if (isExactlyThinClass(*o) && !isThick(*o))
                return o;
            break;
        case ConnectorKind::kThickConnectors:
            if (o->isMemberOf<QntConnector>() && isThick(*o))
                return o;
            break;
        case ConnectorKind::kElementArrows:
            if (o->isMemberOf<QntElementArrow>())
                return o;
            break;
        case ConnectorKind::kPlainConnectors:
            if (o->isMemberOf<QntConnector>())
                return o;
            break;
        default: return nullptr;
        }
    }
    return nullptr;
}

// Outside mode 1, the ID is the last applied adornment ID, and only when it holds a QString
// exactly; any other stored type gives an empty ID.
QString QntConnectorModeInspector::connectorId() const
{
    if (multipleSelectionMode() == 1) {
        const std::shared_ptr<QntConnector> connector = contextConnector();
        return connector ? connector->ID() : QString();
    }
    const QVariant id = lastAppliedAdornmentId();
    return id.metaType().id() == QMetaType::QString ? id.toString() : QString();
}

// The selection is narrowed to the context object in two cases: when it is the only object
// selected in shape parts mode 1, or when the limit flag is set. Both need a context object. Every
// kind query above works on this list.
VRObjectList QntConnectorModeInspector::selectedObjectForCurrentTarget() const
{
    const VRObjectList base = VRInspectorBase::selectedObjectForCurrentTarget();
    if (base.size() == 1 && shapePartsEditingMode() == 1 && _contextPath)
        return {_contextPath};
    if (limitSelectedObjectForCurrentTargetToContextObject() && _contextPath)
        return {_contextPath};
    return base;
}

// The connector style bar is closed first, so it and the shape parts bar are never open together.
void QntConnectorModeInspector::createShapePartsToolbar(QntButtonMatrix *sender)
{
    closeAttachedConnectorStyleWindow();
    QntContextMenu::createShapePartsToolbar(sender);
}

// ---------------------------------------------------------------- routing

QntConnectorModeInspector::RoutingTag
QntConnectorModeInspector::routingTagForConnector(const QntConnector &connector)
{
    // The order of these tests matters. A curve wins whatever its routing value. Routing values 1,
    // 3 and 4 come next. Only then does the path decide: two elements, a move and one line, give
    // straight, and anything longer gives zig-zag.
    if (connector.isCurve())
        return RoutingTag::kCurveRouting;
    if (connector.routing() == 1)
        return RoutingTag::kOrthogonalRouting;
    if (connector.routing() == 3)
        return RoutingTag::kAutomaticOrthogonalRouting;
    // An automatic polyline that found a straight way is still an automatic polyline: the
    // routing is asked before the number of points, so that defaults keep it.
    if (connector.routing() == 4)
        return RoutingTag::kAutomaticPolylineRouting;
    if (connector.path().elementCount() == 2)
        return RoutingTag::kStraightRouting;
    return RoutingTag::kZigZagRouting;
}

// The tag is looked up in the item data that addRoutingItems stores. An unknown tag or a null
// pop-up leaves the selection unchanged.
void QntConnectorModeInspector::selectRoutingTag(QComboBox *popUp, int tag)
{
    if (!popUp)
        return;
    const int index = popUp->findData(tag);
    if (index >= 0)
        popUp->setCurrentIndex(index);
}

// Converts the chosen item's data back to a RoutingTag and reshapes the context connector. An
// unknown tag returns before notifyVisualChange, so the view is told of a change only when one was
// made.
void QntConnectorModeInspector::changeConnectorTypeAction(QComboBox *sender)
{
    const std::shared_ptr<QntConnector> connector = contextConnector();
    if (!sender || !connector)
        return;
    switch (RoutingTag(sender->currentData().toInt())) {
    case RoutingTag::kZigZagRouting: connector->makeZigZag(); break;
    case RoutingTag::kCurveRouting: connector->makeCurve(); break;
    case RoutingTag::kOrthogonalRouting: connector->routeOrthogonal(); break;
    case RoutingTag::kStraightRouting: connector->makeStraight(); break;
    case RoutingTag::kAutomaticPolylineRouting: connector->makeRoutingColaPolyline(); break;
    case RoutingTag::kAutomaticOrthogonalRouting: connector->makeRoutingColaOrthogonal(); break;
    default: return;
    }
    connector->notifyVisualChange();
}

// ---------------------------------------------------------------- decorated separators

const QntConnectorModeInspector::SeparatorControls &QntConnectorModeInspector::separatorControls()
{
    // Builds the view on first use; m_separator's sliders exist only after that build.
    if (!_viewDecoratedSeparatorHorizontal)
        buildDecoratedSeparatorView();
    return m_separator;
}

// Builds three labelled sliders: interval from 2 to 100, scale from 0.1 to 4 and leader from 0 to
// 100. Each slider's value change runs its action on the selected separators. Pressing and
// releasing a slider brackets a drag between beginContinuousChange and endContinuousChange.
void QntConnectorModeInspector::buildDecoratedSeparatorView()
{
    auto *view = new QntEscapedView;
    view->setObjectName(QStringLiteral("decoratedSeparatorView"));
    view->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    auto *grid = new QGridLayout(view);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    const auto row = [this, view, grid](int r, const QString &title, const QString &name,
                                        double min, double max,
                                        void (QntConnectorModeInspector::*action)()) {
        QntDoubleSlider *slider = QntDoubleSlider::create(view, name, min, max, 140);
        grid->addWidget(new QLabel(title, view), r, 0);
        grid->addWidget(slider, r, 1);
        // m_filling is set while populateDecoratedSeparatorToolbar loads values, so loading a
        // decorator's values does not write them straight back to the separators.
        connect(slider, &QntDoubleSlider::doubleValueChanged, this, [this, action] {
            if (!m_filling)
                (this->*action)();
        });
        connect(slider, &QSlider::sliderPressed, this, [this] { beginContinuousChange(); });
        connect(slider, &QSlider::sliderReleased, this, [this] { endContinuousChange(); });
        return slider;
    };
    m_separator.intervalSlider =
        row(0, tr("Interval"), QStringLiteral("intervalSlider"), 2.0, 100.0,
            &QntConnectorModeInspector::decoratedSeparatorIntervalAction);
    m_separator.scaleSlider = row(1, tr("Scale"), QStringLiteral("scaleSlider"), 0.1, 4.0,
                                  &QntConnectorModeInspector::decoratedSeparatorScaleAction);
    m_separator.leaderSlider = row(2, tr("Leader"), QStringLiteral("leaderSlider"), 0.0, 100.0,
                                   &QntConnectorModeInspector::decoratedSeparatorLeaderAction);
    // Assigned last; separatorControls checks this pointer to decide whether to build.
    _viewDecoratedSeparatorHorizontal = view;
}

namespace {
// Returns the last QntPathDecorator among the style's renderers. The result is null when the
// object has no style or no such renderer.
QntPathDecorator *decoratorOf(const VRDrawableObject &object)
{
    const VRStyleRef style = object.style();
    if (!style)
        return nullptr;
    const auto found = style->renderersOfClass(QntPathDecorator::staticClass());
    return found.isEmpty() ? nullptr : static_cast<QntPathDecorator *>(found.last().get());
}
} // namespace

// Does nothing when the bar is already open or there is no sender. The sliders are filled before
// the window opens, so they show the separator's current values.
void QntConnectorModeInspector::createDecoratedSeparatorToolbar(QntButtonMatrix *sender)
{
    if (_attachedDecoratedSeparatorWindow || !sender)
        return;
    populateDecoratedSeparatorToolbar();
    openToolbar(sender, _viewDecoratedSeparatorHorizontal, _attachedDecoratedSeparatorWindow,
                QStringLiteral("decoratedSeparatorWindow"), true);
}

// Calling separatorControls first guarantees that the sliders exist. Each slider shows 0.0 when
// the context object has no decorator.
void QntConnectorModeInspector::populateDecoratedSeparatorToolbar()
{
    separatorControls();
    QntPathDecorator *decorator = _contextPath ? decoratorOf(*_contextPath) : nullptr;
    m_filling = true;
    m_separator.leaderSlider->setDoubleValue(decorator ? decorator->leaderDistance() : 0.0);
    m_separator.scaleSlider->setDoubleValue(decorator ? decorator->scale() : 0.0);
    m_separator.intervalSlider->setDoubleValue(decorator ? decorator->interval() : 0.0);
    m_filling = false;
}

namespace {
// Each object becomes the context object while it is changed, and the previous context is put back
// at the end. Objects without a decorator are skipped and get no visual change notice.
template <typename Setter>
void setOnSeparators(QntConnectorModeInspector &inspector, const VRObjectList &list, Setter setter)
{
    const VRObjectRef remembered = inspector.contextObject();
    for (const VRObjectRef &s : list) {
        inspector.setContextObject(s);
        if (QntPathDecorator *decorator = decoratorOf(*s)) {
            setter(*decorator);
            s->notifyVisualChange();
        }
    }
    inspector.setContextObject(remembered);
}
} // namespace

// Applies to every object that connectorsInSelectionOfKind returns. Outside multiple-selection
// mode that is just the context connector. The tool column is then redrawn later.
void QntConnectorModeInspector::decoratedSeparatorIntervalAction()
{
    const double value = m_separator.intervalSlider->doubleValue();
    setOnSeparators(*this, connectorsInSelectionOfKind(ConnectorKind::kDecoratedSeparators),
                    [value](QntPathDecorator &d) { d.setInterval(value); });
    redisplayToolColumnLater();
}

// Same path as the interval action, for the decorator's scale.
void QntConnectorModeInspector::decoratedSeparatorScaleAction()
{
    const double value = m_separator.scaleSlider->doubleValue();
    setOnSeparators(*this, connectorsInSelectionOfKind(ConnectorKind::kDecoratedSeparators),
                    [value](QntPathDecorator &d) { d.setScale(value); });
    redisplayToolColumnLater();
}

// Same path as the interval action, for the leader distance.
void QntConnectorModeInspector::decoratedSeparatorLeaderAction()
{
    const double value = m_separator.leaderSlider->doubleValue();
    setOnSeparators(*this, connectorsInSelectionOfKind(ConnectorKind::kDecoratedSeparators),
                    [value](QntPathDecorator &d) { d.setLeaderDistance(value); });
    redisplayToolColumnLater();
}

// Returns a parentless view together with its grid through the reference argument. The caller adds
// the controls and owns the view.
QntEscapedView *QntConnectorModeInspector::makeStyleView(const QString &name, QGridLayout *&grid)
{
    auto *view = new QntEscapedView;
    view->setObjectName(name);
    view->setStyleSheet(QStringLiteral("QLabel, QCheckBox { color: white; }")
                        + QntEscapedView::darkPopUpStyleSheet());
    grid = new QGridLayout(view);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    return view;
}

// Each item's data is the int value of its RoutingTag, which selectRoutingTag finds and
// changeConnectorTypeAction reads back.
void QntConnectorModeInspector::addRoutingItems(QComboBox *popUp)
{
    popUp->addItem(tr("Zig-zag"), int(RoutingTag::kZigZagRouting));
    popUp->addItem(tr("Curve"), int(RoutingTag::kCurveRouting));
    popUp->addItem(tr("Orthogonal"), int(RoutingTag::kOrthogonalRouting));
    popUp->addItem(tr("Straight"), int(RoutingTag::kStraightRouting));
    popUp->addItem(tr("Smart polyline"), int(RoutingTag::kAutomaticPolylineRouting));
    popUp->addItem(tr("Smart orthogonal"), int(RoutingTag::kAutomaticOrthogonalRouting));
}
