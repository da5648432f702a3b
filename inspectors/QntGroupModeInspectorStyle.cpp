// QntGroupModeInspector: the simple style of the selected elements (contour, fill kinds, shadow,
// transparency, all parts at once) and the thin and thick connector sets (arrowhead pictures,
// colours, line and lengths), each worked through an embedded inspector in group mode.
#include "inspectors/QntGroupModeInspector.h"

#include "connectors/QntConnectorModeInspector.h"
#include "inspectors/AXAttachedWindow.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntElementModeInspector.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntTextFieldCell.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/QntFreeConnector.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/VRColorStop.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/undo/VRUndoStep.h"
#include "platform/ColorPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Returns the last VRFill among the style's renderers, or null when the style is null or holds no
// fill. The static_cast depends on renderersOfClass having already filtered by VRFill's class.
// When a style has several fills, the one listed last is the one whose colours and gradient
// simpleStyleFillTypeAction reads.
VRFill *lastFillOf(const VRStyle *style)
{
    if (!style)
        return nullptr;
    const auto fills = style->renderersOfClass(VRFill::staticClass());
    return fills.isEmpty() ? nullptr : static_cast<VRFill *>(fills.last().get());
}

QString degrees(double value)
{
    return QLocale().toString(value, 'f', 0) + QStringLiteral("°");
}

// The connectors that routing changes: plain and free connectors in mode 0 that are not
// thick-line connectors.
bool isThinPlainConnector(const VRObjectRef &object)
{
    if (!object || !object->isKindOf<QntConnector>())
        return false;
    // The cast is sound because the line above already checked isKindOf<QntConnector>.
    const auto &c = static_cast<const QntConnector &>(*object);
    // The "Thick" suffix check is case-sensitive. The exact-class test rules out every other
    // subclass of QntConnector, while free connectors pass by kind, so their subclasses pass as
    // well.
    return c.mode() == 0 && !c.ID().endsWith(QStringLiteral("Thick"))
           && (object->isMemberOfClass(QntConnector::staticClass())
               || object->isKindOf<QntFreeConnector>());
}

} // namespace

// Creates each embedded connector inspector only while its slot is empty, so repeated calls are
// cheap and never replace an inspector or the controls already handed to it. Each new inspector is
// bound to the drawing as soon as it is made.
void QntGroupModeInspector::ensureEmbeddedInspectors()
{
    // The return value is dropped; the call is made only for whatever setup elementModeInspector
    // performs before the connector inspectors exist.
    elementModeInspector();
    if (!m_connectorInspector) {
        m_connectorInspector = std::make_unique<QntConnectorModeInspector>(VREmbedded{}, nullptr);
        m_connectorInspector->setPartOfGroupModeInspector(true);
        bindToDrawing(*m_connectorInspector);
    }
    // The loop walks pointers to the two unique_ptr members so that one creation path serves both
    // sets. Comparing a slot's address with &m_thinConnectorInspector is how each inspector gets
    // its own kind.
    for (auto *slot : {&m_thinConnectorInspector, &m_thickConnectorInspector}) {
        if (*slot)
            continue;
        *slot = std::make_unique<QntConnectorModeInspector>(VREmbedded{}, nullptr);
        bindToDrawing(**slot);
        (*slot)->setMultipleSelectionMode(1);
        // The thin set's line menu leaves thick-line connectors and element arrows to their
        // own controls.
        (*slot)->setConnectorKindToWork(
            slot == &m_thinConnectorInspector
                ? QntConnectorModeInspector::ConnectorKind::kThinConnectors
                : QntConnectorModeInspector::ConnectorKind::kThickConnectors);
    }
}

// Any set other than ThinSet maps to the thick inspector. mainView() runs first and its result is
// dropped, so whatever it sets up is in place before the embedded inspectors are created.
QntConnectorModeInspector *QntGroupModeInspector::connectorInspector(ConnectorSet set)
{
    mainView();
    ensureEmbeddedInspectors();
    return set == ThinSet ? m_thinConnectorInspector.get() : m_thickConnectorInspector.get();
}

// ---------------------------------------------------------------- element simple style

