// QntContextTextEditor: the text bar itself: building it, showing it beside the selection, its
// Cancel and OK, its attached windows, its switches and its colour matrix.
#include "inspectors/QntContextTextEditor.h"

#include "framework/model/VRTextBlock.h"

#include "inspectors/AXScreen.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntContextMenu.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntMatrix.h"
#include "inspectors/QntViewForAXAttachedWindow.h"
#include "inspectors/QntTextFieldCell.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRTextShape.h"
#include "framework/notations/QntNotation.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/QntContextTextEditorView.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRSelectAndEditTool.h"
#include "platform/MenuAdditions.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>

// Builds and runs a floating text bar that edits the text of the one selected drawing object.
// buildView lays out the bar's widgets in three grid rows: a row of font, typeface, size, colour
// and alignment controls, then the text view, then two switches. addCancelAndOk adds the buttons
// and routes Escape and Ctrl+Return to them through eventFilter, so it needs buildView to have run
// first. showEditorForSelection opens the bar in an attached window beside the selection, and
// closeAttachedWindows tears that window down but keeps the views for the next opening.
// Notifications observed from the constructor refresh the controls or close the bar from
// elsewhere.
const QString kQntContextTextEditorEnableBlackBackground =
    QStringLiteral("QntContextTextEditorEnableBlackBackground");

// Lines of text set left, centred or right, in white.
QIcon QntContextTextEditor::alignmentIcon(int column)
{
    // Draws on a 32 by 32 transparent pixmap four lines at y 7, 13, 19 and 25 with widths 24, 16,
    // 24 and 12. Column 0 starts every line at x 4, column 1 centres them on x 16 (width 16 runs 8
    // to 24), and column 2 ends them at x 28 (width 12 runs 16 to 28).
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    const double widths[4] = {24, 16, 24, 12};
    for (int line = 0; line < 4; ++line) {
        const double w = widths[line];
        const double x = column == 0 ? 4 : column == 1 ? 16 - w / 2 : 28 - w;
        const double y = 7 + line * 6;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
    return QIcon(pixmap);
}

namespace {
// Makes a checkable bordered button of 26 by 22 showing the given text in the given font. The
// title is passed as both of bordered's string arguments.
QntButtonCell *toggleCell(QWidget *parent, const QString &title, const QString &text,
                          const QFont &font)
{
    QntButtonCell *cell = QntButtonCell::bordered(parent, title, title, QSize(26, 22));
    cell->setText(text);
    cell->setCheckable(true);
    cell->setFont(font);
    return cell;
}

} // namespace

// Both observers are kept in m_observers so the destructor can drop them. The first refreshes the
// controls only for its own context object while the bar is shown. The second closes the bar
// whenever its notification is posted, whatever the sender.
QntContextTextEditor::QntContextTextEditor(const QString &windowNibName, QObject *parent)
    : VRInspectorBase(windowNibName, parent)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(
        kQntUpdateTextEditorControlsNotification, nullptr, [this](const Notification &n) {
            if (_contextObject && n.object == _contextObject.get() && _attachedWindow)
                setupTextAttributesControls();
        }));
    m_observers.push_back(
        center.addObserver(kQntCloseAttachedTextEditorNotification, nullptr,
                           [this](const Notification &) { closeAttachedWindows(); }));
}

// Drops the observers first, so no notification can reach this object while it is being torn down.
// The views are deleted here because closeAttachedWindows detaches them from any parent, so no
// parent frees them.
QntContextTextEditor::~QntContextTextEditor()
{
    m_observers.clear();
    if (_attachedWindow)
        _attachedWindow->close();
    delete _view;
    delete _view2;
}

