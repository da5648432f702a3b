// QntConnectorModeInspector: the skin window's colour buttons and their popovers: the colour-scheme
// matrices of the shaft and the arrowheads, and the connectors' transparency.

#include "connectors/QntConnectorModeInspector.h"

#include "connectors/QntConnectorModeInspectorDetail.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/AXScreen.h"
#include "inspectors/BWTransparentButton.h"
#include "inspectors/BWTransparentSlider.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntTextFieldCell.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorStylizedPath.h"
#include "framework/model/QntDecoratedSeparator.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/QntConnectorStyle.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>

#include <numbers>

using namespace QntConnectorModeInspectorDetail;

void QntConnectorModeInspector::updateSelectColorButton()
{
    // Nothing is refreshed until the horizontal style view exists. The three buttons are then
    // updated in the order start head, end head, shaft.
    if (!_viewConnectorStyleHorizontal)
        return;
    updateSelectColorButton(m_skin.showColorMatrixStartArrowButton);
    updateSelectColorButton(m_skin.showColorMatrixEndArrowButton);
    updateSelectColorButton(m_skin.showColorMatrixConnectorButton);
}

void QntConnectorModeInspector::updateSelectColorButton(QntButtonCell *button)
{
    if (!button)
        return;
    // In mode 1 the context object becomes the first thin or thick connector in the selection,
    // chosen by the dash popup's tag: tags below kFirstThickLineTag mean thin. Without the popup,
    // the solid-line tag is used. The new context is left set when this method returns.
    if (multipleSelectionMode() == 1) {
        const int tag = m_skin.strokeDashPopUpButton
                            ? m_skin.strokeDashPopUpButton->currentData(kTagRole).toInt()
                            : kSolidLineTag;
        setContextObject(firstConnectorInSelectionOfKind(tag < kFirstThickLineTag
                                                             ? ConnectorKind::kThinConnectors
                                                             : ConnectorKind::kThickConnectors));
    }
    const std::shared_ptr<QntConnector> connector = contextConnector();
    if (!connector)
        return;
    const QntNotationRef notation = currentNotation();
    LastApplied &last = lastApplied();
    // The end buttons record the end's scheme into the last-applied values (kind 1 for the start,
    // 2 for the end) and show that scheme's icon colour. Without a notation they show an invalid
    // colour.
    if (button == m_skin.showColorMatrixStartArrowButton) {
        last.startSchemeId = connector->colorSchemeIdArrowKind(1);
        button->setQntBackgroundColor(notation ? schemeIconColour(*notation, last.startSchemeId)
                                               : QColor());
    } else if (button == m_skin.showColorMatrixEndArrowButton) {
        last.endSchemeId = connector->colorSchemeIdArrowKind(2);
        button->setQntBackgroundColor(notation ? schemeIconColour(*notation, last.endSchemeId)
                                               : QColor());
    } else if (button == m_skin.showColorMatrixConnectorButton) {
        // The shaft button prefers the connector's own valid shaft colour, then the stroke colour
        // of a shaft style that has a stroke, and otherwise an invalid QColor.
        const VRStyleRef shaft = connector->shaftStyle();
        const QColor colour = connector->shaftColor().isValid() ? connector->shaftColor()
                              : shaft && shaft->hasStroke()     ? shaft->strokeColour()
                                                                : QColor();
        button->setQntBackgroundColor(colour);
    } else {
        // Any other button just loses its icon and returns without being repainted.
        button->setIcon(QIcon());
        return;
    }
    button->setIcon(QIcon());
    button->update();
}

// ---------------------------------------------------------------- colour popovers

void QntConnectorModeInspector::showColorMatrixAction(QntButtonCell *button)
{
    const QntNotationRef notation = currentNotation();
    if (!button || !notation)
        return;
    // The clicked button is remembered so applyColorValue can tell which end to colour. Clearing
    // the element-arrow flag routes matrix clicks to the connector handler.
    _lastClickedShowColorMatrixButton = button;
    m_elementArrowMatrix = false;
    QntColorMatrix *matrix = populateColorMatrixWithSchemeValues(notation->colorSchemesList(), 1, 6,
                                                                 QColor::fromRgbF(0, 0, 0, 0.5));
    const QPointF point = attachPointOfWidget(button, AXAttachedWindow::kBelow);
    _attachedWindowMatrixbar = createMatrixbarAtPoint(point, matrix, _attachedWindowMatrixbar,
                                                      AXAttachedWindow::kBelow, true);
    if (_attachedWindowMatrixbar) {
        // Inside a group mode inspector, the matrix bar's buttons tagged kEditButtonTag are
        // hidden.
        if (_partOfGroupModeInspector) {
            for (BWTransparentButton *edit :
                 _attachedWindowMatrixbar->findChildren<BWTransparentButton *>()) {
                if (edit->tag() == kEditButtonTag)
                    edit->hide();
            }
        }
        _attachedWindowMatrixbar->orderFront(true);
    }
}

