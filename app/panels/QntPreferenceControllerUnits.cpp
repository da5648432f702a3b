// The Units & Grid pane of the preferences window and the document defaults.
#include "app/common/QntConstants.h"
#include "app/panels/QntPreferenceController.h"
#include "framework/base/SVGColourConverter.h"
#include "framework/base/VRConstants.h"
#include "framework/base/VRNumberFormat.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "inspectors/QntColorWell.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "platform/QntPaths.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Shorthand for the standard user defaults, where the size preset, the "apply defaults" switch and
// the saved document defaults in this file are read and written.
UserDefaults &store()
{
    return UserDefaults::standardUserDefaults();
}

// One entry of the size combo box. Its index in kPresets is also its index in the combo box,
// because sizesNames fills the box in this order. A width of -1 marks "Other", which is never
// applied: only indices below the last one change the drawing.
struct Preset {
    const char *name;
    double width, height; // centimetres; 0 = the printer's imageable page
};

// The names are marked with QT_TRANSLATE_NOOP in this class's context, so tr(preset.name) in
// sizesNames finds their translations. "Other" must stay last: controlTextDidChange,
// prepareDialogWithDrawing and applyDefaultsToDrawing all pick it as the entry at
// std::size(kPresets) - 1.
const Preset kPresets[] = {
    {QT_TRANSLATE_NOOP("QntPreferenceController", "Imageable part of printer paper"), 0, 0},
    {QT_TRANSLATE_NOOP("QntPreferenceController", "Small"), 20.99, 29.7},
    {QT_TRANSLATE_NOOP("QntPreferenceController", "Small landscape"), 29.7, 20.99},
    {QT_TRANSLATE_NOOP("QntPreferenceController", "Medium"), 29.7, 42.02},
    {QT_TRANSLATE_NOOP("QntPreferenceController", "Medium landscape"), 42.02, 29.7},
    {QT_TRANSLATE_NOOP("QntPreferenceController", "Large"), 352.78, 352.78},
    {QT_TRANSLATE_NOOP("QntPreferenceController", "Other"), -1, -1},
};

