/*
 * Builds the document window's File, Arrange and Window menu items and carries out the commands
 * behind them and behind the toolbar and button-matrix cells: tool choice, alignment, duplication,
 * drawing size, export, printing, page setup and stencil import. An item that names a document
 * action keeps that name in a property and hands it to VRDrawingDocument through
 * QMetaObject::invokeMethod. Editing actions go first to a text field chosen by
 * textFieldForEditMenu, which can use a TextFieldAcrossWindows memory attached to the menu. The
 * duplication, export and drawing-size sheets are made on first use, held in guarded pointers and
 * deleted by the destructor. Print and page setup share the m_printDialog slot, so while either is
 * open, both commands only raise it. Export, print and import failures each replace any alert
 * still shown with a new message box.
 */
#include "app/window/QntDocumentCommands.h"

#include "app/sheets/DrawingSizeController.h"
#include "app/launch/VOReruRerAppDelegate.h"
#include "app/sheets/QntPageSetupDialog.h"
#include "app/sheets/VKExportOptionsController.h"
#include "framework/document/VRDrawingPrinter.h"
#include "framework/document/VRPrintInfo.h"
#include "app/sheets/VKLinearDuplicateController.h"
#include "app/sheets/VKPolarDuplicateController.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/notations/QntImportFromGraffle.h"
#include "framework/notations/QntNotation.h"
#include "library/QntStencilImport.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRObjectCreationTool.h"
#include "framework/view/VRToolRegistry.h"
#include "framework/view/VRZoomTool.h"
#include "platform/AtomicFile.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QVBoxLayout>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTextEdit>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QMetaObject>
#include <QUrl>

#include <cmath>

namespace {

// Type codes that performExportType switches on; any other code falls through to PDF data.
constexpr qint64 kTIFFType = 0;
constexpr qint64 kJPEGType = 3;
constexpr qint64 kPNGType = 4;
constexpr qint64 kSVGType = 5;

// The editing commands a text field answers itself while it has the keyboard focus; every other
// command of the Edit menu (Duplicate) still reaches the drawing.
bool isTextEditingAction(const QByteArray &action)
{
    // These are compared with the same byte strings that addDocumentAction stores as slot names,
    // so an action added under another spelling would go to the drawing even while a text field
    // has the focus.
    return action == "undo" || action == "redo" || action == "cut" || action == "copy"
           || action == "paste" || action == "deleteSelection" || action == "selectAll";
}

// The text field a widget stands for: a line edit, a text view, or the line edit inside a spin
// box or an editable combo box. Null for any other widget.
QWidget *textFieldOf(QWidget *widget)
{
    // A null focus widget, for example when no window of the application is active, gives no
    // field.
    if (!widget)
        return nullptr;
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
        || qobject_cast<QPlainTextEdit *>(widget))
        return widget;
    // QComboBox::lineEdit() is null for a combo box that is not editable, so such a combo box
    // yields no field.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->lineEdit();
    // The spin box's inner editor is the first QLineEdit child that findChild finds.
    if (qobject_cast<QAbstractSpinBox *>(widget))
        return widget->findChild<QLineEdit *>();
    return nullptr;
}

// Unlike textFieldOf, this recognises only the three editor classes themselves, not the spin boxes
// or combo boxes that wrap them.
bool isTextField(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget);
}

// Remembers the text field of another window (the text editor window, a panel) that was being
// typed in when a click on this window's menu bar made this window the active one: the Edit
// menu, opened from that click, still means that field, as a desktop's one menu bar would.
// The memory holds while the menu is open and for the item chosen in it; once the menu is
// closed (and no other menu of the bar took its place), or this window is clicked or typed
// in, it is forgotten, so a shortcut typed afterwards goes where the focus is. It also knows
// where the focus was before the menu bar took it for keyboard use (after Escape closed the
// menu), since the bar gives it back there. It lives as a child of the Edit menu.
class TextFieldAcrossWindows : public QObject
{
public:
    // A menu without a parent widget leaves m_window null, so no widget ever counts as belonging
    // to this window.
    explicit TextFieldAcrossWindows(QMenu *menu)
        : QObject(menu)
        , m_menu(menu)
        , m_window(menu->parentWidget() ? menu->parentWidget()->window() : nullptr)
    {
        // Example: a user types in a panel's line edit and then clicks this window's menu bar.
        // Activation moves the focus from that line edit to a widget of this window, and the line
        // edit is recorded. The bar then takes the focus, and the first branch returns without
        // touching the record.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            // The menu bar taking the focus never changes m_field, so a field recorded during this
            // window's activation survives the click on the bar.
            if (qobject_cast<QMenuBar *>(now)) {
                // Taken from a widget of this window; one that came with the window's
                // activation says nothing about where the bar gives the focus back.
                if (now->window() == m_window && old && old->window() == m_window)
                    m_focusBeforeMenuBar = old;
                return;
            }
            // Focus landing in any text field, in any window, means typing goes on there, so the
            // old memory is dropped.
            if (isTextField(now))
                m_field.clear();
            else if (isTextField(old) && (!now || now->window() != old->window())
                     && old->window() != m_window)
                m_field = old;
        });
        // Shown: the menu means the remembered field. Hidden: the item chosen in it (Qt
        // triggers it right after hiding) still does; after that the memory goes, unless
        // the user only moved along the bar to another menu.
        connect(menu, &QMenu::aboutToShow, this, [this] { m_menuOpen = true; });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // The clearing is queued because the chosen item is triggered after the hide. By the
            // time the queued call runs, activePopupWidget is non-null only if the bar has opened
            // a neighbouring menu.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_menuOpen = false;
                    if (!QApplication::activePopupWidget())
                        m_field.clear();
                },
                Qt::QueuedConnection);
        });
        // An application-wide filter sees clicks and keys sent to any widget of this window. It
        // only observes, because eventFilter returns false.
        qApp->installEventFilter(this);
    }

    // The menu's memory, if it has one.
    static TextFieldAcrossWindows *find(const QMenu *menu)
    {
        // This is a dynamic_cast over the menu's direct children; of() creates the memory only
        // when none is found, so one menu holds at most one.
        for (QObject *child : menu->children()) {
            if (auto *memory = dynamic_cast<TextFieldAcrossWindows *>(child))
                return memory;
        }
        return nullptr;
    }
    static TextFieldAcrossWindows *of(QMenu *menu)
    {
        TextFieldAcrossWindows *memory = find(menu);
        // addDocumentAction calls this for every editing item it adds, so the first call creates
        // the memory and later calls return that same one.
        return memory ? memory : new TextFieldAcrossWindows(menu);
    }

    // The remembered field while the menu is open (or its item is being carried out) and the
    // field still on screen.
    QWidget *field() const
    {
        // m_menuOpen stays true until the queued hide handler runs, which covers the item
        // triggered just after the menu closed; isVisible covers the time before aboutToShow has
        // set the flag.
        if (!m_menuOpen && !m_menu->isVisible())
            return nullptr;
        QWidget *field = m_field.data();
        // QPointer turns a deleted field into null; a field that still exists is refused too if it
        // or its window has been hidden.
        return field && field->isVisible() && field->window()->isVisible() ? field : nullptr;
    }

    // Where the keys go back to once this window's menu bar, which holds the focus for
    // keyboard use, lets it go.
    QWidget *focusBeforeMenuBar() const { return m_focusBeforeMenuBar.data(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Only mouse presses, key presses and wheel events count as the user turning to this
        // window; moves and focus events do not.
        if (m_field
            && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress
                || type == QEvent::Wheel)) {
            auto *widget = qobject_cast<QWidget *>(watched);
            // Events sent to the Edit menu's popup do not match, because the popup is a window of
            // its own, so choosing an item keeps the memory.
            if (widget && widget->window() == m_window && !qobject_cast<QMenuBar *>(widget))
                m_field.clear();
        }
        return false;
    }

