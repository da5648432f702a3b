/*
 * Drives the element text bar and the element-mode inspector's attached toolbars the way a user
 * would. Each test builds a palette document from a notation file, posts right-click and
 * show-text-editor notifications, clicks column buttons and swatches, types into text edits and
 * fields, and sends mouse and key events to the drawing view. The tests then check the model
 * (text, notes, paddings, colours, schemes, angles), the bar's widgets and focus, and the undo and
 * redo stacks. Harness owns the document and the inspector, and its DefaultsGuard removes the
 * text-bar user defaults a test writes. Undo groups are closed after each action so that counts of
 * the undo stack compare whole steps.
 */
#include "inspectors/QntElementTextEditor.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntColorMatrix.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntElementModeInspector.h"
#include "inspectors/QntTextFieldCell.h"

#include "library/PaletteTestSupport.h"

#include "common/ButtonColumn.h"
#include "common/PopUpChoice.h"
#include "common/TwoColourText.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntImageShape.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/QntTextShape.h"
#include "framework/notations/QntNotation.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/QntContextTextEditorView.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Notation the palette harness loads. Shapes, table colours and colour schemes used below all come
// from it, so expected values such as swatch positions are read from the notation rather than
// written in.
const QString kSkinNotation = QStringLiteral("FlowChart/FlowChart.db");

// processEvents alone does not run DeferredDelete events, so the explicit sendPostedEvents call
// makes objects queued with deleteLater go before a test looks at windows, widgets or focus.
void flushEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Puts the text-bar defaults a test changes back to their registered values.
struct DefaultsGuard {
    // Removing each key, rather than writing a value, lets the registered default show through
    // again for the next test; the list covers every text-bar key a test here sets, plus the
    // black-background and inline-editor flags.
    ~DefaultsGuard()
    {
        for (const QString &key :
             {QntContextTextEditorSaveTextProperties, QntContextTextEditorFontFamily,
              QntContextTextEditorFontSize, QntContextTextEditorAlign, QntContextTextEditorFontBold,
              QntContextTextEditorFontItalic, QntContextTextEditorFontUnderline,
              kQntContextTextEditorEnableBlackBackground, kQntEnableInlineEditor})
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
};

// One document, its palette and an element-mode inspector per test. The helpers wrap the
// notifications, column clicks and keystrokes the tests need, and close undo groups where a count
// of steps depends on it.
struct Harness {
    Harness()
        : palette(kSkinNotation)
    {
        // The main-document override is set before the inspector is created, so the inspector
        // starts with this document in place as the main one.
        VRInspectorBase::setMainDocumentOverride(palette.document.get());
        inspector =
            std::make_unique<QntElementModeInspector>(QStringLiteral("ElementModeInspector"));
    }
    ~Harness()
    {
        // The reverse of construction: the inspector is released while the override still names
        // the document, then the override is cleared, and deferred deletions run so no window of
        // this test outlives its harness.
        inspector.reset();
        VRInspectorBase::setMainDocumentOverride(nullptr);
        flushEvents();
    }
    // Adds a copy of the palette's shape at the given drawing point. The cast is static, so it
    // relies on shapeCopy returning a QntElement.
    std::shared_ptr<QntElement> placeElement(QPointF at)
    {
        return std::static_pointer_cast<QntElement>(add(palette.shapeCopy(at)));
    }
    // The object becomes the whole selection, and closing the open groups makes its insertion a
    // step of its own, so undo counts taken later start after it.
    VRObjectRef add(const VRObjectRef &object)
    {
        palette.layer()->addObject(object);
        palette.layer()->replaceSelectionWithObject(object);
        undo()->closeOpenGroups();
        return object;
    }
    void rightClick(const VRObjectRef &object)
    {
        // The object is both the sender and the "object" entry of the user info. In the first test
        // one right-click shows the tool column and a second one on the same element opens the
        // text bar.
        NotificationCenter::defaultCenter().post(
            kQntElementRightMouseUpNotification, object.get(),
            {{QStringLiteral("object"), QVariant::fromValue(object)}});
    }
    // The text bar opened as "t" opens it.
    QntElementTextEditor *openBar(const VRObjectRef &object)
    {
        // Posted from the drawing view. The bar is then read back from the inspector and may be
        // null, which every caller checks before using it.
        NotificationCenter::defaultCenter().post(
            kQntShowTextEditorNotification, palette.view.get(),
            {{QStringLiteral("object"), QVariant::fromValue(object)}});
        return inspector->elementTextEditor();
    }
    QStringList columnTitles() const { return qnt::test::columnTitles(*inspector->toolMatrix()); }
    void clickColumn(const QString &title)
    {
        qnt::test::clickColumn(*inspector->toolMatrix(), title);
    }
    // Each character as one keystroke in its own turn of the event loop.
    void type(QTextEdit *edit, const QString &text)
    {
        // One character per cursor insertion, with undo groups closed after each, so every
        // keystroke ends as a closed group. The bold test still finds the whole typed run to be
        // one undo step, so that merging is not the work of an open group.
        for (const QChar ch : text) {
            QTextCursor cursor = edit->textCursor();
            cursor.insertText(QString(ch));
            edit->setTextCursor(cursor);
            undo()->closeOpenGroups();
        }
    }
    static void typeIn(QntTextFieldCell *field, const QString &text)
    {
        // setText alone leaves the field unmodified, so the modified flag is set before both
        // signals a real entry ends with are emitted. Emitting both covers a handler connected to
        // either one.
        field->setText(text);
        field->setModified(true);
        emit field->editingFinished();
        emit field->returnPressed();
    }
    VRUndoManager *undo() const { return palette.drawing()->undoManager(); }

    // Declared first, so it is destroyed last, after the inspector and the palette, and the
    // defaults are removed only once both are gone.
    DefaultsGuard defaults;
    PaletteHarness palette;
    std::unique_ptr<QntElementModeInspector> inspector;
};

void selectRange(QTextEdit *edit, int from, int to)
{
    // The anchor goes to from and the position to to with KeepAnchor, selecting [from, to). In
    // "Hello big world", 6 and 9 select "big".
    QTextCursor cursor(edit->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

// The alignment a block is laid out with.
Qt::Alignment effectiveAlignment(const QTextBlock &block)
{
    // A block with no alignment of its own is laid out with the document's default text option, so
    // a centred default shows as AlignHCenter even on an unformatted block. The mask drops any
    // vertical flags.
    const Qt::Alignment own = block.blockFormat().hasProperty(QTextFormat::BlockAlignment)
                                  ? block.blockFormat().alignment()
                                  : block.document()->defaultTextOption().alignment();
    return own & Qt::AlignHorizontal_Mask;
}

// Whether the characters [from, to) of a fragment's text are bold.
QList<bool> boldness(const QTextDocumentFragment &fragment)
{
    // The fragment is put into a scratch document so its characters can be walked. characterCount
    // includes the closing paragraph separator, hence the - 1, and a cursor at i + 1 reports the
    // format of the character before it, character i. For "abc", positions 1, 2 and 3 give the
    // formats of a, b and c.
    QTextDocument document;
    QTextCursor(&document).insertFragment(fragment);
    QList<bool> result;
    for (int i = 0; i < document.characterCount() - 1; ++i) {
        QTextCursor at(&document);
        at.setPosition(i + 1);
        // Heavier weights than Bold count as bold too.
        result << (at.charFormat().fontWeight() >= QFont::Bold);
    }
    return result;
}

} // namespace

TEST(QntElementTextEditorTest, TAndASecondRightClickOpenTheBarAndOkKeepsTextAndNotes)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    h.rightClick(element);
    // The first right-click offers a "Text Editor" column entry; the second on the same element
    // opens the bar instead.
    EXPECT_TRUE(h.columnTitles().contains(QStringLiteral("Text Editor")));
    h.rightClick(element);
    QntElementTextEditor *bar = h.inspector->elementTextEditor();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->attachedWindow(), nullptr);
    // The column gives way to the bar.
    EXPECT_EQ(h.inspector->attachedWindow(), nullptr);
    QTextEdit *text = bar->editorView()->textEditingView();
    h.type(text, QStringLiteral("Start"));
    // Typed text shows in the element before OK, not only after it.
    EXPECT_EQ(element->textContent().toPlainText(), QStringLiteral("Start"));
    bar->notesTextField()->setPlainText(QStringLiteral("first step"));
    // OK closes the bar and keeps both the text and the "Notes" string on the element.
    bar->okAction();
    EXPECT_EQ(bar->attachedWindow(), nullptr);
    EXPECT_EQ(element->textContent().toPlainText(), QStringLiteral("Start"));
    EXPECT_EQ(element->stringForKey(QStringLiteral("Notes")), QStringLiteral("first step"));
    // The text is the shape's own: it goes with a copy.
    const VRObjectRef copy = element->copy();
    EXPECT_EQ(copy->textContent().toPlainText(), QStringLiteral("Start"));
}

