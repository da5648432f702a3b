/*
 * Builds the element and connector text panes of the group inspector and applies their font, size,
 * typeface, alignment and colour changes to the selection. Each element action tries three routes
 * in turn. First, the one object edited in place, through the shared text editor that
 * inlineTextEditor points at it. Next, a lone selected table, through the table inspector that
 * tableTextInspector prepares. Last, every selected object through changeSelection, whose
 * per-object helpers set the object's own text attribute and then merge the same format into every
 * run of its text. The pane widgets built by buildTextPane live in member fields, which the show
 * functions fill with the family combo and colour well signal-blocked so showing a value never
 * re-applies it.
 */
#include "inspectors/QntGroupModeInspector.h"

#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRTextBlock.h"
#include "framework/model/VRTextShape.h"
#include "framework/notations/QntNotation.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/VRDrawingView.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntColorWell.h"
#include "inspectors/QntContextMenu.h"
#include "inspectors/QntElementModeInspector.h"
#include "inspectors/QntElementTextEditor.h"
#include "inspectors/QntTextFieldCell.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>

// The text panes of elements, connectors, tables and free texts.

namespace {
// The family named as the text names it, as the text bar names it: a name the system stands
// another family in for (Helvetica) or that it lacks stays that name, not the stand-in's.
void showFamily(QFontComboBox *combo, const QString &family)
{
    combo->setCurrentFont(QFont(family));
    // Only an editable combo can show a name that is not among its items; a non-editable one keeps
    // whatever family setCurrentFont settled on.
    if (combo->currentText() != family && combo->isEditable())
        combo->setEditText(family);
}

// Every run of a text takes `format` over its own; a run's own size or family would otherwise
// hide a change of the text's font.
void mergeRuns(VRTextBlock &block, const QTextCharFormat &format)
{
    // An empty block has no runs, so its fragment is left as it is and only block-level settings
    // made by the caller apply.
    if (block.isEmpty())
        return;
    // The fragment goes through a scratch document so a cursor can select it whole;
    // mergeCharFormat changes only the properties set in `format`, so a size change leaves each
    // run's colour, weight and family as they were.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertFragment(block.fragment());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    // The fragment is rebuilt from the whole scratch document and replaces the block's own, which
    // is why the block must be stored back into its owner afterwards.
    block.setFragment(QTextDocumentFragment(&document));
}

// Every run of a cell's text takes the changed font's family and size, and the block its font.
void changeCellText(QntTextCell &cell, const std::function<void(QFont &)> &changeFont)
{
    // The block is changed as a local value and only reaches the cell through setTextBlock at the
    // end.
    VRTextBlock block = cell.textBlock();
    QFont font = block.font();
    changeFont(font);
    block.setFont(font);
    // The format carries both family and size of the changed font, so a size-only change also pins
    // the family on every run: a cell in Arial 12 set to 14 gets Arial 14 on every run.
    QTextCharFormat format;
    format.setFontFamilies(QStringList{font.family()});
    format.setFontPointSize(font.pointSizeF());
    mergeRuns(block, format);
    cell.setTextBlock(block);
}

// An element without a text part and any object that is neither element nor connector are left
// alone; connector callers call textDidChange themselves where they need it.
void mergeTextRuns(const VRObjectRef &object, const QTextCharFormat &format)
{
    if (object->isKindOf<QntElement>()) {
        if (QntTextShape *text = static_cast<QntElement &>(*object).text()) {
            VRTextBlock block = text->textBlock();
            mergeRuns(block, format);
            text->setTextBlock(block);
        }
    } else if (object->isKindOf<QntConnector>()) {
        auto &connector = static_cast<QntConnector &>(*object);
        VRTextBlock block = connector.label();
        mergeRuns(block, format);
        connector.setLabel(block);
    }
}

// A free text made with the Text tool has no style: a change goes to its own text, every run
// included. False for any other object.
bool changeFreeText(const VRObjectRef &object, const std::function<void(VRTextBlock &)> &change)
{
    // A null object or any non-free-text object returns false without calling `change`, so the
    // caller can fall through to it as the last case.
    if (!object || !object->isKindOf<VRTextShape>())
        return false;
    auto &text = static_cast<VRTextShape &>(*object);
    VRTextBlock block = text.textBlock();
    change(block);
    text.setTextBlock(block);
    return true;
}

// The free texts among the objects.
VRObjectList freeTextsAmong(const VRObjectList &objects)
{
    VRObjectList texts;
    for (const VRObjectRef &object : objects)
        if (object && object->isKindOf<VRTextShape>())
            texts << object;
    return texts;
}

// Every paragraph of a text takes the alignment (the framework's value), as the text does.
void alignFreeText(VRTextBlock &block, int alignment)
{
    // With an empty block only the block's own alignment is set, since there are no paragraphs to
    // format.
    if (!block.isEmpty()) {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertFragment(block.fragment());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        // The framework's value is turned into Qt flags for the paragraphs, while setAlignment
        // below keeps the framework value on the block itself.
        format.setAlignment(VRTextBlock::qtAlignment(alignment));
        cursor.mergeBlockFormat(format);
        block.setFragment(QTextDocumentFragment(&document));
    }
    block.setAlignment(alignment);
}

// Returns whether the object took the size; `elements` admits tables, elements and free texts,
// `connectors` admits connectors. The table test comes before the element test so a table gets its
// size cell by cell rather than through the element path.
bool setFontSizeOf(const VRObjectRef &object, double size, bool elements, bool connectors)
{
    if (elements && object->isKindOf<QntElementTable>()) {
        auto &table = static_cast<QntElementTable &>(*object);
        for (const VRObjectRef &cell : table.cells())
            changeCellText(static_cast<QntTextCell &>(*cell),
                           [size](QFont &f) { f.setPointSizeF(size); });
        return true;
    }
    QTextCharFormat format;
    format.setFontPointSize(size);
    if (elements && object->isKindOf<QntElement>()) {
        // The element's own text size is set first, then runs carrying a size of their own are
        // overwritten so the new size is what shows.
        static_cast<QntElement &>(*object).setTextFontSize(size);
        mergeTextRuns(object, format);
        return true;
    }
    if (connectors && object->isKindOf<QntConnector>()) {
        auto &c = static_cast<QntConnector &>(*object);
        c.setFontSize(size);
        mergeTextRuns(object, format);
        // Only the size and colour changes of a connector call textDidChange; the family change
        // below does not.
        c.textDidChange();
        return true;
    }
    // A free text is reached only with `elements` set; `format` already holds the size for its
    // runs, and the block font takes the size too.
    return elements && changeFreeText(object, [size, &format](VRTextBlock &block) {
               QFont font = block.font();
               font.setPointSizeF(size);
               block.setFont(font);
               mergeRuns(block, format);
           });
}

// Same routing as setFontSizeOf: tables by cell, then elements, connectors, and free texts last,
// each gated by its flag.
bool setFamilyOf(const VRObjectRef &object, const QString &family, bool elements, bool connectors)
{
    if (elements && object->isKindOf<QntElementTable>()) {
        auto &table = static_cast<QntElementTable &>(*object);
        for (const VRObjectRef &cell : table.cells())
            changeCellText(static_cast<QntTextCell &>(*cell),
                           [family](QFont &f) { f.setFamily(family); });
        return true;
    }
    QTextCharFormat format;
    format.setFontFamilies(QStringList{family});
    if (elements && object->isKindOf<QntElement>()) {
        static_cast<QntElement &>(*object).setTextFontFamily(family);
        mergeTextRuns(object, format);
        return true;
    }
    if (connectors && object->isKindOf<QntConnector>()) {
        static_cast<QntConnector &>(*object).setTextFontFamily(family);
        mergeTextRuns(object, format);
        return true;
    }
    // `family` and `format` are captured by reference, which holds because changeFreeText calls
    // the lambda before returning.
    return elements && changeFreeText(object, [&family, &format](VRTextBlock &block) {
               QFont font = block.font();
               font.setFamily(family);
               block.setFont(font);
               mergeRuns(block, format);
           });
}

// Each flag always sets exactly one of its pair, so the mask states both traits: bold and italic
// gives 0x2|0x1 = 0x3, neither gives 0x4|0x01000000.
int traitMask(bool bold, bool italic)
{
    // Bold 2 / unbold 4, italic 1 / unitalic 16777216: the font manager's trait bits.
    return (bold ? 0x2 : 0x4) | (italic ? 0x1 : 0x01000000);
}

// All three properties are set explicitly, so an unchecked box clears bold, italic or underline on
// runs that had it rather than leaving them.
QTextCharFormat typefaceFormat(bool bold, bool italic, bool underlined)
{
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    format.setFontUnderline(underlined);
    return format;
}

// Tries the user's locale, then the C locale, so "10.5" parses anywhere and "10,5" parses where
// the comma is the decimal mark. Empty, non-numeric, infinite, zero and negative input return
// false with `size` untouched; the rest is clamped to 1..1000, so "0.5" gives 1 and "2000" gives
// 1000.
bool readFontSize(const QString &typed, double *size)
{
    bool ok = false;
    double v = QLocale().toDouble(typed.trimmed(), &ok);
    if (!ok)
        v = QLocale::c().toDouble(typed.trimmed(), &ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return false;
    *size = std::clamp(v, 1.0, 1000.0);
    return true;
}

// The embedded text editor set to change every selected object of the named classes.
QntElementTextEditor *prepareEditor(QntElementTextEditor *editor,
                                    std::initializer_list<QStringView> classNames, bool allCells)
{
    // Class records are looked up by name each call; the list is passed on as it comes back from
    // byName.
    QList<const VRClassInfo *> classes;
    for (QStringView name : classNames)
        classes << VRClassInfo::byName(name);
    // A null context with multiple selection mode set makes the editor act on the selected objects
    // of the given classes instead of one object; inlineTextEditor sets these back to single mode.
    editor->setContextObject(nullptr);
    editor->setMultipleSelectionMode(1);
    editor->setObjectsClasses(classes);
    // `allCells` decides whether the editor reaches every text cell of a table (1) or not (0).
    editor->setMultipleTextCellsSelectionMode(allCells ? 1 : 0);
    return editor;
}

// The alignment picture in a dark ink, for the light buttons of the panes.
QIcon alignmentPicture(int column)
{
    // Four strokes 6 px apart from y = 7 on a 32-px square: column 0 starts every line at x = 4,
    // column 1 centres it on 16, column 2 ends it at 28. A 12-px line in column 1 runs from 10 to
    // 22.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    const double widths[4] = {24, 16, 24, 12};
    for (int line = 0; line < 4; ++line) {
        const double w = widths[line];
        const double x = column == 0 ? 4 : column == 1 ? 16 - w / 2 : 28 - w;
        p.drawLine(QPointF(x, 7 + line * 6), QPointF(x + w, 7 + line * 6));
    }
    return QIcon(pixmap);
}

// Checks the button of `column` and clears the others; -1 clears all three, and missing buttons
// are skipped.
void checkOnly(QToolButton *const buttons[3], int column)
{
    for (int c = 0; c < 3; ++c)
        if (buttons[c])
            buttons[c]->setChecked(c == column);
}

// An invalid colour changes nothing; the button's icon is cleared so its background colour is what
// shows.
void showColour(QntButtonCell *button, QntColorWell *well, const QColor &colour)
{
    if (!colour.isValid())
        return;
    if (button) {
        button->setIcon(QIcon());
        button->setQntBackgroundColor(colour);
        button->update();
    }
    if (well)
        well->setColor(colour);
}

} // namespace

// `connectors` picks which member arrays and fields receive the widgets; the element pane alone
// stores its family combo and size field in members and gets the padding view.
QWidget *QntGroupModeInspector::buildTextPane(const QString &name, bool connectors)
{
    auto *pane = new QWidget;
    pane->setObjectName(name);
    auto *form = new QFormLayout(pane);
    form->setContentsMargins(12, 8, 12, 8);
    auto *family = new QFontComboBox(pane);
    family->setObjectName(connectors ? QStringLiteral("connFontFamily")
                                     : QStringLiteral("elemFontFamily"));
    auto *size = new QLineEdit(pane);
    size->setObjectName(connectors ? QStringLiteral("connFontSize")
                                   : QStringLiteral("elemFontSize"));
    size->setMaximumWidth(80);
    form->addRow(tr("Font"), family);
    auto *sizeRow = new QWidget(pane);
    auto *sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->addWidget(size);
    auto *sizeMenuButton = new QToolButton(sizeRow);
    sizeMenuButton->setObjectName(connectors ? QStringLiteral("connFontSizeMenuButton")
                                             : QStringLiteral("elemFontSizeMenuButton"));
    sizeMenuButton->setToolTip(tr("Font Size"));
    sizeMenuButton->setPopupMode(QToolButton::InstantPopup);
    sizeMenuButton->setArrowType(Qt::DownArrow);
    auto *sizeMenu = new QMenu(sizeMenuButton);
    // A menu item writes its size into the field and calls the menu action with the integer
    // directly, so the typed-size parsing is not used.
    for (int points : {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 36, 48, 64, 72}) {
        QAction *item = sizeMenu->addAction(QString::number(points));
        connect(item, &QAction::triggered, this, [this, connectors, points, size] {
            size->setText(QString::number(points));
            if (connectors)
                connectorFontSizeMenuAction(points);
            else
                elementFontSizeMenuAction(points);
        });
    }
    sizeMenuButton->setMenu(sizeMenu);
    sizeLayout->addWidget(sizeMenuButton);
    sizeLayout->addStretch();
    form->addRow(tr("Size"), sizeRow);
    auto *faces = new QWidget(pane);
    auto *row = new QHBoxLayout(faces);
    row->setContentsMargins(0, 0, 0, 0);
    // `boxes` points into a member array, so the lambdas below can hold the pointer and read the
    // boxes later.
    QCheckBox **boxes = connectors ? _connTypeface : _elemTypeface;
    const QString faceTitles[] = {tr("Bold"), tr("Italic"), tr("Underline")};
    for (int k = 0; k < 3; ++k) {
        boxes[k] = new QCheckBox(faceTitles[k], faces);
        boxes[k]->setObjectName((connectors ? QStringLiteral("conn") : QStringLiteral("elem"))
                                + faceTitles[k]);
        row->addWidget(boxes[k]);
    }
    form->addRow(tr("Typeface"), faces);
    const QString prefix = connectors ? QStringLiteral("conn") : QStringLiteral("elem");
    auto *aligns = new QWidget(pane);
    auto *alignRow = new QHBoxLayout(aligns);
    alignRow->setContentsMargins(0, 0, 0, 0);
    // The alignment buttons go into the member array that checkOnly later uses to show a single
    // checked column.
    QToolButton **alignButtons = connectors ? _connAlign : _elemAlign;
    const QString alignNames[] = {QStringLiteral("AlignLeft"), QStringLiteral("AlignCenter"),
                                  QStringLiteral("AlignRight")};
    const QString alignTips[] = {tr("Align Left"), tr("Centre"), tr("Align Right")};
    for (int column = 0; column < 3; ++column) {
        auto *button = new QToolButton(aligns);
        button->setObjectName(prefix + alignNames[column]);
        button->setToolTip(alignTips[column]);
        button->setIcon(alignmentPicture(column));
        button->setCheckable(true);
        alignButtons[column] = button;
        alignRow->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, connectors, column] {
            if (connectors)
                connectorAlignAction(column);
            else
                elementAlignAction(column);
        });
    }
    alignRow->addStretch();
    form->addRow(tr("Alignment"), aligns);
    auto *colours = new QWidget(pane);
    auto *colourRow = new QHBoxLayout(colours);
    colourRow->setContentsMargins(0, 0, 0, 0);
    auto *colourButton = new QntButtonCell(colours);
    colourButton->setObjectName(prefix + QStringLiteral("TextColorButton"));
    colourButton->setToolTip(tr("Text Colour"));
    colourButton->setBordered(true);
    colourButton->setFixedSize(40, 20);
    // The button and well start black, the same value updateTextColorButton shows when nothing is
    // known.
    colourButton->setQntBackgroundColor(Qt::black);
    auto *colourWell = new QntColorWell(colours);
    colourWell->setObjectName(prefix + QStringLiteral("TextColorWell"));
    colourWell->setFixedSize(40, 20);
    colourWell->setColor(Qt::black);
    // The well starts hidden; populateTextColorButtons shows either the well or the button
    // depending on the drawing's notation.
    colourWell->hide();
    colourRow->addWidget(colourButton);
    colourRow->addWidget(colourWell);
    colourRow->addStretch();
    form->addRow(tr("Colour"), colours);
    if (connectors) {
        _connTextColorButton = colourButton;
        _simpleConnectorTextColorWell = colourWell;
    } else {
        _elemTextColorButton = colourButton;
        _simpleElementTextColorWell = colourWell;
    }
    // The button opens the swatch popover and the colour is applied when one is picked; the well
    // applies its colour as soon as it changes.
    connect(colourButton, &QntButtonCell::clicked, this, [this, connectors, colourButton] {
        if (connectors)
            connectorShowColorMatrixAction(colourButton);
        else
            elementShowColorMatrixAction(colourButton);
    });
    connect(colourWell, &QntColorWell::colorChanged, this, [this, connectors](const QColor &c) {
        if (connectors)
            connectorTextColorAction(c);
        else
            simpleElementTextColorWellAction(c);
    });
    if (!connectors)
        form->addRow(buildPaddingView(pane));
    if (connectors) {
        // textActivated comes from the user's choice of an item, so showing a family with
        // setCurrentFont does not apply it.
        connect(family, &QFontComboBox::textActivated, this,
                [this](const QString &f) { connectorFontFamilyAction(f); });
        // A typed size is applied only when Return is pressed; the action refuses text that is not
        // a size.
        connect(size, &QLineEdit::returnPressed, this,
                [this, size] { connectorFontSizeAction(size->text()); });
    } else {
        _elemFontFamilyPopUpButton = family;
        _elemFontSizeTextField = size;
        connect(family, &QFontComboBox::textActivated, this,
                [this](const QString &f) { elementFontFamilyAction(f); });
        connect(size, &QLineEdit::returnPressed, this,
                [this, size] { elementFontSizeAction(size->text()); });
    }
    for (int k = 0; k < 3; ++k) {
        // Each click passes the state of all three boxes, so the action sets the whole typeface
        // and not just the box clicked.
        connect(boxes[k], &QCheckBox::clicked, this, [this, boxes, connectors] {
            const bool b = boxes[0]->isChecked(), i = boxes[1]->isChecked(),
                       u = boxes[2]->isChecked();
            if (connectors)
                connectorFontTypefaceAction(b, i, u);
            else
                elementFontTypefaceAction(b, i, u);
        });
    }
    return pane;
}