private:
    // Read only to tell whether the menu is on screen.
    const QMenu *m_menu;
    // Compared, never used: the window whose menu bar holds the menu (a menu is a window of
    // its own).
    const QWidget *m_window;
    // Set and cleared by the focusChanged handler, cleared by the event filter and by the queued
    // hide handler.
    QPointer<QWidget> m_field;
    // This is overwritten each time this window's bar takes the focus from one of its widgets, and
    // it is otherwise cleared only when that widget is deleted.
    QPointer<QWidget> m_focusBeforeMenuBar;
    // Set on aboutToShow and cleared only by the queued hide handler.
    bool m_menuOpen = false;
};

// The field the Edit menu's editing commands go to: the one with the keyboard focus (while
// the menu bar holds it, the one it gives it back to), else the one of another window typed
// in just before the menu bar was clicked, while that menu is open. Null: the drawing.
QWidget *textFieldForEditMenu(QMenu *menu)
{
    // The owner menu may already be gone (a null QPointer), and then only the focus widget is
    // consulted.
    const TextFieldAcrossWindows *memory = menu ? TextFieldAcrossWindows::find(menu) : nullptr;
    QWidget *focus = QApplication::focusWidget();
    // With the bar holding the focus for keyboard navigation, the widget it will give the focus
    // back to is tested instead of the bar itself.
    if (memory && qobject_cast<QMenuBar *>(focus))
        focus = memory->focusBeforeMenuBar();
    // A field that has the focus, directly or through the bar, wins over any remembered field of
    // another window.
    if (QWidget *field = textFieldOf(focus))
        return field;
    return memory ? memory->field() : nullptr;
}

// What a rich or plain text view offers the commands, read the same way for both kinds.
template <typename View> bool viewCanPerform(const View *view, const QByteArray &action)
{
    // Undo, redo, cut, delete and paste all need an editable view; copy and select-all work
    // read-only too.
    const bool editable = !view->isReadOnly();
    const bool selection = view->textCursor().hasSelection();
    if (action == "undo")
        return editable && view->document()->isUndoAvailable();
    if (action == "redo")
        return editable && view->document()->isRedoAvailable();
    if (action == "cut" || action == "deleteSelection")
        return editable && selection;
    if (action == "copy")
        return selection;
    if (action == "paste")
        return editable && view->canPaste();
    // Select-all is always offered, and any action name not listed above is refused.
    return action == "selectAll";
}

template <typename View> void viewPerform(View *view, const QByteArray &action)
{
    // Shortcuts fire while the menu is hidden and its items are all enabled, so each action is
    // checked again here before anything is done to the view.
    if (!viewCanPerform(view, action))
        return;
    if (action == "undo")
        view->undo();
    else if (action == "redo")
        view->redo();
    else if (action == "cut")
        view->cut();
    else if (action == "copy")
        view->copy();
    else if (action == "paste")
        view->paste();
    else if (action == "selectAll")
        view->selectAll();
    else if (action == "deleteSelection") {
        // textCursor() returns a copy, so the selection is removed on that copy and the copy is
        // set back to move the view's cursor.
        QTextCursor cursor = view->textCursor();
        cursor.removeSelectedText();
        view->setTextCursor(cursor);
    }
}

bool lineEditCanPerform(const QLineEdit *edit, const QByteArray &action)
{
    const bool editable = !edit->isReadOnly();
    // A password field gives nothing away.
    const bool readable = edit->echoMode() == QLineEdit::Normal;
    if (action == "undo")
        return editable && edit->isUndoAvailable();
    if (action == "redo")
        return editable && edit->isRedoAvailable();
    if (action == "cut")
        return editable && readable && edit->hasSelectedText();
    if (action == "deleteSelection")
        return editable && edit->hasSelectedText();
    if (action == "copy")
        return readable && edit->hasSelectedText();
    if (action == "paste") {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        // Paste is offered only when the clipboard holds non-empty plain text; a missing clipboard
        // counts as empty.
        return editable && clipboard && !clipboard->text().isEmpty();
    }
    return action == "selectAll";
}

void lineEditPerform(QLineEdit *edit, const QByteArray &action)
{
    if (!lineEditCanPerform(edit, action))
        return;
    if (action == "undo")
        edit->undo();
    else if (action == "redo")
        edit->redo();
    else if (action == "cut")
        edit->cut();
    else if (action == "copy")
        edit->copy();
    else if (action == "paste")
        edit->paste();
    else if (action == "selectAll")
        edit->selectAll();
    else if (action == "deleteSelection")
        edit->del();
}

