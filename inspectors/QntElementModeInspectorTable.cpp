// QntElementModeInspector: the table-style, cell-style and image-shape-style toolbars and their
// actions.
#include "inspectors/QntElementModeInspector.h"

#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntColorMatrix.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntElementTextEditor.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntTextFieldCell.h"

#include "framework/base/VRNumberFormat.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntImageShape.h"
#include "framework/model/QntText.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/VRDrawing.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/VRStyle.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <array>
#include <cmath>

namespace {
// Style sheet shared by the three toolbars: white text for labels and check boxes, and a dark
// bordered look for the font-family button, which it picks out by its object name.
const QString kToolbarStyle = QStringLiteral(
    "QLabel, QCheckBox { color: white; }"
    "QToolButton#tableFontFamilyPopUpButton { color: white; background: rgba(57, 57, 57, 230);"
    " border: 1px solid rgb(191, 194, 201); border-radius: 3px; padding: 2px 6px; }");

// Builds a checkable, bordered 26 by 22 button showing `text`; the toolbars use it for the
// typeface, alignment and contour-type toggles.
QntButtonCell *makeToggle(QWidget *view, const QString &title, const QString &text)
{
    QntButtonCell *cell = QntButtonCell::bordered(view, title, title, QSize(26, 22));
    cell->setText(text);
    cell->setCheckable(true);
    return cell;
}

// Bold, italic and underlined as the text shows them at its first character: a run's own face,
// else the text's font.
std::array<bool, 3> shownFaces(const VRTextBlock &text)
{
    // The text's own font gives the defaults, so empty text or a fragment with no characters
    // reports the font's faces unchanged.
    const QFont font = text.font();
    std::array<bool, 3> faces{font.bold(), font.italic(), font.underline()};
    if (text.isEmpty())
        return faces;
    // A scratch document is built so the fragment's character formats can be read through a
    // cursor.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertFragment(text.fragment());
    // The character count includes the closing paragraph separator, so a count below 2 means there
    // is no first character to read.
    if (document.characterCount() < 2)
        return faces;
    // A cursor's char format is that of the character before its position, so position 1 reads the
    // first character.
    cursor.setPosition(1);
    const QTextCharFormat format = cursor.charFormat();
    // Only properties the run sets itself override the font; any weight of DemiBold or heavier
    // counts as bold, so 600 is bold and 500 is not.
    if (format.hasProperty(QTextFormat::FontWeight))
        faces[0] = format.fontWeight() >= QFont::DemiBold;
    if (format.hasProperty(QTextFormat::FontItalic))
        faces[1] = format.fontItalic();
    if (format.hasProperty(QTextFormat::TextUnderlineStyle))
        faces[2] = format.fontUnderline();
    return faces;
}

// A button that opens a colour popover and shows the colour chosen.
QntButtonCell *makeColourButton(QWidget *view, const QString &name)
{
    return QntButtonCell::bordered(view, name, QObject::tr("Colours"), QSize(40, 24));
}

// Typed text, when it is a number.
void onEdited(QntTextFieldCell *field, QObject *context, const std::function<void()> &action)
{
    // The modified flag keeps focus loss without an edit from firing the action, and clearing it
    // first stops a second editingFinished for the same edit from repeating it.
    QObject::connect(field, &QLineEdit::editingFinished, context, [field, action] {
        if (!field->isModified())
            return;
        field->setModified(false);
        action();
    });
}

// Formats with two digits and no digit grouping, so a large value such as 1234.5 shows no
// thousands separator.
QString twoDigits(double value)
{
    return vrFormattedNumber(value, 2, VRDigitGrouping::None);
}

using Inspector = QntElementModeInspector;

// Runs `f` on each of the objects that is a T.
template <class T, class F> void forEachOfKind(const VRObjectList &objects, F &&f)
{
    // Null references are skipped, and objects of other kinds are passed over silently.
    for (const VRObjectRef &object : objects)
        if (object && object->isKindOf<T>())
            f(static_cast<T &>(*object));
}

// One slider row of a toolbar: its label, a slider over [minimum, maximum] and, for a length or
// a padding, a number box with its unit after it. The widgets made land in the controls named.
struct SliderRow {
    // Untranslated label text, marked with QT_TR_NOOP at the call sites and translated when the
    // row is built.
    const char *label;
    const char *sliderName;
    double minimum;
    double maximum;
    // Where the new slider is stored, so the caller's control struct gets it.
    QntDoubleSlider **slider;
    // Called on each value change of the slider.
    void (Inspector::*moved)();
    // The number box, its unit label and that label's first text; none for a slider alone.
    const char *boxName = nullptr;
    QntTextFieldCell **box = nullptr;
    QLabel **unit = nullptr;
    // The unit label's first text; the show helpers reset it for lengths and the cell toolbar sets
    // it for paddings.
    const char *unitText = "";
    // Called when an edit of the number box finishes with a changed text; unused when `box` is
    // null.
    void (Inspector::*typed)() = nullptr;
};

// Makes a row's widgets in `parent` (the label last, as the rows always made it) and connects
// them. The row goes in `grid` at `row`, or along the parent's own line when there is no grid.
void addSliderRow(Inspector *inspector, QWidget *parent, const SliderRow &r,
                  QGridLayout *grid = nullptr, int row = 0)
{
    // The slider is stored through the row's pointer at once, so the inspector's controls name it
    // before any signal can fire.
    QntDoubleSlider *slider = *r.slider =
        QntDoubleSlider::create(parent, QString::fromLatin1(r.sliderName), r.minimum, r.maximum);
    QntTextFieldCell *box = nullptr;
    QLabel *unit = nullptr;
    // A row has its number box and unit label only when it names a place to store the box.
    if (r.box) {
        box = *r.box = QntTextFieldCell::numberField(parent, QString::fromLatin1(r.boxName));
        unit = *r.unit = new QLabel(QString::fromLatin1(r.unitText), parent);
    }
    auto *label = new QLabel(Inspector::tr(r.label), parent);
    if (grid) {
        QWidget *const columns[] = {label, slider, box, unit};
        // Columns fill from the left and stop at the first null widget, so a slider-only row takes
        // columns 0 and 1.
        for (int column = 0; column < 4 && columns[column]; ++column)
            grid->addWidget(columns[column], row, column);
    } else {
        // With no grid, the parent must already carry a box layout; the slider takes the stretch
        // so the label and box keep their size.
        auto *line = static_cast<QBoxLayout *>(parent->layout());
        line->addWidget(label);
        line->addWidget(slider, 1);
        line->addWidget(box);
        line->addWidget(unit);
    }
    // The row's member pointer is captured by value, so the lambda keeps working after the row
    // array that held it is gone.
    QObject::connect(slider, &QntDoubleSlider::doubleValueChanged, inspector,
                     [inspector, moved = r.moved] { (inspector->*moved)(); });
    if (box)
        onEdited(box, inspector, [inspector, typed = r.typed] { (inspector->*typed)(); });
}
} // namespace

