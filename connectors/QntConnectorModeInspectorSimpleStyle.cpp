// QntConnectorModeInspector: the simple-style connector toolbar of customizable notations: line
// colour, width, shadow, arrowhead kinds, dash, line cap and routing of the connector's shaft.
#include "connectors/QntConnectorModeInspector.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntTextFieldCell.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorStylizedPath.h"
#include "framework/model/VRDrawing.h"
#include "framework/styles/QntConnectorStyle.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/ColorPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
// Upper limit on widths applied from the slider and the text box. For example, a typed 1500
// becomes 1000.
constexpr double kMaxConnectorWidth = 1000.0;

// Returns the last renderer of class R, or null when none exists. Every simple-style edit goes
// through this, so a style with several strokes has only its last one changed.
template <class R> R *lastRendererOf(VRStyle &style)
{
    const auto found = style.renderersOfClass(R::staticClass());
    return found.isEmpty() ? nullptr : static_cast<R *>(found.last().get());
}

// Cap 1 draws round, 2 square, and any other value butt. The white line is 8 wide and ends at
// x=26, marked by the thin vertical line. A butt cap stops at the mark, while round and square
// caps run 4 pixels past it.
QIcon lineCapIcon(int cap)
{
    QPixmap pixmap(36, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 8);
    pen.setCapStyle(cap == 1 ? Qt::RoundCap : cap == 2 ? Qt::SquareCap : Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(QPointF(8, 10), QPointF(26, 10));
    p.setPen(QPen(QColor(250, 210, 90), 1));
    p.drawLine(QPointF(26, 2), QPointF(26, 18));
    return QIcon(pixmap);
}
} // namespace

const QntConnectorModeInspector::ConnectorSimpleStyleControls &
QntConnectorModeInspector::connectorSimpleStyleControls()
{
    // The view pointer is assigned only at the end of building, so it doubles as the built-once
    // flag.
    if (!_viewConnectorSimpleStyleHorizontal)
        buildConnectorSimpleStyleView();
    return m_connectorSimple;
}

