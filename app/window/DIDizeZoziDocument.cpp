// DIDizeZoziDocument: the document itself: its drawing and class-wide settings, filling the window
// once it is made, the observations it keeps, its title and undo state, the zoom and size read-outs
// and overlay messages.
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

bool DIDizeZoziDocument::s_defaultQualityModulation = false;

namespace {

double g_autosaveDelay = 10.0;
double g_elementMatrixViewWidth = 0.0;

} // namespace

DIDizeZoziDocument::DIDizeZoziDocument(QObject *parent)
    : VRDrawingDocument(parent)
{
    drawing()->setDynamicQualityModulationEnabled(s_defaultQualityModulation);
}

void DIDizeZoziDocument::setDrawing(std::unique_ptr<VRDrawing> drawing)
{
    VRDrawingDocument::setDrawing(std::move(drawing));
    this->drawing()->setDynamicQualityModulationEnabled(s_defaultQualityModulation);
    if (m_windowLoaded) {
        // The new drawing's router takes its stored settings as in a new window.
        _shapeBufferDistance = 0.0;
        _segmentPenalty = 0.0;
        mirrorRouterSettings();
        showRouterSettings();
        // The sequence outline shows the outline the new drawing keeps.
        if (m_sequenceController)
            m_sequenceController->setupWithDrawing(this->drawing());
        showLayoutParameters();
    }
}

DIDizeZoziDocument::~DIDizeZoziDocument()
{
    // Observations end with the document.
    m_observers.clear();
    // The outline's undo steps name the controller; both go before the drawing does.
    delete m_sequenceController;
    m_sequenceController = nullptr;
    if (_inspectorOutlineView)
        _inspectorOutlineView->setDelegate(nullptr);
    // The window's children die one by one inside the window's destructor and still send events
    // (resizes, child removals); this object must not hear them once its members are gone.
    // The content and inspector views live inside the window, so they exist only while it does.
    if (m_window) {
        m_window->removeEventFilter(this);
        if (_contentView)
            _contentView->removeEventFilter(this);
        if (_inspectorView)
            _inspectorView->viewport()->removeEventFilter(this);
    }
    if (!QCoreApplication::closingDown())
        delete m_window;
}

void DIDizeZoziDocument::setDefaultQualityModulation(bool enabled)
{
    s_defaultQualityModulation = enabled;
    for (Document *document : DocumentController::sharedDocumentController().documents()) {
        if (auto *drawingDocument = qobject_cast<VRDrawingDocument *>(document))
            drawingDocument->drawing()->setDynamicQualityModulationEnabled(enabled);
    }
}

bool DIDizeZoziDocument::defaultQualityModulation()
{
    return s_defaultQualityModulation;
}

void DIDizeZoziDocument::setAutosaveDelayForNewWindows(double seconds)
{
    g_autosaveDelay = seconds;
}

double DIDizeZoziDocument::autosaveDelayForNewWindows()
{
    return g_autosaveDelay;
}

double DIDizeZoziDocument::elementMatrixViewWidth()
{
    return g_elementMatrixViewWidth;
}

void DIDizeZoziDocument::makeWindowControllers()
{
    if (m_window)
        return;
    buildWindow();
    addWindow(m_window);
    windowControllerDidLoadNib();
    updateTitle();
}

QScrollArea *DIDizeZoziDocument::drawingScrollArea()
{
    return _scrollView;
}

QWidget *DIDizeZoziDocument::inspectorView() const
{
    return _inspectorView;
}

QMainWindow *DIDizeZoziDocument::window() const
{
    return m_window;
}

QWidget *DIDizeZoziDocument::splitView() const
{
    return _splitView;
}

QWidget *DIDizeZoziDocument::libraryView() const
{
    return _elementMatrixScrollView;
}

QntDocumentCommands *DIDizeZoziDocument::commands()
{
    if (!m_commands) {
        m_commands = new QntDocumentCommands(*this, this);
        // A stencil imported into this drawing shows up in its shape library at once.
        connect(m_commands, &QntDocumentCommands::notationElementsImported, this,
                [this] { loadNotationElements(); });
    }
    return m_commands;
}