// Needs buildView to have created _view, which parents the buttons and receives the filter; the
// text view is watched as well when it exists. The key callbacks are stored for eventFilter.
// Escape also posts the close-all-attached-windows notification after cancel, which a click on
// Cancel does not.
void QntContextTextEditor::addCancelAndOk(QHBoxLayout *row, const std::function<void()> &cancel,
                                          const std::function<void()> &ok)
{
    auto *cancelButton = new QPushButton(tr("Cancel"), _view);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *okButton = new QPushButton(tr("OK"), _view);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    row->addWidget(cancelButton);
    row->addWidget(okButton);
    connect(cancelButton, &QPushButton::clicked, this, cancel);
    connect(okButton, &QPushButton::clicked, this, ok);
    cancelButton->setToolTip(tr("Discard every change (Escape)"));
    okButton->setToolTip(tr("Keep the text (Ctrl+Return)"));
    m_cancelByKey = [cancel] {
        cancel();
        NotificationCenter::defaultCenter().post(kQntCloseAttachedWindowsNotification);
    };
    m_okByKey = ok;
    // Watched before the text view types a new line for Ctrl+Return, and before the bar's
    // escape-closing view would close it keeping the typing.
    _view->installEventFilter(this);
    if (_editorView)
        _editorView->textEditingView()->installEventFilter(this);
}

// The keypad flag is masked off, so Enter on the keypad with Ctrl counts as Ctrl+Return. Escape is
// caught only with no modifier at all. Each callback is called through a local copy, so it stays
// alive even if the call reassigns the member. Returning true consumes the key, so the text view
// gets no new line and the escaped view does not close the bar.
bool QntContextTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && m_cancelByKey) {
            const std::function<void()> cancel = m_cancelByKey;
            cancel();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && mods == Qt::ControlModifier && m_okByKey) {
            const std::function<void()> ok = m_okByKey;
            ok();
            return true;
        }
    }
    return VRInspectorBase::eventFilter(watched, event);
}

