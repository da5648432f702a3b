// QntConnectorModeInspector: connector defaults (notation connectors, custom connectors, element
// arrows), applying a connector style as one undoable step, style snapshots for undo and style
// copying, and the styling of a connector the user has just drawn.
#include "connectors/QntConnectorModeInspector.h"

#include "inspectors/QntButtonCell.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntElementModeInspector.h"
#include "inspectors/QntTextFieldCell.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/VRDrawing.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/QntConnectorAdornmentBuilder.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/undo/VRUndoRegistrationOff.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRViewController.h"
#include "platform/DelayedPerform.h"
#include "platform/KeyedArchiver.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>

#include <cmath>

// Reads, stores and applies connector styles for three families picked by familyOf: connectors of
// a notation, custom connectors of a customizable notation, and element arrows. styleOfObject
// builds a style dictionary by filling the family's toolbar and reading its controls, then adding
// the label fields. saveDefaultsForContextObject keeps only the family's keys of that dictionary
// and stores them under a per-family user-defaults key. applyDefaults plays a dictionary back
// through the toolbar controls with undo registration off, registering one undo closure that
// reapplies the earlier dictionary and path. Shared state: the context object, the flag that
// limits toolbar actions to it, and the last-applied settings; connectorCreatedNotification styles
// a new connector and schedules delayed defaults and a selection notice.
QNT_SELF_NAMED_STRING(kQntCustomNotationConnector);
QNT_SELF_NAMED_STRING(kQntCustomNotationElementArrow);
QNT_SELF_NAMED_STRING(kQntNotationConnectorAdornmentId);
QNT_SELF_NAMED_STRING(kQntNotationConnectorStartArrowhead);
QNT_SELF_NAMED_STRING(kQntNotationConnectorEndArrowhead);
QNT_SELF_NAMED_STRING(kQntNotationConnectorStartArrowheadColor);
QNT_SELF_NAMED_STRING(kQntNotationConnectorEndArrowheadColor);
QNT_SELF_NAMED_STRING(kQntNotationConnectorColorSchemeId);
QNT_SELF_NAMED_STRING(kQntNotationConnectorBody);
QNT_SELF_NAMED_STRING(kQntNotationConnectorStartArrowheadLength);
QNT_SELF_NAMED_STRING(kQntNotationConnectorEndArrowheadLength);
QNT_SELF_NAMED_STRING(kQntNotationConnectorLine);
QNT_SELF_NAMED_STRING(kQntNotationConnectorWidth);
QNT_SELF_NAMED_STRING(kQntCustomNotationConnectorStartArrowhead);
QNT_SELF_NAMED_STRING(kQntCustomNotationConnectorEndArrowhead);
QNT_SELF_NAMED_STRING(kQntCustomNotationConnectorBody);
QNT_SELF_NAMED_STRING(kQntCustomNotationConnectorColor);
QNT_SELF_NAMED_STRING(kQntCustomNotationConnectorLine);
QNT_SELF_NAMED_STRING(kQntCustomNotationConnectorShadow);
QNT_SELF_NAMED_STRING(kQntCustomNotationConnectorWidth);
QNT_SELF_NAMED_STRING(kQntCustomNotationConnectorCap);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextFont);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextFontSize);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextFontColor);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextAlignment);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextLayoutMode);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextOffsetX);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextOffsetY);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextReferencePoint);
QNT_SELF_NAMED_STRING(kQntNotationConnectorTextOffsetForPointForTextLayout);

// Each notation keeps its own stored connector defaults: a notation named Flow gets the key
// "kQntFlowNotationConnector".
QString notationConnectorDefaultsKey(const QString &notationName)
{
    return QStringLiteral("kQnt%1NotationConnector").arg(notationName);
}