TEST(QntElementTextEditorTest, NotesSlideInOverTheControlsAndBack)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    h.rightClick(element);
    h.rightClick(element);
    QntElementTextEditor *bar = h.inspector->elementTextEditor();
    ASSERT_NE(bar, nullptr);
    AXAttachedWindow *window = bar->attachedWindow();
    ASSERT_NE(window, nullptr);
    // view2 is the notes view; it starts hidden behind the controls in view.
    QWidget *notesView = bar->view2();
    ASSERT_NE(notesView, nullptr);
    auto *notesButton = bar->view()->findChild<QntButtonWhiteCell *>(QStringLiteral("notesButton"));
    auto *back = notesView->findChild<QntButtonWhiteCell *>(QStringLiteral("notesBackButton"));
    ASSERT_NE(notesButton, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(notesView->isHidden());

    notesButton->click();
    // The slide is animated; finishSlide ends it at once, so the state after it can be checked
    // without waiting.
    ASSERT_TRUE(window->isSliding());
    window->finishSlide();
    EXPECT_TRUE(notesView->isVisible());
    // Once shown, the notes view covers the controls view exactly.
    EXPECT_EQ(notesView->geometry(), bar->view()->geometry());
    EXPECT_TRUE(bar->notesTextField()->isVisible());
    bar->notesTextField()->setPlainText(QStringLiteral("check the supplier"));
    back->click();
    window->finishSlide();
    EXPECT_TRUE(notesView->isHidden());
    // Sliding back leaves no graphics effect on the controls view; the reopened bar checks the
    // same.
    EXPECT_EQ(bar->view()->graphicsEffect(), nullptr);

    // Kept by OK from the notes view; the bar opens again on its controls.
    notesButton->click();
    // OK here is taken while the notes view is shown, and still writes the notes to the element.
    bar->okAction();
    EXPECT_EQ(element->stringForKey(QStringLiteral("Notes")), QStringLiteral("check the supplier"));
    // Flushing lets the closed bar's window go before a new bar is opened on the same element.
    flushEvents();
    QntElementTextEditor *again = h.openBar(element);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->attachedWindow(), nullptr);
    EXPECT_TRUE(again->view2()->isHidden());
    EXPECT_EQ(again->view()->graphicsEffect(), nullptr);
    // The new bar reads back the notes that the element kept.
    EXPECT_EQ(again->notesTextField()->toPlainText(), QStringLiteral("check the supplier"));
    again->cancelAction();
}

TEST(QntElementTextEditorTest, BoldOnOneWordIsOneUndoStepThatTheEditorFollows)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    QntElementTextEditor *bar = h.openBar(element);
    ASSERT_NE(bar, nullptr);
    QTextEdit *text = bar->editorView()->textEditingView();
    h.type(text, QStringLiteral("Hello big world"));
    // A whole run of typing is one step.
    const auto stepsBefore = h.undo()->undoStack().size();
    // Positions 6 to 9 select "big" in "Hello big world".
    selectRange(text, 6, 9);
    bar->typefaceCell(QntContextTextEditor::kBoldCell)->setChecked(true);
    // The cell is checked first and the action called afterwards, as a click would, so the action
    // finds the cell's new state.
    bar->fontTypefaceAction();
    h.undo()->closeOpenGroups();
    // Making one word bold adds exactly one step, named "Changing text attributes".
    EXPECT_EQ(h.undo()->undoStack().size(), stepsBefore + 1);
    EXPECT_EQ(h.undo()->undoActionName(), QStringLiteral("Changing text attributes"));
    const QList<bool> bold = boldness(element->textContent());
    // "Hello big world" has 15 characters; only indexes 6, 7 and 8 are bold.
    ASSERT_EQ(bold.size(), 15);
    for (int i = 0; i < bold.size(); ++i)
        EXPECT_EQ(bold.at(i), i >= 6 && i < 9) << i;

    // The first undo takes back only the bold, leaving the typed text.
    h.undo()->undo();
    EXPECT_FALSE(boldness(element->textContent()).contains(true));
    // The editor shows what the undo left.
    EXPECT_FALSE(boldness(QTextDocumentFragment(text->document())).contains(true));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Hello big world"));
    // The bold cell follows the text after the undo, unchecked.
    EXPECT_FALSE(bar->typefaceCell(QntContextTextEditor::kBoldCell)->isChecked());
    // The undo keeps the centred layout the text started with.
    EXPECT_EQ(effectiveAlignment(text->document()->begin()), Qt::AlignHCenter);
    // And the typing is one step more.
    h.undo()->undo();
    // Two undos empty the text: the bold and then the typing, each one step.
    EXPECT_TRUE(element->textContent().toPlainText().isEmpty());
    bar->cancelAction();
}

TEST(QntElementTextEditorTest, CancelDiscardsEveryChangeSinceTheBarOpened)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    element->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("Before")));
    h.undo()->closeOpenGroups();
    // Size of the stack once "Before" is in place; Cancel must bring the stack back to exactly
    // this size.
    const auto steps = h.undo()->undoStack().size();
    QntElementTextEditor *bar = h.openBar(element);
    ASSERT_NE(bar, nullptr);
    QTextEdit *text = bar->editorView()->textEditingView();
    text->moveCursor(QTextCursor::End);
    // The cursor is moved to the end first so " and after" follows "Before".
    h.type(text, QStringLiteral(" and after"));
    text->selectAll();
    bar->typefaceCell(QntContextTextEditor::kItalicCell)->setChecked(true);
    // Italic on the whole text, after the typing; both are committed as closed groups before
    // Cancel.
    bar->fontTypefaceAction();
    h.undo()->closeOpenGroups();
    bar->cancelAction();
    EXPECT_EQ(element->textContent().toPlainText(), QStringLiteral("Before"));
    EXPECT_EQ(h.undo()->undoStack().size(), steps);
    EXPECT_EQ(bar->attachedWindow(), nullptr);
}

TEST(QntElementTextEditorTest, NewTextStartsFromTheSavedPropertiesOrTheBuiltInOnes)
{
    Harness h;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Alignment value 1 and size 20.5 are stored before any bar opens; they take effect only in
    // the pass with saving on.
    defaults.setObject(qint64(1), QntContextTextEditorAlign);
    defaults.setObject(20.5, QntContextTextEditorFontSize);
    // With saving on, the stored values are used: value 1 lays the text out right-aligned and
    // lights align cell 2. With it off, the bar uses centred text at 14 points and lights align
    // cell 1.
    for (const bool save : {true, false}) {
        defaults.setBool(save, QntContextTextEditorSaveTextProperties);
        // A new element each pass, so the second pass does not read the text of the first.
        const auto element = h.placeElement({200, 150});
        QntElementTextEditor *bar = h.openBar(element);
        ASSERT_NE(bar, nullptr);
        QTextEdit *text = bar->editorView()->textEditingView();
        h.type(text, QStringLiteral("x"));
        const QTextBlock block = text->document()->begin();
        EXPECT_EQ(effectiveAlignment(block), save ? Qt::AlignRight : Qt::AlignHCenter);
        EXPECT_DOUBLE_EQ(text->currentCharFormat().font().pointSizeF(), save ? 20.5 : 14.0);
        // The size field shows the size in the current locale, such as "20.5" or "20,5", so the
        // expected text is built with QLocale too.
        EXPECT_EQ(bar->fontSizeTextField()->text(), QLocale().toString(save ? 20.5 : 14.0));
        EXPECT_TRUE(bar->alignCell(save ? 2 : 1)->isChecked());
        bar->cancelAction();
    }
}

