/*
 * Runs a window-modal sheet that edits a drawing's page size, margins, units, paper colour and
 * grid. Every length field is mirrored in points in m_points, in the order of lengthFields (width,
 * height, top, left, right, bottom, span), so lengths survive a change of unit. The fields show
 * those points divided by mUnitConversionFactor. Grid, paper colour and unit changes can reach the
 * drawing live while the sheet is open, so beginDrawingSizeDialog saves the drawing's state first.
 * Closing goes through finished to sheetDidEnd, which on OK applies everything in one undo group
 * and otherwise restores the saved state.
 */
#include "app/sheets/DrawingSizeController.h"

#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/undo/VRUndoManager.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Keyboard tracking is off, so valueChanged fires when typing is finished or the arrows are used,
// not on each keystroke. Live previews and m_points therefore update once per edit.
QDoubleSpinBox *lengthBox(double minimum)
{
    auto *box = new QDoubleSpinBox;
    box->setRange(minimum, 1e7);
    box->setDecimals(4);
    box->setAlignment(Qt::AlignRight);
    box->setKeyboardTracking(false);
    return box;
}

// Counts run from 1 to maximum, so divisions, majors and ruler steps are never zero.
QSpinBox *countBox(int maximum)
{
    auto *box = new QSpinBox;
    box->setRange(1, maximum);
    box->setAlignment(Qt::AlignRight);
    box->setKeyboardTracking(false);
    return box;
}

// Signals are blocked so that a value set by code neither runs the field's action nor rewrites
// m_points.
void setValueQuietly(QDoubleSpinBox *box, double value)
{
    const QSignalBlocker block(box);
    box->setValue(value);
}

void setValueQuietly(QSpinBox *box, int value)
{
    const QSignalBlocker block(box);
    box->setValue(value);
}

} // namespace

