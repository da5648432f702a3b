/*
 * Builds one accessory widget of export choices (format, resolution, pixel size, crop, grid and
 * per-format options), hangs it under a non-native file chooser, and turns the choices into an
 * options map the delegate writes from. A begin call loads the options once, makes a chooser,
 * fills the format pop-up and shows the matching controls. Each control's action writes its value
 * into mOptionsDict, and some also write it to the user defaults. When the chooser closes, the
 * target file is settled, a replace question may be asked, and performExport hands the map to the
 * delegate. mOptionsDict, mFileType and m_bitmapResolution are shared by all these steps.
 */
#include "app/sheets/VKExportOptionsController.h"

#include "app/common/QntConstants.h"
#include "app/sheets/VKExportOptionsDelegate.h"
#include "framework/base/VRConstants.h"
#include "platform/MenuAdditions.h"
#include "platform/UserDefaults.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// tag is the controller's file type; tab is the page of mExportOptionsTabView for that type;
// suffix and filter feed the save chooser. SVG has neither a suffix nor a filter because its
// chooser picks a folder, not a file.
struct TypeInfo {
    qint64 tag;
    const char *title;
    int tab;
    const char *suffix;
    const char *filter;
};

// The order here is the order of the save dialog's format pop-up: PDF, TIFF, JPEG, PNG. The tab
// indexes follow the page order that buildAccessoryView uses, not this order.
const TypeInfo kTypes[] = {
    {VKExportOptionsController::PDF, "PDF", 0, "pdf", "PDF document (*.pdf)"},
    {VKExportOptionsController::TIFF, "TIFF", 3, "tiff", "TIFF image (*.tiff *.tif)"},
    {VKExportOptionsController::JPEG, "JPEG", 1, "jpg", "JPEG image (*.jpg *.jpeg)"},
    {VKExportOptionsController::PNG, "PNG", 2, "png", "PNG image (*.png)"},
    {VKExportOptionsController::SVG, "SVG", 4, nullptr, nullptr},
};

// A linear search over the few entries; an unknown type gives nullptr, so every caller checks
// before using the fields.
const TypeInfo *typeInfo(qint64 type)
{
    for (const TypeInfo &info : kTypes) {
        if (info.tag == type)
            return &info;
    }
    return nullptr;
}

// The platform's TIFF compression codes that the framework writes.
constexpr int kTIFFCompressionNone = 1;
constexpr int kTIFFCompressionLZW = 5;

// The resolution the pop-up shows while PDF is chosen. It is put into the options but never stored
// as the bitmap resolution.
constexpr int kPDFResolution = 300;

// The chooser shows the controller's options inside its own layout but does not own them: it
// hands them back before its children go, whoever deletes it (the controller, or the window it
// is a sheet of, when that window closes first).
class ExportPanel : public QFileDialog
{
public:
    // options is the controller's accessory widget. The chooser only keeps a guarded pointer to
    // it, so the pointer turns null if the accessory is deleted first.
    ExportPanel(QWidget *parent, QWidget *options)
        : QFileDialog(parent)
        , m_options(options)
    {
    }
    // Unparenting the accessory before QFileDialog deletes its children keeps the widget alive for
    // the next chooser.
    ~ExportPanel() override
    {
        if (m_options && m_options->parent() == this)
            m_options->setParent(nullptr);
    }

private:
    // Guarded pointer, so the destructor never touches an accessory that is already gone.
    QPointer<QWidget> m_options;
};

// Rounds to the nearest whole pixel, so 612.5 gives "613" and 199.4 gives "199". NaN or infinite
// sizes show "0", and llround is never given a value it cannot represent.
QString pixelText(double value)
{
    if (!std::isfinite(value))
        value = 0;
    return QString::number(static_cast<qint64>(std::llround(value)));
}

} // namespace

// The accessory is built once here and reused by every chooser this controller makes.
VKExportOptionsController::VKExportOptionsController(QObject *parent)
    : QObject(parent)
{
    buildAccessoryView();
}

VKExportOptionsController::~VKExportOptionsController()
{
    // The chooser gives the accessory back as it goes.
    delete m_panel.data();
    // By now the accessory has no parent, so this delete is the only one that frees it.
    delete mExportAccessoryView;
}

// The fixed choices. Any other stored resolution is added to the pop-up by selectResolution.
QList<int> VKExportOptionsController::resolutions()
{
    return {72, 96, 144, 150, 300, 600};
}