TEST(QntElementTextEditorTest, TurningSavingOffPutsBackOnlyWhatWasRead)
{
    Harness h;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(true, QntContextTextEditorSaveTextProperties);
    defaults.setObject(18.0, QntContextTextEditorFontSize);
    const auto element = h.placeElement({200, 150});
    QntElementTextEditor *bar = h.openBar(element);
    ASSERT_NE(bar, nullptr);
    h.type(bar->editorView()->textEditingView(), QStringLiteral("abc"));
    // With saving on, a size typed in the bar goes to the defaults at once: the stored 18 becomes
    // 30.
    Harness::typeIn(bar->fontSizeTextField(), QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QntContextTextEditorFontSize), 30.0);
    bar->saveTextPropertiesCheckbox()->setChecked(false);
    // Turning saving off writes back the 18 the bar read when it opened, not the 30 it last wrote.
    bar->saveTextPropertiesCheckboxAction();
    EXPECT_FALSE(defaults.boolForKey(QntContextTextEditorSaveTextProperties));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QntContextTextEditorFontSize), 18.0);
    bar->cancelAction();

    // A bar that read nothing writes nothing back: the stored size stays.
    defaults.setObject(22.0, QntContextTextEditorFontSize);
    // A bar made without an element has read nothing, so turning saving off on it leaves the
    // stored 22 as it is.
    QntElementTextEditor fresh;
    fresh.saveTextPropertiesCheckbox()->setChecked(false);
    fresh.saveTextPropertiesCheckboxAction();
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QntContextTextEditorFontSize), 22.0);
}

TEST(QntElementTextEditorTest, FontSizeKeepsFractionsAndRefusesWords)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    QntElementTextEditor *bar = h.openBar(element);
    ASSERT_NE(bar, nullptr);
    QTextEdit *text = bar->editorView()->textEditingView();
    h.type(text, QStringLiteral("size"));
    text->selectAll();
    // 10.5 is written in the current locale so the field can parse it; the size must keep its
    // fraction.
    Harness::typeIn(bar->fontSizeTextField(), QLocale().toString(10.5));
    QTextCursor at(text->document());
    // Position 2 reports the format of the second character of "size".
    at.setPosition(2);
    EXPECT_DOUBLE_EQ(at.charFormat().fontPointSize(), 10.5);
    h.undo()->closeOpenGroups();
    const auto steps = h.undo()->undoStack().size();
    // A word is refused: it adds no undo step, and the field goes back to the last valid size.
    Harness::typeIn(bar->fontSizeTextField(), QStringLiteral("big"));
    h.undo()->closeOpenGroups();
    EXPECT_EQ(h.undo()->undoStack().size(), steps);
    EXPECT_EQ(bar->fontSizeTextField()->text(), QLocale().toString(10.5));
    bar->cancelAction();
}

TEST(QntElementTextEditorTest, SizeButtonPopsTheSizesUpOverItselfAndAppliesTheChoice)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    // The inspector knows its document, as once the document window has had the focus: the
    // pop-up taking the focus then changes nothing.
    h.inspector->mainDocumentMayHaveChanged();
    QntElementTextEditor *bar = h.openBar(element);
    ASSERT_NE(bar, nullptr);
    QTextEdit *text = bar->editorView()->textEditingView();
    h.type(text, QStringLiteral("size"));
    text->selectAll();
    {
        // A PopUpChoice in scope picks "18" from the menu the click opens. The checks that follow
        // show that the menu shown is a QMenu other than the bar's fontSizeMenu, with the same
        // actions and title, and with no action left active.
        qnt::test::PopUpChoice choice(QStringLiteral("18"));
        bar->fontSizeMenuButton()->click();
        // The button waits for the choice: the size is in place when the click returns.
        ASSERT_TRUE(choice.opened());
        EXPECT_NE(choice.menu(), bar->fontSizeMenu());
        EXPECT_EQ(choice.actions(), bar->fontSizeMenu()->actions());
        EXPECT_EQ(choice.title(), bar->fontSizeMenu()->title());
        EXPECT_FALSE(choice.anyActive());
        // The choice has been applied by the time click returns: the field shows 18 and the
        // selected text has 18 points.
        EXPECT_EQ(bar->fontSizeTextField()->text(), QStringLiteral("18"));
        EXPECT_TRUE(bar->editorView()->isVisible());
        QTextCursor at(text->document());
        at.setPosition(2);
        EXPECT_DOUBLE_EQ(at.charFormat().fontPointSize(), 18);
    }
    // Once the choice goes out of scope, the bar's own size menu is not showing.
    EXPECT_FALSE(bar->fontSizeMenu()->isVisible());
    bar->cancelAction();
}

// A click on a control of the bar that takes no focus, or a menu of the bar closed by Escape,
// leaves the keys with the text: the typing goes on where it was.
TEST(QntElementTextEditorTest, TypingGoesOnInTheTextAfterTheBarsButtonsAndMenus)
{
    Harness h;
    // As in the size-menu test, the inspector learns its document before the bar opens.
    h.inspector->mainDocumentMayHaveChanged();
    const auto element = h.placeElement({200, 150});
    QntElementTextEditor *bar = h.openBar(element);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->attachedWindow(), nullptr);
    QTextEdit *text = bar->editorView()->textEditingView();
    // The bar's window is made active and the text edit focused, so every case below starts with
    // the keys in the text.
    bar->attachedWindow()->activateWindow();
    text->setFocus(Qt::OtherFocusReason);
    flushEvents();
    ASSERT_EQ(QApplication::focusWidget(), text);
    // Escape on the menu the next click opens, once it shows.
    QTimer escape;
    // Interval 0 fires on every turn of the event loop, including any nested loop run while a menu
    // shows. The timer stops itself once it has sent Escape, so its being inactive afterwards
    // shows that a popup was seen.
    escape.setInterval(0);
    QObject::connect(&escape, &QTimer::timeout, [&escape] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            escape.stop();
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    // Two controls that open menus and two that only toggle; all must leave the keys with the
    // text.
    const struct {
        const char *name;
        QWidget *control;
        bool opensMenu;
    } cases[] = {{"font menu", bar->fontFamilyPopUpButton(), true},
                 {"size menu", bar->fontSizeMenuButton(), true},
                 {"bold", bar->typefaceCell(QntContextTextEditor::kBoldCell), false},
                 {"right alignment", bar->alignCell(2), false}};
    QString typed;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.opensMenu)
            escape.start();
        QTest::mouseClick(c.control, Qt::LeftButton);
        flushEvents();
        EXPECT_FALSE(escape.isActive()); // the menu opened and was closed
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The window manager gives the bar its activation back once a menu is gone; the
        // offscreen platform leaves that to us.
        bar->attachedWindow()->activateWindow();
        flushEvents();
        QWidget *keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(keys, text);
        // Each case adds one "k", so after the third case the text reads "kkk"; a keystroke sent
        // anywhere else breaks the match.
        typed += QLatin1Char('k');
        QTest::keyClick(keys, Qt::Key_K);
        EXPECT_EQ(text->toPlainText(), typed);
    }
    escape.stop();
    // The notes view keeps the keys for its notes: a click beside them leaves them there.
    bar->view()->findChild<QntButtonWhiteCell *>(QStringLiteral("notesButton"))->click();
    bar->attachedWindow()->finishSlide();
    flushEvents();
    ASSERT_EQ(QApplication::focusWidget(), bar->notesTextField());
    // The label is the first QLabel child of the notes view; clicking it must not take the focus
    // from the notes field.
    QTest::mouseClick(bar->view2()->findChild<QLabel *>(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), bar->notesTextField());
    bar->cancelAction();
}

