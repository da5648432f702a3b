// QntElementModeInspector: the element text bar, and the rotation and padding modes.
#include "inspectors/QntElementModeInspector.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntElementTextEditor.h"
#include "inspectors/QntTextFieldCell.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/view/QntContextTextEditorView.h"
#include "framework/view/VRDrawingView.h"

#include <QGridLayout>
#include <QLabel>
#include <QTextEdit>

#include <cmath>

namespace {
// The object whose text the bar edits: a table edits its active cell.
VRObjectRef editedTextObject(const std::shared_ptr<QntElement> &element)
{
    // A table with an active text cell hands back that cell, so the bar edits the cell's text. A
    // table with no active cell, any other element, and a null element all fall through and come
    // back unchanged.
    if (element && element->isKindOf<QntElementTable>()) {
        auto *table = static_cast<QntElementTable *>(element.get());
        if (QntTextCell *cell = table->activeTextCell())
            return cell->shared_from_this();
    }
    // The result is null only when element is null. Callers such as openElementTextEditor return
    // on a null context element before calling here.
    return element;
}
} // namespace

// Opens the text bar for the context element. It does nothing if there is no element or if the
// main view already has an inline editor open.
void QntElementModeInspector::openElementTextEditor()
{
    const std::shared_ptr<QntElement> element = contextElement();
    if (!element)
        return;
    VRDrawingDocument *document = currentDocument();
    VRDrawingView *view = document ? document->mainView() : nullptr;
    if (view && view->inlineEditor())
        return;
    // An editor is reused only while it still has its attached window. Otherwise any old editor
    // closes its windows and is released through deleteLater, and a new one is created with this
    // inspector as parent.
    if (!mElementTextEditor || !mElementTextEditor->attachedWindow()) {
        if (mElementTextEditor) {
            mElementTextEditor->closeAttachedWindows();
            mElementTextEditor->deleteLater();
        }
        mElementTextEditor = new QntElementTextEditor(this);
    }
    // The bar opens in padding mode 0. setPaddingMode also forwards the mode to mElementTextEditor
    // and to _tableTextEditor when they exist.
    setPaddingMode(0);
    mElementTextEditor->setPaddingMode(0);
    mElementTextEditor->setParentModeInspector(this);
    // Editing starts on the object from editedTextObject, so for a table it is the active cell.
    // Showing the editor is still keyed on the element itself.
    const VRObjectRef edited = editedTextObject(element);
    edited->startEditingInContextEditorWithView(mElementTextEditor->editorView());
    // The inspector's own attached window closes only after editing has started in the editor
    // view, and before the bar is shown.
    closeAttachedWindow();
    mElementTextEditor->showEditorForSelection({element});
    mElementTextEditor->setupTextAttributesControls();
    mElementTextEditor->focusOpenedWindow(this, tr("Type the text; OK (Ctrl+Return) keeps it, "
                                                   "Cancel (Escape) discards every change."));
}

// Keeps the typed text and then ends context editing on the context element, passing true.
void QntElementModeInspector::closeAttachedTextEditorWindow()
{
    if (mElementTextEditor)
        mElementTextEditor->closeKeepingText();
    if (const std::shared_ptr<QntElement> element = contextElement())
        element->endEditingInContextEditor(true);
}

// Runs only while the text bar's window is open. It moves editing in the same editor view to the
// newly highlighted member of a group.
void QntElementModeInspector::highlightElementInGroupChanged(const Notification &notification)
{
    if (!mElementTextEditor || !mElementTextEditor->attachedWindow())
        return;
    const VRObjectRef highlighted = notifiedObject(notification);
    if (!highlighted || !highlighted->isKindOf<QntElement>())
        return;
    QntContextTextEditorView *editorView = mElementTextEditor->editorView();
    const VRObjectRef edited = editorView->editedObject();
    // Highlighting the member already being edited changes nothing, so its edit session is not
    // restarted.
    if (edited == highlighted)
        return;
    // The previous member ends editing with true before the new one starts, so only one object is
    // being edited in the view at a time.
    if (edited)
        edited->endEditingInContextEditor(true);
    highlighted->startEditingInContextEditorWithView(editorView);
    // The attribute controls are rebuilt so they show the new member's text attributes and not the
    // old one's.
    mElementTextEditor->setupTextAttributesControls();
    // The double-click that moved the highlight made the drawing's window the active one: the
    // bar takes the keyboard back, so the typing goes to the member and not to the tool keys.
    mElementTextEditor->attachedWindow()->orderFront(true);
    QTextEdit *text = editorView->textEditingView();
    text->setFocus(Qt::ActiveWindowFocusReason);
    // Selecting existing text means the first keystroke replaces the member's text. An empty
    // document is left as it is.
    if (!text->document()->isEmpty())
        text->selectAll();
}