// The application's build number (the bundle's CFBundleVersion).
qint64 buildNumber()
{
    // A missing or unreadable file, data that does not parse, a missing CFBundleVersion key or a
    // value that is not a whole number all give 0. toLongLong returns 0 on failure.
    QFile file(QntPaths::bundleResourcesPath() + QStringLiteral("/Info.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Reads at most 1 << 20 = 1,048,576 bytes of the property list.
    const std::optional<QVariant> info = PropertyList::fromData(file.read(1 << 20));
    if (!info)
        return 0;
    return info->toMap().value(QStringLiteral("CFBundleVersion")).toString().toLongLong();
}

// A named line edit capped at 90 pixels wide. The margin fields narrow it to 60, and the
// conversion factor field lifts the cap.
QLineEdit *lengthField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaximumWidth(90);
    return field;
}

// Points per unit are shown to a millionth: the field still stands for the exact factor while
// its text is unchanged (validLength).
constexpr int kFactorDecimals = 6;

// Lengths in points that differ only by what converting to the drawing's units and back
// rounds away.
bool sameLength(double a, double b)
{
    // The tolerance is relative for lengths above one point and absolute below. For b = 1000
    // points, values within 1e-6 match. For b = 0.5, values within 1e-9 match. Used so that
    // confirming an unchanged field makes no undo step.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

} // namespace

// Translated names in the order of VRDrawing::standardUnits(). An index into this list is an index
// into standardUnits, and the units combo box is filled from it, so its index is one too.
QStringList QntPreferenceController::unitNames()
{
    QStringList names;
    for (const VRUnit &unit : VRDrawing::standardUnits())
        names << tr(unit.name.toUtf8().constData());
    return names;
}

// Translated preset names in kPresets order, which is the order of the size combo box.
QStringList QntPreferenceController::sizesNames()
{
    QStringList names;
    for (const Preset &preset : kPresets)
        names << tr(preset.name);
    return names;
}

// A name that is not among the translated unit names gives a factor of 1.0.
double QntPreferenceController::factorOfUnitsText(const QString &text) const
{
    const int index = int(unitNames().indexOf(text));
    return index >= 0 ? VRDrawing::standardUnits().at(index).pointsPerUnit : 1.0;
}

// The factor field's width is measured with this same formatting in makeUnitsPane, so its measured
// width and its shown text agree.
QString QntPreferenceController::formatted(double value, int decimals) const
{
    return vrFormattedNumber(value, decimals);
}

// The pane has two layers: a centred label for when no drawing is open, and the controls widget.
// prepareDialogWithDrawing shows one and hides the other. Each control is connected to its action
// at the end of this method.
QWidget *QntPreferenceController::makeUnitsPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("unitsPane"));
    auto *outer = new QVBoxLayout(pane);
    _unitsPaneBkgLabel = new QLabel(tr("Open a drawing to set its units, size and grid."), pane);
    _unitsPaneBkgLabel->setAlignment(Qt::AlignCenter);
    outer->addWidget(_unitsPaneBkgLabel);
    _unitsPaneControls = new QWidget(pane);
    _unitsPaneControls->setObjectName(QStringLiteral("unitsPaneControls"));
    outer->addWidget(_unitsPaneControls);
    auto *layout = new QVBoxLayout(_unitsPaneControls);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *units = new QGroupBox(tr("Units and size"), _unitsPaneControls);
    auto *grid = new QGridLayout(units);
    grid->addWidget(new QLabel(tr("Units"), units), 0, 0);
    mUnitsComboBox = new QComboBox(units);
    mUnitsComboBox->setObjectName(QStringLiteral("unitsComboBox"));
    mUnitsComboBox->addItems(unitNames());
    grid->addWidget(mUnitsComboBox, 0, 1);
    mConversionFactorLabelText = new QLabel(units);
    grid->addWidget(mConversionFactorLabelText, 0, 2);
    // The factor field is sized so that the widest standard factor, shown at kFactorDecimals, fits
    // with 16 pixels to spare.
    mConversionFactorTextField = lengthField(units, "conversionFactorTextField");
    // Wide enough for every factor of the units list.
    int widest = 0;
    for (const VRUnit &unit : VRDrawing::standardUnits())
        widest = std::max(widest, mConversionFactorTextField->fontMetrics().horizontalAdvance(
                                      formatted(unit.pointsPerUnit, kFactorDecimals)));
    // Lifts the 90-pixel cap that lengthField set, so the minimum width below can exceed it.
    mConversionFactorTextField->setMaximumWidth(QWIDGETSIZE_MAX);
    mConversionFactorTextField->setMinimumWidth(widest + 16);
    grid->addWidget(mConversionFactorTextField, 0, 3);
    grid->addWidget(new QLabel(tr("points"), units), 0, 4);
    grid->addWidget(new QLabel(tr("Size"), units), 1, 0);
    mSizesComboBox = new QComboBox(units);
    mSizesComboBox->setObjectName(QStringLiteral("sizesComboBox"));
    mSizesComboBox->addItems(sizesNames());
    grid->addWidget(mSizesComboBox, 1, 1);
    mWidthTextField = lengthField(units, "widthTextField");
    mHeightTextField = lengthField(units, "heightTextField");
    grid->addWidget(mWidthTextField, 1, 2);
    grid->addWidget(mHeightTextField, 1, 3);
    auto *enlarge = new QWidget(units);
    auto *enlargeRow = new QHBoxLayout(enlarge);
    enlargeRow->setContentsMargins(0, 0, 0, 0);
    auto *right = new QPushButton(tr("Add Page Right"), enlarge);
    right->setObjectName(QStringLiteral("enlargeRight"));
    auto *down = new QPushButton(tr("Add Page Below"), enlarge);
    down->setObjectName(QStringLiteral("enlargeDown"));
    enlargeRow->addWidget(right);
    enlargeRow->addWidget(down);
    enlargeRow->addStretch(1);
    grid->addWidget(enlarge, 2, 1, 1, 4);
    grid->addWidget(new QLabel(tr("Margins"), units), 3, 0);
    mLeftMarginTextField = lengthField(units, "leftMarginTextField");
    mTopMarginTextField = lengthField(units, "topMarginTextField");
    mRightMarginTextField = lengthField(units, "rightMarginTextField");
    mBottomMarginTextField = lengthField(units, "bottomMarginTextField");
    auto *margins = new QWidget(units);
    auto *marginRow = new QHBoxLayout(margins);
    marginRow->setContentsMargins(0, 0, 0, 0);
    // Each margin field gets a label and a 60-pixel cap, narrower than the 90 pixels lengthField
    // gives.
    for (auto [label, field] :
         {std::pair{tr("Left"), mLeftMarginTextField}, std::pair{tr("Top"), mTopMarginTextField},
          std::pair{tr("Right"), mRightMarginTextField},
          std::pair{tr("Bottom"), mBottomMarginTextField}}) {
        marginRow->addWidget(new QLabel(label, margins));
        field->setMaximumWidth(60);
        marginRow->addWidget(field);
    }
    grid->addWidget(margins, 3, 1, 1, 4);
    mTweakMarginsCheckbox = new QCheckBox(tr("Fit margins to the grid"), units);
    mTweakMarginsCheckbox->setObjectName(QStringLiteral("tweakMarginsCheckbox"));
    grid->addWidget(mTweakMarginsCheckbox, 4, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Paper"), units), 5, 0);
    mPaperColourWell = new QntColorWell(units);
    mPaperColourWell->setObjectName(QStringLiteral("paperColourWell"));
    grid->addWidget(mPaperColourWell, 5, 1, Qt::AlignLeft);
    mShowPageBreaksCheckbox = new QCheckBox(tr("Page breaks"), units);
    mShowPageBreaksCheckbox->setObjectName(QStringLiteral("showPageBreaksCheckbox"));
    grid->addWidget(mShowPageBreaksCheckbox, 6, 1);
    mFitPaginationCheckbox = new QCheckBox(tr("Fit to one page"), units);
    mFitPaginationCheckbox->setObjectName(QStringLiteral("fitPaginationCheckbox"));
    grid->addWidget(mFitPaginationCheckbox, 6, 2, 1, 2);
    layout->addWidget(units);

    auto *gridBox = new QGroupBox(tr("Grid"), _unitsPaneControls);
    auto *g = new QGridLayout(gridBox);
    mShowGridCheckbox = new QCheckBox(tr("Show grid"), gridBox);
    mShowGridCheckbox->setObjectName(QStringLiteral("showGridCheckbox"));
    g->addWidget(mShowGridCheckbox, 0, 0);
    mGridPrintCheckbox = new QCheckBox(tr("Print grid"), gridBox);
    mGridPrintCheckbox->setObjectName(QStringLiteral("gridPrintCheckbox"));
    g->addWidget(mGridPrintCheckbox, 0, 1);
    g->addWidget(new QLabel(tr("Span"), gridBox), 1, 0);
    mGridSpanTextField = lengthField(gridBox, "gridSpanTextField");
    g->addWidget(mGridSpanTextField, 1, 1);
    mGridAbbrevUnitsText = new QLabel(gridBox);
    g->addWidget(mGridAbbrevUnitsText, 1, 2);
    // Every grid spin box ranges from 1 to 100. The pane therefore never hands the grid 0
    // divisions, majors or ruler steps. QSpinBox clamps a saved default outside that range when it
    // is set.
    auto spin = [gridBox](const char *name, int low, int high) {
        auto *box = new QSpinBox(gridBox);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(low, high);
        return box;
    };
    g->addWidget(new QLabel(tr("Divisions"), gridBox), 2, 0);
    mGridDivsSpinControl = spin("gridDivsSpin", 1, 100);
    g->addWidget(mGridDivsSpinControl, 2, 1);
    g->addWidget(new QLabel(tr("Majors"), gridBox), 3, 0);
    mGridMajorsSpinControl = spin("gridMajorsSpin", 1, 100);
    g->addWidget(mGridMajorsSpinControl, 3, 1);
    g->addWidget(new QLabel(tr("Ruler steps"), gridBox), 4, 0);
    mGridRulerStepsSpinControl = spin("gridRulerStepsSpin", 1, 100);
    g->addWidget(mGridRulerStepsSpinControl, 4, 1);
    g->addWidget(new QLabel(tr("Colour"), gridBox), 5, 0);
    mGridThemeColourWell = new QntColorWell(gridBox);
    mGridThemeColourWell->setObjectName(QStringLiteral("gridThemeColourWell"));
    g->addWidget(mGridThemeColourWell, 5, 1, Qt::AlignLeft);
    layout->addWidget(gridBox);

    auto *defaultsRow = new QHBoxLayout;
    // Each menu action's tag is its position in commands and is passed to saveAsDefaults. This
    // order must match the tags there: 0 save, 1 forget, 2 factory, 3 saved.
    auto *defaults = new QPushButton(tr("Document Defaults"), _unitsPaneControls);
    defaults->setObjectName(QStringLiteral("documentDefaultsButton"));
    auto *menu = new QMenu(defaults);
    const QStringList commands{tr("Save as Defaults for New Documents"),
                               tr("Forget Saved Defaults and Apply Factory Settings"),
                               tr("Apply Factory Settings"), tr("Apply Saved Defaults")};
    // A hidden combo box that holds the same four commands, each with its tag as the item data. It
    // is never shown.
    _defaultsCommand = new QComboBox(_unitsPaneControls);
    _defaultsCommand->setVisible(false);
    for (int tag = 0; tag < commands.size(); ++tag) {
        QAction *item = menu->addAction(commands.at(tag));
        item->setObjectName(QStringLiteral("documentDefaults%1").arg(tag));
        connect(item, &QAction::triggered, this, [this, tag] { saveAsDefaults(tag); });
        _defaultsCommand->addItem(commands.at(tag), tag);
    }
    defaults->setMenu(menu);
    defaultsRow->addWidget(defaults);
    _unitsMessage = new QLabel(_unitsPaneControls);
    _unitsMessage->setObjectName(QStringLiteral("unitsMessage"));
    // Dark red. It carries validLength's refusals and saveAsDefaults' confirmation, and
    // prepareDialogWithDrawing clears it.
    _unitsMessage->setStyleSheet(QStringLiteral("QLabel { color: #a01010; }"));
    defaultsRow->addWidget(_unitsMessage, 1);
    layout->addLayout(defaultsRow);
    layout->addStretch(1);

    // activated is emitted only when the user chooses an entry, not on setCurrentIndex.
    // Programmatic selections in prepareDialogWithDrawing, sizesPresetComboBoxAction and
    // applyDefaultsToDrawing therefore call the actions themselves when they need them.
    connect(mUnitsComboBox, &QComboBox::activated, this,
            &QntPreferenceController::unitsComboBoxAction);
    // editingFinished commits on Return or loss of focus. The length fields commit only then, not
    // on every keystroke.
    connect(mConversionFactorTextField, &QLineEdit::editingFinished, this,
            &QntPreferenceController::conversionFactorAction);
    connect(mSizesComboBox, &QComboBox::activated, this,
            &QntPreferenceController::sizesPresetComboBoxAction);
    for (QLineEdit *field : {mWidthTextField, mHeightTextField}) {
        connect(field, &QLineEdit::editingFinished, this,
                &QntPreferenceController::widthHeightAction);
    }
    // textEdited is emitted only for user typing, not for setText. Filling fields with showLength
    // thus never moves the size preset to "Other", but typing a size or a margin does.
    for (QLineEdit *field : {mWidthTextField, mHeightTextField, mLeftMarginTextField,
                             mTopMarginTextField, mRightMarginTextField, mBottomMarginTextField})
        connect(field, &QLineEdit::textEdited, this,
                &QntPreferenceController::controlTextDidChange);
    for (QLineEdit *field :
         {mLeftMarginTextField, mTopMarginTextField, mRightMarginTextField, mBottomMarginTextField})
        connect(field, &QLineEdit::editingFinished, this, &QntPreferenceController::marginsAction);
    // clicked, unlike toggled, is not emitted by setChecked. Filling the checkboxes writes nothing
    // back to the drawing, so applyDefaultsToDrawing calls each checkbox action explicitly.
    connect(mTweakMarginsCheckbox, &QCheckBox::clicked, this,
            &QntPreferenceController::tweakMarginsAction);
    connect(mPaperColourWell, &QntColorWell::colorChanged, this,
            &QntPreferenceController::paperColourAction);
    connect(right, &QPushButton::clicked, this, &QntPreferenceController::enlargeRightAction);
    connect(down, &QPushButton::clicked, this, &QntPreferenceController::enlargeDownAction);
    connect(mShowPageBreaksCheckbox, &QCheckBox::clicked, this,
            &QntPreferenceController::setShowPageBreaksAction);
    connect(mFitPaginationCheckbox, &QCheckBox::clicked, this,
            &QntPreferenceController::setFitPaginationAction);
    connect(mShowGridCheckbox, &QCheckBox::clicked, this,
            &QntPreferenceController::setShowGridAction);
    connect(mGridPrintCheckbox, &QCheckBox::clicked, this,
            &QntPreferenceController::gridPrintAction);
    connect(mGridSpanTextField, &QLineEdit::editingFinished, this,
            &QntPreferenceController::gridSpanAction);
    // valueChanged is emitted by setValue too. The m_filling guard keeps prepareDialogWithDrawing
    // and applyDefaultsToDrawing from writing the grid back once per spin box while they fill.
    connect(mGridDivsSpinControl, &QSpinBox::valueChanged, this, [this] {
        if (!m_filling)
            gridDivsAction();
    });
    connect(mGridMajorsSpinControl, &QSpinBox::valueChanged, this, [this] {
        if (!m_filling)
            gridMajorsAction();
    });
    connect(mGridRulerStepsSpinControl, &QSpinBox::valueChanged, this, [this] {
        if (!m_filling)
            gridRulerStepsAction();
    });
    connect(mGridThemeColourWell, &QntColorWell::colorChanged, this,
            &QntPreferenceController::gridThemeColourAction);
    return pane;
}

