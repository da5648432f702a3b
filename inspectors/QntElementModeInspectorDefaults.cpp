// QntElementModeInspector: the element style dictionary, saving, applying and resetting element
// defaults, defaults for shapes added from the palette, and copied styles.
#include "inspectors/QntElementModeInspector.h"

#include "inspectors/QntButtonCell.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntDoubleSlider.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntImageShape.h"
#include "framework/model/QntText.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/undo/VRUndoRegistrationOff.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRViewController.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QDebug>
#include <QPointer>

#include <cmath>

// These are the user-defaults keys for stored element and image-shape defaults, and the keys of
// the style dictionaries built and read below.
QNT_SELF_NAMED_STRING(kQntCustomNotationDefaultElement);
QNT_SELF_NAMED_STRING(kQntDefaultImageShape);
QNT_SELF_NAMED_STRING(kQntDefaultImageShapeShowContour);
QNT_SELF_NAMED_STRING(kQntDefaultImageShapeContourType);
QNT_SELF_NAMED_STRING(kQntDefaultImageShapeContourColor);
QNT_SELF_NAMED_STRING(kQntDefaultImageShapeContourWidth);
QNT_SELF_NAMED_STRING(kQntDefaultImageShapeRectangleContourRadius);
QNT_SELF_NAMED_STRING(kQntNotationElementColorScheme);
QNT_SELF_NAMED_STRING(kQntNotationElementTextFont);
QNT_SELF_NAMED_STRING(kQntNotationElementTextFontSize);
QNT_SELF_NAMED_STRING(kQntNotationElementTextFontColor);
QNT_SELF_NAMED_STRING(kQntNotationElementTextAlignment);
QNT_SELF_NAMED_STRING(kQntNotationElementPaddingTopBottom);
QNT_SELF_NAMED_STRING(kQntNotationElementPaddingLeftRight);
QNT_SELF_NAMED_STRING(kQntNotationElementTextAngle);

std::optional<QVariantMap> QntElementModeInspector::styleForContextObject()
{
    return styleOfObject(_contextObject);
}

