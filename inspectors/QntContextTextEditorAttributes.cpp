// QntContextTextEditor: the text attributes: shown in the bar's controls, changed in the text as
// one undo step per action, and kept as the remembered text properties.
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
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
// Trait bits of the typeface mask. Bold and italic each have a bit for on and a separate bit for
// off, so a mask can say "make it normal" as well as "make it bold". A mask with neither bit of a
// pair leaves that trait alone, because convertAttributes changes the weight or the slant only
// when one of the pair is set.
constexpr int kBoldMask = 2;
constexpr int kItalicMask = 1;
constexpr int kUnboldMask = 4;
constexpr int kUnitalicMask = 0x01000000;

// Alignment numbers: left 0, right 1, centre 2; the matrix's columns are Left, Center, Right.
int alignmentOfColumn(int column)
{
    // Example: column 1 (Center) gives 2 and column 2 (Right) gives 1. Any other column gives -1;
    // alignAction then unchecks every cell and stops.
    switch (column) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return -1;
    }
}

// The mapping only swaps 1 and 2, so it takes an alignment back to its column as well.
int columnOfAlignment(int alignment)
{
    // Example: alignment 1 (right) goes to column 2 and alignment 2 (centre) to column 1. An
    // unknown alignment gives -1, which matches no cell, so no alignment cell ends up checked.
    return alignmentOfColumn(alignment);
}

// A half-open range [from, to) of document positions, with the character format of the fragment it
// was cut from.
struct Run {
    int from, to;
    QTextCharFormat format;
};

// The runs of text a cursor's selection covers, each cut to the selection.
std::vector<Run> runsOf(const QTextCursor &cursor)
{
    // selectionStart is never after selectionEnd, whichever way the selection was made. With no
    // selection they are equal and no run is produced.
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextDocument *document = cursor.document();
    std::vector<Run> runs;
    // Walks from the block holding the start to the last block that begins before the end. Each
    // fragment is clamped to the selection, and fragments outside it are dropped by from < to.
    // Example: for selection 3..10, a fragment 0..5 gives run 3..5 and a fragment 5..12 gives run
    // 5..10.
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to)
                runs.push_back({from, to, fragment.charFormat()});
        }
    }
    // The whole list is built before any format is set. Changing formats while walking the
    // fragments could split or merge them under the iteration.
    return runs;
}

// Applies a format change to every run of the cursor's selection, each run converted on its own.
void convertRuns(QTextCursor cursor,
                 const std::function<QTextCharFormat(const QTextCharFormat &)> &convert)
{
    // Each run gets its own cursor and is set to the converted copy of its own old format.
    // Properties the change does not touch, such as a run's own colour during a size change,
    // therefore survive.
    QTextDocument *document = cursor.document();
    for (const Run &run : runsOf(cursor)) {
        QTextCursor c(document);
        c.setPosition(run.from);
        c.setPosition(run.to, QTextCursor::KeepAnchor);
        c.setCharFormat(convert(run.format));
    }
}

// Several objects: a text change for each element, table cell and connector, as one undo step.
struct SeveralChange {
    // applySeveral calls exactly one of these per object, chosen by its kind, and calls cell once
    // per selected table cell. All three must hold a callable: calling an empty std::function
    // throws.
    std::function<void(QntElement &)> element;
    std::function<void(VRTextBlock &)> cell;
    std::function<void(QntConnector &)> connector;
};

// All changes fall inside one undo group, and the action name is set before the group is closed.
// Without an undo manager the changes are still made, only ungrouped. Null objects are skipped.
void applySeveral(const VRObjectList &objects, const SeveralChange &change, VRUndoManager *undo)
{
    if (undo)
        undo->beginUndoGrouping();
    for (const VRObjectRef &object : objects) {
        if (!object)
            continue;
        // Tables are tested first, so through the else-if chain a table only ever takes the cell
        // path. Its entries are cast to QntTextCell without a check.
        if (object->isKindOf<QntElementTable>()) {
            for (const VRObjectRef &c : static_cast<QntElementTable *>(object.get())->selection()) {
                // Each cell's block is copied, changed and written back through setTextBlock. The
                // table is told of the visual change once, after all its selected cells.
                auto *cell = static_cast<QntTextCell *>(c.get());
                VRTextBlock block = cell->textBlock();
                change.cell(block);
                cell->setTextBlock(block);
            }
            object->notifyVisualChange();
        } else if (object->isKindOf<QntElement>()) {
            change.element(static_cast<QntElement &>(*object));
        } else if (object->isKindOf<QntConnector>()) {
            change.connector(static_cast<QntConnector &>(*object));
        }
    }
    // The name is given while the group is still open, so it labels the single step that the group
    // becomes.
    if (undo) {
        undo->setActionName(QStringLiteral("Changing text attributes"));
        undo->endUndoGrouping();
    }
}

