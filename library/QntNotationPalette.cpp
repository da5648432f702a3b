/*
 * Builds the shape library panel: a "Show Groups" menu of group tags above an outline tree whose
 * top rows are element subgroups and whose child rows are their elements. loadNotationElements
 * applies the scroll-bar and background preferences, then manageSubgroups rebuilds the group list
 * from the drawing's current notation, the built-in library database and the extra databases,
 * skipping hidden tags, and reloadOutline mirrors that list into tree rows. Each group's order
 * value is its tag, so the filter moves groups between a shown list and a hidden stash by tag. The
 * hidden-tag set lives on the drawing, and notifications drive the reloads.
 */
#include "library/QntNotationPalette.h"

#include "library/DraggableImageCell.h"
#include "library/QntNotationSubGroupItem.h"
#include "library/QntNotationSubgroup.h"
#include "library/QntOutlineView.h"
#include "library/ShapeImageCell.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRObjectCreationTool.h"
#include "framework/view/VRToolRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Background used when the colour preference is missing or cannot be read.
const QColor kFallbackBackground = QColor::fromRgbF(0.8359375f, 0.86328125f, 0.89453125f, 1.0f);

// Every element of a list gets a creation tool under its identifier. A tool that exists is
// kept, so the picture it has cached stays valid across rebuilds.
void ensureCreationTools(const QList<QntElementRecord> &records)
{
    VRToolRegistry &registry = VRToolRegistry::sharedToolRegistry();
    for (const QntElementRecord &record : records) {
        // Records without an identifier or a prototype get no tool, since the registry keys tools
        // by identifier.
        if (record.elementId.isEmpty() || !record.prototype)
            continue;
        // An existing tool is reused; it takes the record's title only when it has no title of its
        // own.
        if (VRDrawingTool *existing = registry.drawingToolWithName(record.elementId)) {
            if (existing->givenTitle().isEmpty())
                existing->setTitle(record.title);
            continue;
        }
        // The tool is registered under the element's identifier, so lookups by identifier find it
        // on later rebuilds.
        auto tool = std::make_shared<VRObjectCreationTool>(record.prototype);
        // Menus show the element's title, never its identifier.
        tool->setTitle(record.title);
        registry.registerDrawingTool(std::move(tool), record.elementId);
    }
}

// Shapes the user named (pictures of the image bank, Custom shapes) show their name.
void showTitlesAsTooltips(QList<QntElementRecord> &records)
{
    // Only records with no tooltip and with a prototype are filled, from the prototype's TITLE
    // value.
    for (QntElementRecord &record : records)
        if (record.tooltip.isEmpty() && record.prototype)
            record.tooltip = record.prototype->stringForKey(QStringLiteral("TITLE"));
}

// Tries, in order: no stored value gives the fallback; a value stored as a colour is used as is;
// otherwise the bytes are unarchived as a colour; if that fails, the fallback.
QColor colourFromDefaults()
{
    const QVariant value =
        UserDefaults::standardUserDefaults().objectForKey(QntPaletteBackgroundColorKey);
    if (!value.isValid())
        return kFallbackBackground;
    // The type check admits only values stored as colours here, so anything else goes through the
    // archive path.
    if (value.canConvert<QColor>() && value.typeId() == QMetaType::QColor)
        return value.value<QColor>();
    if (const auto colour = KeyedArchiver::unarchiveColor(value.toByteArray()))
        return *colour;
    return kFallbackBackground;
}

} // namespace

