// QntConnectorModeInspector: the connector-style window of skin notations, built and filled from
// the selected connector (its shaft pop-up, arrowhead and colour buttons, arrowhead lengths and
// routing), and the last-applied skin settings shared by every instance.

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

// Maps a null QString to the VRNull marker, so a reader can tell "never set" from a real id. An
// empty but non-null QString still comes back as a string value.
QVariant idOrNull(const QString &id)
{
    return id.isNull() ? QVariant::fromValue(VRNull{}) : QVariant(id);
}

} // namespace

// ---------------------------------------------------------------- last-applied settings

void QntConnectorModeInspector::setLastAppliedAdornmentId(const QString &id)
{
    // Stores the id as given, null included. The getters below turn a null id back into VRNull
    // through idOrNull.
    lastApplied().adornmentId = id;
}

void QntConnectorModeInspector::setLastAppliedStartArrowheadId(const QString &id)
{
    lastApplied().startArrowheadId = id;
}

void QntConnectorModeInspector::setLastAppliedEndArrowheadId(const QString &id)
{
    lastApplied().endArrowheadId = id;
}

// Gives VRNull rather than an empty string while no adornment id is stored, for example right
// after resetLastAppliedSettings.
QVariant QntConnectorModeInspector::lastAppliedAdornmentId()
{
    return idOrNull(lastApplied().adornmentId);
}

QVariant QntConnectorModeInspector::lastAppliedStartArrowheadId()
{
    return idOrNull(lastApplied().startArrowheadId);
}

QVariant QntConnectorModeInspector::lastAppliedEndArrowheadId()
{
    return idOrNull(lastApplied().endArrowheadId);
}

QSizeF QntConnectorModeInspector::lastStartArrowheadSize()
{
    return lastApplied().startSize;
}

QSizeF QntConnectorModeInspector::lastEndArrowheadSize()
{
    return lastApplied().endSize;
}

void QntConnectorModeInspector::resetLastAppliedSettings()
{
    // Overwrites every field at once with a value-initialised LastApplied. The ids, sizes, scheme
    // ids, dash tag and dash all fall back to that type's own defaults.
    lastApplied() = LastApplied();
}

// Builds a map of plain variant values that setLastAppliedSettings can read back. Ids go in only
// when non-null. The dash is stored as its index in VRStrokeDash::registeredDashes, not as the
// dash object.
QVariantMap QntConnectorModeInspector::lastAppliedSettings()
{
    const LastApplied &last = lastApplied();
    QVariantMap settings{
        {QStringLiteral("lastColorSchemeIdStartArrow"), last.startSchemeId},
        {QStringLiteral("lastColorSchemeIdEndArrow"), last.endSchemeId},
        {QStringLiteral("lastStrokeDashTag"), last.dashTag},
        {QStringLiteral("lastSizeStartArrow"), last.startSize},
        {QStringLiteral("lastSizeEndArrow"), last.endSize},
    };
    // An unset id is written as a missing key rather than a null string. The reader turns a
    // missing key back into a null QString.
    if (!last.adornmentId.isNull())
        settings.insert(QStringLiteral("lastAppliedAdornmentId"), last.adornmentId);
    if (!last.startArrowheadId.isNull())
        settings.insert(QStringLiteral("lastAppliedStartArrowheadId"), last.startArrowheadId);
    if (!last.endArrowheadId.isNull())
        settings.insert(QStringLiteral("lastAppliedEndArrowheadId"), last.endArrowheadId);
    if (last.dash) {
        // indexOf returns -1 for a dash that is not registered, and the key is then left out.
        // Example: with five registered dashes and last.dash the third one, "lastStrokeDash" is
        // stored as 2.
        const int index = int(VRStrokeDash::registeredDashes().indexOf(last.dash));
        if (index >= 0)
            settings.insert(QStringLiteral("lastStrokeDash"), index);
    }
    return settings;
}

