// DIDizeZoziDocument: the window's frame: its menus, toolbar, status line with the tool and undo
// matrices, the hand-made layout of its panes with their sliding switches, its moves and closing.
#include "app/window/DIDizeZoziDocument.h"

#include "app/panels/VKLayersPaletteController.h"
#include "style/ColorSchemeController.h"
#include "style/QntColorPicker.h"
#include "style/QntGradientView.h"
#include "style/VKStyleInspector.h"
#include "app/launch/QntWindowAnimation.h"
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/window/QntDocumentCommands.h"

#include "app/window/CXAnimatingOutlineView.h"
#include "app/window/CXCollapsibleView.h"
#include "app/window/CXDisclosureBar.h"
#include "app/window/OXOverlayController.h"
#include "app/common/QntConstants.h"
#include "app/window/QntDocumentConstants.h"
#include "inspectors/QntGroupModeInspector.h"
#include "app/common/ToolbarIcons.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntDirectlyDrawedElement.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/QntText.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawing.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/notations/QntNotation.h"
#include "framework/view/QntStyleCopyingTool.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRViewController.h"
#include "library/QntNotationPalette.h"
#include "platform/DocumentController.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QHelpEvent>
#include <QButtonGroup>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <functional>
#include <map>

namespace {

// Multiplies the slide durations of the inspector (500 ms) and the sequence pane (250 ms). At 0
// both switches jump straight to their end size without an animation, because a duration of 0 or
// less takes the direct path.
double g_switchAnimationScale = 1.0;

// How a toolbar tool item asks for its tool.
enum class ToolAction { Select, StickySpot, Zoom, ZoomOut, Pan, Table, Connector };

// One toolbar entry. The identifier becomes the action's object name, the title its translated
// text and the icon the ToolbarIcons name. The toolName is kept in the action's data, where
// updateToolbarSelection matches it against the view's current tool. The action picks the command
// askForTool calls.
struct ToolItem {
    const char *identifier;
    const char *title;
    const char *icon;
    const char *toolName;
    ToolAction action;
};

// The toolbar's tools, by the framework's tool names.
constexpr ToolItem kToolItems[] = {
    {"SelectToolbarItemId", "Select", "Select", "Select", ToolAction::Select},
    {"MoveStickySpotToolbarItemId", "Sticky Spot", "Sticky Spot", "Select Sticky Spot",
     ToolAction::StickySpot},
    {"TextToolbarItemId", "Text", "Text", "Text", ToolAction::Select},
    {"RectangleToolbarItemId", "Rectangle", "Rectangle", "Rectangle", ToolAction::Select},
    {"OvalToolbarItemId", "Oval", "Oval", "Oval", ToolAction::Select},
    {"LineToolbarItemId", "Line", "Line", "Line", ToolAction::Select},
    {"TableToolbarItemId", "Table", "Table", "e100TABLE", ToolAction::Table},
    {"ConnectorToolItemId", "Connector", "Connector", "Connector", ToolAction::Connector},
    {"ConnectorDoubleToolItemId", "Double Connector", "Double Connector", "Double Text Connector",
     ToolAction::Connector},
    {"PanToolbarItemId", "Pan", "Pan", "Pan", ToolAction::Pan},
    {"ZoomToolbarItemId", "Zoom", "Zoom", "Zoom", ToolAction::Zoom},
    {"ZoomOutToolbarItemId", "Zoom Out", "Zoom Out", "Zoom Out", ToolAction::ZoomOut},
};

// Asks the window's commands for the tool of a toolbar item.
void askForTool(QntDocumentCommands &c, ToolAction kind, const QString &toolName,
                const QString &identifier, QAction *action)
{
    // Select serves Text, Rectangle, Oval and Line too: each passes its own tool name. Connector
    // passes the item identifier instead of the tool name, so the single and double connectors
    // reach the command by identifier.
    switch (kind) {
    case ToolAction::Select: c.selectToolAction(toolName, action); break;
    case ToolAction::StickySpot: c.moveStickySpotToolAction(action); break;
    case ToolAction::Zoom: c.zoomToolAction(action); break;
    case ToolAction::ZoomOut:
        // Zoom Out goes through the same matrix command as the status-line cell titled "Zoom Out",
        // with the tool looked up by name here rather than through m_toolMatrixTools.
        c.toolButtonMatrixAction(QStringLiteral("Zoom Out"),
                                 VRDrawingTool::drawingToolWithName(toolName), action);
        break;
    case ToolAction::Pan: c.panToolAction(toolName, action); break;
    case ToolAction::Table: c.tableToolAction(action); break;
    case ToolAction::Connector: c.connectorToolAction(identifier, action); break;
    }
}

// One cell of the status-line tool matrix. The title is stored on the button under
// kCellTitleProperty and also shown as its tooltip. The label is the translated button text.
struct MatrixCell {
    // prepareToolMatrix maps the title to a tool by name, except "Zoom In", which it maps to the
    // tool named "Zoom".
    const char *title; // the tool name, or "Zoom In" / "Zoom Out"
    const char *label;
};

// The tool matrix under the drawing.
constexpr MatrixCell kToolMatrixCells[] = {
    {"Select", "Select"},   {"Select Sticky Spot", "Spots"}, {"Pan", "Pan"},
    {"Zoom In", "Zoom In"}, {"Zoom Out", "Zoom Out"},        {"Style Copy Tool", "Copy Style"},
};

// The dynamic property that holds the untranslated title of every tool-matrix and undo/redo
// button. Lookups by title (toolMatrixTool, toolMatrixCell, updateUndoRedoMatrix) compare against
// it, so they keep working whatever language the visible text is in.
const char *const kCellTitleProperty = "cellTitle";

} // namespace

