// DIDizeZoziDocument: the inspector column: its sections, how each is made, shown and folded,
// and the ones that follow the selection.
#include "app/window/DIDizeZoziDocument.h"

#include "app/panels/VKLayersPaletteController.h"
#include "style/ColorSchemeController.h"
#include "style/QntColorPicker.h"
#include "style/QntGradientView.h"
#include "style/VKStyleInspector.h"
#include "app/launch/QntWindowAnimation.h"
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/window/QntDocumentCommands.h"

#include "app/window/CXAnimatingOutlineView.h"
#include "app/window/CXCollapsibleView.h"
#include "app/window/CXDisclosureBar.h"
#include "app/window/OXOverlayController.h"
#include "app/common/QntConstants.h"
#include "app/window/QntDocumentConstants.h"
#include "inspectors/QntGroupModeInspector.h"
#include "app/common/ToolbarIcons.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntDirectlyDrawedElement.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/QntText.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawing.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/notations/QntNotation.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRViewController.h"
#include "library/QntNotationPalette.h"
#include "platform/DocumentController.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QHelpEvent>
#include <QButtonGroup>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <functional>
#include <map>

namespace {

// Function-local static map, made on first call and shared by every document.
// setSectionViewFactory fills it, and makeSectionView asks it first before building a section
// itself.
std::map<DIDizeZoziDocument::Section, DIDizeZoziDocument::SectionViewFactory> &sectionFactories()
{
    static std::map<DIDizeZoziDocument::Section, DIDizeZoziDocument::SectionViewFactory> factories;
    return factories;
}

// The caption is parented to the section view, so it is deleted along with the view. This includes
// the views that makeSectionView deletes unused.
QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: #444444; }"));
    return label;
}

// Calls `shown` once, as soon as any part of a widget comes into view: when it is shown, or
// when it, one of its ancestors or the scroll area's viewport around it moves or changes size.
// It acts while the move is handled, before the widget is painted.
class FirstSightWatcher : public QObject
{
public:
    // The watcher is a child of the widget, so it goes when the widget goes. It needs no other
    // owner.
    FirstSightWatcher(QWidget *widget, std::function<void()> shown)
        : QObject(widget)
        , m_widget(widget)
        , m_shown(std::move(shown))
    {
        // The filter sits on the widget and on every ancestor up to its window. A move or resize
        // anywhere in that chain can bring the widget into view without the widget itself getting
        // an event.
        for (QWidget *w = widget; w; w = w->parentWidget())
            w->installEventFilter(this);
    }

    // visibleRegion is empty while the widget is wholly clipped, for example scrolled below the
    // viewport. m_done is set and the filters are removed before m_shown runs. So events that
    // m_shown causes, such as the Style holder resizing as its inspector is added, cannot call it
    // a second time.
    void check()
    {
        if (m_done || !m_widget->isVisible() || m_widget->visibleRegion().isEmpty())
            return;
        m_done = true;
        for (QWidget *w = m_widget; w; w = w->parentWidget())
            w->removeEventFilter(this);
        m_shown();
    }

protected:
    // Only looks at the event; returning false lets every widget in the chain handle it as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize: check(); break;
        default: break;
        }
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_shown;
    bool m_done = false;
};

} // namespace

// Replaces any factory set earlier for the section. An empty function may be stored, but
// makeSectionView skips it and builds the section itself.
void DIDizeZoziDocument::setSectionViewFactory(Section section, SectionViewFactory factory)
{
    sectionFactories()[section] = std::move(factory);
}

// The two element sections share a label, as do the two connector sections. The label is also the
// translation source in addSection. With spaces removed it becomes the object name, e.g. "Color
// Scheme" gives "sectionColorScheme". The empty return after the switch is reached only for a
// value outside the enumerators.
QString DIDizeZoziDocument::sectionLabel(Section section)
{
    switch (section) {
    case Section::Text: return QStringLiteral("Text");
    case Section::Geometry: return QStringLiteral("Geometry");
    case Section::CustomElement:
    case Section::NoncustomElement: return QStringLiteral("Element");
    case Section::CustomConnector:
    case Section::NoncustomConnector: return QStringLiteral("Connector");
    case Section::Layers: return QStringLiteral("Layers");
    case Section::ColorScheme: return QStringLiteral("Color Scheme");
    case Section::Layout: return QStringLiteral("Layout");
    case Section::Table: return QStringLiteral("Table");
    case Section::Style: return QStringLiteral("Style");
    case Section::SmartConnectors: return QStringLiteral("Smart Connectors");
    case Section::Sequence: return QStringLiteral("Sequence Diagram");
    }
    return {};
}