// Overwrites every field. A key missing from the map therefore resets its field instead of keeping
// the previous value.
void QntConnectorModeInspector::setLastAppliedSettings(const QVariantMap &settings)
{
    LastApplied &last = lastApplied();
    // Accepts a value only if its variant type is QString. Any other type, or a missing key,
    // yields a null QString, which idOrNull later reports as VRNull.
    const auto id = [&settings](const char *key) {
        const QVariant v = settings.value(QLatin1String(key));
        return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
    };
    last.adornmentId = id("lastAppliedAdornmentId");
    last.startArrowheadId = id("lastAppliedStartArrowheadId");
    last.endArrowheadId = id("lastAppliedEndArrowheadId");
    // A missing scheme key gives an invalid QVariant, and toLongLong turns that into 0.
    last.startSchemeId = settings.value(QStringLiteral("lastColorSchemeIdStartArrow")).toLongLong();
    last.endSchemeId = settings.value(QStringLiteral("lastColorSchemeIdEndArrow")).toLongLong();
    // A missing tag falls back to the solid-line tag instead of 0.
    last.dashTag =
        settings.value(QStringLiteral("lastStrokeDashTag"), int(QntContextMenu::kSolidLineTag))
            .toInt();
    // A missing size key gives a default-constructed QSizeF, whose width and height are both -1.
    last.startSize = settings.value(QStringLiteral("lastSizeStartArrow")).toSizeF();
    last.endSize = settings.value(QStringLiteral("lastSizeEndArrow")).toSizeF();
    // Cleared first, so an absent or out-of-range index leaves no dash from earlier settings.
    last.dash.reset();
    const QVariant dash = settings.value(QStringLiteral("lastStrokeDash"));
    const QList<VRDashRef> &dashes = VRStrokeDash::registeredDashes();
    // Checks the bounds against the current registry. With four registered dashes, a stored index
    // of 4 or -1 is rejected and the dash stays empty.
    if (dash.isValid() && dash.toInt() >= 0 && dash.toInt() < dashes.size())
        last.dash = dashes.at(dash.toInt());
}

// ---------------------------------------------------------------- the window

const QntConnectorModeInspector::SkinControls &QntConnectorModeInspector::skinControls()
{
    // Builds the view lazily on first use. _viewConnectorStyleHorizontal doubles as the "already
    // built" flag, so whatever sets it must also fill m_skin.
    if (!_viewConnectorStyleHorizontal)
        buildConnectorStyleView();
    return m_skin;
}

// Installs a ready-made view and its controls. Because the view pointer is now set, skinControls
// returns these and never builds its own.
void QntConnectorModeInspector::useSkinControls(QntEscapedView *view, const SkinControls &controls)
{
    _viewConnectorStyleHorizontal = view;
    m_skin = controls;
}

QComboBox *QntConnectorModeInspector::makeSkinDashMenu(QWidget *parent, const QString &name)
{
    auto *menu = new QComboBox(parent);
    menu->setObjectName(name);
    menu->setIconSize(QSize(80, 12));
    menu->setMinimumWidth(130);
    return menu;
}

QntButtonCell *QntConnectorModeInspector::makeArrowheadButton(QWidget *parent, const QString &name,
                                                              const QString &toolTip)
{
    QntButtonCell *button = QntButtonCell::bordered(parent, name, toolTip, QSize(54, 30));
    button->setIconSize(QSize(40, 22));
    return button;
}

QntButtonCell *QntConnectorModeInspector::makeSkinColourButton(QWidget *parent, const QString &name,
                                                               const QString &toolTip)
{
    return QntButtonCell::bordered(parent, name, toolTip, QSize(30, 22));
}