// Acts only when the notification's object is the drawing shown. Notifications about any other
// object are ignored.
void QntPreferenceController::resetDrawing(const Notification &notification)
{
    if (!mDrawing || notification.object != mDrawing.data())
        return;
    // The null branch of prepareDialogWithDrawing leaves mDrawing alone, so mDrawing is cleared
    // here afterwards.
    prepareDialogWithDrawing(nullptr);
    mDrawing = nullptr;
}

// A null drawing shows the placeholder label. Otherwise every control is filled from the drawing,
// with lengths converted from points to the drawing's units by dividing by its factor. For
// example, 841.8762 points at 28.346 points per unit shows as 29.700. m_filling stays set
// throughout, so the spin boxes do not write back.
void QntPreferenceController::prepareDialogWithDrawing(VRDrawing *drawing)
{
    _unitsMessage->clear();
    if (!drawing) {
        _unitsPaneControls->setVisible(false);
        _unitsPaneBkgLabel->setVisible(true);
        initUpdatePane();
        return;
    }
    m_filling = true;
    _unitsPaneControls->setVisible(true);
    _unitsPaneBkgLabel->setVisible(false);
    mDrawing = drawing;
    mUnitConversionFactor = drawing->unitToPointsConversionFactor();
    const double f = mUnitConversionFactor;
    // The drawing's unit name is translated before the lookup. An unknown name leaves the combo
    // box where it was, and the label below still takes the combo box's text.
    const int unitIndex = int(unitNames().indexOf(tr(drawing->drawingUnits().toUtf8())));
    if (unitIndex >= 0)
        mUnitsComboBox->setCurrentIndex(unitIndex);
    mConversionFactorLabelText->setText(tr("1 %1 occupies").arg(mUnitsComboBox->currentText()));
    showLength(mWidthTextField, drawing->drawingSize().width() / f);
    showLength(mHeightTextField, drawing->drawingSize().height() / f);
    showLength(mTopMarginTextField, drawing->topMargin() / f);
    showLength(mLeftMarginTextField, drawing->leftMargin() / f);
    showLength(mRightMarginTextField, drawing->rightMargin() / f);
    showLength(mBottomMarginTextField, drawing->bottomMargin() / f);
    showLength(mConversionFactorTextField, f, kFactorDecimals);
    mPaperColourWell->setColor(drawing->paperColour());
    mShowPageBreaksCheckbox->setChecked(drawing->pageBreaksVisible());
    // Pagination mode 1 is the one the checkbox stands for; setFitPaginationAction writes 1 or 0.
    mFitPaginationCheckbox->setChecked(drawing->paginationMode() == 1);
    // The preset comes from the stored preference, not from the drawing. A stored name that is not
    // among the presets selects "Other".
    const int preset = int(sizesNames().indexOf(store().stringForKey(QntPaperSizePresetKey)));
    mSizesComboBox->setCurrentIndex(preset >= 0 ? preset : int(sizesNames().size()) - 1);
    if (VRGridLayer *grid = drawing->gridLayer()) {
        // The span is shown in drawing units as distance times multiplier over the factor.
        // gridSpanAction compares with the same expression.
        showLength(mGridSpanTextField, grid->spanDistance() * grid->spanMultiplier() / f);
        mGridDivsSpinControl->setValue(grid->divisions());
        mGridMajorsSpinControl->setValue(grid->majors());
        mGridThemeColourWell->setColor(grid->spanColour());
        mGridPrintCheckbox->setChecked(grid->shouldDrawToPrinter());
        mGridAbbrevUnitsText->setText(drawing->abbreviatedDrawingUnits());
        mGridRulerStepsSpinControl->setValue(grid->rulerSteps());
        mShowGridCheckbox->setChecked(grid->isVisible());
    }
    m_filling = false;
    // The Update pane is refreshed on every fill, with or without a drawing.
    initUpdatePane();
    if (QCheckBox *help = checkBox(QntDisplayHelpMessagesKey))
        help->setChecked(store().boolForKey(QntDisplayHelpMessagesKey));
}