// Closes the bar only if it is open; otherwise the notification is ignored.
void QntElementModeInspector::noHighlightElementInGroup(const Notification &)
{
    if (mElementTextEditor && mElementTextEditor->attachedWindow())
        closeAttachedTextEditorWindow();
}

void QntElementModeInspector::openTextEditor(const Notification &notification)
{
    // With no object in the notification, the active layer's single selection is used. If there is
    // no layer or no single selection, nothing opens.
    VRObjectRef object = notifiedObject(notification);
    if (!object) {
        VRObjectDrawingLayer *layer = activeObjectLayer();
        object = layer ? layer->singleSelection() : nullptr;
    }
    if (!object)
        return;
    // A cell double-clicked in a table edits the table with that cell active.
    if (object->isKindOf<QntTextCell>()) {
        if (QntElementTable *table = static_cast<QntTextCell *>(object.get())->owner())
            object = table->shared_from_this();
    }
    // Only elements can be edited here. A cell without an owning table stays a QntTextCell and is
    // rejected.
    if (!object->isKindOf<QntElement>())
        return;
    // setContextObject must run before openElementTextEditor, which reads contextElement() to
    // decide what to edit.
    closeAttachedWindows();
    setContextObject(object);
    menuPosition();
    openElementTextEditor();
}

void QntElementModeInspector::elementTableTextCellSelectionChanged(const Notification &notification)
{
    // Cells the toolbars pick themselves ("Apply to all cells") leave the open toolbar alone.
    if (!_attachedWindow || !canShowAttachedWindow() || m_selectingAllCells)
        return;
    // After the open windows close, the content is shown again for the table named in the
    // notification. With no table, they just stay closed.
    const VRObjectRef table = notifiedObject(notification);
    closeAttachedWindows();
    if (table)
        redisplayContentForSelection({table});
}

void QntElementModeInspector::setPaddingMode(int mode)
{
    // Mode 1 makes updatePaddingControlsForElement size the padding sliders to the element or
    // cell. Any other mode caps them at 1.0.
    _paddingMode = mode;
    if (mElementTextEditor)
        mElementTextEditor->setPaddingMode(mode);
    if (_tableTextEditor)
        _tableTextEditor->setPaddingMode(mode);
}

void QntElementModeInspector::setAngleValue(double degrees)
{
    // NaN or infinite input is dropped before it can reach any object's angle.
    if (!std::isfinite(degrees))
        return;
    // Degrees become radians for setAngle, for example 90 gives about 1.5708.
    const double radians = degrees * 0.017453292519943295;
    for (const VRObjectRef &object : selectedObjectForCurrentTarget()) {
        // Null entries are skipped. So is any object for which turnTableText returns true, which
        // then gets no angle set here.
        if (!object || turnTableText(object, degrees, false))
            continue;
        // Elements also refresh the connectors attached to them, while arrows only announce a
        // visual change.
        if (object->isKindOf<QntElement>()) {
            auto *element = static_cast<QntElement *>(object.get());
            element->setAngle(radians);
            element->updateConnectedConnectors();
        } else if (object->isKindOf<QntElementArrow>()) {
            object->setAngle(radians);
            object->notifyVisualChange();
        }
    }
}

void QntElementModeInspector::angleAction()
{
    // populateRotationControls sets m_populating while it pushes values into the slider. This
    // keeps those values from being written back to the selection if the slider signals
    // doubleValueChanged.
    if (m_populating)
        return;
    setAngleValue(_angleSlider->doubleValue());
    _angleTextbox->setText(formattedNumber(_angleSlider->doubleValue()));
}