// Lays out a grid. Row 0 holds the dash and routing menus. Rows 1 and 2 hold each end's arrowhead
// button, length slider, number box and unit label, plus the two "both ends" checkboxes in columns
// 5 to 7. Row 3 holds the colour buttons and row 4 the defaults pop-up. The view pointer is stored
// only at the end, after every control exists and is connected.
void QntConnectorModeInspector::buildConnectorStyleView()
{
    QGridLayout *grid = nullptr;
    QntEscapedView *view = makeStyleView(QStringLiteral("connectorStyleView"), grid);
    SkinControls &c = m_skin;

    c.strokeDashPopUpButton = makeSkinDashMenu(view, QStringLiteral("strokeDashPopUpButton"));
    grid->addWidget(new QLabel(tr("Line"), view), 0, 0);
    grid->addWidget(c.strokeDashPopUpButton, 0, 1, 1, 3);

    c.connectorTypePopupButton = new QComboBox(view);
    c.connectorTypePopupButton->setObjectName(QStringLiteral("connectorTypePopupButton"));
    addRoutingItems(c.connectorTypePopupButton);
    grid->addWidget(new QLabel(tr("Routing"), view), 0, 4);
    grid->addWidget(c.connectorTypePopupButton, 0, 5, 1, 3);

    // Each slider starts at 0 to 60 in 100 steps. showLengths later replaces the maximum for each
    // connector. title is not used; the caller adds the row's caption label itself.
    const auto lengthRow = [view, grid](int row, const QString &title, QntDoubleSlider *&slider,
                                        QntTextFieldCell *&field, QLabel *&unit,
                                        const QString &name) {
        slider = QntDoubleSlider::create(view, name + QStringLiteral("Slider"), 0.0, 60.0, 100);
        field = QntTextFieldCell::numberField(view, name + QStringLiteral("Textbox"));
        unit = new QLabel(QStringLiteral("pt"), view);
        grid->addWidget(slider, row, 2);
        grid->addWidget(field, row, 3);
        grid->addWidget(unit, row, 4);
        Q_UNUSED(title);
    };
    c.startArrowheadPopupButton = makeArrowheadButton(
        view, QStringLiteral("startArrowheadPopupButton"), tr("Start arrowhead"));
    c.endArrowheadPopupButton =
        makeArrowheadButton(view, QStringLiteral("endArrowheadPopupButton"), tr("End arrowhead"));
    grid->addWidget(new QLabel(tr("Start"), view), 1, 0);
    grid->addWidget(c.startArrowheadPopupButton, 1, 1);
    lengthRow(1, tr("Start"), c.startArrowheadLengthSlider, c.startArrowheadLengthTextbox,
              c.startArrowheadLengthTextboxLabel, QStringLiteral("startArrowheadLength"));
    grid->addWidget(new QLabel(tr("End"), view), 2, 0);
    grid->addWidget(c.endArrowheadPopupButton, 2, 1);
    lengthRow(2, tr("End"), c.endArrowheadLengthSlider, c.endArrowheadLengthTextbox,
              c.endArrowheadLengthTextboxLabel, QStringLiteral("endArrowheadLength"));
    c.applyLengthToBothArrowsCheckbox = new QCheckBox(tr("Same length at both ends"), view);
    c.applyLengthToBothArrowsCheckbox->setObjectName(
        QStringLiteral("applyLengthToBothArrowsCheckbox"));
    grid->addWidget(c.applyLengthToBothArrowsCheckbox, 1, 5, 1, 3);
    c.applyColorsToBothArrowsCheckbox = new QCheckBox(tr("Colours to both ends"), view);
    c.applyColorsToBothArrowsCheckbox->setObjectName(
        QStringLiteral("applyColorsToBothArrowsCheckbox"));
    grid->addWidget(c.applyColorsToBothArrowsCheckbox, 2, 5, 1, 3);
    c.showColorMatrixStartArrowButton = makeSkinColourButton(
        view, QStringLiteral("showColorMatrixStartArrowButton"), tr("Start arrowhead colour"));
    c.showColorMatrixEndArrowButton = makeSkinColourButton(
        view, QStringLiteral("showColorMatrixEndArrowButton"), tr("End arrowhead colour"));
    c.showColorMatrixConnectorButton = makeSkinColourButton(
        view, QStringLiteral("showColorMatrixConnectorButton"), tr("Line colour"));
    auto *colours = new QHBoxLayout;
    colours->setSpacing(4);
    colours->addWidget(new QLabel(tr("Colours"), view));
    colours->addWidget(c.showColorMatrixStartArrowButton);
    colours->addWidget(c.showColorMatrixConnectorButton);
    colours->addWidget(c.showColorMatrixEndArrowButton);
    colours->addStretch(1);
    grid->addLayout(colours, 3, 0, 1, 8);
    // Both arrowhead colour buttons share one handler. It receives the clicked button, which is
    // how it tells the two ends apart.
    for (QntButtonCell *button :
         {c.showColorMatrixStartArrowButton, c.showColorMatrixEndArrowButton})
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { showColorMatrixAction(button); });
    // The lambdas read m_skin when clicked rather than capturing the local reference c. They
    // therefore act on whatever controls m_skin holds at that moment.
    connect(c.showColorMatrixConnectorButton, &QAbstractButton::clicked, this,
            [this] { showConnectorColorMatrixAction(m_skin.showColorMatrixConnectorButton); });

    connect(c.strokeDashPopUpButton, &QComboBox::activated, this,
            [this] { menuItemSkinStrokeDashAction(m_skin.strokeDashPopUpButton); });
    connect(c.connectorTypePopupButton, &QComboBox::activated, this,
            [this] { changeConnectorTypeAction(m_skin.connectorTypePopupButton); });
    connect(c.startArrowheadPopupButton, &QAbstractButton::clicked, this,
            [this] { showStartArrowheadMatrixAction(m_skin.startArrowheadPopupButton); });
    connect(c.endArrowheadPopupButton, &QAbstractButton::clicked, this,
            [this] { showEndArrowheadMatrixAction(m_skin.endArrowheadPopupButton); });
    for (QntDoubleSlider *slider : {c.startArrowheadLengthSlider, c.endArrowheadLengthSlider}) {
        // Decides the end once by comparing pointers and captures it by value, so one lambda body
        // serves both sliders.
        const bool start = slider == c.startArrowheadLengthSlider;
        connect(slider, &QntDoubleSlider::doubleValueChanged, this, [this, start] {
            // showLengths raises m_filling while it writes the sliders. Values it sets are
            // therefore not applied back to the connector as user changes.
            if (m_filling)
                return;
            if (start)
                startArrowheadLengthAction();
            else
                endArrowheadLengthAction();
        });
        // Pressing and releasing bracket a drag with beginContinuousChange and
        // endContinuousChange. The many value changes during one drag are handled as a single
        // continuous change.
        connect(slider, &QSlider::sliderPressed, this, [this] { beginContinuousChange(); });
        connect(slider, &QSlider::sliderReleased, this, [this] { endContinuousChange(); });
    }
    for (QntTextFieldCell *field : {c.startArrowheadLengthTextbox, c.endArrowheadLengthTextbox}) {
        const bool start = field == c.startArrowheadLengthTextbox;
        connect(field, &QLineEdit::editingFinished, this, [this, field, start] {
            // editingFinished also fires when focus leaves a box the user did not edit, and the
            // isModified check skips those cases. Clearing the flag stops a second signal from
            // applying the same text again.
            if (!field->isModified())
                return;
            field->setModified(false);
            if (start)
                startArrowheadLengthTextboxAction();
            else
                endArrowheadLengthTextboxAction();
        });
    }
    // Added last, spanning all eight columns under the colour row.
    grid->addWidget(makeDefaultsPopUp(view), 4, 0, 1, 8, Qt::AlignLeft);
    _viewConnectorStyleHorizontal = view;
}