DrawingSizeController::DrawingSizeController(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Drawingsize"));
    setWindowTitle(tr("Drawing Size"));

    mWidthTextField = lengthBox(0.001);
    mHeightTextField = lengthBox(0.001);
    mTopMarginTextField = lengthBox(0);
    mLeftMarginTextField = lengthBox(0);
    mRightMarginTextField = lengthBox(0);
    mBottomMarginTextField = lengthBox(0);
    mUnitsComboBox = new QComboBox;
    // Editable without insertion: a typed unit name can be applied to the drawing but is never
    // added to the list.
    mUnitsComboBox->setEditable(true);
    mUnitsComboBox->setInsertPolicy(QComboBox::NoInsert);
    mUnitsComboBox->addItems(unitNames());
    // Shows the whole standard list without scrolling.
    mUnitsComboBox->setMaxVisibleItems(int(unitNames().size()));
    mConversionFactorTextField = new QDoubleSpinBox;
    // A factor of zero would make every length infinite.
    mConversionFactorTextField->setRange(0.0001, 1e7);
    mConversionFactorTextField->setDecimals(4);
    mConversionFactorTextField->setAlignment(Qt::AlignRight);
    mConversionFactorTextField->setKeyboardTracking(false);
    mConversionFactorLabelText = new QLabel;
    mPaperColourWell = new QPushButton;
    mTweakMarginsCheckbox = new QCheckBox(tr("Fit margins to the grid"));

    mGridSpanTextField = lengthBox(0.001);
    mGridDivsTextField = countBox(100);
    mGridMajorsTextField = countBox(100);
    mGridRulerStepsTextField = countBox(100);
    mGridAbbrevUnitsText = new QLabel;
    mGridThemeColourWell = new QPushButton;
    mGridPrintCheckbox = new QCheckBox(tr("Print the grid"));
    mGridPreviewCheckbox = new QCheckBox(tr("Live preview"));
    mGridPreviewCheckbox->setChecked(true);
    for (QPushButton *well : {mPaperColourWell, mGridThemeColourWell})
        well->setFixedSize(44, 24);

    // Each unit label is kept in m_unitLabels so that refreshUnitLabels can set them all to the
    // drawing's abbreviation.
    auto unitLabel = [this] {
        auto *label = new QLabel;
        m_unitLabels << label;
        return label;
    };
    auto withUnit = [&](QWidget *field) {
        auto *row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(unitLabel());
        return row;
    };

    auto *pageBox = new QGroupBox(tr("Page"));
    auto *page = new QGridLayout(pageBox);
    page->addWidget(new QLabel(tr("Width:")), 0, 0, Qt::AlignRight);
    page->addLayout(withUnit(mWidthTextField), 0, 1);
    page->addWidget(new QLabel(tr("Height:")), 0, 2, Qt::AlignRight);
    page->addLayout(withUnit(mHeightTextField), 0, 3);
    page->addWidget(new QLabel(tr("Top margin:")), 1, 0, Qt::AlignRight);
    page->addLayout(withUnit(mTopMarginTextField), 1, 1);
    page->addWidget(new QLabel(tr("Bottom margin:")), 1, 2, Qt::AlignRight);
    page->addLayout(withUnit(mBottomMarginTextField), 1, 3);
    page->addWidget(new QLabel(tr("Left margin:")), 2, 0, Qt::AlignRight);
    page->addLayout(withUnit(mLeftMarginTextField), 2, 1);
    page->addWidget(new QLabel(tr("Right margin:")), 2, 2, Qt::AlignRight);
    page->addLayout(withUnit(mRightMarginTextField), 2, 3);
    page->addWidget(new QLabel(tr("Paper colour:")), 3, 0, Qt::AlignRight);
    page->addWidget(mPaperColourWell, 3, 1, Qt::AlignLeft);
    page->addWidget(mTweakMarginsCheckbox, 3, 2, 1, 2);

    auto *unitsBox = new QGroupBox(tr("Units"));
    auto *units = new QGridLayout(unitsBox);
    units->addWidget(new QLabel(tr("Drawing units:")), 0, 0, Qt::AlignRight);
    units->addWidget(mUnitsComboBox, 0, 1);
    units->addWidget(mConversionFactorLabelText, 1, 0, Qt::AlignRight);
    auto *factorRow = new QHBoxLayout;
    factorRow->addWidget(mConversionFactorTextField, 1);
    factorRow->addWidget(new QLabel(tr("points")));
    units->addLayout(factorRow, 1, 1);
    units->setColumnStretch(1, 1);

    mGridControlsBox = new QGroupBox(tr("Grid"));
    auto *grid = new QGridLayout(mGridControlsBox);
    grid->addWidget(new QLabel(tr("Span:")), 0, 0, Qt::AlignRight);
    auto *spanRow = new QHBoxLayout;
    spanRow->addWidget(mGridSpanTextField, 1);
    spanRow->addWidget(mGridAbbrevUnitsText);
    grid->addLayout(spanRow, 0, 1);
    grid->addWidget(new QLabel(tr("Divisions:")), 0, 2, Qt::AlignRight);
    grid->addWidget(mGridDivsTextField, 0, 3);
    grid->addWidget(new QLabel(tr("Majors:")), 1, 0, Qt::AlignRight);
    grid->addWidget(mGridMajorsTextField, 1, 1);
    grid->addWidget(new QLabel(tr("Ruler steps:")), 1, 2, Qt::AlignRight);
    grid->addWidget(mGridRulerStepsTextField, 1, 3);
    grid->addWidget(new QLabel(tr("Colour:")), 2, 0, Qt::AlignRight);
    grid->addWidget(mGridThemeColourWell, 2, 1, Qt::AlignLeft);
    grid->addWidget(mGridPrintCheckbox, 2, 2, 1, 2);

    m_message = new QLabel;
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_message->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(mGridPreviewCheckbox);
    bottom->addStretch();
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pageBox);
    layout->addWidget(unitsBox);
    layout->addWidget(mGridControlsBox);
    layout->addWidget(m_message);
    layout->addLayout(bottom);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] { okAction(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelAction(); });
    connect(this, &QDialog::finished, this, [this](int code) { sheetDidEnd(code); });
    const QList<QDoubleSpinBox *> fields = lengthFields();
    // Index i ties each field to m_points[i]. For example, 8.5 typed in the width field at a
    // factor of 72 stores 612 in m_points[0]. The factor in force at the moment of the edit is the
    // one used.
    for (int i = 0; i < fields.size(); ++i) {
        connect(fields[i], &QDoubleSpinBox::valueChanged, this,
                [this, i](double value) { m_points[i] = value * mUnitConversionFactor; });
    }
    connect(mGridDivsTextField, &QSpinBox::valueChanged, this, [this] { gridDivsAction(); });
    connect(mGridMajorsTextField, &QSpinBox::valueChanged, this, [this] { gridMajorsAction(); });
    connect(mGridSpanTextField, &QDoubleSpinBox::valueChanged, this, [this] { gridSpanAction(); });
    connect(mGridRulerStepsTextField, &QSpinBox::valueChanged, this,
            [this] { gridRulerStepsAction(); });
    connect(mGridPrintCheckbox, &QCheckBox::clicked, this, [this] { gridPrintAction(); });
    connect(mGridPreviewCheckbox, &QCheckBox::clicked, this, [this] { livePreviewAction(); });
    connect(mUnitsComboBox, &QComboBox::activated, this, [this] { unitsComboBoxAction(); });
    // Typing a unit name and leaving the field applies it only when it differs from the drawing's
    // current unit, so merely leaving the field does nothing.
    connect(mUnitsComboBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (mDrawing && mUnitsComboBox->currentText() != mDrawing->drawingUnits())
            unitsComboBoxAction();
    });
    connect(mConversionFactorTextField, &QDoubleSpinBox::valueChanged, this,
            [this] { conversionFactorAction(); });
    // A cancelled colour dialog returns an invalid colour, and nothing changes.
    connect(mPaperColourWell, &QPushButton::clicked, this, [this] {
        const QColor colour = QColorDialog::getColor(m_paperColour, this, tr("Paper Colour"));
        if (colour.isValid())
            paperColourAction(colour);
    });
    connect(mGridThemeColourWell, &QPushButton::clicked, this, [this] {
        const QColor colour = QColorDialog::getColor(m_gridColour, this, tr("Grid Colour"));
        if (colour.isValid())
            gridThemeColourAction(colour);
    });
}