QWidget *QntGroupModeInspector::buildElementStyleSection(QWidget *parent)
{
    // Lays out a four-column grid in which column 0 holds the labels and columns 1 to 3 the
    // controls, with row advancing through row++ after each completed row. Every control is stored
    // in m_simpleStyle, because the actions and populateShapeStyleBox reach the controls only
    // through it.
    auto *section = new QGroupBox(tr("Shape style"), parent);
    section->setObjectName(QStringLiteral("groupSimpleStyle"));
    section->setStyleSheet(QStringLiteral("QGroupBox { color: white; }"));
    auto *grid = new QGridLayout(section);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    // Columns 1 to 3 share spare width equally, so the three fill colour wells in one row are the
    // same size, and controls spanning 1..3 take the full width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    SimpleStyleControls &c = m_simpleStyle;
    c.section = section;
    int row = 0;
    // Labels are parented to the section, so the section owns and deletes them.
    const auto label = [section](const QString &text) { return new QLabel(text, section); };

    // The 0..16 range is only the starting range; populateShapeStyleBox copies the element-mode
    // inspector's maximum over it.
    c.contourWidthSlider = QntDoubleSlider::create(
        section, QStringLiteral("simpleStyleContourWidthSlider"), 0.0, 16.0);
    grid->addWidget(label(tr("Contour width")), row, 0);
    grid->addWidget(c.contourWidthSlider, row++, 1, 1, 3);
    c.contourColorWell =
        QntColorWell::create(section, QStringLiteral("simpleStyleContourColorWell"));
    // The contour's opacity is the opacity slider's (see simpleStyleContourColorAction).
    c.contourColorWell->setShowsAlpha(false);
    c.contourShadowCheckbox = new QCheckBox(tr("Shadow"), section);
    c.contourShadowCheckbox->setObjectName(QStringLiteral("simpleStyleContourShadow"));
    grid->addWidget(label(tr("Contour colour")), row, 0);
    grid->addWidget(c.contourColorWell, row, 1);
    grid->addWidget(c.contourShadowCheckbox, row++, 2, 1, 2);
    // The range is 0..1 and the slider starts at 1.0, fully opaque. Its value becomes the alpha of
    // every contour colour sent in simpleStyleContourColorAction.
    c.contourTransparencySlider = QntDoubleSlider::create(
        section, QStringLiteral("simpleStyleContourTransparencySlider"), 0.0, 1.0);
    c.contourTransparencySlider->setDoubleValue(1.0);
    grid->addWidget(label(tr("Contour opacity")), row, 0);
    grid->addWidget(c.contourTransparencySlider, row++, 1, 1, 3);

    // Each item carries its QntContextMenu kind as data. Every reader uses findData or currentData
    // rather than the row number, so the item order can change without changing the kind that is
    // sent.
    c.fillTypesCombobox = new QComboBox(section);
    c.fillTypesCombobox->setObjectName(QStringLiteral("simpleStyleFillTypes"));
    c.fillTypesCombobox->addItem(tr("Flat colour"), QntContextMenu::kFlatFill);
    c.fillTypesCombobox->addItem(tr("Linear, two colours"), QntContextMenu::kLinearTwoColourFill);
    c.fillTypesCombobox->addItem(tr("Linear, three colours"),
                                 QntContextMenu::kLinearThreeColourFill);
    c.fillTypesCombobox->addItem(tr("Elliptical"), QntContextMenu::kEllipticalFill);
    grid->addWidget(label(tr("Fill")), row, 0);
    grid->addWidget(c.fillTypesCombobox, row++, 1, 1, 3);
    c.fillColorWell = QntColorWell::create(section, QStringLiteral("simpleStyleFillColorWell"));
    // A flat fill's opacity is the opacity slider's (see showFillControlsForKind).
    c.fillColorWell->setShowsAlpha(false);
    c.gradientMiddleColorWell =
        QntColorWell::create(section, QStringLiteral("simpleStyleGradientMiddleColorWell"));
    c.gradientEndColorWell =
        QntColorWell::create(section, QStringLiteral("simpleStyleGradientEndColorWell"));
    // These starting colours stand until an element's style is read into the wells.
    c.fillColorWell->setColor(Qt::white);
    c.gradientMiddleColorWell->setColor(Qt::gray);
    c.gradientEndColorWell->setColor(Qt::black);
    grid->addWidget(label(tr("Fill colours")), row, 0);
    grid->addWidget(c.fillColorWell, row, 1);
    grid->addWidget(c.gradientMiddleColorWell, row, 2);
    grid->addWidget(c.gradientEndColorWell, row++, 3);
    // The row's label is the live angle text rather than a name. The range runs from 0 to 360
    // degrees.
    c.gradientAngleSlider = QntDoubleSlider::create(
        section, QStringLiteral("simpleStyleGradientAngleSlider"), 0.0, 360.0);
    c.gradientAngleLabel = label(degrees(0));
    c.gradientAngleLabel->setObjectName(QStringLiteral("simpleStyleGradientAngleLabel"));
    grid->addWidget(c.gradientAngleLabel, row, 0);
    grid->addWidget(c.gradientAngleSlider, row++, 1, 1, 3);
    // The middle stop starts halfway along the gradient, at 0.5. This row is shown only for the
    // three-colour linear kind.
    c.gradientColorStopPositionSlider = QntDoubleSlider::create(
        section, QStringLiteral("simpleStyleGradientColorStopPositionSlider"), 0.0, 1.0);
    c.gradientColorStopPositionSlider->setDoubleValue(0.5);
    c.gradientColorStopPositionLabel = label(tr("Middle"));
    grid->addWidget(c.gradientColorStopPositionLabel, row, 0);
    grid->addWidget(c.gradientColorStopPositionSlider, row++, 1, 1, 3);
    // Fill opacity starts at 1.0. It is used for flat fills only, and showFillControlsForKind
    // hides it for every other kind.
    c.backgroundTransparencySlider = QntDoubleSlider::create(
        section, QStringLiteral("simpleStyleBackgroundTransparencySlider"), 0.0, 1.0);
    c.backgroundTransparencySlider->setDoubleValue(1.0);
    c.backgroundTransparencyLabel = label(tr("Fill opacity"));
    grid->addWidget(c.backgroundTransparencyLabel, row, 0);
    grid->addWidget(c.backgroundTransparencySlider, row++, 1, 1, 3);
    c.editAllPartsAtOnce = new QCheckBox(tr("Edit all parts at once"), section);
    c.editAllPartsAtOnce->setObjectName(QStringLiteral("simpleEditAllPartsAtOnce"));
    grid->addWidget(c.editAllPartsAtOnce, row++, 0, 1, 4);

    // Sliders act once, on release, for the whole selection.
    connect(c.contourWidthSlider, &QSlider::sliderReleased, this, [this] {
        simpleStyleContourWidthAction(m_simpleStyle.contourWidthSlider->doubleValue());
    });
    connect(c.contourTransparencySlider, &QSlider::sliderReleased, this, [this] {
        simpleStyleContourTransparencyAction(
            m_simpleStyle.contourTransparencySlider->doubleValue());
    });
    connect(c.backgroundTransparencySlider, &QSlider::sliderReleased, this, [this] {
        simpleStyleBackgroundTransparencyAction(
            m_simpleStyle.backgroundTransparencySlider->doubleValue());
    });
    // Releasing either gradient slider resends the whole fill through simpleStyleFillColorAction,
    // because that action takes every fill control together.
    for (QntDoubleSlider *slider : {c.gradientAngleSlider, c.gradientColorStopPositionSlider})
        connect(slider, &QSlider::sliderReleased, this, [this] { simpleStyleFillColorAction(); });
    // The label follows the slider while it is dragged, but the fill itself changes only on
    // release.
    connect(c.gradientAngleSlider, &QntDoubleSlider::doubleValueChanged, this,
            [this](double value) { m_simpleStyle.gradientAngleLabel->setText(degrees(value)); });
    // Each colour change from the well is applied at once in its own undo step.
    connect(c.contourColorWell, &QntColorWell::colorChanged, this,
            [this] { simpleStyleContourColorAction(m_simpleStyle.contourColorWell->color()); });
    for (QntColorWell *well : {c.fillColorWell, c.gradientMiddleColorWell, c.gradientEndColorWell})
        connect(well, &QntColorWell::colorChanged, this, [this] { simpleStyleFillColorAction(); });
    // clicked, unlike toggled, is not emitted by setChecked, so populateShapeStyleBox can set
    // these boxes without sending a change back to the selection.
    connect(c.contourShadowCheckbox, &QCheckBox::clicked, this,
            [this](bool on) { simpleStyleContourShadowAction(on); });
    connect(c.editAllPartsAtOnce, &QCheckBox::clicked, this,
            [this](bool on) { simpleStyleEditAllPartsAtOnce(on); });
    // activated is not emitted by setCurrentIndex, so syncing the combobox elsewhere does not
    // rerun the fill-type action.
    connect(c.fillTypesCombobox, &QComboBox::activated, this, [this](int index) {
        simpleStyleFillTypeAction(m_simpleStyle.fillTypesCombobox->itemData(index).toInt());
    });
    // Starts with the flat-fill layout, so the gradient-only controls are hidden before any
    // element has been read.
    showFillControlsForKind(QntContextMenu::kFlatFill);
    return section;
}