// Does nothing if the window is already open or no anchor is given. Otherwise it builds and fills
// the controls first, so the view is sized with current content before it is attached.
void QntConnectorModeInspector::createConnectorStyleToolbar(QntButtonMatrix *anchor)
{
    if (_attachedConnectorStyleWindow || !anchor)
        return;
    skinControls();
    populateConnectorSkinToolbar();
    // Clamps a negative selected row to 0, so with no selection the window points at the first
    // row.
    const QRect cell = anchor->cellFrameAtRow(std::max(0, anchor->selectedRow()));
    // Takes the right edge at the cell's vertical middle. Example: a cell at x 10, y 40, 100 wide
    // and 20 high gives (110, 50) in anchor coordinates. That point is then mapped to global and
    // into AXScreen coordinates.
    const QPoint rightMiddle(cell.x() + cell.width(), cell.y() + cell.height() / 2);
    const QPointF point = AXScreen::fromGlobal(QPointF(anchor->mapToGlobal(rightMiddle)));
    QWidget *content = _viewConnectorStyleHorizontal;
    content->resize(content->sizeHint());
    AXAttachedWindow *window =
        AXAttachedWindow::create(content, point, AXAttachedWindow::kRight, 0.0);
    // If creation fails, _attachedConnectorStyleWindow stays null, so a later call tries again.
    if (!window)
        return;
    window->setObjectName(QStringLiteral("connectorStyleWindow"));
    window->setAttachedToolbarLook(10.0);
    window->addToParentWindow(attachedWindowsHost());
    placeAttachedWindowInScreenFrame(window, point, AXAttachedWindow::kRight);
    window->orderFront(true);
    _attachedConnectorStyleWindow = window;
}