QList<QDoubleSpinBox *> DrawingSizeController::lengthFields() const
{
    // The order must match m_points and the arguments of setLengthFields; the span comes last, at
    // index 6.
    return {mWidthTextField,      mHeightTextField,      mTopMarginTextField,
            mLeftMarginTextField, mRightMarginTextField, mBottomMarginTextField,
            mGridSpanTextField};
}

void DrawingSizeController::rememberShownLengths()
{
    const QList<QDoubleSpinBox *> fields = lengthFields();
    // Reads the numbers shown as lengths at the current factor and overwrites all seven stored
    // point values.
    for (int i = 0; i < fields.size(); ++i)
        m_points[i] = fields[i]->value() * mUnitConversionFactor;
}

QStringList DrawingSizeController::unitNames()
{
    // Same order as VRDrawing::standardUnits(), so an index into this list is an index into that
    // one.
    QStringList names;
    for (const VRUnit &unit : VRDrawing::standardUnits())
        names << unit.name;
    return names;
}

void DrawingSizeController::setWellColour(QPushButton *well, const QColor &colour)
{
    QPixmap swatch(32, 14);
    // An invalid colour shows as a transparent swatch.
    swatch.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    well->setIcon(QIcon(swatch));
    well->setIconSize(swatch.size());
    well->setToolTip(colour.name());
}

void DrawingSizeController::refreshUnitLabels()
{
    const QString units = mUnitsComboBox->currentText();
    // The unit name comes from the combo box, but the abbreviation comes from the drawing, so the
    // drawing must already have its new units when this runs.
    mConversionFactorLabelText->setText(tr("1 %1 occupies").arg(units));
    const QString abbreviation = mDrawing ? mDrawing->abbreviatedDrawingUnits() : QString();
    mGridAbbrevUnitsText->setText(abbreviation);
    for (QLabel *label : m_unitLabels)
        label->setText(abbreviation);
}

void DrawingSizeController::setupComboBoxWithCurrentUnits(const QString &units)
{
    // Blocked so the change made by code does not emit the box's signals.
    const QSignalBlocker block(mUnitsComboBox);
    const int index = mUnitsComboBox->findText(units);
    if (index >= 0)
        mUnitsComboBox->setCurrentIndex(index);
    // Set after the index so that a unit name missing from the list is still shown.
    mUnitsComboBox->setEditText(units);
}

