/*
 * Builds a preferences window of three panes in a stacked widget, switched by checkable toolbar
 * actions, with the last pane chosen remembered in user defaults. Most General check boxes are
 * plain boolean defaults registered by addSwitch in m_switches. The size-info and smart-guides
 * boxes mirror framework statics instead and are reread whenever they may have changed. Tool
 * shortcuts come from a fixed table: each entry's tag is its default key code, a stored code
 * replaces it, and entries naming a tool also push the code into that drawing tool. The Update
 * pane reads and writes the shared SUUpdater. Notification observers live as long as the window.
 */
#include "app/panels/QntPreferenceController.h"

#include "app/common/QntConstants.h"
#include "app/panels/DIDizeZoziPrefsController.h"
#include "app/panels/SRRecorderControl.h"
#include "app/panels/SUUpdater.h"
#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGuideLayer.h"
#include "framework/view/VRDrawingTool.h"
#include "inspectors/QntColorWell.h"
#include "platform/DocumentController.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"
#include "platform/WindowFrameAutosave.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// title is left untranslated (QT_TR_NOOP) and translated when the box is made. When posted is
// true, each click also posts a notification named by the key.
struct Switch {
    QString key;
    const char *title;
    bool posted;
};

UserDefaults &store()
{
    return UserDefaults::standardUserDefaults();
}

} // namespace

// The order here is the order of m_panes, the toolbar actions, labels and icons, and the index is
// shared across all of them. The first entry is the fallback for an unknown identifier.
const QStringList &QntPreferenceController::paneIdentifiers()
{
    static const QStringList ids{QStringLiteral("PreferenceGeneral"),
                                 QStringLiteral("PreferenceUnits"),
                                 QStringLiteral("PreferenceUpdate")};
    return ids;
}

const std::vector<QntPreferenceController::Shortcut> &QntPreferenceController::shortcuts()
{
    // Each tag is both the entry's default key code and its combo item data. key is the defaults
    // key holding a changed code. An empty toolName marks a command with no drawing tool, which
    // applyStoredShortcuts skips.
    static const std::vector<Shortcut> table{
        {8, QT_TRANSLATE_NOOP("QntPreferenceController", "Connector tool"),
         QStringLiteral("kQntConnectorToolShortcutKeyCode"), kVRQntConnectorToolName},
        {17, QT_TRANSLATE_NOOP("QntPreferenceController", "Text editor"),
         QStringLiteral("kQntTextEditorShortcutKeyCode"), QString()},
        {35, QT_TRANSLATE_NOOP("QntPreferenceController", "Properties"),
         QStringLiteral("kQntPropertiesShortcutKeyCode"), QString()},
        {1, QT_TRANSLATE_NOOP("QntPreferenceController", "Sticky spot selection tool"),
         QStringLiteral("kQntSelectStickySpotToolShortcutKeyCode"), kVRQntSelectStickySpotToolName},
        {6, QT_TRANSLATE_NOOP("QntPreferenceController", "Zoom in"),
         QStringLiteral("kQntZoomInShortcutKeyCode"), kVRStandardZoomToolName},
        {7, QT_TRANSLATE_NOOP("QntPreferenceController", "Zoom out"),
         QStringLiteral("kQntZoomOutShortcutKeyCode"), kVRQntStandardZoomOutToolName},
    };
    return table;
}

int QntPreferenceController::shortcutCode(int tag)
{
    for (const Shortcut &s : shortcuts()) {
        if (s.tag == tag) {
            const QVariant stored = store().objectForKey(s.key);
            // Example: an entry with tag 8 and nothing stored returns 8; with 12 stored it returns
            // 12. A tag not in the table is returned unchanged.
            return stored.isValid() ? int(stored.toLongLong()) : tag;
        }
    }
    return tag;
}

void QntPreferenceController::applyStoredShortcuts()
{
    for (const Shortcut &s : shortcuts()) {
        if (s.toolName.isEmpty())
            continue;
        // A tool name that finds no tool is skipped without error.
        if (VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(s.toolName))
            tool->setKeyCode(shortcutCode(s.tag));
    }
}

