// VKStyleInspector: the settings panes, built one per renderer kind, and the menus they hold.

#include "style/VKStyleInspector.h"

#include "style/VKStyleInspectorDetail.h"

#include "platform/MenuAdditions.h"
#include "platform/TagEnablingAdditions.h"

#include "framework/model/VRDrawing.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRCIFilterRastGroup.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRFillPattern.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRHatching.h"
#include "framework/styles/VRImageAdornment.h"
#include "framework/styles/VRPathDecorator.h"
#include "framework/styles/VRQuartzBlendRastGroup.h"
#include "framework/styles/VRRoughStroke.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRTextAdornment.h"
#include "framework/styles/VRZigZagFill.h"
#include "framework/styles/VRZigZagStroke.h"
#include "inspectors/QntColorWell.h"
#include "style/VKDashEditor.h"
#include "style/VKGradientFillEditor.h"
#include "style/VKGradientWell.h"
#include "style/WXGradientControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace VKStyleInspectorDetail;

namespace {

constexpr int kDashRole = Qt::UserRole + 1;

// Builds the standard form every pane uses and installs it on the pane, so the pane owns the
// layout. Captions are right-aligned and fields stretch, so one pane lines up its controls under
// one caption column.
QFormLayout *formOf(QWidget *pane)
{
    auto *form = new QFormLayout(pane);
    form->setContentsMargins(0, 4, 0, 4);
    form->setSpacing(4);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(6);
    return form;
}

// Adds the items in list order, each item's tag stored as its user data, so an item's index is its
// position in the list and not its tag. With capItems, for example, Butt is index 0 with data 0
// and Square is index 2 with data 2.
QComboBox *tagMenu(QWidget *parent, const QList<std::pair<int, QString>> &items)
{
    auto *menu = new QComboBox(parent);
    for (const auto &[tag, title] : items)
        menu->addItem(title, tag);
    return menu;
}

// Every colour well gets the same fixed 48 by 22 size, so wells in different panes match and the
// form never stretches them.
QntColorWell *colourWell(QWidget *parent, const QString &name)
{
    auto *well = new QntColorWell(parent);
    well->setObjectName(name);
    well->setFixedSize(48, 22);
    return well;
}

// A fixed 40 by 40 framed label with its content centred, used as the thumbnail for pictures,
// motifs and masks.
QLabel *imagePreview(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(40, 40);
    label->setFrameShape(QFrame::StyledPanel);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The caller must pass a valid pointer: it receives the new form, which the caller fills with
// rows. The form's margins are zeroed so the group's rows line up with the enclosing form instead
// of adding the 4-pixel top and bottom inset that formOf sets.
QWidget *group(QWidget *parent, const QString &name, QFormLayout **form)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    *form = formOf(box);
    (*form)->setContentsMargins(0, 0, 0, 0);
    return box;
}

// The stroke and hatch cap menus share this list. It is built once, on the first call, and uses
// tags 0 to 2 for Butt, Round and Square.
const QList<std::pair<int, QString>> &capItems()
{
    static const QList<std::pair<int, QString>> items = {
        {0, QStringLiteral("Butt")}, {1, QStringLiteral("Round")}, {2, QStringLiteral("Square")}};
    return items;
}

// Maps an arrowhead kind to its menu title by indexing the table. Kinds 0 to 14 get a name; any
// other kind falls back to its number, so kind 15 shows as "15" and kind -1 as "-1".
QString arrowheadTitle(int kind)
{
    static const char *titles[] = {
        "None",         "Standard",       "Inflected",       "Round",          "One Feather",
        "Two Feathers", "Three Feathers", "Dimension",       "Dimension Tail", "Square",
        "Diamond",      "Open",           "Hollow Triangle", "Hollow Diamond", "Filled Diamond"};
    if (kind >= 0 && kind < int(std::size(titles)))
        return VKStyleInspector::tr(titles[kind]);
    return QString::number(kind);
}

} // namespace

// Each pane's index in mTabView is the order in which it is added, noted at the end of each line
// below. Inserting or moving a pane shifts the index of every pane after it.
void VKStyleInspector::buildPanes()
{
    // Wraps each pane in a borderless scroll area. Because the widget is resizable and the
    // horizontal bar is off, a pane takes the area's width and only scrolls vertically when it is
    // taller than the inspector.
    const auto add = [this](QWidget *pane) {
        auto *scroll = new QScrollArea(mTabView);
        scroll->setWidget(pane);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        mTabView->addWidget(scroll);
    };
    add(buildStrokePane());                                                     // 0
    add(buildFillPane());                                                       // 1
    add(buildMessagePane(tr("The selected objects have different styles.")));   // 2
    add(buildMessagePane(tr("No style: select one object that has a style."))); // 3
    add(buildMessagePane(tr("Select a component of the style to edit it.")));   // 4
    add(buildImagePane());                                                      // 5
    add(buildEffectPane());                                                     // 6
    add(buildTextPane());                                                       // 7
    add(buildHatchPane());                                                      // 8
    add(buildDecoratorPane());                                                  // 9
    add(buildBlendPane());                                                      // 10
    // Keeps at least 300 pixels of height for the pane stack, however the inspector is sized.
    mTabView->setMinimumHeight(300);
    // The panes fit the inspector's width: menus and sliders give way rather than being cut.
    for (QComboBox *menu : mTabView->findChildren<QComboBox *>()) {
        // This runs after all panes exist, so it reaches every menu, including the dash and effect
        // menus filled during the builds. Each menu's width rests on 8 characters plus its icon
        // instead of its longest item.
        menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        menu->setMinimumContentsLength(8);
    }
    // A floor of 30 pixels lets sliders shrink with the inspector without collapsing completely.
    for (QSlider *slider : mTabView->findChildren<QSlider *>())
        slider->setMinimumWidth(30);
    // Called last, once every pane has been built, so every control member created above already
    // exists when it runs.
    connectPaneControls();
}

