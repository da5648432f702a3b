/*
 * Runs the start-up window, where the user picks a notation for a new drawing, opens an existing
 * or recent file, imports a stencil as a notation, or deletes an imported notation. buildWindow
 * makes the window once; populateControls rereads the group tree, refills the recent menu and
 * shows the window; outlineViewAction lists the selected group, taking once the listing prepared
 * on a background thread at launch when it is for the same folder. okAction puts the chosen
 * notation in a file-level slot only while the document controller makes the untitled document, so
 * that call can read it through selectedNotation(). A stencil import runs on a worker thread and
 * returns its result through a queued call on the GUI thread, stores the shapes in a second
 * file-level slot, then finishImport relists the Imported group and calls okAction on the new
 * notation. The confirmation hook, the failure-message delay and the prepared listing are also
 * file-level state shared by every controller.
 */
#include "app/launch/QntStartUpController.h"

#include "app/launch/FileSystemItem.h"

#include "app/common/QntApplicationStyle.h"

#include "platform/OutlineViewAdditions.h"
#include "app/launch/QntDocumentController.h"
#include "app/launch/QntWindowAnimation.h"
#include "app/launch/VOReruRerAppDelegate.h"
#include "app/common/QntConstants.h"
#include "app/panels/VKLayersPaletteController.h"
#include "app/window/DIDizeZoziDocument.h"
#include "framework/base/VRConstants.h"
#include "framework/notations/QntNotation.h"
#include "platform/BackgroundWork.h"
#include "platform/Document.h"
#include "platform/DocumentController.h"
#include "platform/FontWarmUp.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include "framework/notations/QntImportFromGraffle.h"

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMessageBox>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <future>
#include <optional>

// Only importStencilFromPath logs under this category, once per import.
Q_LOGGING_CATEGORY(lcStartUpWindow, "quintora.startup.window")

struct QntStartUpController::ImportResult {
    // True when the shapes were written into a notation database, and also when the stencil gave
    // no shapes at all.
    bool ok = false;
    // Starts as the file's base name, is replaced by the reply's LastImportedFilename, and then by
    // the base name of the database actually written, so that finishImport can find the new
    // notation by it.
    QString lastImportedFilename;
    VRObjectList shapes;
    QString error;
};

namespace {

// The row of the last chosen notation, stored as a string by okAction and read back as an integer
// for whichever group is listed.
const QString kLastNotationItemKey = QStringLiteral("QntLastNotationItem");
// Stored by okAction as the top-level index of the group that was selected at the last choice.
const QString kLastNotationCategoryKey = QStringLiteral("QntLastNotationCategory");
// Folder of the last imported stencil; the import dialog opens there, or in the home folder when
// nothing is stored.
const QString kLastFolderForInsertingImage = QStringLiteral("kQntLastFolderForInsertingImage");
// Item data role holding a group's folder path in the tree and a notation's absolute path in the
// list.
constexpr int kPathRole = Qt::UserRole + 1;

// Set only around makeUntitledDocumentOfType in okAction and reset to null right after, so a
// document made any other way finds no notation here.
std::shared_ptr<QntNotation> g_selectedNotation;
// Shapes of the last import; nullopt when none are waiting. finishImport clears it when the import
// gave no shapes.
std::optional<VRObjectList> g_importedShapes;
// When empty, deleting a notation asks with a standard Yes/No box instead.
QntStartUpController::Confirmation g_confirmation;
// Seconds the failure message stays on the progress sheet before finishImport runs.
double g_failureMessageDelay = 2.0;

// Notations without an image get the style's detailed-view icon.
QIcon notationIcon(const QImage &image, const QStyle *style)
{
    if (!image.isNull())
        return QIcon(QPixmap::fromImage(image));
    return style->standardIcon(QStyle::SP_FileDialogDetailedView);
}

// A group's notations with their icons, as the window lists them.
struct Listing {
    QString folder;
    QList<std::shared_ptr<QntNotation>> notations;
    QList<QImage> icons;
};

// The group the window opens on.
QString firstGroupFolder()
{
    return QDir::cleanPath(QntNotation::rootNotationsFolderPath() + QStringLiteral("/Misc"));
}

// Null and invalid notations are skipped, so icons stay index-for-index with notations.
Listing listNotations(const QString &folder)
{
    Listing listing{folder, {}, {}};
    for (const auto &notation : QntNotation::notationsFromPath(folder)) {
        if (!notation || !notation->isValid())
            continue;
        // Its name is read and kept by the notation.
        notation->notationName();
        listing.notations.append(notation);
        listing.icons.append(notation->icon());
    }
    return listing;
}

// The first group's listing, made on a thread of its own at launch.
std::future<Listing> g_preparedListing;
// Runs the prepared listing; it is waited on after the future is taken, so the thread has ended
// before the listing is used.
BackgroundWork g_listingThread;

// Hands the prepared listing over at most once: get() blocks until the task is done and consumes
// the future, so every later call returns nullopt. A listing made for another folder is dropped
// and the caller lists the folder itself.
std::optional<Listing> takePreparedListing(const QString &folder)
{
    if (!g_preparedListing.valid())
        return std::nullopt;
    Listing listing = g_preparedListing.get();
    g_listingThread.wait();
    if (listing.folder != folder)
        return std::nullopt;
    return listing;
}

// User-imported notations live below this folder, and only notations below it can be deleted.
QString importedFolder()
{
    return QntNotation::rootNotationsSrcFolderPath() + QStringLiteral("/Imported");
}

} // namespace

