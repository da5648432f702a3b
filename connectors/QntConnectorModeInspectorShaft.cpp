// QntConnectorModeInspector: the skin window's shaft pop-up: its dashes and thick-line bodies,
// and the dash or body chosen there applied to the selected connectors.

#include "connectors/QntConnectorModeInspector.h"

#include "connectors/QntConnectorModeInspectorDetail.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/AXScreen.h"
#include "inspectors/BWTransparentButton.h"
#include "inspectors/BWTransparentSlider.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntTextFieldCell.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorStylizedPath.h"
#include "framework/model/QntDecoratedSeparator.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/QntConnectorStyle.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>

#include <numbers>
#include <optional>

using namespace QntConnectorModeInspectorDetail;

namespace {
// Tag, dash and connector id share one item in the dash pop-up under three roles. This role holds
// the item's index into VRStrokeDash::registeredDashes(); items without a listed dash carry no
// value here.
constexpr int kDashIndexRole = Qt::UserRole + 1;
// Only the thick-line items carry this role, and its value is the notation's connector id for that
// body. updateMenuWithDashes matches it against a thick connector's ID().
constexpr int kConnectorIdRole = Qt::UserRole + 2;

// The style the shaft is drawn with: the skin's own, else the connector's.
VRStyleRef shaftStyleOf(const QntConnector &connector)
{
    // Every shaft action and extractStyleForObject read the shaft through this one helper.
    return connector.shaftStyle();
}
} // namespace

// ---------------------------------------------------------------- shaft menu

int QntConnectorModeInspector::populateMenuWithDashes(QComboBox *popUp)
{
    // The base class fills the listed dashes. Its count is then advanced once for each entry added
    // below.
    int i = QntContextMenu::populateMenuWithDashes(popUp);
    if (!popUp)
        return i;
    // A dash the menu does not list shows as "Other dash" and is left alone when chosen.
    popUp->addItem(tr("Other dash"), kLeaveDashAloneTag);
    // Worked count: if the base returns 5 and the notation has two thick bodies, "Other dash"
    // makes 6, the separator 7, and the two bodies 9.
    ++i;
    const QntNotationRef notation = currentNotation();
    const QList<QntConnectorRecord> thick =
        notation ? notation->connectorsList(1) : QList<QntConnectorRecord>();
    // Thick bodies get consecutive tags from kFirstThickLineTag upward. The rest of the inspector
    // tells a thick item from a dash item by comparing against that base.
    int tag = kFirstThickLineTag;
    for (const QntConnectorRecord &record : thick) {
        if (tag == kFirstThickLineTag) {
            // The separator goes in only before the first thick body, so a notation with no thick
            // bodies gets none.
            popUp->insertSeparator(i);
            ++i;
        }
        popUp->addItem(record.title.isEmpty() ? tr("Thick Line")
                                              : tr("Thick Line: %1").arg(record.title),
                       tag++);
        popUp->setItemData(popUp->count() - 1, record.connectorId, kConnectorIdRole);
        ++i;
    }
    // The "Other dash" row is hidden from the list, so it cannot be picked. It can still be made
    // the current item to show a dash the menu lacks.
    setComboItemHidden(popUp, kLeaveDashAloneTag, true);
    return i;
}

void QntConnectorModeInspector::updateMenuWithDashes(QComboBox *popUp)
{
    const std::shared_ptr<QntConnector> connector = contextConnector();
    if (!popUp || !connector)
        return;
    // A thick connector is shown by selecting its own body item. Its arrow colours are forced to
    // apply to both ends, with the checkbox locked, since thick bodies keep the box checked.
    if (isThick(*connector)) {
        const int index = popUp->findData(connector->ID(), kConnectorIdRole);
        if (index >= 0)
            popUp->setCurrentIndex(index);
        if (m_skin.applyColorsToBothArrowsCheckbox) {
            m_skin.applyColorsToBothArrowsCheckbox->setChecked(true);
            m_skin.applyColorsToBothArrowsCheckbox->setEnabled(false);
        }
        return;
    }
    if (m_skin.applyColorsToBothArrowsCheckbox)
        m_skin.applyColorsToBothArrowsCheckbox->setEnabled(true);
    const VRStyleRef shaft = shaftStyleOf(*connector);
    const VRStroke *stroke = shaft ? shaft->stroke() : nullptr;
    // Start from the first item. A shaft with no stroke or no dash keeps that selection.
    popUp->setCurrentIndex(0);
    if (!stroke || !stroke->dash())
        return;
    const int index = menuItemIndexWithDash(popUp, stroke);
    if (index >= 0) {
        popUp->setCurrentIndex(index);
        return;
    }
    // The dash matches no listed item, so the hidden "Other dash" entry is shown instead.
    const int other = popUp->findData(kLeaveDashAloneTag, kTagRole);
    if (other >= 0)
        popUp->setCurrentIndex(other);
}

