/*
 * Builds the connector label's text bar: a label-position menu (along, along mirrored, at a
 * point), X and Y offset rows each with a slider, number box and end captions, and Cancel and OK
 * buttons. setupTextAttributesControls fills the bar from the context connector while m_loading is
 * set, which stops the slider handlers from writing values back. User changes go from a slider or
 * box through textSetOffset to every target connector, and into user defaults when several objects
 * are targeted or saving text properties is on. In the along modes the X slider holds a fraction
 * from -0.5 to 0.5 that its box shows multiplied by 100; at a point, both sliders hold offsets
 * bounded by the connector's bounds. OK and Cancel end the connector's editing with true or false
 * and close the bar.
 */
#include "connectors/QntConnectorTextEditor.h"

#include "inspectors/AXScreen.h"
#include "inspectors/QntContextMenu.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntTextFieldCell.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRNumberFormat.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorDoubleText.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/QntContextTextEditorView.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>

#include <cmath>
#include <numbers>

namespace {
// Formats with two digits after the point and no digit grouping.
QString twoDigits(double value)
{
    return vrFormattedNumber(value, 2, VRDigitGrouping::None);
}

// One undo step per drag of a slider.
void groupDrags(QntDoubleSlider *slider, QntConnectorTextEditor *editor)
{
    // Opens an undo group on press, using the connector that is current at that moment.
    QObject::connect(slider, &QSlider::sliderPressed, editor, [editor] {
        if (const auto connector = editor->contextConnector())
            if (VRUndoManager *undo = connector->undoManager())
                undo->beginUndoGrouping();
    });
    // Closes a group only while one is open (grouping level above 0). A release with no matching
    // press does not end a group that something else opened.
    QObject::connect(slider, &QSlider::sliderReleased, editor, [editor] {
        if (const auto connector = editor->contextConnector())
            if (VRUndoManager *undo = connector->undoManager(); undo && undo->groupingLevel() > 0)
                undo->endUndoGrouping();
    });
}
} // namespace