// Listens for the end of a window animation from a frame, which finishes the hand-off from this
// window to a new document window.
QntStartUpController::QntStartUpController(QObject *parent)
    : QObject(parent)
{
    buildWindow();
    m_animationObserver = NotificationCenter::defaultCenter().addObserver(
        QntWindowAnimation::kAnimationFromFrameDidFinishedNotification, nullptr,
        [this](const Notification &notification) {
            newDocumentWindowAnimationFinished(notification);
        });
}

QntStartUpController::~QntStartUpController()
{
    // While the application object itself is going away, widgets can no longer be deleted.
    if (!QCoreApplication::closingDown())
        delete m_window;
}

QWidget *QntStartUpController::window() const
{
    return m_window;
}

std::shared_ptr<QntNotation> QntStartUpController::selectedNotation()
{
    return g_selectedNotation;
}

void QntStartUpController::setSelectedNotation(std::shared_ptr<QntNotation> notation)
{
    g_selectedNotation = std::move(notation);
}

std::optional<VRObjectList> QntStartUpController::importedShapes()
{
    return g_importedShapes;
}

void QntStartUpController::setImportedShapes(std::optional<VRObjectList> shapes)
{
    g_importedShapes = std::move(shapes);
}

void QntStartUpController::cleanImportedShapes()
{
    g_importedShapes.reset();
}

void QntStartUpController::prepareFirstListing()
{
    // A first launch lists the group once its installation, begun at the start, is done; one
    // that installs them itself does so before the window shows: nothing to read yet.
    if (g_preparedListing.valid()
        || (!VOReruRerAppDelegate::firstNotationInstallIsPending()
            && !QFileInfo(firstGroupFolder()).isDir()))
        return;
    // The desktop icon theme's answers for the window's icons are found out first on the same
    // thread.
    const std::function<void()> probe = QntApplicationStyle::takeThemeProbe();
    // The packaged_task is move-only, so a shared_ptr keeps the lambda handed to start() copyable;
    // the task captures the folder and install waiter by value and needs nothing from this object.
    auto task = std::make_shared<std::packaged_task<Listing()>>(
        [folder = firstGroupFolder(), probe,
         waitForInstall = VOReruRerAppDelegate::firstNotationInstallWaiter()] {
            if (probe)
                probe();
            // Blocks the worker thread, not the GUI, until the first notation install has
            // finished.
            waitForInstall();
            // Read through for damage once the window is up, as the window's own listing is.
            const QntNotation::ReadThroughDeferred deferred;
            return listNotations(folder);
        });
    // The future is taken before the thread starts, so it exists even if the task finishes at
    // once.
    std::future<Listing> listing = task->get_future();
    // The future is kept only when the thread started; otherwise it is dropped with the task,
    // which never runs, and g_preparedListing stays invalid.
    if (g_listingThread.start([task] { (*task)(); }, BackgroundWork::Where::BesideCaller)) {
        g_preparedListing = std::move(listing);
    } else if (probe) {
        // No thread to spare: the window lists the group itself, and the theme is asked here.
        probe();
    }
}

// Drops a listing nobody took: get() waits for the task, and wait() for its thread, so no work
// outlives this call.
void QntStartUpController::forgetPreparedListing()
{
    if (g_preparedListing.valid())
        g_preparedListing.get();
    g_listingThread.wait();
}

void QntStartUpController::setConfirmation(Confirmation confirmation)
{
    g_confirmation = std::move(confirmation);
}

void QntStartUpController::setFailureMessageDelay(double seconds)
{
    g_failureMessageDelay = seconds;
}

double QntStartUpController::failureMessageDelay()
{
    return g_failureMessageDelay;
}