// Reads an element's style into a dictionary by filling the inspector's toolbars from that object
// alone and reading the controls back. It returns nullopt for a null object or a non-element. Undo
// registration is off while the toolbars are filled, so reading records no undo steps. The context
// object and target limit are swapped in for the read and restored at the end.
std::optional<QVariantMap> QntElementModeInspector::styleOfObject(const VRObjectRef &object)
{
    if (!object || !object->isKindOf<QntElement>())
        return std::nullopt;
    const VRUndoRegistrationOff off(object->undoManager());
    const VRObjectRef previous = _contextObject;
    const bool limited = limitSelectedObjectForCurrentTargetToContextObject();
    _contextObject = object;
    // The toolbars are read from the object alone, whatever else is selected.
    setLimitSelectedObjectForCurrentTargetToContextObject(true);
    QVariantMap d;
    if (object->isKindOf<QntImageShape>()) {
        populateImageShapeStyleToolbar();
        const ImageControls &c = imageControls();
        // The contour type is the tag of the last bordered type button, or 0 when none is
        // bordered.
        int type = 0;
        for (int tag = 0; tag < 3; ++tag)
            if (c.contourType[tag]->isBordered())
                type = tag;
        // Show-contour is stored as 1 or 0, and the colour as archived data, the same form
        // defaultsForImageShape uses.
        d = {
            {kQntDefaultImageShapeShowContour, c.showContour->isChecked() ? 1 : 0},
            {kQntDefaultImageShapeContourType, type},
            {kQntDefaultImageShapeContourColor,
             KeyedArchiver::archivedDataWithColor(c.contourColorWell->color())},
            {kQntDefaultImageShapeContourWidth, c.contourWidthSlider->doubleValue()},
            {kQntDefaultImageShapeRectangleContourRadius, c.cornerRadiusSlider->doubleValue()},
        };
    } else {
        auto *element = static_cast<QntElement *>(object.get());
        if (isCustomizableNotation()) {
            populateSimpleStyleToolbar();
            d = simpleStyleDictionaryFromControls();
            // The controls of the parts that the element's fill kind does not use hold whatever
            // they last showed; the dictionary gives those parts their built-in values, so that
            // two elements that look the same have the same style.
            const QVariantMap builtIn = defaultsForElement();
            QStringList unused;
            // For example, with a flat fill, colour 2, colour 3, gradient position and gradient
            // angle are replaced by the built-in gray, blue, 0.5 and 0.0. Colour 1 and opacity
            // keep the controls' values.
            switch (d.value(kQntCustomNotationElementBackgroundFill).toInt()) {
            case kFlatFill:
                unused = {kQntCustomNotationElementBackgroundColor2,
                          kQntCustomNotationElementBackgroundColor3,
                          kQntCustomNotationElementBackgroundGradientPosition,
                          kQntCustomNotationElementBackgroundGradientAngle};
                break;
            case kLinearTwoColourFill:
                unused = {kQntCustomNotationElementBackgroundColor2,
                          kQntCustomNotationElementBackgroundGradientPosition,
                          kQntCustomNotationElementBackgroundOpacity};
                break;
            case kLinearThreeColourFill:
                unused = {kQntCustomNotationElementBackgroundOpacity};
                break;
            // Any other fill value gets the same treatment as the first kind, except that colour 3
            // is kept and opacity is replaced.
            default:
                unused = {kQntCustomNotationElementBackgroundColor2,
                          kQntCustomNotationElementBackgroundGradientPosition,
                          kQntCustomNotationElementBackgroundGradientAngle,
                          kQntCustomNotationElementBackgroundOpacity};
                break;
            }
            for (const QString &key : unused)
                d.insert(key, builtIn.value(key));
        } else {
            // In a notation that is not customizable, only the scheme id stands for the element's
            // colours.
            d.insert(kQntNotationElementColorScheme, qint64(element->colorSchemeId()));
        }
        // Font, size, colour, alignment and angle are stored only for an element that has text.
        // Padding is stored for every element.
        if (const QntTextShape *text = element->text()) {
            d.insert(kQntNotationElementTextFont,
                     KeyedArchiver::archivedDataWithFont(text->font()));
            // Kept as a real number, so that a size of 13.5 comes back as 13.5.
            d.insert(kQntNotationElementTextFontSize, text->fontSize());
            d.insert(kQntNotationElementTextFontColor,
                     KeyedArchiver::archivedDataWithColor(text->textColour()));
            d.insert(kQntNotationElementTextAlignment, qint64(text->alignment()));
            d.insert(kQntNotationElementTextAngle, text->textAngle());
        }
        d.insert(kQntNotationElementPaddingTopBottom, element->paddingTopBottom());
        d.insert(kQntNotationElementPaddingLeftRight, element->paddingLeftRight());
    }
    // Restores the caller's target limit and context object, so reading a style leaves the
    // inspector as it found it.
    setLimitSelectedObjectForCurrentTargetToContextObject(limited);
    _contextObject = previous;
    return d;
}

// Gives the built-in look of an element in a customizable notation. Its colours are archived as
// the style dictionaries store them, and the same map fills unused fill parts in styleOfObject.
QVariantMap QntElementModeInspector::defaultsForElement()
{
    const auto colour = [](Qt::GlobalColor c) {
        return QVariant(KeyedArchiver::archivedDataWithColor(QColor(c)));
    };
    return {
        {kQntCustomNotationElementContourColor, colour(Qt::gray)},
        {kQntCustomNotationElementContouWidth, 3.0},
        {kQntCustomNotationElementContourOpacity, 1.0},
        {kQntCustomNotationElementContourShadow, 0},
        {kQntCustomNotationElementBackgroundFill, 0},
        {kQntCustomNotationElementBackgroundColor1, colour(Qt::black)},
        {kQntCustomNotationElementBackgroundColor2, colour(Qt::gray)},
        {kQntCustomNotationElementBackgroundColor3, colour(Qt::blue)},
        {kQntCustomNotationElementBackgroundOpacity, 0.0},
        {kQntCustomNotationElementBackgroundGradientPosition, 0.5},
        {kQntCustomNotationElementBackgroundGradientAngle, 0.0},
        {kQntCustomNotationElementLineType, 0},
    };
}