void QntConnectorModeInspector::buildConnectorSimpleStyleView()
{
    QGridLayout *grid = nullptr;
    QntEscapedView *view = makeStyleView(QStringLiteral("connectorSimpleStyleView"), grid);
    ConnectorSimpleStyleControls &c = m_connectorSimple;
    const auto combo = [view](const QString &name) {
        auto *box = new QComboBox(view);
        box->setObjectName(name);
        return box;
    };

    c.colorWell = QntColorWell::create(view, QStringLiteral("simpleStyleColorWell"));
    c.shadowCheckbox = new QCheckBox(tr("Shadow"), view);
    c.shadowCheckbox->setObjectName(QStringLiteral("simpleStyleShadowCheckbox"));
    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(c.colorWell);
    colourRow->addStretch(1);
    colourRow->addWidget(c.shadowCheckbox);
    grid->addWidget(new QLabel(tr("Colour"), view), 0, 0);
    grid->addLayout(colourRow, 0, 1, 1, 3);

    // The slider starts at 0–20. Populating raises its maximum to fit a wider stroke.
    c.widthSlider =
        QntDoubleSlider::create(view, QStringLiteral("simpleStyleWidthSlider"), 0.0, 20.0);
    c.widthTextbox = QntTextFieldCell::numberField(view, QStringLiteral("simpleStyleWidthTextbox"));
    c.widthLabel = new QLabel(QStringLiteral("pt"), view);
    grid->addWidget(new QLabel(tr("Width"), view), 1, 0);
    grid->addWidget(c.widthSlider, 1, 1);
    grid->addWidget(c.widthTextbox, 1, 2);
    grid->addWidget(c.widthLabel, 1, 3);

    c.startArrowheadsPopUpButton = combo(QStringLiteral("simpleStyleStartArrowheadsPopUpButton"));
    c.endArrowheadsPopUpButton = combo(QStringLiteral("simpleStyleEndArrowheadsPopUpButton"));
    for (QComboBox *box : {c.startArrowheadsPopUpButton, c.endArrowheadsPopUpButton})
        box->setIconSize(QSize(36, 16));
    auto *arrowRow = new QHBoxLayout;
    arrowRow->addWidget(c.startArrowheadsPopUpButton);
    arrowRow->addWidget(c.endArrowheadsPopUpButton);
    grid->addWidget(new QLabel(tr("Arrows"), view), 2, 0);
    grid->addLayout(arrowRow, 2, 1, 1, 3);

    c.strokeDashPopUpButton = combo(QStringLiteral("simpleStyleStrokeDashPopUpButton"));
    c.strokeDashPopUpButton->setIconSize(QSize(80, 12));
    grid->addWidget(new QLabel(tr("Line"), view), 3, 0);
    grid->addWidget(c.strokeDashPopUpButton, 3, 1, 1, 3);

    auto *capRow = new QHBoxLayout;
    capRow->setSpacing(2);
    const QStringList capNames{tr("Butt cap"), tr("Round cap"), tr("Square cap")};
    // Segment index cap is passed straight to the cap action, so the order matters. It must match
    // the line-cap values stroke->lineCapStyle() reports, 0 to 2.
    for (int cap = 0; cap < 3; ++cap) {
        auto *segment = new QntButtonCell(view);
        segment->setObjectName(QStringLiteral("lineCap%1").arg(cap));
        segment->setToolTip(capNames.at(cap));
        segment->setIcon(lineCapIcon(cap));
        segment->setIconSize(QSize(36, 20));
        segment->setFixedSize(44, 26);
        segment->setCheckable(true);
        segment->setBordered(true);
        capRow->addWidget(segment);
        c.lineCapSelector.append(segment);
        connect(segment, &QAbstractButton::clicked, this,
                [this, cap] { simpleStyleStrokeLineCapStyleAction(cap); });
    }
    capRow->addStretch(1);
    grid->addWidget(new QLabel(tr("Cap"), view), 4, 0);
    grid->addLayout(capRow, 4, 1, 1, 3);

    c.connectorTypePopupButton = combo(QStringLiteral("simpleStyleConnectorTypePopupButton"));
    addRoutingItems(c.connectorTypePopupButton);
    grid->addWidget(new QLabel(tr("Routing"), view), 5, 0);
    grid->addWidget(c.connectorTypePopupButton, 5, 1, 1, 3);
    grid->addWidget(makeDefaultsPopUp(view), 6, 0, 1, 4, Qt::AlignLeft);

    connect(c.colorWell, &QntColorWell::colorChanged, this,
            [this] { simpleStyleColorWellAction(); });
    connect(c.shadowCheckbox, &QCheckBox::clicked, this,
            [this] { simpleStyleShadowCheckboxAction(); });
    // Setting the slider while populating also emits doubleValueChanged. m_filling stops that from
    // writing the value back to the connectors.
    connect(c.widthSlider, &QntDoubleSlider::doubleValueChanged, this, [this] {
        if (!m_filling)
            simpleStyleWidthSliderAction();
    });
    // Press and release bracket a drag as one continuous change.
    connect(c.widthSlider, &QSlider::sliderPressed, this, [this] { beginContinuousChange(); });
    connect(c.widthSlider, &QSlider::sliderReleased, this, [this] { endContinuousChange(); });
    // editingFinished also fires when focus just leaves. The modified flag keeps unchanged text
    // from being applied again.
    connect(c.widthTextbox, &QLineEdit::editingFinished, this, [this] {
        if (!m_connectorSimple.widthTextbox->isModified())
            return;
        m_connectorSimple.widthTextbox->setModified(false);
        simpleStyleWidthTextboxAction();
    });
    // activated fires only on user choice. Programmatic selection in populate does not apply
    // anything.
    connect(c.startArrowheadsPopUpButton, &QComboBox::activated, this,
            [this] { simpleStyleStartArrowheadsMenuItemAction(); });
    connect(c.endArrowheadsPopUpButton, &QComboBox::activated, this,
            [this] { simpleStyleEndArrowheadsMenuItemAction(); });
    connect(c.strokeDashPopUpButton, &QComboBox::activated, this,
            [this] { simpleStyleStrokeDashMenuItemAction(); });
    connect(c.connectorTypePopupButton, &QComboBox::activated, this,
            [this] { changeConnectorTypeAction(m_connectorSimple.connectorTypePopupButton); });
    _viewConnectorSimpleStyleHorizontal = view;
}