// Formats the whole rich text of a block the way a run conversion would.
void convertBlockText(VRTextBlock &block,
                      const std::function<QTextCharFormat(const QTextCharFormat &)> &convert)
{
    // An empty block has no rich text to convert and is left untouched.
    if (block.isEmpty())
        return;
    // A scratch document holds the block's rich text so that the same per-run conversion as in a
    // text view can be applied; the result then replaces the block's fragment. Example: a block
    // with runs at 12 and 18 points, under kSize with the field reading 24, ends with both runs at
    // 24.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertFragment(block.fragment());
    cursor.select(QTextCursor::Document);
    convertRuns(cursor, convert);
    block.setFragment(QTextDocumentFragment(&document));
}

} // namespace

// The change itself comes from _formattingAction through convertAttributes. actionName names the
// step recorded by the bar's own editing view.
void QntContextTextEditor::changeAttributesOfTarget(const QString &actionName,
                                                    const std::function<void()> &)
{
    QTextEdit *target = targetTextView();
    // Nothing to change, nothing recorded.
    if (!target)
        return;
    // The bar's own view wraps the change through applyFormattingChange. Any other target, such as
    // the drawing's inline editor, is formatted directly.
    if (_editorView && target == _editorView->textEditingView())
        _editorView->applyFormattingChange(actionName,
                                           [this, target] { applyFormatToTarget(target); });
    else
        applyFormatToTarget(target);
}

void QntContextTextEditor::applyFormatToTarget(QTextEdit *target)
{
    // Edit blocks belong to the document. Changes made through the other cursors used in
    // convertRuns therefore join this block and undo as one step.
    QTextCursor cursor = target->textCursor();
    const auto convert = [this](const QTextCharFormat &f) { return convertAttributes(f); };
    cursor.beginEditBlock();
    // With a selection, only the selected runs change, and the typing format is left alone.
    if (cursor.hasSelection()) {
        convertRuns(cursor, convert);
        cursor.endEditBlock();
        return;
    }
    // No selection: the whole text and what is typed next.
    QTextCursor all(target->document());
    all.select(QTextCursor::Document);
    convertRuns(all, convert);
    cursor.endEditBlock();
    // The typing format is converted too, so the next typed character carries the change. It is
    // set after the edit block because it is not a change to the document.
    target->setCurrentCharFormat(convertAttributes(target->currentCharFormat()));
}