// Gives the built-in image-shape look: contour hidden, type 0, gray, width 0 and corner radius 16.
QVariantMap QntElementModeInspector::defaultsForImageShape()
{
    return {
        {kQntDefaultImageShapeShowContour, 0},
        {kQntDefaultImageShapeContourType, 0},
        {kQntDefaultImageShapeContourColor, KeyedArchiver::archivedDataWithColor(QColor(Qt::gray))},
        {kQntDefaultImageShapeContourWidth, 0.0},
        {kQntDefaultImageShapeRectangleContourRadius, 16.0},
    };
}

// The user-defaults key of the object's kind of stored defaults; empty when it has none.
static QString defaultsKeyFor(const VRObjectRef &object, bool customizable)
{
    if (!object)
        return {};
    if (object->isKindOf<QntImageShape>())
        return kQntDefaultImageShape;
    // An element of a notation that is not customizable has no stored defaults, so saving,
    // applying and resetting skip it.
    if (object->isKindOf<QntElement>() && customizable)
        return kQntCustomNotationDefaultElement;
    return {};
}

// Stores the context object's style under its kind's key, replacing anything stored there before.
// Nothing is stored for an object without a key or a style.
void QntElementModeInspector::saveDefaultsForContextObject()
{
    const QString key = defaultsKeyFor(_contextObject, isCustomizableNotation());
    if (key.isEmpty())
        return;
    if (const std::optional<QVariantMap> style = styleForContextObject())
        UserDefaults::standardUserDefaults().setObject(*style, key);
}

void QntElementModeInspector::applyDefaultsToContextObject()
{
    applyDefaultsToObject(_contextObject);
}

// The object becomes the context object even when it has no key. Nothing is applied when no
// defaults are stored under the key.
void QntElementModeInspector::applyDefaultsToObject(const VRObjectRef &object)
{
    if (!object)
        return;
    _contextObject = object;
    const QString key = defaultsKeyFor(object, isCustomizableNotation());
    if (key.isEmpty())
        return;
    if (const std::optional<QVariantMap> stored = storedDefaults(key))
        applyDefaults(*stored, object);
}

// Removes the stored defaults of the context object's kind, then resets the context object itself
// to the built-in look.
void QntElementModeInspector::resetDefaultsContextObject()
{
    const QString key = defaultsKeyFor(_contextObject, isCustomizableNotation());
    if (key.isEmpty())
        return;
    UserDefaults::standardUserDefaults().removeObjectForKey(key);
    resetToBuiltInLook(tr("Reset Defaults"));
}

// Resets only the context object; the stored defaults stay.
void QntElementModeInspector::resetDefaultsForCurrentOnlyContextObject()
{
    resetToBuiltInLook(tr("Reset This Only"));
}

// Tables are never reset. For an element of a notation that is not customizable, only the undo
// group is opened and closed.
void QntElementModeInspector::resetToBuiltInLook(const QString &stepName)
{
    const VRObjectRef object = _contextObject;
    if (!object || object->isKindOf<QntElementTable>())
        return;
    // Straight through the toolbar controls, onto the current targets: each control records its
    // own change, as when the user sets it. Together they are one step named after the reset.
    VRUndoManager *undo = object->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    if (object->isKindOf<QntImageShape>()) {
        populateImageShapeStyleToolbar();
        applyDefaultsToImageShape(defaultsForImageShape());
    } else if (object->isKindOf<QntElement>() && isCustomizableNotation()) {
        populateSimpleStyleToolbar();
        applyDefaultsToSimpleElement(std::optional<QVariantMap>(defaultsForElement()));
    }
    if (undo) {
        undo->setActionName(stepName);
        undo->endUndoGrouping();
    }
}