void QntConnectorModeInspector::createConnectorSimpleStyleToolbar(QntButtonMatrix *sender)
{
    // Only one attached simple-style window exists at a time. A second request while one is open
    // does nothing.
    if (_attachedConnectorSimpleStyleWindow || !sender)
        return;
    connectorSimpleStyleControls();
    populateConnectorSimpleStyleToolbar();
    openToolbar(sender, _viewConnectorSimpleStyleHorizontal, _attachedConnectorSimpleStyleWindow,
                QStringLiteral("connectorSimpleStyleWindow"));
}

void QntConnectorModeInspector::closeAttachedConnectorSimpleStyleWindow()
{
    if (!_attachedConnectorSimpleStyleWindow)
        return;
    // Closes any slider drag still in progress before the window goes away.
    endContinuousChange();
    if (m_connectorSimple.colorWell)
        m_connectorSimple.colorWell->deactivate();
    if (_viewConnectorSimpleStyleHorizontal) {
        _viewConnectorSimpleStyleHorizontal->hide();
        // The view is detached so deleting the window does not delete it. The same view is
        // reattached the next time the toolbar opens.
        _viewConnectorSimpleStyleHorizontal->setParent(nullptr);
    }
    _attachedConnectorSimpleStyleWindow->hide();
    _attachedConnectorSimpleStyleWindow->deleteLater();
    _attachedConnectorSimpleStyleWindow = nullptr;
    ColorPanel::sharedColorPanel().orderOut();
}