QntNotationPalette::QntNotationPalette(VRDrawingDocument *document, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("notationPalette"));
    auto *layout = new QVBoxLayout(this);
    // No margins or spacing, so the filter button and the outline fill the palette edge to edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _paletteFilter = new QToolButton(this);
    _paletteFilter->setObjectName(QStringLiteral("paletteFilter"));
    _paletteFilter->setText(tr("Show Groups"));
    _paletteFilter->setPopupMode(QToolButton::InstantPopup);
    _paletteFilter->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _paletteFilter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_filterMenu = new QMenu(_paletteFilter);
    // One checkable entry per tag from 1 to kTagCount, holding its tag as data, so the entry at
    // index tag - 1 belongs to that tag; manageSubgroups and isFilterEntryOn rely on this order.
    for (int tag = 1; tag <= kTagCount; ++tag) {
        QAction *entry = m_filterMenu->addAction(filterEntryTitle(tag));
        entry->setCheckable(true);
        entry->setData(tag);
        // The tag is captured so the handler toggles that group; paletteFilterAction decides
        // between show and hide from the hidden set, not from the entry's check state.
        connect(entry, &QAction::triggered, this, [this, tag] { paletteFilterAction(tag); });
    }
    _paletteFilter->setMenu(m_filterMenu);
    layout->addWidget(_paletteFilter);

    _notationOutline = new QntOutlineView(this);
    _notationOutline->cell()->setDocument(document);
    // Expanding or collapsing a group row changes the outline's recorded height by that group's
    // children height.
    connect(_notationOutline, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *row) { outlineItemExpandedOrCollapsed(row, true); });
    connect(_notationOutline, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem *row) { outlineItemExpandedOrCollapsed(row, false); });
    layout->addWidget(_notationOutline, 1);

    // Editing: drops of drawing objects, the rows' context menu and double-click insertion.
    _notationOutline->setAcceptDrops(true);
    _notationOutline->viewport()->setAcceptDrops(true);
    // Every drag is first checked with validateDrop. A check-only call (perform false) or a
    // refused drop returns that action as is. A real drop returns the same action only when
    // acceptDrop succeeds, and IgnoreAction otherwise. The target is worked out from the point
    // again for acceptDrop.
    _notationOutline->setDropHandler(
        [this](const QMimeData *data, QPoint point, const QObject *source, bool perform) {
            DropTarget target = dropTargetAt(point);
            const Qt::DropAction action = validateDrop(data, target, source);
            if (!perform || action == Qt::IgnoreAction)
                return action;
            return acceptDrop(data, dropTargetAt(point), source) ? action : Qt::IgnoreAction;
        });
    _notationOutline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_notationOutline, &QWidget::customContextMenuRequested, this, [this](QPoint point) {
        // A menu is built for the clicked row, or for empty space when no row is there. It pops up
        // only if at least one entry is visible; otherwise it is deleted at once.
        QMenu *menu = contextMenuForRow(_notationOutline->itemAt(point));
        bool any = false;
        for (QAction *entry : menu->actions())
            any = any || entry->isVisible();
        if (!any) {
            menu->deleteLater();
            return;
        }
        menu->popup(_notationOutline->viewport()->mapToGlobal(point));
    });
    connect(_notationOutline, &QntOutlineView::itemDoubleClicked, this,
            [this](QTreeWidgetItem *row) { notationOutlineDoubleClick(row); });

    // Subscribed last, because the handlers use the outline and filter menu made above.
    observeNotifications();
}

QntNotationPalette::~QntNotationPalette() = default;

QString QntNotationPalette::filterEntryTitle(int tag)
{
    // Unknown tags get an empty title. "Apple" is the only title not passed through translation.
    switch (tag) {
    case ShapesTag: return tr("Shapes and Text");
    case ArrowsTag: return tr("Arrows");
    case LinesTag: return tr("Lines");
    case FlowChartTag: return tr("Flow Chart");
    case OfficeTag: return tr("Office");
    case NetworkTag: return tr("Network");
    case CiscoTag: return tr("Ext. Network");
    case PeopleTag: return tr("People");
    case MiscTag: return tr("Misc");
    case AppleTag: return QStringLiteral("Apple");
    case CustomTag: return tr("Custom");
    default: return {};
    }
}

void QntNotationPalette::installInScrollArea(QScrollArea *scrollArea)
{
    _elementMatrixScrollView = scrollArea;
    // A null area only clears the stored pointer.
    if (!scrollArea)
        return;
    // Item width is taken from the area only when it has a real width, so a not-yet-laid-out area
    // does not shrink the items to zero.
    if (scrollArea->width() > 0)
        QntNotationSubgroup::setItemWidth(scrollArea->width());
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The outline scrolls itself; the area only hosts it.
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area takes this palette as its content widget.
    scrollArea->setWidget(this);
}

VRDrawing *QntNotationPalette::drawing() const
{
    // Null when there is no document; callers check for this.
    return m_document ? m_document->drawing() : nullptr;
}

