/*
 * Tests the connector text editor bar. A Harness builds a palette document, a connector-mode
 * inspector, and two placed shapes joined by a connector labelled "yes". It opens the bar by
 * posting the show-text-editor notification and then drives the bar's controls by calling them
 * directly. The checks cover the connector's offsets, layout mode and text, the user defaults, and
 * the undo and redo stacks. Sessions end through OK, Cancel, Escape, or closing the inspector's
 * attached windows.
 */
#include "connectors/QntConnectorTextEditor.h"

#include "connectors/QntConnectorModeInspector.h"

#include "inspectors/AXAttachedWindow.h"
#include "inspectors/QntButtonCell.h"
#include "inspectors/QntButtonMatrix.h"
#include "inspectors/QntColorMatrix.h"
#include "inspectors/QntDoubleSlider.h"
#include "inspectors/QntTextFieldCell.h"

#include "library/PaletteTestSupport.h"

#include "app/common/QntConstants.h"
#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/view/QntContextTextEditorView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "common/SharedStateKeepers.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QCoreApplication>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lets widgets closed by a test be destroyed before the next check or teardown. processEvents
// alone does not run deleteLater deletions queued at this level, so DeferredDelete events are also
// sent explicitly.
void flushEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Members are built top to bottom and destroyed bottom to top, so the user defaults are restored
// after everything else is torn down.
struct Harness {
    Harness()
        : palette(QStringLiteral("FlowChart/FlowChart.db"))
    {
        // Points inspectors at the palette's document. The destructor clears this again only after
        // the inspector is gone.
        VRInspectorBase::setMainDocumentOverride(palette.document.get());
        inspector = std::make_unique<QntConnectorModeInspector>(
            QStringLiteral("QntConnectorModeInspector"));
        // Element 0 is on the left and element 1 on the right, so the connector starts at the left
        // shape.
        for (QPointF at : {QPointF(100, 200), QPointF(500, 200)})
            elements.push_back(palette.placeShape(at));
        connector = std::make_shared<QntConnector>();
        palette.layer()->addObject(connector);
        elements.at(0)->connectToTargetElement(elements.at(1).get(), connector);
        // The original label "yes" is the text that cancel and escape are expected to bring back.
        connector->setTextContent(QTextDocumentFragment::fromPlainText(QStringLiteral("yes")));
        palette.layer()->replaceSelectionWithObject(connector);
        // Closes the setup's undo group so later stack snapshots start from a settled state.
        palette.drawing()->undoManager()->closeOpenGroups();
    }
    ~Harness()
    {
        // The inspector goes first, while the document override it was built with is still set;
        // flushing then runs its deferred deletions while the palette still exists.
        inspector.reset();
        VRInspectorBase::setMainDocumentOverride(nullptr);
        flushEvents();
    }
    // Opened as "t" or a double-click on the connector opens it.
    QntConnectorTextEditor *open()
    {
        // The palette's view is the sender and the connector travels under the "object" key. The
        // bar is read back from the inspector afterwards and may be null if nothing opened, which
        // callers assert.
        NotificationCenter::defaultCenter().post(
            kQntShowTextEditorNotification, palette.view.get(),
            {{QStringLiteral("object"), QVariant::fromValue(VRObjectRef(connector))}});
        bar = inspector->connectorTextEditor();
        return bar;
    }
    // Sets the text and then emits returnPressed, standing in for the user pressing Return so the
    // field's commit handler runs.
    static void typeIn(QntTextFieldCell *field, const QString &text)
    {
        field->setText(text);
        emit field->returnPressed();
    }
    void chooseMode(int mode)
    {
        // findData gives -1 for an unknown mode, which leaves the combo with no selection.
        bar->textLayoutMode()->setCurrentIndex(bar->textLayoutMode()->findData(mode));
        // The action is called directly because changing the index is not relied on to trigger it.
        bar->textLayoutModeAction();
    }

    // First, so it ends last: the bar saves its text settings as the user's when it closes.
    qnt::test::UserDefaultsKeeper defaults;
    PaletteHarness palette;
    std::unique_ptr<QntConnectorModeInspector> inspector;
    std::vector<std::shared_ptr<QntElement>> elements;
    std::shared_ptr<QntConnector> connector;
    // Non-owning and null until open() runs.
    QntConnectorTextEditor *bar = nullptr;
};

} // namespace