void VKExportOptionsController::buildAccessoryView()
{
    mExportAccessoryView = new QWidget;
    mExportAccessoryView->setObjectName(QStringLiteral("ExportAccessoryView"));

    mExportFormatPopUpButton = new QComboBox;
    mExportResolutionLabel = new QLabel(tr("Resolution:"));
    mExportResolutionPopUpButton = new QComboBox;
    for (int dpi : resolutions())
        mExportResolutionPopUpButton->addItem(tr("%1 dpi").arg(dpi), dpi);
    mExportIncludeGridCheckbox = new QCheckBox(tr("Include grid"));
    mExportCropCheckbox = new QCheckBox(tr("Crop to objects"));

    // Whole numbers 1 to 100000 only. The validator is parented to the accessory, so it lives as
    // long as both boxes that share it.
    auto *intOnly = new QIntValidator(1, 100000, mExportAccessoryView);
    mExportWidthLabel = new QLabel(tr("Width:"));
    mExportHeightLabel = new QLabel(tr("Height:"));
    mExportWidthTextbox = new QLineEdit;
    mExportHeightTextbox = new QLineEdit;
    for (QLineEdit *box : {mExportWidthTextbox, mExportHeightTextbox}) {
        box->setValidator(intOnly);
        box->setAlignment(Qt::AlignRight);
        box->setMaximumWidth(90);
    }
    mExportWidthDimLabel = new QLabel(tr("px"));
    mExportHeightDimLabel = new QLabel(tr("px"));

    // Options per format, in the order of the tab indexes.
    mExportOptionsTabView = new QStackedWidget;
    auto *pdfTab = new QLabel(tr("The drawing is written as vector graphics."));
    pdfTab->setWordWrap(true);

    auto *jpegTab = new QWidget;
    mJPEGQualitySlider = new QSlider(Qt::Horizontal);
    mJPEGQualitySlider->setRange(0, 100);
    mJPEGQualitySlider->setTickPosition(QSlider::TicksBelow);
    mJPEGQualitySlider->setTickInterval(10);
    mJPEGProgressiveCheckbox = new QCheckBox(tr("Progressive"));
    auto *jpegLayout = new QFormLayout(jpegTab);
    auto *qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel(tr("Least")));
    qualityRow->addWidget(mJPEGQualitySlider, 1);
    qualityRow->addWidget(new QLabel(tr("Best")));
    jpegLayout->addRow(tr("Quality:"), qualityRow);
    jpegLayout->addRow(QString(), mJPEGProgressiveCheckbox);

    auto *pngTab = new QWidget;
    mPNGAlphaCheckbox = new QCheckBox(tr("Transparent background"));
    mPNGInterlaceCheckbox = new QCheckBox(tr("Interlaced"));
    auto *pngLayout = new QVBoxLayout(pngTab);
    pngLayout->addWidget(mPNGAlphaCheckbox);
    pngLayout->addWidget(mPNGInterlaceCheckbox);
    pngLayout->addStretch();

    auto *tiffTab = new QWidget;
    mTIFFCompressionTypePopUpButton = new QComboBox;
    mTIFFCompressionTypePopUpButton->addItem(tr("None"), kTIFFCompressionNone);
    mTIFFCompressionTypePopUpButton->addItem(tr("LZW"), kTIFFCompressionLZW);
    mTIFFAlphaCheckbox = new QCheckBox(tr("Transparent background"));
    auto *tiffLayout = new QFormLayout(tiffTab);
    tiffLayout->addRow(tr("Compression:"), mTIFFCompressionTypePopUpButton);
    tiffLayout->addRow(QString(), mTIFFAlphaCheckbox);

    auto *svgTab = new QLabel(tr(
        "The drawing is written as an SVG file named after the document into the chosen folder."));
    svgTab->setWordWrap(true);

    mExportOptionsTabView->addWidget(pdfTab);
    mExportOptionsTabView->addWidget(jpegTab);
    mExportOptionsTabView->addWidget(pngTab);
    mExportOptionsTabView->addWidget(tiffTab);
    mExportOptionsTabView->addWidget(svgTab);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Format:")), 0, 0, Qt::AlignRight);
    grid->addWidget(mExportFormatPopUpButton, 0, 1);
    grid->addWidget(mExportResolutionLabel, 0, 2, Qt::AlignRight);
    grid->addWidget(mExportResolutionPopUpButton, 0, 3);
    grid->addWidget(mExportWidthLabel, 1, 0, Qt::AlignRight);
    auto *widthRow = new QHBoxLayout;
    widthRow->addWidget(mExportWidthTextbox);
    widthRow->addWidget(mExportWidthDimLabel);
    widthRow->addStretch();
    grid->addLayout(widthRow, 1, 1);
    grid->addWidget(mExportHeightLabel, 1, 2, Qt::AlignRight);
    auto *heightRow = new QHBoxLayout;
    heightRow->addWidget(mExportHeightTextbox);
    heightRow->addWidget(mExportHeightDimLabel);
    heightRow->addStretch();
    grid->addLayout(heightRow, 1, 3);
    grid->addWidget(mExportIncludeGridCheckbox, 2, 1);
    grid->addWidget(mExportCropCheckbox, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto *optionsBox = new QGroupBox(tr("Options"));
    auto *optionsLayout = new QVBoxLayout(optionsBox);
    optionsLayout->addWidget(mExportOptionsTabView);

    auto *layout = new QVBoxLayout(mExportAccessoryView);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addLayout(grid);
    layout->addWidget(optionsBox);
    // The options keep one height whatever the format shows or hides, so the panel's buttons
    // above them stay where the pointer was aimed when the format changes.
    for (QWidget *w : std::initializer_list<QWidget *>{
             mExportResolutionLabel, mExportResolutionPopUpButton, mExportWidthTextbox,
             mExportHeightTextbox, mExportWidthLabel, mExportHeightLabel, mExportWidthDimLabel,
             mExportHeightDimLabel}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    // activated is emitted only on a user's choice, not on setCurrentIndex, so setting the pop-ups
    // from code does not run these actions. The begin methods call formatPopUpAction themselves
    // for that reason.
    connect(mExportFormatPopUpButton, &QComboBox::activated, this, [this] { formatPopUpAction(); });
    connect(mExportResolutionPopUpButton, &QComboBox::activated, this,
            [this] { resolutionPopUpAction(); });
    connect(mExportIncludeGridCheckbox, &QCheckBox::clicked, this,
            [this] { formatIncludeGridAction(); });
    connect(mExportCropCheckbox, &QCheckBox::clicked, this, [this] { cropAction(); });
    // valueChanged is emitted on setValue as well, which is why displayOptionsForFileType blocks
    // the slider's signals while it loads it.
    connect(mJPEGQualitySlider, &QSlider::valueChanged, this, [this] { jpegQualityAction(); });
    connect(mJPEGProgressiveCheckbox, &QCheckBox::clicked, this,
            [this] { jpegProgressiveAction(); });
    connect(mTIFFCompressionTypePopUpButton, &QComboBox::activated, this,
            [this] { tiffCompressionAction(); });
    connect(mTIFFAlphaCheckbox, &QCheckBox::clicked, this, [this] { tiffAlphaAction(); });
    connect(mPNGAlphaCheckbox, &QCheckBox::clicked, this, [this] { pngAlphaAction(); });
    connect(mPNGInterlaceCheckbox, &QCheckBox::clicked, this, [this] { pngInterlaceAction(); });
    // editingFinished comes on Return or loss of focus only. exportPanelDidEnd covers text still
    // being typed when the chooser closes.
    connect(mExportWidthTextbox, &QLineEdit::editingFinished, this,
            [this] { exportedWidthAction(); });
    connect(mExportHeightTextbox, &QLineEdit::editingFinished, this,
            [this] { exportedHeightAction(); });
}

// Runs its body once per controller: whichever dialog opens first decides. Only a save dialog
// loads the JPEG quality of 0.67 (the slider's 67) and the stored resolution. A stored value
// outside 1 to 10000, such as 0 or 20000, falls back to 72 dpi.
void VKExportOptionsController::ensureOptions(bool forSaveDialog)
{
    if (m_optionsMade)
        return;
    m_optionsMade = true;
    if (!forSaveDialog)
        return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    mOptionsDict.insert(kNSImageCompressionFactor, 0.67);
    const QVariant stored = defaults.objectForKey(kVRExportPropertiesResolution);
    const qint64 dpi =
        stored.isValid() ? defaults.integerForKey(kVRExportPropertiesResolution) : 72;
    m_bitmapResolution = dpi > 0 && dpi <= 10000 ? int(dpi) : 72;
    mOptionsDict.insert(kVRExportPropertiesResolution, m_bitmapResolution);
}

// A chooser left from an earlier dialog gives up the accessory before it is scheduled for
// deletion, so the new chooser can take it. chooseFolder makes a folder picker for SVG. Otherwise
// it makes a save chooser that does not ask about overwriting.
void VKExportOptionsController::makePanel(QWidget *parent, bool chooseFolder)
{
    if (m_panel) {
        mExportAccessoryView->setParent(nullptr);
        m_panel->deleteLater();
    }
    auto *panel = new ExportPanel(parent, mExportAccessoryView);
    panel->setObjectName(QStringLiteral("ExportPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (chooseFolder) {
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->setFileMode(QFileDialog::AnyFile);
        // The name typed may take the format's extension instead of its own: whether to
        // replace a file is asked about the file that will be written, once the name is known.
        panel->setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    panel->setDirectory(exportDirectory());
    panel->setLabelText(QFileDialog::Accept, tr("Export"));
    panel->setWindowTitle(tr("Export The Drawing"));
    // The options go below the chooser's own controls.
    if (auto *layout = qobject_cast<QGridLayout *>(panel->layout()))
        layout->addWidget(mExportAccessoryView, layout->rowCount(), 0, 1, layout->columnCount());
    else
        panel->layout()->addWidget(mExportAccessoryView);
    mExportAccessoryView->show();
    // A chooser that a newer one has replaced is ignored. Acceptance maps to 1 and anything else
    // to 0. With no selection, value(0) gives an empty QUrl, which exportPanelDidEnd treats as
    // nothing to do.
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        // A list of completions still open would stay over the window and take its keys.
        closeCompletionPopUps(panel);
        if (panel != m_panel)
            return;
        exportPanelDidEnd(result == QDialog::Accepted ? 1 : 0, panel->selectedUrls().value(0));
    });
    m_panel = panel;
}

// The chooser is made before displayOptionsForFileType, which sets the name filter and suffix only
// when a chooser exists. A stored format is used only if the pop-up offers it; otherwise PDF
// stays.
void VKExportOptionsController::beginExportDialogWithParentWindow(QWidget *parent,
                                                                  VKExportOptionsDelegate *delegate)
{
    mDelegate = delegate;
    ensureOptions(true);
    mFileType = PDF;
    makePanel(parent, false);

    MenuAdditions::removeAllItems(mExportFormatPopUpButton);
    for (const TypeInfo &info : kTypes) {
        if (info.tag != SVG)
            mExportFormatPopUpButton->addItem(QString::fromLatin1(info.title), info.tag);
    }
    // A stored type the dialog does not offer (SVG has its own dialog) is ignored.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (defaults.objectForKey(kQntFileType).isValid()) {
        const qint64 stored = defaults.integerForKey(kQntFileType);
        if (mExportFormatPopUpButton->findData(stored) >= 0)
            mFileType = stored;
    }
    displayOptionsForFileType(mFileType);

    const bool crop = defaults.boolForKey(kQntCropExportedFile);
    const bool pngAlpha = defaults.boolForKey(kQntPNGAlpha);
    const bool tiffAlpha = defaults.boolForKey(kQntTIFFAlpha);
    mExportCropCheckbox->setChecked(crop);
    mPNGAlphaCheckbox->setChecked(pngAlpha);
    mTIFFAlphaCheckbox->setChecked(tiffAlpha);
    mOptionsDict.insert(kQntCropExportedFile, crop);
    mOptionsDict.insert(kQntPNGAlpha, pngAlpha);
    mOptionsDict.insert(kQntTIFFAlpha, tiffAlpha);

    // The pixel size boxes have meaning only at 72 dpi, which is the resolution loaded by
    // ensureOptions or left by the last dialog.
    if (mOptionsDict.value(kVRExportPropertiesResolution).toInt() == 72)
        fillSizeBoxesFromSource();

    // The document's display name without its extension is offered as the file name, so
    // "Plan.v2.draw" becomes "Plan.v2". A name whose base is empty is offered whole.
    QString name = delegate ? delegate->displayName() : QString();
    name = QFileInfo(name).completeBaseName().isEmpty() ? name : QFileInfo(name).completeBaseName();
    m_panel->selectFile(name);
    m_panel->open();
    // Runs once more after open so the options match the pop-up's current item.
    formatPopUpAction();
}