// A pane that holds only a grey, wrapped, centred notice. The stretch after the label keeps the
// text at the top of the scroll area instead of centring it vertically.
QWidget *VKStyleInspector::buildMessagePane(const QString &text)
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    auto *label = new QLabel(text, pane);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #808080;"));
    layout->addWidget(label);
    layout->addStretch(1);
    return pane;
}

// Creates the shadow colour, angle, distance and blur controls in a zero-margin group and stores
// them in the mShadow members. Calling it a second time replaces those members with the new
// controls. In this file only the fill pane calls it.
QWidget *VKStyleInspector::buildShadowControls(QWidget *parent)
{
    QFormLayout *form = nullptr;
    QWidget *box = group(parent, QStringLiteral("shadowControls"), &form);
    mShadowColourWell = colourWell(box, QStringLiteral("shadowColourWell"));
    mShadowAngleSlider = new VKStyleNumberControl(-180, 180, 0, box);
    mShadowDistanceSlider = new VKStyleNumberControl(0, 50, 1, box);
    mShadowDistanceSlider->setObjectName(QStringLiteral("shadowDistance"));
    mShadowBlurRadiusSlider = new VKStyleNumberControl(0, 50, 1, box);
    form->addRow(tr("Colour"), mShadowColourWell);
    form->addRow(tr("Angle"), mShadowAngleSlider);
    form->addRow(tr("Distance"), mShadowDistanceSlider);
    form->addRow(tr("Blur"), mShadowBlurRadiusSlider);
    return box;
}

