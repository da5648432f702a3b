// QntElementModeInspector: the tool column, filled by the element's class and the notation,
// and the dispatch of its buttons by title.
#include "inspectors/QntElementModeInspector.h"

#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"

#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntImageShape.h"
#include "framework/model/QntText.h"
#include "framework/model/QntUMLSequenceElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/notations/QntNotation.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"

#include <QCheckBox>
#include <QComboBox>

// The tool column is built by the same routine that tableCommand calls again after a table changes
// shape.
void QntElementModeInspector::populateToolMatrix()
{
    populateMatrix(mToolMatrix);
}

void QntElementModeInspector::populateMatrix(QntButtonMatrix *matrix)
{
    // Rows are cleared first, so building the column again after a table command does not
    // duplicate them.
    matrix->removeAllRows();
    const VRObjectRef object = _contextObject;
    const QntNotationRef notation = currentNotation();
    // A missing context object or a non-element leaves an empty column, still sized to its cells.
    if (!object || !object->isKindOf<QntElement>()) {
        matrix->sizeToCells();
        return;
    }
    const auto *element = static_cast<const QntElement *>(object.get());
    // A notation that is absent counts as not customizable.
    const bool customizable = notation && notation->isCustomizable();
    // plain holds only for an object of exactly class QntElement, not a subclass, with no inner
    // elements. Several rows below depend on it.
    const bool plain = object->isMemberOf<QntElement>() && element->allElements().isEmpty();
    // Each row stores its title, tag and a drawing tool looked up by name. An empty name stores no
    // tool, so toolButtonMatrixAction dispatches that row by its title alone and sets no tool.
    const auto add = [matrix](QntButtonCell *cell, const QString &title, int tag,
                              const QString &toolName) {
        QntButtonMatrix::Cell entry;
        entry.button = cell;
        entry.title = title;
        entry.tag = tag;
        entry.representedObject =
            toolName.isEmpty() ? nullptr : VRDrawingTool::drawingToolWithName(toolName);
        matrix->addRow(entry);
    };

    // Every element gets Connector as its first row. UML sequence elements are given a different
    // connector tool name.
    add(columnCell(new ConnectorButtonCell, QStringLiteral("Connector"),
                   QStringLiteral("Qnt Connector"), tr("Connector (c)")),
        QStringLiteral("Connector"), 0,
        object->isKindOf<QntUMLSequenceElement>() ? kVRQntUMLSequenceConnectorToolName
                                                  : QStringLiteral("Connector"));
    const bool table = object->isKindOf<QntElementTable>();
    const auto *asTable = table ? static_cast<const QntElementTable *>(object.get()) : nullptr;
    // A table with more than one selected cell gets no Text Editor row.
    if (!table || asTable->selection().size() <= 1)
        add(columnCell(new TextEditorButtonCell, QStringLiteral("Text Editor"),
                       QStringLiteral("Qnt Text Editor"), tr("Text Editor (t)")),
            QStringLiteral("Text Editor"), 0, QStringLiteral("Text Editor"));
    // Putting the rules together: a plain element in a non-customizable notation gets 6 rows
    // (Connector, Text Editor, Replace Element, Contour Style, Color Palette unless its ID ends
    // with IMPORTED, Sticky Spot). In a customizable notation it gets 4: Connector, Text Editor,
    // Replace Element, Element Style.
    if (plain || object->isMemberOf<QntText>())
        add(columnCell(new QntButtonCell, QStringLiteral("Replace Element"),
                       QStringLiteral("ReplaceElement"), tr("Replace Element")),
            QStringLiteral("Replace Element"), 0, QStringLiteral("Replace Element"));
    if (!customizable && plain)
        add(columnCell(new QntButtonCell, QStringLiteral("Contour Style"),
                       QStringLiteral("RoundedRect"), tr("Contour Style")),
            QStringLiteral("Contour Style"), 0, QStringLiteral("Contour Style"));
    if (object->isMemberOf<QntElement>() && !customizable
        && !element->ID().endsWith(QStringLiteral("IMPORTED")))
        add(columnCell(new QntButtonCell, QStringLiteral("Color Palette"), QString(),
                       tr("Color Palette")),
            QStringLiteral("Color Palette"), 0, QString());
    if (plain && !customizable)
        add(columnCell(new QntButtonCell, QStringLiteral("Sticky Spot"),
                       QStringLiteral("StickySpot"), tr("Sticky Spot")),
            QStringLiteral("Sticky Spot"), 0, QString());
    if (table) {
        add(columnCell(new QntButtonCell, QStringLiteral("Table Style"),
                       QStringLiteral("TableStyle"), tr("Table Style")),
            QStringLiteral("Table Style"), 0, QString());
        add(columnCell(new QntButtonCell, QStringLiteral("Cell Style"),
                       QStringLiteral("TableCellStyle"), tr("Cell Style")),
            QStringLiteral("Cell Style"), 0, QString());
        // Each table operation pairs a row title and image with the action name the table is asked
        // to validate.
        const struct {
            const char *title, *image, *action;
        } operations[] = {{"Add Row", "TableAddRow", "addRow:"},
                          {"Remove Row", "TableRemoveRow", "removeRow:"},
                          {"Add Column", "TableAddColumn", "addColumn:"},
                          {"Remove Column", "TableRemoveColumn", "removeColumn:"},
                          {"Join Cells", "TableJoinCells", "joinCells:"},
                          {"Split Cells", "TableSplitCell", "splitCells:"}};
        for (const auto &operation : operations) {
            // Only operations that the table validates now get a row. This is why tableCommand
            // rebuilds the column after each one.
            if (!asTable->validateAction(QByteArray(operation.action)))
                continue;
            const QString title = QString::fromLatin1(operation.title);
            add(columnCell(new QntButtonCell, title, QString::fromLatin1(operation.image),
                           tr(operation.title)),
                title, 0, QString());
        }
    }
    // Image shapes and custom element styles are the only rows added with tag 11; all other rows
    // use 0.
    if (object->isKindOf<QntImageShape>())
        add(columnCell(new QntButtonCell, QStringLiteral("Image Shape Style"),
                       QStringLiteral("RoundedRect"), tr("Image Shape Style")),
            QStringLiteral("Image Shape Style"), 11, QString());
    if (customizable && plain)
        add(columnCell(new QntButtonCell, QStringLiteral("Element Style"),
                       QStringLiteral("CustomElementStyle"), tr("Element Style")),
            QStringLiteral("Element Style"), 11, QString());
    matrix->sizeToCells();
}