// The table and cell toolbars are built together on first use; the table view is set at the start
// of the build, so later calls only return the controls.
const QntElementModeInspector::TableControls &QntElementModeInspector::tableControls()
{
    if (!_viewTableStyleHorizontal)
        buildTableViews();
    return m_table;
}

// Builds the image-shape toolbar once, on the first call, then returns the same controls.
const QntElementModeInspector::ImageControls &QntElementModeInspector::imageControls()
{
    if (!_viewImageShapeStyleHorizontal)
        buildImageShapeView();
    return m_image;
}

// Makes both table toolbars: the table view (grid and frame switches, grid colour, grid width and
// corner radius) and the cell view (font, faces, size, alignment, text and cell colour, paddings
// and text angle). Each control is wired to its action here; values are filled in later by the
// populate methods.
void QntElementModeInspector::buildTableViews()
{
    TableControls &c = m_table;
    // Table style.
    auto *table = new QntEscapedView;
    table->setObjectName(QStringLiteral("tableStyleView"));
    table->setStyleSheet(kToolbarStyle);
    // Stored before the controls are made, which is what lets tableControls tell that the build
    // has happened.
    _viewTableStyleHorizontal = table;
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setVerticalSpacing(5);
    int row = 0;
    c.showGrid = new QCheckBox(tr("Grid"), table);
    c.showGrid->setObjectName(QStringLiteral("tableShowGridButton"));
    c.showFrame = new QCheckBox(tr("Frame"), table);
    c.showFrame->setObjectName(QStringLiteral("tableShowTableFrameButton"));
    c.gridColorWell = QntColorWell::create(table, QStringLiteral("tableGridColorWell"));
    auto *switches = new QHBoxLayout;
    switches->addWidget(c.showGrid);
    switches->addWidget(c.showFrame);
    switches->addStretch(1);
    switches->addWidget(new QLabel(tr("Grid colour"), table));
    switches->addWidget(c.gridColorWell);
    // The popover button sits beside the colour well; which of the two shows is decided when the
    // toolbar is populated.
    c.gridColorButton = makeColourButton(table, QStringLiteral("tableGridColorButton"));
    switches->addWidget(c.gridColorButton);
    connect(c.gridColorButton, &QAbstractButton::clicked, this,
            [this] { showTableGridColorMatrixAction(m_table.gridColorButton); });
    // The switches span all four grid columns, above the slider rows.
    grid->addLayout(switches, row++, 0, 1, 4);
    // Grid width spans 0 to 10 and corner radius 0 to 100 to start; populating sets the maxima
    // from the table's size.
    const SliderRow tableRows[] = {
        {QT_TR_NOOP("Grid width"), "tableGridLineWidthSlider", 0, 10, &c.gridLineWidthSlider,
         &Inspector::tableGridLineWidthAction, "tableGridLineWidthTextbox", &c.gridLineWidthTextbox,
         &c.gridLineWidthTextboxLabel, "", &Inspector::tableGridLineWidthTextboxAction},
        {QT_TR_NOOP("Corner radius"), "tableRectangleCornerRaduisSlider", 0, 100,
         &c.cornerRadiusSlider, &Inspector::tableRectangleCornerRaduisAction,
         "tableRectangleCornerRaduisTextbox", &c.cornerRadiusTextbox, &c.cornerRadiusTextboxLabel,
         "", &Inspector::tableRectangleCornerRaduisTextboxAction},
    };
    for (const SliderRow &r : tableRows)
        addSliderRow(this, table, r, grid, row++);

    // `clicked` fires only on user clicks, not on setChecked, so filling the toolbar does not
    // trigger these actions.
    connect(c.showGrid, &QCheckBox::clicked, this, [this] { tableShowGridAction(); });
    connect(c.showFrame, &QCheckBox::clicked, this, [this] { tableShowTableFrameAction(); });
    connect(c.gridColorWell, &QntColorWell::colorChanged, this,
            [this](const QColor &colour) { tableGridColorMatrixAction(colour); });

    // Cell style.
    auto *cell = new QntEscapedView;
    cell->setObjectName(QStringLiteral("cellStyleView"));
    cell->setStyleSheet(kToolbarStyle);
    _viewCellStyleHorizontal = cell;
    auto *cellGrid = new QGridLayout(cell);
    cellGrid->setContentsMargins(10, 8, 10, 8);
    cellGrid->setVerticalSpacing(5);
    row = 0;
    auto *text = new QHBoxLayout;
    text->setSpacing(4);
    c.fontFamilyPopUpButton = new QToolButton(cell);
    c.fontFamilyPopUpButton->setObjectName(QStringLiteral("tableFontFamilyPopUpButton"));
    c.fontFamilyPopUpButton->setPopupMode(QToolButton::InstantPopup);
    // A first label only; populating the cell toolbar replaces it with the shown cell's font
    // family.
    c.fontFamilyPopUpButton->setText(QStringLiteral("Helvetica"));
    c.fontFamilyPopUpButton->setMinimumWidth(120);
    auto *families = new QMenu(c.fontFamilyPopUpButton);
    // Each menu entry calls back with its font name, which the family action forwards to the text
    // editor.
    QntContextTextEditor::populateMenuWithFonts(
        families, [this](const QString &name) { tableFontFamilyAction(name); });
    c.fontFamilyPopUpButton->setMenu(families);
    text->addWidget(c.fontFamilyPopUpButton);
    static const char *const faces[3] = {"Bold", "Italic", "Underline"};
    static const char *const faceGlyphs[3] = {"B", "I", "U"};
    // The three face toggles share one action, which reads all three states at once.
    for (int i = 0; i < 3; ++i) {
        c.typeface[i] =
            makeToggle(cell, QString::fromLatin1(faces[i]), QString::fromLatin1(faceGlyphs[i]));
        text->addWidget(c.typeface[i]);
        connect(c.typeface[i], &QAbstractButton::clicked, this,
                [this] { tableFontTypefaceAction(); });
    }
    c.fontSizeTextField =
        QntTextFieldCell::numberField(cell, QStringLiteral("tableFontSizeTextField"));
    c.fontSizeTextField->setFixedWidth(40);
    // The size is applied only when an edit finishes with a changed text.
    onEdited(c.fontSizeTextField, this, [this] { tableFontSizeTextFieldAction(); });
    text->addWidget(c.fontSizeTextField);
    static const char *const aligns[3] = {"Left", "Center", "Right"};
    // The index `i` is captured so each button passes its own alignment: 0 left, 1 center, 2
    // right.
    for (int i = 0; i < 3; ++i) {
        c.align[i] = makeToggle(cell, QString::fromLatin1(aligns[i]), QString());
        c.align[i]->setIcon(QntContextTextEditor::alignmentIcon(i));
        c.align[i]->setIconSize(QSize(16, 16));
        text->addWidget(c.align[i]);
        connect(c.align[i], &QAbstractButton::clicked, this, [this, i] { tableAlignAction(i); });
    }
    c.textColorWell = QntColorWell::create(cell, QStringLiteral("tableTextColorColorWell"));
    c.textColorWell->setToolTip(tr("Text colour"));
    connect(c.textColorWell, &QntColorWell::colorChanged, this,
            [this](const QColor &colour) { tableTextColorAction(colour); });
    text->addWidget(c.textColorWell);
    c.textColorButton = makeColourButton(cell, QStringLiteral("tableTextColorButton"));
    // Starts black; the button shows only for notations that are not customizable.
    c.textColorButton->setQntBackgroundColor(Qt::black);
    text->addWidget(c.textColorButton);
    // The colour popover is opened through the shared table text editor, so it acts on the
    // selected cells.
    connect(c.textColorButton, &QAbstractButton::clicked, this, [this] {
        forwardToTableTextEditor(
            [this](QntElementTextEditor &e) { e.showColorMatrixFrom(m_table.textColorButton); });
    });
    cellGrid->addLayout(text, row++, 0, 1, 4);

    auto *fill = new QHBoxLayout;
    c.cellsColorWell = QntColorWell::create(cell, QStringLiteral("tableCellsColorWell"));
    connect(c.cellsColorWell, &QntColorWell::colorChanged, this,
            [this](const QColor &colour) { tableCellsColorAction(colour); });
    c.applyToAllCells = new QCheckBox(tr("Apply to all cells"), cell);
    c.applyToAllCells->setObjectName(QStringLiteral("tableApplyToAllCellsCheckbox"));
    c.percentPaddings = new QCheckBox(tr("Paddings in points"), cell);
    c.percentPaddings->setObjectName(QStringLiteral("tablePaddingModeCheckbox"));
    // Checked means paddings in points (mode 1), unchecked per cent (mode 0); the toolbar is
    // filled again so sliders, boxes and units switch to the new measure.
    connect(c.percentPaddings, &QCheckBox::clicked, this, [this](bool points) {
        setPaddingMode(points ? 1 : 0);
        populateCellStyleToolbar();
    });
    fill->addWidget(new QLabel(tr("Cell colour"), cell));
    fill->addWidget(c.cellsColorWell);
    c.cellsColorButton = makeColourButton(cell, QStringLiteral("tableCellsColorButton"));
    fill->addWidget(c.cellsColorButton);
    connect(c.cellsColorButton, &QAbstractButton::clicked, this,
            [this] { showCellsColorMatrixAction(m_table.cellsColorButton); });
    fill->addWidget(c.applyToAllCells);
    fill->addStretch(1);
    fill->addWidget(c.percentPaddings);
    cellGrid->addLayout(fill, row++, 0, 1, 4);

    // Padding sliders start over 0 to 1, a fraction of the cell in per-cent mode; the text angle
    // slider spans -180 to 180 degrees and has no number box.
    const SliderRow cellRows[] = {
        {QT_TR_NOOP("Top and bottom padding"), "tableTopBottomPaddingSlider", 0, 1,
         &c.topBottomPaddingSlider, &Inspector::tableTopBottomPaddingSliderAction,
         "tableTopBottomPaddingTextbox", &c.topBottomPaddingTextbox, &c.topBottomPaddingUnit, "%",
         &Inspector::tableTopBottomPaddingTextboxAction},
        {QT_TR_NOOP("Left and right padding"), "tableLeftRightPaddingSlider", 0, 1,
         &c.leftRightPaddingSlider, &Inspector::tableLeftRightPaddingSliderAction,
         "tableLeftRightPaddingTextbox", &c.leftRightPaddingTextbox, &c.leftRightPaddingUnit, "%",
         &Inspector::tableLeftRightPaddingTextboxAction},
        {QT_TR_NOOP("Text angle"), "tableTextAngleSlider", -180, 180, &c.textAngleSlider,
         &Inspector::tableTextAngleSliderAction},
    };
    for (const SliderRow &r : cellRows)
        addSliderRow(this, cell, r, cellGrid, row++);
}