// Builds the stroke pane. Its common rows come first, followed by three tagged groups (arrowheads,
// roughness and zig-zag) that each belong to one kind of stroke, and then the shadow checkbox and
// its host.
QWidget *VKStyleInspector::buildStrokePane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("strokePane"));
    QFormLayout *form = formOf(pane);
    mStrokeColourWell = colourWell(pane, QStringLiteral("strokeColourWell"));
    mStrokeWidth = new VKStyleNumberControl(0, 100, 1, pane);
    mStrokeWidth->setObjectName(QStringLiteral("strokeWidth"));
    mStrokeDashPopUpButton = new QComboBox(pane);
    mStrokeDashPopUpButton->setObjectName(QStringLiteral("strokeDashMenu"));
    mStrokeDashPopUpButton->setIconSize(QSize(80, 12));
    mStrokeLineCapSelector = tagMenu(pane, capItems());
    mStrokeLineJoinSelector = tagMenu(pane, {{0, tr("Miter")}, {1, tr("Round")}, {2, tr("Bevel")}});
    mStrokeTrimLength = new VKStyleNumberControl(0, 100, 1, pane);
    mStrokeShadowCheckbox = new QCheckBox(tr("Shadow"), pane);
    mStrokeShadowCheckbox->setObjectName(QStringLiteral("strokeShadowCheckbox"));
    form->addRow(tr("Colour"), mStrokeColourWell);
    form->addRow(tr("Width"), mStrokeWidth);
    form->addRow(tr("Dash"), mStrokeDashPopUpButton);
    form->addRow(tr("Cap"), mStrokeLineCapSelector);
    form->addRow(tr("Join"), mStrokeLineJoinSelector);
    form->addRow(tr("Trim ends"), mStrokeTrimLength);
    auto *scaleRow = new QHBoxLayout;
    // The scale factor shows only its number field, because the slider is hidden. It starts at
    // 2.0, so pressing the button without editing the field doubles the width.
    mStrokePathScale = new VKStyleNumberControl(0.1, 10, 2, pane);
    mStrokePathScale->setValue(2.0);
    mStrokePathScale->slider()->hide();
    auto *scaleButton = new QPushButton(tr("Scale Width"), pane);
    scaleButton->setObjectName(QStringLiteral("strokeScaleButton"));
    // Wired here rather than with the other controls. When the selection is not a VRStroke,
    // selected returns null and the click does nothing. Otherwise it scales the stroke's width by
    // the factor currently in the field.
    connect(scaleButton, &QPushButton::clicked, this, [this] {
        if (VRStroke *stroke = selected<VRStroke>())
            stroke->scaleWidthBy(mStrokePathScale->value());
    });
    scaleRow->addWidget(mStrokePathScale);
    scaleRow->addWidget(scaleButton);
    form->addRow(tr("Scale by"), scaleRow);

    QFormLayout *arrowForm = nullptr;
    m_arrowGroup = group(pane, QStringLiteral("arrowGroup"), &arrowForm);
    // Kinds run from 0 through kLastArrowhead inclusive. If that constant is above 14, the extra
    // kinds get numeric titles from arrowheadTitle.
    QList<std::pair<int, QString>> heads;
    for (int kind = 0; kind <= VRArrowStroke::kLastArrowhead; ++kind)
        heads.append({kind, arrowheadTitle(kind)});
    // The start and end menus are built from the same list, so both hold the same kinds at the
    // same indices.
    mStrokeArrowStartPopUpButton = tagMenu(m_arrowGroup, heads);
    mStrokeArrowStartPopUpButton->setObjectName(QStringLiteral("arrowStartMenu"));
    mStrokeArrowEndPopUpButton = tagMenu(m_arrowGroup, heads);
    mStrokeArrowEndPopUpButton->setObjectName(QStringLiteral("arrowEndMenu"));
    // Icons are set by index. This only works because tagMenu added the kinds in order from 0, so
    // index equals kind.
    for (int kind = 0; kind <= VRArrowStroke::kLastArrowhead; ++kind) {
        const QIcon icon(QPixmap::fromImage(VRArrowStroke::standardArrowheadSwatchImage(kind)));
        mStrokeArrowStartPopUpButton->setItemIcon(kind, icon);
        mStrokeArrowEndPopUpButton->setItemIcon(kind, icon);
    }
    // Dimension tags 0 to 3, in the order they are shown.
    mStrokeArrowDimensionOptions = tagMenu(m_arrowGroup, {{0, tr("No dimension")},
                                                          {1, tr("Length above")},
                                                          {2, tr("Length below")},
                                                          {3, tr("Length in line")}});
    // A wide, short, framed label for the arrowhead preview, sized apart from the square
    // thumbnails.
    mStrokeArrowPreviewImageWell = new QLabel(m_arrowGroup);
    mStrokeArrowPreviewImageWell->setObjectName(QStringLiteral("arrowPreview"));
    mStrokeArrowPreviewImageWell->setFixedSize(160, 28);
    mStrokeArrowPreviewImageWell->setFrameShape(QFrame::StyledPanel);
    arrowForm->addRow(tr("Start"), mStrokeArrowStartPopUpButton);
    arrowForm->addRow(tr("End"), mStrokeArrowEndPopUpButton);
    arrowForm->addRow(tr("Dimension"), mStrokeArrowDimensionOptions);
    arrowForm->addRow(tr("Preview"), mStrokeArrowPreviewImageWell);
    // The tag lets the whole arrow group be turned on or off as one unit.
    TagEnablingAdditions::setTag(m_arrowGroup, kArrowGroupTag);
    form->addRow(m_arrowGroup);

    QFormLayout *roughForm = nullptr;
    // The roughness group holds a single control and is tagged so it can be switched as a unit.
    m_roughGroup = group(pane, QStringLiteral("roughGroup"), &roughForm);
    mStrokeRoughnessSlider = new VKStyleNumberControl(0, 1, 2, m_roughGroup);
    mStrokeRoughnessSlider->setObjectName(QStringLiteral("roughness"));
    roughForm->addRow(tr("Roughness"), mStrokeRoughnessSlider);
    TagEnablingAdditions::setTag(m_roughGroup, kRoughGroupTag);
    form->addRow(m_roughGroup);

    QFormLayout *zzForm = nullptr;
    // The stroke and fill zig-zag groups both carry kZigZagGroupTag, so the tag alone does not say
    // which pane a control belongs to.
    m_strokeZigZagGroup = group(pane, QStringLiteral("strokeZigZagGroup"), &zzForm);
    mStrokeZZLength = new VKStyleNumberControl(0.5, 100, 1, m_strokeZigZagGroup);
    mStrokeZZAmp = new VKStyleNumberControl(0, 50, 1, m_strokeZigZagGroup);
    mStrokeZZSpread = new VKStyleNumberControl(0, 1, 2, m_strokeZigZagGroup);
    zzForm->addRow(tr("Wavelength"), mStrokeZZLength);
    zzForm->addRow(tr("Amplitude"), mStrokeZZAmp);
    zzForm->addRow(tr("Spread"), mStrokeZZSpread);
    TagEnablingAdditions::setTag(m_strokeZigZagGroup, kZigZagGroupTag);
    form->addRow(m_strokeZigZagGroup);

    form->addRow(mStrokeShadowCheckbox);
    // The shadow host starts empty with a zero-margin vertical layout. Unlike the fill pane, this
    // pane creates no shadow controls of its own.
    m_strokeShadowHost = new QWidget(pane);
    auto *hostLayout = new QVBoxLayout(m_strokeShadowHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    form->addRow(m_strokeShadowHost);
    // Filled at the end of the build, after the menu has been parented into the pane, because
    // populateMenuWithDashes reads the colours of the menu's list.
    populateMenuWithDashes(mStrokeDashPopUpButton);
    return pane;
}