// An empty family is ignored. The element pane passes `connectors` as true too, so connectors in
// the selection take the family along with elements, tables and free texts.
void QntGroupModeInspector::elementFontFamilyAction(const QString &family)
{
    if (family.isEmpty())
        return;
    // Text edited in place takes the change through the editor, which acts on its current
    // selection of characters.
    if (QntElementTextEditor *editor = inlineTextEditor()) {
        editor->fontFamilyAction(family);
        return;
    }
    if (singleTable()) {
        tableFontFamilyAction(family);
        return;
    }
    // The lambda tells changeSelection for each object whether it took the change.
    changeSelection(tr("Changing text attributes"),
                    [&family](const VRObjectRef &o) { return setFamilyOf(o, family, true, true); });
}

// Text that is not a size is refused with a message and false. The editor path gets the clamped
// value rewritten with six significant digits, so "2000" reaches it as "1000".
bool QntGroupModeInspector::elementFontSizeAction(const QString &typed)
{
    double size = 0;
    if (!readFontSize(typed, &size)) {
        refuse(tr("\"%1\" is not a font size.").arg(typed));
        return false;
    }
    if (QntElementTextEditor *editor = inlineTextEditor()) {
        editor->fontSizeTextField()->setText(QLocale().toString(size, 'g', 6));
        editor->fontSizeTextFieldAction();
        return true;
    }
    // The table path is handed the text as typed and parses it again itself.
    if (singleTable())
        return tableFontSizeAction(typed);
    return changeSelection(tr("Changing text attributes"), [size](const VRObjectRef &o) {
        return setFontSizeOf(o, size, true, true);
    });
}