// Unlike the labels, each section has its own key, so the custom and non-custom element sections
// fold independently. storeSectionCollapse writes these keys and isCollapsed reads them.
QString DIDizeZoziDocument::collapseKey(Section section)
{
    switch (section) {
    case Section::Text: return kQntElementTextViewCollapsed;
    case Section::Geometry: return kQntGeometryViewCollapsed;
    case Section::CustomElement: return kQntCustomElementStyleViewCollapsed;
    case Section::CustomConnector: return kQntCustomConnectorStyleViewCollapsed;
    case Section::NoncustomElement: return kQntNoncustomElementStyleViewCollapsed;
    case Section::NoncustomConnector: return kQntNoncustomConnectorStyleViewCollapsed;
    case Section::Layers: return kQntLayersViewCollapsed;
    case Section::ColorScheme: return kQntColorSchemeViewCollapsed;
    case Section::Layout: return kQntLayoutViewCollapsed;
    case Section::Table: return kQntTableViewCollapsed;
    case Section::Style: return kQntStyleViewCollapsed;
    case Section::SmartConnectors: return kQntSmartConnectorsViewCollapsed;
    case Section::Sequence: return kQntSeqViewCollapsed;
    }
    return {};
}

namespace {

// The Element section's fill and stroke buttons: they show the selected objects' colour and
// give them each colour picked from the scheme's Text colours.
// Calls `show` after each change recorded in the drawing's undo manager and after each undo and
// redo of it, so a control showing the selection's state shows it as it is then.
NotificationToken observeChangesOf(VRDrawing *drawing, std::function<void()> show)
{
    // Listens to the notification from any sender (nullptr), then keeps only those whose
    // "UndoManager" entry is this drawing's undo manager. Other documents' changes are ignored.
    // The guarded pointer turns the callback into a no-op once the drawing is deleted.
    return NotificationCenter::defaultCenter().addObserver(
        kQntUndoRedoChangedNotification, nullptr,
        [drawing = QPointer<VRDrawing>(drawing), show = std::move(show)](const Notification &n) {
            if (drawing
                && n.userInfo.value(QStringLiteral("UndoManager")).value<VRUndoManager *>()
                       == drawing->undoManager())
                show();
        });
}

// Parented to its button, so the delegate, its observers and its tokens go with the button. One
// instance serves either fill or stroke, chosen by m_fill.
class SelectionColourDelegate : public QObject, public QntColorPickerDelegate
{
public:
    // Refreshes on selection changes from any sender and on this drawing's undo changes. The first
    // showColour call makes the button right from the start, before any notification arrives.
    SelectionColourDelegate(QntColorPicker *button, VRDrawing *drawing, bool fill)
        : QObject(button)
        , m_button(button)
        , m_drawing(drawing)
        , m_fill(fill)
    {
        m_token = NotificationCenter::defaultCenter().addObserver(
            kVRLayerSelectionDidChange, nullptr, [this](const Notification &) { showColour(); });
        m_undoToken = observeChangesOf(m_drawing, [this] { showColour(); });
        showColour();
    }
    // Null once the drawing is gone, because m_drawing is a guarded pointer.
    VRDrawing *currentDrawing() const override { return m_drawing; }
    // The selected objects whose styles these buttons show and change: the unlocked ones with a
    // style, connectors left out (their line colour is the Connector section's).
    VRObjectList targets() const
    {
        // No object layer, or a locked one, gives an empty list. The buttons are then disabled by
        // showColour.
        auto *layer = m_drawing ? m_drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
        VRObjectList found;
        if (!layer || layer->isLocked())
            return found;
        for (const VRObjectRef &object : layer->selection())
            if (object && !object->isLocked() && !object->isKindOf<QntConnector>()
                && object->editableStyle())
                found.append(object);
        return found;
    }
    // The first target, or a null reference when there are none (QList::value with an out-of-range
    // index).
    VRObjectRef contextObject() const override { return targets().value(0); }
    bool respondsToChangeColor() const override { return true; }
    // Writes the picked colour into each target's editable style.
    void changeColor(QntColorPicker &picker) override
    {
        const VRObjectList objects = targets();
        for (const VRObjectRef &object : objects) {
            const VRStyleRef style = object->editableStyle();
            if (m_fill)
                style->setFillColour(picker.color());
            else
                style->setStrokeColour(picker.color());
        }
        // The undo action is named only when some object was changed and the drawing has an undo
        // manager. A pick with nothing selected leaves the last action name alone.
        VRUndoManager *undo = m_drawing->undoManager();
        if (undo && !objects.isEmpty())
            undo->setActionName(m_fill ? QObject::tr("Fill Colour") : QObject::tr("Stroke Colour"));
    }

private:
    void showColour()
    {
        // The colour the objects have in common. None, or several different ones: an empty
        // swatch, never a colour the objects do not have.
        const VRObjectList objects = targets();
        // Example: two shapes both red leave same true, so the swatch shows red with no tooltip.
        // Red and blue set same to false, giving a transparent swatch and the tooltip "Several". A
        // single object with an invalid colour shows transparent without a tooltip. No objects:
        // disabled and transparent.
        QColor common;
        bool same = !objects.isEmpty();
        for (qsizetype k = 0; k < objects.size(); ++k) {
            const VRStyleRef style = objects[k]->editableStyle();
            const QColor colour = m_fill ? style->fillColour() : style->strokeColour();
            if (k == 0)
                common = colour;
            else if (colour != common)
                same = false;
        }
        m_button->setEnabled(!objects.isEmpty());
        m_button->setColor(same && common.isValid() ? common : QColor(Qt::transparent));
        // The tooltip needs more than one object, since a single object always leaves same true.
        m_button->setToolTip(objects.size() > 1 && !same ? QObject::tr("Several") : QString());
    }

