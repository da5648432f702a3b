// VKStyleInspector: the changes made in the settings panes, written straight into the selected
// renderer: each control's action, pasted and loaded images, fonts, and the dash editor.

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

// ---- actions ---------------------------------------------------------------------------------

void VKStyleInspector::applyShadowChange(const std::function<void(VRShadow &)> &change)
{
    // A stroke takes precedence over a fill. Only an existing shadow is edited: a copy is changed
    // and written back through setShadow. Moving the angle slider while the selected stroke has no
    // shadow does nothing.
    if (VRStroke *stroke = selected<VRStroke>()) {
        if (std::optional<VRShadow> s = stroke->shadow()) {
            change(*s);
            stroke->setShadow(s);
        }
    } else if (VRFill *fill = selected<VRFill>()) {
        if (std::optional<VRShadow> s = fill->shadow()) {
            change(*s);
            fill->setShadow(s);
        }
    }
}

// Four helpers wire controls by kind. The results of setOnSelected<T> are connected as the
// handlers.
void VKStyleInspector::connectPaneControls()
{
    // Number controls report through valueEdited.
    const auto number = [this](VKStyleNumberControl *control, auto apply) {
        connect(control, &VKStyleNumberControl::valueEdited, this, apply);
    };
    const auto check = [this](QCheckBox *box, auto apply) {
        // clicked is emitted only on user clicks, never by setChecked. So the update methods that
        // tick boxes do not write back into the renderer.
        connect(box, &QCheckBox::clicked, this, apply);
    };
    const auto menu = [this](QComboBox *popUp, auto apply) {
        // activated is emitted only on a user choice, not by setCurrentIndex. The row is turned
        // into the tag stored under kTagRole: row 2 holding tag 5 calls the setter with 5.
        connect(popUp, &QComboBox::activated, this,
                [popUp, apply](int index) { apply(tagOf(popUp, index)); });
    };
    const auto well = [this](QntColorWell *w, auto apply) {
        connect(w, &QntColorWell::colorChanged, this, apply);
    };

    // Stroke.
    well(mStrokeColourWell, setOnSelected<VRStroke>(&VRStroke::setColour));
    number(mStrokeWidth, setOnSelected<VRStroke>(&VRStroke::setWidth));
    // Checking the box installs a fresh default shadow, so any earlier shadow settings are lost.
    // Unchecking removes the shadow.
    check(mStrokeShadowCheckbox, [this](bool on) {
        if (VRStroke *s = selected<VRStroke>())
            s->setShadow(on ? std::optional<VRShadow>(VRStyle::defaultShadow()) : std::nullopt);
    });
    // The dash menu passes the row index, not a tag, to strokeDashMenuAction.
    connect(mStrokeDashPopUpButton, &QComboBox::activated, this,
            [this](int index) { strokeDashMenuAction(index); });
    menu(mStrokeArrowStartPopUpButton,
         setOnSelected<VRArrowStroke>(&VRArrowStroke::setArrowHeadAtStart));
    menu(mStrokeArrowEndPopUpButton,
         setOnSelected<VRArrowStroke>(&VRArrowStroke::setArrowHeadAtEnd));
    menu(mStrokeArrowDimensionOptions,
         setOnSelected<VRArrowStroke>(&VRArrowStroke::setDimensioningLineOptions));
    number(mStrokeTrimLength, setOnSelected<VRStroke>(&VRStroke::setTrimLength));
    number(mStrokeZZLength, setOnSelected<VRZigZagStroke>(&VRZigZagStroke::setWavelength));
    number(mStrokeZZAmp, setOnSelected<VRZigZagStroke>(&VRZigZagStroke::setAmplitude));
    number(mStrokeZZSpread, setOnSelected<VRZigZagStroke>(&VRZigZagStroke::setSpread));
    menu(mStrokeLineJoinSelector, setOnSelected<VRStroke>(&VRStroke::setLineJoinStyle));
    // One cap selector serves both kinds: a selected stroke wins, otherwise a selected hatching
    // gets the style.
    menu(mStrokeLineCapSelector, [this](int tag) {
        if (VRStroke *s = selected<VRStroke>())
            s->setLineCapStyle(tag);
        else if (VRHatching *h = selected<VRHatching>())
            h->setLineCapStyle(tag);
    });
    number(mStrokeRoughnessSlider, setOnSelected<VRRoughStroke>(&VRRoughStroke::setRoughness));

    // Fill.
    well(mFillColourWell, setOnSelected<VRFill>(&VRFill::setColour));
    check(mFillShadowCheckbox, [this](bool on) {
        if (VRFill *f = selected<VRFill>())
            f->setShadow(on ? std::optional<VRShadow>(VRStyle::defaultShadow()) : std::nullopt);
    });
    // After a gradient is applied, the multiplier and its label show only for a radial gradient.
    // updateSettingsForFill applies the same rule.
    connect(mFillGradientControlBar, &VKGradientFillEditor::gradientApplied, this, [this] {
        if (VRFill *f = selected<VRFill>()) {
            const bool radial =
                f->gradient() && f->gradient()->gradientType() == VRGradient::Radial;
            mFillGradientMultiplierLabel->setVisible(radial);
            mFillGradientMultiplier->setVisible(radial);
        }
    });
    connect(mFillGradientAddButton, &QPushButton::clicked, this,
            [this] { fillAddGradientAction(); });
    connect(mFillGradientRemoveButton, &QPushButton::clicked, this,
            [this] { fillRemoveGradientAction(); });
    number(mFillGradientAngle, setOnSelected<VRFill>(&VRFill::setGradientManualAngleInDegrees));
    number(mFillGradientMultiplier, setOnSelected<VRFill>(&VRFill::setGradientMultiplier));
    check(mFillGradientRelativeToObject, setOnSelected<VRFill>(&VRFill::setTracksObjectAngle));
    connect(m_fillPatternPasteButton, &QPushButton::clicked, this,
            [this] { fillPatternPasteImageAction(); });
    // The pattern's file button shares imageFileButtonAction. That action picks its target by kind
    // in loadImageFile, where an image adornment or a path decorator comes before a fill.
    connect(m_fillPatternFileButton, &QPushButton::clicked, this,
            [this] { imageFileButtonAction(); });
    number(mFillZZLength, setOnSelected<VRZigZagFill>(&VRZigZagFill::setWavelength));
    number(mFillZZAmp, setOnSelected<VRZigZagFill>(&VRZigZagFill::setAmplitude));
    number(mFillZZSpread, setOnSelected<VRZigZagFill>(&VRZigZagFill::setSpread));

    // Shadow.
    number(mShadowAngleSlider,
           [this](double v) { applyShadowChange([v](VRShadow &s) { s.setAngleInDegrees(v); }); });
    number(mShadowDistanceSlider,
           [this](double v) { applyShadowChange([v](VRShadow &s) { s.setDistance(v); }); });
    number(mShadowBlurRadiusSlider,
           [this](double v) { applyShadowChange([v](VRShadow &s) { s.setShadowBlurRadius(v); }); });
    well(mShadowColourWell,
         [this](const QColor &c) { applyShadowChange([c](VRShadow &s) { s.setShadowColor(c); }); });

    // Image.
    connect(m_imageFileButton, &QPushButton::clicked, this, [this] { imageFileButtonAction(); });
    // editingFinished fires on Return or loss of focus; the text is then read from the field.
    connect(mImageIdentifierTextField, &QLineEdit::editingFinished, this, [this] {
        if (auto *i = selected<VRImageAdornment>())
            i->setImageIdentifier(mImageIdentifierTextField->text());
    });
    number(mImageOpacitySlider, setOnSelected<VRImageAdornment>(&VRImageAdornment::setOpacity));
    number(mImageScaleSlider, setOnSelected<VRImageAdornment>(&VRImageAdornment::setScale));
    number(mImageAngleSlider,
           setOnSelected<VRImageAdornment>(&VRImageAdornment::setAngleInDegrees));
    menu(mImageFittingPopUpMenu,
         setOnSelected<VRImageAdornment>(&VRImageAdornment::setFittingOption));
    check(mImageClipToPathCheckbox,
          setOnSelected<VRImageAdornment>(&VRImageAdornment::setClipping));

    // Effect.
    connect(mCIFilterPopUpMenu, &QComboBox::activated, this, [this](int index) {
        if (auto *e = selected<VRCIFilterRastGroup>())
            e->setFilter(mCIFilterPopUpMenu->itemData(index).toString());
    });
    check(mCIFilterClipToPathCheckbox,
          setOnSelected<VRCIFilterRastGroup>(&VRCIFilterRastGroup::setClipping));

    // Text.
    connect(mTextLabelTextField, &QLineEdit::editingFinished, this, [this] {
        if (auto *t = selected<VRTextAdornment>())
            t->setLabel(mTextLabelTextField->text());
    });
    menu(mTextLayoutPopUpButton, setOnSelected<VRTextAdornment>(&VRTextAdornment::setLayoutMode));
    menu(mTextAlignmentPopUpButton, setOnSelected<VRTextAdornment>(&VRTextAdornment::setAlignment));
    menu(mTextLabelPlacementPopUpButton,
         setOnSelected<VRTextAdornment>(&VRTextAdornment::setVerticalAlignment));
    check(mTextWrapLinesCheckbox, setOnSelected<VRTextAdornment>(&VRTextAdornment::setWrapsLines));
    check(mTextClipToPathCheckbox, setOnSelected<VRTextAdornment>(&VRTextAdornment::setClipping));
    check(mTextRelativeAngleCheckbox,
          setOnSelected<VRTextAdornment>(&VRTextAdornment::setAppliesObjectAngle));
    number(mTextAngleSlider, setOnSelected<VRTextAdornment>(&VRTextAdornment::setAngleInDegrees));
    number(mFlowedTextInsetSlider,
           setOnSelected<VRTextAdornment>(&VRTextAdornment::setFlowedTextPathInset));
    well(mTextColourWell, setOnSelected<VRTextAdornment>(&VRTextAdornment::setColour));
    connect(m_textFontButton, &QPushButton::clicked, this, [this] { textFontButtonAction(); });

    // Hatch.
    well(mHatchColourWell, setOnSelected<VRHatching>(&VRHatching::setColour));
    number(mHatchSpacing, setOnSelected<VRHatching>(&VRHatching::setSpacing));
    number(mHatchLineWidth, setOnSelected<VRHatching>(&VRHatching::setWidth));
    number(mHatchAngle, setOnSelected<VRHatching>(&VRHatching::setAngleInDegrees));
    number(mHatchLeadIn, setOnSelected<VRHatching>(&VRHatching::setLeadIn));
    menu(mHatchLineCapButton, setOnSelected<VRHatching>(&VRHatching::setLineCapStyle));
    check(mHatchRelativeAngleCheckbox,
          setOnSelected<VRHatching>(&VRHatching::setAngleIsRelativeToObject));
    connect(mHatchDashPopUpButton, &QComboBox::activated, this,
            [this](int index) { hatchDashMenuAction(index); });

    // Path decorator and fill pattern.
    number(mPDInterval, setOnSelected<VRPathDecorator>(&VRPathDecorator::setInterval));
    number(mPDScale, setOnSelected<VRPathDecorator>(&VRPathDecorator::setScale));
    check(mPDNormalToPathCheckbox,
          setOnSelected<VRPathDecorator>(&VRPathDecorator::setNormalToPath));
    number(mPDLeader, setOnSelected<VRPathDecorator>(&VRPathDecorator::setLeaderDistance));
    number(mPDRampProportion,
           setOnSelected<VRPathDecorator>(&VRPathDecorator::setLeadInAndOutLengthProportion));
    // Only the vertical offset is edited; the width is always written as 0.
    number(mPDPatAltOffset, [this](double v) {
        if (auto *p = selected<VRFillPattern>())
            p->setPatternAlternateOffset(QSizeF(0, v));
    });
    number(mPDAngle, setOnSelected<VRFillPattern>(&VRFillPattern::setAngleInDegrees));
    check(mPDRelativeAngleCheckbox,
          setOnSelected<VRFillPattern>(&VRFillPattern::setAngleIsRelativeToObject));
    number(mMotifAngle, setOnSelected<VRFillPattern>(&VRFillPattern::setMotifAngleInDegrees));
    check(mMotifRelativeAngleCheckbox,
          setOnSelected<VRFillPattern>(&VRFillPattern::setMotifAngleIsRelativeToPattern));

    // Blend.
    menu(mBlendModePopUpButton,
         setOnSelected<VRQuartzBlendRastGroup>(&VRQuartzBlendRastGroup::setBlendMode));
    number(mBlendGroupAlphaSlider,
           setOnSelected<VRQuartzBlendRastGroup>(&VRQuartzBlendRastGroup::setAlpha));
}