void QntElementModeInspector::toolButtonMatrixAction(QntButtonMatrix *matrix)
{
    // A call with no matrix or no selected cell does nothing.
    const QntButtonMatrix::Cell *cell = matrix ? matrix->selectedCell() : nullptr;
    if (!cell)
        return;
    VRDrawingTool *tool = cell->representedObject;
    // toolName is empty whenever tool is null, so the connector branch below is only entered with
    // a non-null tool.
    const QString toolName = tool ? tool->registeredName() : QString();
    const SimpleStyleControls &controls = simpleStyleControls();
    // Each click starts with the contour checkbox hidden and the defaults button shown. Only the
    // Contour Style branch changes them.
    controls.onlyContourModeCheckbox->hide();
    controls.saveAsDefaultsPopupButton->show();

    if (toolName.endsWith(QStringLiteral("Connector"))) {
        const std::shared_ptr<QntElement> element = contextElement();
        // With no context element the connector tool is just set.
        if (!element) {
            tool->set();
            return;
        }
        // Otherwise the element is highlighted for snapping and the windows are closed. After the
        // tool is set, a press is posted at the element's location in the main view, so the
        // connector begins from that element.
        element->setHighlightedForConnectorSnapping(true);
        element->notifyVisualChange();
        closeAttachedWindows();
        tool->set();
        VRDrawingDocument *document = currentDocument();
        if (VRDrawingView *view = document ? document->mainView() : nullptr)
            element->postMouseDownAtPoint(element->location(), view);
        return;
    }
    const QString title = cell->title;
    // Closes the text and table style windows and runs the table command with a null argument. It
    // then rebuilds the column, resizes the vertical view and redisplays the attached window. It
    // does nothing unless the context object is a table.
    const auto tableCommand = [this](void (QntElementTable::*command)(QObject *)) {
        closeAttachedTextEditorWindow();
        closeAttachedTableStyleWindow();
        if (_contextObject && _contextObject->isKindOf<QntElementTable>()) {
            const VRObjectRef keep = _contextObject;
            (static_cast<QntElementTable *>(keep.get())->*command)(nullptr);
            // The column shows what the table allows now.
            populateMatrix(mToolMatrix);
            if (_viewVertical)
                _viewVertical->resize(_viewVertical->sizeHint());
            if (_attachedWindow)
                _attachedWindow->redisplay();
        }
    };
    if (title == QStringLiteral("Sticky Spot")) {
        createStickyPointToolbar(matrix);
    } else if (title == QStringLiteral("Color Palette") || title.isEmpty()) {
        closeAttachedReplaceElementWindow();
        createColorToolbar(matrix);
    } else if (title == QStringLiteral("Text Editor")) {
        closeAttachedReplaceElementWindow();
        closeAttachedTableStyleWindow();
        closeAttachedCellStyleWindow();
        if (contextElement())
            openElementTextEditor();
        return;
    } else if (title == QStringLiteral("Table Style")) {
        closeAttachedTextEditorWindow();
        closeAttachedCellStyleWindow();
        createTableStyleToolbar(matrix);
    } else if (title == QStringLiteral("Cell Style")) {
        closeAttachedTextEditorWindow();
        closeAttachedTableStyleWindow();
        createCellStyleToolbar(matrix);
    } else if (title == QStringLiteral("Add Row")) {
        tableCommand(&QntElementTable::addRow);
    } else if (title == QStringLiteral("Remove Row")) {
        tableCommand(&QntElementTable::removeRow);
    } else if (title == QStringLiteral("Add Column")) {
        tableCommand(&QntElementTable::addColumn);
    } else if (title == QStringLiteral("Remove Column")) {
        tableCommand(&QntElementTable::removeColumn);
    } else if (title == QStringLiteral("Join Cells")) {
        tableCommand(&QntElementTable::joinCells);
    } else if (title == QStringLiteral("Split Cells")) {
        tableCommand(&QntElementTable::splitCells);
    } else if (title == QStringLiteral("Image Shape Style")) {
        closeAttachedTextEditorWindow();
        createImageShapeStyleToolbar(matrix);
    } else if (title == QStringLiteral("Element Style")) {
        closeAttachedReplaceElementWindow();
        closeAttachedTextEditorWindow();
        // The rotation row is filled from the context element before the simple style toolbar is
        // built around it.
        populateRotationControls();
        createSimpleStyleToolbar(matrix);
    } else if (title == QStringLiteral("Replace Element")) {
        closeAttachedSimpleStyleWindow();
        createReplaceElementToolbar(matrix);
    } else if (title == QStringLiteral("Contour Style")) {
        // Contour Style uses the simple style toolbar too, closing the replace, simple style and
        // text windows first.
        closeAttachedReplaceElementWindow();
        closeAttachedSimpleStyleWindow();
        closeAttachedTextEditorWindow();
        populateRotationControls();
        createSimpleStyleToolbar(matrix);
        // The checkbox shows the element's current contour-only setting, and stays as it was when
        // there is no element.
        if (const std::shared_ptr<QntElement> element = contextElement())
            controls.onlyContourModeCheckbox->setChecked(element->onlyContourMode());
        controls.onlyContourModeCheckbox->show();
        // A skin notation keeps no element defaults: the contour toolbar offers none.
        controls.saveAsDefaultsPopupButton->hide();
        // The view is resized and its window redisplayed after controls are shown or hidden, so
        // the toolbar fits what is now visible.
        if (_viewSimpleStyle)
            _viewSimpleStyle->resize(_viewSimpleStyle->sizeHint());
        if (_attachedSimpleStyleWindow)
            _attachedSimpleStyleWindow->redisplay();
    }
    // Rows that carry a tool (Replace Element and Contour Style, for example) set it after their
    // toolbar is built.
    if (tool)
        tool->set();
}
