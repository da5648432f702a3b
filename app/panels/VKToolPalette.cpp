/*
 * Keeps a floating tool window in step with the current drawing tool and with the style new
 * objects are created in. Each button carries its full title in a "title" property, and the
 * kTitles table turns that title into a tool's registered name and back. Clicks therefore reach
 * VRDrawingTool::drawingToolWithName, and tool-change notifications come back to check the
 * matching button. The style pop-up is rebuilt from the shared style registry whenever the
 * registry flags a change. The preview swatch shows the chosen style or, without one, the creation
 * tool's prototype style. createWindow must run before windowDidLoad and selectToolWithName, which
 * have nothing to work on while there are no buttons.
 */
#include "app/panels/VKToolPalette.h"

#include "app/window/QntDocumentConstants.h"
#include "app/launch/VOReruRerAppDelegate.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStyleRegistry.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRObjectCreationTool.h"
#include "platform/ImageResources.h"
#include "platform/UserDefaults.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pairs of registered tool name and button title. A name that is not listed, such as "Select" or
// "Zoom", is its own title, so both lookups below pass it through unchanged.
const std::pair<const char *, const char *> kTitles[] = {
    {"Path", "Path Tool"},
    {"Insert Path Point", "Insert Path Point Tool"},
    {"Delete Path Point", "Delete Path Point Tool"},
    {"Rectangle", "Rectangle Tool"},
    {"Oval", "Circle Tool"},
    {"Round Rectangle", "Rounded Rectangle Tool"},
    {"Round End Rectangle", "Round End Rectangle Tool"},
    {"Polygon", "Polygon Tool"},
    {"Line", "Line Tool"},
    {"Freehand", "Freehand Tool"},
    {"Text", "Text Tool"},
};

// Buttons fill the grid row by row: button i goes to row i / 2, column i % 2. The fourteen titles
// make seven rows, and the trailing empty one sits at row 6, column 1.
constexpr int kColumns = 2;

} // namespace

VKToolPalette::VKToolPalette(QObject *parent)
    : VRInspectorBase(QStringLiteral("ToolPalette"), parent)
{
}

VKToolPalette::~VKToolPalette() = default;

QString VKToolPalette::toolName2ButtonTitle(const QString &toolName)
{
    // Linear search by registered name; e.g. "Oval" gives "Circle Tool".
    for (const auto &[name, title] : kTitles) {
        if (toolName == QLatin1String(name))
            return QString::fromLatin1(title);
    }
    // An unlisted name comes back as it is, which is also the title of the Select and Zoom
    // buttons.
    return toolName;
}

QString VKToolPalette::buttonTitle2ToolName(const QString &buttonTitle)
{
    // Reverse search by title; e.g. "Circle Tool" gives "Oval".
    for (const auto &[name, title] : kTitles) {
        if (buttonTitle == QLatin1String(title))
            return QString::fromLatin1(name);
    }
    return buttonTitle;
}

QStringList VKToolPalette::buttonTitles()
{
    // The order sets both the grid position and the button-group id. The empty last title becomes
    // a disabled button with no tool behind it.
    return {QStringLiteral("Select"),
            QStringLiteral("Zoom"),
            QStringLiteral("Rectangle Tool"),
            QStringLiteral("Rounded Rectangle Tool"),
            QStringLiteral("Circle Tool"),
            QStringLiteral("Round End Rectangle Tool"),
            QStringLiteral("Polygon Tool"),
            QStringLiteral("Line Tool"),
            QStringLiteral("Path Tool"),
            QStringLiteral("Freehand Tool"),
            QStringLiteral("Insert Path Point Tool"),
            QStringLiteral("Delete Path Point Tool"),
            QStringLiteral("Text Tool"),
            QString()};
}