// Returns the first item whose registered dash matches the stroke by hasStroke. Returns -1 when
// nothing matches, the pop-up is null, or there is no context connector.
int QntConnectorModeInspector::menuItemIndexWithDash(QComboBox *popUp, const VRStroke *stroke) const
{
    if (!popUp || !contextConnector())
        return -1;
    const QList<VRDashRef> &dashes = VRStrokeDash::registeredDashes();
    for (int i = 0; i < popUp->count(); ++i) {
        const QVariant index = popUp->itemData(i, kDashIndexRole);
        // Items without a valid dash index are skipped: "Other dash", the separator, thick bodies,
        // and any index outside the registered list.
        if (!index.isValid() || index.toInt() < 0 || index.toInt() >= dashes.size())
            continue;
        if (hasStroke(stroke, dashes.at(index.toInt()).get()))
            return i;
    }
    return -1;
}

VRObjectList QntConnectorModeInspector::connectorsForShaftAction() const
{
    // In selection mode 1 the kind of the pop-up's current item picks the targets. A dash item
    // picks thin connectors and a thick-body item picks thick ones. In every other mode, plain
    // connectors are used.
    if (multipleSelectionMode() != 1)
        return connectorsInSelectionOfKind(ConnectorKind::kPlainConnectors);
    const int tag = m_skin.strokeDashPopUpButton
                        ? m_skin.strokeDashPopUpButton->currentData().toInt()
                        : kSolidLineTag;
    return connectorsInSelectionOfKind(tag < kFirstThickLineTag ? ConnectorKind::kThinConnectors
                                                                : ConnectorKind::kThickConnectors);
}

void QntConnectorModeInspector::changeEachConnector(
    const VRObjectList &list, const QString &actionName,
    const std::function<void(QntConnector &, const VRObjectRef &)> &change,
    const std::function<bool(QntConnector &)> &shown)
{
    // The outer group on the current undo manager makes the whole pass one undo step. Each
    // connector's own manager also gets an inner group named actionName.
    const OneUndoStep step(currentUndoManager());
    for (const VRObjectRef &object : list) {
        if (!object || !object->isKindOf<QntConnector>())
            continue;
        auto *connector = static_cast<QntConnector *>(object.get());
        // The context object is set before change runs, so helpers that read contextConnector()
        // see this connector. It is not restored afterwards, so callers that need the old context
        // must save it.
        setContextObject(object);
        VRUndoManager *undo = connector->undoManager();
        if (undo)
            undo->beginUndoGrouping();
        change(*connector, object);
        if (undo) {
            undo->endUndoGrouping();
            undo->setActionName(actionName);
        }
        connector->notifyVisualChange();
        // Returning false from shown stops the loop after the current connector. A null shown
        // visits the whole list.
        if (shown && !shown(*connector))
            break;
    }
}