// Unlike family and size, a mixed selection's tables are skipped here; only a lone selected table
// takes the typeface, through the table path.
void QntGroupModeInspector::elementFontTypefaceAction(bool bold, bool italic, bool underlined)
{
    if (QntElementTextEditor *editor = inlineTextEditor()) {
        const bool faces[3] = {bold, italic, underlined};
        // The editor's own typeface boxes are set to the pane's state before its action reads
        // them.
        for (int k = 0; k < 3; ++k)
            editor->typefaceCell(k)->setChecked(faces[k]);
        editor->fontTypefaceAction();
        return;
    }
    if (singleTable()) {
        tableFontTypefaceAction(bold, italic, underlined);
        return;
    }
    const int mask = traitMask(bold, italic);
    const QTextCharFormat format = typefaceFormat(bold, italic, underlined);
    changeSelection(tr("Changing text attributes"), [=](const VRObjectRef &o) {
        if (o->isKindOf<QntElement>() && !o->isKindOf<QntElementTable>()) {
            static_cast<QntElement &>(*o).setTextFontTypeface(mask, underlined);
            mergeTextRuns(o, format);
            return true;
        }
        if (o->isKindOf<QntConnector>()) {
            static_cast<QntConnector &>(*o).setTextFontTypeface(mask, underlined);
            mergeTextRuns(o, format);
            return true;
        }
        return changeFreeText(o, [=](VRTextBlock &block) {
            block.setFont(VRTextBlock::fontWithTraits(block.font(), mask, underlined));
            mergeRuns(block, format);
        });
    });
}