// A widget of none of the three editor classes can perform nothing.
bool textFieldCanPerform(const QWidget *field, const QByteArray &action)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(field))
        return lineEditCanPerform(edit, action);
    if (const auto *view = qobject_cast<const QTextEdit *>(field))
        return viewCanPerform(view, action);
    if (const auto *view = qobject_cast<const QPlainTextEdit *>(field))
        return viewCanPerform(view, action);
    return false;
}

// A widget of an unknown class is left untouched, matching textFieldCanPerform's refusal.
void textFieldPerform(QWidget *field, const QByteArray &action)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        lineEditPerform(edit, action);
    else if (auto *view = qobject_cast<QTextEdit *>(field))
        viewPerform(view, action);
    else if (auto *view = qobject_cast<QPlainTextEdit *>(field))
        viewPerform(view, action);
}

} // namespace

// Holds a reference to the document, which must therefore outlive these commands.
QntDocumentCommands::QntDocumentCommands(VRDrawingDocument &document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
}

// Each QPointer gives null for a controller that was never made or has already been deleted, and
// deleting null does nothing.
QntDocumentCommands::~QntDocumentCommands()
{
    delete m_drawingSizeController.data();
    delete m_linearController.data();
    delete m_polarController.data();
    delete m_exportController.data();
    delete m_errorAlert.data();
}

VKExportOptionsController *QntDocumentCommands::exportController() const
{
    return m_exportController;
}
VKLinearDuplicateController *QntDocumentCommands::linearDuplicateController() const
{
    return m_linearController;
}
VKPolarDuplicateController *QntDocumentCommands::polarDuplicateController() const
{
    return m_polarController;
}
DrawingSizeController *QntDocumentCommands::drawingSizeController() const
{
    return m_drawingSizeController;
}
QMessageBox *QntDocumentCommands::errorAlert() const
{
    return m_errorAlert;
}

QWidget *QntDocumentCommands::windowForSheet() const
{
    return m_document.windowForSheet();
}

VRObjectDrawingLayer *QntDocumentCommands::activeObjectLayer() const
{
    return m_document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
}

// A null menu bar is ignored, so windows without a bar get no items.
void QntDocumentCommands::addMenus(QMenuBar *menuBar)
{
    if (!menuBar)
        return;
    QMenu *fileMenu = nullptr;
    for (QAction *action : menuBar->actions()) {
        // The menu is matched on its text with mnemonic ampersands removed, so "&File" counts as
        // "File"; if several menus match, the last one is kept.
        if (action->menu() && action->text().remove(QLatin1Char('&')) == QLatin1String("File"))
            fileMenu = action->menu();
    }
    if (!fileMenu)
        fileMenu = menuBar->addMenu(tr("&File"));
    // The items are appended below whatever the File menu already holds, after a separator.
    fileMenu->addSeparator();
    fileMenu->addAction(tr("&Import Stencil…"), this, &QntDocumentCommands::importAction)
        ->setObjectName(QStringLiteral("importStencilAction"));
    QAction *exportItem =
        fileMenu->addAction(tr("&Export…"), this, &QntDocumentCommands::exportAction);
    exportItem->setObjectName(QStringLiteral("exportAction"));
    exportItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    fileMenu->addAction(tr("Export as S&VG…"), this, &QntDocumentCommands::exportSVGAction)
        ->setObjectName(QStringLiteral("exportSVGAction"));
    fileMenu->addSeparator();
    QAction *pageSetup =
        fileMenu->addAction(tr("Page Set&up…"), this, &QntDocumentCommands::pageSetupAction);
    pageSetup->setObjectName(QStringLiteral("pageSetupAction"));
    pageSetup->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QAction *print = fileMenu->addAction(tr("&Print…"), this, &QntDocumentCommands::printAction);
    print->setObjectName(QStringLiteral("printAction"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));

    // Each call adds a new Arrange menu and a new Window menu to the bar.
    QMenu *arrange = menuBar->addMenu(tr("&Arrange"));
    arrange->setObjectName(QStringLiteral("arrangeMenu"));
    addDocumentAction(arrange, m_document, tr("&Group"), "group",
                      {QKeySequence(Qt::CTRL | Qt::Key_G)});
    addDocumentAction(arrange, m_document, tr("&Ungroup"), "ungroup",
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)});
    arrange->addSeparator();
    addDocumentAction(arrange, m_document, tr("Bring to &Front"), "bringToFront",
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight)});
    addDocumentAction(arrange, m_document, tr("Bring For&ward"), "bringForward",
                      {QKeySequence(Qt::CTRL | Qt::Key_BracketRight)});
    addDocumentAction(arrange, m_document, tr("Send Back&ward"), "sendBackward",
                      {QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)});
    addDocumentAction(arrange, m_document, tr("Send to &Back"), "sendToBack",
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft)});
    arrange->addSeparator();
    addDocumentAction(arrange, m_document, tr("&Lock"), "lock");
    addDocumentAction(arrange, m_document, tr("U&nlock"), "unlock");
    arrange->addSeparator();
    // Items are read when the menu is shown, and only those carrying the documentAction property
    // are validated; the align, distribute, duplication and size items below are left enabled.
    validateItemsWhenShown(arrange, m_document);
    QMenu *align = arrange->addMenu(tr("&Align"));
    for (const char *title :
         {"Align Left Edges", "Align Vertical Centers", "Align Right Edges", "Align Top Edges",
          "Align Horizontal Centers", "Align Bottom Edges"}) {
        const QString cell = QString::fromLatin1(title);
        // The untranslated title is captured so that arrangementActionForCellTitle finds its key,
        // while the item shows the translated text.
        align->addAction(tr(title), this, [this, cell] { alignButtonMatrixAction(cell); });
    }
    QMenu *distribute = arrange->addMenu(tr("&Distribute"));
    for (const char *title : {"Distribute Vertical Space", "Distribute Horizontal Space"}) {
        const QString cell = QString::fromLatin1(title);
        distribute->addAction(tr(title), this,
                              [this, cell] { distributeButtonMatrixAction(cell); });
    }
    arrange->addSeparator();
    arrange->addAction(tr("&Linear Duplication…"), this, &QntDocumentCommands::linearDuplicate);
    arrange->addAction(tr("&Polar Duplication…"), this, &QntDocumentCommands::polarDuplicate);
    arrange->addSeparator();
    arrange->addAction(tr("Drawing &Size…"), this, &QntDocumentCommands::openDrawingSizePanel);

    // The panels that follow the drawing in front; the application adds its own editors below.
    QMenu *panels = menuBar->addMenu(tr("&Window"));
    panels->setObjectName(QStringLiteral("panelsMenu"));
    panels->addAction(tr("&Tool Palette"), this, [] {
        // Each panel item only asks the delegate to show its palette or inspector; nothing here
        // depends on the document.
        if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
            delegate->showToolPalette();
    });
    panels->addAction(tr("&Object Inspector"), this, [] {
        if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
            delegate->showObjectInspector();
    });
    panels
        ->addAction(tr("&Layers"), this,
                    [] {
                        if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
                            delegate->showLayersPalette();
                    })
        ->setObjectName(QStringLiteral("layersPaletteAction"));
    panels
        ->addAction(tr("&Style Inspector"), this,
                    [] {
                        if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
                            delegate->showStyleInspector();
                    })
        ->setObjectName(QStringLiteral("styleInspectorAction"));
    panels->addAction(tr("&Undo Inspector"), this, [] {
        if (VOReruRerAppDelegate *delegate = VOReruRerAppDelegate::sharedDelegate())
            delegate->showUndoInspector();
    });
}