// Builds the fill pane: colour, the gradient editor with its buttons and settings, the pattern
// row, a tagged zig-zag group and a shadow group. Every shadow control carries the fill shadow
// tag.
QWidget *VKStyleInspector::buildFillPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("fillPane"));
    QFormLayout *form = formOf(pane);
    mFillColourWell = colourWell(pane, QStringLiteral("fillColourWell"));
    form->addRow(tr("Colour"), mFillColourWell);

    // The gradient editor starts with no fill, so it has nothing to edit until one is given to it.
    mFillGradientControlBar = new VKGradientFillEditor(nullptr, pane);
    mFillGradientControlBar->setObjectName(QStringLiteral("fillGradientBar"));
    mFillGradientControlBar->setFill(nullptr);
    mFillGradientControlBar->setMinimumHeight(100);
    // The margins are only trimmed when the editor has a layout; without one the call is skipped.
    if (QLayout *barLayout = mFillGradientControlBar->layout())
        barLayout->setContentsMargins(0, 4, 0, 4);
    // Narrower than in a section of its own: the pane shares the inspector's width.
    mFillGradientControlBar->well()->setFixedSize(84, 72);
    // A 60-pixel floor keeps the stop editor usable when the editor is squeezed to the pane's
    // width.
    mFillGradientControlBar->stopEditor()->setMinimumWidth(60);
    form->addRow(mFillGradientControlBar);
    // The Add and Remove buttons are only created here; nothing in this method connects them.
    auto *gradientButtons = new QHBoxLayout;
    mFillGradientAddButton = new QPushButton(tr("Add"), pane);
    mFillGradientAddButton->setObjectName(QStringLiteral("fillAddGradientButton"));
    mFillGradientAddButton->setToolTip(tr("Add a gradient to the fill"));
    mFillGradientRemoveButton = new QPushButton(tr("Remove"), pane);
    mFillGradientRemoveButton->setObjectName(QStringLiteral("fillRemoveGradientButton"));
    mFillGradientRemoveButton->setToolTip(tr("Remove the fill's gradient"));
    gradientButtons->addWidget(mFillGradientAddButton);
    gradientButtons->addWidget(mFillGradientRemoveButton);
    form->addRow(tr("Gradient"), gradientButtons);
    mFillGradientAngle = new VKStyleNumberControl(-180, 180, 0, pane);
    mFillGradientAngle->setObjectName(QStringLiteral("fillGradientAngle"));
    form->addRow(tr("Angle"), mFillGradientAngle);
    mFillGradientMultiplier = new VKStyleNumberControl(0.1, 5, 2, pane);
    // The multiplier's caption is a member label instead of plain row text, so it stays reachable
    // after the row is built.
    mFillGradientMultiplierLabel = new QLabel(tr("Radius ×"), pane);
    form->addRow(mFillGradientMultiplierLabel, mFillGradientMultiplier);
    mFillGradientRelativeToObject = new QCheckBox(tr("Turn with object"), pane);
    form->addRow(mFillGradientRelativeToObject);

    // The pattern preview and its Paste and File buttons are kept as members and are not connected
    // in this method, unlike the decorator and blend buttons.
    auto *patternRow = new QHBoxLayout;
    mFillPatternImagePreview = imagePreview(pane, QStringLiteral("fillPatternPreview"));
    m_fillPatternPasteButton = new QPushButton(tr("Paste"), pane);
    m_fillPatternPasteButton->setToolTip(tr("Tile the picture on the clipboard"));
    m_fillPatternPasteButton->setObjectName(QStringLiteral("fillPatternPasteButton"));
    m_fillPatternFileButton = new QPushButton(tr("File…"), pane);
    m_fillPatternFileButton->setToolTip(tr("Tile a picture from a file"));
    m_fillPatternFileButton->setObjectName(QStringLiteral("fillPatternFileButton"));
    patternRow->addWidget(mFillPatternImagePreview);
    patternRow->addWidget(m_fillPatternPasteButton);
    patternRow->addWidget(m_fillPatternFileButton);
    form->addRow(tr("Pattern"), patternRow);

    QFormLayout *zzForm = nullptr;
    m_fillZigZagGroup = group(pane, QStringLiteral("fillZigZagGroup"), &zzForm);
    mFillZZLength = new VKStyleNumberControl(0.5, 100, 1, m_fillZigZagGroup);
    mFillZZAmp = new VKStyleNumberControl(0, 50, 1, m_fillZigZagGroup);
    mFillZZSpread = new VKStyleNumberControl(0, 1, 2, m_fillZigZagGroup);
    zzForm->addRow(tr("Wavelength"), mFillZZLength);
    zzForm->addRow(tr("Amplitude"), mFillZZAmp);
    zzForm->addRow(tr("Spread"), mFillZZSpread);
    TagEnablingAdditions::setTag(m_fillZigZagGroup, kZigZagGroupTag);
    form->addRow(m_fillZigZagGroup);

    mFillShadowCheckbox = new QCheckBox(tr("Shadow"), pane);
    mFillShadowCheckbox->setObjectName(QStringLiteral("fillShadowCheckbox"));
    form->addRow(mFillShadowCheckbox);
    // A plain container that holds the shadow group built by buildShadowControls, added to the
    // form as a single row.
    m_fillShadowGroup = new QWidget(pane);
    auto *shadowLayout = new QVBoxLayout(m_fillShadowGroup);
    shadowLayout->setContentsMargins(0, 0, 0, 0);
    shadowLayout->addWidget(buildShadowControls(m_fillShadowGroup));
    // Each shadow control carries the group's tag, so the fill pane turns them on and off
    // together while their captions stay readable.
    for (QWidget *control : m_fillShadowGroup->findChildren<QWidget *>()) {
        // findChildren searches all descendants, including widgets nested inside compound
        // controls. Only widgets that isControl accepts get the tag. The loop must run after
        // buildShadowControls, because a control added later would not be tagged.
        if (TagEnablingAdditions::isControl(control))
            TagEnablingAdditions::setTag(control, kFillShadowGroupTag);
    }
    form->addRow(m_fillShadowGroup);
    return pane;
}