    QntColorPicker *m_button;
    QPointer<VRDrawing> m_drawing;
    bool m_fill;
    NotificationToken m_token;
    NotificationToken m_undoToken;
};

// The Element section's scheme button: it shows the selected element's colour scheme and gives
// it the scheme picked.
class SelectionSchemeDelegate : public QObject, public QntColorPickerDelegate
{
public:
    // Refreshes the same way as the colour buttons: on selection changes, on this drawing's undo
    // changes, and once at once.
    SelectionSchemeDelegate(QntColorSchemePicker *button, VRDrawing *drawing)
        : QObject(button)
        , m_button(button)
        , m_drawing(drawing)
    {
        m_token = NotificationCenter::defaultCenter().addObserver(
            kVRLayerSelectionDidChange, nullptr, [this](const Notification &) { showScheme(); });
        m_undoToken = observeChangesOf(m_drawing, [this] { showScheme(); });
        showScheme();
    }
    VRDrawing *currentDrawing() const override { return m_drawing; }
    // Needs exactly one selected object, an unlocked layer and object, and a scheme id other than
    // 0. Anything else gives null, which disables the button.
    VRObjectRef contextObject() const override
    {
        auto *layer = m_drawing ? m_drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
        const VRObjectRef object = layer && !layer->isLocked() ? layer->singleSelection() : nullptr;
        return object && !object->isLocked() && object->colorSchemeId() != 0 ? object : nullptr;
    }
    bool respondsToChangeColorScheme() const override { return true; }
    // The object is looked up again at pick time, so the scheme goes to whatever is selected then.
    void changeColorScheme(QntColorSchemePicker &, qint64 schemeId) override
    {
        if (const VRObjectRef object = contextObject())
            object->replaceColorScheme(schemeId);
    }

private:
    // With no object the button is only disabled, and its swatch keeps the last colour shown.
    // Likewise, with no notation or no scheme of that id the colour is left unchanged.
    void showScheme()
    {
        const VRObjectRef object = contextObject();
        m_button->setEnabled(object != nullptr);
        if (!object || !m_drawing || !m_drawing->currentNotation())
            return;
        // The loop does not stop at a match; if two schemes shared an id, the last one's colour
        // would be shown.
        for (const QntColorSchemeData &scheme : m_drawing->currentNotation()->colorSchemesList()) {
            if (scheme.schemeId == object->colorSchemeId())
                m_button->setColor(scheme.colour);
        }
    }

    QntColorSchemePicker *m_button;
    QPointer<VRDrawing> m_drawing;
    NotificationToken m_token;
    NotificationToken m_undoToken;
};

} // namespace

// The same fixed 44×20 size as the fill and stroke buttons, so the three rows line up. The
// delegate is parented to the button and lives as long as it.
QWidget *DIDizeZoziDocument::selectionSchemePicker(QWidget *parent)
{
    auto *button = new QntColorSchemePicker(parent);
    button->setObjectName(QStringLiteral("schemePicker"));
    button->setFixedSize(44, 20);
    button->setDelegate(new SelectionSchemeDelegate(button, drawing()));
    return button;
}