QTextCharFormat QntContextTextEditor::convertAttributes(const QTextCharFormat &attributes) const
{
    // Works on a copy, so every property not touched by the current action stays as it was. kNone
    // returns the run unchanged.
    QTextCharFormat format = attributes;
    switch (_formattingAction) {
    case kFamily: {
        QFont font;
        // The size only serves to look the font up; no size is written to the run. A run without a
        // size of its own uses the default QFont size for the lookup.
        const double size =
            attributes.fontPointSize() > 0 ? attributes.fontPointSize() : QFont().pointSizeF();
        // An empty or uninstalled name leaves the run unchanged. Weight and slant are copied only
        // when the found font has a style name, so choosing a bare family keeps each run's own
        // bold and italic.
        if (!_fontName.isEmpty() && fontForName(_fontName, size, &font)) {
            format.setFontFamilies(QStringList{font.family()});
            format.setFontStyleName(font.styleName());
            if (!font.styleName().isEmpty()) {
                format.setFontWeight(font.weight());
                format.setFontItalic(font.italic());
            }
        }
        break;
    }
    case kTypeface: {
        // Example: bold on, italic off, underline on gives kBoldMask | kUnitalicMask, so the run
        // becomes Bold, not italic and underlined. If the typeface cells do not exist the mask is
        // 0: weight and slant stay, and underline is turned off.
        int mask = 0;
        bool underlined = false;
        const_cast<QntContextTextEditor *>(this)->typefaceAttributesForMatrix(&mask, &underlined);
        if (mask & kBoldMask)
            format.setFontWeight(QFont::Bold);
        else if (mask & kUnboldMask)
            format.setFontWeight(QFont::Normal);
        if (mask & kItalicMask)
            format.setFontItalic(true);
        else if (mask & kUnitalicMask)
            format.setFontItalic(false);
        // Clearing the style name stops a style name left by an earlier family choice from
        // overriding the new weight and slant.
        format.setFontStyleName(QString());
        format.setFontUnderline(underlined);
        break;
    }
    case kSize: {
        bool ok = false;
        // The field is parsed again for every run in the current locale. A value that fails to
        // parse or is infinite leaves the run's size alone; any other value is clamped to 1..1000.
        const double size = QLocale().toDouble(_fontSizeTextField->text(), &ok);
        if (ok && std::isfinite(size))
            format.setFontPointSize(std::clamp(size, 1.0, 1000.0));
        break;
    }
    case kColour:
        // An invalid applied colour leaves the run's own colour in place.
        if (_appliedColor.isValid())
            format.setForeground(_appliedColor);
        break;
    default: break;
    }
    return format;
}

void QntContextTextEditor::typefaceAttributesForMatrix(int *traitMask, bool *underlined)
{
    // Only the bold cell is tested, so the three typeface cells are expected to exist together.
    // Storing happens only on the one-object path with saving on.
    int mask = 0;
    bool flag = false;
    const bool store =
        oneObjectPath()
        && UserDefaults::standardUserDefaults().boolForKey(QntContextTextEditorSaveTextProperties);
    if (_typefaceCells[kBoldCell]) {
        const bool bold = _typefaceCells[kBoldCell]->isChecked();
        const bool italic = _typefaceCells[kItalicCell]->isChecked();
        flag = _typefaceCells[kUnderlineCell]->isChecked();
        mask |= bold ? kBoldMask : kUnboldMask;
        mask |= italic ? kItalicMask : kUnitalicMask;
        if (store) {
            // The encodings are bold 2 or -1, italic 1 or -1, underline 1 or 0.
            // setupTextAttributesControls reads them back by comparing with 2, 1 and 1.
            storeDefault(QntContextTextEditorFontBold, qint64(bold ? 2 : -1));
            storeDefault(QntContextTextEditorFontItalic, qint64(italic ? 1 : -1));
            storeDefault(QntContextTextEditorFontUnderline, qint64(flag ? 1 : 0));
        }
    }
    *traitMask = mask;
    *underlined = flag;
}

void QntContextTextEditor::fontFamilyAction(const QString &fontName)
{
    // An empty name keeps the last chosen _fontName, so the previous family is applied again.
    _formattingAction = kFamily;
    if (!fontName.isEmpty())
        _fontName = fontName;
    if (oneObjectPath()) {
        changeAttributesOfTarget(QStringLiteral("Changing text attributes"), {});
        if (UserDefaults::standardUserDefaults().boolForKey(QntContextTextEditorSaveTextProperties))
            storeDefault(QntContextTextEditorFontFamily, _fontName);
        // Resetting to kNone keeps later conversions from reapplying this family.
        _formattingAction = kNone;
    } else {
        QFont font;
        // A "family-typeface" name is narrowed to its installed family, and an unknown name is
        // passed on as it is. Elements and connectors receive only the family. A table cell has
        // its block font set and its rich runs converted as well.
        const QString family = fontForName(_fontName, 0, &font) ? font.family() : _fontName;
        const auto convert = [this](const QTextCharFormat &f) { return convertAttributes(f); };
        applySeveral(objectsForSeveralPath(),
                     {[family](QntElement &e) { e.setTextFontFamily(family); },
                      [family, convert](VRTextBlock &b) {
                          QFont f = b.font();
                          f.setFamily(family);
                          b.setFont(f);
                          convertBlockText(b, convert);
                      },
                      [family](QntConnector &c) { c.setTextFontFamily(family); }},
                     currentDrawing() ? currentDrawing()->undoManager() : nullptr);
    }
    // The controls are read back afterwards, so the family button shows what the text now holds.
    updateTextAttributesControls();
}