void QntConnectorModeInspector::strokeDashMenuAction(QComboBox *sender)
{
    LastApplied &last = lastApplied();
    int tag = last.dashTag;
    VRDashRef dash;
    // A chosen item updates the remembered tag and dash. With no sender or no current item, the
    // last applied ones are reused.
    if (sender && sender->currentIndex() >= 0) {
        tag = sender->currentData(kTagRole).toInt();
        last.dashTag = tag;
        const QVariant index = sender->currentData(kDashIndexRole);
        const QList<VRDashRef> &dashes = VRStrokeDash::registeredDashes();
        if (index.isValid() && index.toInt() >= 0 && index.toInt() < dashes.size()) {
            dash = dashes.at(index.toInt());
            last.dash = dash;
        }
    } else {
        dash = last.dash;
    }
    // Thick bodies draw no stroke of their own, and an unknown dash is left as it is.
    if (tag >= kFirstThickLineTag || tag == kLeaveDashAloneTag)
        return;
    // A named dash item must have resolved to a registered dash. Only solid and automatic need no
    // dash object.
    if (tag != kSolidLineTag && tag != kAutomaticDashTag && !dash)
        return;
    // changeEachConnector moves the context object through the list, so the current one is saved
    // and put back afterwards.
    const VRObjectRef remembered = _contextPath;
    changeEachConnector(connectorsForShaftAction(), tr("Apply Connector Dash Style"),
                        [&](QntConnector &connector, const VRObjectRef &) {
                            const VRStyleRef current = shaftStyleOf(connector);
                            if (current) {
                                // The style is copied and then stored as the skin's "shaftStyle"
                                // option through addSkin, not edited in place. A connector with no
                                // shaft style is left unchanged.
                                VRStyleRef copy = current->copy();
                                if (tag == kAutomaticDashTag) {
                                    if (VRStroke *stroke = copy->stroke())
                                        stroke->setAutoDash();
                                } else if (tag == kSolidLineTag) {
                                    if (VRStroke *stroke = copy->stroke())
                                        stroke->setDash(nullptr);
                                } else {
                                    // A dash needs a stroke to show on. A shaft with no stroke
                                    // first gets a black one.
                                    if (!copy->hasStroke())
                                        copy->setStrokeColour(Qt::black);
                                    if (VRStroke *stroke = copy->stroke())
                                        stroke->setDash(dash);
                                }
                                QVariantMap options = connector.skinOptions();
                                options.insert(QStringLiteral("shaftStyle"),
                                               QVariant::fromValue(copy));
                                connector.addSkin(options);
                            }
                        });
    setContextObject(remembered);
}

