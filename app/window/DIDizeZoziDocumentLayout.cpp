// DIDizeZoziDocument: the Layout and Smart Connectors sections of the inspector column.
#include "app/window/DIDizeZoziDocument.h"

#include "app/window/OXOverlayController.h"
#include "app/window/OXOverlayView.h"
#include "app/window/OXOverlayWindow.h"

#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/routing/VRAutomaticLayout.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/routing/VRRouteFinder.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/VRDrawingView.h"
#include "platform/BackgroundWork.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QScrollArea>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <optional>

// Metadata key that marks the paths computeShortestRoute adds, so that the next run can find and
// remove them.
const QString DIDizeZoziDocument::kShortestRouteKey = QStringLiteral("ShortestRoute");

namespace {

// Node count at or above which a layout runs on a worker thread behind a progress sheet. It is one
// value for the whole process, shared by every document.
int g_layoutProgressThreshold = 200;
// Placement computations started and not yet finished. A cancelled computation still counts until
// its thread returns.
std::atomic<int> g_runningComputations{0};

// A number typed in the user's locale or with a point.
std::optional<double> numberFromText(const QString &text)
{
    // The user's locale is tried first so that its decimal separator is honoured; if that parse
    // fails, the C locale accepts a point. Empty or blank text fails both and gives nullopt, and
    // so do infinities and NaN.
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The work a worker thread shares with the window. The thread may outlive the document, so it
// holds only a copy of the graph: model objects are never touched, nor released, off the main
// thread.
struct LayoutJob {
    // A copy taken on the main thread before the worker starts; the worker reads only this.
    VRAutomaticLayout::Graph graph;
    // Stays empty until computePlacement returns, so the finishing step can tell "no result" from
    // "failed result".
    std::optional<VRResult<VRAutomaticLayout::Placement>> result;
    // Set on the main thread when the user cancels; the finishing step reads it and then drops the
    // result.
    std::atomic<bool> cancelled{false};
};

} // namespace

void DIDizeZoziDocument::showLayoutMessage(const QString &message)
{
    // Without a controller, a main view and a scroll view, the message is dropped silently.
    if (!_overlayController || !mainView() || !_scrollView)
        return;
    // The overlay's standard 200 points hold only a few words of its 24-pixel text.
    QFont font;
    font.setPixelSize(24);
    // Text advance plus 48 for padding, but never under 200: a message measuring 300 pixels gets a
    // width of 348.
    const double width = std::max(200.0, QFontMetricsF(font).horizontalAdvance(message) + 48.0);
    // Ends whatever overlay is up, so a new message replaces the old one at once.
    _overlayController->endOverlay();
    _overlayController->beginOverlayToView(_scrollView, message, 4.0, QSizeF(width, 50));
    // The message goes after a while unless another one took its place.
    QPointer<OXOverlayController> overlay(_overlayController);
    QTimer::singleShot(kLayoutMessageDuration, this, [overlay, message] {
        if (overlay && overlay->isOverlay() && overlay->overlayWindow()
            && overlay->overlayWindow()->overlayView()->label() == message)
            overlay->endOverlay();
    });
}

void DIDizeZoziDocument::setLayoutProgressThreshold(int nodes)
{
    // Zero or a negative value becomes 1, so every non-empty layout then takes the progress path.
    g_layoutProgressThreshold = std::max(1, nodes);
}

int DIDizeZoziDocument::layoutProgressThreshold()
{
    return g_layoutProgressThreshold;
}

int DIDizeZoziDocument::runningLayoutComputations()
{
    return g_runningComputations;
}

void DIDizeZoziDocument::showLayoutParameters()
{
    // Fills the fields from the active object layer's stored parameters, as resolved by
    // parametersFrom.
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!layer || !_vertexDistanceTextfield)
        return;
    // Unset or unusable values show what the layout will use; the offset keeps its fraction,
    // so that pressing Layout never truncates it.
    const VRAutomaticLayout::Parameters p =
        VRAutomaticLayout::parametersFrom(layer->layoutParams());
    _vertexDistanceTextfield->setText(QString::number(p.vertexDistance));
    _layerDistanceTextfield->setText(QString::number(p.layerDistance));
    _layoutOffsetTextfield->setText(QString::number(p.layoutOffset));
    // Looks the combo entry up by its data. If no entry carries that value, findData gives -1 and
    // the first entry is selected.
    const int index = _edgeRoutingType->findData(int(p.edgeRouting));
    _edgeRoutingType->setCurrentIndex(std::max(0, index));
}