void QntContextTextEditor::fontTypefaceAction()
{
    // On the one-object path convertAttributes reads the cells for each run.
    _formattingAction = kTypeface;
    if (oneObjectPath()) {
        changeAttributesOfTarget(QStringLiteral("Changing text attributes"), {});
        _formattingAction = kNone;
        return;
    }
    int mask = 0;
    bool underlined = false;
    // The mask is computed once here and captured for elements, connectors and cell block fonts.
    typefaceAttributesForMatrix(&mask, &underlined);
    const auto convert = [this](const QTextCharFormat &f) { return convertAttributes(f); };
    applySeveral(objectsForSeveralPath(),
                 {[mask, underlined](QntElement &e) { e.setTextFontTypeface(mask, underlined); },
                  [mask, underlined, convert](VRTextBlock &b) {
                      // The block's base font takes the traits. Its runs are converted separately
                      // because runs carry their own weight and slant.
                      b.setFont(VRTextBlock::fontWithTraits(b.font(), mask, underlined));
                      convertBlockText(b, convert);
                  },
                  [mask, underlined](QntConnector &c) { c.setTextFontTypeface(mask, underlined); }},
                 currentDrawing() ? currentDrawing()->undoManager() : nullptr);
}

void QntContextTextEditor::fontSizeMenuAction()
{
    // Does nothing until both the size menu and its button exist.
    if (_fontSizeMenu && _fontSizeMenuButton)
        MenuAdditions::popUpMenu(_fontSizeMenu, _fontSizeMenuButton, false);
}

void QntContextTextEditor::fontSizeTextFieldAction()
{
    bool ok = false;
    const double typed = QLocale().toDouble(_fontSizeTextField->text(), &ok);
    // Text that is not a number, NaN, infinity, zero and negatives are rejected, and the field
    // shows the text's size again.
    if (!ok || !std::isfinite(typed) || typed <= 0) {
        // Not a size: show the size of the text again.
        updateTextAttributesControls();
        return;
    }
    // Example: 2000 becomes 1000 and 0.5 becomes 1. The field is rewritten with this value because
    // convertAttributes reads its size from the field.
    const double size = std::clamp(typed, 1.0, 1000.0);
    _fontSizeTextField->setText(QLocale().toString(size, 'g', 6));
    // The action is set only after validation, so a rejected entry never converts anything.
    _formattingAction = kSize;
    if (oneObjectPath()) {
        changeAttributesOfTarget(QStringLiteral("Changing text attributes"), {});
        if (UserDefaults::standardUserDefaults().boolForKey(QntContextTextEditorSaveTextProperties))
            storeDefault(QntContextTextEditorFontSize, size);
        _formattingAction = kNone;
        return;
    }
    const auto convert = [this](const QTextCharFormat &f) { return convertAttributes(f); };
    applySeveral(objectsForSeveralPath(),
                 {[size](QntElement &e) { e.setTextFontSize(size); },
                  [size, convert](VRTextBlock &b) {
                      QFont f = b.font();
                      f.setPointSizeF(size);
                      b.setFont(f);
                      convertBlockText(b, convert);
                  },
                  [size](QntConnector &c) {
                      // Connectors take the size and are then told their text changed.
                      c.setFontSize(size);
                      c.textDidChange();
                  }},
                 currentDrawing() ? currentDrawing()->undoManager() : nullptr);
}