// Builds the image pane. The file button is stored as a member and is not connected here.
QWidget *VKStyleInspector::buildImagePane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("imagePane"));
    QFormLayout *form = formOf(pane);
    auto *row = new QHBoxLayout;
    mImageWell = imagePreview(pane, QStringLiteral("imageWell"));
    m_imageFileButton = new QPushButton(tr("Choose Picture…"), pane);
    m_imageFileButton->setObjectName(QStringLiteral("imageFileButton"));
    row->addWidget(mImageWell);
    row->addWidget(m_imageFileButton);
    row->addStretch(1);
    form->addRow(tr("Picture"), row);
    mImageIdentifierTextField = new QLineEdit(pane);
    form->addRow(tr("Identifier"), mImageIdentifierTextField);
    mImageOpacitySlider = new VKStyleNumberControl(0, 1, 2, pane);
    mImageOpacitySlider->setObjectName(QStringLiteral("imageOpacity"));
    form->addRow(tr("Opacity"), mImageOpacitySlider);
    // Fitting tags 0 to 2 follow the order shown: proportional, stretch, scale.
    mImageFittingPopUpMenu = tagMenu(
        pane, {{0, tr("Fit proportionally")}, {1, tr("Stretch to fit")}, {2, tr("Use scale")}});
    mImageFittingPopUpMenu->setObjectName(QStringLiteral("imageFittingMenu"));
    form->addRow(tr("Fitting"), mImageFittingPopUpMenu);
    mImageScaleSlider = new VKStyleNumberControl(0.05, 10, 2, pane);
    form->addRow(tr("Scale"), mImageScaleSlider);
    mImageAngleSlider = new VKStyleNumberControl(-180, 180, 0, pane);
    form->addRow(tr("Angle"), mImageAngleSlider);
    mImageClipToPathCheckbox = new QCheckBox(tr("Clip to shape"), pane);
    form->addRow(mImageClipToPathCheckbox);
    return pane;
}

// Builds the effect pane. Its filter menu is filled once here, when the pane is built.
QWidget *VKStyleInspector::buildEffectPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("effectPane"));
    QFormLayout *form = formOf(pane);
    mCIFilterPopUpMenu = new QComboBox(pane);
    mCIFilterPopUpMenu->setObjectName(QStringLiteral("filterMenu"));
    // Each item shows the localized filter name but stores the unlocalized name as its data, so a
    // lookup must use the data, not the text.
    populateMenuWithCoreImageFilters(mCIFilterPopUpMenu);
    form->addRow(tr("Effect"), mCIFilterPopUpMenu);
    mCIFilterClipToPathCheckbox = new QCheckBox(tr("Clip to shape"), pane);
    form->addRow(mCIFilterClipToPathCheckbox);
    auto *hint = new QLabel(tr("The effect applies to the components inside this group."), pane);
    hint->setWordWrap(true);
    form->addRow(hint);
    return pane;
}