void DIDizeZoziDocument::setSwitchAnimationScale(double scale)
{
    // A negative scale is stored as 0, which makes both switches immediate rather than giving a
    // negative duration.
    g_switchAnimationScale = std::max(0.0, scale);
}

QStringList DIDizeZoziDocument::toolbarSelectableItemIdentifiers()
{
    return {QStringLiteral("InspectorToolbarItem"), QStringLiteral("InspectorOffToolbarItem")};
}

void DIDizeZoziDocument::addOpenRecentMenu(QMenu *fileMenu)
{
    // The object name lets other code find the submenu with findChild.
    QMenu *recent = fileMenu->addMenu(tr("Open &Recent"));
    recent->setObjectName(QStringLiteral("openRecentMenu"));
    // Filled as it opens, newest first, from the list the document controller keeps.
    const auto fill = [this, recent] {
        // Drops the actions from the previous fill before adding new ones, so repeated openings do
        // not pile up duplicates.
        recent->clear();
        DocumentController &controller = DocumentController::sharedDocumentController();
        const QStringList paths = controller.recentDocumentURLs();
        for (const QString &path : paths) {
            QAction *item = recent->addAction(QFileInfo(path).fileName());
            item->setData(path);
            item->setToolTip(path);
            // The path is captured by value, so each item opens its own document even after the
            // list changes.
            connect(item, &QAction::triggered, this, [this, path] {
                DocumentController &controller = DocumentController::sharedDocumentController();
                QString error;
                // On failure the controller's error text is shown with this window as the parent.
                if (!controller.openDocumentWithContentsOfURL(path, true, &error))
                    controller.presentError(error, m_window);
            });
        }
        if (!paths.isEmpty())
            recent->addSeparator();
        // Clear Menu is always present but disabled while the list is empty.
        QAction *clear = recent->addAction(tr("Clear Menu"), this, [] {
            DocumentController::sharedDocumentController().clearRecentDocuments();
        });
        clear->setObjectName(QStringLiteral("clearRecentMenuAction"));
        clear->setEnabled(!paths.isEmpty());
    };
    recent->setToolTipsVisible(true);
    connect(recent, &QMenu::aboutToShow, this, fill);
    // One fill up front, so the submenu already has its items before it is first opened.
    fill();
}

void DIDizeZoziDocument::buildWindow()
{
    // The window is created without a parent; the document keeps it in m_window.
    auto *window = new QMainWindow;
    window->setObjectName(windowNibName());
    // Closing must not delete the window. The Close case of eventFilter decides whether the
    // document may go and then closes the document itself.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1200, 800);
    // Menus come first, so the toolbar and status line are built into a window that already has
    // its menu bar.
    buildMenus(window);
    buildToolbar(window);
    buildContent(window);
    buildStatusLine(window);
    // Show, move, resize, expose and close events of the window reach eventFilter from here on.
    window->installEventFilter(this);
    // m_window is set only after everything is built. The menu lambdas read it when they are
    // triggered, not when they are created.
    m_window = window;
}

void DIDizeZoziDocument::buildMenus(QMainWindow *window)
{
    // Menus: the commands of this window.
    QMenu *fileMenu = addFileMenu(window->menuBar());
    QAction *quitAction = addQuitAction(fileMenu);
    addEditMenu(window->menuBar());
    addViewMenu(window->menuBar());
    commands()->addMenus(window->menuBar());
    // Found by object name after commands()->addMenus has run, so the layout items land in the
    // Arrange menu those commands added.
    addLayoutMenuItems(window->menuBar()->findChild<QMenu *>(QStringLiteral("arrangeMenu")));
    // The application delegate may add its own menus; it is skipped when there is none.
    if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
        delegate->installApplicationMenus(window->menuBar());
    // Quit ends the File menu, below the commands the other parts add to it.
    fileMenu->removeAction(quitAction);
    // Re-adding Quit after everything else keeps it last in the File menu, behind a separator.
    fileMenu->addSeparator();
    fileMenu->addAction(quitAction);
}

