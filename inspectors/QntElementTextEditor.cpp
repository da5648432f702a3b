/*
 * Builds and drives the element text bar: the base class's text controls plus rows for the width
 * of free texts, automatic sizing, text rotation, top/bottom and left/right paddings, and a second
 * notes view. setupTextAttributesControls reads the context element into every control with
 * `_updating` raised, so the value-changed signals this fires are ignored by the action slots.
 * Each action slot writes to every object selected for the current target, not just the context
 * element. `_paddingMode` is shared by all padding code: 0 shows stored fractions as per cent
 * (scale 100), anything else shows the value as is. OK and Cancel both end editing on the context
 * element and the edited object, close the windows and clear the member highlight.
 */
#include "inspectors/QntElementTextEditor.h"

#include "inspectors/AXScreen.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntContextMenu.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntEscapedView.h"
#include "inspectors/QntTextFieldCell.h"
#include "inspectors/RoundedView.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/base/VRNumberFormat.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntImageShape.h"
#include "framework/model/QntText.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/view/VRDrawingView.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/QntContextTextEditorView.h"
#include "platform/TextView.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Padding fields show their values at two decimals and without digit grouping.
QString twoDigits(double value)
{
    return vrFormattedNumber(value, 2, VRDigitGrouping::None);
}
} // namespace