// Builds the text pane: label text, font, colour, layout, alignment and placement menus, and the
// angle and inset controls.
QWidget *VKStyleInspector::buildTextPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("textPane"));
    QFormLayout *form = formOf(pane);
    mTextLabelTextField = new QLineEdit(pane);
    mTextLabelTextField->setObjectName(QStringLiteral("textLabelField"));
    form->addRow(tr("Text"), mTextLabelTextField);
    auto *fontRow = new QHBoxLayout;
    m_textFontLabel = new QLabel(pane);
    m_textFontLabel->setObjectName(QStringLiteral("textFontLabel"));
    m_textFontButton = new QPushButton(tr("Font…"), pane);
    m_textFontButton->setObjectName(QStringLiteral("textFontButton"));
    fontRow->addWidget(m_textFontLabel, 1);
    fontRow->addWidget(m_textFontButton);
    form->addRow(tr("Font"), fontRow);
    mTextColourWell = colourWell(pane, QStringLiteral("textColourWell"));
    form->addRow(tr("Colour"), mTextColourWell);
    // The tags here are VRTextAdornment values, not positions. The menu's order is free, but any
    // selection must go by the item data, not the index.
    mTextLayoutPopUpButton =
        tagMenu(pane, {{VRTextAdornment::InBounds, tr("In the shape")},
                       {VRTextAdornment::AlongPath, tr("Along the path")},
                       {VRTextAdornment::AlongMirroredPath, tr("Along the path, mirrored")},
                       {VRTextAdornment::FlowedInShape, tr("Flowed in the shape")},
                       {VRTextAdornment::AtPoint, tr("At the centre")}});
    mTextLayoutPopUpButton->setObjectName(QStringLiteral("textLayoutMenu"));
    form->addRow(tr("Layout"), mTextLayoutPopUpButton);
    // Alignment tags: 0 Left, 1 Right, 2 Centre, 3 Justified. Right comes before Centre, so a
    // lookup by index would pick the wrong alignment.
    mTextAlignmentPopUpButton =
        tagMenu(pane, {{0, tr("Left")}, {1, tr("Right")}, {2, tr("Centre")}, {3, tr("Justified")}});
    form->addRow(tr("Alignment"), mTextAlignmentPopUpButton);
    mTextLabelPlacementPopUpButton =
        tagMenu(pane, {{0, tr("Top")}, {1, tr("Middle")}, {2, tr("Bottom")}});
    form->addRow(tr("Placement"), mTextLabelPlacementPopUpButton);
    mTextWrapLinesCheckbox = new QCheckBox(tr("Wrap lines"), pane);
    form->addRow(mTextWrapLinesCheckbox);
    mTextClipToPathCheckbox = new QCheckBox(tr("Clip to shape"), pane);
    form->addRow(mTextClipToPathCheckbox);
    mTextRelativeAngleCheckbox = new QCheckBox(tr("Turn with object"), pane);
    form->addRow(mTextRelativeAngleCheckbox);
    mTextAngleSlider = new VKStyleNumberControl(-180, 180, 0, pane);
    form->addRow(tr("Angle"), mTextAngleSlider);
    mFlowedTextInsetSlider = new VKStyleNumberControl(0, 50, 1, pane);
    form->addRow(tr("Inset"), mFlowedTextInsetSlider);
    return pane;
}

// Builds the hatch pane. It reuses capItems and the dash swatches from the stroke pane, but with
// its own menus.
QWidget *VKStyleInspector::buildHatchPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("hatchPane"));
    QFormLayout *form = formOf(pane);
    mHatchColourWell = colourWell(pane, QStringLiteral("hatchColourWell"));
    form->addRow(tr("Colour"), mHatchColourWell);
    mHatchSpacing = new VKStyleNumberControl(0.5, 100, 1, pane);
    mHatchSpacing->setObjectName(QStringLiteral("hatchSpacing"));
    form->addRow(tr("Spacing"), mHatchSpacing);
    mHatchLineWidth = new VKStyleNumberControl(0, 20, 1, pane);
    form->addRow(tr("Line width"), mHatchLineWidth);
    mHatchAngle = new VKStyleNumberControl(-180, 180, 0, pane);
    form->addRow(tr("Angle"), mHatchAngle);
    mHatchLeadIn = new VKStyleNumberControl(0, 100, 1, pane);
    form->addRow(tr("Lead-in"), mHatchLeadIn);
    mHatchLineCapButton = tagMenu(pane, capItems());
    form->addRow(tr("Cap"), mHatchLineCapButton);
    mHatchDashPopUpButton = new QComboBox(pane);
    mHatchDashPopUpButton->setObjectName(QStringLiteral("hatchDashMenu"));
    mHatchDashPopUpButton->setIconSize(QSize(80, 12));
    form->addRow(tr("Dash"), mHatchDashPopUpButton);
    mHatchRelativeAngleCheckbox = new QCheckBox(tr("Turn with object"), pane);
    form->addRow(mHatchRelativeAngleCheckbox);
    // As in the stroke pane, the dash menu is filled only after it has been parented into the
    // pane.
    populateMenuWithDashes(mHatchDashPopUpButton);
    return pane;
}