// Records the shown text together with the exact value behind it. 10/3 shows "3.333", but
// confirming that text unchanged gives validLength 3.3333… rather than 3.333.
void QntPreferenceController::showLength(QLineEdit *field, double value, int decimals)
{
    const QString text = formatted(value, decimals);
    m_shownLengths.insert(field, {text, value});
    field->setText(text);
    // A number too long for its field shows its start, where its size is read.
    field->setCursorPosition(0);
}

// Tries three readings in turn: the exact value when the text is still what showLength put there,
// then the user's locale, then the C locale. It refuses non-finite and negative numbers, and 0
// when positive is set. A refusal writes the message and leaves *value untouched. Success clears
// the message.
bool QntPreferenceController::validLength(QLineEdit *field, double *value, bool positive)
{
    bool ok = false;
    double v = 0;
    // A field whose text is still the rounded one it was filled with stands for the exact value:
    // confirming it unchanged must not round the drawing.
    if (const auto shown = m_shownLengths.constFind(field);
        shown != m_shownLengths.cend() && shown->first == field->text()) {
        v = shown->second;
        ok = true;
    }
    // Parsing in the user's locale comes first, so "2,5" reads in a comma-decimal locale. The
    // fallback below still accepts a period.
    if (!ok)
        v = QLocale().toDouble(field->text().trimmed(), &ok);
    if (!ok)
        v = field->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0 || (positive && v <= 0)) {
        _unitsMessage->setText(positive
                                   ? tr("“%1” is not a length greater than 0.").arg(field->text())
                                   : tr("“%1” is not a length of 0 or more.").arg(field->text()));
        return false;
    }
    _unitsMessage->clear();
    *value = v;
    return true;
}