// Disables an end's slider, box and unit label when that end has no arrow id, or when the notation
// reports length kind 0 for its arrow. Disabling either end also unchecks "same length at both
// ends".
void QntConnectorModeInspector::enableLengthControls(const QntConnector &connector)
{
    const QntNotationRef notation = currentNotation();
    SkinControls &c = m_skin;
    const auto enable = [&c](bool start, bool on) {
        for (QWidget *w :
             start ? QList<QWidget *>{c.startArrowheadLengthSlider, c.startArrowheadLengthTextbox,
                                      c.startArrowheadLengthTextboxLabel}
                   : QList<QWidget *>{c.endArrowheadLengthSlider, c.endArrowheadLengthTextbox,
                                      c.endArrowheadLengthTextboxLabel})
            w->setEnabled(on);
        if (!on)
            c.applyLengthToBothArrowsCheckbox->setChecked(false);
    };
    const QString start = startArrowId(connector), end = endArrowId(connector);
    // Examples: an empty start id disables the start; a start id whose length kind is 0 disables
    // it; with no current notation, any non-empty id leaves the start controls enabled.
    enable(true, !(start.isEmpty() || (notation && notation->lengthKindForArrowId(start) == 0)));
    enable(false, !(end.isEmpty() || (notation && notation->lengthKindForArrowId(end) == 0)));
}

