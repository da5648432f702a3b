// QntConnectorModeInspector: the connector label's text bar.
#include "connectors/QntConnectorModeInspector.h"

#include "connectors/QntConnectorTextEditor.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/view/QntContextTextEditorView.h"

#include <QTextEdit>

// The inspector's own attached window may show only while the text editor has no attached window
// open.
bool QntConnectorModeInspector::canShowAttachedWindow() const
{
    return !mConnectorTextEditor || !mConnectorTextEditor->attachedWindow();
}

// Uses the notified object, or else the active layer's single selection, and stops unless that
// object is a connector. Other attached windows are closed and the menu position is cleared before
// the editor opens, so the position comes from the new context object.
void QntConnectorModeInspector::openTextEditor(const Notification &notification)
{
    VRObjectRef object = notifiedObject(notification);
    if (!object) {
        VRObjectDrawingLayer *layer = activeObjectLayer();
        object = layer ? layer->singleSelection() : nullptr;
    }
    if (!object || !object->isKindOf<QntConnector>())
        return;
    closeAttachedWindows();
    setContextObject(object);
    _contextMenuPosition = QPointF();
    menuPosition();
    openConnectorTextEditor();
}

// Returns while the connector is already being edited. An editor whose window is still open is
// reused. Otherwise any old editor closes its windows and is deleted later, and a fresh one takes
// its place.
void QntConnectorModeInspector::openConnectorTextEditor()
{
    const std::shared_ptr<QntConnector> connector = contextConnector();
    if (!connector || connector->isEditing())
        return;
    if (!mConnectorTextEditor || !mConnectorTextEditor->attachedWindow()) {
        if (mConnectorTextEditor) {
            mConnectorTextEditor->closeAttachedWindows();
            mConnectorTextEditor->deleteLater();
        }
        mConnectorTextEditor = new QntConnectorTextEditor(this);
    }
    mConnectorTextEditor->setParentModeInspector(this);
    // The connector starts editing in the editor's view before the editor is shown and its
    // controls are filled for that connector.
    connector->startEditingInContextEditorWithView(mConnectorTextEditor->editorView());
    mConnectorTextEditor->showEditorForSelection({connector});
    mConnectorTextEditor->setupTextAttributesControls();
    // Closes the inspector's own attached window once the editor is set up, so only the text bar
    // stays open.
    closeAttachedWindow();
    mConnectorTextEditor->focusOpenedWindow(
        this, tr("You can drag editor window if it closes important elements."));
}

// Closes the editor while keeping its text, then ends the connector's editing with true. This is
// the same flag okAction passes.
void QntConnectorModeInspector::closeAttachedTextEditorWindow()
{
    if (mConnectorTextEditor)
        mConnectorTextEditor->closeKeepingText();
    if (const std::shared_ptr<QntConnector> connector = contextConnector())
        connector->endEditingInContextEditor(true);
}