// Makes the image-shape toolbar: contour switch, three contour-type toggles, contour colour, width
// row, a corner-radius row in its own widget, and a defaults pop-up at the bottom.
void QntElementModeInspector::buildImageShapeView()
{
    ImageControls &c = m_image;
    auto *view = new QntEscapedView;
    view->setObjectName(QStringLiteral("imageShapeStyleView"));
    view->setStyleSheet(kToolbarStyle);
    _viewImageShapeStyleHorizontal = view;
    auto *grid = new QGridLayout(view);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setVerticalSpacing(5);
    int row = 0;
    auto *top = new QHBoxLayout;
    c.showContour = new QCheckBox(tr("Contour"), view);
    c.showContour->setObjectName(QStringLiteral("imageShowContourButton"));
    connect(c.showContour, &QCheckBox::clicked, this, [this] { imageShowContourAction(); });
    top->addWidget(c.showContour);
    static const char *const types[3] = {"Rectangle", "Oval", "Diamond"};
    // UTF-8 glyphs for the three contour shapes, read with fromUtf8 because they are not Latin-1.
    static const char *const glyphs[3] = {"\u25AD", "\u25CB", "\u25C7"};
    for (int tag = 0; tag < 3; ++tag) {
        c.contourType[tag] =
            makeToggle(view, QString::fromLatin1(types[tag]), QString::fromUtf8(glyphs[tag]));
        // Unbordered to start; the bordered toggle marks the current type, and
        // imageShowContourAction reads it back from the border.
        c.contourType[tag]->setBordered(false);
        top->addWidget(c.contourType[tag]);
        connect(c.contourType[tag], &QAbstractButton::clicked, this,
                [this, tag] { imageContourTypeAction(tag); });
    }
    top->addStretch(1);
    c.contourColorWell = QntColorWell::create(view, QStringLiteral("imageContourColorWell"));
    connect(c.contourColorWell, &QntColorWell::colorChanged, this,
            [this] { imageContourColorAction(); });
    top->addWidget(c.contourColorWell);
    grid->addLayout(top, row++, 0, 1, 4);
    addSliderRow(this, view,
                 {QT_TR_NOOP("Width"), "imageContourWidthSlider", 0, 10, &c.contourWidthSlider,
                  &Inspector::imageContourWidthAction, "imageContourWidthTextbox",
                  &c.contourWidthTextbox, &c.contourWidthTextboxLabel, "",
                  &Inspector::imageContourWidthTextboxAction},
                 grid, row++);
    // A row of its own, hidden for the other contour types.
    c.cornerRadiusView = new QWidget(view);
    c.cornerRadiusView->setObjectName(QStringLiteral("imageRectangleCornerRaduisView"));
    // Zero margins keep this row's widgets lined up with the grid rows above it.
    auto *radius = new QHBoxLayout(c.cornerRadiusView);
    radius->setContentsMargins(0, 0, 0, 0);
    // No grid is passed, so the row is laid along the widget's own box layout made just above.
    addSliderRow(this, c.cornerRadiusView,
                 {QT_TR_NOOP("Corner radius"), "imageRectangleCornerRaduisSlider", 0, 100,
                  &c.cornerRadiusSlider, &Inspector::imageRectangleCornerRaduisAction,
                  "imageRectangleCornerRaduisTextbox", &c.cornerRadiusTextbox,
                  &c.cornerRadiusTextboxLabel, "",
                  &Inspector::imageRectangleCornerRaduisTextboxAction});
    grid->addWidget(c.cornerRadiusView, row++, 0, 1, 4);
    grid->addWidget(makeDefaultsPopUp(view), row++, 0, 1, 4, Qt::AlignLeft);
}

