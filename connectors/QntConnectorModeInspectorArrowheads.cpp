// QntConnectorModeInspector: the skin window's arrowheads: their pictures, the matrices they are
// chosen from, and their lengths.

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
// A function-local static cache that is created on first use and never cleared here. Each entry is
// keyed by notation name, arrow id, colour scheme and end, so a picture is only rendered once per
// combination.
QHash<QString, QImage> &arrowheadImageCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}
} // namespace

// ---------------------------------------------------------------- arrowheads

QImage QntConnectorModeInspector::arrowheadImage(const QString &arrowId, bool start,
                                                 qint64 schemeId)
{
    VRDrawing *drawing = currentDrawing();
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    // With no drawing, no notation or an empty id, the result is a null QImage and nothing is
    // cached, so a later call with a notation present can still render the head.
    if (!notation || arrowId.isEmpty())
        return {};
    // The two-argument arg fills %1 and %2, then the scheme fills %3 and the end fills %4. For
    // example, notation "N", arrow "A1", scheme 3 and start give "N.A1.3.start", so the start and
    // end pictures of one head are cached apart.
    const QString key = QStringLiteral("%1.%2.%3.%4")
                            .arg(notation->notationName(), arrowId)
                            .arg(schemeId)
                            .arg(start ? QStringLiteral("start") : QStringLiteral("end"));
    QHash<QString, QImage> &cache = arrowheadImageCache();
    // A hit returns the stored image without building an element, so the element creation and
    // rendering below run only on a miss.
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // A fresh element is built from the notation's path just to be drawn. Rendering needs the
    // active VRObjectDrawingLayer, so without one nothing is cached and the call returns a null
    // image.
    const VRObjectRef object = QntElement::createWithElementId(arrowId, notation->notationPath());
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!object || !object->isKindOf<QntElement>() || !layer)
        return {};
    auto &element = static_cast<QntElement &>(*object);
    // The element is reset to its unscaled original size when that size is known, so every cached
    // picture is drawn at the head's natural size.
    if (!element.originalSizeWithoutScale().isEmpty())
        element.setSize(element.originalSizeWithoutScale());
    // Pointing down for the start, up for the end: the way they hang below their buttons.
    element.setAngle(start ? std::numbers::pi / 2 : -std::numbers::pi / 2);
    // The scheme is applied before rendering so the picture matches the scheme that is part of its
    // cache key.
    element.replaceColorScheme(schemeId);
    const QImage image = layer->imageOfObject(element);
    // The rendered image is stored so that later buttons and matrix cells with the same key reuse
    // it.
    cache.insert(key, image);
    return image;
}

// Only the two skin arrowhead popup buttons are handled; any other button returns untouched. A
// non-empty givenId is shown instead of the connector's own head, which lets a just-chosen head
// appear before the connector is read again.
void QntConnectorModeInspector::updateSelectArrowheadButton(QntButtonCell *button,
                                                            const QString &givenId)
{
    const std::shared_ptr<QntConnector> connector = contextConnector();
    if (!button || !connector)
        return;
    const bool start = button == m_skin.startArrowheadPopupButton;
    if (!start && button != m_skin.endArrowheadPopupButton)
        return;
    QString id = givenId;
    if (id.isEmpty())
        id = start ? startArrowId(*connector) : endArrowId(*connector);
    // An empty id means the end has no head: the button shows the text "None" and no icon.
    if (id.isEmpty()) {
        button->setIcon(QIcon());
        button->setText(tr("None"));
        return;
    }
    // The text is cleared so the button shows only the head's picture. Scheme kind 1 is used for
    // the start and 2 for the end, the same pairing the matrix uses.
    button->setText(QString());
    const QImage image =
        arrowheadImage(id, start, connector->colorSchemeIdArrowKind(start ? 1 : 2));
    button->setIcon(QIcon(QPixmap::fromImage(image)));
}

void QntConnectorModeInspector::showStartArrowheadMatrixAction(QntButtonCell *button)
{
    showArrowheadMatrix(button, true);
}

void QntConnectorModeInspector::showEndArrowheadMatrixAction(QntButtonCell *button)
{
    showArrowheadMatrix(button, false);
}