// Maps the translated combo box text back to the standard unit name. Choosing the drawing's
// current units changes nothing. Otherwise the drawing takes the new units and factor, and every
// length field is re-shown in them.
void QntPreferenceController::unitsComboBoxAction()
{
    if (!mDrawing)
        return;
    const QString text = mUnitsComboBox->currentText();
    const int index = int(unitNames().indexOf(text));
    const QString unitName = index >= 0 ? VRDrawing::standardUnits().at(index).name : text;
    if (unitName == mDrawing->drawingUnits())
        return;
    const double newFactor = factorOfUnitsText(text);
    // ratio only guards the grid update: a previous factor of 0 makes it non-finite, and the grid
    // is then left alone.
    const double ratio = newFactor / mUnitConversionFactor;
    mUnitConversionFactor = newFactor;
    mConversionFactorLabelText->setText(tr("1 %1 occupies").arg(text));
    mDrawing->setDrawingUnits(unitName, newFactor);
    showLength(mConversionFactorTextField, newFactor, kFactorDecimals);
    mGridAbbrevUnitsText->setText(mDrawing->abbreviatedDrawingUnits());
    // The grid keeps its span in points: only the number shown changes (from the grid itself,
    // so that no rounding of the field creeps in).
    if (VRGridLayer *grid = mDrawing->gridLayer(); grid && std::isfinite(ratio) && ratio > 0) {
        // Going from factor 28.346 to factor 1, a 28.346-point span shown as 1 is shown as 28.346.
        const double span = grid->spanDistance() * grid->spanMultiplier() / newFactor;
        showLength(mGridSpanTextField, span);
        grid->setDistanceForUnitSpan(newFactor, unitName, span, grid->divisions(), grid->majors(),
                                     mGridRulerStepsSpinControl->value());
        mDrawing->setNeedsDisplay(true);
    }
    // refreshSizeFields reloads the factor from the drawing before refilling width and height.
    // refreshMarginFields then divides by that same factor.
    refreshSizeFields(false);
    refreshMarginFields();
    if (VRGridLayer *grid = mDrawing->gridLayer())
        grid->synchronizeRulers();
    NotificationCenter::defaultCenter().post(kQntHighlightChangedNotification);
}

// An invalid entry puts the current factor back in the field. An unchanged text returns the exact
// factor from validLength, so it matches previous and nothing happens.
void QntPreferenceController::conversionFactorAction()
{
    if (!mDrawing)
        return;
    double factor = 0;
    if (!validLength(mConversionFactorTextField, &factor, true)) {
        showLength(mConversionFactorTextField, mUnitConversionFactor, kFactorDecimals);
        return;
    }
    const double previous = mUnitConversionFactor;
    if (factor == previous)
        return;
    mUnitConversionFactor = factor;
    if (VRGridLayer *grid = mDrawing->gridLayer()) {
        // The span passed to the grid is derived with the previous factor, saved before
        // mUnitConversionFactor takes the new one.
        grid->setDistanceForUnitSpan(factor, mDrawing->drawingUnits(),
                                     grid->spanDistance() / previous, grid->divisions(),
                                     grid->majors(), mGridRulerStepsSpinControl->value());
    }
    // The drawing takes the factor too, so that the pane and the drawing agree on the scale.
    mDrawing->setDrawingUnits(mDrawing->drawingUnits(), factor);
    refreshSizeFields(false);
    refreshMarginFields();
    mDrawing->setNeedsDisplay(true);
}

// A real preset is applied as one undo group, which is skipped when the drawing has no undo
// manager. The units change first, so the factor matches the units the preset numbers are in. The
// fields are filled next, because setDrawingSize reads them. The chosen name is stored in every
// case, even "Other" or with no drawing, and prepareDialogWithDrawing selects it again later.
void QntPreferenceController::sizesPresetComboBoxAction()
{
    const int index = mSizesComboBox->currentIndex();
    const QString text = mSizesComboBox->currentText();
    if (mDrawing && index >= 0 && index < int(std::size(kPresets)) - 1) {
        // The units, the grid kept in step and the size: one step, named for the size.
        VRUndoManager *undo = mDrawing->undoManager();
        if (undo)
            undo->beginUndoGrouping();
        const Preset &preset = kPresets[index];
        if (preset.width == 0) {
            mUnitsComboBox->setCurrentIndex(0); // Pixels
            unitsComboBoxAction();
            // The first preset takes the printer's imageable page bounds instead of fixed numbers.
            const QRectF page = mDrawing->printInfo().imageablePageBounds();
            showLength(mWidthTextField, page.width());
            showLength(mHeightTextField, page.height());
        } else {
            mUnitsComboBox->setCurrentIndex(4); // Centimetres
            unitsComboBoxAction();
            showLength(mWidthTextField, preset.width);
            showLength(mHeightTextField, preset.height);
        }
        setDrawingSize();
        if (undo) {
            undo->setActionName(tr("Change Drawing Size"));
            undo->endUndoGrouping();
        }
    }
    store().setObject(text, QntPaperSizePresetKey);
}

// Width and height share this action: confirming either field commits both.
void QntPreferenceController::widthHeightAction()
{
    setDrawingSize();
}

// Both fields must hold lengths above 0, or nothing changes. Units become points by multiplying:
// 29.7 at 28.346 points per unit gives 841.8762 points.
void QntPreferenceController::setDrawingSize()
{
    if (!mDrawing)
        return;
    double width = 0, height = 0;
    if (!validLength(mWidthTextField, &width, true)
        || !validLength(mHeightTextField, &height, true))
        return;
    const QSizeF size(width * mUnitConversionFactor, height * mUnitConversionFactor);
    const QSizeF current = mDrawing->drawingSize();
    if (sameLength(size.width(), current.width()) && sameLength(size.height(), current.height()))
        return; // confirmed unchanged: no step to undo
    mDrawing->setDrawingSize(size);
    mDrawing->setNeedsDisplay(true);
}

// setCurrentIndex does not emit activated. Moving to "Other" here neither runs
// sizesPresetComboBoxAction nor stores "Other" as the preset.
void QntPreferenceController::controlTextDidChange()
{
    mSizesComboBox->setCurrentIndex(int(std::size(kPresets)) - 1); // "Other"
}

// All four margins must parse as 0 or more. One refusal stops the whole change, and one call then
// sets all four margins together.
void QntPreferenceController::marginsAction()
{
    if (!mDrawing)
        return;
    double l = 0, t = 0, r = 0, b = 0;
    if (!validLength(mLeftMarginTextField, &l, false)
        || !validLength(mTopMarginTextField, &t, false)
        || !validLength(mRightMarginTextField, &r, false)
        || !validLength(mBottomMarginTextField, &b, false))
        return;
    const double f = mUnitConversionFactor;
    if (sameLength(l * f, mDrawing->leftMargin()) && sameLength(t * f, mDrawing->topMargin())
        && sameLength(r * f, mDrawing->rightMargin())
        && sameLength(b * f, mDrawing->bottomMargin()))
        return; // confirmed unchanged: no step to undo
    mDrawing->setMarginsLeft(l * f, t * f, r * f, b * f);
    mDrawing->setNeedsDisplay(true);
}