// Fills grid rows 0 to 2 and returns 3, the number of rows used. The size menu title comes from
// the caller.
int QntContextTextEditor::buildView(const QString &sizeMenuTitle)
{
    auto *view = new QntEscapedView;
    view->setObjectName(QStringLiteral("textEditorView"));
    // The text view is styled white with black text here; blackBackgroundCheckboxAction later
    // replaces its style sheet to swap these colours.
    view->setStyleSheet(QStringLiteral(
        "QLabel, QCheckBox { color: white; }"
        "QToolButton#fontFamilyPopUpButton { color: white; background: rgba(57, 57, 57, 230);"
        " border: 1px solid rgb(191, 194, 201); border-radius: 3px; padding: 2px 6px; }"
        "QTextEdit { background: white; color: black; }"));
    _view = view;
    QntViewForAXAttachedWindow::fillBehind(view);
    auto *grid = new QGridLayout(view);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(4);
    _fontFamilyPopUpButton = new QToolButton(view);
    _fontFamilyPopUpButton->setObjectName(QStringLiteral("fontFamilyPopUpButton"));
    _fontFamilyPopUpButton->setPopupMode(QToolButton::InstantPopup);
    _fontFamilyPopUpButton->setMinimumWidth(130);
    _fontFamilyMenu = new QMenu(_fontFamilyPopUpButton);
    populateMenuWithFonts(_fontFamilyMenu, [this](const QString &name) { fontFamilyAction(name); });
    _fontFamilyPopUpButton->setMenu(_fontFamilyMenu);
    controls->addWidget(_fontFamilyPopUpButton);

    QFont bold = view->font();
    bold.setBold(true);
    QFont italic = view->font();
    italic.setItalic(true);
    QFont underline = view->font();
    underline.setUnderline(true);
    _typefaceCells[kBoldCell] = toggleCell(view, QStringLiteral("Bold"), QStringLiteral("B"), bold);
    _typefaceCells[kItalicCell] =
        toggleCell(view, QStringLiteral("Italic"), QStringLiteral("I"), italic);
    _typefaceCells[kUnderlineCell] =
        toggleCell(view, QStringLiteral("Underline"), QStringLiteral("U"), underline);
    auto *typefaceMatrix = new QntMatrix(view);
    typefaceMatrix->setObjectName(QStringLiteral("typefaceMatrix"));
    // Every typeface cell goes into the matrix, and both a click on a cell and the matrix's
    // cellClicked call fontTypefaceAction.
    for (QntButtonCell *cell : _typefaceCells) {
        typefaceMatrix->addCell(cell);
        connect(cell, &QAbstractButton::clicked, this, [this] { fontTypefaceAction(); });
    }
    connect(typefaceMatrix, &QntMatrix::cellClicked, this, [this] { fontTypefaceAction(); });
    controls->addWidget(typefaceMatrix);

    _fontSizeTextField = new QntTextFieldCell(view);
    _fontSizeTextField->setObjectName(QStringLiteral("fontSizeTextField"));
    _fontSizeTextField->setFixedWidth(44);
    _fontSizeTextField->setAlignment(Qt::AlignRight);
    // editingFinished fires on Return and on losing focus. The modified flag lets only real typing
    // apply a size, and clearing it stops a second focus loss from applying the same size again.
    connect(_fontSizeTextField, &QLineEdit::editingFinished, this, [this] {
        if (_fontSizeTextField->isModified()) {
            _fontSizeTextField->setModified(false);
            fontSizeTextFieldAction();
        }
    });
    controls->addWidget(_fontSizeTextField);
    _fontSizeMenu = new QMenu(view);
    _fontSizeMenu->setTitle(sizeMenuTitle);
    // Picking a preset writes it into the size field and then applies it, the same path as typing
    // a size.
    for (int size : {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 36, 48, 64, 72}) {
        QAction *item = _fontSizeMenu->addAction(QString::number(size));
        connect(item, &QAction::triggered, this, [this, size] {
            _fontSizeTextField->setText(QString::number(size));
            fontSizeTextFieldAction();
        });
    }
    _fontSizeMenuButton = new QntButtonCell(view);
    _fontSizeMenuButton->setObjectName(QStringLiteral("fontSizeMenuButton"));
    _fontSizeMenuButton->setText(QStringLiteral("\u25BE"));
    _fontSizeMenuButton->setToolTip(tr("Font Size"));
    _fontSizeMenuButton->setBordered(true);
    _fontSizeMenuButton->setFixedSize(20, 22);
    connect(_fontSizeMenuButton, &QAbstractButton::clicked, this, [this] { fontSizeMenuAction(); });
    controls->addWidget(_fontSizeMenuButton);

    _colorWell = new QntColorWell(view);
    _colorWell->setObjectName(QStringLiteral("textColorWell"));
    _colorWell->setFixedSize(34, 22);
    connect(_colorWell, &QntColorWell::colorChanged, this,
            [this](const QColor &colour) { colorMatrixAction(colour); });
    controls->addWidget(_colorWell);
    _showColorMatrixButton = new QntButtonCell(view);
    _showColorMatrixButton->setObjectName(QStringLiteral("showColorMatrixButton"));
    _showColorMatrixButton->setToolTip(tr("Text Colour"));
    _showColorMatrixButton->setBordered(true);
    _showColorMatrixButton->setFixedSize(34, 22);
    connect(_showColorMatrixButton, &QAbstractButton::clicked, this,
            [this] { showColorMatrixAction(); });
    controls->addWidget(_showColorMatrixButton);

    // The column index from 0 to 2 picks both the icon drawn by alignmentIcon and the value passed
    // to alignAction.
    static const char *const alignTitles[3] = {"Left", "Center", "Right"};
    for (int column = 0; column < 3; ++column) {
        _alignCells[column] =
            toggleCell(view, QString::fromLatin1(alignTitles[column]), QString(), view->font());
        _alignCells[column]->setIcon(alignmentIcon(column));
        _alignCells[column]->setIconSize(QSize(16, 16));
        controls->addWidget(_alignCells[column]);
        connect(_alignCells[column], &QAbstractButton::clicked, this,
                [this, column] { alignAction(column); });
    }
    controls->addStretch(1);
    grid->addLayout(controls, 0, 0, 1, 4);

    _editorView = new QntContextTextEditorView(view);
    _editorView->setObjectName(QStringLiteral("editorView"));
    _editorView->setMinimumSize(420, 90);
    _editorView->setMaximumHeight(140);
    grid->addWidget(_editorView, 1, 0, 1, 4);
    QTextEdit *text = _editorView->textEditingView();
    // The keys of the bar are the text's: a click on a control that takes no focus (the
    // typeface, size and alignment buttons, the font menu) gives the focus to the bar, and so
    // to the text, where the typing goes on once a menu opened there is closed by Escape.
    view->setFocusProxy(text);
    // A cursor move refreshes the controls only when no refresh is already under way (_updating),
    // the bar is shown and the text is not empty. This keeps the controls from changing when they
    // are set from code or when there is nothing to read.
    connect(text, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!_updating && _attachedWindow
            && !_editorView->textEditingView()->toPlainText().isEmpty())
            updateTextAttributesControls();
    });

    auto *switches = new QHBoxLayout;
    _blackBackgroundCheckbox = new QCheckBox(tr("Black background"), view);
    _blackBackgroundCheckbox->setObjectName(QStringLiteral("blackBackgroundCheckbox"));
    connect(_blackBackgroundCheckbox, &QCheckBox::clicked, this,
            [this] { blackBackgroundCheckboxAction(); });
    _saveTextPropertiesCheckbox = new QCheckBox(tr("Save text properties"), view);
    _saveTextPropertiesCheckbox->setObjectName(QStringLiteral("saveTextPropertiesCheckbox"));
    connect(_saveTextPropertiesCheckbox, &QCheckBox::clicked, this,
            [this] { saveTextPropertiesCheckboxAction(); });
    switches->addWidget(_blackBackgroundCheckbox);
    switches->addWidget(_saveTextPropertiesCheckbox);
    switches->addStretch(1);
    grid->addLayout(switches, 2, 0, 1, 4);
    return 3;
}