// Called once per controller. The window has no parent and is deleted by the destructor, so
// closing it only hides it.
void QntStartUpController::buildWindow()
{
    auto *window = new QMainWindow;
    window->setObjectName(QStringLiteral("QntStartUp"));
    window->setWindowTitle(tr("New Drawing — Quintora"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);

    QMenu *fileMenu = window->menuBar()->addMenu(tr("&File"));
    QAction *open =
        fileMenu->addAction(tr("&Open…"), this, &QntStartUpController::openExistingFileAction);
    open->setShortcut(QKeySequence::Open);
    fileMenu->addAction(tr("&Import Stencil as Notation…"), this,
                        &QntStartUpController::importStencil);
    fileMenu->addSeparator();
    // Goes through close() so that the event filter sees the Close event and may quit the
    // application.
    QAction *close = fileMenu->addAction(tr("&Close"), this, [this] {
        if (m_window)
            m_window->close();
    });
    close->setObjectName(QStringLiteral("closeAction"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QAction *quit = fileMenu->addAction(tr("&Quit Quintora"), this, [] {
        if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
            delegate->terminate();
    });
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    // Filled by the application with what needs no drawing, as a drawing window's menus are.
    window->menuBar()->addMenu(tr("&Edit"))->setObjectName(QStringLiteral("editMenu"));
    window->menuBar()->addMenu(tr("&Window"))->setObjectName(QStringLiteral("panelsMenu"));

    auto *central = new QWidget(window);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto *title = new QLabel(tr("Choose a notation for the new drawing"), central);
    QFont titleFont = title->font();
    // 1.35 times the default size: a 10-point font becomes 13.5 points.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto *subtitle = new QLabel(
        tr("A notation brings its shape library, connectors and colour schemes."), central);
    subtitle->setStyleSheet(QStringLiteral("QLabel { color: #666666; }"));
    layout->addWidget(subtitle);

    auto *splitter = new QSplitter(central);
    mNotationsGroups = new QTreeWidget(splitter);
    mNotationsGroups->setObjectName(QStringLiteral("notationsGroups"));
    mNotationsGroups->setHeaderHidden(true);
    mNotationsGroups->setSelectionMode(QAbstractItemView::SingleSelection);
    mNotationsGroups->setIndentation(14);
    mNotationsGroups->setMinimumWidth(170);
    m_notationsItemsView = new QListWidget(splitter);
    m_notationsItemsView->setObjectName(QStringLiteral("notationsItems"));
    m_notationsItemsView->setViewMode(QListView::IconMode);
    m_notationsItemsView->setResizeMode(QListView::Adjust);
    m_notationsItemsView->setGridSize(QSize(150, 110));
    m_notationsItemsView->setIconSize(QSize(64, 64));
    m_notationsItemsView->setMovement(QListView::Static);
    m_notationsItemsView->setWordWrap(true);
    m_notationsItemsView->setSpacing(6);
    splitter->addWidget(mNotationsGroups);
    splitter->addWidget(m_notationsItemsView);
    // A 1:3 stretch gives the notation list most of any extra width; the starting sizes 190 and
    // 570 keep exactly that ratio.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({190, 570});
    layout->addWidget(splitter, 1);

    auto *buttons = new QHBoxLayout;
    _openRecentPopupButton = new QComboBox(central);
    _openRecentPopupButton->setObjectName(QStringLiteral("openRecent"));
    _openRecentPopupButton->setMinimumWidth(160);
    buttons->addWidget(_openRecentPopupButton);
    auto *openButton = new QPushButton(tr("Open Existing File…"), central);
    buttons->addWidget(openButton);
    auto *importButton = new QPushButton(tr("Import Stencil…"), central);
    importButton->setObjectName(QStringLiteral("importStencil"));
    buttons->addWidget(importButton);
    buttons->addStretch(1);
    auto *cancelButton = new QPushButton(tr("Cancel"), central);
    buttons->addWidget(cancelButton);
    m_okButton = new QPushButton(tr("Choose"), central);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    window->setCentralWidget(central);
    window->resize(820, 540);

    // Picking a group relists its notations; picking a notation only refreshes the Choose button.
    connect(mNotationsGroups, &QTreeWidget::itemSelectionChanged, this,
            &QntStartUpController::outlineViewAction);
    connect(m_notationsItemsView, &QListWidget::itemSelectionChanged, this,
            &QntStartUpController::updateButtons);
    // Double-click, Return and Enter act as OK.
    connect(m_notationsItemsView, &QListWidget::itemActivated, this, [this] { okAction(); });
    connect(openButton, &QPushButton::clicked, this, &QntStartUpController::openExistingFileAction);
    connect(importButton, &QPushButton::clicked, this, &QntStartUpController::importStencil);
    connect(cancelButton, &QPushButton::clicked, this, &QntStartUpController::cancelAction);
    connect(m_okButton, &QPushButton::clicked, this, &QntStartUpController::okAction);
    // activated passes the row; row 0 is the "Open Recent" title, which openRecentAction ignores.
    connect(_openRecentPopupButton, &QComboBox::activated, this,
            &QntStartUpController::openRecentAction);
    m_notationsItemsView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_notationsItemsView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) {
                QMenu menu(m_notationsItemsView);
                QAction *remove = menu.addAction(
                    tr("Delete"), this, &QntStartUpController::deleteSelectedCollectionItem);
                remove->setObjectName(QStringLiteral("deleteSelectedItemMenuItem"));
                // Only the user's own imported notations can be deleted.
                remove->setVisible(canDeleteSelectedCollectionItem());
                if (!remove->isVisible())
                    return;
                menu.exec(m_notationsItemsView->viewport()->mapToGlobal(at));
            });

    // Centred in the first screen's work area (its origin included, for multi-screen set-ups).
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        // For a 1920×1040 work area at (0,0) and the 820×540 window: x = (1920−820)/2 = 550 and y
        // = (1040−540)/2 = 250.
        window->move(visible.x() + (visible.width() - window->width()) / 2,
                     visible.y() + (visible.height() - window->height()) / 2);
    }
    // The filter reacts to the window's Close and Hide events.
    window->installEventFilter(this);
    m_window = window;
}