// Shows the slider's value in the drawing's units, or unchanged with "pt" when there is no
// drawing. A null `unit` leaves the unit label as it is, which is how slider moves update only the
// number.
void QntElementModeInspector::showLength(QntDoubleSlider *slider, QntTextFieldCell *box,
                                         QLabel *unit) const
{
    VRDrawing *drawing = currentDrawing();
    const double value = slider->doubleValue();
    box->setText(twoDigits(drawing ? drawing->convertLength(value) : value));
    if (unit)
        unit->setText(drawing ? drawing->abbreviatedDrawingUnits() : QStringLiteral("pt"));
}

// Reads the box in the current locale and converts drawing units back to the slider's base units.
// Text that is not a number, not finite or negative gives no value.
std::optional<double> QntElementModeInspector::typedLength(QntTextFieldCell *box,
                                                           QntDoubleSlider *slider) const
{
    bool ok = false;
    const double typed = QLocale().toDouble(box->text().trimmed(), &ok);
    if (!ok || !std::isfinite(typed) || typed < 0)
        return std::nullopt;
    VRDrawing *drawing = currentDrawing();
    const double base = drawing ? drawing->convertLengthFromDrawingToBase(typed) : typed;
    // The upper bound is widened to the typed value, so a value over the slider's maximum passes
    // through (slider 0 to 10, typed 15 gives 15) and only values under the minimum are raised to
    // it.
    return std::clamp(base, slider->minValue(), std::max(slider->maxValue(), base));
}

// Table paddings are kept in points; padding mode 0 shows and takes them as per cent of the
// active cell.
void QntElementModeInspector::showTablePadding(QntDoubleSlider *slider, QntTextFieldCell *box) const
{
    // In per-cent mode a slider value of 0.25 is shown as 25; in points mode the value is shown as
    // is.
    box->setText(twoDigits(slider->doubleValue() * (_paddingMode == 0 ? 100.0 : 1.0)));
}

std::optional<double> QntElementModeInspector::typedTablePadding(QntTextFieldCell *box,
                                                                 QntDoubleSlider *slider) const
{
    bool ok = false;
    const double typed = QLocale().toDouble(box->text().trimmed(), &ok);
    if (!ok || !std::isfinite(typed) || typed < 0)
        return std::nullopt;
    // Per-cent mode divides by 100, so "25" becomes 0.25, then the result is held inside the
    // slider's range.
    const double value = _paddingMode == 0 ? typed / 100.0 : typed;
    return std::clamp(value, slider->minValue(), slider->maxValue());
}

// Applies the slider's value to the selection and refreshes the number box; skipped while the
// toolbar is being filled, when value changes come from populating, not the user.
void QntElementModeInspector::lengthSliderMoved(QntDoubleSlider *slider, QntTextFieldCell *box,
                                                LengthSetter set)
{
    if (m_populating)
        return;
    (this->*set)(slider->doubleValue());
    showLength(slider, box, nullptr);
}

// Typed lengths raise the slider's maximum first, so the slider can sit at a value beyond its old
// range; the box is always redrawn, so bad input is replaced by the slider's current value.
void QntElementModeInspector::lengthTyped(QntDoubleSlider *slider, QntTextFieldCell *box,
                                          LengthSetter set)
{
    if (const auto value = typedLength(box, slider)) {
        slider->setMaxValue(std::max(slider->maxValue(), *value));
        (this->*set)(*value);
        slider->setDoubleValue(*value);
    }
    // Setting the slider above can also fire its moved action, which applies the same value again.
    showLength(slider, box, nullptr);
}

// Same as lengthSliderMoved, but the box shows the padding in the current padding mode.
void QntElementModeInspector::paddingSliderMoved(QntDoubleSlider *slider, QntTextFieldCell *box,
                                                 LengthSetter set)
{
    if (m_populating)
        return;
    (this->*set)(slider->doubleValue());
    showTablePadding(slider, box);
}

// Unlike lengths, paddings never widen the slider's range; a typed value is clamped into it before
// it is applied.
void QntElementModeInspector::paddingTyped(QntDoubleSlider *slider, QntTextFieldCell *box,
                                           LengthSetter set)
{
    if (const auto value = typedTablePadding(box, slider)) {
        (this->*set)(*value);
        slider->setDoubleValue(*value);
    }
    showTablePadding(slider, box);
}

// Returns at once if the window is already open. Otherwise the views are built if needed and
// filled before the window opens, so it opens on current values.
void QntElementModeInspector::createTableStyleToolbar(QntButtonMatrix *matrix)
{
    if (_attachedTableStyleWindow)
        return;
    tableControls();
    populateTableStyleToolbar();
    openStyleToolbar(matrix, _viewTableStyleHorizontal, QStringLiteral("tableStyleWindow"),
                     _attachedTableStyleWindow);
}

void QntElementModeInspector::createCellStyleToolbar(QntButtonMatrix *matrix)
{
    if (_attachedCellStyleWindow)
        return;
    tableControls();
    populateCellStyleToolbar();
    openStyleToolbar(matrix, _viewCellStyleHorizontal, QStringLiteral("cellStyleWindow"),
                     _attachedCellStyleWindow);
}

void QntElementModeInspector::createImageShapeStyleToolbar(QntButtonMatrix *matrix)
{
    if (_attachedImageShapeStyleWindow)
        return;
    imageControls();
    populateImageShapeStyleToolbar();
    openStyleToolbar(matrix, _viewImageShapeStyleHorizontal,
                     QStringLiteral("imageShapeStyleWindow"), _attachedImageShapeStyleWindow);
}

// Opens the view in a window beside the matrix's selected cell and keeps it in `window`; the name
// is set only when a window was made.
void QntElementModeInspector::openStyleToolbar(QntButtonMatrix *matrix, QWidget *view,
                                               const QString &name,
                                               QPointer<AXAttachedWindow> &window)
{
    window = openToolbarBesideSelectedCell(matrix, view, true);
    if (window)
        window->setObjectName(name);
}