void QntConnectorModeInspector::menuItemSkinStrokeDashAction(QComboBox *sender)
{
    if (!sender)
        return;
    const QntNotationRef notation = currentNotation();
    const int tag = sender->currentData(kTagRole).toInt();
    const bool thickItem = tag >= kFirstThickLineTag;
    LastApplied &last = lastApplied();
    SkinControls &c = m_skin;
    // In selection mode 1, connectorKindToWork() decides which connectors change. Otherwise plain
    // connectors do.
    const VRObjectList list = multipleSelectionMode() == 1
                                  ? connectorsInSelectionOfKind(connectorKindToWork())
                                  : connectorsInSelectionOfKind(ConnectorKind::kPlainConnectors);
    const QString actionName = thickItem ? tr("Thick Line") : tr("Apply Connector Dash Style");
    changeEachConnector(list, actionName, [&](QntConnector &connector, const VRObjectRef &object) {
        QVariantMap options = connector.skinOptions();
        if (!thickItem) {
            // When moving from a thick body back to a thin line, the remembered settings are reset
            // to the notation's defaults. Those are its default body, that body's default
            // arrowheads, zero sizes, no dash and scheme 0. The arrowhead buttons also lose their
            // icons.
            if (last.adornmentId.endsWith(QStringLiteral("Thick")) || isThick(connector)) {
                const QString body = notation ? notation->defaultConnectorId() : QString();
                last.adornmentId = body;
                last.startArrowheadId =
                    notation ? notation->defaultArrowIdAsStart(true, body) : QString();
                last.endArrowheadId =
                    notation ? notation->defaultArrowIdAsStart(false, body) : QString();
                last.startSize = last.endSize = QSizeF(0, 0);
                last.dash.reset();
                last.startSchemeId = last.endSchemeId = 0;
                c.startArrowheadPopupButton->setIcon(QIcon());
                c.endArrowheadPopupButton->setIcon(QIcon());
            }
            options.insert(QStringLiteral("bodyID"), lastAppliedAdornmentId());
            options.insert(QStringLiteral("startArrowheadId"), lastAppliedStartArrowheadId());
            options.insert(QStringLiteral("endArrowheadId"), lastAppliedEndArrowheadId());
            options.insert(QStringLiteral("colorSchemeId"), connector.colorSchemeId());
            // An empty size, such as the 0×0 left by the reset above, removes the size option
            // instead of storing it.
            for (const auto &[key, size] :
                 {std::pair{QStringLiteral("startArrowheadSize"), last.startSize},
                  std::pair{QStringLiteral("endArrowheadSize"), last.endSize}}) {
                if (size.isEmpty())
                    options.remove(key);
                else
                    options.insert(key, size);
            }
            // With no remembered dash, the shaft style is dropped from the skin.
            if (!last.dash)
                options.remove(QStringLiteral("shaftStyle"));
            connector.addSkin(options);
            extractStyleForObject(object);
            // The dash is applied by running the dash action for this sender inside this
            // connector's step. That action saves and restores the context, which is this
            // connector at that point.
            strokeDashMenuAction(sender);
        } else {
            // The body id comes from the thick item's kConnectorIdRole. Arrowheads fall back to
            // that body's defaults.
            const QString body = sender->currentData(kConnectorIdRole).toString();
            last.adornmentId = body;
            last.startArrowheadId =
                notation ? notation->defaultArrowIdAsStart(true, body) : QString();
            last.endArrowheadId =
                notation ? notation->defaultArrowIdAsStart(false, body) : QString();
            last.startSchemeId = last.endSchemeId = 0;
            options.insert(QStringLiteral("bodyID"), lastAppliedAdornmentId());
            options.insert(QStringLiteral("startArrowheadId"), lastAppliedStartArrowheadId());
            options.insert(QStringLiteral("endArrowheadId"), lastAppliedEndArrowheadId());
            options.insert(QStringLiteral("colorSchemeId"), connector.colorSchemeId());
            // A thick body draws no stroke of its own, so the shaft style and arrowhead sizes are
            // removed from its skin.
            options.remove(QStringLiteral("shaftStyle"));
            options.remove(QStringLiteral("startArrowheadSize"));
            options.remove(QStringLiteral("endArrowheadSize"));
            connector.addSkin(options);
            connector.makeStraight();
            // The context is this connector, so the thick-body item matching its ID is reselected.
            updateMenuWithDashes(sender);
            c.applyColorsToBothArrowsCheckbox->setChecked(true);
        }
        // The checkbox is enabled only after a thin item.
        c.applyColorsToBothArrowsCheckbox->setEnabled(!thickItem);
        connector.updateStyle();
    });
    updateSelectColorButton();
    updateSelectArrowheadButton(c.startArrowheadPopupButton, QString());
    updateSelectArrowheadButton(c.endArrowheadPopupButton, QString());
    // After the loop, the context connector is the last one changeEachConnector visited. If the
    // list was empty, it is whatever was current before.
    if (const std::shared_ptr<QntConnector> connector = contextConnector()) {
        enableLengthControls(*connector);
        showLengths(*connector);
        // Curved and orthogonal routing items are hidden while a thick body is chosen, and shown
        // again for thin lines.
        setComboItemHidden(c.connectorTypePopupButton, int(RoutingTag::kCurveRouting), thickItem);
        setComboItemHidden(c.connectorTypePopupButton, int(RoutingTag::kOrthogonalRouting),
                           thickItem);
        selectRoutingTag(c.connectorTypePopupButton, routingTagForConnector(*connector));
    }
}

void QntConnectorModeInspector::extractStyleForObject(const VRObjectRef &object)
{
    if (!object || !object->isKindOf<QntConnector>())
        return;
    const auto *connector = static_cast<const QntConnector *>(object.get());
    const QntConnectorStyle *renderer = connector->connectorStyle();
    // Only connectors whose style has an adornment hand their shaft style to the inspector.
    if (renderer && renderer->adornment())
        setStyle(shaftStyleOf(*connector));
}

void QntConnectorModeInspector::setStyle(const std::shared_ptr<VRStyle> &style)
{
    // Setting the same style again returns early and keeps the selected stroke renderer.
    if (style == mStyle)
        return;
    mStyle = style;
    mSelectedRendererRef = nullptr;
    if (mStyle) {
        // The selected renderer is the first VRStroke in the style, or null when the style has
        // none.
        const auto strokes = mStyle->renderersOfClass(VRStroke::staticClass());
        if (!strokes.isEmpty())
            mSelectedRendererRef = static_cast<VRStroke *>(strokes.first().get());
    }
}