// Only connectors take this family; elements, tables and free texts are skipped by the false
// `elements` flag.
void QntGroupModeInspector::connectorFontFamilyAction(const QString &family)
{
    if (family.isEmpty())
        return;
    changeSelection(tr("Changing text attributes"), [&family](const VRObjectRef &o) {
        return setFamilyOf(o, family, false, true);
    });
}

// Same parsing and refusal as the element size, applied to connectors only.
bool QntGroupModeInspector::connectorFontSizeAction(const QString &typed)
{
    double size = 0;
    if (!readFontSize(typed, &size)) {
        refuse(tr("\"%1\" is not a font size.").arg(typed));
        return false;
    }
    return changeSelection(tr("Changing text attributes"), [size](const VRObjectRef &o) {
        return setFontSizeOf(o, size, false, true);
    });
}

// Objects other than connectors report false and are left unchanged.
void QntGroupModeInspector::connectorFontTypefaceAction(bool bold, bool italic, bool underlined)
{
    const int mask = traitMask(bold, italic);
    const QTextCharFormat format = typefaceFormat(bold, italic, underlined);
    changeSelection(tr("Changing text attributes"), [=](const VRObjectRef &o) {
        if (!o->isKindOf<QntConnector>())
            return false;
        static_cast<QntConnector &>(*o).setTextFontTypeface(mask, underlined);
        mergeTextRuns(o, format);
        return true;
    });
}