TEST(QntElementTextEditorTest, PaddingBoxesFollowThePaddingModeBothWays)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    QntElementTextEditor *bar = h.openBar(element);
    ASSERT_NE(bar, nullptr);
    // In padding mode 0 the box is a percentage: 12 is stored as 0.12 and the box still shows 12.
    Harness::typeIn(bar->topBottomPaddingTextbox(), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(element->paddingTopBottom(), 0.12);
    EXPECT_EQ(bar->topBottomPaddingTextbox()->text(), QStringLiteral("12"));
    // In mode 1 a value is stored as typed: 0.3 stays 0.3, shown in the current locale.
    bar->setPaddingMode(1);
    Harness::typeIn(bar->leftRightPaddingTextbox(), QStringLiteral("0.3"));
    EXPECT_DOUBLE_EQ(element->paddingLeftRight(), 0.3);
    EXPECT_EQ(bar->leftRightPaddingTextbox()->text(), QLocale().toString(0.3));
    bar->cancelAction();
}

TEST(QntElementTextEditorTest, TableColumnCellColoursAndPaddings)
{
    Harness h;
    // One row of two cells, each 80 by 40 points.
    auto table = QntElementTable::tableWithRows(1, 2, QSizeF(80, 40));
    table->setLocation({300, 200});
    h.add(table);
    h.rightClick(table);
    QStringList titles = h.columnTitles();
    EXPECT_TRUE(titles.contains(QStringLiteral("Add Row")));
    // "Remove Row" is absent with a single row and appears once "Add Row" makes it two.
    EXPECT_FALSE(titles.contains(QStringLiteral("Remove Row")));
    h.clickColumn(QStringLiteral("Add Row"));
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_TRUE(h.columnTitles().contains(QStringLiteral("Remove Row")));

    const VRObjectList cells = table->cells();
    // Only the first cell is selected, so a swatch or padding should reach it and not the second.
    table->selectCells({cells.at(0)});
    h.clickColumn(QStringLiteral("Cell Style"));
    ASSERT_NE(h.inspector->attachedCellStyleWindow(), nullptr);
    const auto &c = h.inspector->tableControls();
    // The notation's table colours, then clear and white; a swatch fills the selected cell only.
    ASSERT_NE(c.cellsColorMatrix, nullptr);
    const QList<QntColorMatrix::Cell> swatches = c.cellsColorMatrix->cells();
    ASSERT_GE(swatches.size(), 2);
    const QntNotationRef notation = h.palette.drawing()->currentNotation();
    const qsizetype colours = notation->tableColors().size();
    // With n table colours in the notation, swatch n is fully transparent and swatch n + 1 white;
    // with 3 table colours those are swatches 3 and 4.
    EXPECT_EQ(swatches.at(colours).representedObject.value<QColor>().alpha(), 0);
    EXPECT_EQ(swatches.at(colours + 1).representedObject.value<QColor>(), QColor(Qt::white));
    // Clicking swatch (0, 0) fills only the selected cell with the first colour.
    c.cellsColorMatrix->performClickOnCell(0, 0);
    const QColor first = swatches.at(0).representedObject.value<QColor>();
    EXPECT_EQ(static_cast<QntTextCell *>(cells.at(0).get())->fillColour(), first);
    EXPECT_NE(static_cast<QntTextCell *>(cells.at(1).get())->fillColour(), first);
    // A colour given straight to the action also reaches only the selected cell while
    // applyToAllCells is off.
    h.inspector->tableCellsColorAction(QColor(255, 0, 0));
    EXPECT_EQ(static_cast<QntTextCell *>(cells.at(0).get())->fillColour(), QColor(255, 0, 0));
    EXPECT_NE(static_cast<QntTextCell *>(cells.at(1).get())->fillColour(), QColor(255, 0, 0));
    // With applyToAllCells on, the same action colours every cell of the table.
    c.applyToAllCells->setChecked(true);
    h.inspector->tableCellsColorAction(QColor(0, 0, 255));
    for (const VRObjectRef &cell : table->cells())
        EXPECT_EQ(static_cast<QntTextCell *>(cell.get())->fillColour(), QColor(0, 0, 255));
    c.applyToAllCells->setChecked(false);

    // 25 % of the 40-point-high cell, then 6 points.
    table->selectCells({cells.at(0)});
    // In mode 0 the box is a percentage of the cell: 25 % of 40 points is 10 points, and the box
    // still shows 25.
    Harness::typeIn(c.topBottomPaddingTextbox, QStringLiteral("25"));
    EXPECT_DOUBLE_EQ(static_cast<QntTextCell *>(cells.at(0).get())->paddingTopBottom(), 10.0);
    EXPECT_EQ(c.topBottomPaddingTextbox->text(), QStringLiteral("25"));
    // After this click the mode is 1, where the box takes points: 6 is stored as 6.0.
    c.percentPaddings->click();
    EXPECT_EQ(h.inspector->paddingMode(), 1);
    Harness::typeIn(c.leftRightPaddingTextbox, QStringLiteral("6"));
    EXPECT_DOUBLE_EQ(static_cast<QntTextCell *>(cells.at(0).get())->paddingLeftRight(), 6.0);
    EXPECT_EQ(c.leftRightPaddingTextbox->text(), QStringLiteral("6"));
    // Only the picked cell.
    EXPECT_DOUBLE_EQ(static_cast<QntTextCell *>(cells.at(1).get())->paddingLeftRight(), 5.0);
    EXPECT_DOUBLE_EQ(static_cast<QntTextCell *>(cells.at(1).get())->paddingTopBottom(), 5.0);
    // The padding mode is put back to 0 before the harness goes.
    h.inspector->setPaddingMode(0);
}

TEST(QntElementTextEditorTest, ImageShapeCornerRadiusShowsForRectanglesOnly)
{
    Harness h;
    auto picture = std::make_shared<QntImageShape>();
    // A 64 by 48 picture at (100, 100), with zero for the other geometry fields.
    picture->restoreGeometry({QPointF(100, 100), QSizeF(64, 48), QSizeF(0, 0), 0.0, {}});
    picture->setShowContour(true);
    // Contour type 1 starts with the corner-radius row hidden; type 0, which the test treats as
    // the rectangle, shows it.
    picture->setContourType(1);
    h.add(picture);
    h.rightClick(picture);
    h.clickColumn(QStringLiteral("Image Shape Style"));
    ASSERT_NE(h.inspector->attachedImageShapeStyleWindow(), nullptr);
    const auto &c = h.inspector->imageControls();
    EXPECT_TRUE(c.cornerRadiusView->isHidden());
    h.inspector->imageContourTypeAction(0);
    EXPECT_EQ(picture->contourType(), 0);
    EXPECT_FALSE(c.cornerRadiusView->isHidden());
    // Reopened on a rectangle after another type, the control is there.
    h.inspector->imageContourTypeAction(2);
    h.inspector->closeAttachedWindows();
    picture->setContourType(0);
    h.rightClick(picture);
    h.clickColumn(QStringLiteral("Image Shape Style"));
    EXPECT_FALSE(c.cornerRadiusView->isHidden());
    // A width typed as 2 in drawing units is stored converted to the drawing's base units.
    Harness::typeIn(c.contourWidthTextbox, QStringLiteral("2"));
    EXPECT_NEAR(picture->contourWidth(), h.palette.drawing()->convertLengthFromDrawingToBase(2.0),
                1e-9);
}