QWidget *DIDizeZoziDocument::selectionColourPicker(QWidget *parent, bool fill)
{
    // The object name tells the fill button from the stroke button, which are otherwise built
    // alike.
    auto *button = new QntColorPicker(parent);
    button->setObjectName(fill ? QStringLiteral("fillColourPicker")
                               : QStringLiteral("strokeColourPicker"));
    button->setFixedSize(44, 20);
    button->setDelegate(new SelectionColourDelegate(button, drawing(), fill));
    return button;
}

// Built once per document, on first use, and reused by every section that takes a view from it. It
// also serves selectedObjectDidChange, showElementColorList and setupTableView.
QntGroupModeInspector *DIDizeZoziDocument::groupModeInspector()
{
    if (!_groupModeInspector) {
        _groupModeInspector = new QntGroupModeInspector(VREmbedded{}, m_window.data(), drawing());
        // Its controls are made first, so they are filled (and those of the notation shown)
        // before the sections take their sizes.
        _groupModeInspector->mainView();
        _groupModeInspector->populateControlsForDrawing(drawing());
    }
    return _groupModeInspector;
}

void DIDizeZoziDocument::styleShouldBeAppliedToSelection(const QVariantMap &style)
{
    // Goes through groupModeInspector, so the inspector is built here if no section has needed it
    // yet.
    groupModeInspector()->styleShouldBeAppliedToSelection(style);
}

