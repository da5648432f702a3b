/*
 * Builds and refills the colour pane of the group inspector. buildColorPane stacks a palette
 * holder above the style, geometry and element defaults rows. The two populate methods refill that
 * holder through placeInPalette, which keeps m_paletteMatrix pointing at the grid now shown. One
 * fill is the notation's colour-scheme grid with a transparency slider, and the other is one
 * directly drawn element's colour list. A scheme swatch or a slider change runs through
 * changeSelection on the matching selected objects, while a colour swatch opens a picker whose
 * result goes back, through _selectedColorIndex, to the element bound in pickSwatch.
 */
#include "inspectors/QntGroupModeInspector.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"

#include "framework/model/QntDirectlyDrawedElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/notations/QntNotation.h"
#include "inspectors/BWTransparentSlider.h"
#include "style/VKColourPickerView.h"
#include "style/VKWindowMenu.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include <cmath>

// The colour pane: a colour scheme and an opacity for every selected object, or the colour list
// of one directly drawn element.

namespace {

// Half-transparent black background passed to both matrix builders below.
const QColor kPaletteBackground = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f);
// pickSwatch turns a selected row and column into a flat list index with this width, e.g. row 1,
// column 2 is entry 8.
constexpr int kSwatchesInLine = 6;

} // namespace

QWidget *QntGroupModeInspector::buildColorPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(paneName(ElementColor));
    auto *form = new QFormLayout(pane);
    _viewElementColorTabViewItem = new QWidget(pane);
    _viewElementColorTabViewItem->setObjectName(QStringLiteral("colorPalette"));
    auto *holder = new QVBoxLayout(_viewElementColorTabViewItem);
    holder->setContentsMargins(11, 11, 11, 11);
    holder->setSpacing(8);
    form->addRow(_viewElementColorTabViewItem);
    // The populate methods return early until this is set, so they do nothing before
    // buildColorPane has run.
    m_schemeRow = _viewElementColorTabViewItem;
    form->addRow(buildElementStyleSection(pane));
    form->addRow(buildGeometryView(pane));
    form->addRow(buildDefaultsMenu(QStringLiteral("elementDefaults"), pane, false));
    return pane;
}

void QntGroupModeInspector::populateColorPalette()
{
    if (!_viewElementColorTabViewItem || !m_schemeRow)
        return;
    VRDrawing *drawing = targetDrawing();
    // Without a drawing or notation the scheme list is empty, so an empty grid is built rather
    // than none.
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    QntColorMatrix *matrix = populateColorMatrixWithSchemeValues(
        notation ? notation->colorSchemesList() : QList<QntColorSchemeData>{}, 1, kSwatchesInLine,
        kPaletteBackground);
    matrix->setObjectName(QStringLiteral("schemeMatrix"));
    // The slider starts as wide as the grid and 15 high; placeInPalette then widens it to at least
    // 120.
    BWTransparentSlider *slider = transparencySliderWithFrame(QRectF(0, 0, matrix->width(), 15));
    slider->setObjectName(QStringLiteral("transparency"));
    // Several objects take the transparency once, when the slider is let go.
    slider->setTracking(selection().size() <= 1);
    placeInPalette(matrix, slider);
    // Customizable notations colour elements through the simple style instead.
    const bool custom = notation && notation->isCustomizable();
    _viewElementColorTabViewItem->setVisible(!custom);
}

void QntGroupModeInspector::populateColorPaletteForElement(const VRObjectRef &element)
{
    if (!_viewElementColorTabViewItem || !m_schemeRow || !element
        || !element->isKindOf<QntDirectlyDrawedElement>())
        return;
    // isKindOf above has checked the type, which is why a plain static_cast is used.
    const auto &drawn = static_cast<const QntDirectlyDrawedElement &>(*element);
    QntColorMatrix *matrix = populateColorMatrix(drawn.colors(), 1, kPaletteBackground,
                                                 [this](QntColorMatrix *m) { showColorPicker(m); });
    matrix->setObjectName(QStringLiteral("elementColorList"));
    placeInPalette(matrix, nullptr);
    _viewElementColorTabViewItem->setVisible(true);
}

void QntGroupModeInspector::placeInPalette(QntColorMatrix *matrix, BWTransparentSlider *slider)
{
    QLayout *layout = _viewElementColorTabViewItem->layout();
    // takeAt(0) until it returns null empties the layout; old widgets vanish at once, but
    // deleteLater defers their deletion to the event loop, so code still on the stack holding the
    // old matrix does not touch a destroyed widget.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // This deletes only the layout item; its widget was handled above.
        delete item;
    }
    matrix->sizeToCells();
    // Fixing the size at the cells' size keeps the layout from stretching the grid.
    matrix->setFixedSize(matrix->size());
    layout->addWidget(matrix);
    if (slider) {
        // E.g. a 90-pixel grid gets a 120-pixel slider, a 200-pixel grid a 200-pixel one.
        slider->setFixedWidth(std::max(matrix->width(), 120));
        layout->addWidget(slider);
    }
    m_paletteMatrix = matrix;
    // The pane is reselected to show the new content only when the attached window and base view
    // exist and the colour pane is the one shown.
    if (_attachedWindow && _viewBase && m_shownTag == ElementColor)
        selectPaneWithTag(ElementColor);
}

void QntGroupModeInspector::colorMatrixAction(QntColorMatrix *sender)
{
    const QntColorMatrix::Cell *cell = sender ? sender->selectedCell() : nullptr;
    // Only cells carrying a QntColorSchemeData are handled; any other cell is ignored.
    if (!cell || cell->representedObject.metaType() != QMetaType::fromType<QntColorSchemeData>())
        return;
    colorMatrixAction(cell->representedObject.value<QntColorSchemeData>().schemeId);
}