// Only checking the box acts; unchecking it changes nothing. After the grid adjusts the margins,
// the whole pane is refilled to show them.
void QntPreferenceController::tweakMarginsAction()
{
    if (mDrawing && mTweakMarginsCheckbox->isChecked()) {
        if (VRGridLayer *grid = mDrawing->gridLayer())
            grid->tweakDrawingMargins();
        prepareDialogWithDrawing(mDrawing);
    }
}

// An invalid colour is ignored.
void QntPreferenceController::paperColourAction(const QColor &colour)
{
    if (mDrawing && colour.isValid())
        mDrawing->setPaperColour(colour);
}

// Re-reads the factor from the drawing, so the fields follow whatever scale the drawing now has.
// presetToOther also moves the size preset to "Other".
void QntPreferenceController::refreshSizeFields(bool presetToOther)
{
    if (!mDrawing)
        return;
    if (presetToOther)
        controlTextDidChange();
    mUnitConversionFactor = mDrawing->unitToPointsConversionFactor();
    showLength(mWidthTextField, mDrawing->drawingSize().width() / mUnitConversionFactor);
    showLength(mHeightTextField, mDrawing->drawingSize().height() / mUnitConversionFactor);
}

void QntPreferenceController::refreshMarginFields()
{
    if (!mDrawing)
        return;
    const double f = mUnitConversionFactor;
    showLength(mTopMarginTextField, mDrawing->topMargin() / f);
    showLength(mLeftMarginTextField, mDrawing->leftMargin() / f);
    showLength(mRightMarginTextField, mDrawing->rightMargin() / f);
    showLength(mBottomMarginTextField, mDrawing->bottomMargin() / f);
}

// Acts only when the current document's drawing is the one shown, so the pane never refreshes from
// a different drawing. Passing true also moves the size preset to "Other".
void QntPreferenceController::enlargeRightAction()
{
    VRDrawingDocument *document = currentDocument();
    if (!mDrawing || !document || document->drawing() != mDrawing)
        return;
    document->enlargeRightAction(nullptr);
    refreshSizeFields(true);
}

// Same document check as enlargeRightAction; afterwards only the width and height fields are
// refilled.
void QntPreferenceController::enlargeDownAction()
{
    VRDrawingDocument *document = currentDocument();
    if (!mDrawing || !document || document->drawing() != mDrawing)
        return;
    document->enlargeDownAction(nullptr);
    refreshSizeFields(false);
}

// The pagination mode is 1 when the box is checked and 0 otherwise, matching the test in
// prepareDialogWithDrawing.
void QntPreferenceController::setFitPaginationAction()
{
    if (!mDrawing)
        return;
    mDrawing->setPaginationMode(mFitPaginationCheckbox->isChecked() ? 1 : 0);
    mDrawing->setNeedsDisplay(true);
}

void QntPreferenceController::setShowPageBreaksAction()
{
    if (!mDrawing)
        return;
    mDrawing->setPageBreaksVisible(mShowPageBreaksCheckbox->isChecked());
    mDrawing->setNeedsDisplay(true);
}

void QntPreferenceController::setShowGridAction()
{
    showGrid(mShowGridCheckbox->isChecked() ? 1 : 0);
}

// Any non-zero value shows the grid. A drawing without a grid layer is left alone.
void QntPreferenceController::showGrid(int show)
{
    if (!mDrawing || !mDrawing->gridLayer())
        return;
    mDrawing->gridLayer()->setVisible(show != 0);
    mDrawing->setNeedsDisplay(true);
}

// When the text is unchanged, validLength returns the value prepareDialogWithDrawing stored from
// this same expression, so the exact comparison holds and no step is made. The grid keeps its
// present divisions and majors.
void QntPreferenceController::gridSpanAction()
{
    VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr;
    if (!grid)
        return;
    double span = 0;
    if (!validLength(mGridSpanTextField, &span, true))
        return;
    if (span == grid->spanDistance() * grid->spanMultiplier() / mUnitConversionFactor)
        return; // confirmed unchanged: no step to undo
    grid->setDistanceForUnitSpan(mUnitConversionFactor, mDrawing->drawingUnits(), span,
                                 grid->divisions(), grid->majors(),
                                 mGridRulerStepsSpinControl->value());
    mDrawing->setNeedsDisplay(true);
}

// The span is re-sent as the grid's own value in drawing units, not as the field's text, so
// changing divisions does not round the span.
void QntPreferenceController::gridDivsAction()
{
    if (VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr) {
        grid->setDistanceForUnitSpan(
            mUnitConversionFactor, mDrawing->drawingUnits(),
            grid->spanDistance() * grid->spanMultiplier() / mUnitConversionFactor,
            mGridDivsSpinControl->value(), grid->majors(), mGridRulerStepsSpinControl->value());
        mDrawing->setNeedsDisplay(true);
    }
}

void QntPreferenceController::gridMajorsAction()
{
    if (VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr) {
        grid->setDistanceForUnitSpan(mUnitConversionFactor, mDrawing->drawingUnits(),
                                     grid->spanDistance() * grid->spanMultiplier()
                                         / mUnitConversionFactor,
                                     grid->divisions(), mGridMajorsSpinControl->value(),
                                     mGridRulerStepsSpinControl->value());
        mDrawing->setNeedsDisplay(true);
    }
}

// Changes the ruler steps alone, without touching the span, divisions or majors.
void QntPreferenceController::gridRulerStepsAction()
{
    if (VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr) {
        grid->setRulerSteps(mGridRulerStepsSpinControl->value());
        mDrawing->setNeedsDisplay(true);
    }
}

void QntPreferenceController::gridThemeColourAction(const QColor &colour)
{
    if (VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr) {
        if (colour.isValid()) {
            grid->setGridThemeColour(colour);
            mDrawing->setNeedsDisplay(true);
        }
    }
}

// Sets only the grid's print flag; the display is not redrawn.
void QntPreferenceController::gridPrintAction()
{
    if (VRGridLayer *grid = mDrawing ? mDrawing->gridLayer() : nullptr)
        grid->setShouldDrawToPrinter(mGridPrintCheckbox->isChecked());
}

// ---- document defaults --------------------------------------------------------------------------