void QntNotationPalette::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(QntShowScrollBarKey, nullptr,
                           [this](const Notification &n) { notationScrollbarNotification(n); }));
    m_observers.push_back(
        center.addObserver(QntPaletteBackgroundColorKey, nullptr, [this](const Notification &n) {
            notationScrollbarBackgroundNotification(n);
        }));
    m_observers.push_back(
        center.addObserver(QntShowBuiltInClipartKey, nullptr,
                           [this](const Notification &n) { reloadNotationNotification(n); }));
    // A restored state reloads this palette only when the notification names no object or names
    // this palette's document or drawing.
    m_observers.push_back(center.addObserver(
        kQntDocumentStateRestoredNotification, nullptr, [this](const Notification &n) {
            // Only this palette's document was restored.
            if (!n.object || n.object == m_document.data() || n.object == drawing())
                loadNotationElements();
        }));
    // Added one by one, pictures would rebuild the group once each: once is enough.
    m_observers.push_back(
        center.addObserver(kQntElementAddedToImageBankNotification, nullptr,
                           [this](const Notification &) { scheduleCustomReload(); }));
    // Requests made by name rebuild the Custom group at once, unlike the image-bank notification
    // above, which is only scheduled.
    m_observers.push_back(
        center.addObserver(QStringLiteral("kQntCustomSubgroupReloadNeededNotification"), nullptr,
                           [this](const Notification &) { reloadCustomSubgroup(); }));
}

// ---- rebuild ----------------------------------------------------------------------------------

void QntNotationPalette::loadNotationElements()
{
    const QVariant scroller =
        UserDefaults::standardUserDefaults().objectForKey(QntShowScrollBarKey);
    // The scroll bar is shown when the preference is unset or true.
    applyScroller(!scroller.isValid() || scroller.toBool());
    if (_elementMatrixScrollView && _elementMatrixScrollView->width() > 0)
        QntNotationSubgroup::setItemWidth(_elementMatrixScrollView->width());
    if (VRDrawing *d = drawing())
        _notationOutline->registerDraggedTypes(d->activeLayerOfClass<VRObjectDrawingLayer>());
    applyBackground(colourFromDefaults());
    // Cleared so manageSubgroups rebuilds the list from nothing; the group members keep the old
    // groups until they are replaced.
    _notationSubgroups.clear();
    manageSubgroups();
    // Reset after manageSubgroups, because expanding the new rows there already added heights
    // through the expand signal. Each group counts 22 for its row plus its children's height when
    // expanded; for example, two expanded groups with children heights 100 and 60 give 22 + 100 +
    // 22 + 60 = 204.
    _notationOutlineHeight = 0.0;
    for (const GroupRef &group : std::as_const(_notationSubgroups))
        _notationOutlineHeight +=
            22.0 + (isGroupExpanded(group.get()) ? group->childrenHeight() : 0.0);
}

QSet<int> &QntNotationPalette::hiddenTags()
{
    // With no drawing, a single static set stands in, shared by every palette without a drawing.
    static QSet<int> detached;
    VRDrawing *d = drawing();
    if (!d)
        return detached;
    // Returns the drawing's own set, so changes made through the reference stay with the drawing.
    if (QSet<int> *tags = d->hiddenGroupTags())
        return *tags;
    // On first use per drawing, the set is seeded from the hidden-groups preference and stored on
    // the drawing; the returned reference is the stored copy.
    QSet<int> seeded;
    for (const QVariant &tag : UserDefaults::standardUserDefaults().arrayForKey(QntHiddenGroupsKey))
        seeded.insert(int(tag.toLongLong()));
    d->setHiddenGroupTags(seeded);
    return *d->hiddenGroupTags();
}