void QntGroupModeInspector::transparencyAction(BWTransparentSlider *sender)
{
    if (sender)
        transparencyAction(sender->doubleValue());
}

namespace {

// The one selected object when it is a directly drawn element.
std::shared_ptr<QntDirectlyDrawedElement> singleDrawnElement(const VRObjectList &objects)
{
    // Null for an empty or multiple selection, a null first object, or any other kind of object.
    if (objects.size() != 1 || !objects.first()
        || !objects.first()->isKindOf<QntDirectlyDrawedElement>())
        return nullptr;
    return std::static_pointer_cast<QntDirectlyDrawedElement>(objects.first());
}

} // namespace

bool QntGroupModeInspector::pickSwatch(QntColorMatrix *matrix)
{
    // The binding is cleared first, so every failing return below leaves the picker unbound and
    // colourChangeFromPicker refuses its changes.
    m_pickerElement.reset();
    const QntColorMatrix::Cell *cell = matrix ? matrix->selectedCell() : nullptr;
    const std::shared_ptr<QntDirectlyDrawedElement> element = singleDrawnElement(selection());
    if (!cell || !element)
        return false;
    // A cell holding anything but a QColor yields an invalid colour and is rejected below.
    const QColor colour = cell->representedObject.metaType() == QMetaType::fromType<QColor>()
                              ? cell->representedObject.value<QColor>()
                              : QColor();
    // A clear swatch only fills up the last line of the list.
    if (!colour.isValid() || colour.alpha() == 0)
        return false;
    // E.g. row 2, column 3 gives index 2 * 6 + 3 = 15.
    _selectedColorIndex =
        quint64(matrix->selectedRow()) * kSwatchesInLine + quint64(matrix->selectedColumn());
    // An index past the element's list, e.g. 15 for a list of 12, is refused.
    if (_selectedColorIndex >= quint64(element->colors().size()))
        return false;
    // The picker edits this element's entry only, whatever is selected meanwhile.
    m_pickerElement = element;
    m_pickerColour = colour;
    return true;
}

bool QntGroupModeInspector::showColorPicker(QntColorMatrix *matrix)
{
    if (!pickSwatch(matrix))
        return false;
    // A 161 by 161 swatch picker starting at the picked colour; each pick is passed to
    // colourChangeFromPicker.
    auto *picker = new VKColourPickerView(QRect(0, 0, 161, 161));
    picker->setMode(VKColourPickerView::SwatchMode);
    picker->setTarget(this);
    picker->setAction([this](VKColourPickerView &p) { colourChangeFromPicker(p.color()); });
    picker->setColorForUndefinedSelection(m_pickerColour);
    picker->setShowsInfo(false);
    VKWindowMenu *menu = VKWindowMenu::windowMenuWithContentView(picker);
    // Anchor near the lower left corner of the matrix, in its window's coordinates.
    const QPoint at = matrix->mapTo(matrix->window(), QPoint(6, matrix->height() - 5));
    // The panel stays open while the picker has the focus.
    QPointer<AXAttachedWindow> panel = _attachedWindow;
    // The panel's own setting is kept and restored after the popup; the QPointer turns null if the
    // panel is destroyed meanwhile, and the restore is then skipped.
    const bool closes = panel && panel->closesOnResignKeyWindow();
    if (panel)
        panel->setCloseOnResignKeyWindow(false);
    VKWindowMenu::popUpWindowMenu(menu, at, nullptr, matrix);
    if (panel)
        panel->setCloseOnResignKeyWindow(closes);
    return true;
}

bool QntGroupModeInspector::colourChangeFromPicker(const QColor &colour)
{
    // The lock yields null once the bound element is gone.
    const std::shared_ptr<VRDrawableObject> bound = m_pickerElement.lock();
    const std::shared_ptr<QntDirectlyDrawedElement> element = singleDrawnElement(selection());
    // A picked colour is accepted only while the bound element is still the one and only selected
    // object.
    if (!bound || bound != element || !colour.isValid())
        return false;
    // Checked again because the colour list may have shrunk since the swatch was picked.
    if (_selectedColorIndex >= quint64(element->colors().size()))
        return false;
    element->setColor(colour, int(_selectedColorIndex));
    element->notifyVisualChange();
    if (m_paletteMatrix) {
        // The swatch shows the new colour at once.
        populateColorPaletteForElement(element);
    }
    return true;
}

void QntGroupModeInspector::colorMatrixAction(qint64 schemeId)
{
    // The placeholder swatches of a scheme grid carry no scheme.
    if (schemeId < 0)
        return;
    // The lambda returns false for objects it leaves alone; only elements and connectors take the
    // scheme.
    changeSelection(tr("Change Color Scheme"), [schemeId](const VRObjectRef &o) {
        if (!o->isKindOf<QntElement>() && !o->isKindOf<QntConnector>())
            return false;
        o->replaceColorScheme(schemeId);
        return true;
    });
}

void QntGroupModeInspector::transparencyAction(double coefficient)
{
    if (!std::isfinite(coefficient))
        return;
    // NaN and infinities were rejected above because clamp passes NaN through; e.g. 2.7 becomes
    // 2.0 and -0.3 becomes 0.0.
    const double coef = std::clamp(coefficient, 0.0, 2.0);
    changeSelection(tr("Change Transparency"), [coef](const VRObjectRef &o) {
        // Unlike the scheme change, transparency goes to elements and element arrows, not to other
        // connectors.
        if (!o->isKindOf<QntElement>() && !o->isKindOf<QntElementArrow>())
            return false;
        o->changeTransparencyWithCoef(coef);
        return true;
    });
}