QntElementTextEditor::QntElementTextEditor(QObject *parent)
    : QntContextTextEditor(QStringLiteral("QntElementTextEditor"), parent)
{
    // buildView returns the first free grid row; every row below is added after it, `row++` moving
    // to the next.
    int row = buildView(QStringLiteral("QntElementFontSizeMenu"));
    auto *grid = static_cast<QGridLayout *>(_view->layout());
    QWidget *view = _view;
    // Every slider and number field is parented to the base class's view.
    const auto slider = [view](const QString &name, double min, double max) {
        return QntDoubleSlider::create(view, name, min, max);
    };
    const auto field = [view](const QString &name) {
        return QntTextFieldCell::numberField(view, name);
    };

    widthView_ = new QWidget(view);
    widthView_->setObjectName(QStringLiteral("widthView"));
    auto *widthRow = new QHBoxLayout(widthView_);
    widthRow->setContentsMargins(0, 0, 0, 0);
    widthRow->addWidget(new QLabel(tr("Width"), widthView_));
    // The range 0 to 1000 is only a start; setupTextAttributesControls sets the maximum to the
    // drawing's width.
    widthSlider_ = slider(QStringLiteral("widthSlider"), 0, 1000);
    widthSlider_->setParent(widthView_);
    widthRow->addWidget(widthSlider_, 1);
    // The width row spans all four grid columns, like the sizing and button rows.
    grid->addWidget(widthView_, row++, 0, 1, 4);
    connect(widthSlider_, &QntDoubleSlider::doubleValueChanged, this,
            [this] { widthSliderAction(); });

    auto *sizing = new QHBoxLayout;
    autosizeCheckbox_ = new QCheckBox(tr("Automatic size"), view);
    autosizeCheckbox_->setObjectName(QStringLiteral("autosizeCheckbox"));
    keepFixedWidthCheckbox_ = new QCheckBox(tr("Keep width"), view);
    keepFixedWidthCheckbox_->setObjectName(QStringLiteral("keepFixedWidthCheckbox"));
    // Connected to clicked rather than toggled, so the setChecked calls in
    // setupTextAttributesControls and widthSliderAction do not run these actions.
    connect(autosizeCheckbox_, &QCheckBox::clicked, this, [this] { autosizeCheckboxAction(); });
    connect(keepFixedWidthCheckbox_, &QCheckBox::clicked, this,
            [this] { keepFixedWidthCheckboxAction(); });
    _textRotateLabel = new QLabel(tr("Rotate"), view);
    _textRotateSlider = slider(QStringLiteral("textRotateSlider"), -180, 180);
    connect(_textRotateSlider, &QntDoubleSlider::doubleValueChanged, this,
            [this] { textRotateAction(); });
    sizing->addWidget(autosizeCheckbox_);
    sizing->addWidget(keepFixedWidthCheckbox_);
    sizing->addStretch(1);
    sizing->addWidget(_textRotateLabel);
    sizing->addWidget(_textRotateSlider);
    grid->addLayout(sizing, row++, 0, 1, 4);

    // In fraction mode 0.4 caps a padding at 40 % of the size; setupTextPaddingsControls sets
    // other maxima for tables in point mode.
    _topBottomPaddingSlider = slider(QStringLiteral("topBottomPaddingSlider"), 0, 0.4);
    _topBottomPaddingTextbox = field(QStringLiteral("topBottomPaddingTextbox"));
    _topBottomPaddingTextboxLabel = new QLabel(QStringLiteral("%"), view);
    grid->addWidget(new QLabel(tr("Top and bottom padding"), view), row, 0);
    grid->addWidget(_topBottomPaddingSlider, row, 1);
    grid->addWidget(_topBottomPaddingTextbox, row, 2);
    grid->addWidget(_topBottomPaddingTextboxLabel, row++, 3);
    _leftRightPaddingSlider = slider(QStringLiteral("leftRightPaddingSlider"), 0, 0.4);
    _leftRightPaddingTextbox = field(QStringLiteral("leftRightPaddingTextbox"));
    _leftRightPaddingTextboxLabel = new QLabel(QStringLiteral("%"), view);
    grid->addWidget(new QLabel(tr("Left and right padding"), view), row, 0);
    grid->addWidget(_leftRightPaddingSlider, row, 1);
    grid->addWidget(_leftRightPaddingTextbox, row, 2);
    grid->addWidget(_leftRightPaddingTextboxLabel, row++, 3);
    connect(_topBottomPaddingSlider, &QntDoubleSlider::doubleValueChanged, this,
            [this] { elementTopBottomPaddingSliderAction(); });
    connect(_leftRightPaddingSlider, &QntDoubleSlider::doubleValueChanged, this,
            [this] { elementLeftRightPaddingSliderAction(); });
    // The padding fields act on Return only; editing the text alone changes nothing.
    connect(_topBottomPaddingTextbox, &QLineEdit::returnPressed, this,
            [this] { elementTopBottomPaddingTextboxAction(); });
    connect(_leftRightPaddingTextbox, &QLineEdit::returnPressed, this,
            [this] { elementLeftRightPaddingTextboxAction(); });

    // The notes view is built here and stays hidden until the Notes button slides to it.
    buildNotesView();

    auto *buttons = new QHBoxLayout;
    auto *notes = new QntButtonWhiteCell(view);
    notes->setObjectName(QStringLiteral("notesButton"));
    notes->setText(tr("Notes"));
    notes->setBordered(true);
    notes->setFixedSize(70, 22);
    notes->setToolTip(tr("Notes of the element"));
    connect(notes, &QAbstractButton::clicked, this, [this] { slideToView2Action(); });
    buttons->addWidget(notes);
    buttons->addStretch(1);
    addCancelAndOk(
        buttons, [this] { cancelAction(); }, [this] { okAction(); });
    grid->addLayout(buttons, row++, 0, 1, 4);

    // Re-reads the padding controls when the context object's text cell reports a change, but only
    // while the bar's window is attached and not while the bar itself is filling its controls. The
    // token is kept so the destructor can drop the observer.
    m_editorObservers.push_back(NotificationCenter::defaultCenter().addObserver(
        kQntTextCellChangedNotification, nullptr, [this](const Notification &n) {
            if (_attachedWindow && !_updating && _contextObject && n.object == _contextObject.get())
                setupTextPaddingsControls();
        }));
}

void QntElementTextEditor::buildNotesView()
{
    // The second view: the element's notes on a dark backdrop, slid in over the text controls.
    auto *view2 = new QntEscapedView;
    view2->setObjectName(QStringLiteral("notesView"));
    view2->setStyleSheet(QStringLiteral("QLabel { color: white; }"
                                        "QTextEdit { background: white; color: black; }"));
    auto *outer = new QVBoxLayout(view2);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = new RoundedView(view2);
    outer->addWidget(backdrop);
    auto *column = new QVBoxLayout(backdrop);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    column->addWidget(new QLabel(tr("Notes"), backdrop));
    _notesTextField = new TextView(backdrop);
    _notesTextField->setObjectName(QStringLiteral("notesTextField"));
    // Notes are plain text, and Tab moves the focus instead of inserting a tab character.
    _notesTextField->setAcceptRichText(false);
    _notesTextField->setTabChangesFocus(true);
    column->addWidget(_notesTextField, 1);
    // As on the text controls, the keys of the notes view are its text's.
    view2->setFocusProxy(_notesTextField);
    auto *back = new QntButtonWhiteCell(backdrop);
    back->setObjectName(QStringLiteral("notesBackButton"));
    back->setText(tr("Back"));
    back->setBordered(true);
    back->setFixedSize(70, 22);
    back->setToolTip(tr("Back to the text controls"));
    connect(back, &QAbstractButton::clicked, this, [this] { slideToView1Action(); });
    column->addWidget(back, 0, Qt::AlignLeft);
    view2->hide();
    _view2 = view2;
}