TEST(QntConnectorTextEditorTest, TwentyFiveInModeOneSitsThreeQuartersAlong)
{
    Harness h;
    QntConnectorTextEditor *bar = h.open();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->attachedWindow(), nullptr);
    // In along mode the left slider label reads "Start".
    EXPECT_EQ(bar->textXOffsetLeftLabel()->text(), QStringLiteral("Start"));
    Harness::typeIn(bar->textXOffsetTextbox(), QStringLiteral("25"));
    // Typing 25 into the text box becomes the fraction 0.25 on both the slider and the connector.
    EXPECT_DOUBLE_EQ(bar->textXOffset()->doubleValue(), 0.25);
    EXPECT_DOUBLE_EQ(h.connector->textXOffset(), 0.25);
    // Three quarters of the way from the start, on the connector itself.
    const QPainterPath path = h.connector->renderingPath();
    // The expected anchor is the point 75% of the way along the rendered path, measured by length
    // rather than by curve parameter.
    const QPointF expected = path.pointAtPercent(path.percentAtLength(path.length() * 0.75));
    const QPointF at = h.connector->labelPosition();
    EXPECT_NEAR(at.x(), expected.x(), 1.0);
    // The label sits off the path by textYOffset on one side or the other, so only the distances
    // are compared, within 1 unit.
    EXPECT_NEAR(std::abs(at.y() - expected.y()), std::abs(h.connector->textYOffset()), 1.0);
    bar->okAction();
    EXPECT_DOUBLE_EQ(h.connector->textXOffset(), 0.25);
    EXPECT_EQ(h.connector->textContent().toPlainText(), QStringLiteral("yes"));
}

TEST(QntConnectorTextEditorTest, OpeningTheBarMovesNothing)
{
    Harness h;
    // Defaults that differ from the connector's own values; opening must not apply them to this
    // existing connector.
    UserDefaults::standardUserDefaults().setObject(0.3, QntConnectorTextXOffset);
    UserDefaults::standardUserDefaults().setObject(12.0, QntConnectorTextYOffset);
    const double x = h.connector->textXOffset();
    const double y = h.connector->textYOffset();
    const auto steps = h.palette.drawing()->undoManager()->undoStack().size();
    QntConnectorTextEditor *bar = h.open();
    // Closes any group the opening might have started, so a hidden change would show up in the
    // stack size.
    h.palette.drawing()->undoManager()->closeOpenGroups();
    EXPECT_DOUBLE_EQ(h.connector->textXOffset(), x);
    EXPECT_DOUBLE_EQ(h.connector->textYOffset(), y);
    EXPECT_EQ(h.palette.drawing()->undoManager()->undoStack().size(), steps);
    bar->cancelAction();
}

TEST(QntConnectorTextEditorTest, ModeChangesRepositionTheSlidersWhenSaving)
{
    Harness h;
    // With saving on, the chosen mode is also written to the user defaults, as the check at 144
    // confirms.
    UserDefaults::standardUserDefaults().setBool(true, QntContextTextEditorSaveTextProperties);
    h.connector->setLayoutMode(QntConnectorTextEditor::kAlongMirroredMode);
    h.connector->setTextReferencePointRelative(0.3);
    QntConnectorTextEditor *bar = h.open();
    h.chooseMode(QntConnectorTextEditor::kAlongMode);
    // Starting from mirrored mode at reference 0.3, switching to along mode puts the slider at
    // 0.2, shown as "20".
    EXPECT_NEAR(bar->textXOffset()->doubleValue(), 0.2, 1e-9);
    EXPECT_EQ(bar->textXOffsetTextbox()->text(), QStringLiteral("20"));
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().integerForKey(QntConnectorTextEditorTextPosition),
        QntConnectorTextEditor::kAlongMode);
    h.chooseMode(QntConnectorTextEditor::kAtPointMode);
    // Point mode uses offsets of 30 and 30, which are stored on the connector as a QSizeF.
    EXPECT_DOUBLE_EQ(bar->textXOffset()->doubleValue(), 30.0);
    EXPECT_DOUBLE_EQ(bar->textYOffset()->doubleValue(), 30.0);
    EXPECT_EQ(h.connector->offsetForPointForTextLayout(), QSizeF(30, 30));
    EXPECT_EQ(bar->textXOffsetLeftLabel()->text(), QStringLiteral("To the left"));
    bar->cancelAction();
    // Cancel takes the whole session back.
    EXPECT_EQ(h.connector->layoutMode(), QntConnectorTextEditor::kAlongMirroredMode);
}

TEST(QntConnectorTextEditorTest, CancelDiscardsTheLabelText)
{
    Harness h;
    QntConnectorTextEditor *bar = h.open();
    QTextEdit *text = bar->editorView()->textEditingView();
    text->selectAll();
    text->insertPlainText(QStringLiteral("no"));
    // Typing in the editor updates the connector at once, so cancel has something to revert.
    EXPECT_EQ(h.connector->textContent().toPlainText(), QStringLiteral("no"));
    bar->cancelAction();
    EXPECT_EQ(h.connector->textContent().toPlainText(), QStringLiteral("yes"));
}