bool DIDizeZoziDocument::isCustomizableNotation() const
{
    const QntNotationRef notation = drawing()->currentNotation();
    return notation && notation->isCustomizable();
}

QString DIDizeZoziDocument::notationName() const
{
    const QntNotationRef notation = drawing()->currentNotation();
    return notation ? notation->notationName() : drawing()->currentNotationName();
}

void DIDizeZoziDocument::windowControllerDidLoadNib()
{
    if (m_windowLoaded || !m_window)
        return;
    m_windowLoaded = true;

    // 1-2: the inspector column and its sections, each expanded unless its key says so.
    _inspectorOutlineView = new CXAnimatingOutlineView(QRect(0, 0, int(kInspectorWidth), 10));
    _inspectorOutlineView->setObjectName(QStringLiteral("inspectorOutlineView"));
    _inspectorOutlineView->setDelegate(this);
    _inspectorView->setWidget(_inspectorOutlineView);
    _inspectorView->setWidgetResizable(false);
    const bool customizable = isCustomizableNotation();
    addSection(Section::Text);
    addSection(Section::Geometry);
    if (customizable) {
        addSection(Section::CustomElement);
        addSection(Section::CustomConnector);
    } else {
        _insertedColorsSection = addSection(Section::NoncustomElement);
        if (_insertedColorsSection)
            _insertedColorsSection->setViewID(kColorsSectionViewID);
        addSection(Section::NoncustomConnector);
    }
    addSection(Section::Layers);
    if (!customizable)
        addSection(Section::ColorScheme);
    setupLayoutView();
    setupTableView();
    addStyleInspectorView();
    addSmartConnectoresView();

    // 3-4: the framework connects the drawing and its view.
    setIsLoadingFromNib(true);
    VRDrawingDocument::windowControllerDidLoadNib();
    if (!mainView()) {
        auto *view = new VRDrawingView(drawing());
        view->setObjectName(QStringLiteral("mainView"));
        _scrollView->setWidget(view);
        setMainView(view, view);
    }
    if (VRDrawingView *view = mainView()) {
        connect(view, &VRDrawingView::visibleRectChanged, this,
                &DIDizeZoziDocument::scrollingInProgressNotification);
        drawing()->setDynamicQualityModulationEnabled(s_defaultQualityModulation);
        insertObjectMenu(view);
    }

    // 7: each matrix cell gets the tool its title names.
    prepareToolMatrix();

    // 5: fill the work area of the first screen, frame included; the frame's size is known
    // only once the window manager framed the window, so the fit is made again then.
    fitWindowToAvailableArea();
    m_fitPending = true;
    _toolbarAndTitleHeight =
        _toolbar && _toolbar->isVisibleTo(m_window) ? _toolbar->sizeHint().height() : 0.0;

    // 6: zoom controls.
    const double scale = mainView() ? mainView()->scale() : 1.0;
    _zoomSlider->setValue(int(std::lround(scale * 100.0)));
    _zoomLabel->setText(QString::asprintf("%.1f%%", double(_zoomSlider->value())));

    // 8, 10: observers.
    observeNotifications();
    // 9: autosave.
    setAutosavingDelay(g_autosaveDelay);
    // 11: the element-matrix width, shared by every document.
    g_elementMatrixViewWidth = _elementMatrixScrollView ? _elementMatrixScrollView->width() : 0.0;
    // 13: the shape library.
    loadNotationElements();

    // 14: the column's switch.
    _inspectorSwitchedOff =
        UserDefaults::standardUserDefaults().boolForKey(kQntInspectorSwitchedOff);
    m_inspectorWidth = _inspectorSwitchedOff ? 0.0 : kInspectorWidth;
    _inspectorSwitchToolbarItem->setChecked(!_inspectorSwitchedOff);

    // 15: the pane chosen by the notation.
    const QString name = notationName();
    if (name == QLatin1String("UML Sequence Diagram")) {
        _sequenceViewSwitchedOff = false;
        _commandViewSwitchedOff = true;
        m_switchSequenceDiagramMenuItem->setVisible(true);
        addSeqView();
    } else if (name == QLatin1String("Command Driven Style")) {
        _sequenceViewSwitchedOff = false;
        _commandViewSwitchedOff = false;
        m_switchSequenceDiagramMenuItem->setVisible(true);
        m_switchSequenceDiagramMenuItem->setText(tr("Commands editor"));
    } else {
        _sequenceViewSwitchedOff = true;
        _commandViewSwitchedOff = true;
        m_switchSequenceDiagramMenuItem->setVisible(false);
    }
    if (!_sequenceViewSwitchedOff) {
        m_sequenceHeight = kSequencePaneHeight;
        _sequenceView->show();
        _commandView->setVisible(!_commandViewSwitchedOff);
        _sequenceScrollView->setVisible(_commandViewSwitchedOff);
    }

    // 16: the sequence outline gets its delegate and the drawing it keeps its outline in.
    m_sequenceController->setDelegate(this);
    m_sequenceController->setupWithDrawing(drawing());

    // 18: the message overlay.
    _overlayController = new OXOverlayController(this);
    setUpCommandView();
    layoutContent();
    setIsLoadingFromNib(false);

    // A document read with objects selected (opened, reopened, recovered) shows them as a
    // selection made in the window does: the column's sections, the inspectors and the status
    // line follow it from the start.
    if (auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        layer && !layer->selection().isEmpty()) {
        const QVariant self = QVariant::fromValue(layer->shared_from_this());
        NotificationCenter::defaultCenter().post(
            kVRLayerSelectionDidChange, layer,
            {{QStringLiteral("layer"), self}, {QStringLiteral("object"), self}});
    }
}