// Every slider row of the table, cell and picture toolbars: the slider sets what the row names
// and the row's box shows it.
TEST(QntElementTextEditorTest, EachSliderRowOfTheTableAndPictureToolbarsSetsItsValue)
{
    Harness h;
    // Padding mode 0, so the padding boxes show percentages of the cell.
    h.inspector->setPaddingMode(0);
    auto table = QntElementTable::tableWithRows(1, 2, QSizeF(200, 40));
    table->setLocation({300, 200});
    h.add(table);
    // The first cell is selected, so the cell rows act on it and the table reads its padding back.
    table->selectCells({table->cells().first()});
    auto picture = std::make_shared<QntImageShape>();
    picture->restoreGeometry({QPointF(100, 400), QSizeF(64, 48), QSizeF(0, 0), 0.0, {}});
    picture->setShowContour(true);
    picture->setContourType(0);
    h.add(picture);
    const VRDrawing *drawing = h.palette.drawing();
    // Length boxes show drawing units, converted from the stored value; padding boxes show a
    // fraction as a percentage.
    const auto inDrawingUnits = [drawing](double v) { return drawing->convertLength(v); };
    const auto inPercent = [](double v) { return v * 100; };
    const auto &t = h.inspector->tableControls();
    const auto &i = h.inspector->imageControls();
    struct Row {
        VRObjectRef object;
        const char *toolbar;
        QntDoubleSlider *slider;
        double value;
        std::function<double()> read;
        QntTextFieldCell *box; // none: the slider alone
        std::function<double(double)> shown;
    };
    // Padding rows are read back as fractions of the cell. A slider at 0.25 on the 40-point-high
    // cell means 10 points, shown as 25; 0.1 on the 200-point-wide cell means 20 points, shown as
    // 10. The text-angle row has no box.
    const Row rows[] = {
        {table, "Table Style", t.gridLineWidthSlider, 3, [&] { return table->gridLineWidth(); },
         t.gridLineWidthTextbox, inDrawingUnits},
        {table, "Table Style", t.cornerRadiusSlider, 12,
         [&] { return table->rectangleCornerRaduis(); }, t.cornerRadiusTextbox, inDrawingUnits},
        {table, "Cell Style", t.topBottomPaddingSlider, 0.25,
         [&] { return table->cellPaddingTopBottom() / 40; }, t.topBottomPaddingTextbox, inPercent},
        {table, "Cell Style", t.leftRightPaddingSlider, 0.1,
         [&] { return table->cellPaddingLeftRight() / 200; }, t.leftRightPaddingTextbox, inPercent},
        {table, "Cell Style", t.textAngleSlider, 45, [&] { return table->cellTextAngle(); },
         nullptr, nullptr},
        {picture, "Image Shape Style", i.contourWidthSlider, 2,
         [&] { return picture->contourWidth(); }, i.contourWidthTextbox, inDrawingUnits},
        {picture, "Image Shape Style", i.cornerRadiusSlider, 6,
         [&] { return picture->rectangleCornerRaduis(); }, i.cornerRadiusTextbox, inDrawingUnits},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.slider->objectName().toStdString());
        // Every row starts with closed windows, its own object selected and its toolbar opened
        // fresh, so nothing of the previous row carries over.
        h.inspector->closeAttachedWindows();
        h.palette.layer()->replaceSelectionWithObject(row.object);
        h.rightClick(row.object);
        h.clickColumn(QString::fromLatin1(row.toolbar));
        // The value is set and the change signal emitted by hand, standing for a drag of the
        // slider.
        row.slider->setDoubleValue(row.value);
        emit row.slider->doubleValueChanged(row.value);
        EXPECT_NEAR(row.read(), row.value, 1e-9);
        if (row.box) {
            // The box text is parsed in the current locale; a tolerance of 0.005 allows for the
            // rounding of the shown number.
            EXPECT_NEAR(QLocale().toDouble(row.box->text()), row.shown(row.value), 0.005);
        }
    }
}

TEST(QntElementTextEditorTest, RotationBoxTurnsTheElement)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Contour Style"));
    ASSERT_NE(h.inspector->angleTextbox(), nullptr);
    // The box takes degrees: 90 turns the element by π/2 radians, and the angle slider follows
    // with 90.
    Harness::typeIn(h.inspector->angleTextbox(), QStringLiteral("90"));
    EXPECT_NEAR(element->angle(), M_PI / 2, 1e-9);
    EXPECT_DOUBLE_EQ(h.inspector->angleSlider()->doubleValue(), 90.0);
}

TEST(QntElementTextEditorTest, PaletteSchemeRecoloursTheElementAndItsButton)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Color Palette"));
    AXAttachedWindow *popover = h.inspector->attachedWindowMatrixbar();
    ASSERT_NE(popover, nullptr);
    auto *grid = popover->findChild<QntColorMatrix *>();
    ASSERT_NE(grid, nullptr);
    const QList<QntColorMatrix::Cell> cells = grid->cells();
    const QntNotationRef notation = h.palette.drawing()->currentNotation();
    const QList<QntColorSchemeData> schemes = notation->colorSchemesList();
    ASSERT_GE(schemes.size(), 2);
    const qint64 before = element->colorSchemeId();
    // Scheme 0 unless the element already uses it, then scheme 1, so the click always changes the
    // scheme. Cells are row-major: with 4 columns, index 1 is row 0, column 1.
    const int pick = schemes.at(0).schemeId == before ? 1 : 0;
    grid->performClickOnCell(pick / grid->numberOfColumns(), pick % grid->numberOfColumns());
    EXPECT_EQ(element->colorSchemeId(), schemes.at(pick).schemeId);
    // The placeholders filling the last line do nothing.
    if (cells.size() > schemes.size()) {
        // The last cell in row-major order, past the final scheme when the grid is padded out.
        const int last = int(cells.size()) - 1;
        grid->performClickOnCell(last / grid->numberOfColumns(), last % grid->numberOfColumns());
        EXPECT_EQ(element->colorSchemeId(), schemes.at(pick).schemeId);
    }
    // A colour value is not a scheme: an element ignores it.
    h.inspector->applyColorValue(QVariant::fromValue(QColor(Qt::red)));
    EXPECT_EQ(element->colorSchemeId(), schemes.at(pick).schemeId);
}

TEST(QntElementTextEditorTest, TextColourComesFromTheSchemePopover)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    // The element has text before the bar opens, so the selection below covers "tint".
    element->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("tint")));
    QntElementTextEditor *bar = h.openBar(element);
    ASSERT_NE(bar, nullptr);
    // The colour button shows for an element with text.
    ASSERT_FALSE(bar->showColorMatrixButton()->isHidden());
    bar->editorView()->textEditingView()->selectAll();
    bar->showColorMatrixButton()->click();
    AXAttachedWindow *popover = bar->attachedWindowMatrixbar();
    ASSERT_NE(popover, nullptr);
    auto *grid = popover->findChild<QntColorMatrix *>();
    ASSERT_NE(grid, nullptr);
    grid->performClickOnCell(0, 0);
    const QColor chosen = grid->cells().first().representedObject.value<QColor>();
    // The element's text is read through a scratch document; position 2 gives the colour of the
    // second character.
    QTextDocument document;
    QTextCursor(&document).insertFragment(element->textContent());
    QTextCursor at(&document);
    at.setPosition(2);
    EXPECT_EQ(at.charFormat().foreground().color(), chosen);
    // The bar also keeps the chosen colour as its applied colour.
    EXPECT_EQ(bar->appliedColor(), chosen);
    bar->okAction();
}