// Installs the default gradient on the selected fill.
void VKStyleInspector::fillAddGradientAction()
{
    VRFill *fill = selected<VRFill>();
    if (!fill)
        return;
    // While the flag is set, updateSettingsForFill leaves the gradient control bar alone. The flag
    // is cleared before the refresh at the end, so that refresh does rebind the bar to this fill.
    mIsChangingGradient = true;
    fill->setGradient(VRGradient::defaultGradient());
    mIsChangingGradient = false;
    updateSettingsForFill(fill);
}

void VKStyleInspector::fillRemoveGradientAction()
{
    // Unlike adding a gradient, this triggers no explicit refresh.
    if (VRFill *fill = selected<VRFill>())
        fill->setGradient(nullptr);
}

// Returns a null image when the clipboard holds no data or no image; callers test isNull.
QImage VKStyleInspector::imageFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return {};
    return qvariant_cast<QImage>(data->imageData());
}

void VKStyleInspector::fillPatternPasteImageAction()
{
    VRFill *fill = selected<VRFill>();
    const QImage image = imageFromClipboard();
    // A beep, with no change, when no fill is selected or the clipboard has no image.
    if (!fill || image.isNull()) {
        QApplication::beep();
        return;
    }
    fill->setPatternImage(image);
    // Only the fill's paste updates a preview here.
    showImage(mFillPatternImagePreview, image);
}