QntElementTextEditor::~QntElementTextEditor()
{
    // The observer callback captures `this`; its token is dropped here while the editor is still
    // whole.
    m_editorObservers.clear();
}

VRObjectRef QntElementTextEditor::contextObject() const
{
    // Anything that is not a QntElement counts as no context object, which is what makes the
    // static cast in contextElement sound.
    return _contextObject && _contextObject->isKindOf<QntElement>() ? _contextObject
                                                                    : VRObjectRef();
}

std::shared_ptr<QntElement> QntElementTextEditor::contextElement() const
{
    const VRObjectRef object = contextObject();
    return object ? std::static_pointer_cast<QntElement>(object) : nullptr;
}

QFont QntElementTextEditor::contextObjectFont() const
{
    const auto element = contextElement();
    return element && element->text() ? element->text()->font() : QFont();
}

bool QntElementTextEditor::newTextFont(QFont *font) const
{
    // A group element writes its own text in the font its members' texts are drawn in.
    VRObjectRef edited = _editorView ? _editorView->editedObject() : nullptr;
    // Falls back to the context object when nothing is edited in place or the edited object is no
    // element.
    if (!edited || !edited->isKindOf<QntElement>())
        edited = contextObject();
    if (!edited || !edited->isKindOf<QntElement>())
        return false;
    const auto &element = static_cast<const QntElement &>(*edited);
    const QList<std::shared_ptr<QntElement>> members = element.allElements();
    // An element whose allElements list is empty gives no font, even when it has a text of its
    // own.
    if (members.isEmpty())
        return false;
    // The element's own text wins; otherwise the first member with a text, in allElements order,
    // supplies the font.
    if (element.text()) {
        *font = element.text()->font();
        return true;
    }
    for (const std::shared_ptr<QntElement> &member : members) {
        if (member->text()) {
            *font = member->text()->font();
            return true;
        }
    }
    return false;
}

QPointF QntElementTextEditor::menuPosition()
{
    // Anchored at the parent inspector's context-menu point on screen, or the origin without a
    // parent inspector.
    const QPointF p =
        _parentModeInspector ? _parentModeInspector->contextMenuPositionOnScreen() : QPointF();
    // The arrow defaults to the right; only a bar that would overflow the screen's right edge at
    // `p` switches to below or above.
    setArrowPosition(AXAttachedWindow::kRight);
    const double width = _view ? _view->sizeHint().width() : 0;
    const double height = _view ? _view->sizeHint().height() : 0;
    const QRectF screen = AXScreen::frameForPoint(p);
    // Example: p = (900, 500), bar 300 wide and 300 high, screen right 1000 and top 0, element 80
    // high; 900 + 300 > 1000, and 500 − 40 − 300 = 160 > 0, so the arrow goes below.
    if (!screen.isEmpty() && p.x() + width > screen.right()) {
        const auto element = contextElement();
        const double half = element ? element->bounds().height() * 0.5 : 0.0;
        // y-up: room below the element.
        setArrowPosition(p.y() - half - height > screen.top() ? AXAttachedWindow::kBelow
                                                              : AXAttachedWindow::kAbove);
    }
    return p;
}

QString QntElementTextEditor::attachedWindowName() const
{
    return QStringLiteral("elementTextEditorWindow");
}