// A registered factory wins. If it returns null, the section is built below as if none were
// registered. Several cases delete the blank view, with its form, and return another widget. Cases
// that break instead return the form-filled view.
QWidget *DIDizeZoziDocument::makeSectionView(Section section)
{
    auto found = sectionFactories().find(section);
    if (found != sectionFactories().end() && found->second) {
        if (QWidget *view = found->second(*this))
            return view;
    }
    // Every section is given the column's width; only the heights differ by case.
    const int width = int(kInspectorWidth);
    // The element sections' colour buttons stand on a white-to-grey ground.
    const bool colourButtons =
        section == Section::CustomElement || section == Section::NoncustomElement;
    QWidget *view = colourButtons ? new QntGradientView : new QWidget;
    // Example: Smart Connectors gets the object name "sectionSmartConnectors".
    view->setObjectName(QStringLiteral("section") + sectionLabel(section).remove(QLatin1Char(' ')));
    auto *form = new QFormLayout(view);
    form->setContentsMargins(12, 8, 12, 8);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    form->setLabelAlignment(Qt::AlignRight);
    switch (section) {
    case Section::Text:
    case Section::Geometry:
    case Section::CustomConnector:
    case Section::NoncustomConnector:
    // The two connector sections both take connectorSectionView, the same widget.
    case Section::Table: {
        // The text, size-and-position, connector (line, arrowheads, colours, routing) and table
        // and cell controls of the window's group inspector: they change every selected object
        // at once.
        delete view;
        QntGroupModeInspector *group = groupModeInspector();
        QWidget *content = section == Section::Text       ? group->textSectionView()
                           : section == Section::Geometry ? group->geometrySectionView()
                           : section == Section::Table    ? group->tableSectionView()
                                                          : group->connectorSectionView();
        // Taking the view out of the group inspector's widget also hides it until the outline
        // shows it. Its style sheet is cleared and it is sized to its own size hint at the column
        // width.
        content->setParent(nullptr);
        content->setObjectName(QStringLiteral("section")
                               + sectionLabel(section).remove(QLatin1Char(' ')));
        content->setStyleSheet(QString());
        content->resize(width, content->sizeHint().height());
        return content;
    }
    case Section::CustomElement:
    case Section::NoncustomElement:
        // The three buttons follow the selection through their delegates. There is nothing here to
        // connect or refresh later.
        form->addRow(captionLabel(tr("Fill"), view), selectionColourPicker(view, true));
        form->addRow(captionLabel(tr("Stroke"), view), selectionColourPicker(view, false));
        form->addRow(captionLabel(tr("Scheme"), view), selectionSchemePicker(view));
        if (section == Section::NoncustomElement) {
            // The colour list of a single selected directly drawn element, from the window's
            // group inspector; hidden for anything else.
            auto *holder = new QWidget(view);
            holder->setObjectName(QStringLiteral("elementColorListHolder"));
            auto *column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            // When the group inspector has no colour list, the holder stays empty;
            // showElementColorList can still place one in it later.
            if (QWidget *list = groupModeInspector()->colorListSectionView()) {
                list->setParent(holder);
                list->setStyleSheet(QString());
                column->addWidget(list);
            }
            // Hidden until showElementColorList finds a single directly drawn element. The holder
            // is remembered because that method moves the colour list in and out of it.
            holder->hide();
            form->addRow(holder);
            m_colorListHolder = holder;
        }
        // The hidden holder adds no height here. showElementColorList sizes the view again each
        // time it shows or hides the holder.
        view->resize(width, form->sizeHint().height());
        break;
    case Section::Layers: {
        delete view;
        // A new layers controller is made each time the section view is made; its content is
        // parented to the column's outline, not to this view.
        auto *palette = new VKLayersPaletteController(VREmbedded{}, m_window.data(), drawing());
        QWidget *content = palette->contentView();
        content->setObjectName(QStringLiteral("sectionLayers"));
        // The section's view owns its controller.
        palette->setParent(content);
        content->resize(width, 170);
        return content;
    }
    case Section::ColorScheme: {
        delete view;
        // The controller is itself the section's widget, so no holder is needed.
        auto *schemes = new ColorSchemeController;
        schemes->setObjectName(QStringLiteral("sectionColorScheme"));
        schemes->setupWithDrawing(drawing());
        // Tall enough for every control under the outline.
        schemes->resize(width, std::max(380, schemes->minimumSizeHint().height()));
        return schemes;
    }
    case Section::Layout: {
        // Kept as members so that connectLayoutControls, showLayoutParameters and layoutAction can
        // reach them. They must exist before connectLayoutControls runs below.
        _vertexDistanceTextfield = new QLineEdit(view);
        _layerDistanceTextfield = new QLineEdit(view);
        _layoutOffsetTextfield = new QLineEdit(view);
        _edgeRoutingType = new QComboBox(view);
        // Each item's tag is its index.
        _edgeRoutingType->addItem(tr("Straight"), 0);
        _edgeRoutingType->addItem(tr("Orthogonal"), 1);
        _edgeRoutingType->addItem(tr("Polyline"), 2);
        _edgeRoutingType->addItem(tr("Curved"), 3);
        form->addRow(captionLabel(tr("Vertex distance"), view), _vertexDistanceTextfield);
        form->addRow(captionLabel(tr("Layer distance"), view), _layerDistanceTextfield);
        form->addRow(captionLabel(tr("Edge routing"), view), _edgeRoutingType);
        form->addRow(captionLabel(tr("Offset"), view), _layoutOffsetTextfield);
        auto *layoutButton = new QPushButton(tr("Layout"), view);
        layoutButton->setObjectName(QStringLiteral("layoutButton"));
        form->addRow(QString(), layoutButton);
        connectLayoutControls();
        // The button has no stored member; its only job is to run layoutAction on this document.
        connect(layoutButton, &QPushButton::clicked, this, [this] { layoutAction(); });
        view->resize(width, 160);
        break;
    }
    case Section::Style: {
        delete view;
        // The column's largest section, below what the column shows at first in most windows:
        // its inspector is built when the section first comes into view (or is asked for), so
        // a window whose Style section is never looked at does not carry it.
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("sectionStyleHolder"));
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        holder->resize(width, 640);
        return holder;
    }
    case Section::Sequence: {
        delete view;
        // Built by makeSequenceSectionView; the blank view made above is not used for it.
        return makeSequenceSectionView();
    }
    case Section::SmartConnectors: {
        m_bufferDistanceField = new QDoubleSpinBox(view);
        m_bufferDistanceField->setObjectName(QStringLiteral("bufferDistanceField"));
        // The router takes only values above 0; 0 would silently mean its default.
        m_bufferDistanceField->setRange(1, 500);
        // With keyboard tracking off, a value change is reported only when editing ends or the
        // arrows are used, not for each digit. Typing 150 would otherwise report 1, then 15, then
        // 150.
        m_bufferDistanceField->setKeyboardTracking(false);
        m_segmentPenaltyField = new QDoubleSpinBox(view);
        m_segmentPenaltyField->setObjectName(QStringLiteral("segmentPenaltyField"));
        // The penalty's lower bound is 0.1, so a zero penalty cannot be entered.
        m_segmentPenaltyField->setRange(0.1, 1000);
        m_segmentPenaltyField->setKeyboardTracking(false);
        m_nudgeCheckBox = new QCheckBox(tr("Nudge orthogonal segments"), view);
        form->addRow(captionLabel(tr("Buffer distance"), view), m_bufferDistanceField);
        form->addRow(captionLabel(tr("Segment penalty"), view), m_segmentPenaltyField);
        form->addRow(m_nudgeCheckBox);
        // The fields must exist before connecting; showRouterSettings fills them afterwards
        // without firing these connections.
        connectSmartConnectorsControls();
        view->resize(width, 96);
        break;
    }
    }
    return view;
}