namespace {
// A colour matrix on a row of its own under a toolbar's controls, at the size of its cells.
QntColorMatrix *placeUnderControls(QWidget *view, const QString &name, QntColorMatrix *matrix)
{
    // The matrix is fixed at its cell-fitted size so the grid cannot stretch it.
    matrix->setObjectName(name);
    matrix->sizeToCells();
    matrix->setFixedSize(matrix->size());
    auto *grid = static_cast<QGridLayout *>(view->layout());
    // Added below the last used row, across all four columns.
    grid->addWidget(matrix, grid->rowCount(), 0, 1, 4, Qt::AlignLeft);
    return matrix;
}

// Does nothing when no window is open. The view is unparented first, so deleting the window does
// not delete the view, which is kept for the next open.
void closeToolbar(QPointer<AXAttachedWindow> &window, QWidget *view)
{
    if (!window)
        return;
    if (view)
        view->setParent(nullptr);
    window->hide();
    window->deleteLater();
    // Cleared at once, so the create methods can open a new window before the old one is actually
    // deleted.
    window = nullptr;
}
} // namespace

void QntElementModeInspector::closeAttachedTableStyleWindow()
{
    closeToolbar(_attachedTableStyleWindow, _viewTableStyleHorizontal);
}

void QntElementModeInspector::closeAttachedCellStyleWindow()
{
    closeToolbar(_attachedCellStyleWindow, _viewCellStyleHorizontal);
}

void QntElementModeInspector::closeAttachedImageShapeStyleWindow()
{
    closeToolbar(_attachedImageShapeStyleWindow, _viewImageShapeStyleHorizontal);
}

// Fills the table toolbar from the context object; nothing changes unless it is a table. The
// populating flag is set while values are set, so the controls' change signals do not write back
// to the table.
void QntElementModeInspector::populateTableStyleToolbar()
{
    const TableControls &c = tableControls();
    const VRObjectRef object = _contextObject;
    if (!object || !object->isKindOf<QntElementTable>())
        return;
    auto *table = static_cast<QntElementTable *>(object.get());
    m_populating = true;
    const bool customizable = isCustomizableNotation();
    c.gridColorWell->setVisible(customizable);
    // The grid colour popover button stays hidden in every notation.
    c.gridColorButton->setVisible(false);
    // Other notations choose from their grid colours (and grey) in a matrix under the controls;
    // a new fill never stacks a second one.
    delete m_table.gridColorMatrix;
    // Customizable notations use the colour well; the others get a matrix built from the current
    // notation.
    if (!customizable)
        m_table.gridColorMatrix =
            placeUnderControls(_viewTableStyleHorizontal, QStringLiteral("tableGridColorMatrix"),
                               tableGridColorMatrix(*currentDrawing()->currentNotation()));
    // Resized after the matrix is added or removed, since the rows change the view's preferred
    // size.
    _viewTableStyleHorizontal->resize(_viewTableStyleHorizontal->sizeHint());
    c.showGrid->setChecked(table->showGrid());
    c.showFrame->setChecked(table->showTableFrame());
    c.gridColorWell->setColor(table->gridColor());
    const QSizeF size = table->size();
    // The corner radius can go up to the table's longer side, e.g. 300 for a 300 by 120 table.
    c.cornerRadiusSlider->setMaxValue(std::max(size.width(), size.height()));
    c.cornerRadiusSlider->setDoubleValue(table->rectangleCornerRaduis());
    showLength(c.cornerRadiusSlider, c.cornerRadiusTextbox, c.cornerRadiusTextboxLabel);
    // The width range is 5% of the table's width but never less than its current width: 200 wide
    // gives 10, unless the width is already 12, which gives 12.
    c.gridLineWidthSlider->setMaxValue(std::max(size.width() * 0.05, table->gridLineWidth()));
    c.gridLineWidthSlider->setDoubleValue(table->gridLineWidth());
    showLength(c.gridLineWidthSlider, c.gridLineWidthTextbox, c.gridLineWidthTextboxLabel);
    m_populating = false;
}

// Fills the cell toolbar from the context table: colour controls for the notation, font, faces and
// colours of the shown cell, then paddings in the current mode and the text angle.
void QntElementModeInspector::populateCellStyleToolbar()
{
    const TableControls &c = tableControls();
    const VRObjectRef object = _contextObject;
    if (!object || !object->isKindOf<QntElementTable>())
        return;
    auto *table = static_cast<QntElementTable *>(object.get());
    m_populating = true;
    const bool customizable = isCustomizableNotation();
    c.cellsColorWell->setVisible(customizable);
    c.textColorWell->setVisible(customizable);
    c.cellsColorButton->setVisible(false);
    // The text colour popover button shows only where the text colour well is hidden.
    c.textColorButton->setVisible(!customizable);
    // Other notations fill cells from their table colours, clear and white, in a matrix under
    // the controls.
    delete m_table.cellsColorMatrix;
    if (!customizable)
        m_table.cellsColorMatrix =
            placeUnderControls(_viewCellStyleHorizontal, QStringLiteral("tableCellsColorMatrix"),
                               tableCellsColorMatrix(*currentDrawing()->currentNotation()));
    _viewCellStyleHorizontal->resize(_viewCellStyleHorizontal->sizeHint());
    tableTextEditor()->setMultipleSelectionMode(1);
    // Reset first, so a table with no text cell to show leaves every face and alignment toggle
    // off.
    for (QntButtonCell *cell : c.typeface)
        cell->setChecked(false);
    for (QntButtonCell *cell : c.align)
        cell->setChecked(false);
    // With no cell selected the controls show the first cell, so they name the cells' own font.
    QntTextCell *shown = table->activeTextCell();
    if (!shown) {
        const VRObjectList cells = table->cells();
        if (!cells.isEmpty() && cells.first()->isKindOf<QntTextCell>())
            shown = static_cast<QntTextCell *>(cells.first().get());
    }
    if (QntTextCell *cell = shown) {
        const QFont font = cell->textBlock().font();
        c.fontFamilyPopUpButton->setText(font.family());
        // The font size is shown in points with two digits.
        c.fontSizeTextField->setText(twoDigits(font.pointSizeF()));
        const std::array<bool, 3> faces = shownFaces(cell->textBlock());
        for (int i = 0; i < 3; ++i)
            c.typeface[i]->setChecked(faces[i]);
        c.textColorWell->setColor(cell->textBlock().colour());
        // A cell with no valid fill colour is shown as white.
        c.cellsColorWell->setColor(cell->fillColour().isValid() ? cell->fillColour()
                                                                : QColor(Qt::white));
    }
    c.percentPaddings->setChecked(_paddingMode == 1);
    const QString unit = _paddingMode == 0 ? QStringLiteral("%") : QStringLiteral("pt");
    c.topBottomPaddingUnit->setText(unit);
    c.leftRightPaddingUnit->setText(unit);
    // Called before the sliders are set, since the values below are set against the padding
    // controls as that call leaves them.
    updatePaddingControlsForElement(table);
    QntTextCell *active = table->activeTextCell();
    const QSizeF cellSize = active ? active->size() : QSizeF();
    // Per-cent mode shows the table's padding as a fraction of the active cell, e.g. 6 pt on a 24
    // pt tall cell gives 0.25, shown as 25; with no active cell or a zero size it shows 0.
    if (_paddingMode == 0) {
        c.topBottomPaddingSlider->setDoubleValue(
            cellSize.height() > 0 ? table->cellPaddingTopBottom() / cellSize.height() : 0);
        c.leftRightPaddingSlider->setDoubleValue(
            cellSize.width() > 0 ? table->cellPaddingLeftRight() / cellSize.width() : 0);
    } else {
        c.topBottomPaddingSlider->setDoubleValue(table->cellPaddingTopBottom());
        c.leftRightPaddingSlider->setDoubleValue(table->cellPaddingLeftRight());
    }
    showTablePadding(c.topBottomPaddingSlider, c.topBottomPaddingTextbox);
    showTablePadding(c.leftRightPaddingSlider, c.leftRightPaddingTextbox);
    c.textAngleSlider->setDoubleValue(table->cellTextAngle());
    m_populating = false;
}