// Never consumes an event: it only schedules work and passes each event on.
bool QntStartUpController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        QTimer::singleShot(0, this, &QntStartUpController::windowWasPutAway);
    // Put away (a document opened, or the user closed it), not minimised: the picture the
    // window was drawn into is given back once it is off the screen, at once where it is off
    // already. Later, the document opened next would wait for it in its window's first frame.
    if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous()) {
        if (m_window->isVisible())
            QTimer::singleShot(0, this, &QntStartUpController::releaseHiddenWindowPicture);
        else
            releaseHiddenWindowPicture();
    }
    return QObject::eventFilter(watched, event);
}

void QntStartUpController::releaseHiddenWindowPicture()
{
    // The window may have been shown again before a deferred call runs; its picture is then left
    // alone.
    if (!m_window || m_window->isVisible())
        return;
    // A picture of another size than the window's makes the window be drawn whole again the
    // next time it is shown.
    if (QBackingStore *store = m_window->backingStore())
        store->resize(QSize(1, 1));
}

void QntStartUpController::windowWasPutAway()
{
    // Put away by the user with no document open, the last window a user could reach is
    // gone: the application quits, as closing its last window does on this desktop.
    VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate();
    // The application keeps running before launch has finished, when the window is up again, or
    // while any document is open.
    if (!delegate || !delegate->applicationHasStarted() || (m_window && m_window->isVisible())
        || !DocumentController::sharedDocumentController().documents().isEmpty())
        return;
    delegate->terminate();
}

void QntStartUpController::beginStartUpDialog(VRDrawing *drawing)
{
    mDrawing = drawing;
    populateControls();
}

// Mirrors the FileSystemItem tree depth first: children of the root become top-level items, and
// each item keeps its folder in kPathRole. The style's folder icon is looked up once and reused.
void QntStartUpController::addGroupItems(QTreeWidgetItem *parent, FileSystemItem *node)
{
    const int count = node->numberOfChildren();
    for (int i = 0; i < count; ++i) {
        FileSystemItem *child = node->childAtIndex(i);
        if (!child)
            continue;
        auto *item = parent ? new QTreeWidgetItem(parent, {child->lastPathComponent()})
                            : new QTreeWidgetItem(mNotationsGroups, {child->lastPathComponent()});
        item->setData(0, kPathRole, child->fullPath());
        if (m_folderIcon.isNull())
            m_folderIcon = m_window->style()->standardIcon(QStyle::SP_DirIcon);
        item->setIcon(0, m_folderIcon);
        addGroupItems(item, child);
    }
}

// Titles of every group in tree order, nested groups included.
QStringList QntStartUpController::groupTitles() const
{
    QStringList titles;
    for (QTreeWidgetItemIterator it(mNotationsGroups); *it; ++it)
        titles << (*it)->text(0);
    return titles;
}

// Each call rereads groups, refills the recent menu, reinstalls the application menus and counts
// one more showing; pending hides from the window animation compare that count to tell that the
// window was asked for again.
void QntStartUpController::populateControls()
{
    reloadNotations();
    populateRecentMenu(); // The application's menus that need no drawing (preferences, its editors
                          // and libraries,
    // help), as a drawing window has them.
    auto *mainWindow = qobject_cast<QMainWindow *>(m_window.data());
    VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate();
    if (delegate && mainWindow) {
        delegate->installApplicationMenus(mainWindow->menuBar(),
                                          VOReruRerAppDelegate::ApplicationMenus::WithoutDrawing);
    }
    ++m_showings;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_notationsItemsView->setFocus();
    // Posted with this controller as the sender.
    NotificationCenter::defaultCenter().post(kQntCloseAttachedWindowsNotification, this);
}