void QntNotationPalette::manageSubgroups()
{
    VRDrawing *d = drawing();
    m_notation = d ? d->currentNotation() : QntNotationRef();
    const QntNotation *notation = m_notation.get();

    // Entries of groups the notation cannot have.
    if (notation && notation->flowChartElementsList().isEmpty())
        m_filterMenu->actions().at(FlowChartTag - 1)->setVisible(false);
    // The Arrows entry is hidden only when both the short and the long arrow lists are empty.
    if (notation && notation->arrowElementsList().isEmpty()
        && notation->shortArrowElementsList().isEmpty())
        m_filterMenu->actions().at(ArrowsTag - 1)->setVisible(false);

    // A copy, taken before any group is built; updateFilterStates then syncs the check marks with
    // it.
    const QSet<int> hidden = hiddenTags();
    updateFilterStates();

    // ShapesTag covers both Shapes and Text. Groups are appended in call order (Shapes, Arrows,
    // Lines, Text, ...), not sorted by order value.
    if (!hidden.contains(ShapesTag))
        addShapesSubgroup(false);
    if (!hidden.contains(ArrowsTag))
        addArrowsSubgroup();
    if (!hidden.contains(LinesTag))
        addLinesSubgroup();
    if (!hidden.contains(ShapesTag))
        addTextSubgroup();
    // Reset first, so the member stays null when the group is hidden or has no elements.
    m_subgroupFlowchart.reset();
    if (!hidden.contains(FlowChartTag))
        addFlowchartSubgroup();
    // The library and extra groups are reset so hidden tags leave them null; Shapes, Text, Arrows,
    // Lines and Custom keep their last groups when hidden.
    m_subgroupApple.reset();
    m_subgroupOffice.reset();
    m_subgroupNetwork.reset();
    m_subgroupPeople.reset();
    m_subgroupMisc.reset();
    m_subgroupCisco.reset();
    // Built in this order; hidden tags build nothing and get built later by paletteFilterAction.
    for (int tag : {OfficeTag, NetworkTag, CiscoTag, PeopleTag, MiscTag, AppleTag, CustomTag})
        if (!hidden.contains(tag))
            buildGroupsOfTag(tag);

    m_subgroupImported.reset();
    if (notation) {
        const QList<QntElementRecord> imported =
            notation->importedElementsListWithSheet(nullptr, window(), this);
        if (!imported.isEmpty()) {
            ensureCreationTools(imported);
            GroupRef group =
                std::make_shared<QntNotationSubgroup>(tr("Imported"), imported, notation);
            group->setIsImported(true);
            // The order value is the group's position in the list at the moment it is appended.
            group->setOrderValue(quint64(_notationSubgroups.size()));
            m_subgroupImported = group;
            _notationSubgroups.push_back(group);
        }
    }
    if (d) {
        // Each key of the drawing's imported elements becomes its own group, registering creation
        // tools for its prototypes; m_subgroupImported ends as the last group appended.
        for (const QString &key : d->importedElementsKeys()) {
            const VRObjectList elements = d->importedElementsForKey(key);
            VRToolRegistry::sharedToolRegistry().registerCreationToolsForPrototypes(elements);
            GroupRef group = std::make_shared<QntNotationSubgroup>(key, elements, notation);
            group->setIsImported(true);
            group->setOrderValue(quint64(_notationSubgroups.size()));
            m_subgroupImported = group;
            _notationSubgroups.push_back(group);
        }
    }
    // The rows are rebuilt from the new list, and every group row is expanded.
    reloadOutline();
    expandShownGroups();
}

QntNotationPalette::GroupRef
QntNotationPalette::appendGroup(const QString &title, const QList<QntElementRecord> &elements,
                                const QntNotation *notation, quint64 orderValue)
{
    // Tools are ensured before the group is made, so every element of the group can be created by
    // identifier.
    ensureCreationTools(elements);
    GroupRef group = std::make_shared<QntNotationSubgroup>(title, elements, notation);
    group->setOrderValue(orderValue);
    _notationSubgroups.push_back(group);
    return group;
}

void QntNotationPalette::addShapesSubgroup(bool)
{
    const QntNotation *notation = m_notation.get();
    // Without a notation the group is empty but is still appended.
    m_subgroupShapes = appendGroup(
        tr("Shapes"), notation ? notation->shapeElementsList() : QList<QntElementRecord>{},
        notation, ShapesTag);
}

void QntNotationPalette::addTextSubgroup()
{
    const QntNotation *notation = m_notation.get();
    // Text carries ShapesTag, so the Shapes filter entry shows and hides it together with Shapes.
    m_subgroupText =
        appendGroup(tr("Text"), notation ? notation->textElementsList() : QList<QntElementRecord>{},
                    notation, ShapesTag);
}