QMenu *DIDizeZoziDocument::addFileMenu(QMenuBar *bar)
{
    QMenu *fileMenu = bar->addMenu(tr("&File"));
    QAction *newAction = fileMenu->addAction(
        tr("&New…"), this, [] { DocumentController::sharedDocumentController().newDocument(); });
    newAction->setShortcut(QKeySequence::New);
    QAction *openAction = fileMenu->addAction(tr("&Open…"), this, [this] {
        DocumentController::sharedDocumentController().openDocument(m_window);
    });
    openAction->setShortcut(QKeySequence::Open);
    addOpenRecentMenu(fileMenu);
    fileMenu->addSeparator();
    // Save and Save As are given the window, so any dialog they raise belongs to it.
    QAction *saveAction = fileMenu->addAction(tr("&Save"), this, [this] { save(m_window); });
    saveAction->setObjectName(QStringLiteral("saveAction"));
    saveAction->setShortcut(QKeySequence::Save);
    QAction *saveAsAction =
        fileMenu->addAction(tr("Save &As…"), this, [this] { saveAs(m_window); });
    saveAsAction->setObjectName(QStringLiteral("saveAsAction"));
    // Spelled out: the generic desktop theme binds no key to the standard Save As.
    saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    fileMenu->addSeparator();
    // Close only closes the window. The Close event then runs through eventFilter, which asks
    // canClose and closes the document.
    QAction *closeAction = fileMenu->addAction(tr("&Close"), this, [this] {
        if (m_window)
            m_window->close();
    });
    closeAction->setObjectName(QStringLiteral("closeAction"));
    // Ctrl+W is spelled out rather than taken from a standard key.
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    return fileMenu;
}