QWidget *VKToolPalette::createWindow()
{
    // The palette never takes the keys: after a tool is chosen in it, or its style menu is
    // closed, they still go to the document window typed in.
    auto *window = new QWidget(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    window->setObjectName(windowName());
    window->setWindowTitle(tr("Tools"));
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    // Watching the window itself lets eventFilter see its Close event.
    window->installEventFilter(this);

    mToolMatrix = new QButtonGroup(window);
    mToolMatrix->setExclusive(true);
    auto *matrix = new QGridLayout;
    matrix->setSpacing(2);
    const QStringList titles = buttonTitles();
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QToolButton;
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The label drops " Tool" ("Rectangle Tool" shows "Rectangle"). The full title stays in
        // the "title" property, which every lookup reads.
        button->setText(QString(titles.at(i)).remove(QStringLiteral(" Tool")));
        button->setProperty("title", titles.at(i));
        button->setMinimumWidth(110);
        button->setFocusPolicy(Qt::NoFocus);
        // Each button is watched so that a double-click on it reaches toolDoubleClick.
        button->installEventFilter(this);
        // The group is exclusive: checking one button unchecks the others, whether by a click or
        // by selectToolWithName.
        mToolMatrix->addButton(button, i);
        matrix->addWidget(button, i / kColumns, i % kColumns);
        m_buttons << button;
    }
    connect(mToolMatrix, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { toolButtonMatrixAction(b); });

    mStylePreviewView = new QLabel;
    mStylePreviewView->setFixedSize(kPreviewSize, kPreviewSize);
    mStylePreviewView->setAlignment(Qt::AlignCenter);
    mStylePreviewView->setFrameShape(QFrame::StyledPanel);
    mStylePopUpButton = new QToolButton;
    mStylePopUpButton->setText(QStringLiteral("Style"));
    mStylePopUpButton->setPopupMode(QToolButton::InstantPopup);
    mStylePopUpButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mStylePopUpButton->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(window);
    layout->addLayout(matrix);
    layout->addWidget(mStylePreviewView, 0, Qt::AlignHCenter);
    layout->addWidget(mStylePopUpButton, 0, Qt::AlignHCenter);
    return window;
}

void VKToolPalette::windowDidLoad()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Tool changes are taken from any sender (nullptr), registry changes only from the shared
    // registry. The tokens are kept in m_observers.
    m_observers.push_back(
        center.addObserver(kVRDidChangeToolNotification, nullptr,
                           [this](const Notification &n) { toolChangedNotification(n); }));
    m_observers.push_back(center.addObserver(
        kVRStyleRegistryDidFlagPossibleUIChange, &VRStyleRegistry::sharedStyleRegistry(),
        [this](const Notification &n) { styleRegistryChanged(n); }));
    for (QToolButton *button : m_buttons) {
        const QString title = button->property("title").toString();
        // An empty title gets no icon lookup. A button without an icon keeps the text-only look
        // set in createWindow.
        const QIcon icon = title.isEmpty() ? QIcon() : ImageResources::imageNamed(title);
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // The placeholder button is disabled and skipped, so it gets no tooltip.
        if (title.isEmpty()) {
            button->setEnabled(false);
            continue;
        }
        button->setToolTip(title);
    }
    populatePopUpButtonWithLibraryStyles();
    // Checks Select at start and shows the style preview for it.
    selectToolWithName(QStringLiteral("Select"));
}

VRDrawingTool *VKToolPalette::toolOfButton(const QAbstractButton *button) const
{
    // Gives nullptr when no button is checked (selectedButton can return nullptr) or when the
    // button is the empty placeholder.
    if (!button)
        return nullptr;
    const QString title = button->property("title").toString();
    return title.isEmpty() ? nullptr
                           : VRDrawingTool::drawingToolWithName(buttonTitle2ToolName(title));
}

QToolButton *VKToolPalette::selectedButton() const
{
    return mToolMatrix ? qobject_cast<QToolButton *>(mToolMatrix->checkedButton()) : nullptr;
}

void VKToolPalette::toolButtonMatrixAction(QAbstractButton *button)
{
    // Only asks the tool to become current; the exclusive group has already checked the button.
    if (VRDrawingTool *tool = toolOfButton(button))
        tool->set();
}

void VKToolPalette::toolDoubleClick(QAbstractButton *button)
{
    VRDrawingDocument *document = currentDocument();
    // Nothing happens without a current document.
    if (!button || !document)
        return;
    // Double-clicking Zoom shows actual size; a double-click on any other button toggles the
    // document's auto-revert action.
    if (button->property("title").toString() == QLatin1String("Zoom"))
        document->zoomToActualSize();
    else
        document->toggleAutoRevertAction();
}

void VKToolPalette::selectToolWithName(const QString &toolName)
{
    // There is nothing to check before createWindow has built the buttons.
    if (m_buttons.isEmpty())
        return;
    const QString title = toolName2ButtonTitle(toolName);
    // Read first so that the prototype fallback below replaces it only when no style is chosen.
    VRStyleRef style = VRObjectCreationTool::styleForCreatedObjects();
    QToolButton *match = nullptr;
    for (QToolButton *button : m_buttons) {
        if (button->property("title").toString() == title) {
            match = button;
            break;
        }
    }
    if (match) {
        match->setChecked(true);
        // Without a chosen style, a creation tool's new objects look like its prototype.
        auto *creation = dynamic_cast<VRObjectCreationTool *>(
            VRDrawingTool::drawingToolWithName(buttonTitle2ToolName(title)));
        if (creation && !style && creation->prototype())
            style = creation->prototype()->style();
    } else {
        // An unknown name falls back to the first button, Select; the preview still shows the
        // chosen style, if there is one.
        m_buttons.first()->setChecked(true);
    }
    updateStylePreviewWithStyle(style);
}