void DrawingSizeController::beginDrawingSizeDialog(QWidget *parentWindow, VRDrawing *drawing)
{
    // A null drawing opens nothing.
    if (!drawing)
        return;
    mDrawing = drawing;
    mUnitConversionFactor = drawing->unitToPointsConversionFactor();
    m_message->hide();

    // The state at opening, which sheetDidEnd restores on cancel. Margins are kept as left, top,
    // right, bottom, the argument order of setMarginsLeft. Grid values are saved only when the
    // drawing has a grid.
    m_saved = Saved{};
    m_saved.size = drawing->drawingSize();
    m_saved.margins[0] = drawing->leftMargin();
    m_saved.margins[1] = drawing->topMargin();
    m_saved.margins[2] = drawing->rightMargin();
    m_saved.margins[3] = drawing->bottomMargin();
    m_saved.units = drawing->drawingUnits();
    m_saved.factor = mUnitConversionFactor;
    m_saved.paperColour = drawing->paperColour();
    if (VRGridLayer *grid = drawing->gridLayer()) {
        m_saved.hasGrid = true;
        m_saved.unitDistance = grid->unitDistance();
        m_saved.span = grid->span();
        m_saved.divisions = grid->divisions();
        m_saved.majors = grid->majors();
        m_saved.rulerSteps = grid->rulerSteps();
        m_saved.gridColour = grid->spanColour();
        m_saved.gridPrints = grid->shouldDrawToPrinter();
    }

    setupComboBoxWithCurrentUnits(drawing->drawingUnits());
    prepareDialogWithDrawing(drawing);
    // Reparents the dialog as a sheet of the given window; without a window the dialog is
    // application-modal.
    if (parentWindow && parentWidget() != parentWindow)
        setParent(parentWindow, windowFlags() | Qt::Sheet);
    setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    // open() returns at once; the result arrives later through finished and sheetDidEnd.
    open();
}

void DrawingSizeController::setLengthFields(double widthPt, double heightPt, double topPt,
                                            double leftPt, double rightPt, double bottomPt,
                                            double spanPt)
{
    const double f = mUnitConversionFactor;
    const double points[7] = {widthPt, heightPt, topPt, leftPt, rightPt, bottomPt, spanPt};
    // Points are stored first, then shown divided by the factor: e.g. a 612 pt width at 72 points
    // per unit shows 8.5.
    std::copy(std::begin(points), std::end(points), std::begin(m_points));
    setValueQuietly(mWidthTextField, widthPt / f);
    setValueQuietly(mHeightTextField, heightPt / f);
    setValueQuietly(mTopMarginTextField, topPt / f);
    setValueQuietly(mLeftMarginTextField, leftPt / f);
    setValueQuietly(mRightMarginTextField, rightPt / f);
    setValueQuietly(mBottomMarginTextField, bottomPt / f);
    // With no grid the span is 0: the span field keeps its previous number while m_points[6]
    // becomes 0.
    if (spanPt > 0)
        setValueQuietly(mGridSpanTextField, spanPt / f);
}

void DrawingSizeController::prepareDialogWithDrawing(VRDrawing *drawing)
{
    if (!drawing)
        return;
    VRGridLayer *grid = drawing->gridLayer();
    setLengthFields(drawing->drawingSize().width(), drawing->drawingSize().height(),
                    drawing->topMargin(), drawing->leftMargin(), drawing->rightMargin(),
                    drawing->bottomMargin(), grid ? grid->spanDistance() : 0.0);
    setValueQuietly(mConversionFactorTextField, mUnitConversionFactor);
    m_paperColour = drawing->paperColour();
    setWellColour(mPaperColourWell, m_paperColour);
    // Without a grid the grid controls are disabled and keep their old values.
    mGridControlsBox->setEnabled(grid != nullptr);
    if (grid) {
        setValueQuietly(mGridDivsTextField, grid->divisions());
        setValueQuietly(mGridMajorsTextField, grid->majors());
        setValueQuietly(mGridRulerStepsTextField, grid->rulerSteps());
        m_gridColour = grid->spanColour();
        setWellColour(mGridThemeColourWell, m_gridColour);
        mGridPrintCheckbox->setChecked(grid->shouldDrawToPrinter());
    }
    // The preview choice carries over from the last use of the sheet.
    mGridPreviewCheckbox->setChecked(mLivePreview);
    refreshUnitLabels();
}

void DrawingSizeController::applyGrid(double pointsPerUnit, double span, int divisions, int majors)
{
    if (!mDrawing)
        return;
    // The grid is rebuilt from points per unit, the drawing's unit name, a span in units,
    // divisions, majors and the ruler steps field.
    if (VRGridLayer *grid = mDrawing->gridLayer())
        grid->setDistanceForUnitSpan(pointsPerUnit, mDrawing->drawingUnits(), span, divisions,
                                     majors, mGridRulerStepsTextField->value());
}