void DIDizeZoziDocument::connectLayoutControls()
{
    // The two conditions are opposite: an edited field lays out when its editing finishes, an
    // unedited one only on Return. storeLayoutField clears the modified flag each time it runs.
    const auto onField = [this](QLineEdit *field, void (DIDizeZoziDocument::*action)()) {
        // Leaving a field that was not edited lays nothing out; Return always does.
        connect(field, &QLineEdit::editingFinished, this, [this, field, action] {
            if (field->isModified())
                (this->*action)();
        });
        connect(field, &QLineEdit::returnPressed, this, [this, field, action] {
            if (!field->isModified())
                (this->*action)();
        });
    };
    onField(_vertexDistanceTextfield, &DIDizeZoziDocument::vertexDistanceAction);
    onField(_layerDistanceTextfield, &DIDizeZoziDocument::layerDistanceAction);
    onField(_layoutOffsetTextfield, &DIDizeZoziDocument::offsetDistanceAction);
    // activated comes only from a choice the user makes, so setCurrentIndex in
    // showLayoutParameters starts no layout.
    connect(_edgeRoutingType, &QComboBox::activated, this, [this] { edgeRoutingAction(); });
}

void DIDizeZoziDocument::addLayoutMenuItems(QMenu *menu)
{
    if (!menu)
        return;
    menu->addSeparator();
    QAction *layout =
        menu->addAction(tr("Automatic La&yout"), this, &DIDizeZoziDocument::layoutAction);
    layout->setObjectName(QStringLiteral("automaticLayoutAction"));
    layout->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    menu->addAction(tr("&Timeline Layout"), this, &DIDizeZoziDocument::timelineAction)
        ->setObjectName(QStringLiteral("timelineLayoutAction"));
    menu->addAction(tr("Compute Shortest &Route"), this, [this] { computeShortestRoute(); })
        ->setObjectName(QStringLiteral("computeShortestRouteAction"));
}

// Returns the nearest-neighbour and simulated-annealing lengths, in that order. Without an object
// owner layer it returns a zero pair and changes nothing.
QPair<double, double> DIDizeZoziDocument::computeShortestRoute()
{
    auto *layer = drawing()->activeLayerOfClass<VRObjectOwnerLayer>();
    if (!layer)
        return {};
    VRUndoManager *um = undoManager();
    // Removing earlier routes and adding new ones records no undo steps.
    if (um)
        um->disableUndoRegistration();
    VRObjectList previous, objects;
    // Paths from an earlier run are kept out of the route and removed, so a route never runs
    // through a previous result.
    for (const VRObjectRef &o : layer->objects())
        (o->hasMetadataForKey(kShortestRouteKey) ? previous : objects).append(o);
    if (!previous.isEmpty())
        layer->removeObjectsInArray(previous);
    VRRouteFinder finder = VRRouteFinder::routeFinderWithObjects(objects);
    double lengths[2] = {0, 0};
    // One finder runs both algorithms in turn; index 0 of lengths holds nearest neighbour and
    // index 1 simulated annealing.
    for (int algorithm : {VRRouteFinder::kNearestNeighbour, VRRouteFinder::kSimulatedAnnealing}) {
        finder.shortestRoute(algorithm);
        lengths[algorithm == VRRouteFinder::kNearestNeighbour ? 0 : 1] = finder.pathLength();
        // With fewer than two objects the length is still recorded but no path is drawn.
        if (objects.size() < 2)
            continue;
        VRObjectRef path = VRDrawablePath::drawablePathWithBezierPath(finder.routePath());
        const QColor colour =
            algorithm == VRRouteFinder::kSimulatedAnnealing ? QColor(Qt::red) : QColor(Qt::magenta);
        // Invalid fill colour, a 3-wide stroke: magenta for nearest neighbour, red for annealing.
        path->setStyle(VRStyle::styleWithFillColour(QColor(), colour, 3));
        // Stores the algorithm as the marker value, which the next run looks for to remove this
        // path.
        path->setMetadataObject(algorithm, kShortestRouteKey);
        layer->addObject(path);
    }
    if (um)
        um->enableUndoRegistration();
    qInfo("path lengths: NN = %f; SA = %f; diff = %f", lengths[0], lengths[1],
          lengths[0] - lengths[1]);
    return {lengths[0], lengths[1]};
}

