// QntElementModeInspector: the colour-palette button and its scheme popover, the colour and
// transparency actions every colour popover of this inspector ends in, and the table colour
// popovers.
#include "inspectors/QntElementModeInspector.h"

#include "inspectors/AXScreen.h"
#include "inspectors/BWTransparentSlider.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntColorMatrix.h"

#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/VRDrawing.h"
#include "framework/notations/QntNotation.h"

#include <QCheckBox>
#include <QScopedValueRollback>

namespace {
const QColor kSwatchBackground = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f);

bool isSchemeValue(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QntColorSchemeData>();
}
} // namespace

// Finds the tool-matrix cell titled "Color Palette" by its title and turns it into a borderless
// swatch. The swatch shows the icon colour of the context element's scheme. Nothing changes when
// there is no notation or context element. It is called again after a scheme change so the swatch
// follows the element.
void QntElementModeInspector::updateSelectColorButton()
{
    const QntNotationRef notation = currentNotation();
    const std::shared_ptr<QntElement> element = contextElement();
    if (!notation || !element)
        return;
    const QColor colour = notation->iconColor(element->colorSchemeId());
    for (const QntButtonMatrix::Cell &cell : mToolMatrix->cells()) {
        if (cell.title != QStringLiteral("Color Palette") || !cell.button)
            continue;
        cell.button->setIcon(QIcon(QPixmap::fromImage(imageForColor(colour))));
        cell.button->setText(QString());
        cell.button->setBordered(false);
        cell.button->setQntBackgroundColor(kSwatchBackground);
        cell.button->update();
    }
}

// Builds a grid of the notation's colour schemes and shows it as a popover beside the selected row
// of the tool matrix. The popover reuses and replaces _attachedWindowMatrixbar.
void QntElementModeInspector::createColorToolbar(QntButtonMatrix *matrix)
{
    const QntNotationRef notation = currentNotation();
    const std::shared_ptr<QntElement> element = contextElement();
    if (!notation || !element || !matrix)
        return;
    QntColorMatrix *grid =
        populateColorMatrixWithSchemeValues(notation->colorSchemesList(), 1, 6, kSwatchBackground);
    grid->sizeToCells();
    // A negative selected row, as when no row is selected, falls back to row 0.
    const QRect cell = matrix->cellFrameAtRow(std::max(0, matrix->selectedRow()));
    // The anchor is the middle of the cell's right edge, taken to global coordinates and then to
    // AXScreen coordinates.
    QPointF anchor = AXScreen::fromGlobal(
        QPointF(matrix->mapToGlobal(QPoint(cell.right() + 1, cell.center().y()))));
    int side = AXAttachedWindow::kRight;
    // The popover flips to the left when the grid plus 30 points of margin would pass the total
    // screen width. For example, anchor x 1800, grid width 150 and screens 1920 wide give 1980 >
    // 1920, so it goes left. The anchor then moves back one cell width, to the cell's left edge.
    if (anchor.x() + grid->width() + 20 + 10 > totalScreensWidth()) {
        side = AXAttachedWindow::kLeft;
        anchor.rx() -= cell.width();
    }
    // The last argument of createMatrixbarAtPoint is false for an element whose ID ends in
    // "IMPORTED".
    const bool imported = element->ID().endsWith(QStringLiteral("IMPORTED"));
    _attachedWindowMatrixbar =
        createMatrixbarAtPoint(anchor, grid, _attachedWindowMatrixbar, side, !imported);
    if (_attachedWindowMatrixbar) {
        _attachedWindowMatrixbar->setObjectName(QStringLiteral("colorPaletteWindow"));
        _attachedWindowMatrixbar->orderFront(true);
    }
}

// Works out which objects a colour, scheme or transparency change applies to: a multiple
// selection, the cells of a context table, or the single context object. An empty list makes the
// apply methods do nothing.
VRObjectList QntElementModeInspector::colorTargets()
{
    if (multipleSelectionMode() == 1) {
        const VRClassInfo *cls = objectsClass();
        // Text cells, or every cell of the selected tables.
        if (cls
            && (cls == VRClassInfo::byName(u"QntTextCell")
                || multipleTextCellsSelectionMode() == 1))
            return selectedObjectForCurrentTarget();
        // With any other class, every selected object of that class is returned; with no class,
        // nothing is.
        return cls ? objectsInSelectionOfClass(*cls) : VRObjectList{};
    }
    const VRObjectRef object = _contextObject;
    if (!object)
        return {};
    if (object->isKindOf<QntElementTable>()) {
        auto *table = static_cast<QntElementTable *>(object.get());
        // When "apply to all cells" is ticked, every text cell is selected first.
        // m_selectingAllCells is true only while that runs and is restored afterwards, even on an
        // early exit.
        if (m_table.applyToAllCells && m_table.applyToAllCells->isChecked()) {
            // Picked by the toolbar itself: the open toolbar and column stay as they are.
            const QScopedValueRollback selecting(m_selectingAllCells, true);
            table->selectAllTextCells();
        }
        // Without the tick this is just the cells already selected in the table.
        return table->selection();
    }
    return {object};
}

void QntElementModeInspector::colorMatrixAction(QntColorMatrix *sender)
{
    // A null sender or a grid with no selected cell applies nothing.
    const QntColorMatrix::Cell *cell = sender ? sender->selectedCell() : nullptr;
    if (!cell)
        return;
    applyColorValue(cell->representedObject);
}