// Lists every font family once: sorted, duplicates dropped, private families and families with no
// styles skipped. A family with a single style becomes a plain item whose data is the family name.
// Otherwise it becomes a submenu whose items carry "family-style", e.g. F with Regular and Bold
// gives "F-Regular" and "F-Bold", and the submenu's own data is the first style's name. Titles are
// drawn in their family at the default point size. The menu owns the connections.
void QntContextTextEditor::populateMenuWithFonts(QMenu *menu,
                                                 const std::function<void(const QString &)> &act)
{
    if (!menu)
        return;
    QStringList families = QFontDatabase::families();
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    for (const QString &family : std::as_const(families)) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        const QStringList styles = QFontDatabase::styles(family);
        if (styles.isEmpty())
            continue;
        QFont titleFont(family);
        titleFont.setPointSizeF(QFont().pointSizeF());
        if (styles.size() == 1) {
            QAction *item = menu->addAction(family);
            item->setData(family);
            item->setFont(titleFont);
            QObject::connect(item, &QAction::triggered, menu, [act, family] { act(family); });
            continue;
        }
        QMenu *sub = menu->addMenu(family);
        sub->menuAction()->setData(family + QLatin1Char('-') + styles.first());
        sub->menuAction()->setFont(titleFont);
        for (const QString &style : styles) {
            const QString name = family + QLatin1Char('-') + style;
            QAction *item = sub->addAction(style);
            item->setData(name);
            item->setFont(QFontDatabase::font(family, style, titleFont.pointSize()));
            QObject::connect(item, &QAction::triggered, menu, [act, name] { act(name); });
        }
    }
}

// Tries three readings of the name and returns false, leaving *font alone, when the name is empty
// or all three fail. First the whole name as a family, then "family-style" split at the last dash,
// then the part before the first dash as a family. For "F-Bold" with size 10.6, the lookup uses
// size 11 (rounded, at least 1) and the result is then set to exactly 10.6. A size of 0 or less
// leaves the found font's size as it is.
bool QntContextTextEditor::fontForName(const QString &name, double size, QFont *font)
{
    if (name.isEmpty())
        return false;
    const QStringList families = QFontDatabase::families();
    const auto withSize = [size](QFont f) {
        if (size > 0)
            f.setPointSizeF(size);
        return f;
    };
    // A family, or a name the system's font configuration stands in for (Helvetica, Times).
    const auto known = [&families](const QString &family) {
        if (families.contains(family))
            return true;
        // Computed once: the family Qt falls back to for a name that does not exist. Any name that
        // resolves to it is treated as unknown.
        static const QString fallback =
            QFontInfo(QFont(QStringLiteral("qnt-no-such-family"))).family();
        const QString resolved = QFontInfo(QFont(family)).family();
        return !resolved.isEmpty() && resolved != fallback;
    };
    if (known(name)) {
        *font = withSize(QFont(name));
        return true;
    }
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash > 0) {
        const QString family = name.left(dash);
        const QString style = name.mid(dash + 1);
        // Both the family and the style must be listed exactly for this reading to match.
        if (families.contains(family) && QFontDatabase::styles(family).contains(style)) {
            QFont f = QFontDatabase::font(family, style, std::max(1, int(std::lround(size))));
            *font = withSize(f);
            return true;
        }
    }
    const qsizetype first = name.indexOf(QLatin1Char('-'));
    // Catches names with several dashes whose last part is not a listed style, by keeping only the
    // first part as the family.
    if (first > 0 && known(name.left(first))) {
        *font = withSize(QFont(name.left(first)));
        return true;
    }
    return false;
}