TEST(QntElementTextEditorTest, SeveralObjectsColourReachesRunsWithAColourOfTheirOwnInOneStep)
{
    Harness h;
    // A shared fragment with at least one red run, as the check below asserts; the other runs may
    // have no colour of their own.
    const QTextDocumentFragment fragment = qnt::test::helloRedWorld();
    const auto first = h.placeElement({200, 150});
    const auto second = h.placeElement({400, 150});
    auto connector = std::make_shared<QntConnector>();
    // The connector runs between the two elements and gets the same fragment, so both classes
    // carry coloured and uncoloured runs.
    connector->setEnds(first->location(), second->location());
    h.palette.layer()->addObject(connector);
    VRObjectList objects{first, second, connector};
    for (const VRObjectRef &object : objects)
        object->setTextContent(fragment);
    // All three objects form the selection the standalone editor acts on.
    h.palette.layer()->exchangeSelectionWithObjectsFromArray(objects);
    h.undo()->closeOpenGroups();
    // Names each character's foreground colour, or "-" where the character sets none, so runs that
    // had no colour of their own can be told apart before and after.
    const auto colours = [](const VRObjectRef &object) {
        QTextDocument document;
        QTextCursor(&document).insertFragment(object->textContent());
        QStringList names;
        for (int i = 1; i < document.characterCount(); ++i) {
            QTextCursor at(&document);
            at.setPosition(i);
            const QTextCharFormat format = at.charFormat();
            names << (format.hasProperty(QTextFormat::ForegroundBrush)
                          ? format.foreground().color().name()
                          : QStringLiteral("-"));
        }
        return names;
    };
    QStringList before;
    for (const VRObjectRef &object : objects)
        before << colours(object);
    ASSERT_TRUE(before.contains(QColor(Qt::red).name()));

    QntElementTextEditor editor;
    // An editor opened on no object, in multiple-selection mode 1 for both classes, colours the
    // selected objects.
    editor.setMultipleSelectionMode(1);
    editor.setObjectsClasses(
        {VRClassInfo::byName(u"QntElement"), VRClassInfo::byName(u"QntConnector")});
    const int depth = int(h.undo()->undoStack().size());
    const QColor blue(20, 40, 200);
    editor.colorMatrixAction(blue);
    h.undo()->closeOpenGroups();
    // Three objects recoloured in one undo step.
    EXPECT_EQ(int(h.undo()->undoStack().size()), depth + 1);
    for (const VRObjectRef &object : objects) {
        SCOPED_TRACE(object->className().toStdString());
        // Every character becomes blue, the red run and the runs with no colour before alike.
        for (const QString &name : colours(object))
            EXPECT_EQ(name, blue.name());
    }
    // The element's text shape and the connector also report blue as their text colour.
    EXPECT_EQ(first->text()->textColour(), blue);
    EXPECT_EQ(connector->textColour(), blue);
    h.undo()->undo();
    QStringList after;
    for (const VRObjectRef &object : objects)
        after << colours(object);
    // One undo gives every character back its former colour, the "-" entries included.
    EXPECT_EQ(after, before);
}

TEST(QntElementTextEditorTest, CellToolbarStaysOpenForAllCellsAndShowsTheCellsFaces)
{
    Harness h;
    auto table = QntElementTable::tableWithRows(1, 2, QSizeF(80, 40));
    table->setLocation({300, 200});
    h.add(table);
    const VRObjectList cells = table->cells();
    for (const VRObjectRef &cell : cells)
        static_cast<QntTextCell *>(cell.get())->setString(QStringLiteral("Cell"));
    // A character's own italic flag decides; without one, the cell's block font does, so a cell
    // made italic through its font still counts.
    const auto italic = [&cells](int k) {
        const QFont font = static_cast<QntTextCell *>(cells.at(k).get())->textBlock().font();
        QTextDocument document;
        document.setDefaultFont(font);
        QTextCursor cursor(&document);
        cursor.insertFragment(static_cast<QntTextCell *>(cells.at(k).get())->textContent());
        cursor.setPosition(1);
        return cursor.charFormat().hasProperty(QTextFormat::FontItalic)
                   ? cursor.charFormat().fontItalic()
                   : font.italic();
    };
    h.rightClick(table);
    table->selectCells({cells.at(0)});
    h.clickColumn(QStringLiteral("Cell Style"));
    ASSERT_NE(h.inspector->attachedCellStyleWindow(), nullptr);
    const auto &c = h.inspector->tableControls();
    // typeface[1] is the "I" button; it starts unlit on an upright cell.
    EXPECT_FALSE(c.typeface[1]->isChecked());
    // "I" for every cell: the toolbar stays open and shows "I" lit.
    c.applyToAllCells->setChecked(true);
    c.typeface[1]->click();
    // Deferred deletions run, so a toolbar closed by the click would already be gone when the
    // check runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(h.inspector->attachedCellStyleWindow(), nullptr);
    EXPECT_TRUE(c.typeface[1]->isChecked());
    EXPECT_TRUE(italic(0));
    EXPECT_TRUE(italic(1));
    c.applyToAllCells->setChecked(false);
    // Opened again on an italic cell, "I" is lit; "I" then makes that cell upright, and opened
    // again on it "I" is not lit.
    for (const bool italicCell : {true, false}) {
        SCOPED_TRACE(italicCell ? "italic" : "upright");
        // Each pass closes, reopens the toolbar from a right-click and picks the second cell, so
        // "I" is read from that cell's state.
        h.inspector->closeAttachedWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        h.rightClick(table);
        table->selectCells({cells.at(1)});
        h.clickColumn(QStringLiteral("Cell Style"));
        ASSERT_NE(h.inspector->attachedCellStyleWindow(), nullptr);
        EXPECT_EQ(c.typeface[1]->isChecked(), italicCell);
        EXPECT_FALSE(c.typeface[0]->isChecked());
        if (italicCell) {
            // Only the second cell is made upright; the first keeps its italic.
            c.typeface[1]->click();
            EXPECT_FALSE(italic(1));
            EXPECT_TRUE(italic(0));
        }
    }
}

TEST(QntElementTextEditorTest, CellColourForAllCellsKeepsTheToolbarAndItShowsTheCellsFont)
{
    Harness h;
    // Two rows of two cells, all set to a 13-point serif font.
    auto table = QntElementTable::tableWithRows(2, 2, QSizeF(80, 40));
    table->setLocation({300, 200});
    h.add(table);
    const VRObjectList cells = table->cells();
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(13);
    for (const VRObjectRef &cell : cells) {
        auto *text = static_cast<QntTextCell *>(cell.get());
        VRTextBlock block = text->textBlock();
        block.setFont(font);
        text->setTextBlock(block);
    }
    // No cell selected.
    table->selectCells({});
    h.rightClick(table);
    h.clickColumn(QStringLiteral("Cell Style"));
    ASSERT_NE(h.inspector->attachedCellStyleWindow(), nullptr);
    const auto &c = h.inspector->tableControls();
    // No cell picked: the bar names the cells' font, not a built-in one.
    EXPECT_EQ(c.fontFamilyPopUpButton->text(),
              static_cast<QntTextCell *>(cells.at(0).get())->textBlock().font().family());
    // 13 points shows as "13", without a fraction.
    EXPECT_EQ(c.fontSizeTextField->text(), QStringLiteral("13"));

    // A swatch for every cell leaves the toolbar and the column (with its text button) open.
    h.inspector->closeAttachedWindows();
    table->selectCells({cells.at(0)});
    h.rightClick(table);
    h.clickColumn(QStringLiteral("Cell Style"));
    ASSERT_NE(h.inspector->attachedCellStyleWindow(), nullptr);
    c.applyToAllCells->setChecked(true);
    ASSERT_NE(c.cellsColorMatrix, nullptr);
    c.cellsColorMatrix->performClickOnCell(0, 0);
    // Deferred deletions run, so the checks below see the windows after any closing the click
    // queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QColor first = c.cellsColorMatrix->cells().at(0).representedObject.value<QColor>();
    for (const VRObjectRef &cell : cells)
        EXPECT_EQ(static_cast<QntTextCell *>(cell.get())->fillColour(), first);
    // Both the cell toolbar and the column stay open, and the column still offers "Text Editor".
    EXPECT_NE(h.inspector->attachedCellStyleWindow(), nullptr);
    EXPECT_NE(h.inspector->attachedWindow(), nullptr);
    EXPECT_TRUE(h.columnTitles().contains(QStringLiteral("Text Editor")));
    c.applyToAllCells->setChecked(false);
    h.inspector->closeAttachedWindows();
}