void QntElementModeInspector::angleTextboxAction()
{
    // The current slider value is passed along with the field. An empty result leaves the
    // selection and both controls unchanged.
    const std::optional<double> typed = numberFromField(_angleTextbox, _angleSlider->doubleValue());
    if (!typed)
        return;
    // Typed values are held to the slider range, so 200 becomes 180 and -270 becomes -180.
    const double degrees = std::clamp(*typed, _angleSlider->minValue(), _angleSlider->maxValue());
    setAngleValue(degrees);
    _angleSlider->setDoubleValue(degrees);
}

void QntElementModeInspector::updatePaddingControlsForElement(QntElement *element)
{
    // The padding sliders may not have been built; then there is nothing to size.
    if (!m_table.leftRightPaddingSlider)
        return;
    // In mode 1 the maximum comes from the element, or from a table's active cell. For example, a
    // 120 by 40 cell caps left/right padding at 120 and top/bottom padding at 40.
    if (_paddingMode == 1 && element) {
        QSizeF size = element->size();
        if (element->isKindOf<QntElementTable>()) {
            if (QntTextCell *cell = static_cast<QntElementTable *>(element)->activeTextCell())
                size = cell->size();
        }
        m_table.leftRightPaddingSlider->setMaxValue(size.width());
        m_table.topBottomPaddingSlider->setMaxValue(size.height());
    } else {
        m_table.leftRightPaddingSlider->setMaxValue(1.0);
        m_table.topBottomPaddingSlider->setMaxValue(1.0);
    }
}

void QntElementModeInspector::addRotationControls()
{
    // The rotation row is built once; later calls return at once.
    if (_angleSlider)
        return;
    QWidget *view = simpleStyleView();
    auto *grid = qobject_cast<QGridLayout *>(view->layout());
    // Without a grid layout nothing is added and _angleSlider stays null, which
    // populateRotationControls checks.
    if (!grid)
        return;
    _angleSlider = new QntDoubleSlider(view);
    _angleSlider->setObjectName(QStringLiteral("angleSlider"));
    _angleSlider->setMinValue(-180);
    _angleSlider->setMaxValue(180);
    _angleTextbox = QntTextFieldCell::numberField(view, QStringLiteral("angleTextbox"));
    // The row goes below every existing row: label, slider, number field and unit in columns 0 to
    // 3.
    const int row = grid->rowCount();
    auto *label = new QLabel(tr("Rotation"), view);
    label->setStyleSheet(QStringLiteral("color: white;"));
    grid->addWidget(label, row, 0);
    grid->addWidget(_angleSlider, row, 1);
    grid->addWidget(_angleTextbox, row, 2);
    auto *unit = new QLabel(QStringLiteral("\u00B0"), view);
    unit->setStyleSheet(QStringLiteral("color: white;"));
    grid->addWidget(unit, row, 3);
    connect(_angleSlider, &QntDoubleSlider::doubleValueChanged, this, [this] { angleAction(); });
    // editingFinished also fires when focus leaves the field. Checking isModified skips applying
    // an untouched value, and clearing the flag keeps the same edit from being applied twice.
    connect(_angleTextbox, &QLineEdit::editingFinished, this, [this] {
        if (!_angleTextbox->isModified())
            return;
        _angleTextbox->setModified(false);
        angleTextboxAction();
    });
    connect(_angleTextbox, &QLineEdit::returnPressed, this, [this] { angleTextboxAction(); });
}

void QntElementModeInspector::populateRotationControls()
{
    addRotationControls();
    if (!_angleSlider)
        return;
    m_populating = true;
    const std::shared_ptr<QntElement> element = contextElement();
    // Stored radians are converted back to degrees, and 0 is used when there is no context
    // element.
    double degrees = element ? element->angle() / 0.017453292519943295 : 0.0;
    // std::remainder folds the angle into the slider's range. For example, 270 becomes -90 and 540
    // becomes -180.
    degrees = std::remainder(degrees, 360.0);
    _angleSlider->setDoubleValue(degrees);
    _angleTextbox->setText(formattedNumber(degrees));
    m_populating = false;
}