void VKStyleInspector::pathDecoratorPasteObjectAction()
{
    auto *decorator = selected<VRPathDecorator>();
    const QImage image = imageFromClipboard();
    if (!decorator || image.isNull()) {
        QApplication::beep();
        return;
    }
    // Replaces the decorator's picture with the pasted image.
    decorator->setImage(image);
}

void VKStyleInspector::blendGroupImagePasteAction()
{
    auto *blend = selected<VRQuartzBlendRastGroup>();
    const QImage image = imageFromClipboard();
    if (!blend || image.isNull()) {
        QApplication::beep();
        return;
    }
    // The pasted image becomes the blend group's mask.
    blend->setMaskImage(image);
}

// Returns whether the picture was read and installed. On failure, message, when not null, receives
// the reason for display.
bool VKStyleInspector::loadImageFile(const QString &path, QString *message)
{
    QImageReader reader(path);
    // Pictures beyond this many pixels are refused rather than filling the memory.
    reader.setAllocationLimit(256);
    // A failed read, including one refused by the limit above, returns false with the reader's
    // error text.
    const QImage image = reader.read();
    if (image.isNull()) {
        if (message)
            *message =
                tr("\"%1\" could not be read as a picture: %2.").arg(path, reader.errorString());
        return false;
    }
    // The first selected kind that matches takes the image: image adornment, then path decorator,
    // then fill pattern.
    if (auto *i = selected<VRImageAdornment>()) {
        i->setImage(image);
        return true;
    }
    if (auto *d = selected<VRPathDecorator>()) {
        d->setImage(image);
        return true;
    }
    if (VRFill *f = selected<VRFill>()) {
        f->setPatternImage(image);
        showImage(mFillPatternImagePreview, image);
        return true;
    }
    // The picture was readable, but no selected kind accepts it.
    if (message)
        *message = tr("The selected component takes no picture.");
    return false;
}