void DrawingSizeController::gridDivsAction()
{
    VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr;
    // Applied only during live preview; otherwise the value waits for OK. The span is passed in
    // units: a 72 pt span at 72 points per unit gives 1.
    if (grid && mLivePreview)
        applyGrid(mUnitConversionFactor, grid->spanDistance() / mUnitConversionFactor,
                  mGridDivsTextField->value(), grid->majors());
}

void DrawingSizeController::gridMajorsAction()
{
    VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr;
    if (grid && mLivePreview)
        applyGrid(mUnitConversionFactor, grid->spanDistance() / mUnitConversionFactor,
                  grid->divisions(), mGridMajorsTextField->value());
}

void DrawingSizeController::gridSpanAction()
{
    VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr;
    // The span field already holds a number in units, so it goes in directly.
    if (grid && mLivePreview)
        applyGrid(mUnitConversionFactor, mGridSpanTextField->value(), grid->divisions(),
                  grid->majors());
}

void DrawingSizeController::gridRulerStepsAction()
{
    VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr;
    if (grid && mLivePreview)
        grid->setRulerSteps(mGridRulerStepsTextField->value());
}

void DrawingSizeController::gridThemeColourAction(const QColor &colour)
{
    m_gridColour = colour;
    setWellColour(mGridThemeColourWell, colour);
    VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr;
    if (grid && mLivePreview)
        grid->setGridThemeColour(colour);
}

void DrawingSizeController::gridPrintAction()
{
    // Unlike the other grid fields, this one reaches the grid even when live preview is off;
    // cancel still restores the saved setting.
    if (VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr)
        grid->setShouldDrawToPrinter(mGridPrintCheckbox->isChecked());
}

void DrawingSizeController::livePreviewAction()
{
    // Turning preview off does not take back changes already applied; only cancel does.
    mLivePreview = mGridPreviewCheckbox->isChecked();
}

void DrawingSizeController::paperColourAction(const QColor &colour)
{
    m_paperColour = colour;
    setWellColour(mPaperColourWell, colour);
    if (mDrawing && mLivePreview)
        mDrawing->setPaperColour(colour);
}