// Builds the decorator pane. Interval and scale apply in both modes, and two tagged groups hold
// the settings for a decorator along a path and for a tiled pattern.
QWidget *VKStyleInspector::buildDecoratorPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("decoratorPane"));
    QFormLayout *form = formOf(pane);
    auto *row = new QHBoxLayout;
    mPDPreviewImage = imagePreview(pane, QStringLiteral("decoratorPreview"));
    auto *paste = new QPushButton(tr("Paste"), pane);
    paste->setToolTip(tr("Use the picture on the clipboard as the motif"));
    paste->setObjectName(QStringLiteral("decoratorPasteButton"));
    // The motif's Paste button is wired directly to pathDecoratorPasteObjectAction.
    connect(paste, &QPushButton::clicked, this, [this] { pathDecoratorPasteObjectAction(); });
    auto *file = new QPushButton(tr("File…"), pane);
    file->setToolTip(tr("Use a picture from a file as the motif"));
    file->setObjectName(QStringLiteral("decoratorFileButton"));
    // The motif's File button is wired to imageFileButtonAction.
    connect(file, &QPushButton::clicked, this, [this] { imageFileButtonAction(); });
    row->addWidget(mPDPreviewImage);
    row->addWidget(paste);
    row->addWidget(file);
    form->addRow(tr("Motif"), row);
    mPDInterval = new VKStyleNumberControl(1, 200, 1, pane);
    mPDInterval->setObjectName(QStringLiteral("decoratorInterval"));
    form->addRow(tr("Interval"), mPDInterval);
    mPDScale = new VKStyleNumberControl(0.05, 10, 2, pane);
    form->addRow(tr("Scale"), mPDScale);

    QFormLayout *pathForm = nullptr;
    // Leader, ramp and the turn-with-path option only apply to a decorator along a path, so they
    // share one tag.
    m_decoratorOnlyGroup = group(pane, QStringLiteral("decoratorOnlyGroup"), &pathForm);
    mPDLeader = new VKStyleNumberControl(0, 200, 1, m_decoratorOnlyGroup);
    pathForm->addRow(tr("Leader"), mPDLeader);
    mPDRampProportion = new VKStyleNumberControl(0, 0.5, 2, m_decoratorOnlyGroup);
    pathForm->addRow(tr("Ramp"), mPDRampProportion);
    mPDNormalToPathCheckbox = new QCheckBox(tr("Turn with the path"), m_decoratorOnlyGroup);
    pathForm->addRow(mPDNormalToPathCheckbox);
    TagEnablingAdditions::setTag(m_decoratorOnlyGroup, kDecoratorOnlyGroupTag);
    form->addRow(m_decoratorOnlyGroup);

    QFormLayout *patternForm = nullptr;
    // Row offset, pattern angle and the motif angle settings share the pattern-only tag.
    m_patternOnlyGroup = group(pane, QStringLiteral("patternOnlyGroup"), &patternForm);
    mPDPatAltOffset = new VKStyleNumberControl(0, 100, 1, m_patternOnlyGroup);
    patternForm->addRow(tr("Row offset"), mPDPatAltOffset);
    mPDAngle = new VKStyleNumberControl(-180, 180, 0, m_patternOnlyGroup);
    patternForm->addRow(tr("Angle"), mPDAngle);
    mPDRelativeAngleCheckbox = new QCheckBox(tr("Turn with object"), m_patternOnlyGroup);
    patternForm->addRow(mPDRelativeAngleCheckbox);
    mMotifAngle = new VKStyleNumberControl(-180, 180, 0, m_patternOnlyGroup);
    patternForm->addRow(tr("Motif angle"), mMotifAngle);
    mMotifRelativeAngleCheckbox = new QCheckBox(tr("Motif turns with pattern"), m_patternOnlyGroup);
    patternForm->addRow(mMotifRelativeAngleCheckbox);
    TagEnablingAdditions::setTag(m_patternOnlyGroup, kPatternOnlyGroupTag);
    form->addRow(m_patternOnlyGroup);
    return pane;
}

// Builds the blend pane: mode, opacity, a mask preview with its Paste button, and a hint.
QWidget *VKStyleInspector::buildBlendPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("blendPane"));
    QFormLayout *form = formOf(pane);
    // Blend tags 0 to 11 match the displayed order.
    mBlendModePopUpButton = tagMenu(pane, {{0, tr("Normal")},
                                           {1, tr("Multiply")},
                                           {2, tr("Screen")},
                                           {3, tr("Overlay")},
                                           {4, tr("Darken")},
                                           {5, tr("Lighten")},
                                           {6, tr("Colour Dodge")},
                                           {7, tr("Colour Burn")},
                                           {8, tr("Soft Light")},
                                           {9, tr("Hard Light")},
                                           {10, tr("Difference")},
                                           {11, tr("Exclusion")}});
    mBlendModePopUpButton->setObjectName(QStringLiteral("blendModeMenu"));
    form->addRow(tr("Blend"), mBlendModePopUpButton);
    mBlendGroupAlphaSlider = new VKStyleNumberControl(0, 1, 2, pane);
    mBlendGroupAlphaSlider->setObjectName(QStringLiteral("blendAlpha"));
    form->addRow(tr("Opacity"), mBlendGroupAlphaSlider);
    auto *row = new QHBoxLayout;
    mBlendGroupImagePreview = imagePreview(pane, QStringLiteral("blendMaskPreview"));
    auto *paste = new QPushButton(tr("Paste"), pane);
    paste->setToolTip(tr("Use the picture on the clipboard as the mask"));
    paste->setObjectName(QStringLiteral("blendPasteMaskButton"));
    // Only a Paste button feeds the mask; unlike the other picture rows there is no File button.
    connect(paste, &QPushButton::clicked, this, [this] { blendGroupImagePasteAction(); });
    row->addWidget(mBlendGroupImagePreview);
    row->addWidget(paste);
    row->addStretch(1);
    form->addRow(tr("Mask"), row);
    auto *hint = new QLabel(tr("The blend applies to the components inside this group."), pane);
    hint->setWordWrap(true);
    form->addRow(hint);
    return pane;
}

// ---- menus -----------------------------------------------------------------------------------