void DIDizeZoziDocument::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    using Handler = void (DIDizeZoziDocument::*)(const Notification &);
    const std::pair<QString, Handler> handlers[] = {
        {kVRDidChangeToolNotification, &DIDizeZoziDocument::toolChangedNotification},
        {kVRDrawingViewDidChangeScale, &DIDizeZoziDocument::updateZoomSlider},
        {kVRLayerSelectionDidChange, &DIDizeZoziDocument::selectedObjectDidChange},
        {kQntShapeInfoUpdated, &DIDizeZoziDocument::selectedShapeInfoDidChange},
        {kQntUndoRedoChangedNotification, &DIDizeZoziDocument::undoRedoChangedNotification},
        {kVRUndoManagerDidUndoChangeNotification, &DIDizeZoziDocument::didUndo},
    };
    for (const auto &[name, handler] : handlers)
        m_observers.push_back(
            center.addObserver(name, nullptr, [this, handler = handler](const Notification &n) {
                (this->*handler)(n);
            }));
    // A change refused by this window's drawing (an object typed, moved or copied too far out)
    // is told over the drawing, whichever window or panel it was asked in.
    m_observers.push_back(center.addObserver(
        kVRDrawingRefusedChangeNotification, nullptr, [this](const Notification &n) {
            if (drawing() && n.object == drawing())
                showLayoutMessage(n.userInfo.value(QStringLiteral("message")).toString());
        }));
    // A window grown out of the start-up window ends where its animation started from,
    // which may predate the frame: it is fitted again.
    m_observers.push_back(
        center.addObserver(QntWindowAnimation::kAnimationFromFrameDidFinishedNotification, nullptr,
                           [this](const Notification &n) {
                               if (m_window && n.object == m_window.data())
                                   fitWindowToAvailableArea();
                           }));
    connect(this, &Document::editedChanged, this, [this](bool) { updateTitle(); });
    connect(this, &Document::filePathChanged, this, [this](const QString &) { updateTitle(); });
    connect(this, &Document::readOnlyChanged, this, [this](bool) { updateTitle(); });
}

void DIDizeZoziDocument::updateTitle()
{
    if (!m_window)
        return;
    // A read-only document says so in its title, which is where the user looks for its name.
    m_window->setWindowTitle(displayName() + (isReadOnly() ? tr(" (Read-Only)") : QString())
                             + QStringLiteral("[*] — Quintora"));
    m_window->setWindowModified(isDocumentEdited());
}