// The object name and the documentAction property both carry the action name;
// validateItemsWhenShown relies on the property.
QAction *QntDocumentCommands::addDocumentAction(QMenu *menu, VRDrawingDocument &document,
                                                const QString &title, const char *action,
                                                const QList<QKeySequence> &shortcuts)
{
    QAction *item = menu->addAction(title);
    item->setObjectName(QString::fromLatin1(action));
    item->setProperty("documentAction", QByteArray(action));
    item->setShortcuts(shortcuts);
    // The guard lets an item triggered after the document is destroyed do nothing instead of
    // calling a deleted object.
    QPointer<VRDrawingDocument> target(&document);
    const QByteArray slot(action);
    // The cross-window memory is attached only to menus that hold an editing action, so the
    // Arrange menu gets none.
    if (isTextEditingAction(slot))
        TextFieldAcrossWindows::of(menu);
    QPointer<QMenu> owner(menu);
    // The document is the connection's context object, so the connection ends when the document is
    // destroyed.
    QObject::connect(item, &QAction::triggered, &document, [target, slot, item, owner] {
        // As on every desktop editor, the editing commands act on the text field being typed
        // in, whichever road (menu or shortcut) brought them; the drawing gets them otherwise.
        if (isTextEditingAction(slot)) {
            // The field is chosen at trigger time, so a shortcut typed while a field has the focus
            // edits that field rather than the drawing.
            if (QWidget *field = textFieldForEditMenu(owner)) {
                textFieldPerform(field, slot);
                // Typing goes on in that field, in its own window.
                if (field->window() != QApplication::activeWindow()) {
                    field->window()->activateWindow();
                    field->setFocus(Qt::OtherFocusReason);
                }
                return;
            }
        }
        // The action name is called as an invokable of the document, with the item as its QObject*
        // argument. The call fails, and its false result is ignored, if the document has no
        // invokable of that name and signature.
        if (target)
            QMetaObject::invokeMethod(target, slot.constData(), Q_ARG(QObject *, item));
    });
    return item;
}

// Document items are disabled or enabled only while the menu is open; shortcuts stay live the rest
// of the time.
void QntDocumentCommands::validateItemsWhenShown(QMenu *menu, VRDrawingDocument &document)
{
    QPointer<VRDrawingDocument> target(&document);
    QObject::connect(menu, &QMenu::aboutToShow, &document, [menu, target] {
        if (!target)
            return;
        // The field is looked up once per showing, so all editing items of the menu agree on where
        // they go.
        QWidget *field = textFieldForEditMenu(menu);
        for (QAction *item : menu->actions()) {
            const QByteArray action = item->property("documentAction").toByteArray();
            if (action.isEmpty())
                continue;
            if (field && isTextEditingAction(action)) {
                item->setEnabled(textFieldCanPerform(field, action));
                // The undo manager's titles describe drawing changes, so items aimed at a text
                // field show plain "Undo" and "Redo".
                if (action == "undo")
                    item->setText(QntDocumentCommands::tr("Undo"));
                else if (action == "redo")
                    item->setText(QntDocumentCommands::tr("Redo"));
                continue;
            }
            // The document decides, by action name, whether each item that goes to the drawing can
            // run now.
            item->setEnabled(target->validateAction(action));
            if (action == "undo")
                item->setText(target->undoManager()->undoMenuItemTitle());
            else if (action == "redo")
                item->setText(target->undoManager()->redoMenuItemTitle());
        }
    });
    // Every document item is re-enabled on hide, because a state computed for the menu would
    // otherwise also block the item's shortcut later.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction *item : menu->actions()) {
            if (!item->property("documentAction").isNull())
                item->setEnabled(true);
        }
    });
}

// --- tools ---------------------------------------------------------------------------------

void QntDocumentCommands::sendAutoRevert(bool on, QObject *sender)
{
    // Every tool command below reports its auto-revert choice to the document, together with the
    // sender.
    if (on)
        m_document.switchOnAutoRevertAction(sender);
    else
        m_document.switchOffAutoRevertAction(sender);
}

// Auto-revert is reported even when no tool of that name is registered; only the tool switch is
// skipped.
void QntDocumentCommands::useTool(const QString &name, bool autoRevert, QObject *sender)
{
    VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(name);
    sendAutoRevert(autoRevert, sender);
    if (tool)
        tool->set();
}

void QntDocumentCommands::selectToolAction(const QString &senderLabel, QObject *sender)
{
    useTool(senderLabel, true, sender);
}

void QntDocumentCommands::moveStickySpotToolAction(QObject *sender)
{
    useTool(QStringLiteral("Select Sticky Spot"), false, sender);
}