// Fills the image-shape toolbar from the context object, if it is an image shape: contour switch,
// corner radius and width ranges, contour colour, and the current contour type.
void QntElementModeInspector::populateImageShapeStyleToolbar()
{
    const ImageControls &c = imageControls();
    const VRObjectRef object = _contextObject;
    if (!object || !object->isKindOf<QntImageShape>())
        return;
    auto *shape = static_cast<QntImageShape *>(object.get());
    m_populating = true;
    c.showContour->setChecked(shape->showContour());
    const QSizeF size = shape->size();
    c.cornerRadiusSlider->setMaxValue(std::max(size.width(), size.height()));
    c.cornerRadiusSlider->setDoubleValue(shape->rectangleCornerRaduis());
    showLength(c.cornerRadiusSlider, c.cornerRadiusTextbox, c.cornerRadiusTextboxLabel);
    // The width range is 5% of the shape's width, but at least its current contour width.
    c.contourWidthSlider->setMaxValue(std::max(size.width() * 0.05, shape->contourWidth()));
    c.contourWidthSlider->setDoubleValue(shape->contourWidth());
    showLength(c.contourWidthSlider, c.contourWidthTextbox, c.contourWidthTextboxLabel);
    const VRObjectRef contour = shape->contour();
    // Falls back to grey when the contour is missing, has no style or has no valid stroke colour.
    const QColor stroke = contour && contour->style() ? contour->style()->strokeColour() : QColor();
    c.contourColorWell->setColor(stroke.isValid() ? stroke : QColor(Qt::gray));
    const int type = shape->contourType();
    for (int tag = 0; tag < 3; ++tag) {
        // The current type is both bordered and checked; imageShowContourAction finds the type
        // from the border.
        c.contourType[tag]->setBordered(tag == type);
        c.contourType[tag]->setChecked(tag == type);
    }
    // Shown again for a rectangle contour, after a shape of another type hid it.
    c.cornerRadiusView->setVisible(type == 0);
    // The window may need a new size after the radius row was shown or hidden.
    if (_attachedImageShapeStyleWindow)
        _attachedImageShapeStyleWindow->redisplayLater();
    m_populating = false;
}

// Table and cell actions.

QntElementTextEditor *QntElementModeInspector::tableTextEditor()
{
    // Made on first use; it takes the padding mode of that moment.
    if (!_tableTextEditor) {
        _tableTextEditor = new QntElementTextEditor(this);
        _tableTextEditor->setPaddingMode(_paddingMode);
    }
    return _tableTextEditor;
}

void QntElementModeInspector::applyToAllCellsStep()
{
    // Does nothing until the cell toolbar is built, or while its "Apply to all cells" box is
    // unchecked.
    if (!m_table.applyToAllCells || !m_table.applyToAllCells->isChecked())
        return;
    tableSelectAllCells();
}

void QntElementModeInspector::tableSelectAllCells()
{
    // The flag is true only while the tables select their cells and is restored when this method
    // returns.
    const QScopedValueRollback selecting(m_selectingAllCells, true);
    forEachOfKind<QntElementTable>(selectedObjectForCurrentTarget(),
                                   [](QntElementTable &t) { t.selectAllTextCells(); });
}

// Runs a text-editor action on the selected tables' cells; skipped while the toolbar is filling.
// Each call selects all cells first when asked, then sets the editor's selection mode, object
// class and multiple-cell mode before the action, so the editor always works on tables.
void QntElementModeInspector::forwardToTableTextEditor(
    const std::function<void(QntElementTextEditor &)> &action)
{
    if (m_populating)
        return;
    applyToAllCellsStep();
    QntElementTextEditor *editor = tableTextEditor();
    editor->setMultipleSelectionMode(1);
    editor->setObjectsClass(VRClassInfo::byName(u"QntElementTable"));
    editor->setObjectsClasses({VRClassInfo::byName(u"QntElementTable")});
    editor->setMultipleTextCellsSelectionMode(multipleTextCellsSelectionMode());
    action(*editor);
}

void QntElementModeInspector::tableFontFamilyAction(const QString &fontName)
{
    QFont font;
    // The button shows the family only when the name resolves to a font; the name is forwarded
    // either way.
    if (QntContextTextEditor::fontForName(fontName, 0, &font))
        m_table.fontFamilyPopUpButton->setText(font.family());
    forwardToTableTextEditor([fontName](QntElementTextEditor &e) { e.fontFamilyAction(fontName); });
}

void QntElementModeInspector::tableFontSizeTextFieldAction()
{
    const QString text = m_table.fontSizeTextField->text();
    // The typed text is copied into the editor's own size field, and the editor's size action
    // reads it from there.
    forwardToTableTextEditor([text](QntElementTextEditor &e) {
        e.fontSizeTextField()->setText(text);
        e.fontSizeTextFieldAction();
    });
}

void QntElementModeInspector::tableFontTypefaceAction()
{
    // The three face states are copied first, so the editor gets all of them in one action.
    bool checked[3];
    for (int i = 0; i < 3; ++i)
        checked[i] = m_table.typeface[i]->isChecked();
    forwardToTableTextEditor([checked](QntElementTextEditor &e) {
        for (int i = 0; i < 3; ++i)
            e.typefaceCell(i)->setChecked(checked[i]);
        e.fontTypefaceAction();
    });
}