void DIDizeZoziDocument::selectedShapeInfoDidChange(const Notification &notification)
{
    const QVariant sender = notification.userInfo.value(QStringLiteral("sender"));
    auto *view = sender.value<VRDrawingView *>();
    if (!view && notification.object)
        view = qobject_cast<VRDrawingView *>(
            static_cast<QObject *>(const_cast<void *>(notification.object)));
    if (!view || view->drawing() != drawing())
        return;
    _infoLabel->setText(notification.userInfo.value(QStringLiteral("info")).toString());
}

void DIDizeZoziDocument::showSelectionBounds(VRObjectDrawingLayer &layer)
{
    // The selected objects' union, not the whole layer's; its origin: a coordinate pair, not
    // half its size.
    const QRectF r = layer.selectionBounds();
    const QStringList origin = drawing()->formattedConvertedPoint(r.topLeft());
    _infoLabel->setText(QStringLiteral("W:%1 H:%2 X0:%3 Y0:%4")
                            .arg(drawing()->formattedConvertedLength(r.width()),
                                 drawing()->formattedConvertedLength(r.height()), origin.value(0),
                                 origin.value(1)));
}

void DIDizeZoziDocument::updateZoomSlider(const Notification &notification)
{
    VRDrawingView *view = mainView();
    if (!view || notification.object != view)
        return;
    _zoomSlider->setValue(int(std::lround(view->scale() * 100.0)));
    _zoomLabel->setText(QString::asprintf("%.1f%%", double(_zoomSlider->value())));
}

void DIDizeZoziDocument::zoomToPercentageWithTag(int percent)
{
    VRDrawingView *view = mainView();
    if (!view)
        return;
    view->zoomToPercentageWithTag(percent, view->centredPointInDocView());
    _zoomLabel->setText(QString::asprintf("%.1f%%", double(_zoomSlider->value())));
}

void DIDizeZoziDocument::scrollToSelection()
{
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!mainView() || !layer || layer->selection().isEmpty())
        return;
    QRectF bounds;
    for (const VRObjectRef &object : layer->selection())
        bounds = bounds.united(object->bounds());
    // The middle of the selection comes to the middle of the window.
    mainView()->scrollPointToCentre(bounds.center());
}

void DIDizeZoziDocument::undoRedoChangedNotification(const Notification &notification)
{
    // Only this document's own undo manager counts; the edited state itself follows that
    // manager's clean point (kept by the drawing document), so every recorded step counts,
    // whatever class of task recorded it.
    if (notification.userInfo.value(QStringLiteral("UndoManager")).value<VRUndoManager *>()
        != undoManager())
        return;
    if (isLoadingFromNib())
        return;
    // A change, undo or redo may have moved or resized the selected objects.
    if (auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        layer && _infoLabel && layer->selection().size() >= 2)
        showSelectionBounds(*layer);
    // Schedules the autosave and marks the window whatever task class recorded the step.
    noteEditedStateChanged();
    updateTitle();
    updateUndoRedoMatrix();
}

void DIDizeZoziDocument::didUndo(const Notification &notification)
{
    if (notification.object != undoManager())
        return;
    noteEditedStateChanged();
    updateTitle();
    updateUndoRedoMatrix();
}

QntNotationPalette *DIDizeZoziDocument::notationPalette() const
{
    return m_notationPalette;
}

void DIDizeZoziDocument::loadNotationElements()
{
    if (!_elementMatrixScrollView)
        return;
    if (!m_notationPalette) {
        m_notationPalette = new QntNotationPalette(this);
        m_notationPalette->installInScrollArea(_elementMatrixScrollView);
    }
    m_notationPalette->loadNotationElements();
}

void DIDizeZoziDocument::showOverlayMessage(const QString &message)
{
    if (!_overlayController || !mainView())
        return;
    _overlayController->endOverlay();
    _overlayController->beginOverlayToView(_scrollView, message, 4.0, QSizeF(200, 50));
}