QntElementModeInspector *QntGroupModeInspector::tableTextInspector()
{
    // Tables are the only objects this loop changes; other selected objects pass through
    // untouched.
    mainView();
    // A table with no picked cells takes the change in all of them (with none picked the
    // change would otherwise reach no cell at all).
    for (const VRObjectRef &object : selection()) {
        if (object && object->isKindOf<QntElementTable>()) {
            auto &table = static_cast<QntElementTable &>(*object);
            if (table.selectedCells().isEmpty())
                table.selectAllTextCells();
        }
    }
    // The table inspector takes the state of the group inspector's apply-to-all checkbox, 0 when
    // that checkbox does not exist.
    QntElementModeInspector *inspector = tableInspector(false);
    inspector->setTableApplyToAllCellsCheckboxValue(
        _tableApplyToAllCellsCheckbox && _tableApplyToAllCellsCheckbox->isChecked() ? 1 : 0);
    return inspector;
}

// Each table action follows the same order: prepare the inspector, make the change as one step,
// then clear the inspector's context object.
void QntGroupModeInspector::tableFontFamilyAction(const QString &family)
{
    if (family.isEmpty())
        return;
    QntElementModeInspector *inspector = tableTextInspector();
    inOneStep(tr("Changing text attributes"),
              [inspector, &family] { inspector->tableFontFamilyAction(family); });
    inspector->setContextObject(nullptr);
}

bool QntGroupModeInspector::tableFontSizeAction(const QString &typed)
{
    double size = 0;
    if (!readFontSize(typed, &size)) {
        refuse(tr("\"%1\" is not a font size.").arg(typed));
        return false;
    }
    // The already clamped size, not the typed text, goes on to the menu path.
    return tableFontSizeMenuAction(size);
}

// Non-finite, zero or negative sizes return false; larger sizes are cut to 1000 when written into
// the table inspector's field, since menu sizes do not go through readFontSize.
bool QntGroupModeInspector::tableFontSizeMenuAction(double size)
{
    if (!std::isfinite(size) || size <= 0)
        return false;
    QntElementModeInspector *inspector = tableTextInspector();
    inspector->tableControls().fontSizeTextField->setText(
        QLocale().toString(std::min(size, 1000.0), 'g', 6));
    inOneStep(tr("Changing text attributes"),
              [inspector] { inspector->tableFontSizeTextFieldAction(); });
    inspector->setContextObject(nullptr);
    return true;
}

void QntGroupModeInspector::tableFontTypefaceAction(bool bold, bool italic, bool underlined)
{
    QntElementModeInspector *inspector = tableTextInspector();
    const bool faces[3] = {bold, italic, underlined};
    for (int k = 0; k < 3; ++k)
        inspector->tableControls().typeface[k]->setChecked(faces[k]);
    inOneStep(tr("Changing text attributes"),
              [inspector] { inspector->tableFontTypefaceAction(); });
    inspector->setContextObject(nullptr);
}

void QntGroupModeInspector::tableAlignAction(int column)
{
    // Columns outside 0..2 are ignored, as the table inspector knows only three.
    if (column < 0 || column > 2)
        return;
    QntElementModeInspector *inspector = tableTextInspector();
    inOneStep(tr("Changing text attributes"),
              [inspector, column] { inspector->tableAlignAction(column); });
    inspector->setContextObject(nullptr);
}

bool QntGroupModeInspector::tableTextColorAction(const QColor &colour)
{
    if (!colour.isValid())
        return false;
    // The element pane's button and well show the colour, since the element pane is what drives
    // table text.
    showColour(_elemTextColorButton, _simpleElementTextColorWell, colour);
    QntElementModeInspector *inspector = tableTextInspector();
    inOneStep(tr("Changing text attributes"),
              [inspector, colour] { inspector->tableTextColorAction(colour); });
    inspector->setContextObject(nullptr);
    return true;
}

// ---------------------------------------------------------------- text edited in place

VRObjectRef QntGroupModeInspector::objectEditedInline() const
{
    if (!UserDefaults::standardUserDefaults().boolForKey(kQntEnableInlineEditor))
        return nullptr;
    const VRObjectList objects = selection();
    if (objects.size() != 1 || !objects.first())
        return nullptr;
    const VRObjectRef &single = objects.first();
    VRDrawingDocument *document = currentDocument();
    const VRDrawingView *view = document ? document->mainView() : nullptr;
    if (!view || !view->inlineEditor() || view->drawing() != targetDrawing())
        return nullptr;
    const VRObjectRef edited = view->inlineEditedObject();
    if (!edited)
        return nullptr;
    // An element is matched by itself or its text part, while a connector or free text is matched
    // only by itself.
    if (single->isKindOf<QntElement>() && !single->isKindOf<QntElementTable>()) {
        const QntTextShape *text = static_cast<const QntElement &>(*single).text();
        if (edited == single || (text && edited.get() == text))
            return single;
    } else if ((single->isKindOf<QntConnector>() || single->isKindOf<VRTextShape>())
               && edited == single) {
        return single;
    }
    return nullptr;
}

namespace {
// Whether the text edited in place belongs to the object: the object itself, the text part of
// an element or a cell of a table.
bool holdsEditedText(const VRObjectRef &object, const VRObjectRef &edited)
{
    // A null object or nothing edited never holds the edited text.
    if (!object || !edited)
        return false;
    if (object == edited)
        return true;
    if (object->isKindOf<QntElementTable>()) {
        for (const VRObjectRef &cell : static_cast<const QntElementTable &>(*object).cells()) {
            if (cell == edited)
                return true;
        }
        return false;
    }
    if (object->isKindOf<QntElement>()) {
        const QntTextShape *text = static_cast<const QntElement &>(*object).text();
        return text && edited.get() == text;
    }
    return false;
}
} // namespace