void VKStyleInspector::imageFileButtonAction()
{
    const QString path = QFileDialog::getOpenFileName(
        mainView()->window(), tr("Choose a Picture"), QString(),
        tr("Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.svg *.webp)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString message;
    if (!loadImageFile(path, &message))
        QMessageBox::warning(mainView()->window(), tr("Picture Not Loaded"), message);
}

void VKStyleInspector::textFontButtonAction()
{
    auto *text = selected<VRTextAdornment>();
    if (!text)
        return;
    // The dialog is built once, on first use, and reused. With NoButtons it has no OK/Cancel; each
    // change in the dialog reaches the text at once through currentFontChanged.
    if (!m_fontDialog) {
        m_fontDialog = new QFontDialog(mainView()->window());
        m_fontDialog->setObjectName(QStringLiteral("styleFontDialog"));
        m_fontDialog->setWindowTitle(tr("Font"));
        m_fontDialog->setOption(QFontDialog::NoButtons, true);
        connect(m_fontDialog, &QFontDialog::currentFontChanged, this,
                [this](const QFont &font) { textChangeFontAction(font); });
    }
    // Signals are blocked while the text's own font is loaded, so that loading does not echo back
    // through textChangeFontAction.
    m_fontDialog->blockSignals(true);
    m_fontDialog->setCurrentFont(text->font());
    m_fontDialog->blockSignals(false);
    m_fontDialog->show();
    m_fontDialog->raise();
}

void VKStyleInspector::textChangeFontAction(const QFont &font)
{
    auto *text = selected<VRTextAdornment>();
    if (!text)
        return;
    text->setFont(font);
    // The whole selection is redisplayed after the font change.
    redisplayContentForSelection(selectedObjectForCurrentTarget());
}

// ---- dash editor -----------------------------------------------------------------------------

void VKStyleInspector::openDashEditor()
{
    // A stroke takes precedence over a hatching. The current dash is kept for a cancel, and the
    // target is held weakly, as dashDidChange and sheetDidEnd lock it before use.
    VRRendererRef renderer = selectedRenderer();
    auto *stroke = selected<VRStroke>();
    auto *hatch = selected<VRHatching>();
    if (!stroke && !hatch)
        return;
    const VRDashRef dash = stroke ? stroke->dash() : hatch->dash();
    mSavedDash = dash;
    m_dashTarget = renderer;
    // The editor works on a copy, or a default dash when there is none. The renderer's dash
    // changes only through dashDidChange. A hatch passes 0 for the line join.
    mDashEditController->setDash(dash ? dash->copy() : VRStrokeDash::defaultDash());
    mDashEditController->setLineWidth(stroke ? stroke->width() : hatch->width());
    mDashEditController->setLineCapStyle(stroke ? stroke->lineCapStyle() : hatch->lineCapStyle());
    mDashEditController->setLineJoinStyle(stroke ? stroke->lineJoinStyle() : 0);
    mDashEditController->setLineColour(stroke ? stroke->colour() : hatch->colour());
    mDashEditController->openDashEditorInParentWindow(mainView());
}

namespace {
// A null renderer, or one that is neither a stroke nor a hatching, is left unchanged.
void setDashOf(VRRasterizer *renderer, const VRDashRef &dash)
{
    if (!renderer)
        return;
    if (renderer->isKindOf<VRStroke>())
        static_cast<VRStroke *>(renderer)->setDash(dash);
    else if (renderer->isKindOf<VRHatching>())
        static_cast<VRHatching *>(renderer)->setDash(dash);
}
} // namespace

void VKStyleInspector::dashDidChange(VKDashEditor *editor)
{
    const VRRendererRef target = m_dashTarget.lock();
    // If the renderer is gone, or the editor has no dash, the edit is dropped.
    if (!editor || !target || !editor->dash())
        return;
    // A copy each time: the renderer sees a new dash and redraws.
    setDashOf(target.get(), editor->dash()->copy());
}

// Ignores sheets other than the dash editor.
void VKStyleInspector::sheetDidEnd(VKDashEditor *editor, int returnCode)
{
    if (editor != mDashEditController)
        return;
    const VRRendererRef target = m_dashTarget.lock();
    if (target) {
        // OK installs a copy of the edited dash. Any other code restores the saved dash; a null
        // saved dash puts the renderer back to having none.
        if (returnCode == VKDashEditor::kOK && editor->dash())
            setDashOf(target.get(), editor->dash()->copy());
        else
            setDashOf(target.get(), mSavedDash);
    }
    // Clearing both ends the edit, so later dashDidChange calls find no target.
    mSavedDash.reset();
    m_dashTarget.reset();
    // Reselects the pane matching whatever renderer is selected now.
    if (VRRendererRef selected = selectedRenderer())
        selectTabPaneForObject(selected.get());
}