void QntElementModeInspector::tableAlignAction(int column)
{
    // The alignment toggles act as one exclusive group: only the clicked one stays checked.
    for (int i = 0; i < 3; ++i)
        m_table.align[i]->setChecked(i == column);
    forwardToTableTextEditor([column](QntElementTextEditor &e) { e.alignAction(column); });
}

void QntElementModeInspector::tableTextColorAction(const QColor &colour)
{
    forwardToTableTextEditor([colour](QntElementTextEditor &e) { e.colorMatrixAction(colour); });
}

// The check box's state after the click is applied to each selected table.
void QntElementModeInspector::tableShowGridAction()
{
    forEachOfKind<QntElementTable>(selectedObjectForCurrentTarget(), [this](QntElementTable &t) {
        t.setShowGrid(m_table.showGrid->isChecked());
    });
}

void QntElementModeInspector::tableShowTableFrameAction()
{
    forEachOfKind<QntElementTable>(selectedObjectForCurrentTarget(), [this](QntElementTable &t) {
        t.setShowTableFrame(m_table.showFrame->isChecked());
    });
}

// The setter shared by the grid width slider and box; the attached window is asked to redisplay as
// the table changes.
void QntElementModeInspector::tableSetGridLineWidth(double width)
{
    forEachOfKind<QntElementTable>(selectedObjectForCurrentTarget(),
                                   [width](QntElementTable &t) { t.setGridLineWidth(width); });
    if (_attachedTableStyleWindow)
        _attachedTableStyleWindow->redisplayLater();
}

void QntElementModeInspector::tableGridLineWidthAction()
{
    lengthSliderMoved(m_table.gridLineWidthSlider, m_table.gridLineWidthTextbox,
                      &QntElementModeInspector::tableSetGridLineWidth);
}

void QntElementModeInspector::tableGridLineWidthTextboxAction()
{
    lengthTyped(m_table.gridLineWidthSlider, m_table.gridLineWidthTextbox,
                &QntElementModeInspector::tableSetGridLineWidth);
}

// The setter shared by the table's corner radius slider and box.
void QntElementModeInspector::tableSetRectangleCornerRaduis(double radius)
{
    forEachOfKind<QntElementTable>(selectedObjectForCurrentTarget(), [radius](QntElementTable &t) {
        t.setRectangleCornerRaduis(radius);
    });
    if (_attachedTableStyleWindow)
        _attachedTableStyleWindow->redisplayLater();
}

void QntElementModeInspector::tableRectangleCornerRaduisAction()
{
    lengthSliderMoved(m_table.cornerRadiusSlider, m_table.cornerRadiusTextbox,
                      &QntElementModeInspector::tableSetRectangleCornerRaduis);
}

void QntElementModeInspector::tableRectangleCornerRaduisTextboxAction()
{
    lengthTyped(m_table.cornerRadiusSlider, m_table.cornerRadiusTextbox,
                &QntElementModeInspector::tableSetRectangleCornerRaduis);
}

namespace {
// Padding mode 0 gives a fraction of each changed cell's size; the table keeps points.
void setTablePadding(QntElementTable &table, double padding, bool all, bool topBottom, int mode)
{
    // In points mode (1) the value is used as is.
    double points = padding;
    if (mode == 0) {
        // A table with no active cell measures by its first cell: a fraction of nothing would
        // take every padding to 0.
        QntTextCell *cell = table.activeTextCell();
        if (!cell && !table.cells().isEmpty())
            cell = static_cast<QntTextCell *>(table.cells().first().get());
        const QSizeF size = cell ? cell->size() : QSizeF();
        // 0.25 of a 24 pt tall cell gives 6 pt of top and bottom padding; with no cell at all the
        // size is empty and the padding becomes 0.
        points = padding * (topBottom ? size.height() : size.width());
    }
    if (topBottom)
        table.setCellPaddingTopBottom(points, all);
    else
        table.setCellPaddingLeftRight(points, all);
    // The table is told of the change so it is drawn again.
    table.notifyVisualChange();
}
} // namespace

// Selects all cells first if asked; the table's all-cells flag is true whenever more than one
// object is targeted.
void QntElementModeInspector::tableSetTopBottomPadding(double padding)
{
    applyToAllCellsStep();
    const VRObjectList targets = selectedObjectForCurrentTarget();
    const bool all = targets.size() > 1;
    forEachOfKind<QntElementTable>(
        targets, [&](QntElementTable &t) { setTablePadding(t, padding, all, true, _paddingMode); });
}

void QntElementModeInspector::tableSetLeftRightPadding(double padding)
{
    applyToAllCellsStep();
    const VRObjectList targets = selectedObjectForCurrentTarget();
    const bool all = targets.size() > 1;
    forEachOfKind<QntElementTable>(targets, [&](QntElementTable &t) {
        setTablePadding(t, padding, all, false, _paddingMode);
    });
}

// Slider and box actions share the padding helpers, which skip filling and clamp typed values.
void QntElementModeInspector::tableTopBottomPaddingSliderAction()
{
    paddingSliderMoved(m_table.topBottomPaddingSlider, m_table.topBottomPaddingTextbox,
                       &QntElementModeInspector::tableSetTopBottomPadding);
}

void QntElementModeInspector::tableLeftRightPaddingSliderAction()
{
    paddingSliderMoved(m_table.leftRightPaddingSlider, m_table.leftRightPaddingTextbox,
                       &QntElementModeInspector::tableSetLeftRightPadding);
}

void QntElementModeInspector::tableTopBottomPaddingTextboxAction()
{
    paddingTyped(m_table.topBottomPaddingSlider, m_table.topBottomPaddingTextbox,
                 &QntElementModeInspector::tableSetTopBottomPadding);
}

void QntElementModeInspector::tableLeftRightPaddingTextboxAction()
{
    paddingTyped(m_table.leftRightPaddingSlider, m_table.leftRightPaddingTextbox,
                 &QntElementModeInspector::tableSetLeftRightPadding);
}

// Skipped while filling; otherwise sets the slider's angle on each target, whether a table or a
// single text cell.
void QntElementModeInspector::tableTextAngleSliderAction()
{
    if (m_populating)
        return;
    applyToAllCellsStep();
    const VRObjectList targets = selectedObjectForCurrentTarget();
    const bool all = targets.size() > 1;
    const double degrees = m_table.textAngleSlider->doubleValue();
    for (const VRObjectRef &object : targets)
        turnTableText(object, degrees, all);
}

// Returns true when the object is a table or a text cell, false for anything else. A cell's change
// is reported through its owning table, when it has one.
bool QntElementModeInspector::turnTableText(const VRObjectRef &object, double degrees,
                                            bool allCells)
{
    if (object && object->isKindOf<QntElementTable>()) {
        auto *table = static_cast<QntElementTable *>(object.get());
        table->setCellTextAngle(degrees, allCells);
        table->notifyVisualChange();
        return true;
    }
    if (object && object->isKindOf<QntTextCell>()) {
        auto *cell = static_cast<QntTextCell *>(object.get());
        cell->setTextAngle(degrees);
        if (QntElementTable *table = cell->owner())
            table->notifyVisualChange();
        return true;
    }
    return false;
}