// Handles text edited in place that belongs to one of several selected objects, or to a cell of a
// table, by ending the edit before a pane change is applied to the selection.
void QntGroupModeInspector::finishEditingInPlaceAmongSeveral()
{
    // The one object edited in place takes the text changes in the editor itself.
    if (objectEditedInline())
        return;
    VRDrawingDocument *document = currentDocument();
    VRDrawingView *view = document ? document->mainView() : nullptr;
    if (!view || !view->inlineEditor() || view->drawing() != targetDrawing())
        return;
    const VRObjectRef edited = view->inlineEditedObject();
    for (const VRObjectRef &object : selection()) {
        if (holdsEditedText(object, edited)) {
            // The typing stays a step of its own, apart from the change that follows, unless
            // a step is being gathered already.
            VRUndoManager *undo = undoManager();
            // The grouping level is read before ending the edit, since ending it may record the
            // typing as an undo step.
            const bool apart = undo && undo->groupingLevel() == 0;
            // Ending the edit with true keeps what was typed in place.
            view->endInlineEditing(true);
            if (apart)
                undo->closeOpenGroups();
            return;
        }
    }
}

// Returns the shared element text editor pointed at the object edited in place, or null when
// objectEditedInline finds none. Each call sets the single-object modes back, undoing what
// prepareEditor set for the selection.
QntElementTextEditor *QntGroupModeInspector::inlineTextEditor()
{
    const VRObjectRef edited = objectEditedInline();
    if (!edited)
        return nullptr;
    QntElementTextEditor *editor = elementTextEditor();
    editor->setContextObject(edited);
    editor->setMultipleSelectionMode(0);
    editor->setMultipleTextCellsSelectionMode(0);
    return editor;
}

void QntGroupModeInspector::inlineEditingStartedNotification(const Notification &)
{
    // Nothing is connected until the element pane exists and the edit is one the editor can
    // follow.
    if (!_elemFontSizeTextField || !inlineTextEditor())
        return;
    VRDrawingDocument *document = currentDocument();
    QTextEdit *text =
        document && document->mainView() ? document->mainView()->inlineEditor() : nullptr;
    if (!text)
        return;
    // The in-place editor is made anew for each edit, and these go with it.
    connect(text, &QTextEdit::cursorPositionChanged, this, [this] { showInlineTextAttributes(); });
    connect(text, &QTextEdit::selectionChanged, this, [this] { showInlineTextAttributes(); });
    showInlineTextAttributes();
}

void QntGroupModeInspector::showInlineTextAttributes()
{
    if (QntElementTextEditor *editor = inlineTextEditor())
        showTextAttributesOf(editor);
}

// The editor refreshes its controls from the text being edited, and the pane then copies them.
void QntGroupModeInspector::showTextAttributesOf(QntElementTextEditor *editor)
{
    if (!editor || !_elemFontSizeTextField)
        return;
    editor->updateTextAttributesControls();
    // The blocker keeps showing the family from firing the combo's signals while the blocker
    // lives.
    const QSignalBlocker quietFamily(_elemFontFamilyPopUpButton);
    const QString family = editor->fontFamilyPopUpButton()->text();
    if (!family.isEmpty())
        showFamily(_elemFontFamilyPopUpButton, family);
    _elemFontSizeTextField->setText(editor->fontSizeTextField()->text());
    for (int k = 0; k < 3; ++k)
        _elemTypeface[k]->setChecked(editor->typefaceCell(k)->isChecked());
    // If several of the editor's alignment cells were checked, the last one wins; none leaves -1,
    // which clears all three buttons.
    int column = -1;
    for (int c = 0; c < 3; ++c)
        if (editor->alignCell(c)->isChecked())
            column = c;
    checkOnly(_elemAlign, column);
    // Blocking the well keeps its colorChanged from applying the shown colour back to the text.
    const QSignalBlocker quietWell(_simpleElementTextColorWell);
    showColour(_elemTextColorButton, _simpleElementTextColorWell, editor->colorWell()->color());
}

namespace {
// How a free text looks where it starts: its font, colour and alignment (the framework's value)
// as its first character and first paragraph have them.
struct TextLook {
    QFont font;
    QColor colour;
    // 2 is the value the centre column maps to in showTextAttributesOf below.
    int alignment = 2;
};

TextLook lookOfFirstCharacter(const VRTextBlock &block)
{
    // Starts from the block's own font, colour and alignment; only colour and alignment are then
    // overridden from the first run and first paragraph, and only where these set one of their
    // own.
    TextLook look{block.fontAtStart(), block.colour(), block.alignment()};
    if (block.isEmpty())
        return look;
    QTextDocument document;
    QTextCursor(&document).insertFragment(block.fragment());
    QTextCursor first(&document);
    // A cursor's char format is that of the character before it, so moving past one character
    // reads the first character's run.
    first.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat run = first.charFormat();
    if (run.hasProperty(QTextFormat::ForegroundBrush))
        look.colour = run.foreground().color();
    const QTextBlockFormat paragraph = document.begin().blockFormat();
    if (paragraph.hasProperty(QTextFormat::BlockAlignment)) {
        look.alignment = VRTextBlock::alignmentFromQt(paragraph.alignment());
    }
    return look;
}
} // namespace