// Anything other than exactly one selected object closes the bar and drops the context object.
// With one object the context is set first. When the main view already has an inline editor, no
// bar is opened, but the context stays set.
void QntContextTextEditor::showEditorForSelection(const VRObjectList &selection)
{
    if (selection.size() != 1) {
        closeAttachedWindows();
        contextMenuDidClose();
        return;
    }
    setContextObject(selection.first());
    VRDrawing *drawing = _contextObject ? _contextObject->drawing() : nullptr;
    VRDrawingDocument *document = currentDocument();
    VRDrawingView *mainView = document ? document->mainView() : nullptr;
    if (drawing && mainView && mainView->inlineEditor())
        return;
    const QPointF point = menuPosition();
    createAttachedWindowAtPoint(point);
}

// The info panel is posted with the message and, while the bar is open, the bar's frame under
// avoidRect. The bar is then raised and its text focused. Any text is selected so that typing
// replaces it.
void QntContextTextEditor::focusOpenedWindow(QObject *sender, const QString &message)
{
    QVariantMap hint{{QStringLiteral("msg"), message}};
    if (AXAttachedWindow *window = attachedWindow())
        hint.insert(QStringLiteral("avoidRect"), window->frameGeometry());
    NotificationCenter::defaultCenter().post(kQntShowInfoPanelNotification, sender, hint);
    if (AXAttachedWindow *window = attachedWindow()) {
        window->orderFront(true);
        QTextEdit *text = editorView()->textEditingView();
        text->setFocus(Qt::ActiveWindowFocusReason);
        if (!text->document()->isEmpty())
            text->selectAll();
    }
}

// Does nothing when the bar is closed. The edited object is read before the windows close, then
// told to end its editing with true, and finally the context object is dropped.
void QntContextTextEditor::closeKeepingText()
{
    if (!attachedWindow())
        return;
    const VRObjectRef edited = editorView()->editedObject();
    closeAttachedWindows();
    if (edited)
        edited->endEditingInContextEditor(true);
    contextMenuDidClose();
}

// Does nothing when a bar is already open. The view is sized to its hint before the window wraps
// it. The window joins the mode inspector's host when there is one, and is placed inside the
// screen before it is raised.
void QntContextTextEditor::createAttachedWindowAtPoint(QPointF point)
{
    if (_attachedWindow)
        return;
    _view->resize(_view->sizeHint());
    AXAttachedWindow *window = AXAttachedWindow::create(_view, point, arrowPosition(), 0.0);
    if (!window)
        return;
    window->setObjectName(attachedWindowName());
    window->setAttachedToolbarLook(30.0);
    if (_parentModeInspector)
        window->addToParentWindow(_parentModeInspector->attachedWindowsHost());
    _attachedWindow = window;
    placeAttachedWindowInScreenFrame(window, point, arrowPosition());
    window->orderFront(true);
}

// The arrow argument is ignored; the member _arrowPosition is passed on instead.
void QntContextTextEditor::placeAttachedWindowInScreenFrame(AXAttachedWindow *window, QPointF point,
                                                            int)
{
    // The mode inspector's placement keeps the bar inside the screen that holds the point.
    if (window && _parentModeInspector)
        _parentModeInspector->placeAttachedWindowInScreenFrame(window, point, _arrowPosition);
}