void QntContextTextEditor::colorMatrixAction(const QColor &colour)
{
    // An invalid colour is ignored entirely: no action is set and the button is left as it is.
    if (!colour.isValid())
        return;
    _formattingAction = kColour;
    // Kept in _appliedColor because convertAttributes reads the colour from there.
    _appliedColor = colour;
    updateSelectColorButton(colour);
    if (oneObjectPath()) {
        changeAttributesOfTarget(QStringLiteral("Changing text attributes"), {});
        _formattingAction = kNone;
        if (_attachedWindow)
            _attachedWindow->orderFront(true);
        return;
    }
    // Runs with a colour of their own take the new colour too, as in the one-object path;
    // otherwise text typed in such a run would keep its old colour.
    const auto convert = [this](const QTextCharFormat &f) { return convertAttributes(f); };
    applySeveral(objectsForSeveralPath(),
                 {[colour, convert](QntElement &e) {
                      e.setTextColor(colour);
                      // An element takes the colour for its whole text. If it has a text shape,
                      // that shape's rich runs are converted and written back too.
                      if (QntTextShape *text = e.text()) {
                          VRTextBlock block = text->textBlock();
                          convertBlockText(block, convert);
                          text->setTextBlock(block);
                      }
                  },
                  [colour, convert](VRTextBlock &b) {
                      b.setColour(colour);
                      convertBlockText(b, convert);
                  },
                  [colour, convert](QntConnector &c) {
                      c.setTextColour(colour);
                      VRTextBlock label = c.label();
                      convertBlockText(label, convert);
                      c.setLabel(label);
                      c.textDidChange();
                  }},
                 currentDrawing() ? currentDrawing()->undoManager() : nullptr);
}

void QntContextTextEditor::alignAction(int column)
{
    // The cells are updated before the value is checked, so an out-of-range column leaves every
    // alignment cell unchecked. Example: column 2 gives 1 (right) and checks only cell 2.
    const int value = alignmentOfColumn(column);
    for (int c = 0; c < 3; ++c)
        _alignCells[c]->setChecked(c == column && value >= 0);
    if (value < 0)
        return;
    if (oneObjectPath()) {
        QTextEdit *target = targetTextView();
        if (!target)
            return;
        const auto align = [target, value] {
            QTextCursor cursor = target->textCursor();
            // With no selection every paragraph is aligned. With a selection, only the paragraphs
            // it touches are.
            if (!cursor.hasSelection())
                cursor.select(QTextCursor::Document);
            // Merging sets only the alignment and keeps the paragraphs' other block properties.
            QTextBlockFormat format;
            format.setAlignment(VRTextBlock::qtAlignment(value));
            cursor.mergeBlockFormat(format);
            target->setAlignment(VRTextBlock::qtAlignment(value));
        };
        // Same routing as changeAttributesOfTarget: in the bar's own view the alignment becomes
        // one recorded step.
        if (_editorView && target == _editorView->textEditingView())
            _editorView->applyFormattingChange(QStringLiteral("Changing text attributes"), align);
        else
            align();
        // The stored value is the alignment number, not the column.
        if (UserDefaults::standardUserDefaults().boolForKey(QntContextTextEditorSaveTextProperties))
            storeDefault(QntContextTextEditorAlign, qint64(value));
        return;
    }
    applySeveral(objectsForSeveralPath(),
                 {[value](QntElement &e) { e.setTextAlign(value); },
                  [value](VRTextBlock &b) { b.setAlignment(value); },
                  [value](QntConnector &c) {
                      c.setTextAlign(value);
                      c.textDidChange();
                  }},
                 currentDrawing() ? currentDrawing()->undoManager() : nullptr);
}