TEST(QntElementTextEditorTest, PaletteSchemeShowsInTheOpenContourToolbar)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Contour Style"));
    ASSERT_NE(h.inspector->attachedSimpleStyleWindow(), nullptr);
    const QntContextMenu::SimpleStyleControls &c = h.inspector->simpleStyleControls();
    // Both colours are compared as RGB so that differences in colour spec do not fail the test.
    const auto shownStroke = [&] { return c.contourColorWell->color().toRgb(); };
    const auto stroke = [&] { return element->contourObject()->style()->strokeColour().toRgb(); };
    EXPECT_EQ(shownStroke(), stroke());
    h.clickColumn(QStringLiteral("Color Palette"));
    AXAttachedWindow *popover = h.inspector->attachedWindowMatrixbar();
    ASSERT_NE(popover, nullptr);
    auto *grid = popover->findChild<QntColorMatrix *>();
    ASSERT_NE(grid, nullptr);
    const QList<QntColorSchemeData> schemes =
        h.palette.drawing()->currentNotation()->colorSchemesList();
    const QColor before = stroke();
    // The first scheme that draws the contour in another colour.
    bool recoloured = false;
    // Schemes are tried in order until one changes the stroke, because a scheme may draw the
    // contour in the colour it already had.
    for (int pick = 0; pick < schemes.size() && !recoloured; ++pick) {
        grid->performClickOnCell(pick / grid->numberOfColumns(), pick % grid->numberOfColumns());
        recoloured = stroke() != before;
    }
    ASSERT_TRUE(recoloured);
    // The contour toolbar stays open through the scheme clicks, and its well shows the new stroke.
    ASSERT_NE(h.inspector->attachedSimpleStyleWindow(), nullptr);
    EXPECT_EQ(shownStroke(), stroke());
    // A transparency change shows there too.
    h.inspector->applyTransparency(0.5);
    EXPECT_EQ(shownStroke(), stroke());
    h.inspector->closeAttachedWindows();
}

TEST(QntElementTextEditorTest, StickySpotToolbarKeepsItsToolCurrentWhileOpen)
{
    Harness h;
    const auto element = h.placeElement({200, 150});
    VRViewController *controller = h.palette.view->controller();
    // Auto-revert starts on; the toolbar turns it off while open and back on when it closes.
    ASSERT_TRUE(controller->autoRevert());
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Sticky Spot"));
    QWidget *window = nullptr;
    // Finds the visible window by object name; the last match wins.
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->objectName() == QStringLiteral("stickyPointWindow") && widget->isVisible())
            window = widget;
    ASSERT_NE(window, nullptr);
    // Several spots in a row: the tool does not revert to Select while the toolbar is open.
    EXPECT_FALSE(controller->autoRevert());
    auto *insert = window->findChild<QntButtonCell *>(QStringLiteral("Insert Sticky Spot"));
    ASSERT_NE(insert, nullptr);
    insert->click();
    ASSERT_NE(controller->drawingTool(), nullptr);
    // The insert button makes the tool named "Insert Sticky Spot" current, and the element is
    // highlighted for snapping.
    EXPECT_EQ(controller->drawingTool(),
              VRDrawingTool::drawingToolWithName(QStringLiteral("Insert Sticky Spot")));
    EXPECT_TRUE(element->isHighlightedForConnectorSnapping());
    // The button toggles the toolbar; closing it restores the reverting, once.
    h.clickColumn(QStringLiteral("Sticky Spot"));
    EXPECT_TRUE(controller->autoRevert());
    h.inspector->closeAttachedWindows();
    // A second close leaves it on rather than switching it again.
    EXPECT_TRUE(controller->autoRevert());
    // Opened again and closed with every other window.
    h.rightClick(element);
    h.clickColumn(QStringLiteral("Sticky Spot"));
    EXPECT_FALSE(controller->autoRevert());
    h.inspector->closeAttachedWindows();
    EXPECT_TRUE(controller->autoRevert());
}

TEST(QntElementTextEditorTest, HighlightInAGroupElementMovesTheBarsEditing)
{
    Harness h;
    const auto left = h.palette.shapeCopy({150, 150});
    const auto right = h.palette.shapeCopy({300, 150});
    left->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("left")));
    right->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("right")));
    // The group's frame is the union of both members' bounds.
    const QRectF frame = left->bounds().united(right->bounds());
    const auto group =
        QntElement::createWithObjects({left, right}, QStringLiteral("composite"), frame.size());
    h.add(group);
    ASSERT_EQ(group->allElements().size(), 2);
    QntElementTextEditor *bar = h.openBar(group);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->attachedWindow(), nullptr);
    VRDrawingView &view = *h.palette.view;
    // Press, release, double-click and release at the view point of a drawing point; release
    // events carry no button held, the others the left one.
    const auto doubleClick = [&view](QPointF drawingPoint) {
        const QPointF at = view.mapFromDrawing(drawingPoint);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&view, &event);
        }
    };
    QTextEdit *text = bar->editorView()->textEditingView();
    // A double-click on a member moves the editing there; what was typed stays where it was typed.
    doubleClick(left->bounds().center());
    // The double-click on the left member highlights it and moves the bar's editing there while
    // the bar stays open.
    ASSERT_EQ(view.highlightedObject(), left);
    ASSERT_NE(bar->attachedWindow(), nullptr);
    EXPECT_EQ(bar->editorView()->editedObject(), left);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("left"));
    text->selectAll();
    // The left member's whole text is replaced by typing through the bar.
    text->textCursor().insertText(QStringLiteral("typed"));
    // The click in the drawing makes its window the active one; the double-click gives the
    // keyboard back to the bar, so typing goes to the member and not to the tool keys.
    view.window()->show();
    view.window()->activateWindow();
    view.setFocus(Qt::MouseFocusReason);
    flushEvents();
    ASSERT_EQ(QApplication::activeWindow(), view.window());
    // A second double-click, on the right member, moves the editing while the "typed" text stays
    // with the left member.
    doubleClick(right->bounds().center());
    flushEvents();
    EXPECT_EQ(QApplication::activeWindow(), bar->attachedWindow());
    EXPECT_EQ(QApplication::focusWidget(), text);
    EXPECT_EQ(view.highlightedObject(), right);
    ASSERT_NE(bar->attachedWindow(), nullptr);
    EXPECT_EQ(bar->editorView()->editedObject(), right);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("right"));
    EXPECT_EQ(left->textContent().toPlainText(), QStringLiteral("typed"));
    // Losing the highlight (a press outside the group) closes the bar.
    const QPointF away = view.mapFromDrawing(QPointF(600, 500));
    // Press and release at (600, 500) in drawing coordinates, outside the group's frame.
    QMouseEvent press(QEvent::MouseButtonPress, away, view.mapToGlobal(away), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, away, view.mapToGlobal(away), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
    EXPECT_EQ(view.highlightedObject(), nullptr);
    EXPECT_EQ(bar->attachedWindow(), nullptr);
}