// Handles the defaults menu of the two style pop-ups. Tag 0 saves, 1 resets the stored defaults, 2
// resets only this object and 3 applies the stored defaults. Any other pop-up view or tag does
// nothing.
void QntElementModeInspector::saveAsDefaults(int tag, QWidget *popUpView)
{
    const bool simpleStyle = popUpView && popUpView == _viewSimpleStyle.data();
    const bool imageShape = popUpView && popUpView == _viewImageShapeStyleHorizontal.data();
    if (!simpleStyle && !imageShape)
        return;
    switch (tag) {
    case 0:
        // From the simple-style toolbar only an element of a customizable notation is saved.
        if (imageShape || isCustomizableNotation())
            saveDefaultsForContextObject();
        break;
    case 1: resetDefaultsContextObject(); break;
    case 2: resetDefaultsForCurrentOnlyContextObject(); break;
    case 3: applyDefaultsToContextObject(); break;
    default: break;
    }
}

// Applies a style dictionary to one element as a single undo step. The old style is read first and
// registered as the inverse, so undo calls applyDefaults with it, and that call registers the redo
// in turn. Tables and non-elements are ignored.
void QntElementModeInspector::applyDefaults(const QVariantMap &dictionary,
                                            const VRObjectRef &element)
{
    if (!element || !element->isKindOf<QntElement>() || element->isKindOf<QntElementTable>())
        return;
    setLimitSelectedObjectForCurrentTargetToContextObject(true);
    _contextObject = element;
    // Without a readable old style there is nothing to undo to, so nothing is applied.
    const std::optional<QVariantMap> before = styleForContextObject();
    if (!before) {
        setLimitSelectedObjectForCurrentTargetToContextObject(false);
        return;
    }
    VRUndoManager *undo = element->undoManager();
    if (undo) {
        // Coalescing is off only while the inverse is registered, so it stays a step of its own.
        // It is turned back on only if it was on before.
        const bool coalescing = undo->isUndoTaskCoalescingEnabled();
        undo->disableUndoTaskCoalescing();
        // The QPointer makes the undo closure do nothing once the inspector is gone.
        const QPointer<QntElementModeInspector> self(this);
        undo->registerUndo(this, "applyDefaults:toElement:", [self, style = *before, element] {
            if (self)
                self->applyDefaults(style, element);
        });
        if (coalescing)
            undo->enableUndoTaskCoalescing();
    }
    {
        // While the style is written, the control actions and setters register no undo steps of
        // their own; the inverse above covers them all.
        const VRUndoRegistrationOff off(undo);
        auto *target = static_cast<QntElement *>(element.get());
        const bool image = element->isKindOf<QntImageShape>();
        if (image) {
            populateImageShapeStyleToolbar();
            applyDefaultsToImageShape(dictionary);
        } else {
            // The simple-style controls are driven only in a customizable notation. The scheme
            // step runs in every case and acts only when the dictionary carries a scheme.
            if (isCustomizableNotation()) {
                populateSimpleStyleToolbar();
                applyDefaultsToSimpleElement(std::optional<QVariantMap>(dictionary));
            }
            applyDefaultsToElement(dictionary);
        }
        if (QntTextShape *text = target->text()) {
            // Font and font colour are set only when the key is present and its archived data
            // unarchives.
            if (dictionary.contains(kQntNotationElementTextFont)) {
                if (const std::optional<QFont> font = KeyedArchiver::unarchiveFont(
                        dictionary.value(kQntNotationElementTextFont).toByteArray()))
                    text->setFont(*font);
            }
            if (dictionary.contains(kQntNotationElementTextFontColor)) {
                if (const std::optional<QColor> colour = KeyedArchiver::unarchiveColor(
                        dictionary.value(kQntNotationElementTextFontColor).toByteArray()))
                    text->setTextColour(*colour);
            }
            // The font size is applied only when finite and in (0, 1000]. For example, 13.5 is
            // set, while 0 or 2000 is ignored.
            if (const std::optional<double> size =
                    finiteNumber(dictionary, kQntNotationElementTextFontSize);
                size && *size > 0 && *size <= 1000)
                text->setFontSize(*size);
            if (dictionary.contains(kQntNotationElementTextAlignment)) {
                // A missing or non-whole alignment becomes -1, and only 0 to 3 is applied.
                const long long alignment =
                    wholeNumber(dictionary, kQntNotationElementTextAlignment).value_or(-1);
                if (alignment >= 0 && alignment <= 3)
                    text->setAlignment(int(alignment));
            }
        }
        // A padding is applied only when finite and not negative.
        if (const std::optional<double> padding =
                finiteNumber(dictionary, kQntNotationElementPaddingLeftRight);
            padding && *padding >= 0)
            target->setPaddingLeftRight(*padding);
        if (const std::optional<double> padding =
                finiteNumber(dictionary, kQntNotationElementPaddingTopBottom);
            padding && *padding >= 0)
            target->setPaddingTopBottom(*padding);
        if (QntTextShape *text = target->text()) {
            if (const std::optional<double> angle =
                    finiteNumber(dictionary, kQntNotationElementTextAngle))
                text->setTextAngle(*angle);
        }
        // Font, padding and angle can change the element's size, so cached bounds are dropped
        // before the redraw.
        target->invalidateBoundsCache();
        target->notifyVisualChange();
    }
    setLimitSelectedObjectForCurrentTargetToContextObject(false);
}