QAction *DIDizeZoziDocument::addQuitAction(QMenu *fileMenu)
{
    QAction *quitAction = fileMenu->addAction(tr("&Quit Quintora"), this, [] {
        if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
            delegate->terminate();
    });
    quitAction->setObjectName(QStringLiteral("quitAction"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // QuitRole lets Qt move the item into the application menu on platforms that have one.
    quitAction->setMenuRole(QAction::QuitRole);
    return quitAction;
}

void DIDizeZoziDocument::addEditMenu(QMenuBar *bar)
{
    QMenu *editMenu = bar->addMenu(tr("&Edit"));
    editMenu->setObjectName(QStringLiteral("editMenu"));
    using Commands = QntDocumentCommands;
    // Each Edit item is bound to a document command by name. keyBindings gives every key the
    // platform binds to the standard action, not just the first.
    Commands::addDocumentAction(editMenu, *this, tr("&Undo"), "undo",
                                QKeySequence::keyBindings(QKeySequence::Undo));
    Commands::addDocumentAction(editMenu, *this, tr("&Redo"), "redo",
                                QKeySequence::keyBindings(QKeySequence::Redo));
    editMenu->addSeparator();
    Commands::addDocumentAction(editMenu, *this, tr("Cu&t"), "cut",
                                QKeySequence::keyBindings(QKeySequence::Cut));
    Commands::addDocumentAction(editMenu, *this, tr("&Copy"), "copy",
                                QKeySequence::keyBindings(QKeySequence::Copy));
    Commands::addDocumentAction(editMenu, *this, tr("&Paste"), "paste",
                                QKeySequence::keyBindings(QKeySequence::Paste));
    Commands::addDocumentAction(editMenu, *this, tr("&Duplicate"), "duplicate",
                                {QKeySequence(Qt::CTRL | Qt::Key_D)});
    Commands::addDocumentAction(editMenu, *this, tr("&Delete"), "deleteSelection",
                                {QKeySequence(Qt::Key_Delete)});
    editMenu->addSeparator();
    Commands::addDocumentAction(editMenu, *this, tr("Select &All"), "selectAll",
                                QKeySequence::keyBindings(QKeySequence::SelectAll));
    // Called after all items are in place, so every Edit item is covered.
    Commands::validateItemsWhenShown(editMenu, *this);
}

void DIDizeZoziDocument::addViewMenu(QMenuBar *bar)
{
    using Commands = QntDocumentCommands;
    QMenu *viewMenu = bar->addMenu(tr("&View"));
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    // Both Ctrl++ and Ctrl+= zoom in, so the shortcut also works without Shift on layouts where +
    // is a shifted key.
    Commands::addDocumentAction(
        viewMenu, *this, tr("Zoom &In"), "zoomIn",
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    Commands::addDocumentAction(viewMenu, *this, tr("Zoom &Out"), "zoomOut",
                                {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    Commands::addDocumentAction(viewMenu, *this, tr("Actual &Size"), "zoomToActualSize",
                                {QKeySequence(Qt::CTRL | Qt::Key_0)});
    Commands::addDocumentAction(viewMenu, *this, tr("Zoom to &Fit"), "zoomToFit",
                                {QKeySequence(Qt::CTRL | Qt::Key_1)});
    viewMenu->addSeparator();
    // The same slot as the toolbar's Inspector switch, so both change one shared state.
    viewMenu->addAction(tr("Show/Hide &Inspector"), this, &DIDizeZoziDocument::switchInspector);
    m_switchSequenceDiagramMenuItem = viewMenu->addAction(
        tr("Sequence Diagram"), this, &DIDizeZoziDocument::switchSequenceInspector);
    m_switchSequenceDiagramMenuItem->setObjectName(QStringLiteral("switchSequenceDiagramMenuItem"));
    // Starts hidden; the member keeps the action so it can be shown or changed later.
    m_switchSequenceDiagramMenuItem->setVisible(false);
    viewMenu->addAction(tr("Scroll to &Selection"), this, &DIDizeZoziDocument::scrollToSelection);
}

void DIDizeZoziDocument::buildToolbar(QMainWindow *window)
{
    // Toolbar: the tools, then the inspector switch on the right.
    _toolbar = window->addToolBar(tr("Tools"));
    _toolbar->setObjectName(QStringLiteral("toolbar"));
    // The toolbar is fixed in place.
    _toolbar->setMovable(false);
    _toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    _toolbar->setIconSize(QSize(20, 20));
    // The exclusive group keeps exactly one tool checked at a time. It is parented to the window,
    // so it lives as long as the window.
    m_toolActions = new QActionGroup(window);
    m_toolActions->setExclusive(true);
    for (const ToolItem &item : kToolItems) {
        QAction *action =
            _toolbar->addAction(ToolbarIcons::icon(QString::fromLatin1(item.icon)), tr(item.title));
        action->setObjectName(QString::fromLatin1(item.identifier));
        // The tool name in the action's data is what updateToolbarSelection compares with the
        // view's tool.
        action->setData(QString::fromLatin1(item.toolName));
        action->setCheckable(true);
        m_toolActions->addAction(action);
        const QString toolName = QString::fromLatin1(item.toolName);
        const QString identifier = QString::fromLatin1(item.identifier);
        const ToolAction kind = item.action;
        // Everything the lambda needs is captured by value, so nothing refers back into the
        // kToolItems loop.
        connect(action, &QAction::triggered, this, [this, action, toolName, identifier, kind] {
            askForTool(*commands(), kind, toolName, identifier, action);
            // Re-syncs the checks with the view's actual tool. If the command did not change the
            // tool, the check goes back to the tool in use.
            updateToolbarSelection();
        });
    }
    // Select, the first item, starts checked.
    m_toolActions->actions().first()->setChecked(true);
    // An expanding spacer pushes the Inspector switch to the right end of the toolbar.
    auto *spacer = new QWidget(_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _toolbar->addWidget(spacer);
    _inspectorSwitchToolbarItem =
        _toolbar->addAction(ToolbarIcons::icon(QStringLiteral("Inspector")), tr("Inspector"));
    _inspectorSwitchToolbarItem->setObjectName(QStringLiteral("InspectorToolbarItem"));
    _inspectorSwitchToolbarItem->setCheckable(true);
    // Starts checked, matching an inspector that is shown.
    _inspectorSwitchToolbarItem->setChecked(true);
    connect(_inspectorSwitchToolbarItem, &QAction::triggered, this,
            &DIDizeZoziDocument::switchInspector);
}

void DIDizeZoziDocument::buildContent(QMainWindow *window)
{
    // Content: the drawing side (library + drawing), the sequence pane below it and the
    // inspector column on the right; laid out by hand so the switches can slide them.
    _contentView = new QWidget(window);
    _contentView->setObjectName(QStringLiteral("contentView"));
    _splitView = new QSplitter(Qt::Horizontal, _contentView);
    _splitView->setObjectName(QStringLiteral("splitView"));
    // Neither the library nor the drawing can be collapsed to zero width by dragging the splitter
    // handle.
    _splitView->setChildrenCollapsible(false);
    _elementMatrixScrollView = new QScrollArea(_splitView);
    _elementMatrixScrollView->setObjectName(QStringLiteral("elementMatrixScrollView"));
    _elementMatrixScrollView->setMinimumWidth(180);
    _scrollView = new QScrollArea(_splitView);
    _scrollView->setObjectName(QStringLiteral("scrollView"));
    // The keys belong to the drawing: a click on the shape library (a palette), one of its menus,
    // or the drawing's scroll bars leaves them there instead of giving them to the scroll area
    // holding it. Keys the drawing does not take still reach the area, which scrolls with them.
    _elementMatrixScrollView->setFocusPolicy(Qt::NoFocus);
    _scrollView->setFocusPolicy(Qt::NoFocus);
    _scrollView->setAlignment(Qt::AlignCenter);
    _scrollView->setBackgroundRole(QPalette::Dark);
    _splitView->addWidget(_elementMatrixScrollView);
    _splitView->addWidget(_scrollView);
    // With these stretch factors the library keeps its width when the window grows and the drawing
    // takes the rest. The drawing starts at 700 pixels beside a 210-pixel library.
    _splitView->setStretchFactor(0, 0);
    _splitView->setStretchFactor(1, 1);
    _splitView->setSizes({210, 700});

    buildSequencePane();

    _inspectorView = new QScrollArea(_contentView);
    _inspectorView->setObjectName(QStringLiteral("inspectorView"));
    _inspectorView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _inspectorView->setFrameShape(QFrame::NoFrame);
    _inspectorView->setBackgroundRole(QPalette::Window);
    // The viewport's resizes also trigger a relayout, because the outline column's width depends
    // on the viewport's width.
    _inspectorView->viewport()->installEventFilter(this);
    _contentView->installEventFilter(this);
    window->setCentralWidget(_contentView);
}

void DIDizeZoziDocument::buildSequencePane()
{
    // The sequence pane holds the command view above the controller's scroll pane.
    _sequenceView = new QWidget(_contentView);
    _sequenceView->setObjectName(QStringLiteral("sequenceView"));
    auto *sequenceLayout = new QVBoxLayout(_sequenceView);
    sequenceLayout->setContentsMargins(6, 6, 6, 6);
    _commandView = makeCommandView();
    _commandView->setParent(_sequenceView);
    _commandView->setObjectName(QStringLiteral("commandView"));
    m_sequenceController = new QntSequenceDiagramController(this);
    _sequenceScrollView = m_sequenceController->createPane(_sequenceView);
    // A layout request from the sequence controller runs this document's sequence layout.
    connect(m_sequenceController, &QntSequenceDiagramController::layoutRequested, this,
            &DIDizeZoziDocument::sequenceLayoutAction);
    _sequenceScrollView->setObjectName(QStringLiteral("sequenceScrollView"));
    sequenceLayout->addWidget(_commandView);
    sequenceLayout->addWidget(_sequenceScrollView);
    // The pane starts hidden; switchSequenceInspector shows it when it is switched on.
    _sequenceView->hide();
}

void DIDizeZoziDocument::buildStatusLine(QMainWindow *window)
{
    // Status line: the selection's size and position, and the zoom.
    _infoLabel = new QLabel(window);
    _infoLabel->setObjectName(QStringLiteral("infoLabel"));
    _infoLabel->setMinimumWidth(300);
    _infoLabel->setToolTip(
        tr("Width and height of the selection, and X0, Y0: its top left corner"));
    // A stretch of 1 lets the info label take the free width on the left. The permanent widgets
    // follow on the right in this order: tool matrix, undo/redo, the "Zoom" label, the slider,
    // then the percentage.
    window->statusBar()->addWidget(_infoLabel, 1);
    _zoomSlider = new QSlider(Qt::Horizontal, window);
    _zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    // The slider's value is the zoom in percent, from 10 % to 400 %.
    _zoomSlider->setRange(10, 400);
    _zoomSlider->setFixedWidth(160);
    _zoomLabel = new QLabel(window);
    _zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    _zoomLabel->setMinimumWidth(56);
    _toolMatrix = makeToolMatrix(window);
    window->statusBar()->addPermanentWidget(_toolMatrix);
    _undoRedoMatrix = makeUndoRedoMatrix(window);
    window->statusBar()->addPermanentWidget(_undoRedoMatrix);
    window->statusBar()->addPermanentWidget(new QLabel(tr("Zoom"), window));
    window->statusBar()->addPermanentWidget(_zoomSlider);
    window->statusBar()->addPermanentWidget(_zoomLabel);
    // sliderMoved fires while the user drags the knob, not when code calls setValue. Updating the
    // slider from the view therefore does not zoom again.
    connect(_zoomSlider, &QSlider::sliderMoved, this,
            [this](int value) { zoomToPercentageWithTag(value); });
}

QWidget *DIDizeZoziDocument::makeToolMatrix(QWidget *parent)
{
    auto *matrix = new QWidget(parent);
    matrix->setObjectName(QStringLiteral("toolMatrix"));
    auto *matrixLayout = new QHBoxLayout(matrix);
    matrixLayout->setContentsMargins(0, 0, 0, 0);
    matrixLayout->setSpacing(2);
    // Exclusive, so checking one cell, by a click or by updateToolbarSelection, unchecks the
    // others.
    auto *cells = new QButtonGroup(matrix);
    cells->setExclusive(true);
    for (const MatrixCell &cell : kToolMatrixCells) {
        auto *button = new QToolButton(matrix);
        button->setText(tr(cell.label));
        button->setToolTip(QString::fromLatin1(cell.title));
        button->setProperty(kCellTitleProperty, QString::fromLatin1(cell.title));
        button->setCheckable(true);
        button->setAutoRaise(true);
        cells->addButton(button);
        matrixLayout->addWidget(button);
        // The tool comes from m_toolMatrixTools. Before prepareToolMatrix has filled it, value()
        // returns nullptr for every button.
        connect(button, &QToolButton::clicked, this, [this, button] {
            commands()->toolButtonMatrixAction(button->property(kCellTitleProperty).toString(),
                                               m_toolMatrixTools.value(button), button);
            // Re-syncs both the toolbar and the matrix with the tool the view ended up with.
            updateToolbarSelection();
        });
    }
    return matrix;
}

QWidget *DIDizeZoziDocument::makeUndoRedoMatrix(QWidget *parent)
{
    // Undo and Redo beside the tools, each on while there is a step to take.
    auto *matrix = new QWidget(parent);
    matrix->setObjectName(QStringLiteral("undoRedoMatrix"));
    auto *undoRedoLayout = new QHBoxLayout(matrix);
    undoRedoLayout->setContentsMargins(0, 0, 0, 0);
    undoRedoLayout->setSpacing(2);
    for (const char *title : {"Undo", "Redo"}) {
        auto *button = new QToolButton(matrix);
        // Gives the object names "undoCell" and "redoCell".
        button->setObjectName(QString::fromLatin1(title).toLower() + QStringLiteral("Cell"));
        button->setText(tr(title));
        button->setToolTip(tr(title));
        // The untranslated title is kept under kCellTitleProperty. updateUndoRedoMatrix uses it to
        // tell Undo from Redo whatever the visible text says.
        button->setProperty(kCellTitleProperty, QString::fromLatin1(title));
        button->setAutoRaise(true);
        // Both buttons start disabled until updateUndoRedoMatrix finds a step to take.
        button->setEnabled(false);
        undoRedoLayout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, button] {
            commands()->undoredoButtonMatrixAction(button->property(kCellTitleProperty).toString(),
                                                   button);
            // Refreshes both buttons at once, since an undo can make a redo possible and the other
            // way round.
            updateUndoRedoMatrix();
        });
    }
    return matrix;
}

void DIDizeZoziDocument::insertObjectMenu(VRDrawingView *view)
{
    // The view's verbs on the one selected object (defaults, style copy, properties), placed
    // before the Window menu.
    QMenuBar *bar = m_window ? m_window->menuBar() : nullptr;
    // Without a window there is no menu bar, and nothing is inserted.
    if (!bar)
        return;
    QMenu *menu = view->objectMenu();
    menu->setTitle(tr("&Object"));
    menu->setObjectName(QStringLiteral("objectMenu"));
    // The style the style-copy tool holds goes onto the selected object, through the window's
    // group inspector; only while the tool holds one.
    const auto copiedStyle = [this]() -> QVariantMap {
        auto *tool =
            mainView() ? dynamic_cast<QntStyleCopyingTool *>(mainView()->drawingTool()) : nullptr;
        return tool ? tool->copiedStyleOptions() : QVariantMap();
    };
    QAction *apply = menu->addAction(tr("Apply Copied Style"), this, [this, copiedStyle] {
        const QVariantMap style = copiedStyle();
        // Does nothing when no style is held at the moment of the click.
        if (!style.isEmpty())
            styleShouldBeAppliedToSelection(style);
    });
    apply->setObjectName(QStringLiteral("applyCopiedStyleAction"));
    // The action is the connection's context, so the connection goes away with the action. The
    // enabled state is combined with the action's current one on every opening.
    connect(menu, &QMenu::aboutToShow, apply, [apply, copiedStyle] {
        apply->setEnabled(apply->isEnabled() && !copiedStyle().isEmpty());
    });
    QAction *before = nullptr;
    // Without a panels menu, before stays null and insertMenu appends the Object menu at the end
    // of the bar.
    if (auto *panels = bar->findChild<QMenu *>(QStringLiteral("panelsMenu")))
        before = panels->menuAction();
    bar->insertMenu(before, menu);
}

void DIDizeZoziDocument::layoutContent()
{
    if (!_contentView)
        return;
    // Worked example: with 1200 × 800 content, an inspector mid-slide at 125.4 (rounded to 125)
    // and a sequence height of 0, the split view gets 1075 × 800, the sequence pane 1075 × 0 at y
    // = 800, and the inspector 125 × 800 at x = 1075.
    const int w = _contentView->width();
    const int h = _contentView->height();
    const int inspector = int(std::lround(m_inspectorWidth));
    const int sequence = int(std::lround(m_sequenceHeight));
    // std::max keeps the widths and heights at zero or above if the pane sizes exceed the content.
    _splitView->setGeometry(0, 0, std::max(0, w - inspector), std::max(0, h - sequence));
    _sequenceView->setGeometry(0, h - sequence, std::max(0, w - inspector), sequence);
    _inspectorView->setGeometry(w - inspector, 0, inspector, h);
    // At width 0 the inspector is hidden rather than left as a zero-width widget.
    _inspectorView->setVisible(inspector > 0);
    if (_inspectorOutlineView) {
        // The column is at least kInspectorWidth less a vertical scroll bar, even while a slide
        // has narrowed the viewport. The content is therefore clipped rather than re-wrapped
        // during the slide, and it never exceeds kInspectorWidth.
        const int columnWidth =
            std::max(int(kInspectorWidth) - _inspectorView->verticalScrollBar()->sizeHint().width(),
                     _inspectorView->viewport()->width());
        if (_inspectorOutlineView->width() != columnWidth)
            _inspectorOutlineView->resize(std::min(columnWidth, int(kInspectorWidth)),
                                          _inspectorOutlineView->height());
    }
}

bool DIDizeZoziDocument::eventFilter(QObject *watched, QEvent *event)
{
    // Tooltips over the command editor show its error. The helper's result decides whether the
    // event stops here.
    if (m_commandEditor && watched == m_commandEditor->viewport()
        && event->type() == QEvent::ToolTip)
        return showCommandErrorToolTip(static_cast<QHelpEvent *>(event));
    // A resize of the content, or of the inspector's viewport, lays the panes out again. Both
    // resizes still go on to the base filter.
    if (watched == _contentView && event->type() == QEvent::Resize)
        layoutContent();
    if (_inspectorView && watched == _inspectorView->viewport() && event->type() == QEvent::Resize)
        layoutContent();
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // However the window came (made from the start-up window, opened, reopened at
            // launch or handed over), the arrow keys move the selection from the start: a
            // window shown with nothing holding its keyboard gives it to the drawing as soon
            // as it is active. Shown again, it keeps what the user gave the keyboard to.
            if (!m_window->focusWidget()) {
                // Only done when nothing in the window holds focus yet, so a window shown again
                // keeps its focused widget.
                if (QWidget *view = mainViewWidget())
                    view->setFocus(Qt::ActiveWindowFocusReason);
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Expose:
            // The one-time fit waits for non-zero frame margins, so it can subtract the real
            // decorations. m_fitPending is cleared first, which makes it run once however many of
            // these events follow.
            if (m_fitPending && m_window->windowHandle()
                && !m_window->windowHandle()->frameMargins().isNull()) {
                m_fitPending = false;
                fitWindowToAvailableArea();
            }
            // Every move, resize, state change and expose closes the attached windows and hides
            // the info panel.
            windowDidMoveOrResize();
            break;
        case QEvent::Close:
            windowDidMoveOrResize();
            // A document that is closing (after its question was answered) is not asked again;
            // while the application quits keeping the unsaved changes, the window just goes
            // and the document keeps its recovery copy for the next launch.
            if (isClosing() || DocumentController::sharedDocumentController().isTerminating())
                break;
            // A refused close swallows the event, so the window stays open and the base filter
            // never sees it.
            if (!canClose(m_window)) {
                event->ignore();
                return true;
            }
            // The window goes with its document.
            QTimer::singleShot(0, this, [this] { close(); });
            break;
        default: break;
        }
    }
    // Every event not returned above also goes to the base document filter.
    return VRDrawingDocument::eventFilter(watched, event);
}

void DIDizeZoziDocument::fitWindowToAvailableArea()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        // Without a primary screen the window only moves to the origin; its size stays as it is.
        m_window->move(0, 0);
        return;
    }
    const QMargins frame =
        m_window->windowHandle() ? m_window->windowHandle()->frameMargins() : QMargins();
    // Worked example: an available area of (0, 25, 1440 × 875) with frame margins of 1 left, 28
    // top, 1 right and 1 bottom gives content (1, 53, 1438 × 846). The window then moves to (0,
    // 25) and resizes to 1438 × 846.
    const QRect content = screen->availableGeometry().marginsRemoved(frame);
    // A top-level widget's position is its frame's; its size is the content's.
    m_window->move(content.topLeft() - QPoint(frame.left(), frame.top()));
    m_window->resize(content.size());
}

void DIDizeZoziDocument::windowDidMoveOrResize()
{
    // Moves and resizes share the same reaction.
    postCloseAttachedAndHideInfo();
}

void DIDizeZoziDocument::postCloseAttachedAndHideInfo()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Attached windows are closed first, then the info panel is hidden; both notifications name
    // this document as the sender.
    center.post(kQntCloseAttachedWindowsNotification, this);
    center.post(kQntHideInfoPanelNotification, this);
}