void QntNotationPalette::addArrowsSubgroup()
{
    const QntNotation *notation = m_notation.get();
    const QList<QntElementRecord> shortArrows =
        notation ? notation->shortArrowElementsList() : QList<QntElementRecord>{};
    const QList<QntElementRecord> longArrows =
        notation ? notation->arrowElementsList() : QList<QntElementRecord>{};
    // Two groups with the same tag. Each is appended only when it has elements, but both members
    // are kept. When the short list is empty, the long group takes the title "Arrows": short empty
    // and long with 4 elements gives one group named "Arrows".
    ensureCreationTools(shortArrows);
    ensureCreationTools(longArrows);
    m_subgroupArrows = std::make_shared<QntNotationSubgroup>(tr("Arrows"), shortArrows, notation);
    m_subgroupArrows->setOrderValue(ArrowsTag);
    if (!m_subgroupArrows->children().isEmpty())
        _notationSubgroups.push_back(m_subgroupArrows);
    m_subgroupLongArrows =
        std::make_shared<QntNotationSubgroup>(tr("Long Arrows"), longArrows, notation);
    m_subgroupLongArrows->setOrderValue(ArrowsTag);
    if (m_subgroupArrows->children().isEmpty())
        m_subgroupLongArrows->setTitle(tr("Arrows"));
    if (!m_subgroupLongArrows->children().isEmpty())
        _notationSubgroups.push_back(m_subgroupLongArrows);
}

void QntNotationPalette::addLinesSubgroup()
{
    const QntNotation *notation = m_notation.get();
    m_subgroupLines = appendGroup(
        tr("Lines"), notation ? notation->separatorElementsList() : QList<QntElementRecord>{},
        notation, LinesTag);
}

void QntNotationPalette::addFlowchartSubgroup()
{
    const QntNotation *notation = m_notation.get();
    const QList<QntElementRecord> elements =
        notation ? notation->flowChartElementsList() : QList<QntElementRecord>{};
    // No elements means no group; the member keeps the null set by manageSubgroups.
    if (elements.isEmpty())
        return;
    m_subgroupFlowchart = appendGroup(tr("Flow Chart"), elements, notation, FlowChartTag);
}

VRObjectList QntNotationPalette::builtinLibraryPrototypes(const QString &library) const
{
    VRToolRegistry &registry = VRToolRegistry::sharedToolRegistry();
    // The registry's prototypes are used when it already has this library.
    VRObjectList prototypes = registry.prototypesForGroup(library);
    if (!prototypes.isEmpty())
        return prototypes;
    // The registry fills its built-in libraries from their database the first time they are asked
    // for.
    const QntNotationRef libraries = QntNotation::notationWithPath(
        QntNotation::rootNotationsSrcFolderPath() + QStringLiteral("/Misc/BuiltinLibraries.db"));
    // An unreadable database gives an empty library, and nothing is stored in the registry.
    if (!libraries || !libraries->isValid())
        return {};
    for (const QntElementRecord &record : libraries->elementsList(library))
        if (record.prototype)
            prototypes.push_back(record.prototype);
    // Stored only when non-empty, so an empty library is looked up again next time; the result is
    // whatever the registry then holds.
    if (!prototypes.isEmpty())
        registry.setPrototypesForGroup(library, prototypes);
    return registry.prototypesForGroup(library);
}

QntNotationPalette::GroupRef QntNotationPalette::appendBuiltinLibraryGroup(const QString &title,
                                                                           const QString &library,
                                                                           quint64 orderValue)
{
    // The group is appended even when the library is empty.
    GroupRef group = std::make_shared<QntNotationSubgroup>(title, builtinLibraryPrototypes(library),
                                                           m_notation.get());
    group->setOrderValue(orderValue);
    _notationSubgroups.push_back(group);
    return group;
}

void QntNotationPalette::addOfficeSubgroup()
{
    m_subgroupOffice = appendBuiltinLibraryGroup(tr("Office"), QStringLiteral("Office"), OfficeTag);
}

void QntNotationPalette::addNetworkSubgroup()
{
    m_subgroupNetwork =
        appendBuiltinLibraryGroup(tr("Network"), QStringLiteral("Network"), NetworkTag);
}

void QntNotationPalette::addMiscSubgroup()
{
    m_subgroupMisc = appendBuiltinLibraryGroup(tr("Misc"), QStringLiteral("Misc"), MiscTag);
}

void QntNotationPalette::addAppleSubgroup()
{
    m_subgroupApple =
        appendBuiltinLibraryGroup(QStringLiteral("Apple"), QStringLiteral("Apple"), AppleTag);
}