// The SVG dialog picks a folder, offers SVG as its only format, and loads only the crop choice
// from the defaults.
void VKExportOptionsController::beginSVGExportDialogWithParentWindow(
    QWidget *parent, VKExportOptionsDelegate *delegate)
{
    mDelegate = delegate;
    ensureOptions(false);
    mFileType = SVG;
    makePanel(parent, true);
    MenuAdditions::removeAllItems(mExportFormatPopUpButton);
    mExportFormatPopUpButton->addItem(QStringLiteral("SVG"), qint64(SVG));
    displayOptionsForFileType(SVG);
    const bool crop = UserDefaults::standardUserDefaults().boolForKey(kQntCropExportedFile);
    mExportCropCheckbox->setChecked(crop);
    mOptionsDict.insert(kQntCropExportedFile, crop);
    m_panel->open();
    formatPopUpAction();
}

// Shows and enables the controls for one type, reloads every control from mOptionsDict and picks
// the options page. The crop box is left as it was for SVG. The bitmap branch puts
// m_bitmapResolution back into the options, because PDF may have replaced it with 300.
void VKExportOptionsController::displayOptionsForFileType(qint64 type)
{
    const int index = mExportFormatPopUpButton->findData(type);
    if (index >= 0)
        mExportFormatPopUpButton->setCurrentIndex(index);
    mFileType = type;

    if (type == SVG) {
        mExportIncludeGridCheckbox->setEnabled(false);
        mExportResolutionPopUpButton->hide();
        mExportResolutionLabel->hide();
        mExportResolutionPopUpButton->setEnabled(false);
        mExportWidthTextbox->setEnabled(false);
        mExportHeightTextbox->setEnabled(false);
    } else if (type == PDF) {
        // The PDF is vector graphics: the resolution shown is fixed and not remembered, so
        // looking at PDF does not change the resolution of the next bitmap export.
        mExportIncludeGridCheckbox->setEnabled(true);
        mExportResolutionPopUpButton->show();
        mExportResolutionLabel->show();
        mExportResolutionPopUpButton->setEnabled(false);
        mExportCropCheckbox->setEnabled(true);
        mExportWidthTextbox->setEnabled(false);
        mExportHeightTextbox->setEnabled(false);
    } else {
        mExportIncludeGridCheckbox->setEnabled(true);
        mExportResolutionPopUpButton->show();
        mExportResolutionLabel->show();
        mExportResolutionPopUpButton->setEnabled(true);
        mExportCropCheckbox->setEnabled(true);
        mExportWidthTextbox->setEnabled(true);
        mExportHeightTextbox->setEnabled(true);
        // Coming from PDF: back to the bitmap resolution.
        mOptionsDict.insert(kVRExportPropertiesResolution, m_bitmapResolution);
    }

    // Load the controls from the options.
    const QSignalBlocker blockSlider(mJPEGQualitySlider);
    mJPEGQualitySlider->setValue(
        int(std::lround(mOptionsDict.value(kNSImageCompressionFactor, 0.67).toDouble() * 100)));
    mJPEGProgressiveCheckbox->setChecked(mOptionsDict.value(kNSImageProgressive).toBool());
    mPNGInterlaceCheckbox->setChecked(mOptionsDict.value(kNSImageInterlaced).toBool());
    // A missing or unknown compression method reads as 0, which is not in the pop-up, so index 0
    // ("None") is shown.
    const int compression = mTIFFCompressionTypePopUpButton->findData(
        mOptionsDict.value(kNSImageCompressionMethod).toInt());
    mTIFFCompressionTypePopUpButton->setCurrentIndex(compression >= 0 ? compression : 0);
    mTIFFAlphaCheckbox->setChecked(mOptionsDict.value(kQntTIFFAlpha).toBool());
    mPNGAlphaCheckbox->setChecked(mOptionsDict.value(kQntPNGAlpha).toBool());
    mExportIncludeGridCheckbox->setChecked(
        mOptionsDict.value(kVKIncludeGridInExportedFile).toBool());
    // resolutionPopUpAction then writes the shown dpi into the options. For PDF that is 300, which
    // also hides the size boxes because it is not 72.
    selectResolution(type == PDF ? kPDFResolution : m_bitmapResolution);
    resolutionPopUpAction();

    const TypeInfo *info = typeInfo(type);
    mExportOptionsTabView->setCurrentIndex(info ? info->tab : 0);
    // SVG's folder chooser takes no name filter or suffix, and without a chooser there is nothing
    // to set.
    if (type == SVG || !info || !m_panel)
        return;
    m_panel->setNameFilter(QString::fromLatin1(info->filter));
    m_panel->setDefaultSuffix(QString::fromLatin1(info->suffix));
}

