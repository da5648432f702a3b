// VKStyleInspector: the settings panes filled from the selected renderer, one update per renderer
// kind.

#include "style/VKStyleInspector.h"

#include "style/VKStyleInspectorDetail.h"

#include "platform/MenuAdditions.h"
#include "platform/TagEnablingAdditions.h"

#include "framework/model/VRDrawing.h"
#include "framework/model/VRTextBlock.h"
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

// ---- refresh ---------------------------------------------------------------------------------

void VKStyleInspector::updateSettingsForStroke(VRStroke *stroke)
{
    // Loads the stroke's values into its controls. Menus and boxes set here emit no activated or
    // clicked signals, so nothing is written back.
    mStrokeColourWell->setColor(stroke->colour());
    mStrokeWidth->setValue(stroke->width());
    mStrokeShadowCheckbox->setChecked(stroke->shadow().has_value());
    selectDashInMenu(mStrokeDashPopUpButton, stroke->dash());
    selectTag(mStrokeLineCapSelector, stroke->lineCapStyle());
    selectTag(mStrokeLineJoinSelector, stroke->lineJoinStyle());
    mStrokeTrimLength->setValue(stroke->trimLength());
    // The arrow and rough groups are exclusive; a plain stroke hides both.
    if (stroke->isKindOf<VRArrowStroke>()) {
        auto *arrow = static_cast<VRArrowStroke *>(stroke);
        showGroups(m_arrowGroup->parentWidget(), {{kArrowGroupTag, true}, {kRoughGroupTag, false}});
        selectTag(mStrokeArrowStartPopUpButton, arrow->arrowHeadAtStart());
        selectTag(mStrokeArrowEndPopUpButton, arrow->arrowHeadAtEnd());
        selectTag(mStrokeArrowDimensionOptions, arrow->dimensioningLineOptions());
        // The swatch line is drawn at most 8 wide: a 12-wide arrow previews at 8, and a 3-wide
        // arrow at 3.
        mStrokeArrowPreviewImageWell->setPixmap(QPixmap::fromImage(arrow->arrowSwatchImageWithSize(
            mStrokeArrowPreviewImageWell->size(), std::min(arrow->width(), 8.0))));
    } else if (stroke->isKindOf<VRRoughStroke>()) {
        showGroups(m_roughGroup->parentWidget(), {{kArrowGroupTag, false}, {kRoughGroupTag, true}});
        mStrokeRoughnessSlider->setValue(static_cast<VRRoughStroke *>(stroke)->roughness());
    } else {
        showGroups(m_arrowGroup->parentWidget(),
                   {{kArrowGroupTag, false}, {kRoughGroupTag, false}});
    }
    // The zig-zag group is decided apart from the arrow and rough groups.
    if (stroke->isKindOf<VRZigZagStroke>()) {
        auto *zz = static_cast<VRZigZagStroke *>(stroke);
        mStrokeZZLength->setValue(zz->wavelength());
        mStrokeZZAmp->setValue(zz->amplitude());
        mStrokeZZSpread->setValue(zz->spread());
        showGroups(m_strokeZigZagGroup->parentWidget(), {{kZigZagGroupTag, true}});
    } else {
        showGroups(m_strokeZigZagGroup->parentWidget(), {{kZigZagGroupTag, false}});
    }
    // The shadow controls sit under the shadow box of the pane shown.
    QWidget *shadow = mShadowColourWell->parentWidget();
    // One set of shadow controls is shared by the stroke and fill panes and moved into whichever
    // is refreshed. setParent hides a widget, so show is needed after the move.
    if (shadow->parentWidget() != m_strokeShadowHost) {
        shadow->setParent(m_strokeShadowHost);
        m_strokeShadowHost->layout()->addWidget(shadow);
        shadow->show();
    }
    // Under the stroke pane the shadow controls show only with a shadow, always enabled.
    TagEnablingAdditions::setSubviewsWithTagEnabled(m_strokeShadowHost, kFillShadowGroupTag, true);
    const std::optional<VRShadow> s = stroke->shadow();
    // The host is hidden when there is no shadow.
    m_strokeShadowHost->setVisible(s.has_value());
    // Values are loaded only when a shadow exists; otherwise the hidden controls keep their old
    // values.
    if (s) {
        mShadowColourWell->setColor(s->shadowColor());
        mShadowBlurRadiusSlider->setValue(s->shadowBlurRadius());
        mShadowDistanceSlider->setValue(s->distance());
        mShadowAngleSlider->setValue(s->angleInDegrees());
    }
}