// Reads the flag storeSectionCollapse saved under the section's own key.
bool DIDizeZoziDocument::isCollapsed(Section section) const
{
    return UserDefaults::standardUserDefaults().boolForKey(collapseKey(section));
}

CXCollapsibleView *DIDizeZoziDocument::addSection(Section section, int row)
{
    // m_sectionViews holds guarded pointers, so a view deleted elsewhere reads as null and is made
    // again. operator[] adds an empty entry for a new section before it is filled.
    QWidget *view = m_sectionViews[section];
    if (!view) {
        view = makeSectionView(section);
        m_sectionViews[section] = view;
    }
    // The English label is the source text under the "DIDizeZoziDocument" context; the outline
    // shows the translation.
    const QString label = QCoreApplication::translate("DIDizeZoziDocument",
                                                      sectionLabel(section).toUtf8().constData());
    // A row of 0 or more inserts at that row, as addSeqView does with 0 to put Sequence on top; a
    // negative row appends. Each section starts expanded unless its stored flag says collapsed.
    if (row >= 0)
        return _inspectorOutlineView->insertView(view, row, QIcon(), label, !isCollapsed(section));
    return _inspectorOutlineView->addView(view, QIcon(), label, !isCollapsed(section));
}

// Null while the Style section was never added. After the first call, findChild finds the
// inspector under its content view, so it is built only once per holder.
VKStyleInspector *DIDizeZoziDocument::styleInspector()
{
    QWidget *holder = sectionView(Section::Style);
    if (!holder)
        return nullptr;
    if (auto *built = holder->findChild<VKStyleInspector *>())
        return built;
    // The style inspector of this window's drawing; its fill pane holds the gradient editor.
    auto *inspector = new VKStyleInspector(VREmbedded{}, m_window.data(), drawing());
    QWidget *content = inspector->mainView();
    content->setObjectName(QStringLiteral("sectionStyle"));
    // The section's view owns its inspector.
    inspector->setParent(content);
    // Adding the content through the holder's layout makes the holder its parent. Together with
    // the inspector's own parenting, holder owns content and content owns inspector.
    holder->layout()->addWidget(content);
    content->show();
    // Fills the new inspector for what is selected now; until the next change it would otherwise
    // show no object.
    inspector->redisplayContentForSelection(inspector->selectedObjectForCurrentTarget());
    return inspector;
}

// Looks up without adding an entry, unlike the operator[] use in addSection, so it can be const. A
// section never made, or a view since deleted, reads as null.
QWidget *DIDizeZoziDocument::sectionView(Section section) const
{
    auto found = m_sectionViews.find(section);
    return found == m_sectionViews.end() ? nullptr : found->second.data();
}

CXCollapsibleView *DIDizeZoziDocument::sectionForView(Section section) const
{
    // Null until the outline exists.
    if (!_inspectorOutlineView)
        return nullptr;
    return _inspectorOutlineView->itemAtRow(
        _inspectorOutlineView->rowForDetailView(sectionView(section)));
}

QStringList DIDizeZoziDocument::inspectorSectionLabels() const
{
    QStringList labels;
    if (!_inspectorOutlineView)
        return labels;
    // In the outline's row order and as the bars show them now. That includes translated labels
    // and those changed to "Element Color Presets" or "Element Color Components".
    for (CXCollapsibleView *item : _inspectorOutlineView->items())
        labels << item->disclosureBar()->label();
    return labels;
}

void DIDizeZoziDocument::setupLayoutView()
{
    // The section, and with it the layout fields, must exist before showLayoutParameters writes
    // into them.
    addSection(Section::Layout);
    showLayoutParameters();
}

void DIDizeZoziDocument::setupTableView()
{
    addSection(Section::Table);
    // The toolbars are filled after the section is added; groupModeInspector returns the instance
    // the Table section took its view from.
    QntGroupModeInspector *group = groupModeInspector();
    group->populateTableStyleToolbar();
    group->populateCellStyleToolbar();
}

void DIDizeZoziDocument::addStyleInspectorView()
{
    // Added at most once per document.
    if (sectionView(Section::Style))
        return;
    addSection(Section::Style);
    if (QWidget *holder = sectionView(Section::Style)) {
        // The watcher builds the inspector the first time the holder can be seen. check is called
        // at once because a holder already in view may get no Show, Move or Resize to trigger it.
        auto *watcher = new FirstSightWatcher(holder, [this] { styleInspector(); });
        watcher->check();
    }
}