void DIDizeZoziDocument::scrollingInProgressNotification()
{
    // While the flag is set, scrolling leaves attached windows open. Unlike a move, scrolling
    // never hides the info panel.
    if (m_keepAttachedWindowWhenScrolling)
        return;
    NotificationCenter::defaultCenter().post(kQntCloseAttachedWindowsNotification, this);
}

void DIDizeZoziDocument::updateUndoRedoMatrix()
{
    if (!_undoRedoMatrix)
        return;
    VRUndoManager *undo = undoManager();
    for (QToolButton *cell : _undoRedoMatrix->findChildren<QToolButton *>()) {
        // Tells Undo from Redo by the stored untranslated title.
        const bool isUndo = cell->property(kCellTitleProperty).toString() == QLatin1String("Undo");
        // Without an undo manager, both buttons are disabled.
        const bool can = undo && (isUndo ? undo->canUndo() : undo->canRedo());
        cell->setEnabled(can);
    }
}

void DIDizeZoziDocument::toolChangedNotification(const Notification &)
{
    updateToolbarSelection();
}

void DIDizeZoziDocument::prepareToolMatrix()
{
    // Emptied first, so a second call does not keep entries from an earlier one. With no matrix
    // the map simply stays empty.
    m_toolMatrixTools.clear();
    if (!_toolMatrix)
        return;
    for (QToolButton *cell : _toolMatrix->findChildren<QToolButton *>()) {
        const QString title = cell->property(kCellTitleProperty).toString();
        // A cell without a title gets no tool and is disabled.
        if (title.isEmpty()) {
            cell->setEnabled(false);
            continue;
        }
        // "Zoom In" is the cell's title, but the tool is named "Zoom". Every other title is the
        // tool's own name, for example "Style Copy Tool".
        const QString toolName = title == QLatin1String("Zoom In") ? QStringLiteral("Zoom") : title;
        m_toolMatrixTools.insert(cell, VRDrawingTool::drawingToolWithName(toolName));
    }
}