namespace {

// In stored ids, kDefaultId means "take the notation's own choice" and kNoArrow means "this end
// has no arrowhead"; styleOfObject writes them and applyDefaultsToSkinConnector reads them back.
const QString kDefaultId = QStringLiteral("default");
const QString kNoArrow = QStringLiteral("noarrow");

// Only a stored QString counts as an id; a number or byte array under the key gives an empty
// string, which callers handle the same way as kDefaultId.
QString idValue(const QVariantMap &d, const QString &key)
{
    const QVariant value = d.value(key);
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

// Selects the item with the tag (item data); false when the pop-up has none.
bool selectTag(QComboBox *popUp, long long tag)
{
    // A null pop-up is handled like one that lacks the tag, so callers skip the control's action
    // in both cases.
    const int index = popUp ? popUp->findData(int(tag)) : -1;
    if (index < 0)
        return false;
    popUp->setCurrentIndex(index);
    return true;
}

// Whether the connector is still part of a drawing: in a layer that holds it.
bool isInLiveLayer(const VRObjectRef &object)
{
    // A layer pointer alone is not enough: the object must also still have a drawing, and the
    // layer must still list it.
    VRObjectOwnerLayer *layer = object ? object->layer() : nullptr;
    return layer && object->drawing() && layer->objects().contains(object);
}

} // namespace

// ---------------------------------------------------------------- families and storage

QntConnectorModeInspector::DefaultsFamily
QntConnectorModeInspector::familyOf(const VRObjectRef &object) const
{
    // Anything that is not a connector has no family.
    if (!object || !object->isKindOf<QntConnector>())
        return DefaultsFamily::kNoFamily;
    // Without a current notation, customizable is false, so a plain connector counts as a notation
    // connector and an element arrow has no family.
    const QntNotationRef notation = currentNotation();
    const bool customizable = notation && notation->isCustomizable();
    // Element arrows pass the connector test above, so they are sorted out here first; outside a
    // customizable notation they get no family and nothing is saved or applied for them.
    if (object->isKindOf<QntElementArrow>())
        return customizable ? DefaultsFamily::kElementArrow : DefaultsFamily::kNoFamily;
    return customizable ? DefaultsFamily::kCustomConnector : DefaultsFamily::kNotationConnector;
}

QString QntConnectorModeInspector::defaultsKeyForFamily(DefaultsFamily family) const
{
    // An empty key means there is nothing to save, reset or look up: no family, or a notation
    // connector without a current notation.
    switch (family) {
    case DefaultsFamily::kNotationConnector: {
        const QntNotationRef notation = currentNotation();
        return notation ? notationConnectorDefaultsKey(notation->notationName()) : QString();
    }
    case DefaultsFamily::kCustomConnector: return kQntCustomNotationConnector;
    case DefaultsFamily::kElementArrow: return kQntCustomNotationElementArrow;
    default: return {};
    }
}

QVariantMap QntConnectorModeInspector::defaultsForSkinConnector() const
{
    const QntNotationRef notation = currentNotation();
    // The first connector in the notation's list is the body new connectors get; an empty list or
    // no notation falls back to kDefaultId.
    const QList<QntConnectorRecord> list =
        notation ? notation->connectorsList(2) : QList<QntConnectorRecord>();
    QString body = list.isEmpty() ? kDefaultId : list.first().connectorId;
    // A notation that draws no styled connectors gives its new connectors its default body (with
    // that body's arrowheads); its built-in look is that body, not the first of its list, which
    // may be the styled connector it does not use.
    if (notation
        && notation->stringParamForKey(QStringLiteral("UseVRStyledConnector"))
               == QLatin1String("NO")) {
        if (const QString own = notation->defaultConnectorId(); !own.isEmpty())
            body = own;
    }
    // Built-in look of a notation connector: the notation's default arrowheads, colour schemes 0,
    // dash index 0, start length 0 (the arrowhead keeps its own size) and end length 18, straight
    // routing. No width key is given, so applying this falls back to the notation's thickness for
    // the body.
    return {
        {kQntNotationConnectorAdornmentId, body},
        {kQntNotationConnectorStartArrowhead, kDefaultId},
        {kQntNotationConnectorEndArrowhead, kDefaultId},
        {kQntNotationConnectorStartArrowheadColor, 0},
        {kQntNotationConnectorEndArrowheadColor, 0},
        {kQntNotationConnectorBody, 0},
        {kQntNotationConnectorStartArrowheadLength, 0.0},
        {kQntNotationConnectorEndArrowheadLength, 18.0},
        {kQntNotationConnectorLine, int(RoutingTag::kStraightRouting)},
    };
}

QVariantMap QntConnectorModeInspector::defaultsForCustomConnector()
{
    // The arrowhead values are pop-up item tags that selectTag matches. The colour is stored as
    // archived bytes, the same form styleOfObject writes, so it can be read back with
    // unarchiveColor.
    return {
        {kQntCustomNotationConnectorStartArrowhead, 0},
        {kQntCustomNotationConnectorEndArrowhead, 1},
        {kQntCustomNotationConnectorBody, 0},
        {kQntCustomNotationConnectorColor, KeyedArchiver::archivedDataWithColor(Qt::gray)},
        {kQntCustomNotationConnectorLine, int(RoutingTag::kStraightRouting)},
        {kQntCustomNotationConnectorShadow, 0},
        {kQntCustomNotationConnectorWidth, 3.0},
        {kQntCustomNotationConnectorCap, 0},
    };
}

QVariantMap QntConnectorModeInspector::defaultsForElementArrow()
{
    // An element arrow is drawn as an element: it starts from the same factory values.
    return QntElementModeInspector::defaultsForElement();
}

// ---------------------------------------------------------------- snapshots

std::optional<QVariantMap> QntConnectorModeInspector::styleForContextObject()
{
    // Snapshot of whatever the context object is now; nullopt when it is not a connector.
    return styleOfObject(_contextPath);
}

std::optional<QVariantMap> QntConnectorModeInspector::styleOfObject(const VRObjectRef &object)
{
    // Nothing is read from a non-connector, so every caller can use nullopt to mean "not
    // styleable".
    if (!object || !object->isKindOf<QntConnector>())
        return std::nullopt;
    auto *connector = static_cast<QntConnector *>(object.get());
    // Filling the toolbars below happens with undo registration off on the object's undo manager,
    // so taking a snapshot adds no undo step.
    const VRUndoRegistrationOff off(object->undoManager());
    // The context object and the limit flag are switched to the object while it is read and put
    // back at the end. There is no early return in between, so reading another connector's style
    // always leaves the inspector as it was.
    const VRObjectRef previous = _contextPath;
    // Reading a connector's style is no choice of the user's: what was last applied stays.
    const QVariantMap lastApplied = lastAppliedSettings();
    const bool limited = limitSelectedObjectForCurrentTargetToContextObject();
    setLimitSelectedObjectForCurrentTargetToContextObject(true);
    _contextPath = object;
    QVariantMap d;
    switch (familyOf(object)) {
    case DefaultsFamily::kNotationConnector: {
        // The skin toolbar is filled from this connector first, because the dash index and the
        // arrowhead lengths are read from its controls, not from the connector.
        populateConnectorSkinToolbar();
        const SkinControls &c = m_skin;
        // No arrow on an end gives kNoArrow; an arrow with an empty id gives kDefaultId. Applying
        // turns these back into no arrowhead and the notation's default arrowhead.
        const auto endId = [](const QntConnectorArrow *arrow) {
            return arrow ? (arrow->ID().isEmpty() ? kDefaultId : arrow->ID()) : kNoArrow;
        };
        const QString body = connector->ID();
        d = {
            {kQntNotationConnectorAdornmentId, body.isEmpty() ? kDefaultId : body},
            {kQntNotationConnectorStartArrowhead, endId(connector->startEndPoint()->arrow())},
            {kQntNotationConnectorEndArrowhead, endId(connector->endEndPoint()->arrow())},
            {kQntNotationConnectorStartArrowheadColor, connector->colorSchemeIdArrowKind(1)},
            {kQntNotationConnectorEndArrowheadColor, connector->colorSchemeIdArrowKind(2)},
            {kQntNotationConnectorBody, std::max(0, c.strokeDashPopUpButton->currentIndex())},
            {kQntNotationConnectorStartArrowheadLength,
             c.startArrowheadLengthSlider->doubleValue()},
            {kQntNotationConnectorEndArrowheadLength, c.endArrowheadLengthSlider->doubleValue()},
            {kQntNotationConnectorLine, int(routingTagForConnector(*connector))},
            {kQntNotationConnectorColorSchemeId, connector->colorSchemeId()},
        };
        // The width is stored only for a shaft that has a stroke; saveDefaultsForContextObject
        // adds this key to its list by hand, because the built-in notation defaults do not have
        // it.
        if (const VRStyleRef shaft = connector->shaftStyle(); shaft && shaft->hasStroke())
            d.insert(kQntNotationConnectorWidth, shaft->strokeWidth());
        break;
    }
    case DefaultsFamily::kCustomConnector: {
        populateConnectorSimpleStyleToolbar();
        const ConnectorSimpleStyleControls &c = m_connectorSimple;
        // The stored cap is the index of the checked line-cap button; if none is checked it is 0,
        // and if several are checked the last one wins.
        int cap = 0;
        for (int i = 0; i < c.lineCapSelector.size(); ++i)
            if (c.lineCapSelector.at(i)->isChecked())
                cap = i;
        d = {
            {kQntCustomNotationConnectorStartArrowhead,
             c.startArrowheadsPopUpButton->currentData().toInt()},
            {kQntCustomNotationConnectorEndArrowhead,
             c.endArrowheadsPopUpButton->currentData().toInt()},
            {kQntCustomNotationConnectorBody, std::max(0, c.strokeDashPopUpButton->currentIndex())},
            {kQntCustomNotationConnectorColor,
             KeyedArchiver::archivedDataWithColor(c.colorWell->color())},
            {kQntCustomNotationConnectorLine, int(routingTagForConnector(*connector))},
            {kQntCustomNotationConnectorShadow, c.shadowCheckbox->isChecked() ? 1 : 0},
            {kQntCustomNotationConnectorWidth, c.widthSlider->doubleValue()},
            {kQntCustomNotationConnectorCap, cap},
        };
        break;
    }
    case DefaultsFamily::kElementArrow:
        populateSimpleStyleToolbar();
        // Element arrows are read through the element style controls, so their dictionary uses the
        // element keys of defaultsForElement.
        d = simpleStyleDictionaryFromControls();
        break;
    case DefaultsFamily::kNoFamily: break;
    }
    // Put back right after the toolbar reading, because filling the toolbars can change the
    // last-applied settings.
    setLastAppliedSettings(lastApplied);
    // The label fields are added for every family, including an object with no family, whose
    // dictionary then holds only these plus the last-applied settings.
    d.insert(kQntNotationConnectorTextFont, KeyedArchiver::archivedDataWithFont(connector->font()));
    // The size is kept as a real number: 10.5 stays 10.5.
    d.insert(kQntNotationConnectorTextFontSize, connector->fontSize());
    d.insert(kQntNotationConnectorTextFontColor,
             KeyedArchiver::archivedDataWithColor(connector->textColour()));
    d.insert(kQntNotationConnectorTextAlignment, connector->alignment());
    d.insert(kQntNotationConnectorTextLayoutMode, connector->layoutMode());
    d.insert(kQntNotationConnectorTextOffsetX, connector->textXOffset());
    d.insert(kQntNotationConnectorTextOffsetY, connector->textYOffset());
    d.insert(kQntNotationConnectorTextReferencePoint, connector->textReferencePointRelative());
    d.insert(kQntNotationConnectorTextOffsetForPointForTextLayout,
             connector->offsetForPointForTextLayout());
    // The last-applied settings are merged in last and win on any shared key. This is why saving
    // filters the snapshot down to the family's keys.
    for (auto it = lastApplied.cbegin(); it != lastApplied.cend(); ++it)
        d.insert(it.key(), it.value());
    _contextPath = previous;
    setLimitSelectedObjectForCurrentTargetToContextObject(limited);
    return d;
}

// ---------------------------------------------------------------- the verbs

void QntConnectorModeInspector::saveDefaultsForContextObject()
{
    // The family and key come from the context object as it is before the snapshot; the snapshot
    // restores the context, so both still match it.
    const DefaultsFamily family = familyOf(_contextPath);
    const QString key = defaultsKeyForFamily(family);
    const std::optional<QVariantMap> snapshot = styleForContextObject();
    if (key.isEmpty() || !snapshot)
        return;
    // Saved defaults hold the family's keys only: no label, no colour scheme of the line and
    // none of the last-applied settings.
    QStringList keys;
    switch (family) {
    case DefaultsFamily::kNotationConnector: keys = defaultsForSkinConnector().keys(); break;
    case DefaultsFamily::kCustomConnector: keys = defaultsForCustomConnector().keys(); break;
    case DefaultsFamily::kElementArrow: keys = defaultsForElementArrow().keys(); break;
    case DefaultsFamily::kNoFamily: return;
    }
    // Notation connectors also save their shaft width, which their built-in key list does not
    // include.
    if (family == DefaultsFamily::kNotationConnector)
        keys << kQntNotationConnectorWidth;
    QVariantMap saved;
    // A key missing from the snapshot is simply left out. For example, a shaft without a stroke
    // saves no width, and applying the saved defaults then uses the notation's thickness.
    for (const QString &k : keys)
        if (snapshot->contains(k))
            saved.insert(k, snapshot->value(k));
    UserDefaults::standardUserDefaults().setObject(saved, key);
}

void QntConnectorModeInspector::applyDefaultsToContextObject()
{
    applyDefaultsToObject(_contextPath);
}

// The object becomes the context object even when nothing is stored for its family; then only the
// context changes.
void QntConnectorModeInspector::applyDefaultsToObject(const VRObjectRef &object)
{
    if (!object)
        return;
    setContextObject(object);
    if (const std::optional<QVariantMap> stored =
            storedDefaults(defaultsKeyForFamily(familyOf(object))))
        applyDefaults(*stored, object);
}

void QntConnectorModeInspector::resetDefaultsForCurrentOnlyContextObject()
{
    resetToBuiltInLook(tr("Reset This Only"));
}

// Built-in look, applied to the context object's family through the same toolbar actions the user
// would trigger.
void QntConnectorModeInspector::resetToBuiltInLook(const QString &stepName)
{
    // Straight through the toolbar controls, onto the current targets: each control records its
    // own change, as when the user sets it. The controls' changes are one user action, undone
    // together, and the step is named after the reset, not after the last control.
    VRUndoManager *undo = _contextPath ? _contextPath->undoManager() : nullptr;
    // Beginning and ending the group both depend on the same undo pointer, so they always come in
    // pairs; without a context object there is no grouping and no step name.
    if (undo)
        undo->beginUndoGrouping();
    switch (familyOf(_contextPath)) {
    case DefaultsFamily::kNotationConnector:
        populateConnectorSkinToolbar();
        applyDefaultsToSkinConnector(defaultsForSkinConnector());
        // Filled again so the skin toolbar shows the values just applied.
        populateConnectorSkinToolbar();
        break;
    case DefaultsFamily::kCustomConnector:
        populateConnectorSimpleStyleToolbar();
        applyDefaultsToSimpleConnector(defaultsForCustomConnector());
        break;
    case DefaultsFamily::kElementArrow:
        populateSimpleStyleToolbar();
        applyDefaultsToSimpleElement(std::optional<QVariantMap>(defaultsForElementArrow()));
        break;
    case DefaultsFamily::kNoFamily: break;
    }
    if (undo) {
        undo->setActionName(stepName);
        undo->endUndoGrouping();
    }
}

void QntConnectorModeInspector::resetDefaultsContextObject()
{
    // Without a key nothing happens, not even the visual reset; with one, the stored defaults are
    // removed before the context object returns to the built-in look.
    const QString key = defaultsKeyForFamily(familyOf(_contextPath));
    if (key.isEmpty())
        return;
    UserDefaults::standardUserDefaults().removeObjectForKey(key);
    resetToBuiltInLook(tr("Reset Defaults"));
}

void QntConnectorModeInspector::saveAsDefaults(int tag, QWidget *popUpView)
{
    if (!popUpView)
        return;
    switch (tag) {
    case 0:
        // The simple-style view (element arrows) saves only in a customizable notation.
        if (popUpView != _viewSimpleStyle.data()
            || familyOf(_contextPath) == DefaultsFamily::kElementArrow)
            saveDefaultsForContextObject();
        break;
    case 1: resetDefaultsContextObject(); break;
    case 2: resetDefaultsForCurrentOnlyContextObject(); break;
    case 3: applyDefaultsToContextObject(); break;
    default: break;
    }
}

void QntConnectorModeInspector::saveAsDefaultsNotification(const Notification &notification)
{
    // Each notification handler makes the notified object the context object and then runs its
    // verb; the context stays set after the call.
    setContextObject(notifiedObject(notification));
    saveDefaultsForContextObject();
}

void QntConnectorModeInspector::applyDefaultsNotification(const Notification &notification)
{
    setContextObject(notifiedObject(notification));
    applyDefaultsToContextObject();
}

void QntConnectorModeInspector::resetDefaultsForCurrentOnlyNotification(
    const Notification &notification)
{
    setContextObject(notifiedObject(notification));
    resetDefaultsForCurrentOnlyContextObject();
}

void QntConnectorModeInspector::resetDefaultsNotification(const Notification &notification)
{
    setContextObject(notifiedObject(notification));
    resetDefaultsContextObject();
}

// ---------------------------------------------------------------- applying

void QntConnectorModeInspector::applyDefaults(const QVariantMap &dictionary,
                                              const VRObjectRef &object)
{
    // Replays a style dictionary on one connector as a single undo step that can be undone;
    // anything that is not a connector is ignored.
    if (!object || !object->isKindOf<QntConnector>())
        return;
    auto *connector = static_cast<QntConnector *>(object.get());
    // The limit makes the toolbar actions below act on this connector alone, not on the whole
    // selection; it is cleared on both ways out.
    setLimitSelectedObjectForCurrentTargetToContextObject(true);
    setContextObject(object);
    // The snapshot is taken before anything changes; it is the style the undo closure puts back.
    const std::optional<QVariantMap> before = styleForContextObject();
    if (!before) {
        setLimitSelectedObjectForCurrentTargetToContextObject(false);
        return;
    }
    VRUndoManager *undo = connector->undoManager();
    // While undoing or redoing, the dictionary being applied is an earlier snapshot, which already
    // holds the last-applied settings of that time; making it the last-applied settings brings
    // them back too.
    if (undo && (undo->isUndoing() || undo->isRedoing()))
        setLastAppliedSettings(dictionary);
    if (undo) {
        // Coalescing is turned off only for the registration and turned back on only if it was on
        // before.
        const bool coalescing = undo->isUndoTaskCoalescingEnabled();
        undo->disableUndoTaskCoalescing();
        // The closure holds the inspector weakly and does nothing if the inspector is gone. It
        // calls applyDefaults again, which registers the inverse in turn, so undo and redo go back
        // and forth through this method.
        const QPointer<QntConnectorModeInspector> self(this);
        undo->registerUndo(this, "applyDefaults:toConnector:",
                           [self, style = *before, object, path = connector->path(), undo] {
                               if (!self)
                                   return;
                               self->applyDefaults(style, object);
                               // The former path last: applying a routing may have drawn a new one.
                               const VRUndoRegistrationOff off(undo);
                               static_cast<QntConnector &>(*object).setPath(path);
                               object->notifyVisualChange();
                           });
        if (coalescing)
            undo->enableUndoTaskCoalescing();
    }
    {
        // Every toolbar action and label setter in this block runs with registration off, so the
        // closure registered above is the only undo record of the change.
        const VRUndoRegistrationOff off(undo);
        switch (familyOf(object)) {
        case DefaultsFamily::kElementArrow:
            applyDefaultsToSimpleElement(std::optional<QVariantMap>(dictionary));
            break;
        case DefaultsFamily::kCustomConnector:
            // The custom and notation branches fill their toolbar from this connector before using
            // its controls.
            populateConnectorSimpleStyleToolbar();
            applyDefaultsToSimpleConnector(dictionary);
            break;
        case DefaultsFamily::kNotationConnector:
            populateConnectorSkinToolbar();
            applyDefaultsToSkinConnector(dictionary);
            break;
        case DefaultsFamily::kNoFamily: break;
        }
        // The label: only what the dictionary names (saved defaults name nothing of it).
        const QVariantMap &d = dictionary;
        if (d.contains(kQntNotationConnectorTextFont)) {
            if (const std::optional<QFont> font = KeyedArchiver::unarchiveFont(
                    d.value(kQntNotationConnectorTextFont).toByteArray()))
                connector->setFont(*font);
        }
        if (d.contains(kQntNotationConnectorTextFontColor)) {
            if (const std::optional<QColor> colour = KeyedArchiver::unarchiveColor(
                    d.value(kQntNotationConnectorTextFontColor).toByteArray()))
                connector->setTextColour(*colour);
        }
        // The size is taken only in (0, 1000]: 0 or 1200 leaves the current size.
        if (const std::optional<double> size = finiteNumber(d, kQntNotationConnectorTextFontSize);
            size && *size > 0 && *size <= 1000)
            connector->setFontSize(*size);
        // Alignments outside 0 to 3 are ignored.
        if (const std::optional<long long> alignment =
                wholeNumber(d, kQntNotationConnectorTextAlignment);
            alignment && *alignment >= 0 && *alignment <= 3)
            connector->setTextAlign(int(*alignment));
        // The mode is read even when the connector's layout mode is fixed and cannot change; the
        // offset below is checked against the dictionary's mode, not the connector's.
        const std::optional<long long> mode = wholeNumber(d, kQntNotationConnectorTextLayoutMode);
        if (mode && !connector->fixedLayoutMode())
            connector->setLayoutMode(int(*mode));
        if (const std::optional<double> r =
                finiteNumber(d, kQntNotationConnectorTextReferencePoint))
            connector->setTextReferencePointRelative(*r);
        if (const std::optional<double> x = finiteNumber(d, kQntNotationConnectorTextOffsetX))
            connector->setTextXOffset(*x);
        if (const std::optional<double> y = finiteNumber(d, kQntNotationConnectorTextOffsetY))
            connector->setTextYOffset(*y);
        const QVariant point = d.value(kQntNotationConnectorTextOffsetForPointForTextLayout);
        // The offset point is set only when the dictionary's layout mode is 40 and the stored
        // value converts to a size.
        if (mode && *mode == 40 && point.canConvert<QSizeF>())
            connector->setOffsetForPointForTextLayout(point.toSizeF());
        // One visual-change notice covers all the label changes above.
        connector->notifyVisualChange();
    }
    // Named last: the toolbar actions above name the step after themselves.
    if (undo)
        undo->setActionName(tr("Apply defaults"));
    setLimitSelectedObjectForCurrentTargetToContextObject(false);
}

// Each key present sets its control and then runs that control's action, as a user change would. A
// missing or out-of-range key is skipped, so a partial dictionary changes only what it names.
void QntConnectorModeInspector::applyDefaultsToSimpleConnector(const QVariantMap &d)
{
    const ConnectorSimpleStyleControls &c = connectorSimpleStyleControls();
    // An arrowhead tag the pop-up does not list leaves that end as it is.
    if (const std::optional<long long> tag =
            wholeNumber(d, kQntCustomNotationConnectorStartArrowhead);
        tag && selectTag(c.startArrowheadsPopUpButton, *tag))
        simpleStyleStartArrowheadsMenuItemAction();
    if (const std::optional<long long> tag =
            wholeNumber(d, kQntCustomNotationConnectorEndArrowhead);
        tag && selectTag(c.endArrowheadsPopUpButton, *tag))
        simpleStyleEndArrowheadsMenuItemAction();
    // The dash index must be within the pop-up's items; for example 5 with 4 items is ignored.
    if (const std::optional<long long> index = wholeNumber(d, kQntCustomNotationConnectorBody);
        index && *index >= 0 && *index < c.strokeDashPopUpButton->count()) {
        c.strokeDashPopUpButton->setCurrentIndex(int(*index));
        simpleStyleStrokeDashMenuItemAction();
    }
    if (d.contains(kQntCustomNotationConnectorColor)) {
        if (const std::optional<QColor> colour = KeyedArchiver::unarchiveColor(
                d.value(kQntCustomNotationConnectorColor).toByteArray())) {
            // m_filling is raised only while the control is set from code and lowered before the
            // action runs.
            m_filling = true;
            c.colorWell->setColor(*colour);
            m_filling = false;
            simpleStyleColorWellAction();
        }
    }
    if (const std::optional<double> width = finiteNumber(d, kQntCustomNotationConnectorWidth);
        width && *width >= 0) {
        m_filling = true;
        // The slider range grows to fit the stored width: a width of 40 on a slider ending at 20
        // moves its end to 40.
        c.widthSlider->setMaxValue(std::max(c.widthSlider->maxValue(), *width));
        c.widthSlider->setDoubleValue(*width);
        VRDrawing *drawing = currentDrawing();
        // The text box shows the width through the drawing's length conversion; without a drawing
        // it shows the raw value.
        c.widthTextbox->setText(formattedNumber(drawing ? drawing->convertLength(*width) : *width));
        m_filling = false;
        simpleStyleWidthSliderAction();
    }
    if (const std::optional<long long> shadow = wholeNumber(d, kQntCustomNotationConnectorShadow)) {
        // Any nonzero shadow value checks the box.
        c.shadowCheckbox->setChecked(*shadow != 0);
        simpleStyleShadowCheckboxAction();
    }
    // The cap must index one of the cap buttons.
    if (const std::optional<long long> cap = wholeNumber(d, kQntCustomNotationConnectorCap);
        cap && *cap >= 0 && *cap < c.lineCapSelector.size())
        simpleStyleStrokeLineCapStyleAction(int(*cap));
    // A routing the pop-up does not offer leaves the connector's routing alone.
    if (const std::optional<long long> line = wholeNumber(d, kQntCustomNotationConnectorLine);
        line && selectTag(c.connectorTypePopupButton, *line))
        changeConnectorTypeAction(c.connectorTypePopupButton);
}

// Rebuilds the context connector's skin from the dictionary; without a context connector nothing
// changes.
void QntConnectorModeInspector::applyDefaultsToSkinConnector(const QVariantMap &d)
{
    const std::shared_ptr<QntConnector> connector = contextConnector();
    if (!connector)
        return;
    const QntNotationRef notation = currentNotation();
    const SkinControls &c = skinControls();
    // The body: a stored id the notation does not know (another notation's, or edited by hand)
    // keeps the connector's own.
    QString adornment = idValue(d, kQntNotationConnectorAdornmentId);
    // An empty or default body id also keeps the connector's own body.
    if (adornment.isEmpty() || adornment == kDefaultId
        || (notation && !notation->existConnectorWithId(adornment)))
        adornment = connector->ID();
    setLastAppliedAdornmentId(adornment);
    // kNoArrow gives an empty id (no arrowhead); an empty or default id gives the notation's
    // default arrowhead for the chosen body; any other id is used as stored.
    const auto arrowhead = [&](const QString &key, bool start) {
        const QString value = idValue(d, key);
        if (value == kNoArrow)
            return QString();
        if (value.isEmpty() || value == kDefaultId)
            return notation ? notation->defaultArrowIdAsStart(start, adornment) : QString();
        return value;
    };
    // An end whose key is missing keeps the previous last-applied id, and that id still goes into
    // the skin options below.
    if (d.contains(kQntNotationConnectorStartArrowhead))
        setLastAppliedStartArrowheadId(arrowhead(kQntNotationConnectorStartArrowhead, true));
    if (d.contains(kQntNotationConnectorEndArrowhead))
        setLastAppliedEndArrowheadId(arrowhead(kQntNotationConnectorEndArrowhead, false));
    // The new skin starts from the connector's own options, so options this dictionary does not
    // name stay as they are.
    QVariantMap options = connector->skinOptions();
    options.insert(QStringLiteral("bodyID"), lastAppliedAdornmentId());
    options.insert(QStringLiteral("startArrowheadId"), lastAppliedStartArrowheadId());
    options.insert(QStringLiteral("endArrowheadId"), lastAppliedEndArrowheadId());
    if (const std::optional<long long> scheme = wholeNumber(d, kQntNotationConnectorColorSchemeId))
        options.insert(QStringLiteral("colorSchemeId"), qint64(*scheme));
    // Adding the skin with the new body and arrowheads comes before the length, dash and width
    // steps, which act on that skin.
    connector->addSkin(options);
    // A thick body only gets the first thick dash; lengths, routing, dash, arrowhead colours and
    // width from the dictionary are not applied to it.
    if (isThick(*connector)) {
        if (selectTag(c.strokeDashPopUpButton, kFirstThickLineTag))
            menuItemSkinStrokeDashAction(c.strokeDashPopUpButton);
    } else {
        for (bool start : {true, false}) {
            const std::optional<double> length =
                finiteNumber(d, start ? kQntNotationConnectorStartArrowheadLength
                                      : kQntNotationConnectorEndArrowheadLength);
            // A length of 0 keeps the arrowhead's own size.
            if (length && *length > 0) {
                QntDoubleSlider *slider =
                    start ? c.startArrowheadLengthSlider : c.endArrowheadLengthSlider;
                m_filling = true;
                // The slider range grows to fit the length, as with the custom width.
                slider->setMaxValue(std::max(slider->maxValue(), *length));
                slider->setDoubleValue(*length);
                m_filling = false;
                if (start)
                    startArrowheadLengthAction();
                else
                    endArrowheadLengthAction();
            }
        }
        if (const std::optional<long long> line = wholeNumber(d, kQntNotationConnectorLine);
            line && selectTag(c.connectorTypePopupButton, *line))
            changeConnectorTypeAction(c.connectorTypePopupButton);
        // A dash index beyond the menu, or one that names a thick body, leaves the dash alone.
        if (const std::optional<long long> body = wholeNumber(d, kQntNotationConnectorBody);
            body && *body >= 0 && *body < c.strokeDashPopUpButton->count()
            && c.strokeDashPopUpButton->itemData(int(*body)).toInt() < kFirstThickLineTag) {
            c.strokeDashPopUpButton->setCurrentIndex(int(*body));
            menuItemSkinStrokeDashAction(c.strokeDashPopUpButton);
        }
        // The colour schemes are replaced separately for kind 1 and kind 2, keeping the two ends
        // apart.
        if (const std::optional<long long> scheme =
                wholeNumber(d, kQntNotationConnectorStartArrowheadColor))
            connector->replaceColorScheme(*scheme, 1);
        if (const std::optional<long long> scheme =
                wholeNumber(d, kQntNotationConnectorEndArrowheadColor))
            connector->replaceColorScheme(*scheme, 2);
        // A missing, zero or negative width falls back to the notation's thickness for the body;
        // if that is not positive either, the width stays.
        double width = finiteNumber(d, kQntNotationConnectorWidth).value_or(0.0);
        if (!(width > 0) && notation)
            width = notation->connectorThickness(connector->ID());
        if (width > 0) {
            // The shaft style is copied before its width changes, and the copy goes in as a new
            // skin option.
            if (const VRStyleRef shaft = connector->shaftStyle(); shaft && shaft->stroke()) {
                VRStyleRef copy = shaft->copy();
                copy->setStrokeWidth(width);
                QVariantMap withWidth = connector->skinOptions();
                withWidth.insert(QStringLiteral("shaftStyle"), QVariant::fromValue(copy));
                connector->addSkin(withWidth);
            }
        }
    }
    // The style is updated once, after every skin and control change.
    connector->updateStyle();
    connector->notifyVisualChange();
}

// ---------------------------------------------------------------- element arrows

void QntConnectorModeInspector::applyDefaults(const Notification &notification)
{
    // Works on the single selection of the active layer, not on the notification's object; nothing
    // happens unless the apply-defaults preference is on.
    Q_UNUSED(notification);
    if (!UserDefaults::standardUserDefaults().boolForKey(QntApplyDefaultsKey))
        return;
    VRObjectDrawingLayer *layer = activeObjectLayer();
    const VRObjectRef single = layer ? layer->singleSelection() : nullptr;
    if (single && single->isKindOf<QntElementArrow>())
        applyDefaultsToElementArrow(single);
}

void QntConnectorModeInspector::applyDefaultsToElementArrow(const VRObjectRef &object)
{
    // Only element arrows in a customizable notation, and only when element-arrow defaults are
    // stored.
    if (familyOf(object) != DefaultsFamily::kElementArrow)
        return;
    const std::optional<QVariantMap> stored = storedDefaults(kQntCustomNotationElementArrow);
    if (!stored)
        return;
    // Part of adding the arrow: undoing the addition removes it as styled.
    const VRUndoRegistrationOff off(object->undoManager());
    setLimitSelectedObjectForCurrentTargetToContextObject(true);
    setContextObject(object);
    populateSimpleStyleToolbar();
    applyDefaultsToSimpleElement(std::optional<QVariantMap>(*stored));
    setLimitSelectedObjectForCurrentTargetToContextObject(false);
}

// ---------------------------------------------------------------- copied styles

bool QntConnectorModeInspector::copiesStyleOf(const VRObjectRef &object) const
{
    // Element arrows are connectors too, so their style can be copied as well.
    return object && object->isKindOf<QntConnector>();
}

void QntConnectorModeInspector::styleShouldBeAppliedToSelection(const QVariantMap &style)
{
    // Only one target that is a connector gets the style; it goes through applyDefaults, so
    // pasting can be undone in one step.
    const VRObjectRef single = copiedStyleTargetInSelection();
    if (single && single->isKindOf<QntConnector>())
        applyDefaults(style, single);
}

void QntConnectorModeInspector::styleShouldBeAppliedNotification(const Notification &notification)
{
    const QVariant style = notification.userInfo.value(QStringLiteral("style"));
    // A notification without a non-empty map under "style" is ignored.
    if (style.typeId() != QMetaType::QVariantMap || style.toMap().isEmpty())
        return;
    styleShouldBeAppliedToSelection(style.toMap());
}

// ---------------------------------------------------------------- new connectors

void QntConnectorModeInspector::setNewConnectorDelays(double defaults, double selection)
{
    // Negative delays become 0, and the selection delay is never shorter than the defaults delay:
    // (0.3, 0.1) gives 0.3 for both.
    m_defaultsDelay = std::max(0.0, defaults);
    m_selectionDelay = std::max(m_defaultsDelay, selection);
}

void QntConnectorModeInspector::connectorCreatedNotification(const Notification &notification)
{
    // Styles a connector the user has just drawn and schedules its stored defaults and a selection
    // notice.
    const VRObjectRef object = notifiedObject(notification);
    if (!object || !object->isKindOf<QntConnector>())
        return;
    auto *connector = static_cast<QntConnector *>(object.get());
    VRDrawing *drawing = connector->drawing();
    VRObjectDrawingLayer *layer =
        drawing ? drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    // Without an active object layer the connector is not selected, styled or scheduled; only its
    // state reset and the panel notice below happen.
    if (layer) {
        connector->setState(4);
        for (const QntConnectorEndPoint *end :
             {connector->startEndPoint(), connector->endEndPoint()}) {
            if (const std::shared_ptr<QntElement> element = end->targetElement())
                element->setState(0);
        }
        layer->replaceSelectionWithObject(object);
    }
    const QVariant last = lastAppliedAdornmentId();
    // A last-applied body whose id ends in "Thick" is a thick body; its arrowheads get no stored
    // sizes and the dash menu action is skipped.
    const bool thick = last.metaType().id() == QMetaType::QString
                       && last.toString().endsWith(QStringLiteral("Thick"));
    // Styling and scheduling happen only when the new connector is now the only selected object.
    if (layer && layer->countOfSelection() == 1) {
        // The skin is part of drawing the connector, not a step of its own; the step keeps
        // its name, which the toolbar actions below would change.
        VRUndoManager *undo = connector->undoManager();
        const QString stepName = undo ? undo->undoActionName() : QString();
        // The guard runs when the block ends and puts back the step name only if a toolbar action
        // changed it.
        const auto keepName = qScopeGuard([undo, stepName] {
            if (undo && undo->undoActionName() != stepName)
                undo->setActionName(stepName);
        });
        const VRUndoRegistrationOff off(undo);
        // Connectors of customizable notations are drawn with their own style, not a skin.
        if (notation && !notation->isCustomizable()) {
            // Starts from the new connector's own options, not another connector's.
            QVariantMap options = connector->skinOptions();
            // The last-applied body is reused only if this notation knows it; otherwise the
            // notation's own default or the builder's default adornment is used.
            if (last.metaType().id() == QMetaType::QString
                && notation->existConnectorWithId(last.toString())) {
                options.insert(QStringLiteral("bodyID"), last);
                options.insert(QStringLiteral("startArrowheadId"), lastAppliedStartArrowheadId());
                options.insert(QStringLiteral("endArrowheadId"), lastAppliedEndArrowheadId());
                // The arrowhead colour scheme comes from the last-applied settings entry
                // "lastColorSchemeIdEndArrow".
                options.insert(
                    QStringLiteral("colorSchemeId"),
                    lastAppliedSettings().value(QStringLiteral("lastColorSchemeIdEndArrow")));
                const QSizeF startSize = lastStartArrowheadSize();
                const QSizeF endSize = lastEndArrowheadSize();
                if (thick) {
                    options.remove(QStringLiteral("startArrowheadSize"));
                    options.remove(QStringLiteral("endArrowheadSize"));
                } else {
                    // The lengths applied last are the skin's own, so that the arrowheads keep
                    // them whenever the skin is made again (a body change and its undo).
                    if (!startSize.isEmpty())
                        options.insert(QStringLiteral("startArrowheadSize"), startSize);
                    if (!endSize.isEmpty())
                        options.insert(QStringLiteral("endArrowheadSize"), endSize);
                }
                connector->addSkin(options);
                // The sizes are also set on the arrows the skin just made, since they come into
                // play only when a skin is made.
                if (!startSize.isEmpty() && connector->startEndPoint()->arrow())
                    connector->startEndPoint()->arrow()->setSize(startSize);
                if (!endSize.isEmpty() && connector->endEndPoint()->arrow())
                    connector->endEndPoint()->arrow()->setSize(endSize);
                connector->updateStyle();
                connector->notifyVisualChange();
            } else if (notation->stringParamForKey(QStringLiteral("UseVRStyledConnector"))
                       == QLatin1String("NO")) {
                // The notation's default body and the default arrowheads for it become the
                // last-applied ids, so the next connector drawn starts from them too.
                const QString body = notation->defaultConnectorId();
                setLastAppliedAdornmentId(body);
                setLastAppliedStartArrowheadId(notation->defaultArrowIdAsStart(true, body));
                setLastAppliedEndArrowheadId(notation->defaultArrowIdAsStart(false, body));
                options.insert(QStringLiteral("bodyID"), lastAppliedAdornmentId());
                options.insert(QStringLiteral("startArrowheadId"), lastAppliedStartArrowheadId());
                options.insert(QStringLiteral("endArrowheadId"), lastAppliedEndArrowheadId());
                options.insert(QStringLiteral("colorSchemeId"), connector->colorSchemeId());
                connector->addSkin(options);
            } else {
                // The default adornment gets null arrowhead ids; the arrowhead ids applied last
                // are left unchanged.
                setLastAppliedAdornmentId(QntConnectorAdornmentBuilder::defaultAdornmentId());
                options.insert(QStringLiteral("bodyID"), lastAppliedAdornmentId());
                options.insert(QStringLiteral("startArrowheadId"), QVariant::fromValue(VRNull{}));
                options.insert(QStringLiteral("endArrowheadId"), QVariant::fromValue(VRNull{}));
                options.insert(QStringLiteral("colorSchemeId"), connector->colorSchemeId());
                connector->addSkin(options);
            }
            // The connector is made the context object before the dash menu action, so the action
            // applies to it.
            setContextObject(object);
            if (!thick)
                strokeDashMenuAction(nullptr);
        }
        // The calls hold the connector only weakly: one deleted, undone or closed with its
        // document meanwhile is left alone.
        const std::weak_ptr<VRDrawableObject> weak = object;
        // Stored defaults are applied after m_defaultsDelay, and only to a connector that still
        // exists and is still in a layer that lists it.
        DelayedPerform::performAfterDelay(this, m_defaultsDelay, [this, weak] {
            const VRObjectRef alive = weak.lock();
            if (isInLiveLayer(alive))
                applyDefaultsToConnector(alive);
        });
        if (UserDefaults::standardUserDefaults().boolForKey(QntShowConnectorPopupMenuKey)) {
            // The router lays the new connector on the next turn of the event loop and may move
            // its end to another side of the element: the column points at the routed end.
            if (VRAvoidRouter *router = drawing ? drawing->avoidRouter() : nullptr)
                router->processPendingChanges();
            // The menu is placed at the connector's end point after routing.
            _contextMenuPosition = connector->endPoint();
            redisplayContentForSelection({object});
        }
        setContextObject(object);
        // The selection notice comes after m_selectionDelay, never before the defaults delay,
        // under the same liveness check.
        DelayedPerform::performAfterDelay(this, m_selectionDelay, [this, weak] {
            const VRObjectRef alive = weak.lock();
            if (isInLiveLayer(alive))
                postSelectionDidChangeForConnector(alive);
        });
    }
    // The state goes back to 0 in every case, with or without a layer.
    connector->setState(0);
    NotificationCenter::defaultCenter().post(kQntHideInfoPanelNotification, this, {});
}

void QntConnectorModeInspector::applyDefaultsToConnector(const VRObjectRef &connector)
{
    // Applies the stored defaults of a notation or custom connector only if the apply-defaults
    // preference is on; element arrows go through applyDefaultsToElementArrow instead.
    if (!connector || !UserDefaults::standardUserDefaults().boolForKey(QntApplyDefaultsKey))
        return;
    const DefaultsFamily family = familyOf(connector);
    if (family != DefaultsFamily::kNotationConnector && family != DefaultsFamily::kCustomConnector)
        return;
    const std::optional<QVariantMap> stored = storedDefaults(defaultsKeyForFamily(family));
    if (!stored)
        return;
    // Goes through applyDefaults, so the delayed styling is an undoable step of its own, named
    // "Apply defaults".
    applyDefaults(*stored, connector);
}

void QntConnectorModeInspector::postSelectionDidChangeForConnector(const VRObjectRef &connector)
{
    if (!connector)
        return;
    // The connector's layer is the sender of the notice; the connector itself is not passed.
    NotificationCenter::defaultCenter().post(kVRLayerSelectionDidChange, connector->layer(), {});
}