void QntContextTextEditor::updateTextAttributesControls()
{
    // The flag stays set through the whole refresh. The function has no early return, so it is
    // always cleared at the end.
    _updating = true;
    // Only the one-object path has a text view to read; several objects read the one selected.
    QTextEdit *source = oneObjectPath() ? targetTextView() : nullptr;
    // Bold and italic stay unchecked when nothing supplies a font. In that case the size field and
    // the family button also keep their old text.
    for (QntButtonCell *cell : _typefaceCells)
        cell->setChecked(false);
    QFont font;
    bool hasFont = false;
    bool underline = false;
    QColor colour;
    // With nothing read, centre is shown.
    int alignment = 2;
    bool keepSize = false;
    if (source) {
        const QTextCursor cursor = source->textCursor();
        // A paragraph without an alignment of its own takes the text's.
        const QTextBlockFormat block = cursor.blockFormat();
        // Example: a paragraph with no alignment of its own, in a document whose default option
        // aligns right, shows Right.
        alignment =
            VRTextBlock::alignmentFromQt(block.hasProperty(QTextFormat::BlockAlignment)
                                             ? block.alignment()
                                             : source->document()->defaultTextOption().alignment());
        if (!source->document()->isEmpty()) {
            QTextCharFormat format;
            // A cursor reports the format of the character before its position, so position start
            // + 1 gives the first selected character. The upper bound keeps the position inside
            // the document, whose character count includes the final paragraph separator. Without
            // a selection, the format before the caret is shown.
            if (cursor.hasSelection() && cursor.selectionStart() > 0) {
                QTextCursor at(source->document());
                at.setPosition(std::min(cursor.selectionStart() + 1,
                                        source->document()->characterCount() - 1));
                format = at.charFormat();
            } else if (cursor.hasSelection()) {
                QTextCursor at(source->document());
                at.setPosition(1);
                format = at.charFormat();
            } else {
                format = cursor.charFormat();
            }
            // What the run does not set is the text's own font's.
            font = format.font().resolve(source->document()->defaultFont());
            hasFont = true;
            underline = format.fontUnderline();
            // A run without a foreground of its own shows the view's text colour.
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                colour = format.foreground().color();
            else
                colour = source->textColor();
            // A selection of the whole text with more than one size keeps the field.
            if (cursor.selectionStart() == 0
                && cursor.selectionEnd() >= source->document()->characterCount() - 1) {
                // Only read: this runs while the text view reports a change, when another
                // change to its text would be reported again and again.
                QTextCursor whole(source->document());
                whole.select(QTextCursor::Document);
                // -1 marks "no size seen yet". A run without its own size reports 0, so runs of 0
                // and 18 count as mixed. Example: runs at 12, 12 and 18 set keepSize, and the
                // field keeps what it shows.
                double first = -1;
                for (const Run &run : runsOf(whole)) {
                    const double s = run.format.fontPointSize();
                    if (first < 0)
                        first = s;
                    else if (s != first)
                        keepSize = true;
                }
            }
        }
    } else {
        // Without a single selected element or connector, nothing is read and hasFont stays false.
        VRDrawing *drawing = currentDrawing();
        auto *layer = drawing ? drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
        const VRObjectRef single = layer ? layer->singleSelection() : nullptr;
        if (single && single->isKindOf<QntElement>()) {
            if (QntTextShape *text = static_cast<QntElement *>(single.get())->text()) {
                font = text->font();
                colour = text->textColour();
                alignment = text->alignment();
                hasFont = true;
                underline = font.underline();
                // Runs carry their own font, size and colour: those at the first character.
                QTextDocument content;
                // The shape's content goes into a scratch document so that the first character's
                // run can be read at position 1. Its own underline and paragraph alignment replace
                // the shape's only when that run or paragraph sets them.
                QTextCursor(&content).insertFragment(text->textContent());
                if (!content.isEmpty()) {
                    QTextCursor first(&content);
                    first.setPosition(1);
                    const QTextCharFormat format = first.charFormat();
                    font = format.font().resolve(font);
                    underline = format.hasProperty(QTextFormat::FontUnderline)
                                    ? format.fontUnderline()
                                    : underline;
                    if (format.hasProperty(QTextFormat::ForegroundBrush))
                        colour = format.foreground().color();
                    const QTextBlockFormat block = first.blockFormat();
                    if (block.hasProperty(QTextFormat::BlockAlignment))
                        alignment = VRTextBlock::alignmentFromQt(block.alignment());
                }
            }
        } else if (single && single->isKindOf<QntConnector>()) {
            // Only the font is read for a connector. Its colour and alignment are not read, so the
            // button keeps its colour and centre is shown.
            auto *connector = static_cast<QntConnector *>(single.get());
            font = connector->font();
            hasFont = true;
            underline = font.underline();
        }
    }
    if (hasFont) {
        _typefaceCells[kBoldCell]->setChecked(font.bold());
        _typefaceCells[kItalicCell]->setChecked(font.italic());
        // Sizes are shown with up to six significant digits, for example 14 as "14" and 12.5 as
        // "12.5".
        if (!keepSize)
            _fontSizeTextField->setText(QLocale().toString(font.pointSizeF(), 'g', 6));
        _fontFamilyPopUpButton->setText(font.family());
    }
    _typefaceCells[kUnderlineCell]->setChecked(underline);
    // An alignment outside the known three leaves every alignment cell unchecked.
    const int column = columnOfAlignment(alignment);
    for (int c = 0; c < 3; ++c)
        _alignCells[c]->setChecked(c == column);
    // When no colour was read, the button keeps its previous colour.
    if (colour.isValid())
        updateSelectColorButton(colour);
    _updating = false;
}