// Fills the element pane from a free text's start without touching the text; it does nothing
// before the element pane is built.
void QntGroupModeInspector::showTextAttributesOf(const VRTextShapeBase &text)
{
    if (!_elemFontSizeTextField)
        return;
    const TextLook look = lookOfFirstCharacter(text.textBlock());
    {
        const QSignalBlocker quietFamily(_elemFontFamilyPopUpButton);
        showFamily(_elemFontFamilyPopUpButton, look.font.family());
    }
    // Sizes show with four significant digits: 10.5 shows as "10.5" and 100 as "100".
    _elemFontSizeTextField->setText(QLocale().toString(look.font.pointSizeF(), 'g', 4));
    const bool faces[3] = {look.font.bold(), look.font.italic(), look.font.underline()};
    for (int k = 0; k < 3; ++k)
        _elemTypeface[k]->setChecked(faces[k]);
    // Columns: left, centre, right; a justified text shows none.
    const int column = look.alignment == 0   ? 0
                       : look.alignment == 2 ? 1
                       : look.alignment == 1 ? 2
                                             : -1;
    checkOnly(_elemAlign, column);
    const QSignalBlocker quietWell(_simpleElementTextColorWell);
    showColour(_elemTextColorButton, _simpleElementTextColorWell, look.colour);
}

// The pane's buttons are checked first, so they show the choice whichever path applies it.
void QntGroupModeInspector::elementAlignAction(int column)
{
    if (column < 0 || column > 2)
        return;
    checkOnly(_elemAlign, column);
    if (QntElementTextEditor *editor = inlineTextEditor()) {
        editor->alignAction(column);
        return;
    }
    if (singleTable()) {
        tableAlignAction(column);
        return;
    }
    // Tables align the text of all their cells; every paragraph of a free text takes the
    // alignment.
    QntElementTextEditor *editor = prepareEditor(
        elementTextEditor(), {u"QntElement", u"QntConnector", u"QntElementTable"}, true);
    const VRObjectList freeTexts = freeTextsAmong(selection());
    // Columns map to framework values 0, 2, 1 for left, centre, right, the inverse of the mapping
    // in showTextAttributesOf.
    const int alignment = column == 0 ? 0 : column == 1 ? 2 : 1;
    inOneStep(tr("Changing text attributes"), [&] {
        editor->alignAction(column);
        for (const VRObjectRef &text : freeTexts)
            changeFreeText(text, [alignment](VRTextBlock &b) { alignFreeText(b, alignment); });
    });
}

// Aligns only the selected connectors, through the shared editor in selection mode, with table
// cells not included.
void QntGroupModeInspector::connectorAlignAction(int column)
{
    if (column < 0 || column > 2)
        return;
    checkOnly(_connAlign, column);
    QntElementTextEditor *editor = prepareEditor(elementTextEditor(), {u"QntConnector"}, false);
    inOneStep(tr("Changing text attributes"), [editor, column] { editor->alignAction(column); });
}

// Non-finite, zero or negative sizes are refused. The inline editor gets the size cut to 1000;
// mixed selections leave tables out, while a lone table takes the size through the table path.
bool QntGroupModeInspector::elementFontSizeMenuAction(double size)
{
    if (!std::isfinite(size) || size <= 0)
        return false;
    if (QntElementTextEditor *editor = inlineTextEditor()) {
        editor->fontSizeTextField()->setText(QLocale().toString(std::min(size, 1000.0), 'g', 6));
        editor->fontSizeTextFieldAction();
        return true;
    }
    if (singleTable())
        return tableFontSizeMenuAction(size);
    // The menu's sizes go to elements, free texts and connector labels; tables keep theirs.
    return changeSelection(tr("Changing text attributes"), [size](const VRObjectRef &o) {
        return !o->isKindOf<QntElementTable>() && setFontSizeOf(o, size, true, true);
    });
}

bool QntGroupModeInspector::connectorFontSizeMenuAction(double size)
{
    if (!std::isfinite(size) || size <= 0)
        return false;
    return changeSelection(tr("Changing text attributes"), [size](const VRObjectRef &o) {
        return setFontSizeOf(o, size, false, true);
    });
}

// The pane shows the colour before any path runs, so it reflects the pick even when nothing takes
// it.
bool QntGroupModeInspector::elementTextColorAction(const QColor &colour)
{
    if (!colour.isValid())
        return false;
    showColour(_elemTextColorButton, _simpleElementTextColorWell, colour);
    if (QntElementTextEditor *editor = inlineTextEditor()) {
        editor->colorMatrixAction(colour);
        return true;
    }
    if (singleTable())
        return tableTextColorAction(colour);
    // Setting only the foreground keeps other run properties; runs that had their own colour end
    // up with the new one.
    QTextCharFormat format;
    format.setForeground(colour);
    // Runs with a colour of their own take the new one too.
    return changeSelection(tr("Changing text attributes"), [&](const VRObjectRef &o) {
        // Tables in a mixed selection are skipped; a lone table went to the table path above.
        if (o->isKindOf<QntElementTable>())
            return false;
        if (o->isKindOf<QntElement>()) {
            static_cast<QntElement &>(*o).setTextColor(colour);
            mergeTextRuns(o, format);
            return true;
        }
        if (o->isKindOf<QntConnector>()) {
            auto &c = static_cast<QntConnector &>(*o);
            c.setTextColour(colour);
            mergeTextRuns(o, format);
            c.textDidChange();
            return true;
        }
        return changeFreeText(o, [&](VRTextBlock &block) {
            block.setColour(colour);
            mergeRuns(block, format);
        });
    });
}

// The well is used when the notation is customizable; inline and lone-table cases take the same
// route as the swatches.
bool QntGroupModeInspector::simpleElementTextColorWellAction(const QColor &colour)
{
    if (!colour.isValid())
        return false;
    if (inlineTextEditor() || singleTable())
        return elementTextColorAction(colour);
    showColour(_elemTextColorButton, _simpleElementTextColorWell, colour);
    // The text editor colours every selected element's and connector's text, runs with a colour
    // of their own included; free texts take the colour in the same step.
    const bool styled = !objectsInSelectionOfClasses({VRClassInfo::byName(u"QntElement"),
                                                      VRClassInfo::byName(u"QntConnector")})
                             .isEmpty();
    const VRObjectList freeTexts = freeTextsAmong(selection());
    // With neither styled objects nor free texts selected, nothing changes and false is returned,
    // though the pane already shows the colour.
    if (!styled && freeTexts.isEmpty())
        return false;
    QntElementTextEditor *editor =
        prepareEditor(elementTextEditor(), {u"QntElement", u"QntConnector"}, false);
    QTextCharFormat format;
    format.setForeground(colour);
    inOneStep(tr("Changing text attributes"), [&] {
        if (styled)
            editor->colorMatrixAction(colour);
        for (const VRObjectRef &text : freeTexts) {
            changeFreeText(text, [&](VRTextBlock &block) {
                block.setColour(colour);
                mergeRuns(block, format);
            });
        }
    });
    return true;
}