void QntConnectorModeInspector::showConnectorColorMatrixAction(QntButtonCell *button)
{
    const QntNotationRef notation = currentNotation();
    if (!button || !notation)
        return;
    _lastClickedShowColorMatrixButton = button;
    m_elementArrowMatrix = false;
    // This matrix offers the notation's plain connector colours rather than schemes, so a click
    // arrives in applyColorValue as a QColor.
    QntColorMatrix *matrix =
        populateColorMatrix(notation->connectorColors(), 1, QColor::fromRgbF(0, 0, 0, 0.5));
    const QPointF point = attachPointOfWidget(button, AXAttachedWindow::kBelow);
    _attachedWindowMatrixbar = createMatrixbarAtPoint(point, matrix, _attachedWindowMatrixbar,
                                                      AXAttachedWindow::kBelow, false);
    if (_attachedWindowMatrixbar)
        _attachedWindowMatrixbar->orderFront(true);
}

void QntConnectorModeInspector::colorMatrixAction(QntColorMatrix *sender)
{
    // A matrix opened from the element tool matrix sets this flag, and its clicks go to the
    // element handler instead.
    if (m_elementArrowMatrix) {
        colorElementArrowMatrixAction(sender);
        return;
    }
    const QntColorMatrix::Cell *cell = sender ? sender->selectedCell() : nullptr;
    if (!cell)
        return;
    const QVariant represented = cell->representedObject;
    // Only a value whose type is exactly QntColorSchemeData counts as a scheme; placeholder
    // schemes are ignored. A QColor is applied as it is, and any other type does nothing.
    if (represented.canConvert<QntColorSchemeData>()
        && represented.metaType() == QMetaType::fromType<QntColorSchemeData>()) {
        const QntColorSchemeData scheme = represented.value<QntColorSchemeData>();
        if (isPlaceholderSchemeValue(scheme))
            return;
        applyColorValue(QVariant::fromValue(scheme.schemeId), false);
    } else if (represented.metaType() == QMetaType::fromType<QColor>()) {
        applyColorValue(represented, false);
    }
}

void QntConnectorModeInspector::applyColorValue(const QVariant &value, bool fromNumber)
{
    if (!value.isValid())
        return;
    const bool isColour = value.metaType() == QMetaType::fromType<QColor>();
    // A colour value still sets the scheme to 1, but that scheme is used only on the scheme paths,
    // which a colour never takes.
    const qint64 scheme = isColour ? 1 : value.toLongLong();
    SkinControls &c = m_skin;
    const int tag = c.strokeDashPopUpButton ? c.strokeDashPopUpButton->currentData(kTagRole).toInt()
                                            : kSolidLineTag;
    // In mode 1 only the thin or only the thick connectors are changed, chosen by the dash popup's
    // tag; in other modes every selected connector is changed.
    const VRObjectList list = multipleSelectionMode() == 1
                                  ? connectorsInSelectionOfKind(
                                      tag < kFirstThickLineTag ? ConnectorKind::kThinConnectors
                                                               : ConnectorKind::kThickConnectors)
                                  : connectorsInSelectionOfKind(ConnectorKind::kAllConnectors);
    const VRObjectRef remembered = _contextPath;
    // Which end the scheme goes to: the button that opened the popover; none clicked yet, the
    // whole connector.
    int arrowKind = 3;
    // The kind defaults to 3 and becomes 1 or 2 when the start or end head button opened the
    // popover.
    if (_lastClickedShowColorMatrixButton == c.showColorMatrixStartArrowButton)
        arrowKind = 1;
    else if (_lastClickedShowColorMatrixButton == c.showColorMatrixEndArrowButton)
        arrowKind = 2;
    const bool both =
        c.applyColorsToBothArrowsCheckbox && c.applyColorsToBothArrowsCheckbox->isChecked();
    const auto change = [&](QntConnector &connector, const VRObjectRef &) {
        // A colour sets only thin connectors' shaft colour. A scheme goes to one end only for a
        // thin connector when the checkbox is off, the value did not come from a number and an end
        // button was used. For example, the start button with the checkbox off calls
        // replaceColorScheme(s, 1); with the checkbox on, it recolours the whole connector.
        if (isColour) {
            if (!isThick(connector))
                connector.setShaftColor(value.value<QColor>());
        } else if (!isThick(connector) && !both && !fromNumber && arrowKind != 3) {
            connector.replaceColorScheme(scheme, arrowKind);
        } else {
            connector.replaceColorScheme(scheme);
        }
        connector.updateStyle();
    };
    // After each change, the colour buttons are refreshed. For a scheme, the arrowhead buttons of
    // the affected ends are refreshed too, so their pictures show the new scheme. The returned
    // flag is whether the selection mode is 1.
    const auto shown = [&](QntConnector &) {
        updateSelectColorButton();
        if (!isColour && (both || arrowKind == 1 || arrowKind == 3))
            updateSelectArrowheadButton(c.startArrowheadPopupButton, QString());
        if (!isColour && (both || arrowKind == 2 || arrowKind == 3))
            updateSelectArrowheadButton(c.endArrowheadPopupButton, QString());
        return multipleSelectionMode() == 1;
    };
    changeEachConnector(list, tr("Change Colour"), change, shown);
    // updateSelectColorButton can move the context object in mode 1, so the saved context is
    // restored afterwards.
    setContextObject(remembered);
    if (_attachedConnectorStyleWindow)
        _attachedConnectorStyleWindow->orderFront(true);
}