void QntStartUpController::reloadNotations()
{
    {
        // Read the folders afresh: notations may have been imported or installed meanwhile.
        const QSignalBlocker blocker(mNotationsGroups);
        mNotationsGroups->clear();
        // A first launch's groups are listed once its installation has made them.
        VOReruRerAppDelegate::waitForFirstNotationInstall();
        // The first text this window measures.
        FontWarmUp::finish();
        FileSystemItem::rootItem()->clean();
        addGroupItems(nullptr, FileSystemItem::rootItem());
        mNotationsGroups->expandAll();
    }
    // Falls back to the first top-level group when none is titled Misc; with an empty tree nothing
    // is selected and outlineViewAction only updates the buttons.
    if (!selectGroupNamed(QStringLiteral("Misc"))) {
        if (QTreeWidgetItem *first = mNotationsGroups->topLevelItem(0))
            first->setSelected(true);
    }
    outlineViewAction();
}

// The last item in tree order with that title wins, nested ones included. Selection signals are
// blocked, so callers run outlineViewAction themselves.
bool QntStartUpController::selectGroupNamed(const QString &name)
{
    QTreeWidgetItem *match = nullptr;
    for (QTreeWidgetItemIterator it(mNotationsGroups); *it; ++it) {
        if ((*it)->text(0) == name)
            match = *it;
    }
    if (!match)
        return false;
    const QSignalBlocker blocker(mNotationsGroups);
    mNotationsGroups->clearSelection();
    match->setSelected(true);
    mNotationsGroups->setCurrentItem(match);
    return true;
}

// Matches the shown name or the file's complete base name, first match winning. Rows and
// m_notationsItems share indices because outlineViewAction fills both in the same order; selection
// signals are not blocked, so the Choose button updates.
bool QntStartUpController::selectNotationNamed(const QString &name)
{
    for (int i = 0; i < m_notationsItems.size(); ++i) {
        if (m_notationsItems.at(i)->notationName() == name
            || QFileInfo(m_notationsItems.at(i)->absolutePath()).completeBaseName() == name) {
            m_notationsItemsView->clearSelection();
            m_notationsItemsView->item(i)->setSelected(true);
            return true;
        }
    }
    return false;
}

// Each row after the title keeps the full path as item data; the combo is enabled only with at
// least one recent document.
void QntStartUpController::populateRecentMenu()
{
    _openRecentPopupButton->clear();
    _openRecentPopupButton->addItem(tr("Open Recent"));
    for (const QString &path : DocumentController::sharedDocumentController().recentDocumentURLs())
        _openRecentPopupButton->addItem(QFileInfo(path).fileName(), path);
    _openRecentPopupButton->setEnabled(_openRecentPopupButton->count() > 1);
}

// Relists only when exactly one group is selected; otherwise the list keeps its contents and only
// the buttons update.
void QntStartUpController::outlineViewAction()
{
    const QList<QTreeWidgetItem *> selected = OutlineViewAdditions::selectedItems(mNotationsGroups);
    if (selected.size() != 1) {
        updateButtons();
        return;
    }
    const QString folder = selected.first()->data(0, kPathRole).toString();
    m_notationsItems.clear();
    m_notationsItemsView->clear();
    // The launch listing is used at most once, and only for the folder it was made for.
    std::optional<Listing> listing = takePreparedListing(folder);
    if (!listing) {
        // At launch the window lists its notations before they are read through for damage: a
        // damaged one is set aside just after the first paint, and the list is then read again.
        VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate();
        std::optional<QntNotation::ReadThroughDeferred> deferred;
        if (delegate && delegate->applicationHasStarted() && !delegate->launchIsComplete())
            deferred.emplace();
        listing = listNotations(folder);
    }
    for (int i = 0; i < listing->notations.size(); ++i) {
        const std::shared_ptr<QntNotation> &notation = listing->notations.at(i);
        m_notationsItems.append(notation);
        auto *item = new QListWidgetItem(notationIcon(listing->icons.at(i), m_window->style()),
                                         notation->notationName(), m_notationsItemsView);
        item->setData(kPathRole, notation->absolutePath());
        item->setToolTip(notation->notationPath());
    }
    // The last chosen index applies to every group, as far as the group reaches.
    if (UserDefaults::standardUserDefaults().objectForKey(kLastNotationItemKey).isValid()) {
        const qint64 index =
            UserDefaults::standardUserDefaults().integerForKey(kLastNotationItemKey);
        // A stored index outside the group's range selects nothing: index 5 in a group of 3
        // notations leaves the list unselected.
        if (index >= 0 && index < m_notationsItemsView->count())
            m_notationsItemsView->item(int(index))->setSelected(true);
    }
    updateButtons();
}