void QntDocumentCommands::zoomToolAction(QObject *sender)
{
    // The toolbar's zoom tool always starts in zoom-in mode, and cursors are redrawn because the
    // cursor shows the mode.
    VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(QStringLiteral("Zoom"));
    if (auto *zoom = dynamic_cast<VRZoomTool *>(tool)) {
        zoom->setZoomsOut(false);
        m_document.drawing()->invalidateCursors();
    }
    sendAutoRevert(false, sender);
    if (tool)
        tool->set();
}

void QntDocumentCommands::panToolAction(const QString &senderLabel, QObject *sender)
{
    useTool(senderLabel, false, sender);
}

// This takes the first record of the "Tables" list whose elementId matches and that has a
// prototype. With no notation or no such record, nothing is registered and useTool only reports
// auto-revert.
void QntDocumentCommands::tableToolAction(QObject *sender)
{
    // The table tool draws the table element of the drawing's notation; it is registered the
    // first time a drawing asks for it.
    const QString name = QStringLiteral("e100TABLE");
    if (!VRDrawingTool::drawingToolWithName(name)) {
        if (const QntNotationRef notation = m_document.drawing()->currentNotation()) {
            for (const QntElementRecord &record :
                 notation->elementsList(QStringLiteral("Tables"))) {
                if (record.elementId == name && record.prototype) {
                    VRToolRegistry::sharedToolRegistry().registerDrawingTool(
                        std::make_shared<VRObjectCreationTool>(record.prototype), name);
                    break;
                }
            }
        }
    }
    useTool(name, true, sender);
}

void QntDocumentCommands::styleCopyToolAction(QObject *sender)
{
    useTool(QStringLiteral("Style Copy Tool"), false, sender);
}

void QntDocumentCommands::connectorToolAction(const QString &itemIdentifier, QObject *sender)
{
    // Any identifier other than the double one selects the plain connector tool.
    const QString name = itemIdentifier == QLatin1String("ConnectorDoubleToolItemId")
                             ? kVRQntDoubleTextConnectorToolName
                             : kVRQntConnectorToolName;
    useTool(name, true, sender);
}

void QntDocumentCommands::toolButtonMatrixAction(const QString &cellTitle, VRDrawingTool *tool,
                                                 QObject *sender)
{
    if (!tool)
        return;
    const QString name = tool->registeredName();
    // Auto-revert is switched on only for the Select and e100TABLE tools; every other matrix tool
    // stays in use after one action.
    sendAutoRevert(name == QLatin1String("Select") || name == QLatin1String("e100TABLE"), sender);
    if (auto *zoom = dynamic_cast<VRZoomTool *>(tool)) {
        // The zoom mode is changed only for these two cell titles; any other cell on the zoom tool
        // keeps its current mode.
        if (cellTitle == QLatin1String("Zoom In") || cellTitle == QLatin1String("Zoom Out")) {
            zoom->setZoomsOut(cellTitle == QLatin1String("Zoom Out"));
            m_document.drawing()->invalidateCursors();
        }
    }
    tool->set();
}

QString QntDocumentCommands::toolbarItemIdentifierForToolName(const QString &name)
{
    // Keys are matched exactly, and a name that is not listed gives an empty identifier.
    static const QHash<QString, QString> items{
        {QStringLiteral("Select"), QStringLiteral("SelectToolbarItemId")},
        {QStringLiteral("Select Sticky Spot"), QStringLiteral("MoveStickySpotToolbarItemId")},
        {QStringLiteral("Zoom In"), QStringLiteral("ZoomToolbarItemId")},
        {QStringLiteral("Pan"), QStringLiteral("PanToolbarItemId")},
        {QStringLiteral("e100TABLE"), QStringLiteral("TableToolbarItemId")},
        {QStringLiteral("Connector"), QStringLiteral("ConnectorToolItemId")},
    };
    return items.value(name);
}

// --- button matrices -----------------------------------------------------------------------

void QntDocumentCommands::undoredoButtonMatrixAction(const QString &cellTitle, QObject *sender)
{
    // Titles other than Undo and Redo are ignored.
    if (cellTitle == QLatin1String("Undo"))
        m_document.undo(sender);
    else if (cellTitle == QLatin1String("Redo"))
        m_document.redo(sender);
}

QByteArray QntDocumentCommands::arrangementActionForCellTitle(const QString &cellTitle)
{
    // The vertical/horizontal naming of the centre commands is crossed on purpose: a
    // "vertical centres" cell lines the centres up on one vertical line.
    static const QHash<QString, QByteArray> actions{
        {QStringLiteral("Align Left Edges"), "alignLeftEdges"},
        {QStringLiteral("Align Vertical Centers"), "alignHorizontalCentres"},
        {QStringLiteral("Align Right Edges"), "alignRightEdges"},
        {QStringLiteral("Align Top Edges"), "alignTopEdges"},
        {QStringLiteral("Align Horizontal Centers"), "alignVerticalCentres"},
        {QStringLiteral("Align Bottom Edges"), "alignBottomEdges"},
        {QStringLiteral("Distribute Vertical Space"), "distributeVerticalSpace"},
        {QStringLiteral("Distribute Horizontal Space"), "distributeHorizontalSpace"},
    };
    // An unknown title gives an empty QByteArray, which alignButtonMatrixAction treats as nothing
    // to do.
    return actions.value(cellTitle);
}

void QntDocumentCommands::alignButtonMatrixAction(const QString &cellTitle, QObject *sender)
{
    const QByteArray action = arrangementActionForCellTitle(cellTitle);
    // DirectConnection makes the document run the arrangement before this call returns.
    if (!action.isEmpty())
        QMetaObject::invokeMethod(&m_document, action.constData(), Qt::DirectConnection,
                                  Q_ARG(QObject *, sender));
}

void QntDocumentCommands::distributeButtonMatrixAction(const QString &cellTitle, QObject *sender)
{
    // Distribution titles live in the same table as the alignment titles, so both matrices go
    // through the same path.
    alignButtonMatrixAction(cellTitle, sender);
}

// --- duplication ---------------------------------------------------------------------------

void QntDocumentCommands::polarDuplicate()
{
    // The controller is made unparented on first use and deleted by the destructor; later calls
    // reuse it.
    if (!m_polarController)
        m_polarController = new VKPolarDuplicateController;
    m_polarController->beginPolarDuplicationDialog(windowForSheet(), this);
}