// The box is checked only when one table is targeted, the value is 1, and the table has either one
// cell or all of its cells selected; 3 of 9 cells selected leaves it unchecked whatever the value.
// With any other target the box is left as it is.
void QntElementModeInspector::setTableApplyToAllCellsCheckboxValue(qint64 value)
{
    // Builds the table controls if needed, since the check box may be set before either toolbar
    // opened.
    tableControls();
    const VRObjectList targets = selectedObjectForCurrentTarget();
    if (targets.size() != 1 || !targets.first() || !targets.first()->isKindOf<QntElementTable>())
        return;
    auto *table = static_cast<QntElementTable *>(targets.first().get());
    const auto selected = table->selectedCells().size();
    const bool take = selected == 1 || selected == table->cells().size();
    m_table.applyToAllCells->setChecked(take && value == 1);
}

void QntElementModeInspector::tableGridColorMatrixAction(const QColor &colour)
{
    // An invalid colour changes nothing, neither the button nor any table.
    if (!colour.isValid())
        return;
    if (m_table.gridColorButton)
        m_table.gridColorButton->setQntBackgroundColor(colour);
    forEachOfKind<QntElementTable>(selectedObjectForCurrentTarget(),
                                   [colour](QntElementTable &t) { t.setGridColor(colour); });
}

void QntElementModeInspector::tableCellsColorAction(const QColor &colour)
{
    // Invalid colours are ignored; a valid one goes through the inspector's shared colour path.
    if (colour.isValid())
        applyColorValue(QVariant::fromValue(colour));
}

// Autosize on means not resized by the user; only objects whose exact class is an element, a text
// or an image shape are changed.
void QntElementModeInspector::setAutosize(bool on)
{
    for (const VRObjectRef &object : selectedObjectForCurrentTarget()) {
        if (object
            && (isMemberOfElements(*object) || object->isMemberOf<QntText>()
                || object->isMemberOf<QntImageShape>()))
            static_cast<QntElement *>(object.get())->setResizedByUser(!on);
    }
}

// Image-shape actions.

void QntElementModeInspector::imageRectangleCornerSetRaduis(double radius)
{
    forEachOfKind<QntImageShape>(selectedObjectForCurrentTarget(), [radius](QntImageShape &s) {
        s.setRectangleCornerRaduis(radius);
    });
    if (_attachedImageShapeStyleWindow)
        _attachedImageShapeStyleWindow->redisplayLater();
}

void QntElementModeInspector::imageRectangleCornerRaduisAction()
{
    lengthSliderMoved(m_image.cornerRadiusSlider, m_image.cornerRadiusTextbox,
                      &QntElementModeInspector::imageRectangleCornerSetRaduis);
}

void QntElementModeInspector::imageRectangleCornerRaduisTextboxAction()
{
    lengthTyped(m_image.cornerRadiusSlider, m_image.cornerRadiusTextbox,
                &QntElementModeInspector::imageRectangleCornerSetRaduis);
}

// The setter shared by the contour width slider and box.
void QntElementModeInspector::imageContourSetWidth(double width)
{
    forEachOfKind<QntImageShape>(selectedObjectForCurrentTarget(),
                                 [width](QntImageShape &s) { s.setContourWidth(width); });
    if (_attachedImageShapeStyleWindow)
        _attachedImageShapeStyleWindow->redisplayLater();
}

void QntElementModeInspector::imageContourWidthAction()
{
    lengthSliderMoved(m_image.contourWidthSlider, m_image.contourWidthTextbox,
                      &QntElementModeInspector::imageContourSetWidth);
}

void QntElementModeInspector::imageContourWidthTextboxAction()
{
    lengthTyped(m_image.contourWidthSlider, m_image.contourWidthTextbox,
                &QntElementModeInspector::imageContourSetWidth);
}

void QntElementModeInspector::imageContourColorAction()
{
    // The well's colour is read once and set on every selected image shape.
    const QColor colour = m_image.contourColorWell->color();
    forEachOfKind<QntImageShape>(selectedObjectForCurrentTarget(), [colour](QntImageShape &s) {
        const VRObjectRef contour = s.contour();
        if (contour && contour->style()) {
            // A changed copy of the style is set, rather than editing the style in place.
            VRStyleRef style = contour->style()->copy();
            style->setStrokeColour(colour);
            contour->setStyle(style);
        }
        // Redrawn even when there is no styled contour to change.
        s.notifyVisualChange();
    });
}

void QntElementModeInspector::imageShowContourAction()
{
    // After the switch, the current type is applied again so width, colour and radius reach the
    // contour.
    const bool show = m_image.showContour->isChecked();
    forEachOfKind<QntImageShape>(selectedObjectForCurrentTarget(),
                                 [show](QntImageShape &s) { s.setShowContour(show); });
    // The bordered toggle marks the current type; the last bordered one wins, and 0 is used if
    // none is bordered.
    int type = 0;
    for (int tag = 0; tag < 3; ++tag)
        if (m_image.contourType[tag]->isBordered())
            type = tag;
    imageContourTypeAction(type);
}

// Sets the contour type on each selected image shape; then width, colour and, for a rectangle, the
// corner radius are applied again from the controls. The toggles are updated whether or not a
// shape was found.
void QntElementModeInspector::imageContourTypeAction(int type)
{
    const VRObjectList targets = selectedObjectForCurrentTarget();
    bool any = false;
    forEachOfKind<QntImageShape>(targets, [&any, type](QntImageShape &s) {
        s.setContourType(type);
        any = true;
    });
    if (any) {
        imageContourSetWidth(m_image.contourWidthSlider->doubleValue());
        imageContourColorAction();
        // The corner-radius row shows only for type 0, the rectangle.
        m_image.cornerRadiusView->setVisible(type == 0);
        if (type == 0)
            imageRectangleCornerSetRaduis(m_image.cornerRadiusSlider->doubleValue());
        if (_viewImageShapeStyleHorizontal) {
            // The view is resized since showing or hiding the radius row changes its preferred
            // size.
            _viewImageShapeStyleHorizontal->resize(_viewImageShapeStyleHorizontal->sizeHint());
        }
        if (_attachedImageShapeStyleWindow)
            _attachedImageShapeStyleWindow->redisplayLater();
    }
    for (int tag = 0; tag < 3; ++tag) {
        m_image.contourType[tag]->setBordered(tag == type);
        m_image.contourType[tag]->setChecked(tag == type);
    }
}

bool QntElementModeInspector::isCustomizableNotation() const
{
    // With no current notation the notation counts as not customizable, so the colour matrices are
    // used.
    const QntNotationRef notation = currentNotation();
    return notation && notation->isCustomizable();
}