void QntGroupModeInspector::switchControlsForCustomNotation()
{
    // Does nothing until buildElementStyleSection has run.
    if (!m_simpleStyle.section)
        return;
    VRDrawing *drawing = targetDrawing();
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    // A missing drawing or notation counts as not customizable. In that case the scheme row and
    // the connector sets show, and the shape box and custom connector view are hidden; a
    // customizable notation shows the reverse.
    const bool custom = notation && notation->isCustomizable();
    m_simpleStyle.section->setVisible(custom);
    if (m_schemeRow)
        m_schemeRow->setVisible(!custom);
    if (m_connectorSetsView)
        m_connectorSetsView->setVisible(!custom);
    if (m_customConnectorView)
        m_customConnectorView->setVisible(custom);
}

void QntGroupModeInspector::showFillControlsForKind(int kind)
{
    SimpleStyleControls &c = m_simpleStyle;
    // Any kind other than flat, including an unknown value, counts as a gradient. This gives four
    // layouts. Flat shows the fill well and the opacity slider. Two-colour linear shows the start
    // and end wells and the angle. Three-colour linear adds the middle well and the stop position.
    // Elliptical shows the start and end wells only.
    const bool gradient = kind != QntContextMenu::kFlatFill;
    const bool linear = kind == QntContextMenu::kLinearTwoColourFill
                        || kind == QntContextMenu::kLinearThreeColourFill;
    const bool middle = kind == QntContextMenu::kLinearThreeColourFill;
    c.fillColorWell->setVisible(true);
    c.gradientEndColorWell->setVisible(gradient);
    c.gradientMiddleColorWell->setVisible(middle);
    c.gradientAngleSlider->setVisible(linear);
    c.gradientAngleLabel->setVisible(linear);
    c.gradientColorStopPositionSlider->setVisible(middle);
    c.gradientColorStopPositionLabel->setVisible(middle);
    // The colour panel offers opacity for the first colour of a gradient only: a flat fill
    // takes its opacity from the slider, which would overrule the panel's.
    c.fillColorWell->setShowsAlpha(gradient);
    c.backgroundTransparencySlider->setVisible(!gradient);
    c.backgroundTransparencyLabel->setVisible(!gradient);
}

void QntGroupModeInspector::simpleStyleContourWidthAction(double width)
{
    // NaN, infinity and negative widths are ignored; a width of zero is passed on.
    if (!std::isfinite(width) || width < 0)
        return;
    // Called for its effect before m_elementInspector is used. The change to the whole selection
    // is then recorded as a single "Contour Width" undo step.
    elementsInspector();
    vrInOneUndoStep(undoManager(), tr("Contour Width"),
                    [&] { m_elementInspector->simpleStyleContourSetWidth(width); });
}

void QntGroupModeInspector::simpleStyleContourColorAction(const QColor &colour)
{
    // An invalid colour, such as one from a cancelled pick, changes nothing.
    if (!colour.isValid())
        return;
    elementsInspector();
    // The colour's opacity is the contour opacity slider's.
    QColor withOpacity = colour.toRgb();
    withOpacity.setAlphaF(
        float(std::clamp(m_simpleStyle.contourTransparencySlider->doubleValue(), 0.0, 1.0)));
    vrInOneUndoStep(undoManager(), tr("Contour Colour"),
                    [&] { m_elementInspector->contourColorChanged(withOpacity); });
}

void QntGroupModeInspector::simpleStyleContourTransparencyAction(double alpha)
{
    // Only non-finite values are rejected. Values out of range are clamped instead, so 1.3 becomes
    // 1.0 and -0.2 becomes 0.0.
    if (!std::isfinite(alpha))
        return;
    elementsInspector();
    vrInOneUndoStep(undoManager(), tr("Contour Opacity"), [&] {
        m_elementInspector->simpleStyleContourSetTransparency(std::clamp(alpha, 0.0, 1.0));
    });
}

void QntGroupModeInspector::simpleStyleBackgroundTransparencyAction(double alpha)
{
    // Uses the same guard and clamp as the contour opacity, but the value goes to the element
    // inspector's background transparency.
    if (!std::isfinite(alpha))
        return;
    elementsInspector();
    vrInOneUndoStep(undoManager(), tr("Fill Opacity"), [&] {
        m_elementInspector->simpleStyleContourSetBackgroundTransparency(
            std::clamp(alpha, 0.0, 1.0));
    });
}

void QntGroupModeInspector::simpleStyleContourShadowAction(bool on)
{
    // The element inspector's shadow action takes no argument, so its checkbox is set to the new
    // state before that action runs inside the undo step.
    elementsInspector();
    m_elementInspector->simpleStyleControls().contourShadowCheckbox->setChecked(on);
    vrInOneUndoStep(undoManager(), tr("Shadow"),
                    [&] { m_elementInspector->simpleStyleContourShadowAction(); });
}

void QntGroupModeInspector::simpleStyleFillTypeAction(int kind)
{
    mainView();
    // Kinds outside the range from kFlatFill to kEllipticalFill are ignored, which uses those two
    // constants as the bounds of all fill kinds.
    if (kind < QntContextMenu::kFlatFill || kind > QntContextMenu::kEllipticalFill)
        return;
    SimpleStyleControls &c = m_simpleStyle;
    // The last selected element decides: its named parts, then its contour.
    VRObjectList reference;
    // Each matching object replaces reference entirely. An arrow contributes only its "p"-prefixed
    // parts, while an element also appends its contour after them.
    for (const VRObjectRef &object : selection()) {
        if (!object || !(object->isKindOf<QntElement>() || object->isKindOf<QntElementArrow>()))
            continue;
        reference = object->objectsWithPrefixId(QStringLiteral("p"));
        if (object->isKindOf<QntElement>()) {
            if (VRObjectRef contour = static_cast<QntElement &>(*object).contourObject())
                reference.append(contour);
        }
    }
    // Only the first entry's style is read, so an element with any "p" part is read from that
    // part, and from its contour only when it has no parts. With no element the style is null,
    // lastFillOf returns null, and the wells keep their colours.
    const VRStyleRef style =
        reference.isEmpty() || !reference.first() ? nullptr : reference.first()->style();
    // Syncs the combobox for callers other than the combobox itself; a kind that is not listed
    // leaves its current row in place.
    const int index = c.fillTypesCombobox->findData(kind);
    if (index >= 0)
        c.fillTypesCombobox->setCurrentIndex(index);
    showFillControlsForKind(kind);
    if (const VRFill *fill = lastFillOf(style.get())) {
        const VRGradientRef gradient = fill->gradient();
        // For a flat fill the colour comes from the first stop of an existing gradient, or from
        // the fill's own colour when there is none. For example, a white-to-black gradient
        // switched to flat puts white in the well and white's alpha on the opacity slider.
        if (kind == QntContextMenu::kFlatFill) {
            QColor colour = gradient && gradient->countOfColorStops() > 0
                                ? gradient->colorStops().first()->color()
                                : fill->colour();
            colour = colour.toRgb();
            if (colour.isValid()) {
                c.fillColorWell->setColor(colour);
                c.backgroundTransparencySlider->setDoubleValue(colour.alphaF());
            }
        } else if (gradient) {
            const auto stops = gradient->colorStops();
            // Two stops fill the start and end wells whatever the gradient kind. Three stops are
            // read only for the three-colour kind. Any other count leaves the wells as they were,
            // though the angle is still read.
            if (stops.size() == 2) {
                c.fillColorWell->setColor(stops.at(0)->color());
                c.gradientEndColorWell->setColor(stops.at(1)->color());
            } else if (stops.size() == 3 && kind == QntContextMenu::kLinearThreeColourFill) {
                c.fillColorWell->setColor(stops.at(0)->color());
                c.gradientMiddleColorWell->setColor(stops.at(1)->color());
                c.gradientEndColorWell->setColor(stops.at(2)->color());
            }
            c.gradientAngleSlider->setDoubleValue(gradient->angleInDegrees());
            c.gradientAngleLabel->setText(degrees(c.gradientAngleSlider->doubleValue()));
        } else if (fill->colour().isValid()) {
            c.fillColorWell->setColor(fill->colour());
        }
    }
    // Selects the ElementColor pane again when that pane exists and is the one currently shown.
    if (QWidget *pane = _panes[ElementColor]; pane && m_shownTag == ElementColor)
        selectPaneWithTag(ElementColor);
    // After reading the existing style, the chosen kind and the current controls are written to
    // the whole selection.
    simpleStyleFillColorAction();
}