// Any open colour matrix is closed even when the bar itself is not open.
void QntContextTextEditor::closeAttachedWindows()
{
    if (_attachedWindowMatrixbar)
        _attachedWindowMatrixbar->closePopover();
    if (!_attachedWindow)
        return;
    AXAttachedWindow *window = _attachedWindow;
    // Cleared before the teardown, so a call made during it finds no window and returns at once.
    _attachedWindow = nullptr;
    window->finishSlide();
    // The bar's views live on for the next opening, showing the first view again.
    if (_view) {
        _view->setGraphicsEffect(nullptr);
        // Detached so that deleting the window later does not delete the views kept for reuse.
        _view->setParent(nullptr);
    }
    if (_view2) {
        _view2->hide();
        _view2->setParent(nullptr);
    }
    window->hide();
    window->deleteLater();
    // The info panel is told to hide only when a bar was actually closed.
    NotificationCenter::defaultCenter().post(kQntHideInfoPanelNotification, this, {});
}

// Does nothing without an open bar and a second view. The second view is handed to the window on
// every slide, since closing detaches it. The QPointer lets the end-of-animation callback do
// nothing if the bar is gone by then.
void QntContextTextEditor::slideToView2Action()
{
    if (!_attachedWindow || !_view2)
        return;
    _attachedWindow->setSubView2(_view2);
    const QPointer<QntContextTextEditor> bar(this);
    _attachedWindow->slideToView2([bar](AXAttachedWindow::FirstViewEffect effect) {
        if (bar)
            bar->animationDidEnd(effect);
    });
}

void QntContextTextEditor::slideToView1Action()
{
    if (!_attachedWindow || !_view2)
        return;
    _attachedWindow->setSubView2(_view2);
    const QPointer<QntContextTextEditor> bar(this);
    _attachedWindow->slideToView1([bar](AXAttachedWindow::FirstViewEffect effect) {
        if (bar)
            bar->animationDidEnd(effect);
    });
}

// A fade-in back to the first view hides the second view. Any other ending focuses the notes field
// when it is visible. Either way the window is redrawn later.
void QntContextTextEditor::animationDidEnd(AXAttachedWindow::FirstViewEffect effect)
{
    if (effect == AXAttachedWindow::FirstViewEffect::FadeIn) {
        if (_view2)
            _view2->hide();
    } else if (_notesTextField && _notesTextField->isVisible()) {
        _notesTextField->setFocus(Qt::OtherFocusReason);
    }
    if (_attachedWindow)
        _attachedWindow->redisplayLater();
}

// The object's reference back to the text editor is cleared before the object is let go.
void QntContextTextEditor::contextMenuDidClose()
{
    if (_contextObject)
        _contextObject->clearTextEditorRef();
    _contextObject.reset();
}

// With the inline editor setting on, only an element, a connector or a text shape in a document
// with a main view gets that view's inline editor, and every other case gets null. With the
// setting off, the bar's own text view is used.
QTextEdit *QntContextTextEditor::targetTextView() const
{
    if (UserDefaults::standardUserDefaults().boolForKey(kQntEnableInlineEditor)) {
        VRDrawingDocument *document = currentDocument();
        VRDrawingView *view = document ? document->mainView() : nullptr;
        if (!view || !_contextObject)
            return nullptr;
        if (!_contextObject->isKindOf<QntElement>() && !_contextObject->isKindOf<QntConnector>()
            && !_contextObject->isKindOf<VRTextShape>())
            return nullptr;
        return view->inlineEditor();
    }
    return _editorView ? _editorView->textEditingView() : nullptr;
}

void QntContextTextEditor::storeDefault(const QString &key, const QVariant &value) const
{
    UserDefaults::standardUserDefaults().setObject(value, key);
}

// In text-cell selection mode 1, each table among the selected objects first has all its text
// cells selected.
VRObjectList QntContextTextEditor::objectsForSeveralPath() const
{
    const VRObjectList objects = objectsInSelectionOfClasses(objectsClasses());
    if (multipleTextCellsSelectionMode() == 1) {
        for (const VRObjectRef &object : objects)
            if (object && object->isKindOf<QntElementTable>())
                static_cast<QntElementTable *>(object.get())->selectAllTextCells();
    }
    return objects;
}