VRDrawingTool *DIDizeZoziDocument::toolMatrixTool(const QString &cellTitle) const
{
    // A linear search over the map, matching each button's stored title. It returns nullptr if the
    // title is unknown or prepareToolMatrix has not run.
    for (auto it = m_toolMatrixTools.cbegin(); it != m_toolMatrixTools.cend(); ++it) {
        if (it.key()->property(kCellTitleProperty).toString() == cellTitle)
            return it.value();
    }
    return nullptr;
}

QToolButton *DIDizeZoziDocument::toolMatrixCell(const QString &cellTitle) const
{
    if (!_toolMatrix)
        return nullptr;
    // Searches the buttons themselves, so it works even before prepareToolMatrix has filled the
    // map.
    for (QToolButton *cell : _toolMatrix->findChildren<QToolButton *>()) {
        if (cell->property(kCellTitleProperty).toString() == cellTitle)
            return cell;
    }
    return nullptr;
}

void DIDizeZoziDocument::updateToolbarSelection()
{
    // Needs both the toolbar group and a main view; without either it does nothing.
    if (!m_toolActions || !mainView())
        return;
    VRDrawingTool *tool = mainView()->drawingTool();
    if (_toolMatrix) {
        for (auto it = m_toolMatrixTools.cbegin(); it != m_toolMatrixTools.cend(); ++it) {
            if (it.value() == tool) {
                // The first cell whose tool is the current one is checked, and its exclusive group
                // unchecks the rest. If no cell matches, the matrix keeps its previous check.
                it.key()->setChecked(true);
                break;
            }
        }
    }
    for (QAction *action : m_toolActions->actions()) {
        // Matches by the tool name in the action's data, so Text, Rectangle and the other shape
        // tools are recognised too. If no action matches, the previous check stays.
        if (VRDrawingTool::drawingToolWithName(action->data().toString()) == tool) {
            action->setChecked(true);
            return;
        }
    }
}