void QntGroupModeInspector::simpleStyleFillColorAction()
{
    mainView();
    ensureEmbeddedInspectors();
    const SimpleStyleControls &c = m_simpleStyle;
    // The kind comes from the combobox's current data, not from an argument, so every caller must
    // sync the combobox first.
    const int kind = c.fillTypesCombobox->currentData().toInt();
    elementsInspector();
    // Every fill value is sent, including those from hidden controls, and they are recorded as one
    // "Fill" undo step. The argument order is start, end, middle colour, stop position, opacity,
    // then angle.
    vrInOneUndoStep(undoManager(), tr("Fill"), [&] {
        m_elementInspector->simpleStyleSetFillKind(
            kind, c.fillColorWell->color(), c.gradientEndColorWell->color(),
            c.gradientMiddleColorWell->color(), c.gradientColorStopPositionSlider->doubleValue(),
            c.backgroundTransparencySlider->doubleValue(), c.gradientAngleSlider->doubleValue());
    });
}

void QntGroupModeInspector::simpleStyleEditAllPartsAtOnce(bool on)
{
    // Sets the flag directly on each selected QntElement that isMemberOfElements accepts;
    // everything else in the selection is skipped. No undo step is opened here.
    for (const VRObjectRef &object : selection()) {
        if (object && isMemberOfElements(*object) && object->isKindOf<QntElement>())
            static_cast<QntElement &>(*object).setEditAllPartsAtOnce(on);
    }
}

// ---------------------------------------------------------------- contour style section

namespace {

// Keeps a column section as tall as its content while its rows show and hide.
class FitHeightToContent : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Activating the layout first makes sizeHint reflect rows that have just been shown or
        // hidden. Only the height changes and the width is kept. Returning false lets the widget
        // handle the event as usual. The cast assumes the filter is installed on a QWidget.
        if (event->type() == QEvent::LayoutRequest) {
            auto *view = static_cast<QWidget *>(watched);
            if (QLayout *layout = view->layout()) {
                layout->activate();
                const int height = layout->sizeHint().height();
                if (height != view->height())
                    view->resize(view->width(), height);
            }
        }
        return false;
    }
};

} // namespace

void QntGroupModeInspector::keepDarkGround(QWidget *view)
{
    // WA_StyledBackground doubles as the marker that the rule was already added, so repeated calls
    // do not append it again.
    if (!view || view->testAttribute(Qt::WA_StyledBackground))
        return;
    view->setAttribute(Qt::WA_StyledBackground);
    // The rule is appended to any existing style sheet and matched by object name, so it colours
    // the named view rather than every widget inside it.
    view->setStyleSheet(view->styleSheet() + QLatin1Char('#') + view->objectName()
                        + QStringLiteral(" { background: rgb(64, 64, 66); border-radius: 6px; }"));
}

QntElementModeInspector *QntGroupModeInspector::contourStyleInspector()
{
    // Keeps its own element-mode inspector in m_contourInspector, created and bound to the drawing
    // on first use.
    if (!m_contourInspector) {
        m_contourInspector = std::make_unique<QntElementModeInspector>(VREmbedded{}, nullptr);
        bindToDrawing(*m_contourInspector);
    }
    return m_contourInspector.get();
}

QWidget *QntGroupModeInspector::contourStyleSectionView()
{
    // Builds the section only once; later calls return the cached widget.
    if (m_contourStyleView)
        return m_contourStyleView;
    QntElementModeInspector *inspector = contourStyleInspector();
    QWidget *controls = inspector->simpleStyleView();
    auto *section = new QWidget(mainView());
    section->setObjectName(QStringLiteral("contourStyleSection"));
    section->hide();
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(8, 4, 8, 4);
    // Reparenting moves the inspector's simple-style view, and ownership of it, into this section
    // under mainView().
    controls->setParent(section);
    keepDarkGround(controls);
    layout->addWidget(controls);
    controls->show();
    // As the Contour Style toolbar: the contour-only switch, no defaults menu.
    const QntContextMenu::SimpleStyleControls &c = inspector->simpleStyleControls();
    c.onlyContourModeCheckbox->show();
    if (QWidget *defaults = controls->findChild<QWidget *>(QStringLiteral("defaultsPopUp")))
        defaults->hide();
    // The filter is parented to the section, so it is deleted together with it.
    section->installEventFilter(new FitHeightToContent(section));
    // Must be cached before populateSimpleStyleToolbar runs, because that method returns early
    // while m_contourStyleView is null.
    m_contourStyleView = section;
    populateSimpleStyleToolbar();
    // The filter resizes only on later layout requests, so the starting height is set here from
    // the layout's size hint.
    section->resize(section->width(), layout->sizeHint().height());
    return section;
}