void QntConnectorModeInspector::populateConnectorSimpleStyleToolbar()
{
    connectorSimpleStyleControls();
    ConnectorSimpleStyleControls &c = m_connectorSimple;
    populateMenuWithDashes(c.strokeDashPopUpButton);
    // A customizable connector is drawn by its own line: the skin bodies are not offered.
    for (int i = c.strokeDashPopUpButton->count() - 1; i >= 0; --i) {
        const QVariant tag = c.strokeDashPopUpButton->itemData(i);
        if (!tag.isValid() || tag.toInt() >= kFirstThickLineTag)
            c.strokeDashPopUpButton->removeItem(i);
    }
    updateMenuWithDashes(c.strokeDashPopUpButton);
    populateMenuWithArrowheads(c.startArrowheadsPopUpButton);
    populateMenuWithArrowheads(c.endArrowheadsPopUpButton);
    // Outside selection mode 1, every control is enabled again. In mode 1 their enabled state is
    // left as it is.
    if (multipleSelectionMode() != 1) {
        for (QWidget *w :
             {static_cast<QWidget *>(c.startArrowheadsPopUpButton),
              static_cast<QWidget *>(c.endArrowheadsPopUpButton),
              static_cast<QWidget *>(c.colorWell), static_cast<QWidget *>(c.widthSlider),
              static_cast<QWidget *>(c.widthTextbox), static_cast<QWidget *>(c.shadowCheckbox)})
            w->setEnabled(true);
    }
    const std::shared_ptr<QntConnector> connector = contextConnector();
    if (!connector)
        return;
    // The last applied adornment is set to the connector's own ID, and the arrowhead ids are
    // cleared.
    setLastAppliedAdornmentId(connector->ID());
    setLastAppliedStartArrowheadId(QString());
    setLastAppliedEndArrowheadId(QString());
    const VRStyleRef shaft = connector->shaftStyle();
    if (!shaft)
        return;
    // While m_filling is set, slider signals from the values set below are ignored.
    m_filling = true;
    const QColor colour = shaft->hasStroke() ? shaft->strokeColour() : QColor();
    c.colorWell->setColor(colour.isValid() ? colour : QColor(Qt::gray));
    const double width = shaft->strokeWidth();
    // The maximum is raised before the value is set, so a width over 20 is not clamped. For
    // example, width 35 gives a range of 0–35.
    c.widthSlider->setMaxValue(std::max(20.0, width));
    c.widthSlider->setDoubleValue(width);
    VRDrawing *drawing = currentDrawing();
    // The text box shows the width in the drawing's units, while the slider holds the base value.
    c.widthTextbox->setText(formattedNumber(drawing ? drawing->convertLength(width) : width));
    c.widthTextbox->setModified(false);
    c.widthLabel->setText(drawing ? drawing->abbreviatedDrawingUnits() : QStringLiteral("pt"));
    const VRStroke *stroke = shaft->stroke();
    c.shadowCheckbox->setChecked(stroke && stroke->shadow().has_value());
    if (VRArrowStroke *arrows = lastRendererOf<VRArrowStroke>(*shaft)) {
        // selectRoutingTag picks the item whose data equals the arrow kind. It is reused here for
        // arrowheads.
        selectRoutingTag(c.startArrowheadsPopUpButton, arrows->arrowHeadAtStart());
        selectRoutingTag(c.endArrowheadsPopUpButton, arrows->arrowHeadAtEnd());
    }
    const int cap = stroke ? stroke->lineCapStyle() : 0;
    for (int i = 0; i < c.lineCapSelector.size(); ++i)
        c.lineCapSelector.at(i)->setChecked(i == cap);
    selectRoutingTag(c.connectorTypePopupButton, routingTagForConnector(*connector));
    m_filling = false;
}

void QntConnectorModeInspector::editShaftStyle(const std::function<bool(VRStyle &)> &change)
{
    const VRObjectRef remembered = _contextPath;
    // Selection mode 1 edits thin connectors, and any other mode edits plain ones.
    const ConnectorKind kind = multipleSelectionMode() == 1 ? ConnectorKind::kThinConnectors
                                                            : ConnectorKind::kPlainConnectors;
    // Every connector's change is one undo step together.
    const QPointer<VRUndoManager> undo = currentUndoManager();
    if (undo)
        undo->beginUndoGrouping();
    for (const VRObjectRef &object : connectorsInSelectionOfKind(kind)) {
        if (!object || !object->isKindOf<QntConnector>())
            continue;
        auto *connector = static_cast<QntConnector *>(object.get());
        setContextObject(object);
        connector->changeShaftStyle(change);
        connector->notifyVisualChange();
    }
    if (undo)
        undo->endUndoGrouping();
    // The loop moved the context object, so the saved one is put back.
    setContextObject(remembered);
    redisplayToolColumnLater();
}

void QntConnectorModeInspector::simpleStyleColorWellAction()
{
    const QColor colour = m_connectorSimple.colorWell->color();
    editShaftStyle([colour](VRStyle &style) {
        VRStroke *stroke = lastRendererOf<VRStroke>(style);
        // A style without a stroke is not changed, and false is returned.
        if (!stroke)
            return false;
        stroke->setColour(colour);
        return true;
    });
}

void QntConnectorModeInspector::simpleStyleSetWidth(double width)
{
    // NaN, infinite and negative widths are ignored.
    if (!std::isfinite(width) || width < 0)
        return;
    width = std::min(width, kMaxConnectorWidth);
    editShaftStyle([width](VRStyle &style) {
        VRStroke *stroke = lastRendererOf<VRStroke>(style);
        if (!stroke)
            return false;
        stroke->setWidth(width);
        return true;
    });
}