void QntElementModeInspector::applyDefaultsToElement(const QVariantMap &dictionary)
{
    // Only a dictionary that carries a scheme changes it: the simple-style dictionaries of
    // customizable notations have none, and scheme 0 would undo the look just applied.
    const std::shared_ptr<QntElement> element = contextElement();
    if (!element || !dictionary.contains(kQntNotationElementColorScheme))
        return;
    // A negative or non-whole scheme value becomes -1 and leaves the scheme as it is.
    const long long scheme = wholeNumber(dictionary, kQntNotationElementColorScheme).value_or(-1);
    if (scheme >= 0)
        element->replaceColorScheme(scheme);
}

// Drives the image-shape toolbar controls and calls each one's action, so every change goes the
// way a user edit would. Show-contour is set first because the contour settings are applied only
// when it is on.
void QntElementModeInspector::applyDefaultsToImageShape(const QVariantMap &dictionary)
{
    const ImageControls &c = imageControls();
    c.showContour->setChecked(wholeNumber(dictionary, kQntDefaultImageShapeShowContour).value_or(0)
                              == 1);
    imageShowContourAction();
    // When the contour stays hidden, the type comes from the buttons as they are, which decides
    // whether the radius is applied.
    int type = 0;
    for (int tag = 0; tag < 3; ++tag)
        if (c.contourType[tag]->isBordered())
            type = tag;
    if (c.showContour->isChecked()) {
        const long long stored =
            wholeNumber(dictionary, kQntDefaultImageShapeContourType).value_or(0);
        // A stored type outside 0 to 2 becomes 0.
        type = stored >= 0 && stored < 3 ? int(stored) : 0;
        imageContourTypeAction(type);
        const std::optional<QColor> colour = KeyedArchiver::unarchiveColor(
            dictionary.value(kQntDefaultImageShapeContourColor).toByteArray());
        c.contourColorWell->setColor(colour ? *colour : QColor(Qt::gray));
        imageContourColorAction();
        const double width =
            std::max(0.0, finiteNumber(dictionary, kQntDefaultImageShapeContourWidth).value_or(0));
        // The slider's maximum is raised to fit a larger stored width. For example, maximum 10 and
        // width 14 give maximum 14, so 14 is not clipped.
        c.contourWidthSlider->setMaxValue(std::max(c.contourWidthSlider->maxValue(), width));
        c.contourWidthSlider->setDoubleValue(width);
        showLength(c.contourWidthSlider, c.contourWidthTextbox, c.contourWidthTextboxLabel);
        imageContourWidthAction();
    }
    // The corner radius is applied only when the contour type is 0.
    if (type == 0) {
        const double radius = std::max(
            0.0, finiteNumber(dictionary, kQntDefaultImageShapeRectangleContourRadius).value_or(0));
        c.cornerRadiusSlider->setMaxValue(std::max(c.cornerRadiusSlider->maxValue(), radius));
        c.cornerRadiusSlider->setDoubleValue(radius);
        showLength(c.cornerRadiusSlider, c.cornerRadiusTextbox, c.cornerRadiusTextboxLabel);
        imageRectangleCornerRaduisAction();
    }
}