TEST(QntConnectorTextEditorTest, TheColumnHasATextEditorButtonThatOpensTheBar)
{
    Harness h;
    // A right mouse up on the connector fills the inspector's tool matrix.
    NotificationCenter::defaultCenter().post(
        kQntConnectorRightMouseUpNotification, h.connector.get(),
        {{QStringLiteral("object"), QVariant::fromValue(VRObjectRef(h.connector))}});
    const QList<QntButtonMatrix::Cell> cells = h.inspector->toolMatrix()->cells();
    int row = -1;
    // If several rows share the title, the last matching row is used.
    for (int i = 0; i < cells.size(); ++i)
        if (cells.at(i).title == QStringLiteral("Text Editor"))
            row = i;
    ASSERT_GE(row, 0);
    h.inspector->toolMatrix()->performClickOnRow(row);
    ASSERT_NE(h.inspector->connectorTextEditor(), nullptr);
    EXPECT_NE(h.inspector->connectorTextEditor()->attachedWindow(), nullptr);
    EXPECT_EQ(h.inspector->attachedWindow(), nullptr);
    // While the bar's window is attached, the inspector refuses to show another one.
    EXPECT_FALSE(h.inspector->canShowAttachedWindow());
    h.inspector->closeAttachedWindows();
    EXPECT_TRUE(h.inspector->canShowAttachedWindow());
}

TEST(QntConnectorTextEditorTest, CancelAndEscapeLeaveBothUndoStacksAsTheyWere)
{
    enum class Ending { Cancel, Escape, EscapeInColourMatrix, Ok };
    struct Case {
        const char *name;
        Ending ending;
    } cases[] = {{"Cancel", Ending::Cancel},
                 {"Escape", Ending::Escape},
                 {"Escape in the colour matrix", Ending::EscapeInColourMatrix},
                 {"OK", Ending::Ok}};
    const auto press = [](QWidget *to, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        // Both events are sent synchronously, so the key is handled before press returns.
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(to, &up);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        VRUndoManager *undo = h.palette.drawing()->undoManager();
        // A step taken back before the bar opens stays redoable.
        h.elements.at(1)->moveBy(QPointF(0, 40));
        undo->closeOpenGroups();
        undo->setActionName(QStringLiteral("Move"));
        undo->undo();
        ASSERT_EQ(undo->redoMenuItemTitle(), QStringLiteral("Redo Move"));
        const auto undoBefore = undo->undoStack();
        const auto redoBefore = undo->redoStack();

        QntConnectorTextEditor *bar = h.open();
        ASSERT_NE(bar, nullptr);
        QTextEdit *text = bar->editorView()->textEditingView();
        text->selectAll();
        text->insertPlainText(QStringLiteral("no"));
        // The text edit and the bold change are closed as separate groups, so the bar must revert
        // both of them.
        undo->closeOpenGroups();
        text->selectAll();
        bar->typefaceCell(QntContextTextEditor::kBoldCell)->setChecked(true);
        bar->fontTypefaceAction();
        undo->closeOpenGroups();
        switch (c.ending) {
        case Ending::Cancel: bar->cancelAction(); break;
        case Ending::Escape: press(text, Qt::Key_Escape); break;
        case Ending::EscapeInColourMatrix: {
            // Opens the colour popover so Escape is delivered inside the grid rather than the text
            // editor.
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
        // Runs deferred closes so both attached windows are really gone before they are checked.
        flushEvents();
        undo->closeOpenGroups();
        EXPECT_EQ(bar->attachedWindow(), nullptr);
        EXPECT_EQ(bar->attachedWindowMatrixbar(), nullptr);
        if (c.ending == Ending::Ok) {
            EXPECT_EQ(h.connector->textContent().toPlainText(), QStringLiteral("no"));
            EXPECT_GT(undo->undoStack().size(), undoBefore.size());
            // OK records new undo steps, and recording a new step discards the pending "Redo
            // Move".
            EXPECT_TRUE(undo->redoStack().isEmpty());
        } else {
            EXPECT_EQ(h.connector->textContent().toPlainText(), QStringLiteral("yes"));
            EXPECT_EQ(undo->undoStack(), undoBefore);
            EXPECT_EQ(undo->redoStack(), redoBefore);
            EXPECT_EQ(undo->redoMenuItemTitle(), QStringLiteral("Redo Move"));
        }
    }
}