void DIDizeZoziDocument::connectSmartConnectorsControls()
{
    // Each control first stores its value in the document and then the action pushes it to the
    // router and the drawing; the action reads the stored field, so the order matters.
    connect(m_bufferDistanceField, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        setShapeBufferDistance(value);
        shapeBufferDistanceAction();
    });
    connect(m_segmentPenaltyField, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        setSegmentPenalty(value);
        segmentPenaltyAction();
    });
    connect(m_nudgeCheckBox, &QCheckBox::toggled, this, [this](bool checked) {
        setNudgeOrthogonalSegments(checked);
        nudgeOrthogonalSegmentsAction();
    });
}

// Returns false without a field or a layer, or when the value is refused. It returns true when the
// value is accepted, even if it equals the stored one.
bool DIDizeZoziDocument::storeLayoutField(QLineEdit *field, const QString &key, bool zeroAllowed)
{
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!field || !layer)
        return false;
    // Cleared first, so leaving the field after a refusal or a store does not run the action
    // again.
    field->setModified(false);
    const std::optional<double> value = numberFromText(field->text());
    const bool tooLarge = value && *value > VRAutomaticLayout::kMaximumDistance;
    // Distances must be above 0; the offset (zeroAllowed) may be 0. Typing "0" as the vertex
    // distance is refused, the field shows the stored value again and the message asks for a value
    // above 0.
    const bool accepted = value && !tooLarge && (zeroAllowed ? *value >= 0 : *value > 0);
    if (!accepted) {
        // A refused value would collapse the diagram onto one spot: the stored one stays.
        const VRAutomaticLayout::Parameters stored =
            VRAutomaticLayout::parametersFrom(layer->layoutParams());
        // Any key other than the two distance keys is treated as the offset.
        const double shown = key == VRAutomaticLayout::kVertexDistanceKey  ? stored.vertexDistance
                             : key == VRAutomaticLayout::kLayerDistanceKey ? stored.layerDistance
                                                                           : stored.layoutOffset;
        field->setText(QString::number(shown));
        // Too large a value would throw the diagram off any page a drawing can have.
        const QString largest = QString::number(VRAutomaticLayout::kMaximumDistance);
        if (tooLarge)
            showLayoutMessage(zeroAllowed ? tr("The offset must be at most %1").arg(largest)
                                          : tr("Distances must be at most %1").arg(largest));
        else
            showLayoutMessage(zeroAllowed ? tr("The offset must be 0 or more")
                                          : tr("Distances must be above 0"));
        return false;
    }
    // The values are kept with the drawing: a new one makes the document edited. An unset
    // value stands for the default the field showed.
    const VRAutomaticLayout::Parameters effective =
        VRAutomaticLayout::parametersFrom(layer->layoutParams());
    const double current = key == VRAutomaticLayout::kVertexDistanceKey  ? effective.vertexDistance
                           : key == VRAutomaticLayout::kLayerDistanceKey ? effective.layerDistance
                                                                         : effective.layoutOffset;
    // Compared with the effective value, so typing the value an unset key already resolves to
    // stores nothing and leaves the document unedited.
    if (current != *value) {
        layer->layoutParams().insert(key, *value);
        updateChangeCount(ChangeType::Done);
    }
    return true;
}