void QntGroupModeInspector::populateShapeStyleBox()
{
    SimpleStyleControls &c = m_simpleStyle;
    // Only customizable notations show the box.
    if (!c.section || c.section->isHidden())
        return;
    // The element the box is read from is the one the fill kinds are read from: the only one
    // selected, or the last selected one. Without one the controls keep what they show.
    VRObjectRef element;
    // The last element or arrow in the selection wins, matching the element that
    // simpleStyleFillTypeAction reads.
    for (const VRObjectRef &object : selection()) {
        if (object && (object->isKindOf<QntElement>() || object->isKindOf<QntElementArrow>()))
            element = object;
    }
    if (!element)
        return;
    // An element counts when it has a contour or any "p"-prefixed part. An arrow counts only when
    // it has an object whose id is exactly "p".
    const bool styled = element->isKindOf<QntElement>()
                            ? static_cast<const QntElement &>(*element).contourObject()
                                  || !element->objectsWithPrefixId(QStringLiteral("p")).isEmpty()
                            : element->objectWithId(QStringLiteral("p")) != nullptr;
    if (!styled)
        return;
    // The element-mode inspector reads the style into its own controls; the box shows the same.
    QntElementModeInspector *reader = elementModeInspector();
    // The reader's context is switched to the element for reading. With exactly one object
    // selected it is left on that element; otherwise the previous context is restored afterwards.
    const VRObjectRef context = reader->contextObject();
    reader->setContextObject(element);
    reader->populateSimpleStyleToolbar();
    if (selection().size() != 1)
        reader->setContextObject(context);
    const QntContextMenu::SimpleStyleControls &r = reader->simpleStyleControls();
    // The maximum is copied before the value, so the width is set within the reader's range rather
    // than the old one.
    c.contourWidthSlider->setMaxValue(r.contourWidthSlider->maxValue());
    c.contourWidthSlider->setDoubleValue(r.contourWidthSlider->doubleValue());
    c.contourColorWell->setColor(r.contourColorWell->color());
    c.contourTransparencySlider->setDoubleValue(r.contourTransparencySlider->doubleValue());
    c.contourShadowCheckbox->setChecked(r.contourShadowCheckbox->isChecked());
    // The kind is read from the reader's combobox data, and the same value drives both the row
    // selection and the visible controls.
    const int kind = r.fillTypesCombobox->currentData().toInt();
    if (const int index = c.fillTypesCombobox->findData(kind); index >= 0)
        c.fillTypesCombobox->setCurrentIndex(index);
    showFillControlsForKind(kind);
    c.fillColorWell->setColor(r.fillColorWell->color());
    c.gradientMiddleColorWell->setColor(r.gradientMiddleColorWell->color());
    c.gradientEndColorWell->setColor(r.gradientEndColorWell->color());
    c.gradientAngleSlider->setDoubleValue(r.gradientAngleSlider->doubleValue());
    c.gradientAngleLabel->setText(degrees(c.gradientAngleSlider->doubleValue()));
    c.gradientColorStopPositionSlider->setDoubleValue(
        r.gradientColorStopPositionSlider->doubleValue());
    c.backgroundTransparencySlider->setDoubleValue(r.backgroundTransparencySlider->doubleValue());
    // The edit-all box is updated only for a single selected element; with several selected it
    // keeps its last state.
    if (selection().size() == 1 && element->isKindOf<QntElement>())
        c.editAllPartsAtOnce->setChecked(
            static_cast<const QntElement &>(*element).editAllPartsAtOnce());
}

void QntGroupModeInspector::populateSimpleStyleToolbar()
{
    // The shape box is refreshed on every call, even when the contour section has not been built.
    populateShapeStyleBox();
    if (!m_contourStyleView)
        return;
    QntElementModeInspector *inspector = contourStyleInspector();
    const VRObjectList objects = selection();
    // A locked element keeps its look: the controls stay greyed.
    const VRObjectRef element = objects.size() == 1 && objects.first()
                                        && objects.first()->isKindOf<QntElement>()
                                        && !objects.first()->isLocked()
                                    ? objects.first()
                                    : VRObjectRef();
    inspector->setContextObject(element);
    // An element without a contour or parts (a plain text) has no style these controls change.
    const bool styled = element
                        && (static_cast<const QntElement &>(*element).contourObject()
                            || !element->objectsWithPrefixId(QStringLiteral("p")).isEmpty()
                            || !element->objectsWithPrefixId(QStringLiteral("decor")).isEmpty());
    const QntContextMenu::SimpleStyleControls &c = inspector->simpleStyleControls();
    // An unstyled or missing element still becomes the context, but its controls are not
    // repopulated; the view is only disabled.
    if (styled) {
        inspector->populateSimpleStyleToolbar();
        c.onlyContourModeCheckbox->setChecked(
            static_cast<const QntElement &>(*element).onlyContourMode());
    }
    inspector->simpleStyleView()->setEnabled(styled);
}

// ---------------------------------------------------------------- connector sets

QWidget *QntGroupModeInspector::buildConnectorSets(QWidget *parent)
{
    // Stacks the thin set above the thick set with no margins of its own.
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("groupConnectorSets"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildConnectorSet(ThinSet, holder));
    column->addWidget(buildConnectorSet(ThickSet, holder));
    return holder;
}