void QntContextTextEditor::setupTextAttributesControls()
{
    // Without an editing view, the controls come only from the text or the selection, and the
    // saving checkbox is not touched.
    switchControlsForCustomNotation();
    for (QntButtonCell *cell : _alignCells)
        cell->setChecked(false);
    if (!_editorView) {
        updateTextAttributesControls();
        return;
    }
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const bool save = defaults.boolForKey(QntContextTextEditorSaveTextProperties);
    _saveTextPropertiesCheckbox->setChecked(save);
    QTextEdit *text = _editorView->textEditingView();
    // A text that already has content shows its own attributes. The saved properties are neither
    // used nor captured in that case.
    if (!text->document()->isEmpty()) {
        updateTextAttributesControls();
        blackBackgroundCheckboxAction();
        return;
    }
    // New text: its typing attributes come from the saved properties (or the built-in ones).
    // The stored values are kept as they are now, so that turning saving off can put them back.
    _savedFontName = defaults.stringForKey(QntContextTextEditorFontFamily);
    _savedFontSize = defaults.doubleForKey(QntContextTextEditorFontSize);
    _savedAlign = defaults.integerForKey(QntContextTextEditorAlign);
    _savedFontUnderline = defaults.integerForKey(QntContextTextEditorFontUnderline);
    _savedFontItalic = defaults.integerForKey(QntContextTextEditorFontItalic);
    _savedFontBold = defaults.integerForKey(QntContextTextEditorFontBold);
    _savedCaptured = true;

    // An object whose texts already have a font (a group element's members) writes a new text
    // in that font rather than in the saved or built-in one.
    QFont own;
    const bool hasOwn = newTextFont(&own);
    // The family is the object's own font first, then the saved name when saving is on and a name
    // was saved, then the built-in family. The size follows the same order: own size above 0
    // capped at 1000, then saved size above 0 capped, then 14. Example: with saving off and no own
    // font, new text is the built-in family at 14 points, centred, plain and black.
    const QString family = hasOwn                              ? own.family()
                           : save && !_savedFontName.isEmpty() ? _savedFontName
                                                               : QStringLiteral("Helvetica");
    const double size = hasOwn && own.pointSizeF() > 0 ? std::min(own.pointSizeF(), 1000.0)
                        : save && _savedFontSize > 0   ? std::min(_savedFontSize, 1000.0)
                                                       : 14.0;
    const qint64 align = save ? _savedAlign : 2;
    const bool underline = save && _savedFontUnderline == 1;
    // Any other stored value, including -1 or an absent key read as 0, means off.
    const bool bold = save && _savedFontBold == 2;
    const bool italic = save && _savedFontItalic == 1;
    _fontFamilyPopUpButton->setText(family);
    _fontSizeTextField->setText(QLocale().toString(size, 'g', 6));
    // Font choice: the object's font at the chosen size, else the installed font of that name,
    // else the view's font at that size.
    QFont font;
    if (hasOwn) {
        font = own;
        font.setPointSizeF(size);
    } else if (!fontForName(family, size, &font)) {
        font = text->font();
        font.setPointSizeF(size);
    }
    // OR-ing keeps a typeface that is bold or italic by itself. Underline is replaced outright.
    font.setBold(bold || font.bold());
    font.setItalic(italic || font.italic());
    font.setUnderline(underline);
    // The text view's signals stay blocked until the function returns, covering every format, font
    // and alignment change below.
    const QSignalBlocker blocker(text);
    QTextCharFormat format;
    format.setFont(font);
    // Black unless saving is on and the notation gives a valid text colour for the context
    // object's colour scheme.
    QColor colour = Qt::black;
    if (save) {
        VRDrawing *drawing = currentDrawing();
        const QntNotationRef notation = drawing ? drawing->currentNotation() : nullptr;
        if (notation && _contextObject) {
            const QColor schemeColour = notation->defaultColorText(_contextObject->colorSchemeId());
            if (schemeColour.isValid())
                colour = schemeColour;
        }
    }
    format.setForeground(colour);
    // The typing format is set for the first typed character, and the default font for any text
    // without a font of its own.
    text->setCurrentCharFormat(format);
    text->document()->setDefaultFont(font);
    // Aligns the empty paragraph the new text starts in.
    text->setAlignment(VRTextBlock::qtAlignment(int(align)));
    const int column = columnOfAlignment(int(align));
    for (int c = 0; c < 3; ++c)
        _alignCells[c]->setChecked(c == column);
    _typefaceCells[kBoldCell]->setChecked(bold);
    _typefaceCells[kItalicCell]->setChecked(italic);
    _typefaceCells[kUnderlineCell]->setChecked(underline);
    updateSelectColorButton(colour);
    // The black background follows its own default whether or not saving is on. The action then
    // applies it to the view.
    _blackBackgroundCheckbox->setChecked(
        defaults.boolForKey(kQntContextTextEditorEnableBlackBackground));
    blackBackgroundCheckboxAction();
}