void QntConnectorModeInspector::showLengths(const QntConnector &connector)
{
    SkinControls &c = m_skin;
    VRDrawing *drawing = currentDrawing();
    // Each end's own element bounds its arrowhead; a free connector, half its length.
    double maximum = connector.path().length() / 2;
    // The maximum is the largest of half the path length and the larger side of each end's
    // attached element. Example: a path 40 long with a 30x50 start element and a free end gives
    // max(20, 50) = 50.
    for (const QntConnectorEndPoint *end : {connector.startEndPoint(), connector.endEndPoint()}) {
        if (const std::shared_ptr<QntElement> element = end->targetElement())
            maximum =
                std::max(maximum, std::max(element->size().width(), element->size().height()));
    }
    // The floor of 1 keeps the slider range non-empty when the path length is zero and no element
    // is attached.
    maximum = std::max(maximum, 1.0);
    m_filling = true;
    for (bool start : {true, false}) {
        QntDoubleSlider *slider = start ? c.startArrowheadLengthSlider : c.endArrowheadLengthSlider;
        QntTextFieldCell *field =
            start ? c.startArrowheadLengthTextbox : c.endArrowheadLengthTextbox;
        QLabel *unit =
            start ? c.startArrowheadLengthTextboxLabel : c.endArrowheadLengthTextboxLabel;
        const QntConnectorArrow *arrow =
            (start ? connector.startEndPoint() : connector.endEndPoint())->arrow();
        slider->setMaxValue(maximum);
        // The arrowhead's height is what the length controls show. An end with no arrow shows 0.
        const double height = arrow ? arrow->size().height() : 0.0;
        slider->setDoubleValue(height);
        // The slider works in points, while the box shows the value converted to the drawing's
        // units next to their abbreviation. With no drawing, both stay in points and the label
        // reads "pt".
        field->setText(formattedNumber(drawing ? drawing->convertLength(height) : height));
        // Cleared so the editingFinished handler does not take the filled-in text as a user edit.
        field->setModified(false);
        unit->setText(drawing ? drawing->abbreviatedDrawingUnits() : QStringLiteral("pt"));
    }
    m_filling = false;
}

// Refreshes every skin control from the context connector. With no connector, or a connector in
// state 4, the controls keep their previous contents.
void QntConnectorModeInspector::populateConnectorSkinToolbar()
{
    skinControls();
    const std::shared_ptr<QntConnector> connector = contextConnector();
    if (!connector || connector->state() == 4)
        return;
    SkinControls &c = m_skin;
    populateMenuWithDashes(c.strokeDashPopUpButton);
    updateMenuWithDashes(c.strokeDashPopUpButton);
    // When the skin options hold a string "bodyID", the connector's own ID and arrow ids become
    // the last-applied ids. Any other value type counts as not drawn from a skin.
    if (connector->skinOptions().value(QStringLiteral("bodyID")).metaType().id()
        == QMetaType::QString) {
        setLastAppliedAdornmentId(connector->ID());
        setLastAppliedStartArrowheadId(startArrowId(*connector));
        setLastAppliedEndArrowheadId(endArrowId(*connector));
    } else {
        // A connector not drawn from a skin yet starts from the notation's default skin.
        const QntNotationRef notation = currentNotation();
        const QString body = notation ? notation->defaultConnectorId() : QString();
        setLastAppliedAdornmentId(body);
        setLastAppliedStartArrowheadId(notation ? notation->defaultArrowIdAsStart(true, body)
                                                : QString());
        setLastAppliedEndArrowheadId(notation ? notation->defaultArrowIdAsStart(false, body)
                                              : QString());
    }
    // The buttons show the last-applied ids that were just set, from the connector or from the
    // notation defaults.
    updateSelectArrowheadButton(c.startArrowheadPopupButton, lastApplied().startArrowheadId);
    updateSelectArrowheadButton(c.endArrowheadPopupButton, lastApplied().endArrowheadId);
    // Re-enabled on every fill. enableLengthControls may uncheck it again for an end without a
    // sizeable arrowhead.
    c.applyLengthToBothArrowsCheckbox->setEnabled(true);
    enableLengthControls(*connector);
    showLengths(*connector);
    // For a thick connector, the curve and orthogonal routing items are hidden before the
    // connector's current routing is selected in the menu.
    const bool thick = isThick(*connector);
    setComboItemHidden(c.connectorTypePopupButton, int(RoutingTag::kCurveRouting), thick);
    setComboItemHidden(c.connectorTypePopupButton, int(RoutingTag::kOrthogonalRouting), thick);
    selectRoutingTag(c.connectorTypePopupButton, routingTagForConnector(*connector));
    updateSelectColorButton();
}