void QntElementTextEditor::setupTextAttributesControls()
{
    // The base class fills the shared text controls first; `_updating` then keeps the set*Value
    // calls below from writing back into the selection.
    QntContextTextEditor::setupTextAttributesControls();
    _updating = true;
    const auto element = contextElement();
    // Free texts show the width row in place of the rotation controls; every other element shows
    // rotation instead.
    const bool text = element && element->isKindOf<QntText>();
    widthView_->setVisible(text);
    _textRotateLabel->setVisible(!text);
    _textRotateSlider->setVisible(!text);
    VRDrawing *drawing = element ? element->drawing() : nullptr;
    widthSlider_->setMinValue(0);
    // Without a drawing the slider keeps a maximum of 1000.
    widthSlider_->setMaxValue(drawing ? drawing->drawingSize().width() : 1000.0);
    widthSlider_->setDoubleValue(element ? element->size().width() : 0.0);
    const bool table = element && element->isKindOf<QntElementTable>();
    _textRotateLabel->setEnabled(!table);
    _textRotateSlider->setEnabled(!table);
    autosizeCheckbox_->setChecked(element && element->autoSize());
    // Automatic sizing can be switched only when the QntShapeAutosizeKey user default is on.
    autosizeCheckbox_->setEnabled(
        UserDefaults::standardUserDefaults().boolForKey(QntShapeAutosizeKey));
    keepFixedWidthCheckbox_->setChecked(element && element->keepFixedWidth());
    // Keep width is enabled only for an element that sizes itself automatically.
    keepFixedWidthCheckbox_->setEnabled(element && element->autoSize());
    setupTextPaddingsControls();
    _textRotateSlider->setDoubleValue(element && element->text() ? element->text()->textAngle()
                                                                 : 0.0);
    _notesTextField->setPlainText(element ? element->stringForKey(QStringLiteral("Notes"))
                                          : QString());
    if (_attachedWindow)
        _attachedWindow->redisplayLater();
    _updating = false;
}

void QntElementTextEditor::setupTextPaddingsControls()
{
    const auto element = contextElement();
    // Saves and restores `_updating`, because this is called both inside
    // setupTextAttributesControls, where it is already raised, and from the text cell observer,
    // where it is not.
    const bool wasUpdating = _updating;
    _updating = true;
    const QString unit = _paddingMode == 0 ? QStringLiteral("%") : QStringLiteral("pt");
    _topBottomPaddingTextboxLabel->setText(unit);
    _leftRightPaddingTextboxLabel->setText(unit);
    if (element && element->isKindOf<QntElementTable>()) {
        auto *table = static_cast<QntElementTable *>(element.get());
        QntTextCell *cell = table->activeTextCell();
        // Tables keep cell paddings in points. Fraction mode divides them by the active cell's
        // size, and without an active cell the size 1×1 leaves the number unchanged. Example: 20
        // pt on a 200 pt wide cell gives 0.1, shown as 10 %.
        const QSizeF size = cell ? cell->size() : QSizeF(1, 1);
        if (_paddingMode == 0) {
            _leftRightPaddingSlider->setMaxValue(0.4);
            _topBottomPaddingSlider->setMaxValue(0.4);
            _leftRightPaddingSlider->setDoubleValue(
                size.width() > 0 ? table->cellPaddingLeftRight() / size.width() : 0);
            _topBottomPaddingSlider->setDoubleValue(
                size.height() > 0 ? table->cellPaddingTopBottom() / size.height() : 0);
        } else {
            // In point mode the maximum is 40 % of the cell's side, at least 1 pt: a 50 pt high
            // cell allows up to 20 pt.
            _leftRightPaddingSlider->setMaxValue(std::max(1.0, size.width() * 0.4));
            _topBottomPaddingSlider->setMaxValue(std::max(1.0, size.height() * 0.4));
            _leftRightPaddingSlider->setDoubleValue(table->cellPaddingLeftRight());
            _topBottomPaddingSlider->setDoubleValue(table->cellPaddingTopBottom());
        }
    } else {
        // Elements other than tables set their stored paddings directly, with the slider capped at
        // 0.4 in either mode.
        _leftRightPaddingSlider->setMaxValue(0.4);
        _topBottomPaddingSlider->setMaxValue(0.4);
        _leftRightPaddingSlider->setDoubleValue(element ? element->paddingLeftRight() : 0.0);
        _topBottomPaddingSlider->setDoubleValue(element ? element->paddingTopBottom() : 0.0);
    }
    showPadding(_leftRightPaddingSlider, _leftRightPaddingTextbox);
    showPadding(_topBottomPaddingSlider, _topBottomPaddingTextbox);
    _updating = wasUpdating;
}