void QntDocumentCommands::linearDuplicate()
{
    if (!m_linearController)
        m_linearController = new VKLinearDuplicateController;
    m_linearController->beginLinearDuplicationDialog(windowForSheet(), this);
}

int QntDocumentCommands::countOfItemsInSelection() const
{
    VRObjectDrawingLayer *layer = activeObjectLayer();
    // With no active object layer, the count is 0.
    return layer ? int(layer->selectedAvailableObjects().size()) : 0;
}

bool QntDocumentCommands::refuseTooManyCopies(qsizetype objects, int copies) const
{
    // Past the layer's limit, the drawing refuses the change with the limit written in the user's
    // locale; a true result tells the caller to stop.
    if (!VRObjectDrawingLayer::makesTooManyObjects(objects, copies))
        return false;
    m_document.drawing()->refuseChange(
        tr("One duplication makes at most %1 objects")
            .arg(QLocale().toString(VRObjectDrawingLayer::kMaximumObjectsMade)));
    return true;
}

void QntDocumentCommands::finishDuplication(VRObjectDrawingLayer &layer, const VRObjectList &copies,
                                            const QString &actionName)
{
    // An empty list of copies changes nothing, so no undo step is recorded.
    if (copies.isEmpty())
        return;
    // Copies beyond the coordinates a drawing holds would make a document that cannot be read
    // back: none is added.
    if (m_document.drawing()->refusesObjectsTooFarOut(copies))
        return;
    // Grouping makes adding the copies and changing the selection a single undo step. The old
    // selection is recorded before it changes, so undo restores it. Without an undo manager, the
    // same steps run ungrouped.
    VRUndoManager *undo = layer.undoManager();
    if (undo)
        undo->beginUndoGrouping();
    layer.recordSelectionForUndo();
    layer.addObjectsFromArray(copies);
    layer.exchangeSelectionWithObjectsFromArray(copies);
    layer.commitSelectionUndoWithActionName(actionName);
    if (undo)
        undo->endUndoGrouping();
}

void QntDocumentCommands::doPolarDuplicateCopies(int copies, QPointF centre, double incAngle,
                                                 bool rotateCopies)
{
    VRObjectDrawingLayer *layer = activeObjectLayer();
    if (!layer)
        return;
    const VRObjectList selection = layer->selectedAvailableObjects();
    if (selection.isEmpty())
        return;
    // The check uses the selection's size and the copy count, before any copy is made.
    if (refuseTooManyCopies(selection.size(), copies))
        return;
    // The angle arrives in degrees; for example, 30 becomes 30 × π / 180 ≈ 0.5236 radians.
    const double radians = incAngle * M_PI / 180.0;
    VRGridLayer *grid = m_document.drawing()->gridLayer();
    // The centre is given in grid units and converted to drawing points when the drawing has a
    // grid; otherwise it is used as given.
    const QPointF point = grid ? grid->pointForGridLocation(centre) : centre;
    const VRObjectList made =
        layer->polarDuplicate(selection, point, copies, radians, rotateCopies);
    finishDuplication(*layer, made, tr("Polar Duplication"));
}

void QntDocumentCommands::doAutoPolarDuplicateWithCentre(QPointF centre)
{
    VRObjectDrawingLayer *layer = activeObjectLayer();
    if (!layer)
        return;
    // Auto polar duplication works only on one selected object; any other selection does nothing.
    const VRObjectRef single = layer->singleSelection();
    if (!single)
        return;
    VRGridLayer *grid = m_document.drawing()->gridLayer();
    const QPointF point = grid ? grid->pointForGridLocation(centre) : centre;
    const int copies = VRObjectDrawingLayer::autoPolarCopyCount(*single, point);
    // The count comes from the layer's autoPolarCopyCount for that object and centre. Above
    // kMaximumCopies, or below 1, the drawing refuses the change with a message and nothing is
    // made.
    if (copies > VRObjectDrawingLayer::kMaximumCopies) {
        m_document.drawing()->refuseChange(
            tr("A circle that large would take more than %1 copies")
                .arg(QLocale().toString(VRObjectDrawingLayer::kMaximumCopies)));
        return;
    }
    if (copies < 1) {
        m_document.drawing()->refuseChange(tr("No copy fits on the circle around that centre"));
        return;
    }
    finishDuplication(*layer, layer->autoPolarDuplicate(single, point),
                      tr("Auto Polar Duplication"));
}

void QntDocumentCommands::doLinearDuplicateCopies(int copies, QSizeF offset)
{
    VRObjectDrawingLayer *layer = activeObjectLayer();
    if (!layer)
        return;
    const VRObjectList selection = layer->selectedAvailableObjects();
    if (selection.isEmpty())
        return;
    if (refuseTooManyCopies(selection.size(), copies))
        return;
    VRGridLayer *grid = m_document.drawing()->gridLayer();
    // The offset is given in grid units and becomes a drawing distance through the grid, when
    // there is one.
    const QSizeF distance = grid ? grid->quartzDistanceForGridDistance(offset) : offset;
    finishDuplication(*layer, layer->linearDuplicate(selection, distance, copies),
                      tr("Linear Duplication"));
}

// --- drawing size --------------------------------------------------------------------------

void QntDocumentCommands::openDrawingSizePanel()
{
    if (!m_drawingSizeController)
        m_drawingSizeController = new DrawingSizeController;
    // One controller is reused for every opening of the drawing-size sheet.
    m_drawingSizeController->beginDrawingSizeDialog(windowForSheet(), m_document.drawing());
}

// --- export --------------------------------------------------------------------------------

void QntDocumentCommands::exportAction()
{
    if (!m_exportController)
        m_exportController = new VKExportOptionsController;
    // Export and SVG export share one options controller, so only one exists at a time.
    m_exportController->beginExportDialogWithParentWindow(windowForSheet(), this);
}

void QntDocumentCommands::exportSVGAction()
{
    if (!m_exportController)
        m_exportController = new VKExportOptionsController;
    m_exportController->beginSVGExportDialogWithParentWindow(windowForSheet(), this);
}

QString QntDocumentCommands::displayName() const
{
    return m_document.displayName();
}