void VKToolPalette::updateStylePreviewWithStyle(const VRStyleRef &style)
{
    if (!mStylePreviewView)
        return;
    // With no style, and no prototype style, the preview is left empty.
    if (!style) {
        mStylePreviewView->setPixmap(QPixmap());
        return;
    }
    mStylePreviewView->setPixmap(
        QPixmap::fromImage(style->styleSwatchWithSize(QSizeF(kPreviewSize, kPreviewSize), -1)));
}

void VKToolPalette::populatePopUpButtonWithLibraryStyles()
{
    if (!mStylePopUpButton)
        return;
    // The old menu may be the one whose item is being chosen right now.
    if (m_styleMenu)
        m_styleMenu->deleteLater();
    // The new menu calls libraryItemAction with the chosen item, whose data holds a style key.
    m_styleMenu = VRStyleRegistry::sharedStyleRegistry().managedStylesMenu(
        mStylePopUpButton, [this](QAction *item) { libraryItemAction(item); });
    mStylePopUpButton->setMenu(m_styleMenu);
    mStylePopUpButton->setText(QStringLiteral("Style"));
    // Check marks are refreshed each time the menu opens, because the chosen style can change from
    // elsewhere.
    connect(m_styleMenu, &QMenu::aboutToShow, this, [this] { validateMenuItems(); });
    validateMenuItems();
}

void VKToolPalette::validateMenuItems()
{
    if (!m_styleMenu)
        return;
    const VRStyleRef current = VRObjectCreationTool::styleForCreatedObjects();
    // Recursive: submenus are walked into. Only items carrying data become checkable, and only the
    // one whose data equals the current style's unique key is checked; with no current style, none
    // is.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            action->setEnabled(true);
            if (action->menu()) {
                walk(action->menu());
                continue;
            }
            if (action->data().isValid()) {
                action->setCheckable(true);
                action->setChecked(current && action->data().toString() == current->uniqueKey());
            }
        }
    };
    walk(m_styleMenu);
}

void VKToolPalette::libraryItemAction(QAction *item)
{
    if (!item)
        return;
    // The registry looks up the item's key and records that style as recently used.
    VRObjectCreationTool::setStyleForCreatedObjects(
        VRStyleRegistry::styleForKeyAddingToRecentlyUsed(item->data().toString()));
    VRDrawingTool *tool = toolOfButton(selectedButton());
    // Re-selecting the current tool refreshes the preview with the new style; with no checked
    // tool, Select is used.
    selectToolWithName(tool ? tool->registeredName() : QStringLiteral("Select"));
    validateMenuItems();
}

void VKToolPalette::styleRegistryChanged(const Notification &)
{
    populatePopUpButtonWithLibraryStyles();
}

void VKToolPalette::toolChangedNotification(const Notification &notification)
{
    const QString name = notification.userInfo.value(QStringLiteral("name")).toString();
    // An empty or missing name counts as Select.
    selectToolWithName(name.isEmpty() ? QStringLiteral("Select") : name);
}

void VKToolPalette::documentDidChange(const Notification &)
{
    VRDrawingDocument *document = currentDocument();
    VRDrawingView *view = document ? document->mainView() : nullptr;
    // Follows the tool of the current document's main view. Without a document, view or tool, the
    // palette is left as it is.
    if (VRDrawingTool *tool = view ? view->drawingTool() : nullptr)
        selectToolWithName(tool->registeredName().isEmpty() ? QStringLiteral("Select")
                                                            : tool->registeredName());
}

bool VKToolPalette::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on any watched button is consumed here, so it never reaches the button
    // itself.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            toolDoubleClick(button);
            return true;
        }
    }
    if (event->type() == QEvent::Close && watched == window()) {
        // While the application quits the palette counts as open, so it comes back next time;
        // quitting closes every window before the application's termination begins.
        VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate();
        if (!delegate || !(delegate->isQuitting() || delegate->isTerminating())) {
            // Also taken when no delegate exists.
            UserDefaults::standardUserDefaults().setBool(false, kQntToolPaletteIsVisible);
            UserDefaults::standardUserDefaults().synchronize();
        }
    }
    // Every other event, including the Close event handled above, goes on to the base class.
    return VRInspectorBase::eventFilter(watched, event);
}