void DIDizeZoziDocument::storeEdgeRouting()
{
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!layer || !_edgeRoutingType)
        return;
    // Stores the selected index; with no selection (-1) it stores 0. It writes, and marks the
    // document edited, only when this differs from the effective routing.
    const qlonglong routing = std::max(0, _edgeRoutingType->currentIndex());
    if (qlonglong(VRAutomaticLayout::parametersFrom(layer->layoutParams()).edgeRouting) == routing)
        return;
    layer->layoutParams().insert(VRAutomaticLayout::kEdgeRoutingKey, routing);
    updateChangeCount(ChangeType::Done);
}

void DIDizeZoziDocument::vertexDistanceAction()
{
    // The layout runs only when the value was accepted.
    if (storeLayoutField(_vertexDistanceTextfield, VRAutomaticLayout::kVertexDistanceKey, false))
        layOutActiveLayer();
}

void DIDizeZoziDocument::layerDistanceAction()
{
    if (storeLayoutField(_layerDistanceTextfield, VRAutomaticLayout::kLayerDistanceKey, false))
        layOutActiveLayer();
}

void DIDizeZoziDocument::offsetDistanceAction()
{
    if (storeLayoutField(_layoutOffsetTextfield, VRAutomaticLayout::kLayoutOffsetKey, true))
        layOutActiveLayer();
}

void DIDizeZoziDocument::edgeRoutingAction()
{
    storeEdgeRouting();
    // Unlike the fields, routing is always stored and laid out.
    layOutActiveLayer();
}

void DIDizeZoziDocument::layoutAction()
{
    // All four values as the single actions store them; any refused value stops the layout.
    const bool vertex =
        storeLayoutField(_vertexDistanceTextfield, VRAutomaticLayout::kVertexDistanceKey, false);
    const bool layer =
        storeLayoutField(_layerDistanceTextfield, VRAutomaticLayout::kLayerDistanceKey, false);
    const bool offset =
        storeLayoutField(_layoutOffsetTextfield, VRAutomaticLayout::kLayoutOffsetKey, true);
    storeEdgeRouting();
    if (vertex && layer && offset)
        layOutActiveLayer();
}

void DIDizeZoziDocument::layOutActiveLayer()
{
    // A layout running behind the progress sheet blocks a second one until it finishes or is
    // cancelled.
    if (m_layoutRunning)
        return;
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!layer)
        return;
    // Shared because the finishing step queued by runLayoutWithProgress must keep the layout alive
    // after this method returns.
    auto layout = std::make_shared<VRAutomaticLayout>(*layer);
    switch (layout->emptiness()) {
    case VRAutomaticLayout::Emptiness::NoElements:
        showLayoutMessage(tr("Nothing to lay out"));
        return;
    case VRAutomaticLayout::Emptiness::NoConnectors:
        showLayoutMessage(tr("No connectors to lay out"));
        return;
    case VRAutomaticLayout::Emptiness::None: break;
    }
    // With the default threshold of 200, a 199-node graph is computed here on the main thread and
    // a 200-node one in the background; without a window, every layout is computed here.
    if (layout->nodeCount() >= g_layoutProgressThreshold && window()) {
        runLayoutWithProgress(std::move(layout));
        return;
    }
    const VRResult<void> computed = layout->compute();
    if (!computed) {
        QMessageBox::warning(windowForSheet(), tr("Layout failed"), computed.errorMessage());
        return;
    }
    finishLayout(*layout);
}