// Loads the fill's values, gradient state and pattern preview into the fill pane.
void VKStyleInspector::updateSettingsForFill(VRFill *fill)
{
    const std::optional<VRShadow> s = fill->shadow();
    mFillShadowCheckbox->setChecked(s.has_value());
    mFillColourWell->setColor(fill->colour());
    QWidget *shadow = mShadowColourWell->parentWidget();
    // The shared shadow controls move here from the stroke pane as needed; show undoes the hiding
    // done by setParent.
    if (shadow->parentWidget() != m_fillShadowGroup) {
        shadow->setParent(m_fillShadowGroup);
        m_fillShadowGroup->layout()->addWidget(shadow);
        shadow->show();
    }
    // In the fill pane the shadow group stays visible and is only enabled when a shadow exists.
    TagEnablingAdditions::setSubviewsWithTagEnabled(m_fillShadowGroup->parentWidget(),
                                                    kFillShadowGroupTag, s.has_value());
    if (s) {
        mShadowColourWell->setColor(s->shadowColor());
        mShadowBlurRadiusSlider->setValue(s->shadowBlurRadius());
        mShadowDistanceSlider->setValue(s->distance());
        mShadowAngleSlider->setValue(s->angleInDegrees());
    }
    const VRGradientRef gradient = fill->gradient();
    // Skipped while fillAddGradientAction is installing a gradient.
    if (!mIsChangingGradient) {
        mFillGradientControlBar->setDrawing(targetDrawing());
        // shared_from_this requires the fill to be owned by a shared pointer; otherwise it throws
        // std::bad_weak_ptr.
        mFillGradientControlBar->setFill(
            std::static_pointer_cast<VRFill>(fill->shared_from_this()));
    }
    // Exactly one of Add and Remove is enabled, depending on whether a gradient exists.
    mFillGradientRemoveButton->setEnabled(gradient != nullptr);
    mFillGradientAddButton->setEnabled(gradient == nullptr);
    mFillGradientControlBar->setVisible(gradient != nullptr);
    const bool radial = gradient && gradient->gradientType() == VRGradient::Radial;
    mFillGradientMultiplierLabel->setVisible(radial);
    mFillGradientMultiplier->setVisible(radial);
    mFillGradientAngle->setEnabled(gradient != nullptr);
    if (gradient)
        mFillGradientAngle->setValue(gradient->manualAngleInDegrees());
    // Only a positive multiplier is shown. Zero or less leaves the control at its previous value.
    if (fill->gradientMultiplier() > 0)
        mFillGradientMultiplier->setValue(fill->gradientMultiplier());
    mFillGradientRelativeToObject->setChecked(fill->tracksObjectAngle());
    showImage(mFillPatternImagePreview, fill->patternImage());
    if (fill->isKindOf<VRZigZagFill>()) {
        auto *zz = static_cast<VRZigZagFill *>(fill);
        mFillZZLength->setValue(zz->wavelength());
        mFillZZAmp->setValue(zz->amplitude());
        mFillZZSpread->setValue(zz->spread());
        showGroups(m_fillZigZagGroup->parentWidget(), {{kZigZagGroupTag, true}});
    } else {
        showGroups(m_fillZigZagGroup->parentWidget(), {{kZigZagGroupTag, false}});
    }
}

// Loads the hatching's values, line cap and dash into the hatch pane.
void VKStyleInspector::updateSettingsForHatch(VRHatching *hatch)
{
    mHatchColourWell->setColor(hatch->colour());
    mHatchSpacing->setValue(hatch->spacing());
    mHatchLineWidth->setValue(hatch->width());
    mHatchAngle->setValue(hatch->angleInDegrees());
    mHatchLeadIn->setValue(hatch->leadIn());
    selectTag(mHatchLineCapButton, hatch->lineCapStyle());
    mHatchRelativeAngleCheckbox->setChecked(hatch->angleIsRelativeToObject());
    selectDashInMenu(mHatchDashPopUpButton, hatch->dash());
}

// Loads the image adornment's picture, settings and fitting option into the image pane.
void VKStyleInspector::updateSettingsForImage(VRImageAdornment *image)
{
    showImage(mImageWell, image->image());
    mImageOpacitySlider->setValue(image->opacity());
    mImageScaleSlider->setValue(image->scale());
    mImageAngleSlider->setValue(image->angleInDegrees());
    mImageClipToPathCheckbox->setChecked(image->clipping());
    // setText moves the cursor and clears the field's undo history, so it runs only when the text
    // differs.
    if (mImageIdentifierTextField->text() != image->imageIdentifier())
        mImageIdentifierTextField->setText(image->imageIdentifier());
    selectTag(mImageFittingPopUpMenu, image->fittingOption());
    // Scale applies only with the UseScale fitting, so the slider is disabled for any other
    // option.
    mImageScaleSlider->setEnabled(image->fittingOption() == VRImageAdornment::UseScale);
}