void DIDizeZoziDocument::addSmartConnectoresView()
{
    // The values are read before the section exists, so they are ready to show. showRouterSettings
    // then copies them into the fields made by addSection.
    mirrorRouterSettings();
    addSection(Section::SmartConnectors);
    showRouterSettings();
}

void DIDizeZoziDocument::mirrorRouterSettings()
{
    // The router's value stands unless the drawing stores its own: the fields show the router's.
    VRAvoidRouter *router = drawing()->avoidRouter();
    // After takeDrawingSettings, the three members hold what the router will use. They are what
    // the Smart Connectors fields display.
    router->takeDrawingSettings();
    _shapeBufferDistance = router->routingParameter(VRAvoidRouter::kShapeBufferDistance);
    _segmentPenalty = router->routingParameter(VRAvoidRouter::kSegmentPenalty);
    _nudgeOrthogonalSegments = router->routingOption(VRAvoidRouter::kNudgeOrthogonalSegments);
}

void DIDizeZoziDocument::showRouterSettings()
{
    // Does nothing before the Smart Connectors section is made. The three controls are only made
    // together, so checking one is enough.
    if (!m_bufferDistanceField)
        return;
    // Signals are blocked while the fields are filled, so showing the router's values does not
    // reach the handlers connected to these controls.
    const QSignalBlocker blockBuffer(m_bufferDistanceField);
    const QSignalBlocker blockPenalty(m_segmentPenaltyField);
    const QSignalBlocker blockNudge(m_nudgeCheckBox);
    m_bufferDistanceField->setValue(_shapeBufferDistance);
    m_segmentPenaltyField->setValue(_segmentPenalty);
    m_nudgeCheckBox->setChecked(_nudgeOrthogonalSegments);
}

void DIDizeZoziDocument::addSeqView()
{
    // Added once per document, always at the top of the column.
    if (sectionView(Section::Sequence))
        return;
    addSection(Section::Sequence, 0);
}

void DIDizeZoziDocument::selectedObjectDidChange(const Notification &)
{
    // The info label shows the bounds for two or more objects and is cleared for none. With
    // exactly one object, this method leaves it untouched.
    auto *layer = drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!layer || !_inspectorOutlineView)
        return;
    const VRObjectList selection = layer->selection();
    if (selection.size() >= 2)
        showSelectionBounds(*layer);
    else if (selection.isEmpty())
        _infoLabel->clear();
    const VRObjectRef s = layer->singleSelection();
    const bool directlyDrawn = s && s->isKindOf<QntDirectlyDrawedElement>();
    const bool text = s && s->isKindOf<QntText>();
    // Called before the sections below change. When the colours section is only inserted later on,
    // its list is shown again at the end of this method.
    showElementColorList(directlyDrawn ? s : nullptr);
    // For notations that are not customizable, a "Contour style" section at row 2 follows a single
    // text or directly drawn element. The colours section's bar, if present, is relabelled by
    // kind. Example: a single QntElement selected gives "Element Color Presets".
    if (!isCustomizableNotation()) {
        QntGroupModeInspector *group = groupModeInspector();
        if (!text && !directlyDrawn && _insertedCustomElementStyleSection) {
            // The contour controls belong to the group inspector and outlive the section.
            if (QWidget *view = group->contourStyleSectionView()) {
                view->hide();
                view->setParent(group->mainView());
            }
            _inspectorOutlineView->removeItem(_insertedCustomElementStyleSection);
            _insertedCustomElementStyleSection = nullptr;
            _addedCustomElementStyleSection = false;
        }
        if (directlyDrawn || text) {
            if (_insertedColorsSection)
                _insertedColorsSection->disclosureBar()->setLabel(
                    QStringLiteral("Element Color Components"));
            if (!_insertedCustomElementStyleSection) {
                // The contour view is reused each time, resized to the column width, and always
                // inserted expanded.
                QWidget *view = group->contourStyleSectionView();
                view->resize(int(kInspectorWidth), view->height());
                _insertedCustomElementStyleSection = _inspectorOutlineView->insertView(
                    view, 2, QIcon(), QStringLiteral("Contour style"), true);
                _addedCustomElementStyleSection = true;
            }
            group->populateSimpleStyleToolbar();
            return;
        }
        if (s && (s->isKindOf<QntElement>() || s->isKindOf<QntElementArrow>())) {
            if (_insertedColorsSection)
                _insertedColorsSection->disclosureBar()->setLabel(
                    QStringLiteral("Element Color Presets"));
            return;
        }
        // A selection that is neither a single element nor an arrow, such as several objects,
        // shows "Element Color Components". An empty selection leaves the label as it was.
        if (!selection.isEmpty() && _insertedColorsSection)
            _insertedColorsSection->disclosureBar()->setLabel(
                QStringLiteral("Element Color Components"));
        return;
    }
    // For customizable notations, the colours section exists only while a single directly drawn
    // element is selected. It is removed for anything else, including an empty selection.
    if (!directlyDrawn) {
        if (_insertedColorsSection) {
            // The colour list belongs to the group inspector and outlives the section.
            if (QWidget *list = groupModeInspector()->colorListSectionView()) {
                list->hide();
                list->setParent(groupModeInspector()->mainView());
            }
            // The section goes with its view; the next one is made afresh.
            m_colorListHolder = nullptr;
            // Erasing the entry makes the next insertion build a new NoncustomElement view, with a
            // new holder.
            m_sectionViews.erase(Section::NoncustomElement);
            _inspectorOutlineView->removeItem(_insertedColorsSection);
            _insertedColorsSection = nullptr;
            _addedElementColorsSection = false;
        }
        return;
    }
    if (!_insertedColorsSection) {
        // The view is reused if the map still has it; otherwise it is made. The section is
        // inserted at row 2 and expanded, whatever its stored collapse flag.
        QWidget *view = m_sectionViews[Section::NoncustomElement];
        if (!view)
            view = m_sectionViews[Section::NoncustomElement] =
                makeSectionView(Section::NoncustomElement);
        _insertedColorsSection = _inspectorOutlineView->insertView(
            view, 2, QIcon(), QStringLiteral("Element Color Components"), true);
        if (_insertedColorsSection)
            _insertedColorsSection->setViewID(kColorsSectionViewID);
        _addedElementColorsSection = true;
        // The earlier call in this method ran before the holder existed and did nothing, so the
        // list is filled and shown here.
        showElementColorList(s);
    }
}