// Needs exactly one selected notation and a default document type; otherwise it does nothing.
void QntStartUpController::okAction()
{
    const QList<QListWidgetItem *> selected = m_notationsItemsView->selectedItems();
    DocumentController &controller = DocumentController::sharedDocumentController();
    if (selected.size() != 1 || controller.defaultType().isEmpty())
        return;
    const int index = m_notationsItemsView->row(selected.last());
    if (index < 0 || index >= m_notationsItems.size())
        return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QList<QTreeWidgetItem *> groups = OutlineViewAdditions::selectedItems(mNotationsGroups);
    // indexOfTopLevelItem gives -1 for a nested group, and that is what is stored then.
    if (!groups.isEmpty())
        defaults.setObject(QString::number(mNotationsGroups->indexOfTopLevelItem(groups.first())),
                           kLastNotationCategoryKey);
    defaults.setObject(QString::number(index), kLastNotationItemKey);
    // makeUntitledDocumentOfType reads the notation through selectedNotation(); clearing it right
    // after, success or not, keeps it from reaching any later document.
    setSelectedNotation(m_notationsItems.at(index));
    QString error;
    Document *document = controller.makeUntitledDocumentOfType(controller.defaultType(), &error);
    setSelectedNotation(nullptr);
    if (!document) {
        controller.presentError(error, m_window);
        return;
    }
    // Window controllers exist before the document is added and its windows are shown after; the
    // start-up window hides only once the document is in place.
    document->makeWindowControllers();
    controller.addDocument(document);
    document->showWindows();
    m_window->hide();
}

// Hiding raises no Close event, so windowWasPutAway is called directly; with no document open the
// application quits.
void QntStartUpController::cancelAction()
{
    m_window->hide();
    windowWasPutAway();
}

void QntStartUpController::openExistingFileAction()
{
    _isOpeningExistingFile = true;
    DocumentController &controller = DocumentController::sharedDocumentController();
    // The last document before and after the open dialog are compared: only a new last document
    // gets the growing animation.
    const QList<Document *> before = controller.documents();
    Document *last = before.isEmpty() ? nullptr : before.last();
    controller.openDocument(m_window);
    const QList<Document *> after = controller.documents();
    // A file that was open already brings no new window, and no animation.
    if (!after.isEmpty() && after.last() != last)
        startNewDocumentWindowAnimation(after.last());
    _isOpeningExistingFile = false;
}