void QntElementTextEditor::showPadding(QntDoubleSlider *slider, QntTextFieldCell *box) const
{
    // The field shows the slider value times the mode's scale: 0.125 in mode 0 becomes 12.5 at two
    // decimals.
    box->setText(twoDigits(slider->doubleValue() * paddingScale()));
}

void QntElementTextEditor::applyPadding(double padding, bool topBottom)
{
    // NaN, infinite and negative paddings are ignored before any object is touched.
    if (!std::isfinite(padding) || padding < 0)
        return;
    // Applies to every object selected for the current target, not only the context element.
    for (const VRObjectRef &object : selectedObjectForCurrentTarget()) {
        if (!object)
            continue;
        if (object->isKindOf<QntElementTable>()) {
            auto *table = static_cast<QntElementTable *>(object.get());
            // The table keeps its cell paddings in points; a fraction is of the active cell.
            double points = padding;
            // In fraction mode the value becomes points of the active cell's side: 0.1 on a 30 pt
            // high cell is 3 pt top and bottom.
            if (_paddingMode == 0) {
                QntTextCell *cell = table->activeTextCell();
                const QSizeF size = cell ? cell->size() : QSizeF();
                points = padding * (topBottom ? size.height() : size.width());
            }
            if (topBottom)
                table->setCellPaddingTopBottom(points, false);
            else
                table->setCellPaddingLeftRight(points, false);
        } else if (isMemberOfElements(*object) || object->isMemberOf<QntText>()
                   || object->isMemberOf<QntImageShape>()) {
            auto *element = static_cast<QntElement *>(object.get());
            if (topBottom)
                element->setPaddingTopBottom(padding);
            else
                element->setPaddingLeftRight(padding);
        }
        object->notifyVisualChange();
    }
}

void QntElementTextEditor::elementSetTopBottomPadding(double padding)
{
    applyPadding(padding, true);
}

void QntElementTextEditor::elementSetLeftRightPadding(double padding)
{
    applyPadding(padding, false);
}

void QntElementTextEditor::elementTopBottomPaddingSliderAction()
{
    // Ignores slider changes made by setupTextPaddingsControls while it fills the controls.
    if (_updating)
        return;
    elementSetTopBottomPadding(_topBottomPaddingSlider->doubleValue());
    // The field follows the slider, in the mode's units.
    showPadding(_topBottomPaddingSlider, _topBottomPaddingTextbox);
}

void QntElementTextEditor::elementLeftRightPaddingSliderAction()
{
    if (_updating)
        return;
    elementSetLeftRightPadding(_leftRightPaddingSlider->doubleValue());
    showPadding(_leftRightPaddingSlider, _leftRightPaddingTextbox);
}

namespace {
// The typed padding in the slider's units, clamped to its range; nothing for a non-number.
std::optional<double> typedPadding(QntTextFieldCell *box, QntDoubleSlider *slider, double scale)
{
    bool ok = false;
    // The text is read in the current locale after trimming spaces.
    const double typed = QLocale().toDouble(box->text().trimmed(), &ok);
    if (!ok || !std::isfinite(typed))
        return std::nullopt;
    // Example in mode 0: "12.5" gives 0.125; "60" gives 0.6, which is clamped to the slider's
    // maximum of 0.4.
    return std::clamp(typed / scale, slider->minValue(), slider->maxValue());
}
} // namespace

void QntElementTextEditor::elementTopBottomPaddingTextboxAction()
{
    const auto value =
        typedPadding(_topBottomPaddingTextbox, _topBottomPaddingSlider, paddingScale());
    // A text that is not a number changes nothing, and the field then reverts to the slider's
    // value.
    if (value) {
        elementSetTopBottomPadding(*value);
        _topBottomPaddingSlider->setDoubleValue(*value);
    }
    showPadding(_topBottomPaddingSlider, _topBottomPaddingTextbox);
}

void QntElementTextEditor::elementLeftRightPaddingTextboxAction()
{
    const auto value =
        typedPadding(_leftRightPaddingTextbox, _leftRightPaddingSlider, paddingScale());
    if (value) {
        elementSetLeftRightPadding(*value);
        _leftRightPaddingSlider->setDoubleValue(*value);
    }
    showPadding(_leftRightPaddingSlider, _leftRightPaddingTextbox);
}