void DIDizeZoziDocument::showElementColorList(const VRObjectRef &element)
{
    QWidget *holder = m_colorListHolder;
    QWidget *view = sectionView(Section::NoncustomElement);
    // Does nothing unless the NoncustomElement view exists and built a holder.
    if (!holder || !view)
        return;
    const bool drawn = element && element->isKindOf<QntDirectlyDrawedElement>();
    if (drawn) {
        QntGroupModeInspector *group = groupModeInspector();
        group->populateColorPaletteForElement(element);
        // The list is moved back into the holder only when it sits elsewhere. For example, after
        // selectedObjectDidChange returned it to the group inspector's main view.
        if (QWidget *list = group->colorListSectionView(); list && list->parent() != holder) {
            list->setParent(holder);
            holder->layout()->addWidget(list);
            list->show();
        }
    }
    holder->setVisible(drawn);
    // A locked element's colours are shown, not changed.
    holder->setEnabled(drawn && !element->isLocked());
    // Resized to its layout's hint, so the section grows when the list is shown and shrinks when
    // it is hidden.
    view->resize(view->width(), view->layout()->sizeHint().height());
}

void DIDizeZoziDocument::outlineViewItemDidExpand(const Notification &notification)
{
    // Expanding stores false under the section's key; collapsing stores true.
    storeSectionCollapse(notification, false);
}

void DIDizeZoziDocument::outlineViewItemDidCollapse(const Notification &notification)
{
    storeSectionCollapse(notification, true);
}

void DIDizeZoziDocument::storeSectionCollapse(const Notification &notification, bool collapsed)
{
    // Notifications from any other outline view are ignored.
    if (notification.object != _inspectorOutlineView)
        return;
    auto *item =
        notification.userInfo.value(QStringLiteral("NSObject")).value<CXCollapsibleView *>();
    if (!item)
        return;
    QWidget *detail = item->detailView();
    // The section is found by matching its view. Items whose views are not in the map, such as the
    // "Contour style" section, have no stored flag. The value is synchronized at once rather than
    // left for later.
    for (const auto &[section, view] : m_sectionViews) {
        if (view && view == detail) {
            UserDefaults &defaults = UserDefaults::standardUserDefaults();
            defaults.setBool(collapsed, collapseKey(section));
            defaults.synchronize();
            return;
        }
    }
}