QntNotationPalette::GroupRef QntNotationPalette::makeExtraGroup(const QString &databasePath,
                                                                const QString &name,
                                                                const QString &title,
                                                                quint64 orderValue)
{
    // The database path is taken relative to the root notation folder.
    const QntNotationRef notation =
        QntNotation::notationWithPath(QntNotation::rootNotationsSrcFolderPath() + databasePath);
    QList<QntElementRecord> elements;
    // An invalid database leaves the group empty with no notation, but it is still appended and
    // ordered.
    if (notation && notation->isValid()) {
        // The notation is given the group's internal name before its elements are read.
        notation->setNotationName(name);
        elements = notation->importedElementsList();
        showTitlesAsTooltips(elements);
        ensureCreationTools(elements);
    }
    GroupRef group = std::make_shared<QntNotationSubgroup>(
        title, elements, notation && notation->isValid() ? notation.get() : nullptr);
    group->setOrderValue(orderValue);
    _notationSubgroups.push_back(group);
    return group;
}

void QntNotationPalette::addCiscoSubgroup()
{
    m_subgroupCisco =
        makeExtraGroup(QStringLiteral("/Misc/ExtraCisco.db"), QStringLiteral("Extended Network"),
                       tr("Ext. Network"), CiscoTag);
}

void QntNotationPalette::addPeopleSubgroup()
{
    m_subgroupPeople = makeExtraGroup(QStringLiteral("/Misc/ExtraPeople.db"),
                                      QStringLiteral("People"), tr("People"), PeopleTag);
}

void QntNotationPalette::addCustomSubgroup()
{
    m_subgroupCustom = makeExtraGroup(QStringLiteral("/ImageBank/imagebank.db"),
                                      QStringLiteral("Custom"), tr("Custom"), CustomTag);
    // Only Custom is marked editable, so it is the group that takes user shapes.
    m_subgroupCustom->setIsEditable(true);
}

void QntNotationPalette::reloadCustomSubgroup()
{
    // Cleared first, so a new image-bank notification can schedule another reload.
    m_customReloadScheduled = false;
    const QntNotationRef notation = QntNotation::notationWithPath(
        QntNotation::rootNotationsSrcFolderPath() + QStringLiteral("/ImageBank/imagebank.db"));
    QList<QntElementRecord> elements;
    if (notation && notation->isValid()) {
        notation->setNotationName(QStringLiteral("Custom"));
        elements = notation->importedElementsList();
        showTitlesAsTooltips(elements);
        // The rows changed: their tools are made again from the database.
        VRToolRegistry &registry = VRToolRegistry::sharedToolRegistry();
        for (const QntElementRecord &record : std::as_const(elements))
            if (!record.elementId.isEmpty() && record.prototype) {
                auto tool = std::make_shared<VRObjectCreationTool>(record.prototype);
                tool->setTitle(record.title);
                registry.registerDrawingTool(std::move(tool), record.elementId);
            }
    }
    // When Custom was never built (hidden since load), only the tools are refreshed.
    if (!m_subgroupCustom)
        return;
    m_subgroupCustom->setElements(elements);
    // The outline is rebuilt only when Custom is shown; a stashed group just takes the new
    // elements and keeps them for when it returns.
    if (_notationSubgroups.contains(m_subgroupCustom))
        reloadOutline();
    expandShownGroups();
}

// ---- filter -----------------------------------------------------------------------------------

void QntNotationPalette::buildGroupsOfTag(int tag)
{
    // Appends the groups of one tag to the shown list; unknown tags add nothing.
    switch (tag) {
    case ShapesTag:
        addShapesSubgroup(false);
        addTextSubgroup();
        break;
    case ArrowsTag: addArrowsSubgroup(); break;
    case LinesTag: addLinesSubgroup(); break;
    case FlowChartTag: addFlowchartSubgroup(); break;
    case OfficeTag: addOfficeSubgroup(); break;
    case NetworkTag: addNetworkSubgroup(); break;
    case CiscoTag: addCiscoSubgroup(); break;
    case PeopleTag: addPeopleSubgroup(); break;
    case MiscTag: addMiscSubgroup(); break;
    case AppleTag: addAppleSubgroup(); break;
    case CustomTag: addCustomSubgroup(); break;
    default: break;
    }
}