void QntContextTextEditor::saveTextPropertiesCheckboxAction()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Turning saving on stores the current control values at once. The size is stored only if the
    // field parses above 0, and then clamped to 1..1000.
    if (_saveTextPropertiesCheckbox->isChecked()) {
        defaults.setBool(true, QntContextTextEditorSaveTextProperties);
        defaults.setObject(_fontFamilyPopUpButton->text(), QntContextTextEditorFontFamily);
        bool ok = false;
        const double size = QLocale().toDouble(_fontSizeTextField->text(), &ok);
        if (ok && size > 0)
            defaults.setObject(std::clamp(size, 1.0, 1000.0), QntContextTextEditorFontSize);
        defaults.setObject(qint64(_typefaceCells[kBoldCell]->isChecked() ? 2 : -1),
                           QntContextTextEditorFontBold);
        defaults.setObject(qint64(_typefaceCells[kItalicCell]->isChecked() ? 1 : -1),
                           QntContextTextEditorFontItalic);
        defaults.setObject(qint64(_typefaceCells[kUnderlineCell]->isChecked() ? 1 : 0),
                           QntContextTextEditorFontUnderline);
        // The checked cell's alignment number is stored, for example column 1 as 2. With no cell
        // checked, nothing is stored for alignment.
        for (int c = 0; c < 3; ++c) {
            if (_alignCells[c]->isChecked())
                defaults.setObject(qint64(alignmentOfColumn(c)), QntContextTextEditorAlign);
        }
    } else {
        // Turning saving off puts back the values captured when the bar opened on an empty text,
        // which overwrites what actions stored since. If nothing was captured, the stored values
        // stay as they were last written.
        defaults.setBool(false, QntContextTextEditorSaveTextProperties);
        // Only values that were really read back are written back.
        if (_savedCaptured) {
            defaults.setObject(_savedFontBold, QntContextTextEditorFontBold);
            defaults.setObject(_savedFontItalic, QntContextTextEditorFontItalic);
            defaults.setObject(_savedFontUnderline, QntContextTextEditorFontUnderline);
            if (_savedFontSize > 0)
                defaults.setObject(_savedFontSize, QntContextTextEditorFontSize);
            defaults.setObject(_savedAlign, QntContextTextEditorAlign);
            if (!_savedFontName.isEmpty())
                defaults.setObject(_savedFontName, QntContextTextEditorFontFamily);
        }
    }
    // One synchronize covers either branch.
    defaults.synchronize();
}