void DrawingSizeController::unitsComboBoxAction()
{
    if (!mDrawing)
        return;
    // Whitespace is trimmed. An empty name puts the drawing's current unit back in the box and
    // changes nothing else.
    const QString units = mUnitsComboBox->currentText().trimmed();
    if (units.isEmpty()) {
        setupComboBoxWithCurrentUnits(mDrawing->drawingUnits());
        return;
    }
    const int index = unitNames().indexOf(units);
    // A name that is not in the standard list gets 1 point per unit.
    const double factor = index >= 0 ? VRDrawing::standardUnits().at(index).pointsPerUnit : 1.0;
    // The numbers shown keep their lengths: they are read in the old unit and shown in the new.
    double p[7];
    // Taken before the factor changes. For example, a 612 pt width shown as 8.5 at factor 72
    // becomes 17 under a unit of 36 points.
    std::copy(std::begin(m_points), std::end(m_points), std::begin(p));
    mUnitConversionFactor = factor;
    mDrawing->setDrawingUnits(units, factor);
    // The drawing takes the new unit at once, even with preview off; only the ruler update waits
    // for preview.
    if (VRGridLayer *grid = mDrawing->gridLayer(); grid && mLivePreview)
        grid->synchronizeRulers();
    setLengthFields(p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    setValueQuietly(mConversionFactorTextField, factor);
    refreshUnitLabels();
}

void DrawingSizeController::conversionFactorAction()
{
    if (!mDrawing)
        return;
    const double previous = mUnitConversionFactor;
    const double factor = mConversionFactorTextField->value();
    // Ignores a factor that is not positive (this also catches NaN) or that is unchanged; the
    // field's range already stops values below 0.0001.
    if (!(factor > 0) || factor == previous)
        return;
    mUnitConversionFactor = factor;
    // The numbers shown stay; the lengths they stand for follow the new scale.
    rememberShownLengths();
    // The drawing and the sheet keep one scale: the drawing takes the factor at once.
    mDrawing->setDrawingUnits(mDrawing->drawingUnits(), factor);
    VRGridLayer *grid = mDrawing->gridLayer();
    if (grid && mLivePreview)
        applyGrid(factor, grid->spanDistance() / previous, grid->divisions(), grid->majors());
}

void DrawingSizeController::okAction()
{
    // A page or margin larger than a drawing holds would not be taken: the sheet stays open
    // and says how large they may be, in the sheet's unit.
    for (int i = 0; i < 6; ++i) {
        // Only the page size and margins, indices 0 to 5, are checked; the grid span is not.
        // Because the test is negated, a NaN value also fails it.
        if (!(m_points[i] <= VRDrawing::kMaximumCoordinate)) {
            const double largest = VRDrawing::kMaximumCoordinate / mUnitConversionFactor;
            // The limit is floored, never rounded up: e.g. 12.345 shows as 12.34, and a limit of
            // 1000 or more shows with no decimals, so 1234.5 shows as 1234.
            const int decimals = largest >= 1000 ? 0 : 2;
            const double shown =
                std::floor(largest * std::pow(10, decimals)) / std::pow(10, decimals);
            m_message->setText(
                tr("The page and its margins can be at most %1 %2")
                    .arg(QLocale().toString(shown, 'f', decimals),
                         mDrawing ? mDrawing->abbreviatedDrawingUnits() : QString()));
            m_message->show();
            return;
        }
    }
    m_message->hide();
    // done(1) emits finished(1), which runs sheetDidEnd with the OK code.
    done(1);
}

void DrawingSizeController::cancelAction()
{
    // Escape and closing the window also end the dialog with 0, so they take the same cancel path
    // in sheetDidEnd.
    done(0);
}

void DrawingSizeController::sheetDidEnd(int returnCode)
{
    // Nothing is applied or restored if no drawing was given.
    if (!mDrawing)
        return;
    VRDrawing *drawing = mDrawing;
    VRGridLayer *grid = drawing->gridLayer();
    // On OK this is the factor the sheet ended with, which the drawing has already taken through
    // setDrawingUnits.
    const double f = mUnitConversionFactor;
    if (returnCode == 1) {
        // One step, named for what the sheet is for, however many settings it changed.
        VRUndoManager *undo = drawing->undoManager();
        if (undo)
            undo->beginUndoGrouping();
        // Lengths come from m_points, already in points, so they need no conversion. Margins are
        // passed as left, top, right, bottom.
        drawing->setDrawingSize(QSizeF(m_points[0], m_points[1]));
        drawing->setMarginsLeft(m_points[3], m_points[2], m_points[4], m_points[5]);
        const QString units = mUnitsComboBox->currentText().trimmed();
        drawing->setDrawingUnits(units.isEmpty() ? drawing->drawingUnits() : units, f);
        drawing->setPaperColour(m_paperColour);
        if (grid) {
            // The grid's unit distance is set to the span length in points, given as a span of one
            // unit.
            grid->setDistanceForUnitSpan(m_points[6], drawing->drawingUnits(), 1.0,
                                         mGridDivsTextField->value(), mGridMajorsTextField->value(),
                                         mGridRulerStepsTextField->value());
            grid->setShouldDrawToPrinter(mGridPrintCheckbox->isChecked());
            // Margins are fitted after the grid has its new spacing, which is why this call
            // follows setDistanceForUnitSpan.
            if (mTweakMarginsCheckbox->isChecked())
                grid->tweakDrawingMargins();
            grid->setGridThemeColour(m_gridColour);
        }
        if (undo) {
            undo->setActionName(tr("Change Drawing Size"));
            undo->endUndoGrouping();
        }
    } else {
        // Everything the sheet may have applied live goes back to its state at opening.
        drawing->setDrawingSize(m_saved.size);
        drawing->setMarginsLeft(m_saved.margins[0], m_saved.margins[1], m_saved.margins[2],
                                m_saved.margins[3]);
        drawing->setDrawingUnits(m_saved.units, m_saved.factor);
        drawing->setPaperColour(m_saved.paperColour);
        // The grid is restored only when one was saved at opening.
        if (grid && m_saved.hasGrid) {
            grid->setDistanceForUnitSpan(m_saved.unitDistance, m_saved.units, m_saved.span,
                                         int(m_saved.divisions), int(m_saved.majors),
                                         m_saved.rulerSteps);
            grid->setGridThemeColour(m_saved.gridColour);
            grid->setShouldDrawToPrinter(m_saved.gridPrints);
            grid->synchronizeRulers();
        }
        // Keeps the sheet's factor in line with the one just restored to the drawing.
        mUnitConversionFactor = m_saved.factor;
    }
    // Redraws after either ending, because both applying and restoring change what is shown.
    drawing->setNeedsDisplay(true);
}