// A dpi that is not offered yet, such as a stored 200, is appended as "200 dpi" and selected.
// Later calls find it there, so it is never added twice.
void VKExportOptionsController::selectResolution(int dpi)
{
    int index = mExportResolutionPopUpButton->findData(dpi);
    if (index < 0) {
        mExportResolutionPopUpButton->addItem(tr("%1 dpi").arg(dpi), dpi);
        index = mExportResolutionPopUpButton->count() - 1;
    }
    mExportResolutionPopUpButton->setCurrentIndex(index);
}

// Tries the last export folder, then the documents folder, then the home folder, and uses the
// first one that exists as a directory.
QString VKExportOptionsController::exportDirectory()
{
    const QString last = UserDefaults::standardUserDefaults().stringForKey(kQntLastExportDirectory);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Hides the visible pop-ups of every completer inside the chooser.
void VKExportOptionsController::closeCompletionPopUps(QWidget *panel)
{
    for (QCompleter *completer : panel->findChildren<QCompleter *>()) {
        if (QAbstractItemView *popUp = completer->popup(); popUp && popUp->isVisible())
            popUp->hide();
    }
}

// The delegate works out the size from the current type and options, so crop and resolution affect
// it. Without a delegate the size is empty, which the callers treat as having no area.
QSizeF VKExportOptionsController::sourceImageSize() const
{
    return mDelegate ? mDelegate->sourceImageSize(mFileType, mOptionsDict) : QSizeF();
}

void VKExportOptionsController::setSizeBoxesVisible(bool visible)
{
    for (QWidget *w : std::initializer_list<QWidget *>{mExportWidthTextbox, mExportHeightTextbox,
                                                       mExportWidthLabel, mExportHeightLabel,
                                                       mExportWidthDimLabel, mExportHeightDimLabel})
        w->setVisible(visible);
}

// The options take the rounded numbers shown, not the raw size: 612.4 becomes "612" and then
// 612.0. The boxes stay disabled for PDF and SVG, and for any source without area.
void VKExportOptionsController::fillSizeBoxesFromSource()
{
    const QSizeF size = sourceImageSize();
    mExportWidthTextbox->setText(pixelText(size.width()));
    mExportHeightTextbox->setText(pixelText(size.height()));
    mOptionsDict.insert(kQntExportedWidth, mExportWidthTextbox->text().toDouble());
    mOptionsDict.insert(kQntExportedHeight, mExportHeightTextbox->text().toDouble());
    // Nothing to scale when the source has no area (an empty drawing cropped to its objects).
    const bool usable =
        size.width() > 0 && size.height() > 0 && mFileType != PDF && mFileType != SVG;
    mExportWidthTextbox->setEnabled(usable);
    mExportHeightTextbox->setEnabled(usable);
}

// The pop-up has no current data when it is empty, and then nothing is changed.
void VKExportOptionsController::formatPopUpAction()
{
    const QVariant tag = mExportFormatPopUpButton->currentData();
    if (tag.isValid())
        displayOptionsForFileType(tag.toLongLong());
}

// Only bitmap types remember the dpi, both for the next bitmap choice and in the defaults. Only 72
// dpi lets the pixel size be typed. At 144 dpi, for example, the boxes are hidden but keep their
// space, and they show "0".
void VKExportOptionsController::resolutionPopUpAction()
{
    const int dpi = mExportResolutionPopUpButton->currentData().toInt();
    mOptionsDict.insert(kVRExportPropertiesResolution, dpi);
    if (mFileType != PDF && mFileType != SVG) {
        m_bitmapResolution = dpi;
        UserDefaults::standardUserDefaults().setInteger(dpi, kVRExportPropertiesResolution);
    }
    if (dpi != 72) {
        setSizeBoxesVisible(false);
        mExportWidthTextbox->setText(QStringLiteral("0"));
        mExportHeightTextbox->setText(QStringLiteral("0"));
    } else {
        setSizeBoxesVisible(true);
        fillSizeBoxesFromSource();
    }
}

// Kept for this dialog only; it is not written to the defaults.
void VKExportOptionsController::formatIncludeGridAction()
{
    mOptionsDict.insert(kVKIncludeGridInExportedFile, mExportIncludeGridCheckbox->isChecked());
}

// Cropping changes the source size, so the pixel boxes are refilled when they are in use.
void VKExportOptionsController::cropAction()
{
    const bool crop = mExportCropCheckbox->isChecked();
    mOptionsDict.insert(kQntCropExportedFile, crop);
    UserDefaults::standardUserDefaults().setBool(crop, kQntCropExportedFile);
    if (mOptionsDict.value(kVRExportPropertiesResolution).toInt() == 72)
        fillSizeBoxesFromSource();
}

// Maps the slider's 0 to 100 onto a factor from 0.0 to 1.0, so 80 gives 0.8.
void VKExportOptionsController::jpegQualityAction()
{
    mOptionsDict.insert(kNSImageCompressionFactor, mJPEGQualitySlider->value() / 100.0);
}

void VKExportOptionsController::jpegProgressiveAction()
{
    mOptionsDict.insert(kNSImageProgressive, mJPEGProgressiveCheckbox->isChecked());
}

void VKExportOptionsController::tiffCompressionAction()
{
    mOptionsDict.insert(kNSImageCompressionMethod,
                        mTIFFCompressionTypePopUpButton->currentData().toInt());
}

void VKExportOptionsController::tiffAlphaAction()
{
    mOptionsDict.insert(kQntTIFFAlpha, mTIFFAlphaCheckbox->isChecked());
    UserDefaults::standardUserDefaults().setBool(mTIFFAlphaCheckbox->isChecked(), kQntTIFFAlpha);
}

void VKExportOptionsController::pngAlphaAction()
{
    mOptionsDict.insert(kQntPNGAlpha, mPNGAlphaCheckbox->isChecked());
    UserDefaults::standardUserDefaults().setBool(mPNGAlphaCheckbox->isChecked(), kQntPNGAlpha);
}

void VKExportOptionsController::pngInterlaceAction()
{
    mOptionsDict.insert(kNSImageInterlaced, mPNGInterlaceCheckbox->isChecked());
}

void VKExportOptionsController::exportedWidthAction()
{
    mExportWidthTextbox->setModified(false);
    const QSizeF source = sourceImageSize();
    const double width = mExportWidthTextbox->text().toDouble();
    if (!(source.width() > 0 && source.height() > 0) || !(width > 0)) {
        fillSizeBoxesFromSource();
        return;
    }
    const double ratio = source.width() / source.height();
    const qint64 height = std::max<qint64>(1, std::llround(width / ratio));
    mExportHeightTextbox->setText(QString::number(height));
    mOptionsDict.insert(kQntExportedWidth, width);
    mOptionsDict.insert(kQntExportedHeight, double(height));
}

// The width follows the height in the same way: an 800 by 600 source with height 150 gives width
// 200, never less than 1.
void VKExportOptionsController::exportedHeightAction()
{
    mExportHeightTextbox->setModified(false);
    const QSizeF source = sourceImageSize();
    const double height = mExportHeightTextbox->text().toDouble();
    if (!(source.width() > 0 && source.height() > 0) || !(height > 0)) {
        fillSizeBoxesFromSource();
        return;
    }
    const double ratio = source.width() / source.height();
    const qint64 width = std::max<qint64>(1, std::llround(ratio * height));
    mExportWidthTextbox->setText(QString::number(width));
    mOptionsDict.insert(kQntExportedWidth, double(width));
    mOptionsDict.insert(kQntExportedHeight, height);
}

// A name that already has one of the format's own extensions is kept. A name ending in another
// export extension loses that extension, and the format's suffix is then added. For JPEG,
// "plan.png" becomes "plan.jpg", "plan.v2" becomes "plan.v2.jpg" and "plan.jpeg" is kept. The
// comparison ignores case, so "Plan.PNG" also becomes "Plan.jpg". SVG, unknown types and non-local
// URLs are returned unchanged.
QUrl VKExportOptionsController::fileURLForType(const QUrl &url, qint64 type)
{
    const TypeInfo *info = typeInfo(type);
    if (!info || !info->suffix || !url.isLocalFile())
        return url;
    const QFileInfo file(url.toLocalFile());
    const QString suffix = file.suffix().toLower();
    // The format's own extensions, as its filter lists them: "TIFF image (*.tiff *.tif)".
    QStringList own;
    const QString filter = QString::fromLatin1(info->filter);
    // The text between the parentheses is split on spaces, and "*." is cut from each pattern:
    // "*.tiff *.tif" gives "tiff" and "tif".
    for (const QString &pattern : filter.section(QLatin1Char('('), 1).chopped(1).split(u' '))
        own.append(pattern.mid(2));
    if (own.contains(suffix))
        return url;
    QString name = file.fileName();
    static const QStringList exportSuffixes{QStringLiteral("pdf"),  QStringLiteral("tiff"),
                                            QStringLiteral("tif"),  QStringLiteral("jpg"),
                                            QStringLiteral("jpeg"), QStringLiteral("png"),
                                            QStringLiteral("svg")};
    if (exportSuffixes.contains(suffix))
        name.chop(suffix.size() + 1);
    // A name that was only an extension, such as ".png", is left as typed rather than turned into
    // a bare suffix.
    if (name.isEmpty())
        return url;
    name += QLatin1Char('.') + QString::fromLatin1(info->suffix);
    return QUrl::fromLocalFile(file.dir().filePath(name));
}

// Only the last extension is replaced: "Plan.draw" gives "Plan.svg" and "Plan.v2.draw" gives
// "Plan.v2.svg".
QString VKExportOptionsController::svgFileName(const QString &displayName)
{
    return QFileInfo(displayName).completeBaseName() + QStringLiteral(".svg");
}

// Typed sizes are committed even when the chooser was cancelled, so the boxes and options agree.
// Then the target is settled and the export runs at once, or after a replace question if a file is
// already there.
void VKExportOptionsController::exportPanelDidEnd(int returnCode, const QUrl &url)
{
    // A size still being typed counts.
    if (mExportWidthTextbox->isModified())
        exportedWidthAction();
    if (mExportHeightTextbox->isModified())
        exportedHeightAction();
    if (returnCode != 1 || !mDelegate || url.isEmpty())
        return;
    const QUrl target = fileURLForType(url, mFileType);
    mOptionsDict.insert(kVKExportedFileURL, target);
    // A pixel size is sent only at 72 dpi; at any other resolution the delegate gets zero width
    // and height.
    if (mOptionsDict.value(kVRExportPropertiesResolution).toInt() != 72) {
        mOptionsDict.insert(kQntExportedHeight, 0.0);
        mOptionsDict.insert(kQntExportedWidth, 0.0);
    }

    // The chooser asks about nothing: the file written is an SVG named after the document in
    // the folder chosen, or the name given with the format's extension.
    QString replaced;
    if (target.isLocalFile()) {
        replaced = isSVG()
                       ? QDir(target.toLocalFile()).filePath(svgFileName(mDelegate->displayName()))
                       : target.toLocalFile();
    }
    if (replaced.isEmpty() || !QFileInfo::exists(replaced)) {
        performExport();
        return;
    }
    // An earlier replace question still open is removed so only one exists.
    delete m_replaceAlert.data();
    QWidget *parent = m_panel ? m_panel->parentWidget() : nullptr;
    auto *alert = new QMessageBox(
        QMessageBox::Warning, tr("Replace File"),
        tr("“%1” already exists. Do you want to replace it?").arg(QFileInfo(replaced).fileName()),
        QMessageBox::Cancel, parent);
    alert->setObjectName(QStringLiteral("ExportReplaceAlert"));
    alert->setInformativeText(
        tr("A file with the same name already exists in “%1”. Replacing it will overwrite its "
           "current contents.")
            .arg(QDir::toNativeSeparators(QFileInfo(replaced).absolutePath())));
    QPushButton *replace = alert->addButton(tr("Replace"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(QMessageBox::Cancel);
    // The question deletes itself when closed. Cancel is the default, so pressing Return does not
    // overwrite the file.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Only the Replace button exports, and only if the delegate is still set when the question
    // closes.
    connect(alert, &QMessageBox::finished, this, [this, alert, replace] {
        if (alert->clickedButton() == replace && mDelegate)
            performExport();
    });
    m_replaceAlert = alert;
    alert->open();
}

QMessageBox *VKExportOptionsController::replaceAlert() const
{
    return m_replaceAlert;
}

// Callers make sure mDelegate is set. The format is remembered whether or not the file was
// written, but the folder only after a successful write. cleanPath drops any trailing separator or
// "." parts from the stored folder.
void VKExportOptionsController::performExport()
{
    const QUrl url = mOptionsDict.value(kVKExportedFileURL).toUrl();
    const bool written = mDelegate->performExportType(mFileType, mOptionsDict);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(mFileType, kQntFileType);
    // The next export opens where this one went: the folder chosen for an SVG, the file's
    // folder otherwise.
    if (written && url.isLocalFile()) {
        const QString folder =
            isSVG() ? url.toLocalFile() : QFileInfo(url.toLocalFile()).absolutePath();
        defaults.setObject(QDir::cleanPath(folder), kQntLastExportDirectory);
    }
}