void QntConnectorModeInspector::showArrowheadMatrix(QntButtonCell *button, bool start)
{
    const std::shared_ptr<QntConnector> connector = contextConnector();
    const QntNotationRef notation = currentNotation();
    if (!button || !connector || !notation)
        return;
    // Any matrix window already open is hidden and scheduled for deletion first, so this member
    // refers to at most one open matrix.
    if (m_arrowheadMatrixWindow) {
        m_arrowheadMatrixWindow->hide();
        m_arrowheadMatrixWindow->deleteLater();
        m_arrowheadMatrixWindow = nullptr;
    }
    // The body id is the first non-empty of three: the inspector's connectorId(), then the
    // connector's own ID(), then the notation's default connector.
    QString body = connectorId();
    if (body.isEmpty())
        body = connector->ID();
    // A connector not drawn from a skin yet offers the heads of the notation's default skin.
    if (body.isEmpty())
        body = notation->defaultConnectorId();
    // The notation's default head for this body is looked up so that its cell can be tagged below.
    const QString defaultId = notation->defaultArrowIdAsStart(true, body);
    const QString current = start ? startArrowId(*connector) : endArrowId(*connector);
    // m_matrixIds is rebuilt on every call, and the cells are created in its order, so each cell's
    // id and position follow this list.
    m_matrixIds.clear();
    // A thin connector can go without an arrowhead: the first cell says so.
    if (!isThick(*connector))
        m_matrixIds.append(QString());
    // Heads marked not present are skipped. A head placed "EndOnly" is left out of the start
    // matrix, and one placed "StartOnly" is left out of the end matrix; any other placement
    // appears in both.
    for (const QntArrowheadRecord &record : notation->arrowheadsList(body)) {
        if (!record.present)
            continue;
        if (start && record.placement == QStringLiteral("EndOnly"))
            continue;
        if (!start && record.placement == QStringLiteral("StartOnly"))
            continue;
        m_matrixIds.append(record.elementId);
    }
    // The cells sit in a single row with 5-pixel margins and 2-pixel spacing, each cell 40 by 40
    // with a 30 by 30 icon.
    auto *content = new QntEscapedView;
    content->setObjectName(start ? QStringLiteral("startArrowheadMatrix")
                                 : QStringLiteral("endArrowheadMatrix"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(5, 5, 5, 5);
    row->setSpacing(2);
    const qint64 scheme = connector->colorSchemeIdArrowKind(start ? 1 : 2);
    for (const QString &id : std::as_const(m_matrixIds)) {
        auto *cell = new QntButtonCell(content);
        cell->setObjectName(id.isEmpty() ? QStringLiteral("none") : id);
        cell->setBordered(true);
        cell->setFixedSize(40, 40);
        cell->setIconSize(QSize(30, 30));
        cell->setCheckable(true);
        // The cell whose id equals the connector's current head starts checked. For a thin
        // connector without a head, that is the "None" cell.
        cell->setChecked(id == current);
        // Only the notation's default head gets the qntTag -1; every other cell gets 0, and the
        // "None" cell never gets -1 even when the default id is empty.
        cell->setProperty("qntTag", id == defaultId && !id.isEmpty() ? -1 : 0);
        if (id.isEmpty()) {
            cell->setText(tr("None"));
            cell->setToolTip(tr("No arrowhead"));
        } else {
            cell->setIcon(QIcon(QPixmap::fromImage(arrowheadImage(id, start, scheme))));
            cell->setToolTip(id);
        }
        row->addWidget(cell);
        // Each cell's lambda captures its own id and end by value, so a click applies exactly that
        // head through the matching menu item action.
        connect(cell, &QAbstractButton::clicked, this, [this, id, start] {
            if (start)
                menuItemSkinStartArrowheadAction(id);
            else
                menuItemSkinEndArrowheadAction(id);
        });
    }
    // The content is sized before the window is created so the attached window is built around its
    // final size.
    content->resize(content->sizeHint());
    // The anchor is the middle of the button's bottom edge, mapped to global coordinates and then
    // to AXScreen coordinates, so the matrix hangs below the button.
    const QPoint bottomMiddle(button->width() / 2, button->height());
    const QPointF point = AXScreen::fromGlobal(QPointF(button->mapToGlobal(bottomMiddle)));
    AXAttachedWindow *window =
        AXAttachedWindow::create(content, point, AXAttachedWindow::kBelow, 0.0);
    // If the window cannot be created, the member stays null, but m_matrixIds has already been
    // rebuilt.
    if (!window)
        return;
    window->setObjectName(QStringLiteral("arrowheadMatrixWindow"));
    window->setAttachedToolbarLook(10.0);
    window->addToParentWindow(attachedWindowsHost());
    placeAttachedWindowInScreenFrame(window, point, AXAttachedWindow::kBelow);
    // The window closes when it stops being the key window, so clicking elsewhere dismisses the
    // matrix.
    window->setCloseOnResignKeyWindow(true);
    window->orderFront(true);
    // The window is remembered so that the next matrix or a chosen head can close it.
    m_arrowheadMatrixWindow = window;
}

void QntConnectorModeInspector::menuItemSkinStartArrowheadAction(const QString &arrowId)
{
    skinArrowheadAction(arrowId, true);
}

void QntConnectorModeInspector::menuItemSkinEndArrowheadAction(const QString &arrowId)
{
    skinArrowheadAction(arrowId, false);
}

void QntConnectorModeInspector::skinArrowheadAction(const QString &arrowId, bool start)
{
    // In mode 1 each connector first seeds the last-applied body and heads from itself. In other
    // modes, the end that is not being changed keeps whatever was last applied. The scheme ids are
    // always refreshed from the connector.
    LastApplied &last = lastApplied();
    SkinControls &c = m_skin;
    const VRObjectList list = connectorsForShaftAction();
    const auto change = [&](QntConnector &connector, const VRObjectRef &) {
        if (multipleSelectionMode() == 1) {
            last.adornmentId = connector.ID();
            last.startArrowheadId = startArrowId(connector);
            last.endArrowheadId = endArrowId(connector);
        }
        last.startSchemeId = connector.colorSchemeIdArrowKind(1);
        last.endSchemeId = connector.colorSchemeIdArrowKind(2);
        (start ? last.startArrowheadId : last.endArrowheadId) = arrowId;
        QVariantMap options = connector.skinOptions();
        // The skin options are filled from the lastApplied accessors, so the body, the chosen head
        // and the other end's head all travel together into addSkin.
        options.insert(QStringLiteral("bodyID"), lastAppliedAdornmentId());
        options.insert(QStringLiteral("startArrowheadId"), lastAppliedStartArrowheadId());
        options.insert(QStringLiteral("endArrowheadId"), lastAppliedEndArrowheadId());
        options.insert(QStringLiteral("colorSchemeId"), connector.colorSchemeId());
        // Choosing a head resets both ends' sizes to 0 by 0, even the end that was not chosen.
        // Removing a head leaves the stored sizes alone.
        if (!arrowId.isEmpty()) {
            options.insert(QStringLiteral("startArrowheadSize"), QSizeF(0, 0));
            options.insert(QStringLiteral("endArrowheadSize"), QSizeF(0, 0));
        }
        // The skin is added before the style is recomputed, so updateStyle sees the new heads.
        connector.addSkin(options);
        connector.updateStyle();
    };
    const auto shown = [&](QntConnector &) {
        updateSelectArrowheadButton(start ? c.startArrowheadPopupButton : c.endArrowheadPopupButton,
                                    arrowId);
        return true;
    };
    // The undo title depends on the id: an empty id records "Remove Arrowhead", any other id
    // records "Change Arrowhead".
    changeEachConnector(list, arrowId.isEmpty() ? tr("Remove Arrowhead") : tr("Change Arrowhead"),
                        change, shown);
    // A head may have appeared or disappeared, so the length controls are re-enabled and refilled
    // from the context connector.
    if (const std::shared_ptr<QntConnector> connector = contextConnector()) {
        enableLengthControls(*connector);
        showLengths(*connector);
    }
    // A chosen head closes the matrix, and the style window is then brought back to the front.
    if (m_arrowheadMatrixWindow) {
        m_arrowheadMatrixWindow->hide();
        m_arrowheadMatrixWindow->deleteLater();
        m_arrowheadMatrixWindow = nullptr;
    }
    if (_attachedConnectorStyleWindow)
        _attachedConnectorStyleWindow->orderFront(true);
}

// ---------------------------------------------------------------- lengths

QSizeF QntConnectorModeInspector::sizeArrowhead(QSizeF size, double length)
{
    // A length of 0 keeps the head's own height, and the width follows the width-to-height ratio.
    // For example, 12 by 8 with length 16 gives a ratio of 1.5, so 24 by 16. A height of zero or
    // less gives a ratio of 0, so the width becomes 0.
    const double h = length == 0 ? size.height() : length;
    const double ratio = size.height() > 0 ? size.width() / size.height() : 0.0;
    return {ratio * h, h};
}

void QntConnectorModeInspector::startArrowheadSetLength(double length)
{
    setArrowheadLength(length, true);
}

void QntConnectorModeInspector::endArrowheadSetLength(double length)
{
    setArrowheadLength(length, false);
}

void QntConnectorModeInspector::setArrowheadLength(double length, bool start)
{
    // NaN, infinities and negative lengths are ignored. A length of 0 is accepted and keeps each
    // head's own height through sizeArrowhead.
    if (!std::isfinite(length) || length < 0)
        return;
    skinControls();
    LastApplied &last = lastApplied();
    SkinControls &c = m_skin;
    VRDrawing *drawing = currentDrawing();
    // The loop makes each connector the context object in turn, so the original context is
    // remembered and restored after the loop.
    const VRObjectRef remembered = _contextPath;
    // Only the start action honours the apply-to-both checkbox. The end action always changes the
    // end alone.
    const bool both = start && c.applyLengthToBothArrowsCheckbox->isChecked();
    // The step object lives until the function returns, spanning every connector changed in the
    // loop.
    const OneUndoStep step(currentUndoManager());
    for (const VRObjectRef &object : connectorsForShaftAction()) {
        if (!object || !object->isKindOf<QntConnector>())
            continue;
        auto *connector = static_cast<QntConnector *>(object.get());
        setContextObject(object);
        QVariantMap options = connector->skinOptions();
        // With both set, the loop visits the start and then the end; otherwise it visits only the
        // requested end.
        for (bool atStart : both ? QList<bool>{true, false} : QList<bool>{start}) {
            const QntConnectorArrow *arrow =
                (atStart ? connector->startEndPoint() : connector->endEndPoint())->arrow();
            // Each end is scaled from its own current head size, so two heads set to one length
            // keep their own widths. A missing head passes QSizeF(), whose height of -1 gives a
            // width of 0.
            const QSizeF size = sizeArrowhead(arrow ? arrow->size() : QSizeF(), length);
            (atStart ? last.startSize : last.endSize) = size;
            options.insert(atStart ? QStringLiteral("startArrowheadSize")
                                   : QStringLiteral("endArrowheadSize"),
                           size);
        }
        connector->addSkin(options);
        connector->updateStyle();
        connector->notifyVisualChange();
        // Both ends' sliders and text fields are rewritten from the heads' actual heights after
        // addSkin, which can differ from the requested length. With several connectors, the last
        // one's values are the ones left showing.
        m_filling = true;
        for (bool atStart : {true, false}) {
            const QntConnectorArrow *arrow =
                (atStart ? connector->startEndPoint() : connector->endEndPoint())->arrow();
            const double height = arrow ? arrow->size().height() : 0.0;
            (atStart ? c.startArrowheadLengthSlider : c.endArrowheadLengthSlider)
                ->setDoubleValue(height);
            QntTextFieldCell *field =
                atStart ? c.startArrowheadLengthTextbox : c.endArrowheadLengthTextbox;
            // The slider holds the base value, while the text field shows it converted into the
            // drawing's units and is marked unmodified.
            field->setText(formattedNumber(drawing ? drawing->convertLength(height) : height));
            field->setModified(false);
        }
        m_filling = false;
    }
    // Restores the context object saved before the loop, so the inspector goes back to the
    // connector it showed before.
    setContextObject(remembered);
    redisplayToolColumnLater();
}

void QntConnectorModeInspector::startArrowheadLengthAction()
{
    // The slider already holds base units, so its value is passed on without conversion.
    startArrowheadSetLength(m_skin.startArrowheadLengthSlider->doubleValue());
}

void QntConnectorModeInspector::endArrowheadLengthAction()
{
    endArrowheadSetLength(m_skin.endArrowheadLengthSlider->doubleValue());
}

void QntConnectorModeInspector::lengthTextboxAction(bool start)
{
    skinControls();
    SkinControls &c = m_skin;
    QntDoubleSlider *slider = start ? c.startArrowheadLengthSlider : c.endArrowheadLengthSlider;
    QntTextFieldCell *field = start ? c.startArrowheadLengthTextbox : c.endArrowheadLengthTextbox;
    VRDrawing *drawing = currentDrawing();
    const double previous = slider->doubleValue();
    // The field is read with the slider's previous value in drawing units as the fallback. A
    // nullopt result leaves everything unchanged.
    const std::optional<double> typed =
        numberFromField(field, drawing ? drawing->convertLength(previous) : previous);
    if (!typed)
        return;
    // A negative entry puts back the previous value's text and applies nothing.
    if (*typed < 0) {
        field->setText(formattedNumber(drawing ? drawing->convertLength(previous) : previous));
        return;
    }
    // The typed value is converted from drawing units to base units. If it exceeds the slider's
    // maximum, the maximum is raised to it, so a maximum of 50 becomes 80 when 80 is typed.
    const double base = drawing ? drawing->convertLengthFromDrawingToBase(*typed) : *typed;
    if (base > slider->maxValue())
        slider->setMaxValue(base);
    setArrowheadLength(base, start);
}

void QntConnectorModeInspector::startArrowheadLengthTextboxAction()
{
    lengthTextboxAction(true);
}

void QntConnectorModeInspector::endArrowheadLengthTextboxAction()
{
    lengthTextboxAction(false);
}