// Exactly one colour control shows: the free colour well for a customizable notation, and the
// matrix button otherwise or when there is no notation.
void QntContextTextEditor::switchControlsForCustomNotation()
{
    VRDrawing *drawing = currentDrawing();
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    const bool customizable = notation && notation->isCustomizable();
    _colorWell->setVisible(customizable);
    _showColorMatrixButton->setVisible(!customizable);
}

// Replaces the text view's style sheet with black on white or white on black, and stores the
// choice under the key defined at the top of this file.
void QntContextTextEditor::blackBackgroundCheckboxAction()
{
    const bool black = _blackBackgroundCheckbox->isChecked();
    if (_editorView) {
        _editorView->textEditingView()->setStyleSheet(
            black ? QStringLiteral("QTextEdit { background: black; color: white; }")
                  : QStringLiteral("QTextEdit { background: white; color: black; }"));
    }
    storeDefault(kQntContextTextEditorEnableBlackBackground, black);
}

// An invalid colour changes nothing. The button's icon is cleared so its background shows the
// colour, and the well is kept in step with it.
void QntContextTextEditor::updateSelectColorButton(const QColor &colour)
{
    if (!colour.isValid())
        return;
    _showColorMatrixButton->setIcon(QIcon());
    _showColorMatrixButton->setQntBackgroundColor(colour);
    _showColorMatrixButton->update();
    _colorWell->setColor(colour);
}

void QntContextTextEditor::showColorMatrixAction()
{
    showColorMatrixFrom(_showColorMatrixButton);
}

// Needs a notation and a sender. For one object the colours are the text colours of that object's
// colour scheme, using id 0 when there is no context object. Otherwise they are the scheme colours
// plus black and white. An empty list falls back to black and white alone.
void QntContextTextEditor::showColorMatrixFrom(QWidget *sender)
{
    VRDrawing *drawing = currentDrawing();
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    if (!notation || !sender)
        return;
    QList<QColor> colours;
    if (oneObjectPath()) {
        colours =
            notation->colorSchemesTextColors(_contextObject ? _contextObject->colorSchemeId() : 0);
    } else {
        colours = notation->colorSchemesColors();
        colours << QColor(Qt::black) << QColor(Qt::white);
    }
    if (colours.isEmpty())
        colours << QColor(Qt::black) << QColor(Qt::white);
    QntColorMatrix *grid =
        populateColorMatrix(colours, 1, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f));
    grid->sizeToCells();
    // Gone at once when a matrix is open already.
    const QPointer<QntColorMatrix> made = grid;
    _attachedWindowMatrixbar =
        createMatrixbarAtPoint(attachPointOfWidget(sender, AXAttachedWindow::kAbove), grid,
                               _attachedWindowMatrixbar, AXAttachedWindow::kAbove, false);
    // Escape in the matrix ends the editing as it does in the bar: as Cancel does, closing
    // every attached window, instead of closing them keeping the typing.
    if (made) {
        // Both the matrix and its parent are watched, so Escape reaches eventFilter wherever the
        // focus sits in the matrix window.
        made->installEventFilter(this);
        if (QWidget *content = made->parentWidget())
            content->installEventFilter(this);
    }
    if (_attachedWindowMatrixbar)
        _attachedWindowMatrixbar->orderFront(true);
}

// Applies the selected cell's colour only when the cell carries a QColor; any other cell, or no
// selection, does nothing.
void QntContextTextEditor::colorMatrixAction(QntColorMatrix *sender)
{
    const QntColorMatrix::Cell *cell = sender ? sender->selectedCell() : nullptr;
    if (cell && cell->representedObject.metaType() == QMetaType::fromType<QColor>())
        colorMatrixAction(cell->representedObject.value<QColor>());
}

// Colour popovers open in the mode inspector's host when there is one, else in the base class's
// window.
QWidget *QntContextTextEditor::colorPopoverHostWindow() const
{
    if (_parentModeInspector)
        return _parentModeInspector->attachedWindowsHost();
    return VRInspectorBaseColorPopover::colorPopoverHostWindow();
}