// Only connectors take this colour, and each gets textDidChange after its label runs are merged.
bool QntGroupModeInspector::connectorTextColorAction(const QColor &colour)
{
    if (!colour.isValid())
        return false;
    showColour(_connTextColorButton, _simpleConnectorTextColorWell, colour);
    QTextCharFormat format;
    format.setForeground(colour);
    return changeSelection(tr("Changing text attributes"), [&](const VRObjectRef &o) {
        if (!o->isKindOf<QntConnector>())
            return false;
        auto &c = static_cast<QntConnector &>(*o);
        c.setTextColour(colour);
        mergeTextRuns(o, format);
        c.textDidChange();
        return true;
    });
}

// A lone table takes the swatch choice as table cells unless text is edited in place, where the
// element path reaches the edited text.
void QntGroupModeInspector::elementShowColorMatrixAction(QWidget *from)
{
    if (singleTable() && !inlineTextEditor()) {
        tableShowColorMatrixAction(from);
        return;
    }
    showTextColourSwatches(from, TextTarget::Elements);
}

void QntGroupModeInspector::connectorShowColorMatrixAction(QWidget *from)
{
    showTextColourSwatches(from, TextTarget::Connectors);
}

void QntGroupModeInspector::tableShowColorMatrixAction(QWidget *from)
{
    showTextColourSwatches(from, TextTarget::TableCells);
}

// Offers the notation's colour-scheme colours plus black and white in a popover above `from`; a
// pick goes to the action for `target`. Nothing opens without a widget or a current notation.
void QntGroupModeInspector::showTextColourSwatches(QWidget *from, TextTarget target)
{
    VRDrawing *drawing = targetDrawing();
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    if (!from || !notation)
        return;
    QList<QColor> colours = notation->colorSchemesColors();
    colours << QColor(Qt::black) << QColor(Qt::white);
    QntColorMatrix *grid = populateColorMatrix(
        colours, 1, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f), [this, target](QntColorMatrix *m) {
            const QntColorMatrix::Cell *cell = m ? m->selectedCell() : nullptr;
            // Cells that hold no colour, and colours with zero alpha, are ignored, so such a cell
            // applies nothing.
            if (!cell || cell->representedObject.metaType() != QMetaType::fromType<QColor>())
                return;
            const QColor colour = cell->representedObject.value<QColor>();
            if (colour.alpha() == 0)
                return;
            switch (target) {
            case TextTarget::Connectors: connectorTextColorAction(colour); break;
            case TextTarget::TableCells: tableTextColorAction(colour); break;
            case TextTarget::Elements: elementTextColorAction(colour); break;
            }
        });
    grid->sizeToCells();
    // The panel survives losing the focus to the popover.
    if (_attachedWindow)
        _attachedWindow->setCloseOnResignKeyWindow(false);
    AXAttachedWindow *popover =
        createMatrixbarAtPoint(attachPointOfWidget(from, AXAttachedWindow::kAbove), grid, m_waiting,
                               AXAttachedWindow::kAbove, false);
    if (!popover || popover->isReleased()) {
        // The inspector panel gets back its close-on-resign behaviour only when no popover is
        // being waited on.
        if (_attachedWindow && !m_waiting)
            _attachedWindow->setCloseOnResignKeyWindow(true);
        return;
    }
    // Text being edited in place stays in its editor while a colour is picked for it.
    popover->setProperty(VRDrawingView::kKeepsInlineEditingProperty, true);
    popover->orderFront(true);
    waitForPopover(popover);
}

// Shows black in all four colour controls and clears both alignment rows, for when no single
// text's look is known.
void QntGroupModeInspector::updateTextColorButton()
{
    showColour(_elemTextColorButton, _simpleElementTextColorWell, Qt::black);
    showColour(_connTextColorButton, _simpleConnectorTextColorWell, Qt::black);
    checkOnly(_elemAlign, -1);
    checkOnly(_connAlign, -1);
}

void QntGroupModeInspector::populateTextColorButtons()
{
    VRDrawing *drawing = targetDrawing();
    const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
    // A customizable notation shows the colour wells and hides the swatch buttons; any other
    // notation, or none, shows the buttons.
    const bool custom = notation && notation->isCustomizable();
    for (QntButtonCell *button : {_elemTextColorButton, _connTextColorButton})
        if (button)
            button->setVisible(!custom);
    for (QntColorWell *well : {_simpleElementTextColorWell, _simpleConnectorTextColorWell})
        if (well)
            well->setVisible(custom);
    const VRObjectList objects = selection();
    // The colour of the selection is shown only for one selected object; otherwise the controls
    // keep what they show.
    if (objects.size() != 1 || !objects.first())
        return;
    const VRObjectRef &object = objects.first();
    if (object->isKindOf<QntConnector>()) {
        showColour(_connTextColorButton, _simpleConnectorTextColorWell,
                   static_cast<const QntConnector &>(*object).textColour());
    } else if (object->isKindOf<QntElement>() && !object->isKindOf<QntElementTable>()) {
        if (const QntTextShape *text = static_cast<const QntElement &>(*object).text())
            showColour(_elemTextColorButton, _simpleElementTextColorWell,
                       text->textBlock().colour());
    }
}