void QntNotationPalette::paletteFilterAction(int tag)
{
    // Tags outside the menu's range are ignored.
    if (tag < 1 || tag > kTagCount)
        return;
    m_hiddenListMade = true;
    QSet<int> &hidden = hiddenTags();
    // The hidden set decides the direction: a hidden tag is shown, a shown tag is hidden.
    const bool show = hidden.contains(tag);
    if (show) {
        // Groups stashed by an earlier hide are restored, matched by order value, instead of being
        // rebuilt.
        QList<GroupRef> comingBack;
        for (const GroupRef &group : std::as_const(_hiddenNotationSubgroups))
            if (group->orderValue() == quint64(tag))
                comingBack.push_back(group);
        if (!comingBack.isEmpty()) {
            for (const GroupRef &group : std::as_const(comingBack)) {
                _notationSubgroups.push_back(group);
                _hiddenNotationSubgroups.removeAll(group);
                hidden.remove(int(group->orderValue()));
            }
        } else {
            // A tag hidden since load has nothing stashed, so its groups are built now.
            buildGroupsOfTag(tag);
            hidden.remove(tag);
        }
        // A stable sort by order value puts groups back in tag order. Groups with equal values
        // keep their relative order, so Shapes stays before Text and the short arrows before the
        // long ones.
        std::stable_sort(
            _notationSubgroups.begin(), _notationSubgroups.end(),
            [](const GroupRef &a, const GroupRef &b) { return a->orderValue() < b->orderValue(); });
    } else {
        // Every shown group with this tag moves to the stash, so both arrow groups or Shapes and
        // Text leave together.
        QList<GroupRef> leaving;
        for (const GroupRef &group : std::as_const(_notationSubgroups))
            if (group->orderValue() == quint64(tag))
                leaving.push_back(group);
        for (const GroupRef &group : std::as_const(leaving)) {
            _hiddenNotationSubgroups.push_back(group);
            _notationSubgroups.removeAll(group);
        }
        hidden.insert(tag);
    }
    // Each stashed group's tag is put back into the hidden set, so the set never misses a stashed
    // group.
    for (const GroupRef &group : std::as_const(_hiddenNotationSubgroups))
        hidden.insert(int(group->orderValue()));
    // Rows are rebuilt and expanded, then the check marks follow the updated set.
    reloadOutline();
    expandShownGroups();
    updateFilterStates();
}

void QntNotationPalette::updateFilterStates()
{
    const QSet<int> hidden = hiddenTags();
    // An entry is checked when its tag is not hidden.
    for (QAction *entry : m_filterMenu->actions())
        entry->setChecked(!hidden.contains(entry->data().toInt()));
}

bool QntNotationPalette::isFilterEntryOn(int tag) const
{
    // Relies on entry order matching tag order; tags out of range count as off.
    return tag >= 1 && tag <= kTagCount && m_filterMenu->actions().at(tag - 1)->isChecked();
}

// ---- outline ----------------------------------------------------------------------------------

void QntNotationPalette::reloadOutline()
{
    // Clearing deletes every row. New rows store raw pointers to their group and item, valid only
    // while the shared pointers in the list or the members keep them alive.
    _notationOutline->clear();
    const double width = QntNotationSubgroup::itemWidth();
    for (const GroupRef &group : std::as_const(_notationSubgroups)) {
        auto *groupRow = new QTreeWidgetItem(_notationOutline);
        groupRow->setText(0, group->title());
        groupRow->setData(0, ShapeImageCell::groupRole, QVariant::fromValue(quintptr(group.get())));
        // The Custom hint is matched by title or by identity with the Custom group.
        if (group->title() == QLatin1String("Custom") || group.get() == m_subgroupCustom.get())
            groupRow->setToolTip(0, customGroupToolTip());
        // Each element row takes the shared item width and its own height.
        for (const QntNotationSubgroup::ItemRef &item : group->children()) {
            auto *row = new QTreeWidgetItem(groupRow);
            row->setText(0, item->title());
            row->setData(0, ShapeImageCell::itemRole, QVariant::fromValue(quintptr(item.get())));
            if (!item->tooltip().isEmpty())
                row->setToolTip(0, item->tooltip());
            row->setSizeHint(0, QSize(int(width), int(item->size().height())));
        }
    }
}

QString QntNotationPalette::customGroupToolTip()
{
    // Shapes reach the Custom group through the image bank; until its database exists the
    // group can only be empty.
    if (!QFileInfo::exists(QntNotation::rootNotationsSrcFolderPath()
                           + QStringLiteral("/ImageBank/imagebank.db")))
        return tr("Custom is empty: there is no image bank with your shapes yet.");
    return tr("Drag and drop your shapes here. You can also add them to Image Manager.");
}