QntPreferenceController::QntPreferenceController(VRDrawing *drawing, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , mDrawing(drawing)
{
    setObjectName(QStringLiteral("PreferencesWindow"));
    // Stored under the same name as the object name. showWindow asks it to restore only the place,
    // not the size.
    m_frameAutosave = WindowFrameAutosave::attach(this, QStringLiteral("PreferencesWindow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("QntPrefsToolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    layout->addWidget(m_toolbar);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    // Must keep the order of paneIdentifiers. The loop below assumes exactly three panes.
    m_panes = {makeGeneralPane(), makeUnitsPane(), makeUpdatePane()};
    const QStringList labels{tr("General"), tr("Units & Grid"), tr("Update")};
    const QList<QStyle::StandardPixmap> icons{
        QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView, QStyle::SP_BrowserReload};
    for (int i = 0; i < 3; ++i) {
        m_stack->addWidget(m_panes[size_t(i)]);
        // The toolbar would take "&" for a mnemonic.
        QAction *item = m_toolbar->addAction(
            style()->standardIcon(icons.at(i)),
            QString(labels.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The data keeps the label without the doubled "&", because selectPaneWithIdentifier uses
        // it as the window title. Example: the button reads "Units && Grid" and the title "Units &
        // Grid".
        item->setData(labels.at(i));
        item->setObjectName(paneIdentifiers().at(i));
        item->setCheckable(true);
        m_paneActions.append(item);
        const QString id = paneIdentifiers().at(i);
        // Remembers the pane chosen, so the next construction opens on it.
        connect(item, &QAction::triggered, this, [this, id] {
            selectPaneWithIdentifier(id);
            store().setObject(id, kPreferencePane);
        });
    }

    initGeneralPane();
    initUpdatePane();
    QString pane = store().stringForKey(kPreferencePane);
    // A missing or unknown stored pane falls back to General.
    if (!paneIdentifiers().contains(pane))
        pane = paneIdentifiers().first();
    selectPaneWithIdentifier(pane);
    prepareDialogWithDrawing(drawing);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // All three tokens are held in m_observers, which the destructor clears before anything else.
    m_observers.push_back(center.addObserver(QStringLiteral("kQntNewDocumentCreatedNotification"),
                                             nullptr,
                                             [this](const Notification &n) { applyDefaults(n); }));
    m_observers.push_back(center.addObserver(kQntDrawingDestroyedNotification, nullptr,
                                             [this](const Notification &n) { resetDrawing(n); }));
    // The switch is also in Window ▸ Drawing Switches: the box follows it from there.
    m_observers.push_back(
        center.addObserver(DIDizeZoziPrefsController::kSizeInfoSwitchDidChangeNotification, nullptr,
                           [this](const Notification &) { showFrameworkSwitches(); }));
}

QntPreferenceController::~QntPreferenceController()
{
    m_observers.clear();
    // Writes any setting changed through the window to storage.
    store().synchronize();
}

void QntPreferenceController::closeEvent(QCloseEvent *event)
{
    // Closing the window also writes the settings to storage, because the controller stays alive
    // when its window is hidden.
    store().synchronize();
    QWidget::closeEvent(event);
}

void QntPreferenceController::selectPaneWithIdentifier(const QString &identifier)
{
    // An unknown identifier has indexOf −1, which becomes pane 0.
    const int index = std::max(0, int(paneIdentifiers().indexOf(identifier)));
    // When nothing was shown yet or the window is hidden, only the size is set below. Once it is
    // on screen, its top-left corner is kept instead.
    const bool first = m_pane.isEmpty() || !isVisible();
    m_pane = paneIdentifiers().at(index);
    const QRect old = geometry();
    // Only the pane shown counts for the window's size: a short pane does not keep the height
    // of the tallest one.
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const QSizePolicy::Policy policy =
            int(i) == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_panes[i]->setSizePolicy(policy, policy);
    }
    m_stack->setCurrentIndex(index);
    for (int i = 0; i < m_paneActions.size(); ++i)
        m_paneActions.at(i)->setChecked(i == index);
    setWindowTitle(m_paneActions.at(index)->data().toString());
    // The size hints read next are recomputed only after the layout is invalidated and reactivated
    // following the size-policy change.
    layout()->invalidate();
    layout()->activate();
    // One width for every pane, the widest one's; the height is the pane's own.
    int width = m_toolbar->sizeHint().width();
    for (QWidget *pane : m_panes)
        width = std::max(width, pane->sizeHint().width());
    QWidget *pane = m_panes[size_t(index)];
    const QSize wanted(width, pane->sizeHint().height() + m_toolbar->sizeHint().height());
    if (first) {
        resize(wanted);
        return;
    }
    // Switching keeps the window where it is: its top left corner stays.
    setGeometry(QRect(old.topLeft(), wanted));
}

void QntPreferenceController::showWindow()
{
    // The current document is reread on each opening. With none, the drawing is reset to null
    // after preparing, so no drawing from an earlier opening stays in use.
    VRDrawingDocument *document = currentDocument();
    prepareDialogWithDrawing(document ? document->drawing() : nullptr);
    if (!document)
        mDrawing = nullptr;
    showFrameworkSwitches();
    // The Units & Grid pane shows more with a drawing than without: the size follows.
    selectPaneWithIdentifier(m_pane);
    // The pane chooses the size; the place is where the user left the window, or else the
    // middle of the screen.
    if (!isVisible() && !m_frameAutosave->restore(WindowFrameAutosave::Restore::PlaceOnly)) {
        // Runs only when the window is hidden and no place was saved. The pane has already set the
        // size, so only the position is centred.
        if (QScreen *screen = this->screen()) {
            QRect frame = geometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

VRDrawingDocument *QntPreferenceController::currentDocument() const
{
    // Gives null when the current document is not a VRDrawingDocument, and when there is none.
    return qobject_cast<VRDrawingDocument *>(
        DocumentController::sharedDocumentController().currentDocument());
}

// ---- General ------------------------------------------------------------------------------------

void QntPreferenceController::addSwitch(QWidget *parent, QGridLayout *grid, int row, int column,
                                        const QString &key, const QString &title, bool posted)
{
    auto *box = new QCheckBox(title, parent);
    // The box is named by its defaults key. m_switches maps the key to the box for initGeneralPane
    // and checkBox().
    box->setObjectName(key);
    grid->addWidget(box, row, column);
    m_switches.emplace_back(key, box);
    // key and posted are captured by value. The notification carries the new state under "object"
    // and is named by the key.
    connect(box, &QCheckBox::clicked, this, [key, posted](bool on) {
        store().setBool(on, key);
        if (posted)
            NotificationCenter::defaultCenter().post(key, nullptr,
                                                     {{QStringLiteral("object"), on}});
    });
}

QWidget *QntPreferenceController::makeGeneralPane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("generalPane"));
    auto *layout = new QVBoxLayout(pane);

    auto *app = new QGroupBox(tr("Application"), pane);
    auto *grid = new QGridLayout(app);
    _displayDragInfoButton = new QCheckBox(tr("Show size while dragging (this session)"), app);
    _displayDragInfoButton->setObjectName(QStringLiteral("displayDragInfoButton"));
    grid->addWidget(_displayDragInfoButton, 0, 0);
    // Goes through the static setter, which posts the change so that the Drawing Switches dialog
    // follows.
    connect(_displayDragInfoButton, &QCheckBox::clicked, this,
            [](bool on) { DIDizeZoziPrefsController::setDisplaysSizeInfoWhenDragging(on); });
    _showSmartGuidesButton = new QCheckBox(tr("Smart guides"), app);
    _showSmartGuidesButton->setObjectName(QStringLiteral("showSmartGuidesButton"));
    grid->addWidget(_showSmartGuidesButton, 0, 1);
    connect(_showSmartGuidesButton, &QCheckBox::clicked, this,
            [](bool on) { VRGuideLayer::setShowSmartGuides(on); });
    const std::vector<Switch> switches{
        {QntDisplayHelpMessagesKey, QT_TR_NOOP("Help messages"), false},
        {QntShowLayersPaletteKey, QT_TR_NOOP("Layers palette with a new document"), false},
        {QntShowStyleSchooserAfterStart, QT_TR_NOOP("Start-up window at launch"), false},
        {QntApplyDefaultsKey, QT_TR_NOOP("Apply saved defaults to new documents"), false},
        {kQntEnableInlineEditor, QT_TR_NOOP("Inline text editor"), false},
        {QntShowConnectorPopupMenuKey, QT_TR_NOOP("Connector menu after drawing"), false},
        {QntGlobalAutosizeElementsKey, QT_TR_NOOP("Autosize elements"), false},
        {QntShapeAutosizeKey, QT_TR_NOOP("Autosize shapes to their text"), false},
        {QntAllowAutosizeToMinSizeKey, QT_TR_NOOP("Allow autosize to minimum size"), false},
        {QntAutoEnlargeKey, QT_TR_NOOP("Enlarge the drawing automatically"), false},
        {QntFilenameForImagesKey, QT_TR_NOOP("File name as image title"), false},
        {QntUseImageInsteadOfPDFKey, QT_TR_NOOP("Images instead of PDF"), false},
        {QntDrawBorderLinesOnSlideInfoLayerKey, QT_TR_NOOP("Border lines on slide info"), true},
    };
    // Row 0 holds the two framework boxes, and the switches fill two per row from row 1. Example:
    // the 13 switches take rows 1 to 7 and leave column at 1, so the caption row below is 8 and
    // the scale row is 9.
    int row = 1;
    int column = 0;
    for (const Switch &s : switches) {
        addSwitch(app, grid, row, column, s.key, tr(s.title), s.posted);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    }
    row += column ? 1 : 0;
    grid->addWidget(new QLabel(tr("Slide caption"), app), row, 0);
    _slideCaptionPlacementCombobox = new QComboBox(app);
    _slideCaptionPlacementCombobox->setObjectName(QStringLiteral("slideCaptionPlacement"));
    const QStringList placements{tr("None"), tr("Top"), tr("Bottom"), tr("Top and bottom")};
    // Item data is the index 0 to 3; this is the integer stored and posted.
    for (int tag = 0; tag < placements.size(); ++tag)
        _slideCaptionPlacementCombobox->addItem(placements.at(tag), tag);
    grid->addWidget(_slideCaptionPlacementCombobox, row, 1);
    connect(_slideCaptionPlacementCombobox, &QComboBox::activated, this,
            &QntPreferenceController::slideCaptionPlacementComboboxAction);
    ++row;
    grid->addWidget(new QLabel(tr("Element scale"), app), row, 0);
    _elementScaleSlider = new QSlider(Qt::Horizontal, app);
    _elementScaleSlider->setObjectName(QStringLiteral("elementScaleSlider"));
    // 25 to 400 per cent is a scale of 0.25 to 4.0.
    _elementScaleSlider->setRange(25, 400); // per cent
    grid->addWidget(_elementScaleSlider, row, 1);
    connect(_elementScaleSlider, &QSlider::sliderReleased, this,
            &QntPreferenceController::elementScaleAction);
    // While the slider is being dragged, each value change is skipped and sliderReleased writes
    // once. Keyboard and click changes, made with the slider not down, are written at once.
    connect(_elementScaleSlider, &QSlider::valueChanged, this, [this] {
        if (!_elementScaleSlider->isSliderDown())
            elementScaleAction();
    });
    layout->addWidget(app);

    auto *palette = new QGroupBox(tr("Shape library"), pane);
    auto *pgrid = new QGridLayout(palette);
    addSwitch(palette, pgrid, 0, 0, QntShowScrollBarKey, tr("Scroller"), true);
    addSwitch(palette, pgrid, 0, 1, QntShowBuiltInClipartKey, tr("Built-in clip art"), true);
    pgrid->addWidget(new QLabel(tr("Background colour"), palette), 1, 0);
    _paletteBackgroundColorWell = new QntColorWell(palette);
    _paletteBackgroundColorWell->setObjectName(QStringLiteral("paletteBackgroundColorWell"));
    pgrid->addWidget(_paletteBackgroundColorWell, 1, 1, Qt::AlignLeft);
    connect(_paletteBackgroundColorWell, &QntColorWell::colorChanged, this,
            &QntPreferenceController::paletteBackgroundColorWellAction);
    layout->addWidget(palette);

    auto *keys = new QGroupBox(tr("Tool shortcuts"), pane);
    auto *kgrid = new QGridLayout(keys);
    _toolNamePopupButton = new QComboBox(keys);
    _toolNamePopupButton->setObjectName(QStringLiteral("toolNamePopupButton"));
    for (const Shortcut &s : shortcuts())
        _toolNamePopupButton->addItem(tr(s.title), s.tag);
    kgrid->addWidget(_toolNamePopupButton, 0, 0);
    shortcutRecorder_ = new SRRecorderControl(keys);
    shortcutRecorder_->setObjectName(QStringLiteral("shortcutRecorder"));
    kgrid->addWidget(shortcutRecorder_, 0, 1);
    auto *restore = new QPushButton(tr("Restore Defaults"), keys);
    restore->setObjectName(QStringLiteral("restoreDefaultShortcutsButton"));
    kgrid->addWidget(restore, 0, 2);
    _shortcutMessage = new QLabel(keys);
    _shortcutMessage->setObjectName(QStringLiteral("shortcutMessage"));
    _shortcutMessage->setWordWrap(true);
    kgrid->addWidget(_shortcutMessage, 1, 0, 1, 3);
    connect(_toolNamePopupButton, &QComboBox::activated, this,
            &QntPreferenceController::toolNamePopupButtonAction);
    connect(shortcutRecorder_, &SRRecorderControl::keyComboDidChange, this,
            &QntPreferenceController::shortcutRecorderKeyComboDidChange);
    connect(restore, &QPushButton::clicked, this,
            &QntPreferenceController::restoreDefaultShortcutsButtonAction);
    layout->addWidget(keys);
    layout->addStretch(1);
    return pane;
}

QCheckBox *QntPreferenceController::checkBox(const QString &key) const
{
    // Linear search. Boxes not made by addSwitch, such as the two framework boxes, give null.
    for (const auto &[k, box] : m_switches) {
        if (k == key)
            return box;
    }
    return nullptr;
}

void QntPreferenceController::showFrameworkSwitches()
{
    // Held by the drawing framework, which others change too: read where they are.
    _displayDragInfoButton->setChecked(VRDrawableObject::displaysSizeInfoWhenDragging());
    _showSmartGuidesButton->setChecked(VRGuideLayer::showSmartGuides());
}

void QntPreferenceController::initGeneralPane()
{
    showFrameworkSwitches();
    // Each registered box shows its stored boolean.
    for (const auto &[key, box] : m_switches)
        box->setChecked(store().boolForKey(key));
    {
        // Blocked because a stored scale outside the range would be clamped and written back.
        // Example: 5.0 gives 500, clamped to 400, which without the blocker would store 4.0.
        const QSignalBlocker block(_elementScaleSlider);
        double scale = store().doubleForKey(QntElementScaleKey);
        // Also catches zero, negatives and NaN. Each of these shows as 100.
        if (!(scale > 0))
            scale = 1.0;
        _elementScaleSlider->setValue(int(std::lround(scale * 100)));
    }
    const int placement = int(store().integerForKey(QntSlideCaptionPlacementKey));
    // An unknown stored placement gives −1 and shows item 0, None.
    const int index = _slideCaptionPlacementCombobox->findData(placement);
    _slideCaptionPlacementCombobox->setCurrentIndex(std::max(0, index));
    // The well keeps its current colour when nothing valid is stored.
    if (const auto colour =
            KeyedArchiver::unarchiveColor(store().dataForKey(QntPaletteBackgroundColorKey)))
        _paletteBackgroundColorWell->setColor(*colour);
    // Opens on the first table entry, tag 8, showing its effective code.
    _toolNamePopupButton->setCurrentIndex(_toolNamePopupButton->findData(8));
    shortcutRecorder_->setKeyCombo(shortcutCode(8));
}

void QntPreferenceController::elementScaleAction()
{
    // Single precision, as the element scale is read.
    const float scale = float(_elementScaleSlider->value()) / 100.0f;
    store().setDouble(double(scale), QntElementScaleKey);
}

void QntPreferenceController::slideCaptionPlacementComboboxAction()
{
    const qint64 tag = _slideCaptionPlacementCombobox->currentData().toLongLong();
    store().setInteger(tag, QntSlideCaptionPlacementKey);
    // The notification carries the tag under "object".
    NotificationCenter::defaultCenter().post(QntSlideCaptionPlacementKey, nullptr,
                                             {{QStringLiteral("object"), tag}});
}

void QntPreferenceController::paletteBackgroundColorWellAction(const QColor &colour)
{
    // Invalid colours are neither stored nor posted.
    if (!colour.isValid())
        return;
    store().setObject(KeyedArchiver::archivedDataWithColor(colour), QntPaletteBackgroundColorKey);
    NotificationCenter::defaultCenter().post(QntPaletteBackgroundColorKey, nullptr,
                                             {{QStringLiteral("object"), colour}});
}

void QntPreferenceController::toolNamePopupButtonAction()
{
    _shortcutMessage->clear();
    // The message from a refused key is cleared when another entry is chosen.
    shortcutRecorder_->setKeyCombo(shortcutCode(_toolNamePopupButton->currentData().toInt()));
}

bool QntPreferenceController::shortcutRecorderKeyComboDidChange(int keyCode)
{
    const int tag = _toolNamePopupButton->currentData().toInt();
    // Entries are found by the combo's tag. A tag not in the table is refused without any message.
    auto mine = std::find_if(shortcuts().cbegin(), shortcuts().cend(),
                             [tag](const Shortcut &s) { return s.tag == tag; });
    if (mine == shortcuts().cend())
        return false;
    const QString keyText = SRRecorderControl::keyName(keyCode);
    // A key already given to another command or tool is refused.
    QString holder;
    for (const Shortcut &s : shortcuts()) {
        // Table entries are compared by effective code, stored or default. When several match, the
        // last one is named.
        if (s.tag != tag && shortcutCode(s.tag) == keyCode)
            holder = tr(s.title);
    }
    if (holder.isEmpty()) {
        VRDrawingTool *own =
            mine->toolName.isEmpty() ? nullptr : VRDrawingTool::drawingToolWithName(mine->toolName);
        for (const QString &name : VRDrawingTool::toolNames()) {
            VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(name);
            // The entry's own tool and key code 0 never count as a conflict.
            if (!tool || tool == own || tool->keyCode() != keyCode || keyCode == 0)
                continue;
            bool ours = false;
            // Tools named in the table are skipped here, since the loop above already checked them
            // by their effective codes.
            for (const Shortcut &s : shortcuts())
                ours = ours || s.toolName == name;
            if (!ours)
                holder = tool->title();
        }
    }
    if (!holder.isEmpty()) {
        // On refusal the recorder goes back to the entry's current code, and nothing is stored.
        shortcutRecorder_->setKeyCombo(shortcutCode(tag));
        _shortcutMessage->setText(
            tr("“%1” is already the shortcut of %2. Choose another key.").arg(keyText, holder));
        return false;
    }
    _shortcutMessage->clear();
    // Stored and written through at once. Then the entry's drawing tool, if any, takes the new
    // code.
    store().setInteger(keyCode, mine->key);
    store().synchronize();
    shortcutRecorder_->setKeyCombo(keyCode);
    if (!mine->toolName.isEmpty()) {
        if (VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(mine->toolName))
            tool->setKeyCode(keyCode);
    }
    return true;
}

void QntPreferenceController::restoreDefaultShortcutsButtonAction()
{
    // Every stored code is removed and each table tool gets its tag back as its key code. The view
    // then returns to the first entry.
    for (auto it = shortcuts().crbegin(); it != shortcuts().crend(); ++it) {
        store().removeObjectForKey(it->key);
        if (!it->toolName.isEmpty()) {
            if (VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(it->toolName))
                tool->setKeyCode(it->tag);
        }
    }
    store().synchronize();
    _toolNamePopupButton->setCurrentIndex(_toolNamePopupButton->findData(8));
    shortcutRecorder_->setKeyCombo(8);
    _shortcutMessage->clear();
}

// ---- Update -------------------------------------------------------------------------------------

QWidget *QntPreferenceController::makeUpdatePane()
{
    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("updatePane"));
    auto *grid = new QGridLayout(pane);
    _autoCheckUpdates = new QCheckBox(tr("Check for updates automatically"), pane);
    _autoCheckUpdates->setObjectName(QStringLiteral("autoCheckUpdates"));
    grid->addWidget(_autoCheckUpdates, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Check"), pane), 1, 0);
    _checkInterval = new QComboBox(pane);
    _checkInterval->setObjectName(QStringLiteral("checkInterval"));
    // Item data is the interval in seconds, compared with the updater's interval in
    // initUpdatePane.
    _checkInterval->addItem(tr("Daily"), 86400);
    _checkInterval->addItem(tr("Weekly"), 604800);
    _checkInterval->addItem(tr("Monthly"), 2629800);
    grid->addWidget(_checkInterval, 1, 1);
    grid->addWidget(new QLabel(tr("Last check"), pane), 2, 0);
    _lastUpdateCheckDate = new QLabel(tr("Never"), pane);
    _lastUpdateCheckDate->setObjectName(QStringLiteral("lastUpdateCheckDate"));
    grid->addWidget(_lastUpdateCheckDate, 2, 1);
    auto *now = new QPushButton(tr("Check Now"), pane);
    now->setObjectName(QStringLiteral("checkForUpdatesButton"));
    grid->addWidget(now, 3, 1, Qt::AlignRight);
    grid->setRowStretch(4, 1);
    // Keeps the width of the last-check date text stable.
    grid->setColumnMinimumWidth(1, 260);
    connect(_autoCheckUpdates, &QCheckBox::clicked, this,
            &QntPreferenceController::autoCheckUpdatesAction);
    connect(_checkInterval, &QComboBox::activated, this,
            &QntPreferenceController::checkIntervalAction);
    connect(now, &QPushButton::clicked, this, &QntPreferenceController::checkForUpdatesAction);
    return pane;
}

void QntPreferenceController::initUpdatePane()
{
    SUUpdater &updater = SUUpdater::sharedUpdater();
    _autoCheckUpdates->setChecked(updater.automaticallyChecksForUpdates());
    _checkInterval->setEnabled(updater.automaticallyChecksForUpdates());
    const int index = _checkInterval->findData(qint64(updater.updateCheckInterval()));
    // An interval not among the three leaves the current selection unchanged.
    if (index >= 0)
        _checkInterval->setCurrentIndex(index);
    const QDateTime last = updater.lastUpdateCheckDate();
    // No valid last check keeps "Never".
    if (last.isValid())
        _lastUpdateCheckDate->setText(QLocale().toString(last, QLocale::LongFormat));
}

void QntPreferenceController::autoCheckUpdatesAction()
{
    SUUpdater::sharedUpdater().setAutomaticallyChecksForUpdates(_autoCheckUpdates->isChecked());
    // The interval can be changed only while automatic checking is on.
    _checkInterval->setEnabled(_autoCheckUpdates->isChecked());
}

void QntPreferenceController::checkIntervalAction()
{
    SUUpdater::sharedUpdater().setUpdateCheckInterval(_checkInterval->currentData().toDouble());
}

void QntPreferenceController::checkForUpdatesAction()
{
    SUUpdater::sharedUpdater().checkForUpdates(this);
    // The updater's state is read again so the pane shows it after the check request. The window
    // is then brought back in front.
    initUpdatePane();
    raise();
    activateWindow();
}