void QntElementTextEditor::widthSliderAction()
{
    if (_updating)
        return;
    const auto element = contextElement();
    // Only free texts have a width row; other elements ignore the slider.
    if (!element || !element->isKindOf<QntText>())
        return;
    const double width = widthSlider_->doubleValue();
    // Written as `!(width > 0)` so that zero, negative and NaN widths are all rejected.
    if (!(width > 0))
        return;
    // The box keeps its height, and the text's fixed width takes the same value so the text wraps
    // at the new edge.
    element->setSize(QSizeF(width, element->size().height()));
    if (element->text())
        element->text()->setFixedWidth(width);
    element->setResizedByUser(true);
    // Only the box is unchecked: setChecked emits no clicked signal, so autosizeCheckboxAction
    // does not run here.
    autosizeCheckbox_->setChecked(false);
    element->notifyVisualChange();
}

void QntElementTextEditor::autosizeCheckboxAction()
{
    const bool on = autosizeCheckbox_->isChecked();
    for (const VRObjectRef &object : selectedObjectForCurrentTarget()) {
        if (!object || !object->isKindOf<QntElement>())
            continue;
        auto *element = static_cast<QntElement *>(object.get());
        // A free text first takes the slider's width as its fixed width, before its automatic
        // sizing is switched.
        if (element->isKindOf<QntText>() && element->text())
            element->text()->setFixedWidth(widthSlider_->doubleValue());
        element->setAutoSize(on);
        element->notifyVisualChange();
    }
    // Keep width only makes sense with automatic sizing, so its box follows this one.
    keepFixedWidthCheckbox_->setEnabled(on);
}

void QntElementTextEditor::keepFixedWidthCheckboxAction()
{
    for (const VRObjectRef &object : selectedObjectForCurrentTarget()) {
        // Each selected element takes the box's state; objects that are not elements are skipped.
        if (object && object->isKindOf<QntElement>())
            static_cast<QntElement *>(object.get())
                ->setKeepFixedWidth(keepFixedWidthCheckbox_->isChecked());
    }
}

void QntElementTextEditor::textRotateAction()
{
    if (_updating)
        return;
    for (const VRObjectRef &object : selectedObjectForCurrentTarget()) {
        if (!object || !object->isKindOf<QntElement>())
            continue;
        auto *element = static_cast<QntElement *>(object.get());
        // Tables are skipped, matching the rotation controls being disabled for them.
        if (element->isKindOf<QntElementTable>())
            continue;
        // addTextShape comes first so that text() is there to be dereferenced on the next line.
        element->addTextShape();
        element->text()->setTextAngle(_textRotateSlider->doubleValue());
        element->notifyVisualChange();
    }
}

void QntElementTextEditor::okAction()
{
    // The object edited in place is read before any editing ends.
    const VRObjectRef edited = _editorView ? _editorView->editedObject() : nullptr;
    if (const auto element = contextElement()) {
        const QString notes = _notesTextField->toPlainText();
        // Notes are written only when the text differs from what the element already holds.
        if (notes != element->stringForKey(QStringLiteral("Notes")))
            element->setNotes(notes);
        element->endEditingInContextEditor(true);
    }
    // The object edited in place, such as a highlighted member, ends its own editing as well,
    // keeping its changes.
    if (edited)
        edited->endEditingInContextEditor(true);
    saveTextPropertiesCheckboxAction();
    // The context object's double-click count goes back to 0 once the bar is confirmed.
    if (_contextObject)
        _contextObject->setDblClickCount(0);
    closeAttachedWindows();
    endMemberHighlight();
    contextMenuDidClose();
}

void QntElementTextEditor::cancelAction()
{
    // Cancel leaves the notes alone, so anything typed in the notes view is dropped.
    const VRObjectRef edited = _editorView ? _editorView->editedObject() : nullptr;
    if (const auto element = contextElement())
        element->endEditingInContextEditor(false);
    if (edited)
        edited->endEditingInContextEditor(false);
    closeAttachedWindows();
    endMemberHighlight();
    contextMenuDidClose();
}

void QntElementTextEditor::endMemberHighlight()
{
    // The member of a group element that a double-click highlighted for editing is done with
    // once the bar closes.
    VRDrawingDocument *document = currentDocument();
    // Without a current document or a main view there is no highlight to clear.
    if (VRDrawingView *view = document ? document->mainView() : nullptr)
        view->setHighlightedObject(nullptr);
}