void VKStyleInspector::populateMenuWithDashes(QComboBox *menu)
{
    // Clearing first means that calling this again rebuilds the menu instead of adding the dashes
    // a second time.
    menu->clear();
    // The layout is Solid at index 0, registered dashes at 1 to n, then Automatic and Other. With
    // three registered dashes: Solid 0, swatches 1 to 3 (holding dash indices 0 to 2), Automatic
    // 4, Other 5.
    menu->addItem(tr("Solid"), kSolidDashTag);
    // The pictures take the list's text colour: black dashes vanish on a dark list.
    // The list's style sheet reaches its palette once the list is polished.
    menu->view()->ensurePolished();
    // The swatches are drawn in this colour, so they only match the list's colours at the moment
    // of filling. A later palette change needs a refill.
    const QColor ink = menu->view()->palette().color(QPalette::Text);
    const QList<VRDashRef> &dashes = VRStrokeDash::registeredDashes();
    for (int i = 0; i < dashes.size(); ++i) {
        // Swatch items have no text, so the picture alone identifies them. They are inserted at 1
        // + i, which keeps them between Solid and the entries added after the loop.
        menu->insertItem(1 + i,
                         QIcon(QPixmap::fromImage(dashes.at(i)->standardDashSwatchImage(ink))),
                         QString(), 0);
        // The dash's position in the registered list goes into its own role, which is how
        // selectDashInMenu and dashMenuAction tell swatches from the tagged items.
        menu->setItemData(1 + i, i, kDashRole);
    }
    menu->addItem(tr("Automatic"), kAutoDashTag);
    menu->addItem(tr("Other…"), kOtherDashTag);
}

// Rebuilds the effect menu from scratch: all old items are removed, then one item is added per
// filter name, in the order filterNames returns them.
void VKStyleInspector::populateMenuWithCoreImageFilters(QComboBox *menu)
{
    MenuAdditions::removeAllItems(menu);
    for (const QString &name : VRCIFilterRastGroup::filterNames())
        menu->addItem(VRCIFilterRastGroup::localizedFilterName(name), name);
}

// Points the menu at the item for the given dash. A null dash selects Solid. Otherwise the first
// swatch whose registered dash is equal wins, and any other dash selects Other.
void VKStyleInspector::selectDashInMenu(QComboBox *menu, const VRDashRef &dash)
{
    if (!dash) {
        // If no item carries the tag, findData returns -1, and setting index -1 leaves the menu
        // with no current item.
        menu->setCurrentIndex(menu->findData(kSolidDashTag, kTagRole));
        return;
    }
    const QList<VRDashRef> &dashes = VRStrokeDash::registeredDashes();
    for (int i = 0; i < menu->count(); ++i) {
        // Only swatch items have data in this role, so the tagged items are skipped here.
        const QVariant index = menu->itemData(i, kDashRole);
        // QList::value returns a null reference for an index out of range, so a stale index is
        // treated as no match instead of reading past the list.
        if (index.isValid() && dashes.value(index.toInt())
            && dashes.value(index.toInt())->isEqual(*dash)) {
            menu->setCurrentIndex(i);
            return;
        }
    }
    // Reached for a non-null dash that equals none of the swatches, for example one built in the
    // dash editor.
    menu->setCurrentIndex(menu->findData(kOtherDashTag, kTagRole));
}

// The hatch flag decides whether the selected hatching or the selected stroke is changed. Swatch
// items are handled first, by their dash index; any other item is handled by its tag.
void VKStyleInspector::dashMenuAction(QComboBox *menu, int index, bool hatch)
{
    // Exactly one of the two lookups is made, so at most one of these pointers is non-null.
    VRStroke *stroke = hatch ? nullptr : selected<VRStroke>();
    VRHatching *hatching = hatch ? selected<VRHatching>() : nullptr;
    // Nothing happens when the selection is not the kind of renderer that this menu edits.
    if (!stroke && !hatching)
        return;
    const QVariant dashIndex = menu->itemData(index, kDashRole);
    if (dashIndex.isValid()) {
        // A stale index gives a null dash, and the method returns without changing anything.
        const VRDashRef dash = VRStrokeDash::registeredDashes().value(dashIndex.toInt());
        if (!dash)
            return;
        // The renderer gets a dash of its own: the registered ones are shared.
        if (stroke)
            stroke->setDash(dash->copy());
        else
            hatching->setDash(dash->copy());
        return;
    }
    // Swatch items never reach here, because they returned above, so only Solid, Automatic and
    // Other are matched.
    switch (menu->itemData(index, kTagRole).toInt()) {
    case kSolidDashTag:
        // Solid is applied as a null dash, which is also the value that selectDashInMenu maps back
        // to Solid.
        if (stroke)
            stroke->setDash(nullptr);
        else
            hatching->setDash(nullptr);
        break;
    case kAutoDashTag:
        if (stroke)
            stroke->setAutoDash();
        else
            hatching->setAutoDash();
        break;
    // Other opens the dash editor without passing it the stroke or hatching found above.
    case kOtherDashTag: openDashEditor(); break;
    // Items with an unknown tag are ignored.
    default: break;
    }
}

void VKStyleInspector::strokeDashMenuAction(int index)
{
    // Routes a stroke menu choice to the shared handler, with hatch set to false.
    dashMenuAction(mStrokeDashPopUpButton, index, false);
}

void VKStyleInspector::hatchDashMenuAction(int index)
{
    // Routes a hatch menu choice to the shared handler, with hatch set to true so that it changes
    // the selected hatching.
    dashMenuAction(mHatchDashPopUpButton, index, true);
}