void QntNotationPalette::expandShownGroups()
{
    // Every top-level row is expanded. Expanding a new row fires the expand signal, which adds to
    // the recorded height.
    for (int i = 0; i < _notationOutline->topLevelItemCount(); ++i)
        _notationOutline->topLevelItem(i)->setExpanded(true);
}

bool QntNotationPalette::isGroupExpanded(const QntNotationSubgroup *group) const
{
    for (int i = 0; i < _notationOutline->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = _notationOutline->topLevelItem(i);
        // The group is found through the pointer stored on each top-level row; a group with no row
        // counts as collapsed.
        if (ShapeImageCell::groupForIndex(_notationOutline->model()->index(i, 0)) == group)
            return row->isExpanded();
    }
    return false;
}

QStringList QntNotationPalette::shownGroupTitles() const
{
    QStringList titles;
    // Titles of shown groups only, in list order; stashed groups are left out.
    for (const GroupRef &group : _notationSubgroups)
        titles.push_back(group->title());
    return titles;
}

void QntNotationPalette::outlineItemExpandedOrCollapsed(QTreeWidgetItem *row, bool expanded)
{
    // Child rows carry no group pointer, so they read as null and are ignored, as are empty
    // groups.
    const QntNotationSubgroup *group = reinterpret_cast<QntNotationSubgroup *>(
        row->data(0, ShapeImageCell::groupRole).value<quintptr>());
    if (!group || group->children().isEmpty())
        return;
    _notationOutlineHeight += expanded ? group->childrenHeight() : -group->childrenHeight();
}

// ---- preferences ------------------------------------------------------------------------------

void QntNotationPalette::applyScroller(bool shown)
{
    // Shown means a scroll bar as needed; otherwise none at all.
    _notationOutline->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded
                                                       : Qt::ScrollBarAlwaysOff);
}

void QntNotationPalette::applyBackground(const QColor &colour)
{
    // The colour goes to the outline's base and window, to the palette itself and to the hosting
    // area. Auto-fill is turned on so the window colour is actually painted.
    m_background = colour;
    QPalette palette = _notationOutline->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    _notationOutline->setPalette(palette);
    _notationOutline->viewport()->setAutoFillBackground(true);
    QPalette own = this->palette();
    own.setColor(QPalette::Window, colour);
    setPalette(own);
    setAutoFillBackground(true);
    if (_elementMatrixScrollView) {
        QPalette area = _elementMatrixScrollView->palette();
        area.setColor(QPalette::Window, colour);
        _elementMatrixScrollView->setPalette(area);
    }
}

void QntNotationPalette::notationScrollbarNotification(const Notification &notification)
{
    // The value is taken from the "object" entry, else the first entry of the user info, else the
    // preference. No value at all means the scroll bar is shown. The change is followed by a full
    // reload.
    QVariant value = notification.userInfo.value(QStringLiteral("object"));
    if (!value.isValid() && !notification.userInfo.isEmpty())
        value = notification.userInfo.first();
    if (!value.isValid())
        value = UserDefaults::standardUserDefaults().objectForKey(QntShowScrollBarKey);
    applyScroller(!value.isValid() || value.toBool());
    loadNotationElements();
}

void QntNotationPalette::notationScrollbarBackgroundNotification(const Notification &notification)
{
    // Same lookup order as for the scroll bar. A colour value is used as is, archived bytes are
    // unarchived, and otherwise the stored preference applies. Only the background changes, with
    // no rebuild.
    QVariant value = notification.userInfo.value(QStringLiteral("object"));
    if (!value.isValid() && !notification.userInfo.isEmpty())
        value = notification.userInfo.first();
    QColor colour;
    if (value.typeId() == QMetaType::QColor)
        colour = value.value<QColor>();
    else if (const auto archived = KeyedArchiver::unarchiveColor(value.toByteArray()))
        colour = *archived;
    else
        colour = colourFromDefaults();
    applyBackground(colour);
}

void QntNotationPalette::reloadNotationNotification(const Notification &)
{
    // The built-in clipart preference changes which groups exist, so the whole palette is rebuilt.
    loadNotationElements();
}