QntConnectorTextEditor::QntConnectorTextEditor(QObject *parent)
    : QntContextTextEditor(QStringLiteral("QntConnectorTextEditor"), parent)
{
    // buildView returns the next free grid row, and row is incremented as each row below is added.
    // Each mode item keeps its mode constant as item data, which selectedMode reads back.
    int row = buildView(QStringLiteral("QntConnectorFontSizeMenu"));
    auto *grid = static_cast<QGridLayout *>(_view->layout());
    QWidget *view = _view;
    view->setStyleSheet(view->styleSheet() + QntEscapedView::darkPopUpStyleSheet());

    m_textLayoutMode = new QComboBox(view);
    m_textLayoutMode->setObjectName(QStringLiteral("textLayoutMode"));
    m_textLayoutMode->addItem(tr("Along the connector"), kAlongMode);
    m_textLayoutMode->addItem(tr("Along the connector, mirrored"), kAlongMirroredMode);
    m_textLayoutMode->addItem(tr("At a point"), kAtPointMode);
    connect(m_textLayoutMode, &QComboBox::activated, this, [this] { textLayoutModeAction(); });
    grid->addWidget(new QLabel(tr("Label position"), view), row, 0);
    grid->addWidget(m_textLayoutMode, row++, 1, 1, 3);

    // Each row puts the caption in column 0, the left label, slider and right label across columns
    // 1 and 2, and the number box in column 3. Every slider's drags are grouped for undo.
    const auto sliderRow = [&](const QString &name, const QString &caption,
                               QntDoubleSlider **slider, QntTextFieldCell **box, QLabel **left,
                               QLabel **right) {
        *slider = new QntDoubleSlider(view);
        (*slider)->setObjectName(name + QStringLiteral("Slider"));
        (*slider)->setMinimumWidth(160);
        *box = QntTextFieldCell::numberField(view, name + QStringLiteral("Textbox"));
        *left = new QLabel(view);
        *right = new QLabel(view);
        auto *line = new QHBoxLayout;
        line->addWidget(*left);
        line->addWidget(*slider, 1);
        line->addWidget(*right);
        grid->addWidget(new QLabel(caption, view), row, 0);
        grid->addLayout(line, row, 1, 1, 2);
        grid->addWidget(*box, row++, 3);
        groupDrags(*slider, this);
    };
    sliderRow(QStringLiteral("textXOffset"), tr("X"), &m_textXOffset, &m_textXOffsetTextbox,
              &m_textXOffsetLeftLabel, &m_textXOffsetRightLabel);
    sliderRow(QStringLiteral("textYOffset"), tr("Y"), &m_textYOffset, &m_textYOffsetTextbox,
              &m_textYOffsetLeftLabel, &m_textYOffsetRightLabel);
    connect(m_textXOffset, &QntDoubleSlider::doubleValueChanged, this,
            [this] { textXOffsetAction(); });
    connect(m_textYOffset, &QntDoubleSlider::doubleValueChanged, this,
            [this] { textYOffsetAction(); });
    // The boxes apply their value only on Return.
    connect(m_textXOffsetTextbox, &QLineEdit::returnPressed, this,
            [this] { textXOffsetTextboxAction(); });
    connect(m_textYOffsetTextbox, &QLineEdit::returnPressed, this,
            [this] { textYOffsetTextboxAction(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    addCancelAndOk(
        buttons, [this] { cancelAction(); }, [this] { okAction(); });
    grid->addLayout(buttons, row++, 0, 1, 4);
}

QntConnectorTextEditor::~QntConnectorTextEditor() = default;

// Hides a context object that is not a connector. Every accessor below then sees null instead of a
// wrong type.
VRObjectRef QntConnectorTextEditor::contextObject() const
{
    return _contextObject && _contextObject->isKindOf<QntConnector>() ? _contextObject
                                                                      : VRObjectRef();
}

std::shared_ptr<QntConnector> QntConnectorTextEditor::contextConnector() const
{
    const VRObjectRef object = contextObject();
    return object ? std::static_pointer_cast<QntConnector>(object) : nullptr;
}

QFont QntConnectorTextEditor::contextObjectFont() const
{
    const auto connector = contextConnector();
    return connector ? connector->font() : QFont();
}

// Picks which side of the point the bar opens on from the angle of the connector's last segment. A
// negative angle is folded into [0, 2π) and expressed in units of π. Example: -π/2 becomes 3π/2,
// so turn is 1.5, which falls in (1.375, 1.625] and gives kRight. That flips to kLeft when p.x +
// 30 + the bar's width passes the screen's right edge. An angle of 0 gives kAbove.
QPointF QntConnectorTextEditor::menuPosition()
{
    const QPointF p =
        _parentModeInspector ? _parentModeInspector->contextMenuPositionOnScreen() : QPointF();
    const auto connector = contextConnector();
    double a = connector ? connector->lastSegmentAngle() : 0.0;
    if (a < 0)
        a = 2 * std::numbers::pi - std::abs(a);
    const double turn = a / std::numbers::pi;
    const QSizeF size = _view ? QSizeF(_view->sizeHint()) : QSizeF();
    const QRectF screen = AXScreen::visibleFrameForPoint(p);
    int side = AXAttachedWindow::kRight;
    // y up: the screen's top edge is the rectangle's bottom().
    if ((turn >= 0 && turn <= 0.375) || (turn > 0.625 && turn <= 1.0)) {
        side = AXAttachedWindow::kAbove;
        if (!screen.isEmpty() && p.y() + 30 + size.height() > screen.bottom())
            side = AXAttachedWindow::kBelow;
    } else if ((turn > 0.375 && turn <= 0.625) || (turn > 1.375 && turn <= 1.625)) {
        side = AXAttachedWindow::kRight;
        if (!screen.isEmpty() && p.x() + 30 + size.width() > screen.right())
            side = AXAttachedWindow::kLeft;
    } else if ((turn > 1.0 && turn <= 1.375) || (turn > 1.625 && turn < 2.0)) {
        side = AXAttachedWindow::kBelow;
        if (!screen.isEmpty() && p.y() - 30 - size.height() < screen.top())
            side = AXAttachedWindow::kAbove;
    }
    // Only the arrow side changes; the returned point is the inspector's menu position unchanged.
    setArrowPosition(side);
    return p;
}

QString QntConnectorTextEditor::attachedWindowName() const
{
    return QStringLiteral("connectorTextEditorWindow");
}

int QntConnectorTextEditor::selectedMode() const
{
    return m_textLayoutMode->currentData().toInt();
}

void QntConnectorTextEditor::setupTextAttributesControls()
{
    const auto connector = contextConnector();
    // Makes the connector the active layer's only selection before the base class fills its
    // controls.
    if (connector) {
        if (VRDrawing *drawing = connector->drawing())
            if (auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
                layer && layer->singleSelection() != connector)
                layer->replaceSelectionWithObject(connector);
    }
    QntContextTextEditor::setupTextAttributesControls();
    // Stays set while filling, so the slider handlers write nothing back to the connector.
    m_loading = true;
    const int mode = connector ? connector->layoutMode() : kAlongMode;
    int index = m_textLayoutMode->findData(mode);
    if (index < 0) {
        // A mode this bar does not offer: shown as placing at a point.
        index = m_textLayoutMode->findData(kAtPointMode);
    }
    m_textLayoutMode->setCurrentIndex(index);
    auto *list = qobject_cast<QListView *>(m_textLayoutMode->view());
    // Hides the "At a point" row in the drop-down list when the connector's layout mode is fixed.
    // The current index set above is left as it is.
    if (list)
        list->setRowHidden(m_textLayoutMode->findData(kAtPointMode),
                           connector && connector->fixedLayoutMode());
    // Ranges and captions are set for the mode before setSlidersDefaults writes the values into
    // them.
    configureSliders(mode);
    setSlidersDefaults(mode, -1);
    m_loading = false;
}

// With multiple-selection mode 1 the bounds are a fixed 100 by 100; otherwise they are the
// connector's bounds. Along modes use X -0.5 to 0.5 and Y -30 to 30. At a point uses plus or minus
// half the bounds: bounds of 200 by 80 give X -100 to 100 and Y -40 to 40.
void QntConnectorTextEditor::configureSliders(int mode)
{
    double w = 0, h = 0;
    if (multipleSelectionMode() == 1) {
        w = h = 100;
    } else if (const auto connector = contextConnector()) {
        w = connector->bounds().width();
        h = connector->bounds().height();
    }
    const bool along = alongMode(mode);
    m_textXOffset->setMinValue(along ? -0.5 : -w / 2);
    m_textXOffset->setMaxValue(along ? 0.5 : w / 2);
    m_textYOffset->setMinValue(along ? -30 : -h / 2);
    m_textYOffset->setMaxValue(along ? 30 : h / 2);
    if (mode == kAlongMode) {
        m_textXOffsetLeftLabel->setText(tr("Start"));
        m_textXOffsetRightLabel->setText(tr("End"));
    } else if (mode == kAlongMirroredMode) {
        m_textXOffsetLeftLabel->setText(tr("End"));
        m_textXOffsetRightLabel->setText(tr("Start"));
    } else {
        m_textXOffsetLeftLabel->setText(tr("To the left"));
        m_textXOffsetRightLabel->setText(tr("To the right"));
    }
    m_textYOffsetLeftLabel->setText(along ? tr("Lower") : tr("Above"));
    m_textYOffsetRightLabel->setText(along ? tr("Above") : tr("Lower"));
}

void QntConnectorTextEditor::setSlidersDefaults(int mode, int)
{
    // Opening the bar shows where the label is; it moves nothing.
    const auto connector = contextConnector();
    // Restores the caller's m_loading afterwards. A call from setupTextAttributesControls, which
    // already holds it, therefore leaves it on.
    const bool wasLoading = m_loading;
    m_loading = true;
    if (connector) {
        if (alongMode(mode)) {
            m_textXOffset->setDoubleValue(connector->textXOffset());
            m_textYOffset->setDoubleValue(connector->textYOffset());
        } else {
            // Widens each range to include the stored offset, so it is not clipped. Example: a ±40
            // X range with a stored width of 55 becomes -55 to 55.
            const QSizeF offset = connector->offsetForPointForTextLayout();
            m_textXOffset->setMinValue(
                std::min(m_textXOffset->minValue(), -std::abs(offset.width())));
            m_textXOffset->setMaxValue(
                std::max(m_textXOffset->maxValue(), std::abs(offset.width())));
            m_textYOffset->setMinValue(
                std::min(m_textYOffset->minValue(), -std::abs(offset.height())));
            m_textYOffset->setMaxValue(
                std::max(m_textYOffset->maxValue(), std::abs(offset.height())));
            m_textXOffset->setDoubleValue(offset.width());
            m_textYOffset->setDoubleValue(offset.height());
        }
    }
    showX();
    showY();
    m_loading = wasLoading;
}

void QntConnectorTextEditor::showX()
{
    // In along modes X is shown as a percentage of the connector, so a slider value of 0.25 is
    // shown as 25.
    const double factor = alongMode(selectedMode()) ? 100.0 : 1.0;
    m_textXOffsetTextbox->setText(twoDigits(m_textXOffset->doubleValue() * factor));
}

void QntConnectorTextEditor::showY()
{
    m_textYOffsetTextbox->setText(twoDigits(m_textYOffset->doubleValue()));
}

VRObjectList QntConnectorTextEditor::targetConnectors() const
{
    // Targets only the context connector, unless multiple-selection mode is 1 or there is no
    // connector. In those cases it targets the current target's selected objects.
    if (multipleSelectionMode() != 1) {
        if (const VRObjectRef connector = contextObject())
            return {connector};
    }
    return selectedObjectForCurrentTarget();
}

void QntConnectorTextEditor::textSetXOffset(double value)
{
    textSetOffset(value, true);
}

void QntConnectorTextEditor::textSetYOffset(double value)
{
    textSetOffset(value, false);
}

// Ignores infinite and NaN values. A connector not in an along mode gets both sliders' current
// values as one point offset; an along-mode connector gets only the moved axis. Each connector's
// own mode decides this, while the defaults key below follows the bar's selected mode.
void QntConnectorTextEditor::textSetOffset(double value, bool horizontal)
{
    if (!std::isfinite(value))
        return;
    for (const VRObjectRef &object : targetConnectors()) {
        if (!object || !object->isKindOf<QntConnector>())
            continue;
        auto *connector = static_cast<QntConnector *>(object.get());
        if (!alongMode(connector->layoutMode()))
            connector->setOffsetForPointForTextLayout(
                QSizeF(m_textXOffset->doubleValue(), m_textYOffset->doubleValue()));
        else if (horizontal)
            connector->setTextXOffset(value);
        else
            connector->setTextYOffset(value);
        connector->textDidChange();
    }
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Defaults are written only in multiple-selection mode 1, or when saving text properties is
    // on.
    if (multipleSelectionMode() != 1
        && !defaults.boolForKey(QntContextTextEditorSaveTextProperties))
        return;
    const bool along = alongMode(selectedMode());
    if (horizontal)
        defaults.setObject(value, along ? QntConnectorTextXOffset
                                        : QntConnectorOffsetForPointForTextLayoutWidth);
    else
        defaults.setObject(value, along ? QntConnectorTextYOffset
                                        : QntConnectorOffsetForPointForTextLayoutHeight);
}

void QntConnectorTextEditor::textXOffsetAction()
{
    if (m_loading)
        return;
    textSetXOffset(m_textXOffset->doubleValue());
    showX();
}

void QntConnectorTextEditor::textYOffsetAction()
{
    if (m_loading)
        return;
    textSetYOffset(m_textYOffset->doubleValue());
    showY();
}

// Parses the trimmed text with the current locale. Empty, non-numeric, infinite or NaN input gives
// nullopt, and the caller then just redisplays the slider's value.
std::optional<double> QntConnectorTextEditor::typed(QntTextFieldCell *box) const
{
    bool ok = false;
    const double value = QLocale().toDouble(box->text().trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void QntConnectorTextEditor::textXOffsetTextboxAction()
{
    if (const auto value = typed(m_textXOffsetTextbox)) {
        // In along modes the typed percentage is divided by 100 and clamped. Typing 80 gives 0.8,
        // which is clamped to 0.5. The slider is moved under m_loading so its handler does not
        // apply the value a second time.
        const double divisor = alongMode(selectedMode()) ? 100.0 : 1.0;
        const double x =
            std::clamp(*value / divisor, m_textXOffset->minValue(), m_textXOffset->maxValue());
        m_loading = true;
        m_textXOffset->setDoubleValue(x);
        m_loading = false;
        textSetXOffset(x);
    }
    showX();
}

void QntConnectorTextEditor::textYOffsetTextboxAction()
{
    if (const auto value = typed(m_textYOffsetTextbox)) {
        const double y = std::clamp(*value, m_textYOffset->minValue(), m_textYOffset->maxValue());
        m_loading = true;
        m_textYOffset->setDoubleValue(y);
        m_loading = false;
        textSetYOffset(y);
    }
    showY();
}

// Applies the selected mode to each target. A QntConnectorDoubleText gets only the mode. Without
// repositioning, the sliders just show where the label already is, and the mode is not stored in
// defaults.
void QntConnectorTextEditor::textLayoutModeAction()
{
    const int mode = selectedMode();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const bool reposition =
        multipleSelectionMode() == 1 || defaults.boolForKey(QntContextTextEditorSaveTextProperties);
    for (const VRObjectRef &object : targetConnectors()) {
        if (!object)
            continue;
        if (object->isKindOf<QntConnectorDoubleText>()) {
            static_cast<QntConnector *>(object.get())->setLayoutMode(mode);
            continue;
        }
        if (!object->isKindOf<QntConnector>())
            continue;
        auto *connector = static_cast<QntConnector *>(object.get());
        const int old = connector->layoutMode();
        connector->setLayoutMode(mode);
        connector->textDidChange();
        configureSliders(mode);
        if (!reposition) {
            setSlidersDefaults(mode, old);
            continue;
        }
        // In along modes X comes from the text reference point r. Example with r = 0.7: from along
        // to along, x = 0.2; from mirrored to along, f = -1 gives -0.2; from along to mirrored, (1
        // - 0.7) - 0.5 gives -0.2. The actions then write the offsets, and the point offset is
        // reset to zero.
        const double r = connector->textReferencePointRelative();
        if (alongMode(mode)) {
            const double f = old == kAlongMirroredMode ? -1.0 : 1.0;
            const double x = mode == kAlongMode ? f * (r - 0.5) : f * ((1 - r) - 0.5);
            m_loading = true;
            m_textXOffset->setDoubleValue(x);
            m_textYOffset->setDoubleValue(connector->textYOffset());
            m_loading = false;
            textXOffsetAction();
            textYOffsetAction();
            connector->setOffsetForPointForTextLayout(QSizeF(0, 0));
        } else {
            // At a point, the offset starts at 30 by 30 unless the old mode was already at a
            // point, in which case the stored offset is kept. Coming from the mirrored mode, the
            // reference point is flipped to 1 - r first.
            double x = 30.0, y = 30.0;
            if (old == kAtPointMode) {
                x = connector->offsetForPointForTextLayout().width();
                y = connector->offsetForPointForTextLayout().height();
            } else if (old == kAlongMirroredMode) {
                connector->setTextReferencePointRelative(1 - r);
            }
            m_loading = true;
            m_textXOffset->setMaxValue(std::max(m_textXOffset->maxValue(), std::abs(x)));
            m_textYOffset->setMaxValue(std::max(m_textYOffset->maxValue(), std::abs(y)));
            m_textXOffset->setDoubleValue(x);
            m_textYOffset->setDoubleValue(y);
            m_loading = false;
            textXOffsetAction();
            textYOffsetAction();
        }
        defaults.setObject(qint64(mode), QntConnectorTextEditorTextPosition);
    }
    showX();
    showY();
}

// Ends editing with true and saves the text properties through the base class. It then resets the
// context object's double-click count and closes the bar.
void QntConnectorTextEditor::okAction()
{
    if (const auto connector = contextConnector())
        connector->endEditingInContextEditor(true);
    saveTextPropertiesCheckboxAction();
    if (_contextObject)
        _contextObject->setDblClickCount(0);
    closeAttachedWindows();
    contextMenuDidClose();
}

// Ends editing with false and skips the property save and the double-click reset that okAction
// does.
void QntConnectorTextEditor::cancelAction()
{
    if (const auto connector = contextConnector())
        connector->endEditingInContextEditor(false);
    closeAttachedWindows();
    contextMenuDidClose();
}