void DIDizeZoziDocument::switchInspector()
{
    // A switch is ignored while m_switchAnimation is set, so two slides never fight over
    // m_inspectorWidth.
    if (m_switchAnimation)
        return;
    // The slide starts from the current width and aims at full width when the inspector was off,
    // or at 0 otherwise.
    const double from = m_inspectorWidth;
    const double to = _inspectorSwitchedOff ? kInspectorWidth : 0.0;
    _inspectorSwitchedOff = !_inspectorSwitchedOff;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The new state is written to the user defaults and synchronised at once, before the slide
    // starts.
    defaults.setBool(_inspectorSwitchedOff, kQntInspectorSwitchedOff);
    defaults.synchronize();
    _inspectorSwitchToolbarItem->setChecked(!_inspectorSwitchedOff);
    // For example, a scale of 0.5 gives 250 ms, and a scale of 0 gives a width change with no
    // animation.
    const int duration = int(500 * g_switchAnimationScale);
    if (duration <= 0) {
        m_inspectorWidth = to;
        layoutContent();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(duration);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step stores the width and lays the panes out again, so the split view and the
    // inspector move together.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_inspectorWidth = value.toDouble();
        layoutContent();
    });
    m_switchAnimation = animation;
    // DeleteWhenStopped frees the animation once it finishes.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DIDizeZoziDocument::switchSequenceInspector()
{
    // The direction comes from the pane's visibility, not from _sequenceViewSwitchedOff.
    const bool switchingOff = _sequenceView->isVisible();
    _sequenceViewSwitchedOff = switchingOff;
    // A pane being switched off is hidden at once, before its area shrinks. A pane being switched
    // on is shown only in finish, once its area has reached full height.
    if (switchingOff)
        _sequenceView->hide();
    const double from = m_sequenceHeight;
    const double to = switchingOff ? 0.0 : kSequencePaneHeight;
    // For example, a scale of 2 gives a 500 ms slide, and a scale of 0 resizes at once and calls
    // finish directly.
    const int duration = int(250 * g_switchAnimationScale);
    auto finish = [this, switchingOff] {
        if (!switchingOff)
            _sequenceView->show();
        layoutContent();
    };
    if (duration <= 0) {
        m_sequenceHeight = to;
        finish();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(duration);
    // Each step stores the height and relayouts, so the split view above the pane grows or shrinks
    // with it.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_sequenceHeight = value.toDouble();
        layoutContent();
    });
    // finish runs when the slide ends. It shows the pane if it was switched on and lays the panes
    // out at the final height.
    connect(animation, &QAbstractAnimation::finished, this, finish);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