QVariantMap QntPreferenceController::dictDefaults()
{
    // The factory set, under the same keys that saveAsDefaults writes. Lengths are in the units
    // named, and colours are archived with KeyedArchiver. Switches are qint64 0 or 1, because
    // applyDefaultsToDrawing reads them with toLongLong. The units are a translated name, matched
    // against the combo box with findText.
    QColor grid = SVGColourConverter::colorWithHexRGB(QStringLiteral("#e5e5e5"));
    return {
        {QStringLiteral("kQntDefaultDocumentSizePreset"), QString(QLatin1String(""))},
        {QStringLiteral("kQntDefaultDocumentShowPageBreaks"), qint64(0)},
        {QStringLiteral("kQntDefaultDocumentFitToPage"), qint64(0)},
        {QStringLiteral("kQntDefaultDocumentDrawingWidth"), 59.45},
        {QStringLiteral("kQntDefaultDocumentDrawingHeight"), 42.05},
        {QStringLiteral("kQntDefaultDocumentUnits"), tr("Centimetres")},
        {QStringLiteral("kQntDefaultDocumentConversionFactor"), 28.346},
        {QStringLiteral("kQntDefaultDocumentMarginLeft"), 1.225},
        {QStringLiteral("kQntDefaultDocumentMarginRight"), 1.225},
        {QStringLiteral("kQntDefaultDocumentMarginTop"), 1.025},
        {QStringLiteral("kQntDefaultDocumentMarginBottom"), 1.025},
        {QStringLiteral("kQntDefaultDocumentTweakMarginToFitGrid"), qint64(0)},
        {QStringLiteral("kQntDefaultDocumentPaperColor"),
         KeyedArchiver::archivedDataWithColor(Qt::white)},
        {QStringLiteral("kQntDefaultDocumentGridSpan"), 1.0},
        {QStringLiteral("kQntDefaultDocumentGridDivs"), qint64(5)},
        {QStringLiteral("kQntDefaultDocumentGridMajors"), qint64(10)},
        {QStringLiteral("kQntDefaultDocumentGridRulerStep"), qint64(2)},
        {QStringLiteral("kQntDefaultDocumentGridColor"),
         KeyedArchiver::archivedDataWithColor(grid)},
        {QStringLiteral("kQntDefaultDocumentGridPrint"), qint64(0)},
        {kQntDefaultDocumentShowGrid, qint64(1)},
    };
}

// Tag 0 saves the pane's present contents, not the drawing's, as the defaults for new documents.
// Tags 1 to 3 apply a set to the drawing shown; with no drawing, applyDefaultsToDrawing does
// nothing. Any other tag is ignored.
void QntPreferenceController::saveAsDefaults(int tag)
{
    switch (tag) {
    case 0: {
        if (!mDrawing)
            return;
        double number = 0;
        // A field that does not read as a length of 0 or more is saved as 0 and leaves its refusal
        // in the message label.
        auto real = [&](QLineEdit *field) {
            return validLength(field, &number, false) ? number : 0.0;
        };
        QVariantMap d;
        d.insert(QStringLiteral("kQntDefaultDocumentSizePreset"), mSizesComboBox->currentText());
        d.insert(QStringLiteral("kQntDefaultDocumentShowPageBreaks"),
                 qint64(mShowPageBreaksCheckbox->isChecked()));
        d.insert(QStringLiteral("kQntDefaultDocumentFitToPage"),
                 qint64(mFitPaginationCheckbox->isChecked()));
        d.insert(QStringLiteral("kQntDefaultDocumentDrawingWidth"), real(mWidthTextField));
        d.insert(QStringLiteral("kQntDefaultDocumentDrawingHeight"), real(mHeightTextField));
        d.insert(QStringLiteral("kQntDefaultDocumentUnits"), mUnitsComboBox->currentText());
        d.insert(QStringLiteral("kQntDefaultDocumentConversionFactor"),
                 real(mConversionFactorTextField));
        d.insert(QStringLiteral("kQntDefaultDocumentMarginLeft"), real(mLeftMarginTextField));
        d.insert(QStringLiteral("kQntDefaultDocumentMarginRight"), real(mRightMarginTextField));
        d.insert(QStringLiteral("kQntDefaultDocumentMarginTop"), real(mTopMarginTextField));
        d.insert(QStringLiteral("kQntDefaultDocumentMarginBottom"), real(mBottomMarginTextField));
        d.insert(QStringLiteral("kQntDefaultDocumentTweakMarginToFitGrid"),
                 qint64(mTweakMarginsCheckbox->isChecked()));
        d.insert(QStringLiteral("kQntDefaultDocumentPaperColor"),
                 KeyedArchiver::archivedDataWithColor(mPaperColourWell->color()));
        d.insert(QStringLiteral("kQntDefaultDocumentGridSpan"), real(mGridSpanTextField));
        d.insert(QStringLiteral("kQntDefaultDocumentGridDivs"),
                 qint64(mGridDivsSpinControl->value()));
        d.insert(QStringLiteral("kQntDefaultDocumentGridMajors"),
                 qint64(mGridMajorsSpinControl->value()));
        d.insert(QStringLiteral("kQntDefaultDocumentGridRulerStep"),
                 qint64(mGridRulerStepsSpinControl->value()));
        d.insert(QStringLiteral("kQntDefaultDocumentGridColor"),
                 KeyedArchiver::archivedDataWithColor(mGridThemeColourWell->color()));
        d.insert(QStringLiteral("kQntDefaultDocumentGridPrint"),
                 qint64(mGridPrintCheckbox->isChecked()));
        d.insert(kQntDefaultDocumentShowGrid, qint64(mShowGridCheckbox->isChecked()));
        // Stored as one dictionary under kQntDefaultDocument and written out at once.
        store().setObject(d, kQntDefaultDocument);
        store().synchronize();
        _unitsMessage->setText(tr("Saved for new documents."));
        return;
    }
    case 1:
        // Removing the saved set first means applyDefaults finds nothing for later new documents.
        store().removeObjectForKey(kQntDefaultDocument);
        applyDefaultsToDrawing(mDrawing, dictDefaults());
        return;
    case 2: applyDefaultsToDrawing(mDrawing, dictDefaults()); return;
    case 3: {
        const QVariantMap saved = store().dictionaryForKey(kQntDefaultDocument);
        // An empty or missing saved set falls back to the factory set.
        applyDefaultsToDrawing(mDrawing, saved.isEmpty() ? dictDefaults() : saved);
        return;
    }
    default: return;
    }
}