// Styles a shape just added from the palette, and only when the apply-defaults user setting is on.
// The notified object, if any, becomes the selection, and the single selected element gets its
// kind's stored defaults. Text elements are skipped.
void QntElementModeInspector::applyDefaults(const Notification &notification)
{
    if (!UserDefaults::standardUserDefaults().boolForKey(QntApplyDefaultsKey))
        return;
    VRObjectDrawingLayer *layer = activeObjectLayer();
    if (!layer)
        return;
    if (const VRObjectRef named = notifiedObject(notification))
        layer->exchangeSelectionWithObjectsFromArray({named});
    const VRObjectRef single = layer->singleSelection();
    if (!single || !single->isKindOf<QntElement>())
        return;
    auto *element = static_cast<QntElement *>(single.get());
    element->setupAfterDraggingFromPalette();
    // The new shape takes its defaults as part of being added: undoing the addition removes it,
    // and redoing it brings it back as styled.
    const VRUndoRegistrationOff off(single->undoManager());
    if (single->isKindOf<QntImageShape>()) {
        if (const std::optional<QVariantMap> stored = storedDefaults(kQntDefaultImageShape))
            applyDefaults(*stored, single);
    } else if (!single->isKindOf<QntText>() && isCustomizableNotation()) {
        // The stored element look belongs to customizable notations; elsewhere new shapes keep
        // their notation's colour scheme.
        if (const std::optional<QVariantMap> stored =
                storedDefaults(kQntCustomNotationDefaultElement))
            applyDefaults(*stored, single);
    }
    // The highlight notification is posted whether or not any defaults were found.
    NotificationCenter::defaultCenter().post(kQntHighlightChangedNotification, nullptr, {});
}

void QntElementModeInspector::styleShouldBeAppliedToSelection(const QVariantMap &style)
{
    // A copied style is applied only to an element in the selection, through the same undoable
    // path as defaults.
    const VRObjectRef single = copiedStyleTargetInSelection();
    if (single && single->isKindOf<QntElement>())
        applyDefaults(style, single);
}

void QntElementModeInspector::styleShouldBeAppliedNotification(const Notification &notification)
{
    const QVariant style = notification.userInfo.value(QStringLiteral("style"));
    // Only a non-empty map under "style" is applied.
    if (style.typeId() != QMetaType::QVariantMap || style.toMap().isEmpty())
        return;
    styleShouldBeAppliedToSelection(style.toMap());
}

void QntElementModeInspector::saveAsDefaultsNotification(const Notification &notification)
{
    // Each of these handlers makes the notified object the context object before acting. A null
    // object has no defaults key, so the action does nothing.
    _contextObject = notifiedObject(notification);
    saveDefaultsForContextObject();
}

void QntElementModeInspector::applyDefaultsNotification(const Notification &notification)
{
    _contextObject = notifiedObject(notification);
    applyDefaultsToContextObject();
}

void QntElementModeInspector::resetDefaultsNotification(const Notification &notification)
{
    _contextObject = notifiedObject(notification);
    resetDefaultsContextObject();
}

void QntElementModeInspector::resetDefaultsForCurrentOnlyNotification(
    const Notification &notification)
{
    _contextObject = notifiedObject(notification);
    resetDefaultsForCurrentOnlyContextObject();
}

// Every element can copy its style except connectors.
bool QntElementModeInspector::copiesStyleOf(const VRObjectRef &object) const
{
    return object && object->isKindOf<QntElement>() && !object->isKindOf<QntConnector>();
}