void QntConnectorModeInspector::simpleStyleWidthSliderAction()
{
    ConnectorSimpleStyleControls &c = m_connectorSimple;
    const double width = c.widthSlider->doubleValue();
    simpleStyleSetWidth(width);
    VRDrawing *drawing = currentDrawing();
    // Only the text box is refreshed, so the slider's own value is not fed back.
    c.widthTextbox->setText(formattedNumber(drawing ? drawing->convertLength(width) : width));
}

void QntConnectorModeInspector::simpleStyleWidthTextboxAction()
{
    ConnectorSimpleStyleControls &c = m_connectorSimple;
    VRDrawing *drawing = currentDrawing();
    const double previous = c.widthSlider->doubleValue();
    const double shown = drawing ? drawing->convertLength(previous) : previous;
    // The typed text is read against the value currently shown in drawing units, then converted
    // back to base units below.
    const std::optional<double> typed = numberFromField(c.widthTextbox, shown);
    if (!typed)
        return;
    double width = drawing ? drawing->convertLengthFromDrawingToBase(*typed) : *typed;
    // A negative result puts back the shown value instead of applying it.
    if (width < 0) {
        c.widthTextbox->setText(formattedNumber(shown));
        return;
    }
    width = std::min(width, kMaxConnectorWidth);
    // The slider's range grows to hold a typed width above its maximum. For example, 30 pt raises
    // a 0–20 slider to 0–30.
    if (width > c.widthSlider->maxValue())
        c.widthSlider->setMaxValue(width);
    simpleStyleSetWidth(width);
    // m_filling stops the slider's change signal from applying the same width a second time.
    m_filling = true;
    c.widthSlider->setDoubleValue(width);
    m_filling = false;
}

void QntConnectorModeInspector::simpleStyleShadowCheckboxAction()
{
    const bool on = m_connectorSimple.shadowCheckbox->isChecked();
    editShaftStyle([on](VRStyle &style) {
        VRStroke *stroke = lastRendererOf<VRStroke>(style);
        if (!stroke)
            return false;
        // Turning the shadow on sets VRStyle's default shadow; turning it off clears it.
        stroke->setShadow(on ? std::optional<VRShadow>(VRStyle::defaultShadow()) : std::nullopt);
        return true;
    });
}

void QntConnectorModeInspector::simpleStyleStartArrowheadsMenuItemAction()
{
    // currentData() reads Qt::UserRole, the item's arrow kind.
    const int kind = m_connectorSimple.startArrowheadsPopUpButton->currentData().toInt();
    editShaftStyle([kind](VRStyle &style) {
        VRArrowStroke *arrows = lastRendererOf<VRArrowStroke>(style);
        if (!arrows)
            return false;
        arrows->setArrowHeadAtStart(kind);
        return true;
    });
}

void QntConnectorModeInspector::simpleStyleEndArrowheadsMenuItemAction()
{
    const int kind = m_connectorSimple.endArrowheadsPopUpButton->currentData().toInt();
    editShaftStyle([kind](VRStyle &style) {
        VRArrowStroke *arrows = lastRendererOf<VRArrowStroke>(style);
        if (!arrows)
            return false;
        arrows->setArrowHeadAtEnd(kind);
        return true;
    });
}

void QntConnectorModeInspector::simpleStyleStrokeDashMenuItemAction()
{
    strokeDashMenuAction(m_connectorSimple.strokeDashPopUpButton);
}

void QntConnectorModeInspector::simpleStyleStrokeLineCapStyleAction(int cap)
{
    ConnectorSimpleStyleControls &c = m_connectorSimple;
    // Only the clicked segment stays checked, which makes the three buttons behave as one choice.
    for (int i = 0; i < c.lineCapSelector.size(); ++i)
        c.lineCapSelector.at(i)->setChecked(i == cap);
    editShaftStyle([cap](VRStyle &style) {
        VRStroke *stroke = lastRendererOf<VRStroke>(style);
        if (!stroke)
            return false;
        stroke->setLineCapStyle(cap);
        return true;
    });
}