QSizeF QntDocumentCommands::sourceImageSize(qint64, const QVariantMap &options) const
{
    // Only the low byte of the crop option counts: 1 crops, while 0x100 & 0xff is 0 and does not
    // crop.
    const bool crop = (options.value(kQntCropExportedFile).toLongLong() & 0xff) != 0;
    return m_document.drawing()->sourceImageSizeWithCropping(crop);
}

bool QntDocumentCommands::performExportType(qint64 type, const QVariantMap &options)
{
    const QUrl url = options.value(kVKExportedFileURL).toUrl();
    // Non-local URLs are refused before anything is rendered.
    if (!url.isLocalFile()) {
        showExportError(url.toString(), tr("Only files on this computer can be written."));
        return false;
    }

    VRDrawing *drawing = m_document.drawing();
    // The SVG goes, named after the document, into the folder just chosen.
    QString path = url.toLocalFile();
    // For SVG the chosen URL is a folder, and the file name is made from the document's display
    // name.
    if (type == kSVGType)
        path =
            QDir(path).filePath(VKExportOptionsController::svgFileName(m_document.displayName()));
    // Cropped or not, a drawing without objects would give an empty picture.
    if (drawing->printableObjectsBounds().isNull()) {
        showExportError(path, noObjectsReason());
        return false;
    }

    VRGridLayer *grid = drawing->gridLayer();
    const bool includeGrid = options.value(kVKIncludeGridInExportedFile).toBool();
    // The grid's own printer setting is saved so it can be restored after rendering. When the grid
    // is not to be included, it is left as the drawing has it.
    const bool gridPrinted = grid && grid->shouldDrawToPrinter();
    if (grid && includeGrid)
        grid->setShouldDrawToPrinterSilently(true);

    QByteArray data;
    switch (type) {
    case kTIFFType: data = drawing->TIFFDataWithProperties(options); break;
    case kJPEGType: data = drawing->JPEGDataWithProperties(options); break;
    case kPNGType: data = drawing->PNGDataWithProperties(options); break;
    // A missing SVG result becomes empty data, which is reported as a failure below.
    case kSVGType: data = m_document.saveToSVG(url, options).value_or(QByteArray()); break;
    default: data = drawing->PDFDataWithProperties(options); break;
    }

    if (grid && includeGrid)
        grid->setShouldDrawToPrinterSilently(gridPrinted);

    // Empty data from any format is explained by emptyExportReason instead of being written out.
    if (data.isEmpty()) {
        showExportError(path, emptyExportReason(type, options));
        return false;
    }
    // A value returned by the write is the reason shown to the user; nothing returned means the
    // data was written.
    if (const auto error = AtomicFile::write(path, data)) {
        showExportError(path, *error);
        return false;
    }
    return true;
}

QString QntDocumentCommands::noObjectsReason()
{
    return tr("The drawing has no objects: there is nothing to export.");
}

QString QntDocumentCommands::emptyExportReason(qint64 type, const QVariantMap &options) const
{
    // Reasons are tried in order: no pixel size at all, a raster image over the pixel limit, any
    // other raster failure, and then a generic message.
    const bool raster = type == kTIFFType || type == kJPEGType || type == kPNGType;
    const QSize pixels = m_document.drawing()->exportPixelSize(options);
    if (pixels.isEmpty())
        return tr("The drawing has nothing to export at this size.");
    // The area is computed in 64 bits; for example, 50,000 × 50,000 pixels is 2,500,000,000, which
    // would overflow an int.
    if (raster && qint64(pixels.width()) * pixels.height() > VRDrawing::kMaximumExportPixels) {
        const QLocale locale;
        return tr("An image of %1 × %2 pixels is larger than can be made (at most %3 pixels). "
                  "Choose a lower resolution or a smaller size.")
            .arg(locale.toString(pixels.width()), locale.toString(pixels.height()),
                 locale.toString(VRDrawing::kMaximumExportPixels));
    }
    if (raster)
        return tr("An image of %1 × %2 pixels could not be made; there may not be enough memory.")
            .arg(QLocale().toString(pixels.width()), QLocale().toString(pixels.height()));
    return tr("The drawing could not be turned into this format.");
}