void QntConnectorModeInspector::colorElementArrowMatrixAction(QntColorMatrix *sender)
{
    const QntColorMatrix::Cell *cell = sender ? sender->selectedCell() : nullptr;
    // Only a cell whose type is exactly QntColorSchemeData is used, and placeholder schemes are
    // ignored.
    if (!cell || cell->representedObject.metaType() != QMetaType::fromType<QntColorSchemeData>())
        return;
    const QntColorSchemeData scheme = cell->representedObject.value<QntColorSchemeData>();
    if (isPlaceholderSchemeValue(scheme))
        return;
    // In mode 1 every selected object of the current target is recoloured; otherwise only the
    // context object is, and nothing is when there is none.
    const VRObjectList objects = multipleSelectionMode() == 1
                                     ? selectedObjectForCurrentTarget()
                                     : (_contextPath ? VRObjectList{_contextPath} : VRObjectList{});
    for (const VRObjectRef &object : objects) {
        if (!object)
            continue;
        object->replaceColorScheme(scheme.schemeId);
        object->notifyVisualChange();
    }
    // The tool matrix's colour cell is then redrawn from the context object's new scheme.
    updateElementArrowSelectColorButton();
}

void QntConnectorModeInspector::transparencyAction(BWTransparentSlider *sender)
{
    if (!sender)
        return;
    // The slider's value is passed as the coefficient to each target, chosen by the same rule as
    // the element scheme handler: the selection in mode 1, otherwise the context object.
    const double coefficient = sender->doubleValue();
    const VRObjectList objects = multipleSelectionMode() == 1
                                     ? selectedObjectForCurrentTarget()
                                     : (_contextPath ? VRObjectList{_contextPath} : VRObjectList{});
    for (const VRObjectRef &object : objects) {
        if (!object)
            continue;
        object->changeTransparencyWithCoef(coefficient);
        object->notifyVisualChange();
    }
    // The open matrix bar is scheduled for redisplay so it reflects the changed transparency.
    if (_attachedWindowMatrixbar)
        _attachedWindowMatrixbar->redisplayLater();
}

void QntConnectorModeInspector::createColorToolbar(QntButtonMatrix *sender)
{
    VRDrawing *drawing = currentDrawing();
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    if (!sender || !notation)
        return;
    // Setting the flag sends this matrix's clicks to colorElementArrowMatrixAction.
    m_elementArrowMatrix = true;
    QntColorMatrix *matrix = populateColorMatrixWithSchemeValues(notation->colorSchemesList(), 1, 6,
                                                                 QColor::fromRgbF(0, 0, 0, 0.5));
    QPointF point;
    // The window defaults to the right side. attachPointBesideSelectedCell fills in the point and
    // may change the side.
    int side = AXAttachedWindow::kRight;
    attachPointBesideSelectedCell(sender, &point, &side);
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    const VRObjectRef single = layer ? layer->singleSelection() : nullptr;
    // The bar gets its slider unless the single selection passes isMemberOf for
    // QntDecoratedSeparator; with no single selection, the slider is shown.
    const bool slider = !(single && single->isMemberOf<QntDecoratedSeparator>());
    _attachedWindowMatrixbar =
        createMatrixbarAtPoint(point, matrix, _attachedWindowMatrixbar, side, slider);
    if (_attachedWindowMatrixbar)
        _attachedWindowMatrixbar->orderFront(true);
}

void QntConnectorModeInspector::updateElementArrowSelectColorButton()
{
    const QntNotationRef notation = currentNotation();
    if (!notation || !_contextPath)
        return;
    // One icon, drawn in the icon colour of the context object's scheme, is built once and shared
    // by the cells below.
    const QImage image = imageForColor(schemeIconColour(*notation, _contextPath->colorSchemeId()));
    for (const QntButtonMatrix::Cell &cell : mToolMatrix->cells()) {
        // Only cells with an empty title or the title "Color Palette" get the icon and the
        // half-transparent black background; all other cells are left as they are.
        if (cell.title.isEmpty() || cell.title == QStringLiteral("Color Palette")) {
            cell.button->setIcon(QIcon(QPixmap::fromImage(image)));
            cell.button->setText(QString());
            cell.button->setQntBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.5));
            cell.button->update();
        }
    }
}