TEST(QntElementTextEditorTest, EscapeCancelsAndControlReturnKeepsTheTyping)
{
    // A second guard besides the harness's own; declared first, it is destroyed after the harness.
    DefaultsGuard guard;
    Harness h;
    const auto element = h.placeElement({200, 150});
    element->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("Before")));
    h.undo()->closeOpenGroups();
    // Press and release sent straight to a widget, so the key reaches it even when it lacks focus.
    const auto press = [](QWidget *to, int key, Qt::KeyboardModifiers mods) {
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(to, &up);
    };
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        QString kept;
    } cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier, QStringLiteral("Before")},
                 {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, QStringLiteral("After")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts from "Before" with the undo groups closed.
        element->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("Before")));
        h.undo()->closeOpenGroups();
        const qsizetype steps = h.undo()->undoStack().size();
        QntElementTextEditor *bar = h.openBar(element);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->attachedWindow(), nullptr);
        QTextEdit *text = bar->editorView()->textEditingView();
        text->selectAll();
        h.type(text, QStringLiteral("After"));
        // Escape drops "After" and leaves no step; Ctrl+Return closes the bar, keeps "After" and
        // adds at least one step.
        press(text, c.key, c.mods);
        EXPECT_EQ(bar->attachedWindow(), nullptr);
        EXPECT_EQ(element->textContent().toPlainText(), c.kept);
        h.undo()->closeOpenGroups();
        if (c.key == Qt::Key_Escape)
            EXPECT_EQ(h.undo()->undoStack().size(), steps); // no step of its own
        else
            EXPECT_GT(h.undo()->undoStack().size(), steps);
        h.inspector->closeAttachedWindows();
    }
    // Escape from any control of the bar cancels too.
    QntElementTextEditor *bar = h.openBar(element);
    h.type(bar->editorView()->textEditingView(), QStringLiteral("!"));
    // Escape sent to the size field closes the bar. The text stays "After", kept by the
    // Ctrl+Return pass, so the "!" is dropped.
    press(bar->fontSizeTextField(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(bar->attachedWindow(), nullptr);
    EXPECT_EQ(element->textContent().toPlainText(), QStringLiteral("After"));
}

TEST(QntElementTextEditorTest, BarOnAGroupElementShowsTheFontItsTextsUse)
{
    Harness h;
    const auto left = h.palette.shapeCopy({150, 150});
    const auto right = h.palette.shapeCopy({300, 150});
    left->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("left")));
    right->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("right")));
    // Both members get the same family and 17 points; the group itself has no text in the first
    // pass.
    for (const VRObjectRef member : {left, right}) {
        auto &element = static_cast<QntElement &>(*member);
        QFont font = element.text()->font();
        font.setFamily(QStringLiteral("Serif Of The Stencil"));
        font.setPointSizeF(17);
        element.text()->setFont(font);
    }
    const QRectF frame = left->bounds().united(right->bounds());
    const auto group =
        QntElement::createWithObjects({left, right}, QStringLiteral("panelIMPORTED"), frame.size());
    h.add(group);
    struct Case {
        const char *name;
        bool ownText;
    } cases[] = {{"members' texts only", false}, {"a title of its own", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownText) {
            // The second pass gives the group a text shape of its own in the same font.
            group->addTextShape();
            QFont font = group->text()->font();
            font.setFamily(QStringLiteral("Serif Of The Stencil"));
            font.setPointSizeF(17);
            group->text()->setFont(font);
        }
        QntElementTextEditor *bar = h.openBar(group);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->attachedWindow(), nullptr);
        EXPECT_EQ(bar->fontFamilyPopUpButton()->text(), QStringLiteral("Serif Of The Stencil"));
        // The size is shown in the locale with up to 6 significant digits, so 17 shows as "17".
        EXPECT_EQ(bar->fontSizeTextField()->text(), QLocale().toString(17.0, 'g', 6));
        // What is typed there is written in that font.
        EXPECT_EQ(bar->editorView()->textEditingView()->currentCharFormat().font().family(),
                  QStringLiteral("Serif Of The Stencil"));
        bar->cancelAction();
    }
    // A plain shape keeps the bar's own font for a new text.
    const auto plain = h.placeElement({200, 400});
    QntElementTextEditor *bar = h.openBar(plain);
    ASSERT_NE(bar, nullptr);
    // An element with no font of its own gets the bar's family, expected here as Helvetica.
    EXPECT_EQ(bar->fontFamilyPopUpButton()->text(), QStringLiteral("Helvetica"));
    bar->cancelAction();
}

TEST(QntElementTextEditorTest, OkAndCancelEndTheHighlightOfAGroupMember)
{
    Harness h;
    const auto left = h.palette.shapeCopy({150, 150});
    const auto right = h.palette.shapeCopy({300, 150});
    left->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("left")));
    right->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("right")));
    const QRectF frame = left->bounds().united(right->bounds());
    const auto group =
        QntElement::createWithObjects({left, right}, QStringLiteral("composite"), frame.size());
    h.add(group);
    VRDrawingView &view = *h.palette.view;
    // View point of the left member's centre, used for each pass's double-click.
    const QPointF at = view.mapFromDrawing(left->bounds().center());
    struct Case {
        const char *name;
        bool ok;
        QString kept;
    } cases[] = {{"OK", true, QStringLiteral("typed")}, {"Cancel", false, QStringLiteral("typed")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QntElementTextEditor *bar = h.openBar(group);
        ASSERT_NE(bar, nullptr);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&view, &event);
        }
        // The double-click has highlighted the left member and moved the bar's editing to it.
        ASSERT_EQ(view.highlightedObject(), left);
        ASSERT_EQ(bar->editorView()->editedObject(), left);
        QTextEdit *text = bar->editorView()->textEditingView();
        text->selectAll();
        text->textCursor().insertText(c.ok ? QStringLiteral("typed") : QStringLiteral("dropped"));
        if (c.ok)
            bar->okAction();
        else
            bar->cancelAction();
        EXPECT_EQ(bar->attachedWindow(), nullptr);
        // Either ending also ends the member's highlight.
        EXPECT_EQ(view.highlightedObject(), nullptr);
        EXPECT_EQ(left->textContent().toPlainText(), c.kept);
    }
}

TEST(QntElementTextEditorTest, CancelAndEscapeLeaveBothUndoStacksAsTheyWere)
{
    Harness h;
    const auto press = [](QWidget *to, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(to, &up);
    };
    enum class Ending { Cancel, Escape, EscapeInColourMatrix, Ok };
    struct Case {
        const char *name;
        Ending ending;
    } cases[] = {{"Cancel", Ending::Cancel},
                 {"Escape", Ending::Escape},
                 {"Escape in the colour matrix", Ending::EscapeInColourMatrix},
                 {"OK", Ending::Ok}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto element = h.placeElement({200, 150});
        element->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("Before")));
        h.undo()->closeOpenGroups();
        // A step taken back before the bar opens stays redoable.
        element->moveBy(QPointF(30, 0));
        h.undo()->closeOpenGroups();
        // Naming the step gives the redo item the "Redo Move" title checked below.
        h.undo()->setActionName(QStringLiteral("Move"));
        h.undo()->undo();
        ASSERT_EQ(h.undo()->redoMenuItemTitle(), QStringLiteral("Redo Move"));
        // Both stacks are copied so they can be compared whole after the bar closes.
        const auto undoBefore = h.undo()->undoStack();
        const auto redoBefore = h.undo()->redoStack();

        QntElementTextEditor *bar = h.openBar(element);
        ASSERT_NE(bar, nullptr);
        QTextEdit *text = bar->editorView()->textEditingView();
        text->selectAll();
        h.type(text, QStringLiteral("After"));
        text->selectAll();
        bar->typefaceCell(QntContextTextEditor::kBoldCell)->setChecked(true);
        bar->fontTypefaceAction();
        h.undo()->closeOpenGroups();
        switch (c.ending) {
        case Ending::Cancel: bar->cancelAction(); break;
        case Ending::Escape: press(text, Qt::Key_Escape); break;
        // Escape on the colour-matrix popover ends the bar too, not only the popover, and closes
        // both windows.
        case Ending::EscapeInColourMatrix: {
            bar->showColorMatrixButton()->click();
            AXAttachedWindow *popover = bar->attachedWindowMatrixbar();
            ASSERT_NE(popover, nullptr);
            auto *grid = popover->findChild<QntColorMatrix *>();
            ASSERT_NE(grid, nullptr);
            press(grid, Qt::Key_Escape);
            break;
        }
        case Ending::Ok: bar->okAction(); break;
        }
        // Flushing lets queued closing and deletion finish before the stacks are compared.
        flushEvents();
        h.undo()->closeOpenGroups();
        EXPECT_EQ(bar->attachedWindow(), nullptr);
        EXPECT_EQ(bar->attachedWindowMatrixbar(), nullptr);
        if (c.ending == Ending::Ok) {
            EXPECT_EQ(element->textContent().toPlainText(), QStringLiteral("After"));
            // OK adds steps and empties the redo stack, so the undone move can no longer be
            // redone.
            EXPECT_GT(h.undo()->undoStack().size(), undoBefore.size());
            EXPECT_TRUE(h.undo()->redoStack().isEmpty());
        } else {
            EXPECT_EQ(element->textContent().toPlainText(), QStringLiteral("Before"));
            // Every other ending leaves both stacks equal to the copies taken before the bar
            // opened.
            EXPECT_EQ(h.undo()->undoStack(), undoBefore);
            EXPECT_EQ(h.undo()->redoStack(), redoBefore);
            EXPECT_EQ(h.undo()->redoMenuItemTitle(), QStringLiteral("Redo Move"));
            // Redo brings back the step from before the bar, not the discarded text.
            h.undo()->redo();
            EXPECT_EQ(element->textContent().toPlainText(), QStringLiteral("Before"));
        }
        // Any window left open is closed before the next pass places a new element.
        h.inspector->closeAttachedWindows();
    }
}