void QntDocumentCommands::showExportError(const QString &path, const QString &reason)
{
    // The failure is logged as well as shown.
    qWarning().noquote() << "Export to" << path << "failed:" << reason;
    // Any alert still open from an earlier failure is closed, so at most one is shown.
    delete m_errorAlert.data();
    auto *alert = new QMessageBox(
        QMessageBox::Warning, tr("Export failed"),
        tr("The drawing could not be exported to “%1”.").arg(QDir::toNativeSeparators(path)),
        QMessageBox::Ok, windowForSheet());
    alert->setInformativeText(reason);
    // Once the alert closes it deletes itself, and the m_errorAlert pointer becomes null.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The alert is modal to the window when there is one, and to the whole application otherwise.
    alert->setWindowModality(windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    m_errorAlert = alert;
    alert->open();
}

// --- printing ------------------------------------------------------------------------------

QPrinter &QntDocumentCommands::printer()
{
    // The printer is made on first use at high resolution. The page layout and document name are
    // set again on every call, so a change made in page setup reaches the next print.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageLayout(m_document.drawing()->printInfo().pageLayout());
    m_printer->setDocName(m_document.displayName());
    return *m_printer;
}

QDialog *QntDocumentCommands::printDialog() const
{
    return m_printDialog;
}

void QntDocumentCommands::printAction()
{
    // The print and page setup dialogs share one slot, so an open one of either kind is only
    // brought to the front.
    if (m_printDialog) {
        m_printDialog->raise();
        return;
    }
    QPrinter &target = printer();
    auto *dialog = new QPrintDialog(&target, windowForSheet());
    dialog->setObjectName(QStringLiteral("PrintDialog"));
    // Closed, another may open while this one waits to be deleted.
    connect(dialog, &QDialog::finished, this, [this] { m_printDialog = nullptr; });
    dialog->setWindowTitle(tr("Print “%1”").arg(m_document.displayName()));

    // The drawing's pagination, offered where the pages are chosen: tiled on pages the size of
    // the paper, or fitted on one.
    auto *pagination = new QWidget;
    pagination->setWindowTitle(tr("Pagination"));
    auto *paginationLayout = new QVBoxLayout(pagination);
    auto *fit = new QCheckBox(tr("Fit the drawing on one page"), pagination);
    fit->setObjectName(QStringLiteral("fitPaginationCheckbox"));
    // Pagination mode 1 means the drawing is fitted on one page; any other value is shown as
    // tiled.
    fit->setChecked(m_document.drawing()->paginationMode() == 1);
    paginationLayout->addWidget(fit);
    paginationLayout->addStretch();
    dialog->setOptionTabs({pagination});

    // The pages offered are those that print with the pagination shown.
    const auto offerPages = [this, dialog, fit] {
        // The pages are counted for the printer's printable area in points and the pagination
        // ticked in the dialog.
        const int pages = int(VRDrawingPrinter::printedPageRects(
                                  *m_document.drawing(),
                                  m_printer->pageLayout().paintRect(QPageLayout::Point).size(),
                                  fit->isChecked() ? 1 : 0)
                                  .size());
        // The range is never allowed below one page, even when nothing would print.
        dialog->setMinMax(1, std::max(1, pages));
        // The page-range choice is offered only when there is more than one page.
        dialog->setOption(QAbstractPrintDialog::PrintPageRange, pages > 1);
    };
    offerPages();
    // With the dialog as context, the recount stops when the dialog is deleted.
    connect(fit, &QCheckBox::toggled, dialog, offerPages);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The chosen pagination is stored in the drawing before printing, so it stays after the dialog
    // closes, even if printing fails.
    connect(dialog, &QDialog::accepted, this, [this, fit] {
        // The pagination printed by is the drawing's from now on, as if set in the preferences.
        m_document.drawing()->setPaginationMode(fit->isChecked() ? 1 : 0);
        if (!VRDrawingPrinter::print(*m_document.drawing(), *m_printer))
            showPrintError();
    });
    m_printDialog = dialog;
    dialog->open();
}

void QntDocumentCommands::pageSetupAction()
{
    if (m_printDialog) {
        m_printDialog->raise();
        return;
    }
    auto *dialog =
        new QntPageSetupDialog(m_document.drawing()->printInfo().pageLayout(), windowForSheet());
    dialog->setObjectName(QStringLiteral("PageSetupDialog"));
    // Closed, another may open while this one waits to be deleted.
    connect(dialog, &QDialog::finished, this, [this] { m_printDialog = nullptr; });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        VRDrawing *drawing = m_document.drawing();
        // The drawing gets new print info built from the accepted layout; a cancelled dialog
        // changes nothing.
        drawing->setPrintInfo(VRPrintInfo(dialog->pageLayout()));
        // The page breaks follow the new paper.
        drawing->setNeedsDisplay(true);
    });
    m_printDialog = dialog;
    dialog->open();
}

void QntDocumentCommands::showPrintError()
{
    delete m_errorAlert.data();
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("Printing failed"),
                                  tr("“%1” could not be printed.").arg(m_document.displayName()),
                                  QMessageBox::Ok, windowForSheet());
    const VRDrawing *drawing = m_document.drawing();
    QString reason;
    // The reason is chosen in order: no drawing size, then no printable objects, then a general
    // printer failure.
    if (drawing->drawingSize().isEmpty())
        reason = tr("The drawing has no size.");
    else if (drawing->printableObjectsBounds().isNull())
        reason = tr("The drawing has no objects to print.");
    else
        reason =
            tr("The printer could not be started, or the pages chosen are not in the drawing.");
    alert->setInformativeText(reason);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    m_errorAlert = alert;
    alert->open();
}

// --- stencil import ------------------------------------------------------------------------

void QntDocumentCommands::importAction()
{
    importOptionsController()->beginImportDialogWithParentWindow(windowForSheet(), this);
}

QntImportOptionsController *QntDocumentCommands::importOptionsController()
{
    // The import options controller is parented to these commands and made on first use.
    if (!m_importOptionsController)
        m_importOptionsController = new QntImportOptionsController(this);
    return m_importOptionsController;
}

QntStencilImport *QntDocumentCommands::stencilImport() const
{
    return m_stencilImport;
}

bool QntDocumentCommands::performImportFilepath(const QString &path, const QVariantMap &)
{
    // While an import is running, m_stencilImport is set, so a second request is refused at once.
    if (m_stencilImport)
        return false;
    QntStencilImport import;
    // This points at the local object and is valid only while exec runs; it is cleared right
    // after.
    m_stencilImport = &import;
    emit stencilImportStarted();
    const QntStencilImport::Result result = import.exec(path, windowForSheet());
    m_stencilImport = nullptr;
    switch (result.outcome) {
    // A cancelled import returns false without showing an alert.
    case QntStencilImport::Result::Outcome::Cancelled: return false;
    case QntStencilImport::Result::Outcome::Failed:
        showImportError(path, result.error);
        return false;
    case QntStencilImport::Result::Outcome::Imported: break;
    }
    // The drawing gets elements made on this thread, read back from the new notation.
    VRObjectList elements;
    // Elements are taken from the notation stored at the result's database path when it opens and
    // is valid. If that yields none, the elements the import itself returned are used.
    if (const QntNotationRef notation = QntNotation::notationWithPath(result.database);
        notation && notation->isValid())
        for (const QntElementRecord &record : notation->importedElementsList())
            elements.push_back(record.prototype);
    if (elements.isEmpty())
        elements = result.elements;
    // The drawing receives the elements under the imported name before the signal lets listeners
    // react.
    m_document.drawing()->setImportedElements(elements, result.name);
    emit notationElementsImported(result.name);
    import.finish();
    return true;
}

void QntDocumentCommands::showImportError(const QString &path, const QString &reason)
{
    qWarning().noquote() << "Could not import this file" << path;
    delete m_errorAlert.data();
    // The file is shown with native separators, and the reason goes into the alert's informative
    // text.
    auto *alert = new QMessageBox(
        QMessageBox::Warning, tr("Import failed"),
        tr("Could not import this file: %1. Please, write to %2.")
            .arg(QDir::toNativeSeparators(path), QStringLiteral("support@quintora.app")),
        QMessageBox::Ok, windowForSheet());
    alert->setInformativeText(reason);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The modality follows the same rule as the export and print alerts.
    alert->setWindowModality(windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    m_errorAlert = alert;
    alert->open();
}