void DIDizeZoziDocument::runLayoutWithProgress(std::shared_ptr<VRAutomaticLayout> layout)
{
    m_layoutRunning = true;
    auto job = std::make_shared<LayoutJob>();
    // The worker sees only this copy of the graph, never the layout or the model.
    job->graph = layout->graph();
    // A range of 0 to 0 shows a busy indicator rather than a percentage.
    auto *progress = new QProgressDialog(tr("Laying out %1 elements…").arg(layout->nodeCount()),
                                         tr("Cancel"), 0, 0, windowForSheet());
    progress->setObjectName(QStringLiteral("layoutProgress"));
    progress->setWindowTitle(tr("Automatic Layout"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // The sheet stays up until this code deletes it, through the routing step too.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // Cancelling clears m_layoutRunning at once, so a new layout may start while the old
    // computation still runs; that result is then ignored.
    connect(progress, &QProgressDialog::canceled, this, [this, job, progress] {
        job->cancelled = true;
        m_layoutRunning = false;
        progress->deleteLater();
        showLayoutMessage(tr("Layout cancelled"));
    });
    const QPointer<DIDizeZoziDocument> self(this);
    // Runs on the main thread. The document may be gone by then, hence the guarded pointer.
    const std::function<void()> finished = [self, job, layout, progress] {
        if (!self || job->cancelled)
            return;
        self->m_layoutRunning = false;
        // An empty result also counts as failure and shows the warning with an empty message.
        if (!job->result || !*job->result) {
            progress->deleteLater();
            QMessageBox::warning(self->windowForSheet(), tr("Layout failed"),
                                 job->result ? job->result->errorMessage() : QString());
            return;
        }
        progress->setLabelText(tr("Routing connectors…"));
        // Routing after placement cannot be cancelled, so the button goes.
        progress->setCancelButton(nullptr);
        layout->setPlacement(std::move(job->result->value()));
        self->finishLayout(*layout);
        progress->deleteLater();
    };
    progress->show();
    // Graphviz cannot be interrupted: a cancelled computation finishes unseen and is dropped.
    ++g_runningComputations;
    const auto compute = [job] {
        job->result = VRAutomaticLayout::computePlacement(job->graph);
        --g_runningComputations;
    };
    // The worker posts finished to the application object, which lives on the main thread, so
    // finished never runs off it.
    const bool begun = BackgroundWork::startDetached([compute, finished] {
        compute();
        QMetaObject::invokeMethod(qApp, finished, Qt::QueuedConnection);
    });
    if (!begun) {
        // No thread to spare: laid out here, the progress sheet up meanwhile.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        compute();
        finished();
    }
}

void DIDizeZoziDocument::finishLayout(VRAutomaticLayout &layout)
{
    // Each refusal only shows a message; the drawing is left as it was.
    if (!layout.fitsTheDrawing()) {
        showLayoutMessage(tr("The diagram would not fit a drawing"));
        return;
    }
    // apply fails when the drawing no longer matches the graph that was laid out.
    if (!layout.apply()) {
        showLayoutMessage(tr("The drawing changed meanwhile"));
        return;
    }
    if (VRDrawingView *view = mainView())
        view->update();
    // Reveals the laid-out area on the next event-loop turn, after the view has taken any new
    // size.
    revealWhenLaidOut(layout.laidOutBounds(), false);
}

void DIDizeZoziDocument::shapeBufferDistanceAction()
{
    // The router gets the value first, then the drawing keeps it, and the document is marked
    // edited.
    drawing()->avoidRouter()->setRoutingParameter(VRAvoidRouter::kShapeBufferDistance,
                                                  _shapeBufferDistance);
    drawing()->setShapeBufferDistance(_shapeBufferDistance);
    updateChangeCount(ChangeType::Done);
}

void DIDizeZoziDocument::segmentPenaltyAction()
{
    drawing()->avoidRouter()->setRoutingParameter(VRAvoidRouter::kSegmentPenalty, _segmentPenalty);
    drawing()->setSegmentPenalty(_segmentPenalty);
    updateChangeCount(ChangeType::Done);
}

void DIDizeZoziDocument::nudgeOrthogonalSegmentsAction()
{
    drawing()->avoidRouter()->setRoutingOption(VRAvoidRouter::kNudgeOrthogonalSegments,
                                               _nudgeOrthogonalSegments);
    drawing()->setNudgeOrthogonalSegments(_nudgeOrthogonalSegments);
    // Set to true on every toggle, switching back included.
    drawing()->setWasChangedFromDefaultNudgeOrthogonalSegments(true);
    updateChangeCount(ChangeType::Done);
}