// The pane is first filled from the drawing, so mDrawing and the factor belong to it. Each setting
// is then put in its control and its action is called, so it reaches the drawing by the same path
// as a user edit. Factor and units come before the lengths, which are multiplied by the factor.
// Margins come before the grid fit, so the fit works on the new margins.
void QntPreferenceController::applyDefaultsToDrawing(VRDrawing *drawing,
                                                     const QVariantMap &dictionary)
{
    if (!drawing)
        return;
    prepareDialogWithDrawing(drawing);
    // A missing key gives an empty string, 0 or false. Only a colour that unarchives is applied
    // below.
    auto text = [&](const char *key) { return dictionary.value(QLatin1String(key)).toString(); };
    auto number = [&](const char *key) { return dictionary.value(QLatin1String(key)).toDouble(); };
    auto flag = [&](const QString &key) { return dictionary.value(key).toLongLong() != 0; };
    auto colour = [&](const char *key) {
        return KeyedArchiver::unarchiveColor(dictionary.value(QLatin1String(key)).toByteArray());
    };

    // Shown with showLength, so conversionFactorAction reads back the exact stored factor.
    showLength(mConversionFactorTextField, number("kQntDefaultDocumentConversionFactor"),
               kFactorDecimals);
    conversionFactorAction();
    // An exact match against the translated unit names. A name that is not found leaves the units
    // as they are.
    const int unit = mUnitsComboBox->findText(text("kQntDefaultDocumentUnits"));
    if (unit >= 0) {
        mUnitsComboBox->setCurrentIndex(unit);
        unitsComboBoxAction();
    }
    // Each length is committed as soon as it is set. When the width is committed, the height field
    // still shows the drawing's present height in the new units.
    showLength(mWidthTextField, number("kQntDefaultDocumentDrawingWidth"));
    widthHeightAction();
    showLength(mHeightTextField, number("kQntDefaultDocumentDrawingHeight"));
    widthHeightAction();
    // Only selects the preset's name in the combo box. The size itself comes from the stored width
    // and height.
    const int preset = mSizesComboBox->findText(text("kQntDefaultDocumentSizePreset"));
    mSizesComboBox->setCurrentIndex(preset >= 0 ? preset : int(std::size(kPresets)) - 1);
    mShowPageBreaksCheckbox->setChecked(flag(QStringLiteral("kQntDefaultDocumentShowPageBreaks")));
    setShowPageBreaksAction();
    mFitPaginationCheckbox->setChecked(flag(QStringLiteral("kQntDefaultDocumentFitToPage")));
    setFitPaginationAction();
    showLength(mLeftMarginTextField, number("kQntDefaultDocumentMarginLeft"));
    showLength(mTopMarginTextField, number("kQntDefaultDocumentMarginTop"));
    showLength(mRightMarginTextField, number("kQntDefaultDocumentMarginRight"));
    showLength(mBottomMarginTextField, number("kQntDefaultDocumentMarginBottom"));
    marginsAction();
    mTweakMarginsCheckbox->setChecked(
        flag(QStringLiteral("kQntDefaultDocumentTweakMarginToFitGrid")));
    tweakMarginsAction();
    if (const auto paper = colour("kQntDefaultDocumentPaperColor")) {
        mPaperColourWell->setColor(*paper);
        paperColourAction(*paper);
    }
    showLength(mGridSpanTextField, number("kQntDefaultDocumentGridSpan"));
    gridSpanAction();
    // Sets the three spin boxes without triggering their actions; each action is then called once
    // below.
    m_filling = true;
    mGridDivsSpinControl->setValue(
        int(dictionary.value("kQntDefaultDocumentGridDivs").toLongLong()));
    mGridMajorsSpinControl->setValue(
        int(dictionary.value("kQntDefaultDocumentGridMajors").toLongLong()));
    mGridRulerStepsSpinControl->setValue(
        int(dictionary.value("kQntDefaultDocumentGridRulerStep").toLongLong()));
    m_filling = false;
    gridDivsAction();
    gridMajorsAction();
    gridRulerStepsAction();
    const QString migrated = QStringLiteral("kQntDefaultDocumentSettingPrior2_0_0Removed");
    // Runs only once, at build number 1900 or later: it removes a stored key and sets the marker.
    // On that call the grid colour from the dictionary is not applied; on later calls it is.
    if (buildNumber() >= 1900 && !store().objectForKey(migrated).isValid()) {
        store().removeObjectForKey(QStringLiteral("kQntDefaultDocumentGridColor"));
        store().setInteger(1, migrated);
    } else if (const auto gridColour = colour("kQntDefaultDocumentGridColor")) {
        mGridThemeColourWell->setColor(*gridColour);
        gridThemeColourAction(*gridColour);
    }
    mGridPrintCheckbox->setChecked(flag(QStringLiteral("kQntDefaultDocumentGridPrint")));
    gridPrintAction();
    mShowGridCheckbox->setChecked(flag(kQntDefaultDocumentShowGrid));
    showGrid(mShowGridCheckbox->isChecked() ? 1 : 0);
    // The final refill shows what the drawing ended with, such as margins moved by the grid fit.
    prepareDialogWithDrawing(drawing);
}

// Acts only when "apply defaults" is on and a non-empty set is saved. The document is taken from
// the userInfo entry "object", not from the notification's object.
void QntPreferenceController::applyDefaults(const Notification &notification)
{
    if (!store().boolForKey(QntApplyDefaultsKey))
        return;
    const QVariantMap saved = store().dictionaryForKey(kQntDefaultDocument);
    if (saved.isEmpty())
        return;
    auto *document = qobject_cast<VRDrawingDocument *>(
        notification.userInfo.value(QStringLiteral("object")).value<QObject *>());
    if (!document || !document->drawing())
        return;
    // A new document starts from these settings: they are not an edit to undo or to save.
    VRUndoManager *undo = document->drawing()->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    applyDefaultsToDrawing(document->drawing(), saved);
    if (undo)
        undo->enableUndoRegistration();
}