// Applies a picked scheme or colour to every target from colorTargets(). A value that is neither a
// scheme nor a QColor is ignored, and so is a placeholder scheme.
void QntElementModeInspector::applyColorValue(const QVariant &value)
{
    if (isSchemeValue(value) && isPlaceholderSchemeValue(value.value<QntColorSchemeData>()))
        return;
    const bool scheme = isSchemeValue(value);
    const bool colour = value.metaType() == QMetaType::fromType<QColor>();
    if (!scheme && !colour)
        return;
    // Only a scheme change on an element sets this, so cell fills leave the palette swatch and the
    // style toolbar alone.
    bool recoloured = false;
    for (const VRObjectRef &target : colorTargets()) {
        if (!target)
            continue;
        // Each kind takes only its kind of value: a scheme for an element, a colour for a cell.
        if (scheme && target->isKindOf<QntElement>()) {
            target->replaceColorScheme(value.value<QntColorSchemeData>().schemeId);
            target->notifyVisualChange();
            recoloured = true;
        } else if (colour && target->isKindOf<QntTextCell>()) {
            // The cells colour button takes the colour last applied, so it shows the current fill.
            if (m_table.cellsColorButton)
                m_table.cellsColorButton->setQntBackgroundColor(value.value<QColor>());
            static_cast<QntTextCell *>(target.get())->fillWithColor(value.value<QColor>());
            // The cell's owning table is told of the change, since the cell is drawn as part of
            // it.
            if (QntElementTable *table = static_cast<QntTextCell *>(target.get())->owner())
                table->notifyVisualChange();
        }
    }
    if (recoloured) {
        updateSelectColorButton();
        followColourChangeInStyleToolbar();
    }
}

void QntElementModeInspector::followColourChangeInStyleToolbar()
{
    // An open contour or element style toolbar shows the colours the element now has.
    if (!_attachedSimpleStyleWindow || !contextElement())
        return;
    populateSimpleStyleToolbar();
    _attachedSimpleStyleWindow->redisplayLater();
}

void QntElementModeInspector::transparencyAction(BWTransparentSlider *sender)
{
    if (sender)
        applyTransparency(sender->doubleValue());
}

// Applies a transparency coefficient to every element among the colour targets. Targets of other
// kinds, such as text cells, are skipped.
void QntElementModeInspector::applyTransparency(double coef)
{
    // A NaN or infinite coefficient is rejected before any target is touched.
    if (!std::isfinite(coef))
        return;
    bool changed = false;
    for (const VRObjectRef &target : colorTargets()) {
        if (target && target->isKindOf<QntElement>()) {
            target->changeTransparencyWithCoef(coef);
            target->notifyVisualChange();
            changed = true;
        }
    }
    if (changed)
        followColourChangeInStyleToolbar();
    // The scheme popover is redrawn even when no element changed.
    if (_attachedWindowMatrixbar)
        _attachedWindowMatrixbar->redisplayLater();
}

// Builds the grid of table-grid colours: the notation's colours with gray appended last. Picking a
// cell passes its colour straight to tableGridColorMatrixAction.
QntColorMatrix *QntElementModeInspector::tableGridColorMatrix(const QntNotation &notation)
{
    QList<QColor> colours = notation.tableGridColors();
    colours.append(QColor(Qt::gray));
    return populateColorMatrix(colours, 1, kSwatchBackground, [this](QntColorMatrix *matrix) {
        const QntColorMatrix::Cell *cell = matrix ? matrix->selectedCell() : nullptr;
        if (cell)
            tableGridColorMatrixAction(cell->representedObject.value<QColor>());
    });
}

QntColorMatrix *QntElementModeInspector::tableCellsColorMatrix(const QntNotation &notation)
{
    // The cell colours are the notation's table colours followed by transparent and white. No
    // action closure is given here.
    QList<QColor> colours = notation.tableColors();
    colours.append(QColor(Qt::transparent));
    colours.append(QColor(Qt::white));
    return populateColorMatrix(colours, 1, kSwatchBackground);
}

// Builds a grid with the given member-function maker and shows it as a popover below the sender,
// reusing _attachedWindowMatrixbar. It does nothing without a notation or sender.
void QntElementModeInspector::showColorMatrixBelow(
    QWidget *sender, QntColorMatrix *(QntElementModeInspector::*make)(const QntNotation &))
{
    const QntNotationRef notation = currentNotation();
    if (!notation || !sender)
        return;
    QntColorMatrix *grid = (this->*make)(*notation);
    grid->sizeToCells();
    _attachedWindowMatrixbar =
        createMatrixbarAtPoint(attachPointOfWidget(sender, AXAttachedWindow::kBelow), grid,
                               _attachedWindowMatrixbar, AXAttachedWindow::kBelow, false);
    if (_attachedWindowMatrixbar)
        _attachedWindowMatrixbar->orderFront(true);
}

void QntElementModeInspector::showTableGridColorMatrixAction(QWidget *sender)
{
    showColorMatrixBelow(sender, &QntElementModeInspector::tableGridColorMatrix);
}

void QntElementModeInspector::showCellsColorMatrixAction(QWidget *sender)
{
    showColorMatrixBelow(sender, &QntElementModeInspector::tableCellsColorMatrix);
}