void VKStyleInspector::updateSettingsForCoreImageEffect(VRCIFilterRastGroup *effect)
{
    mCIFilterClipToPathCheckbox->setChecked(effect->clipping());
    // findData gives -1 for an unlisted filter, and index -1 leaves the menu showing no item.
    mCIFilterPopUpMenu->setCurrentIndex(mCIFilterPopUpMenu->findData(effect->filter()));
}

void VKStyleInspector::updateSettingsForTextLabel(VRTextAdornment *text)
{
    // The field is rewritten only when its text differs.
    if (mTextLabelTextField->text() != text->string())
        mTextLabelTextField->setText(text->string());
    selectTag(mTextLayoutPopUpButton, text->layoutMode());
    selectTag(mTextAlignmentPopUpButton, text->alignment());
    selectTag(mTextLabelPlacementPopUpButton, text->verticalAlignment());
    mTextWrapLinesCheckbox->setChecked(text->wrapsLines());
    mTextClipToPathCheckbox->setChecked(text->clipping());
    mTextRelativeAngleCheckbox->setChecked(text->appliesObjectAngle());
    mTextAngleSlider->setValue(text->angleInDegrees());
    mFlowedTextInsetSlider->setValue(text->flowedTextPathInset());
    // An invalid text colour shows as black.
    mTextColourWell->setColor(text->colour().isValid() ? text->colour() : QColor(Qt::black));
    // The five controls are enabled only when the text is not laid along the path, in either
    // direction.
    const bool free = text->layoutMode() != VRTextAdornment::AlongPath
                      && text->layoutMode() != VRTextAdornment::AlongMirroredPath;
    for (QWidget *control : std::initializer_list<QWidget *>{
             mTextClipToPathCheckbox, mTextRelativeAngleCheckbox, mFlowedTextInsetSlider,
             mTextAngleSlider, mTextWrapLinesCheckbox})
        control->setEnabled(free);
    // The font its text shows at its start, as the text bar and the text inspector name it.
    const QFont font = VRTextBlock::fontAtStart(text->font(), text->richText());
    // The label reads as family then point size, for example "Serif 12".
    m_textFontLabel->setText(QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSizeF()));
    // An open dialog is moved to the new font with signals blocked, so the change is not applied
    // back to the text.
    if (m_fontDialog && m_fontDialog->isVisible() && m_fontDialog->currentFont() != font) {
        m_fontDialog->blockSignals(true);
        m_fontDialog->setCurrentFont(font);
        m_fontDialog->blockSignals(false);
    }
}

void VKStyleInspector::updateSettingsForPathDecorator(VRPathDecorator *decorator)
{
    mPDInterval->setValue(decorator->interval());
    mPDScale->setValue(decorator->scale());
    mPDLeader->setValue(decorator->leaderDistance());
    mPDNormalToPathCheckbox->setChecked(decorator->normalToPath());
    showImage(mPDPreviewImage, decorator->image());
    mPDRampProportion->setValue(decorator->leadInAndOutLengthProportion());
    // The pattern-only values are loaded only for a fill pattern.
    if (decorator->isKindOf<VRFillPattern>()) {
        auto *pattern = static_cast<VRFillPattern *>(decorator);
        mPDPatAltOffset->setValue(pattern->patternAlternateOffset().height());
        mPDAngle->setValue(pattern->angleInDegrees());
        mPDRelativeAngleCheckbox->setChecked(pattern->angleIsRelativeToObject());
        mMotifAngle->setValue(pattern->motifAngleInDegrees());
        mMotifRelativeAngleCheckbox->setChecked(pattern->motifAngleIsRelativeToPattern());
    }
    const bool pattern = decorator->isKindOf<VRFillPattern>();
    // A fill pattern shows its own group and hides the decorator-only one; a plain decorator shows
    // the reverse.
    showGroups(m_decoratorOnlyGroup->parentWidget(),
               {{kDecoratorOnlyGroupTag, !pattern}, {kPatternOnlyGroupTag, pattern}});
}

void VKStyleInspector::updateSettingsForBlendEffect(VRQuartzBlendRastGroup *blend)
{
    // Selects the blend mode by its tag and loads the alpha and mask preview.
    selectTag(mBlendModePopUpButton, blend->blendMode());
    mBlendGroupAlphaSlider->setValue(blend->alpha());
    showImage(mBlendGroupImagePreview, blend->maskImage());
}