QWidget *QntGroupModeInspector::buildConnectorSet(ConnectorSet set, QWidget *parent)
{
    // Builds a six-column grid. Row 0 holds the title, row 1 the line menu, rows 2 and 3 the start
    // and end arrowheads, row 4 the line colour, and row 5 the same-length switch. Object names
    // carry the "thin" or "thick" prefix so that the two sets' controls stay distinct.
    const bool thin = set == ThinSet;
    auto *box = new QntEscapedView(parent);
    box->setObjectName(thin ? QStringLiteral("thinConnectors") : QStringLiteral("thickConnectors"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(4);
    ConnectorSetControls &c = m_sets[set];
    c.box = box;
    const QString prefix = thin ? QStringLiteral("thin") : QStringLiteral("thick");
    auto *title = new QLabel(thin ? tr("Connectors") : tr("Thick connectors"), box);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(title, 0, 0, 1, 6);

    c.strokeDashPopUpButton =
        QntConnectorModeInspector::makeSkinDashMenu(box, prefix + QStringLiteral("StrokeDash"));
    grid->addWidget(new QLabel(thin ? tr("Line") : tr("Body"), box), 1, 0);
    grid->addWidget(c.strokeDashPopUpButton, 1, 1, 1, 5);

    const auto arrowButton = [box](const QString &name, const QString &tip) {
        return QntConnectorModeInspector::makeArrowheadButton(box, name, tip);
    };
    const auto colourButton = [box](const QString &name, const QString &tip) {
        return QntConnectorModeInspector::makeSkinColourButton(box, name, tip);
    };
    c.startArrowheadPopupButton =
        arrowButton(prefix + QStringLiteral("StartArrowhead"), tr("Start arrowhead"));
    c.endArrowheadPopupButton =
        arrowButton(prefix + QStringLiteral("EndArrowhead"), tr("End arrowhead"));
    c.showColorMatrixStartArrowButton =
        colourButton(prefix + QStringLiteral("StartArrowColour"), tr("Start arrowhead colour"));
    c.showColorMatrixEndArrowButton =
        colourButton(prefix + QStringLiteral("EndArrowColour"), tr("End arrowhead colour"));
    c.showColorMatrixConnectorButton =
        colourButton(prefix + QStringLiteral("LineColour"), tr("Line colour"));
    // The arrowhead length sliders cover 0 to 60, with a number field and a unit label beside
    // each.
    c.startArrowheadLengthSlider =
        QntDoubleSlider::create(box, prefix + QStringLiteral("StartArrowheadLength"), 0.0, 60.0);
    c.endArrowheadLengthSlider =
        QntDoubleSlider::create(box, prefix + QStringLiteral("EndArrowheadLength"), 0.0, 60.0);
    c.startArrowheadLengthTextbox =
        QntTextFieldCell::numberField(box, prefix + QStringLiteral("StartLengthTextbox"));
    c.endArrowheadLengthTextbox =
        QntTextFieldCell::numberField(box, prefix + QStringLiteral("EndLengthTextbox"));
    // The lengths are in the drawing's units.
    VRDrawing *drawing = targetDrawing();
    const QString units = drawing ? drawing->abbreviatedDrawingUnits() : QString();
    // Falls back to "pt" when there is no drawing or it gives no abbreviation. The end label
    // copies the start label's text.
    auto *startUnit = new QLabel(units.isEmpty() ? QStringLiteral("pt") : units, box);
    auto *endUnit = new QLabel(startUnit->text(), box);
    c.startArrowheadLengthUnitLabel = startUnit;
    c.endArrowheadLengthUnitLabel = endUnit;
    grid->addWidget(new QLabel(tr("Start"), box), 2, 0);
    grid->addWidget(c.startArrowheadPopupButton, 2, 1);
    grid->addWidget(c.showColorMatrixStartArrowButton, 2, 2);
    grid->addWidget(c.startArrowheadLengthSlider, 2, 3);
    grid->addWidget(c.startArrowheadLengthTextbox, 2, 4);
    grid->addWidget(startUnit, 2, 5);
    grid->addWidget(new QLabel(tr("End"), box), 3, 0);
    grid->addWidget(c.endArrowheadPopupButton, 3, 1);
    grid->addWidget(c.showColorMatrixEndArrowButton, 3, 2);
    grid->addWidget(c.endArrowheadLengthSlider, 3, 3);
    grid->addWidget(c.endArrowheadLengthTextbox, 3, 4);
    grid->addWidget(endUnit, 3, 5);
    c.applyLengthToBothArrowsCheckbox = new QCheckBox(tr("Same length at both ends"), box);
    c.applyLengthToBothArrowsCheckbox->setObjectName(prefix + QStringLiteral("SameLength"));
    c.applyColorsToBothArrowsCheckbox = new QCheckBox(tr("Colours to both ends"), box);
    c.applyColorsToBothArrowsCheckbox->setObjectName(prefix + QStringLiteral("SameColours"));
    auto *lineRow = new QHBoxLayout;
    auto *lineLabel = new QLabel(tr("Line colour"), box);
    lineRow->addWidget(lineLabel);
    lineRow->addWidget(c.showColorMatrixConnectorButton);
    lineRow->addStretch(1);
    lineRow->addWidget(c.applyColorsToBothArrowsCheckbox);
    grid->addLayout(lineRow, 4, 0, 1, 6);
    grid->addWidget(c.applyLengthToBothArrowsCheckbox, 5, 0, 1, 6);
    // Thick bodies take no line colour of their own.
    lineLabel->setVisible(thin);
    c.showColorMatrixConnectorButton->setVisible(thin);

    // The connector inspector also reads a routing pop-up; the panel routes through its own, so
    // this one stays out of sight.
    auto *routing = new QComboBox(box);
    // Each item's text is the tag number and its data the tag itself, covering all six routing
    // tags.
    for (const QntConnectorModeInspector::RoutingTag tag :
         {QntConnectorModeInspector::RoutingTag::kZigZagRouting,
          QntConnectorModeInspector::RoutingTag::kCurveRouting,
          QntConnectorModeInspector::RoutingTag::kOrthogonalRouting,
          QntConnectorModeInspector::RoutingTag::kStraightRouting,
          QntConnectorModeInspector::RoutingTag::kAutomaticPolylineRouting,
          QntConnectorModeInspector::RoutingTag::kAutomaticOrthogonalRouting})
        routing->addItem(QString::number(int(tag)), int(tag));
    routing->hide();

    // Creates the set's inspector if needed and hands it every widget of this box, including the
    // hidden routing combobox and the unit labels as the text-field labels.
    QntConnectorModeInspector *inspector = connectorInspector(set);
    QntConnectorModeInspector::SkinControls skin;
    skin.strokeDashPopUpButton = c.strokeDashPopUpButton;
    skin.startArrowheadPopupButton = c.startArrowheadPopupButton;
    skin.endArrowheadPopupButton = c.endArrowheadPopupButton;
    skin.startArrowheadLengthSlider = c.startArrowheadLengthSlider;
    skin.startArrowheadLengthTextbox = c.startArrowheadLengthTextbox;
    skin.startArrowheadLengthTextboxLabel = startUnit;
    skin.endArrowheadLengthSlider = c.endArrowheadLengthSlider;
    skin.endArrowheadLengthTextbox = c.endArrowheadLengthTextbox;
    skin.endArrowheadLengthTextboxLabel = endUnit;
    skin.applyLengthToBothArrowsCheckbox = c.applyLengthToBothArrowsCheckbox;
    skin.connectorTypePopupButton = routing;
    skin.applyColorsToBothArrowsCheckbox = c.applyColorsToBothArrowsCheckbox;
    skin.showColorMatrixStartArrowButton = c.showColorMatrixStartArrowButton;
    skin.showColorMatrixEndArrowButton = c.showColorMatrixEndArrowButton;
    skin.showColorMatrixConnectorButton = c.showColorMatrixConnectorButton;
    inspector->useSkinControls(box, skin);

    // Each handler captures set, so one group of member functions serves both boxes. The colour
    // buttons pass 0 for the start, 1 for the end and 2 for the line.
    connect(c.startArrowheadPopupButton, &QAbstractButton::clicked, this,
            [this, set] { arrowheadPopupButtonAction(set, true); });
    connect(c.endArrowheadPopupButton, &QAbstractButton::clicked, this,
            [this, set] { arrowheadPopupButtonAction(set, false); });
    connect(c.showColorMatrixStartArrowButton, &QAbstractButton::clicked, this,
            [this, set] { showColorMatrixButtonAction(set, 0); });
    connect(c.showColorMatrixEndArrowButton, &QAbstractButton::clicked, this,
            [this, set] { showColorMatrixButtonAction(set, 1); });
    connect(c.showColorMatrixConnectorButton, &QAbstractButton::clicked, this,
            [this, set] { showColorMatrixButtonAction(set, 2); });
    connect(c.strokeDashPopUpButton, &QComboBox::activated, this,
            [this, set] { strokeDashAction(set); });
    connect(c.startArrowheadLengthSlider, &QSlider::sliderReleased, this,
            [this, set] { arrowheadLengthAction(set, true); });
    connect(c.endArrowheadLengthSlider, &QSlider::sliderReleased, this,
            [this, set] { arrowheadLengthAction(set, false); });
    for (QntTextFieldCell *field : {c.startArrowheadLengthTextbox, c.endArrowheadLengthTextbox}) {
        const bool start = field == c.startArrowheadLengthTextbox;
        connect(field, &QLineEdit::editingFinished, this, [this, field, set, start] {
            // editingFinished also fires when focus leaves without typing. The modified flag skips
            // that case and is cleared so the next focus loss does not reapply the same text.
            if (!field->isModified())
                return;
            field->setModified(false);
            arrowheadLengthTextboxAction(set, start);
        });
    }
    return box;
}

QWidget *QntGroupModeInspector::buildCustomConnectorStyle(QWidget *parent)
{
    // Connectors of customizable notations are drawn by their own line: the thin connector
    // inspector's simple-style controls work on every thin connector of the selection.
    QntConnectorModeInspector *thin = connectorInspector(ThinSet);
    const QntConnectorModeInspector::ConnectorSimpleStyleControls &controls =
        thin->connectorSimpleStyleControls();
    QWidget *view = controls.colorWell->parentWidget();
    view->setParent(parent);
    // The panel routes and keeps defaults through its own controls.
    controls.connectorTypePopupButton->hide();
    // Labels are matched against the inspector's own translation of "Routing", so the match holds
    // in any language the inspector uses.
    for (QLabel *label : view->findChildren<QLabel *>()) {
        if (label->text() == QntConnectorModeInspector::tr("Routing"))
            label->hide();
    }
    if (QWidget *defaults = view->findChild<QWidget *>(QStringLiteral("defaultsPopUp")))
        defaults->hide();
    m_customConnectorView = view;
    return view;
}

void QntGroupModeInspector::populateConnectorSets()
{
    // Does nothing until the sets are built. The routing menu is refreshed first in both branches.
    if (!m_sets[ThinSet].box)
        return;
    populateRoutingPopUp();
    // In a customizable notation only the thin inspector's simple-style view is refreshed, and the
    // two sets are left untouched.
    if (m_customConnectorView && !m_customConnectorView->isHidden()) {
        QntConnectorModeInspector *thin = connectorInspector(ThinSet);
        const VRObjectRef first = thin->firstConnectorInSelectionOfKind(
            QntConnectorModeInspector::ConnectorKind::kThinConnectors);
        thin->setContextObject(first);
        thin->populateConnectorSimpleStyleToolbar();
        if (!first) {
            // No connector, no width: the last one shown is not what a change would replace.
            const QntConnectorModeInspector::ConnectorSimpleStyleControls &c =
                thin->connectorSimpleStyleControls();
            c.widthTextbox->clear();
            c.widthSlider->setDoubleValue(0.0);
        }
        m_customConnectorView->setEnabled(bool(first));
        return;
    }
    for (ConnectorSet set : {ThinSet, ThickSet}) {
        QntConnectorModeInspector *inspector = connectorInspector(set);
        ConnectorSetControls &c = m_sets[set];
        // The line menu is refilled before the context is set, so the skin toolbar can select an
        // entry that exists.
        inspector->populateMenuWithDashes(c.strokeDashPopUpButton);
        const VRObjectRef first = inspector->firstConnectorInSelectionOfKind(
            set == ThinSet ? QntConnectorModeInspector::ConnectorKind::kThinConnectors
                           : QntConnectorModeInspector::ConnectorKind::kThickConnectors);
        inspector->setContextObject(first);
        if (first) {
            inspector->populateConnectorSkinToolbar();
        } else {
            c.startArrowheadLengthTextbox->clear();
            c.endArrowheadLengthTextbox->clear();
        }
        // Only the thick set is changed here. If its menu holds an entry tagged kFirstThickLineTag
        // and the current tag is below it, the first thick line is selected; a thin set with no
        // connector falls through unchanged.
        if (set == ThickSet || !first) {
            // The thick set works on thick-line bodies whatever its connector shows.
            const int thickIndex = c.strokeDashPopUpButton->findData(
                QntConnectorModeInspector::kFirstThickLineTag, Qt::UserRole);
            if (set == ThickSet && thickIndex >= 0
                && c.strokeDashPopUpButton->currentData(Qt::UserRole).toInt()
                       < QntConnectorModeInspector::kFirstThickLineTag)
                c.strokeDashPopUpButton->setCurrentIndex(thickIndex);
        }
        // A set with no connector of its kind in the selection is greyed out as a whole.
        c.box->setEnabled(bool(first));
    }
}

void QntGroupModeInspector::waitForPopover(AXAttachedWindow *popover)
{
    // Tracks one popover at a time; passing the one already tracked does nothing. The lost-focus
    // flag starts false for each new popover.
    if (m_waiting == popover)
        return;
    m_waiting = popover;
    m_waitingLostFocus = false;
    // A null popover lets the panel close on losing key status again.
    if (!popover) {
        if (_attachedWindow)
            _attachedWindow->setCloseOnResignKeyWindow(true);
        return;
    }
    connect(popover, &QObject::destroyed, this, [this] {
        m_waiting = nullptr;
        // While the colour panel is being waited on, the panel is left as it is when the popover
        // goes away.
        if (!_attachedWindow || m_waitingForColorPanel)
            return;
        _attachedWindow->setCloseOnResignKeyWindow(true);
        if (!_attachedWindow->isVisible())
            return;
        // A click in a document window or in another program closed the popover: the panel
        // goes with it, as it goes on losing the focus itself. Taking the focus back would
        // leave it open until a second click.
        QWidget *active = QApplication::activeWindow();
        const auto *attached = dynamic_cast<AXAttachedWindow *>(active);
        const bool toAttachedWindow = attached && attached->isVisible() && !attached->isReleased();
        // The panel closes only when it had lost focus and the newly active window is neither a
        // visible, unreleased attached window nor the shared colour panel's dialog.
        if (m_waitingLostFocus && !toAttachedWindow
            && active != ColorPanel::sharedColorPanel().dialog()) {
            _attachedWindow->closePopover();
            return;
        }
        // The panel takes the focus back, so that a click elsewhere closes it again.
        _attachedWindow->activateWindow();
    });
}

void QntGroupModeInspector::arrowheadPopupButtonAction(ConnectorSet set, bool start)
{
    // The updateSelectColorButton call comes first so that contextConnector reflects the current
    // selection. Without a connector no matrix opens.
    QntConnectorModeInspector *inspector = connectorInspector(set);
    const ConnectorSetControls &c = m_sets[set];
    // The matrix reads the first connector of the set as it is selected now.
    inspector->updateSelectColorButton();
    if (!inspector->contextConnector())
        return;
    // Keeps the panel open while the popover takes the focus; each path that ends with no matrix
    // turns this back on.
    if (_attachedWindow)
        _attachedWindow->setCloseOnResignKeyWindow(false);
    if (start)
        inspector->showStartArrowheadMatrixAction(c.startArrowheadPopupButton);
    else
        inspector->showEndArrowheadMatrixAction(c.endArrowheadPopupButton);
    AXAttachedWindow *matrix = inspector->arrowheadMatrixWindow();
    // A body that takes no arrowheads offers nothing to choose from.
    if (matrix && inspector->arrowheadMatrixIds().isEmpty()) {
        matrix->closePopover();
        matrix = nullptr;
    }
    if (!matrix && _attachedWindow)
        _attachedWindow->setCloseOnResignKeyWindow(true);
    waitForPopover(matrix);
}

void QntGroupModeInspector::showColorMatrixButtonAction(ConnectorSet set, int which)
{
    QntConnectorModeInspector *inspector = connectorInspector(set);
    const ConnectorSetControls &c = m_sets[set];
    inspector->updateSelectColorButton();
    if (!inspector->contextConnector())
        return;
    // The thin set is marked as part of group mode and limited to QntConnector before its colour
    // matrix opens.
    if (set == ThinSet) {
        inspector->setPartOfGroupModeInspector(true);
        inspector->setObjectsClass(&QntConnector::staticClass());
    }
    if (_attachedWindow)
        _attachedWindow->setCloseOnResignKeyWindow(false);
    switch (which) {
    case 0: inspector->showColorMatrixAction(c.showColorMatrixStartArrowButton); break;
    case 1: inspector->showColorMatrixAction(c.showColorMatrixEndArrowButton); break;
    // Any value other than 0 or 1 means the line. The thick set has no line colour, so nothing
    // opens for it, but the matrix bar is still passed on.
    default:
        if (set == ThinSet)
            inspector->showConnectorColorMatrixAction(c.showColorMatrixConnectorButton);
        break;
    }
    // A null matrix bar makes waitForPopover turn close-on-resign back on.
    waitForPopover(inspector->attachedWindowMatrixbar());
}

void QntGroupModeInspector::strokeDashAction(ConnectorSet set)
{
    QntConnectorModeInspector *inspector = connectorInspector(set);
    inspector->menuItemSkinStrokeDashAction(m_sets[set].strokeDashPopUpButton);
    // A body change moves connectors between the sets.
    populateConnectorSets();
}

void QntGroupModeInspector::arrowheadLengthAction(ConnectorSet set, bool start)
{
    // Passes the start or end length to the set's own inspector, which reads its slider.
    QntConnectorModeInspector *inspector = connectorInspector(set);
    if (start)
        inspector->startArrowheadLengthAction();
    else
        inspector->endArrowheadLengthAction();
}

void QntGroupModeInspector::arrowheadLengthTextboxAction(ConnectorSet set, bool start)
{
    // Passes the start or end field to the set's own inspector, which reads the number typed
    // there.
    QntConnectorModeInspector *inspector = connectorInspector(set);
    if (start)
        inspector->startArrowheadLengthTextboxAction();
    else
        inspector->endArrowheadLengthTextboxAction();
}

// ---------------------------------------------------------------- connector pane

QWidget *QntGroupModeInspector::buildConnectorStylePane()
{
    // Both the connector sets and the custom connector view are added;
    // switchControlsForCustomNotation decides which one shows.
    auto *pane = new QWidget;
    pane->setObjectName(paneName(ConnectorStyle));
    auto *form = new QFormLayout(pane);
    QWidget *sets = buildConnectorSets(pane);
    m_connectorSetsView = sets;
    form->addRow(sets);
    form->addRow(buildCustomConnectorStyle(pane));
    _connectorTypePopupButton = new QComboBox(pane);
    _connectorTypePopupButton->setObjectName(QStringLiteral("connectorType"));
    // The item data are the six tags that changeConnectorTypeAction accepts.
    _connectorTypePopupButton->addItem(tr("Zig-zag"), 1);
    _connectorTypePopupButton->addItem(tr("Curve"), 2);
    _connectorTypePopupButton->addItem(tr("Orthogonal"), 3);
    _connectorTypePopupButton->addItem(tr("Straight"), 4);
    _connectorTypePopupButton->addItem(tr("Smart polyline"), 11);
    _connectorTypePopupButton->addItem(tr("Smart orthogonal"), 13);
    form->addRow(tr("Routing"), _connectorTypePopupButton);
    // After the change, the menu reads back the routing of the first connector that was changed.
    connect(_connectorTypePopupButton, &QComboBox::activated, this, [this](int index) {
        changeConnectorTypeAction(_connectorTypePopupButton->itemData(index).toInt());
        populateRoutingPopUp();
    });
    form->addRow(buildDefaultsMenu(QStringLiteral("connectorDefaults"), pane, true));
    return pane;
}

void QntGroupModeInspector::populateRoutingPopUp()
{
    if (!_connectorTypePopupButton)
        return;
    // The menu shows the routing of the first connector that a choice would change; with no
    // such connector it shows none and offers nothing.
    const VRObjectList objects = selection();
    // Finds the first selected object that a routing choice would change.
    const auto first = std::find_if(objects.begin(), objects.end(), isThinPlainConnector);
    _connectorTypePopupButton->setEnabled(first != objects.end());
    if (first == objects.end()) {
        // An index of -1 leaves the menu blank.
        _connectorTypePopupButton->setCurrentIndex(-1);
        return;
    }
    const int tag = int(QntConnectorModeInspector::routingTagForConnector(
        static_cast<const QntConnector &>(**first)));
    // A routing tag that is not among the six items makes findData return -1, which also leaves
    // the menu blank.
    _connectorTypePopupButton->setCurrentIndex(_connectorTypePopupButton->findData(tag));
}

void QntGroupModeInspector::endArrowheadAction(const QString &arrowId)
{
    // Always acts through the thin inspector, refreshed from the current selection before the
    // arrowhead is set.
    QntConnectorModeInspector *thin = connectorInspector(ThinSet);
    thin->updateSelectColorButton();
    thin->menuItemSkinEndArrowheadAction(arrowId);
}

void QntGroupModeInspector::changeConnectorTypeAction(int tag)
{
    // Any tag other than the six listed is ignored, so the default case below can only be 13.
    if (tag != 1 && tag != 2 && tag != 3 && tag != 4 && tag != 11 && tag != 13)
        return;
    // The callback returns false for objects it skips and true only for connectors it rerouted;
    // for example, tag 11 calls makeRoutingColaPolyline.
    changeSelection(tr("Change Connector Type"), [tag](const VRObjectRef &o) {
        if (!isThinPlainConnector(o))
            return false;
        auto &c = static_cast<QntConnector &>(*o);
        switch (tag) {
        case 1: c.makeZigZag(); break;
        case 2: c.makeCurve(); break;
        case 3: c.routeOrthogonal(); break;
        case 4: c.makeStraight(); break;
        case 11: c.makeRoutingColaPolyline(); break;
        default: c.makeRoutingColaOrthogonal(); break;
        }
        return true;
    });
}