void QntStartUpController::startNewDocumentWindowAnimation(Document *document)
{
    // Without a document window there is nothing to animate; with no current notation cell the
    // animation starts from an empty rectangle.
    QWidget *target = document ? document->windowForSheet() : nullptr;
    if (!target)
        return;
    // From the chosen notation's cell, in screen coordinates, to the document window's frame.
    QRect from;
    if (QListWidgetItem *item = m_notationsItemsView->currentItem()) {
        const QRect cell = m_notationsItemsView->visualItemRect(item);
        from = QRect(m_notationsItemsView->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    // Remembers the showing count so the end of the animation can tell whether the window was
    // shown again meanwhile.
    m_showingsWhenGrown = m_showings;
    QntWindowAnimation::animateFromFrame(target, from, target->geometry());
    // The start-up window fades away meanwhile, unless it was asked for again (File ▸ New at
    // once).
    QPointer<QWidget> window = m_window;
    // Hides after 500 ms unless the window is gone or populateControls ran in between and changed
    // the showing count.
    QTimer::singleShot(500, this, [this, window, showings = m_showings] {
        if (window && showings == m_showings)
            window->hide();
    });
}

void QntStartUpController::newDocumentWindowAnimationFinished(const Notification &)
{
    // Shown again since the growing began: the user wants it.
    const bool askedForAgain = m_showingsWhenGrown >= 0 && m_showings != m_showingsWhenGrown;
    // -1 marks that no growing is pending; an animation that ends with -1 here still hides the
    // window and continues.
    m_showingsWhenGrown = -1;
    if (askedForAgain)
        return;
    if (m_window)
        m_window->hide();
    auto *document = qobject_cast<DIDizeZoziDocument *>(
        DocumentController::sharedDocumentController().currentDocument());
    if (!document)
        return;
    // Once the animation is over, the current document loads its notation's elements and its main
    // view takes the focus.
    document->loadNotationElements();
    if (QWidget *view = document->mainViewWidget())
        view->setFocus(Qt::OtherFocusReason);
    // The preference "Layers palette with a new document": the palette comes up beside the
    // window that has just appeared (one already up stays up).
    if (UserDefaults::standardUserDefaults().boolForKey(QntShowLayersPaletteKey)) {
        VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate();
        VKLayersPaletteController *palette = delegate ? delegate->layersPalette() : nullptr;
        if (delegate && !(palette && palette->window() && palette->window()->isVisible()))
            delegate->showLayersPalette();
    }
}

// Row 0 is the title; the combo goes back to it so it shows the title again after a pick.
void QntStartUpController::openRecentAction(int index)
{
    if (index < 1)
        return;
    const QString path = _openRecentPopupButton->itemData(index).toString();
    _openRecentPopupButton->setCurrentIndex(0);
    DocumentController &controller = DocumentController::sharedDocumentController();
    QString error;
    // Opens and displays the file; the window hides only on success, and an error is shown over it
    // otherwise.
    if (controller.openDocumentWithContentsOfURL(path, true, &error))
        m_window->hide();
    else
        controller.presentError(error, m_window);
}

void QntStartUpController::updateButtons()
{
    // A new drawing needs a document type, which the document window brings.
    const bool canMake = !DocumentController::sharedDocumentController().defaultType().isEmpty();
    m_okButton->setEnabled(canMake && m_notationsItemsView->selectedItems().size() == 1);
}

QString QntStartUpController::progressLabelText() const
{
    return _progressPanelLabel ? _progressPanelLabel->text() : QString();
}

// Ignored while an import runs; cancelling the file dialog changes nothing, not even the
// remembered folder.
void QntStartUpController::importStencil()
{
    if (m_importing)
        return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QString folder = defaults.stringForKey(kLastFolderForInsertingImage);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path = QFileDialog::getOpenFileName(
        m_window, tr("Import Stencil"), folder, tr("Stencils (*.gstencil *.graffle *.plist)"));
    if (path.isEmpty())
        return;
    importStencilFromPath(path);
}

// m_importing is set here and cleared only by endProgressSheet, so no second import starts until
// the first has finished or shown its failure.
void QntStartUpController::importStencilFromPath(const QString &path)
{
    if (m_importing)
        return;
    qCInfo(lcStartUpWindow) << "Importing from the file" << path;
    UserDefaults::standardUserDefaults().setObject(QFileInfo(path).absolutePath(),
                                                   kLastFolderForInsertingImage);
    m_importing = true;

    // The progress sheet keeps the user from starting a second import meanwhile.
    auto *sheet = new QDialog(m_window, Qt::Sheet);
    sheet->setObjectName(QStringLiteral("importProgressPanel"));
    sheet->setWindowTitle(tr("Importing"));
    sheet->setModal(true);
    auto *layout = new QVBoxLayout(sheet);
    _progressPanelLabel = new QLabel(tr("Importing..."), sheet);
    _progressPanelIndicator = new QProgressBar(sheet);
    // A range of 0 to 0 shows a busy indicator rather than a percentage.
    _progressPanelIndicator->setRange(0, 0);
    layout->addWidget(_progressPanelLabel);
    layout->addWidget(_progressPanelIndicator);
    sheet->resize(320, 90);
    sheet->show();
    _progressPanel = sheet;

    // The worker holds only this QPointer; it is checked on the GUI thread before the controller
    // is touched.
    QPointer<QntStartUpController> self(this);
    const auto import = [self, path] {
        auto result = std::make_shared<ImportResult>();
        result->lastImportedFilename = QFileInfo(path).completeBaseName();
        // The importer takes the path through a static setter, so it is set before the importer is
        // made.
        QntImportFromGraffle::setImportedFilepath(path);
        QntImportFromGraffle importer;
        const VRResult<QVariantMap> reply = importer.readStencil();
        if (!reply)
            result->error = reply.errorMessage();
        if (reply) {
            result->lastImportedFilename =
                reply->value(QStringLiteral("LastImportedFilename"), result->lastImportedFilename)
                    .toString();
            // A reply with Sheets yields shapes sheet by sheet, each sheet given the reply's
            // ImageList when there is one; a reply without Sheets is read as a single sheet.
            const QVariant sheets = reply->value(QStringLiteral("Sheets"));
            if (sheets.isValid()) {
                for (const QVariant &sheetValue : sheets.toList()) {
                    QVariantMap sheetMap = sheetValue.toMap();
                    if (reply->contains(QStringLiteral("ImageList")))
                        sheetMap.insert(QStringLiteral("ImageList"),
                                        reply->value(QStringLiteral("ImageList")));
                    result->shapes += importer.all(sheetMap);
                }
            } else {
                result->shapes += importer.all(*reply);
            }
            const VRObjectList elements = importer.all2Elements(result->shapes);
            const QByteArray icon = importer.imageData(result->shapes);
            // Writes a database named after the file, "Flow" giving "Flow.db"; the path actually
            // written may differ, and its base name is what the notation is then found by.
            if (!result->shapes.isEmpty()) {
                const auto written =
                    QntNotation::importIntoDB(result->lastImportedFilename + QStringLiteral(".db"),
                                              elements, icon, QString());
                result->ok = written.ok();
                if (written.ok())
                    result->lastImportedFilename = QFileInfo(written.value()).completeBaseName();
                else
                    result->error = written.errorMessage();
            }
            // An import with no shapes counts as success: nothing is written, and finishImport
            // only clears the empty shapes.
            result->ok = result->ok || result->shapes.isEmpty();
        }
        // Widgets are touched on the GUI thread only.
        QMetaObject::invokeMethod(
            qApp,
            [self, result] {
                if (!self)
                    return;
                if (!result->ok) {
                    self->m_importError = result->error;
                    self->showMessageAndFinish(tr("Could not import this file."));
                    return;
                }
                self->_lastImportedFilename = result->lastImportedFilename;
                // setImportedShapes is static, so the shapes go into the file-level slot, not into
                // this controller.
                setImportedShapes(result->shapes);
                self->finishImport();
            },
            Qt::QueuedConnection);
    };
    // With no thread to spare, the stencil is read here, the sheet up meanwhile.
    if (!BackgroundWork::startDetached(import))
        import();
}

// repaint() draws the message at once; finishImport follows after the delay, 2.0 seconds giving
// 2000 ms.
void QntStartUpController::showMessageAndFinish(const QString &message)
{
    if (_progressPanelLabel) {
        _progressPanelLabel->setText(message);
        _progressPanelLabel->repaint();
    }
    QPointer<QntStartUpController> self(this);
    QTimer::singleShot(int(g_failureMessageDelay * 1000), this, [self] {
        if (self)
            self->finishImport();
    });
}

// Clears the import lock even when no sheet exists; deleteLater leaves the sheet alive until
// control returns to the event loop.
void QntStartUpController::endProgressSheet()
{
    if (_progressPanel) {
        _progressPanel->hide();
        _progressPanel->deleteLater();
    }
    _progressPanel = nullptr;
    m_importing = false;
}

QMessageBox *QntStartUpController::importErrorAlert() const
{
    return m_importErrorAlert;
}

// Runs after both success and failure; an error message left by the worker turns into a
// window-modal alert.
void QntStartUpController::finishImport()
{
    endProgressSheet();
    // A refused file: the user reads what was wrong with it and which files can be imported.
    if (!m_importError.isEmpty()) {
        // An earlier alert still open is deleted first, so only one alert is ever shown.
        delete m_importErrorAlert.data();
        auto *alert = new QMessageBox(QMessageBox::Warning, tr("Import failed"),
                                      tr("Could not import this file."), QMessageBox::Ok, m_window);
        alert->setObjectName(QStringLiteral("importErrorAlert"));
        alert->setInformativeText(m_importError);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        m_importErrorAlert = alert;
        m_importError.clear();
        alert->open();
    }
    // The window is refilled and shown again, then the Imported group is selected and relisted so
    // the new notation appears.
    populateControls();
    selectGroupNamed(QStringLiteral("Imported"));
    outlineViewAction();
    const auto shapes = importedShapes();
    if (!shapes || shapes->isEmpty()) {
        cleanImportedShapes();
        return;
    }
    // When the new notation is found by name, okAction makes a drawing with it at once, and
    // makeUntitledDocumentOfType takes the stored shapes.
    if (!selectNotationNamed(_lastImportedFilename))
        return;
    okAction();
}

// Allows deletion only for exactly one selected notation whose file lies below the imported
// folder.
bool QntStartUpController::canDeleteSelectedCollectionItem() const
{
    const QList<QListWidgetItem *> selected = m_notationsItemsView->selectedItems();
    if (selected.size() != 1)
        return false;
    const int index = m_notationsItemsView->row(selected.first());
    if (index < 0 || index >= m_notationsItems.size())
        return false;
    // The canonical folder, so a link or ".." cannot reach a shipped library.
    const QString folder = QFileInfo(importedFolder()).canonicalFilePath();
    const QString file = QFileInfo(m_notationsItems.at(index)->absolutePath()).canonicalFilePath();
    // The slash is needed so that a sibling folder such as "Imported2" does not match "Imported".
    return !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

void QntStartUpController::deleteSelectedCollectionItem()
{
    // Checked again here, since the context menu checked the selection only when it opened.
    if (!canDeleteSelectedCollectionItem())
        return;
    const int index = m_notationsItemsView->row(m_notationsItemsView->selectedItems().first());
    const std::shared_ptr<QntNotation> notation = m_notationsItems.at(index);
    const QString question =
        tr("Delete the imported notation “%1”? Its file is moved to the trash.")
            .arg(notation->notationName());
    const bool confirmed =
        g_confirmation
            ? g_confirmation(m_window, question)
            : QMessageBox::question(m_window, tr("Delete Notation"), question) == QMessageBox::Yes;
    if (!confirmed)
        return;
    const QString path = notation->absolutePath();
    // Tries the trash first and a plain delete after it; the warning appears only when both fail.
    if (!QFile::moveToTrash(path) && !QFile::remove(path)) {
        QMessageBox::warning(m_window, tr("Delete Notation"),
                             tr("The notation “%1” could not be deleted.").arg(path));
        return;
    }
    // The window is refilled and the Imported group relisted, so the deleted notation disappears.
    populateControls();
    selectGroupNamed(QStringLiteral("Imported"));
    outlineViewAction();
}
