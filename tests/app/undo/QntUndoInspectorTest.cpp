/*
 * Tests the undo inspector panel, which shows a document's undo and redo stacks as two trees, each
 * under one root row. The fixture points the inspector base at a fresh document before building
 * the panel. act makes one named undo group that adds a shape, and reloadData refreshes the trees.
 * The tests check newest-first order, an undo moving a group to the redo tree, the clear button
 * emptying both stacks without changing the edited state, and empty roots when there is no
 * document.
 */
#include "app/undo/QntUndoInspector.h"
#include "app/undo/RedoDataSource.h"
#include "app/undo/UndoDataSource.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"

#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

class UndoInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        document = std::make_unique<VRDrawingDocument>();
        VRInspectorBase::setMainDocumentOverride(document.get());
        inspector = std::make_unique<QntUndoInspector>();
        inspector->window();
    }
    void TearDown() override
    {
        inspector.reset();
        VRInspectorBase::setMainDocumentOverride(nullptr);
        document.reset();
    }
    // One named user action that adds a shape.
    void act(const QString &name)
    {
        VRUndoManager *undo = document->drawing()->undoManager();
        undo->beginUndoGrouping();
        document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>()->addObject(
            VRDrawableShape::shapeWithRect(QRectF(0, 0, 10, 10)));
        undo->setActionName(name);
        undo->endUndoGrouping();
    }
    // Display text of each direct child of parent, in row order.
    QStringList childNames(const QAbstractItemModel &model, const QModelIndex &parent)
    {
        QStringList names;
        for (int i = 0; i < model.rowCount(parent); ++i)
            names << model.index(i, 0, parent).data().toString();
        return names;
    }

    std::unique_ptr<VRDrawingDocument> document;
    std::unique_ptr<QntUndoInspector> inspector;
};

} // namespace

TEST_F(UndoInspectorTest, ListsGroupsNewestFirstWithTheirTasks)
{
    act(QStringLiteral("First"));
    act(QStringLiteral("Second"));
    act(QStringLiteral("Third"));
    inspector->reloadData();
    UndoDataSource &undo = *inspector->undoDataSource();
    // A single top row, the root, holds every group as a child.
    ASSERT_EQ(undo.rowCount({}), 1);
    const QModelIndex root = undo.index(0, 0);
    EXPECT_EQ(root.data().toString(), QStringLiteral("Undo stack"));
    EXPECT_EQ(childNames(undo, root), (QStringList{"Third", "Second", "First"}));
    const QModelIndex third = undo.index(0, 0, root);
    ASSERT_GT(undo.rowCount(third), 0);
    const QModelIndex task = undo.index(0, 0, third);
    EXPECT_FALSE(task.data().toString().isEmpty());
    // Tasks are leaves, with no children of their own.
    EXPECT_FALSE(undo.hasChildren(task));
    EXPECT_TRUE(inspector->undoOutline()->isExpanded(root));

    RedoDataSource &redo = *inspector->redoDataSource();
    const QModelIndex redoRoot = redo.index(0, 0);
    EXPECT_EQ(redoRoot.data().toString(), QStringLiteral("Redo stack"));
    EXPECT_EQ(redo.rowCount(redoRoot), 0);

    // An undo moves the group to the redo tree (the notification refreshes the panel).
    document->drawing()->undoManager()->undo();
    EXPECT_EQ(childNames(undo, undo.index(0, 0)), (QStringList{"Second", "First"}));
    EXPECT_EQ(childNames(redo, redo.index(0, 0)), (QStringList{"Third"}));
}

TEST_F(UndoInspectorTest, ClearEmptiesBothStacks)
{
    act(QStringLiteral("One"));
    act(QStringLiteral("Two"));
    // Leaves one group on each stack, so clear has both stacks to empty.
    document->drawing()->undoManager()->undo();
    inspector->reloadData();
    inspector->window()->findChild<QPushButton *>(QStringLiteral("clearStacksButton"))->click();
    EXPECT_FALSE(document->drawing()->undoManager()->canUndo());
    EXPECT_FALSE(document->drawing()->undoManager()->canRedo());
    UndoDataSource &undo = *inspector->undoDataSource();
    RedoDataSource &redo = *inspector->redoDataSource();
    EXPECT_EQ(undo.rowCount(undo.index(0, 0)), 0);
    EXPECT_EQ(redo.rowCount(redo.index(0, 0)), 0);
}

// Clearing the stacks leaves the document as clean or as edited as it was.
TEST_F(UndoInspectorTest, ClearKeepsTheDocumentsEditedState)
{
    VRUndoManager *um = document->drawing()->undoManager();
    QPushButton *clear =
        inspector->window()->findChild<QPushButton *>(QStringLiteral("clearStacksButton"));
    ASSERT_NE(clear, nullptr);
    // Marked clean so that the document starts out unedited.
    um->markClean();
    ASSERT_FALSE(document->isDocumentEdited());
    clear->click();
    EXPECT_FALSE(document->isDocumentEdited()) << "an unedited document";

    act(QStringLiteral("One"));
    // Undone back to the clean point, so the document counts as unedited again, even though the
    // redo stack is not empty.
    um->undo();
    inspector->reloadData();
    ASSERT_FALSE(document->isDocumentEdited());
    clear->click();
    EXPECT_FALSE(document->isDocumentEdited()) << "edited and undone back to its file";

    act(QStringLiteral("Two"));
    ASSERT_TRUE(document->isDocumentEdited());
    inspector->reloadData();
    clear->click();
    EXPECT_TRUE(document->isDocumentEdited()) << "an edited document";
}

TEST_F(UndoInspectorTest, NoDocumentShowsEmptyRoots)
{
    // The override is cleared before the document is freed, as in TearDown, so the reload finds no
    // document.
    VRInspectorBase::setMainDocumentOverride(nullptr);
    document.reset();
    inspector->reloadData();
    UndoDataSource &undo = *inspector->undoDataSource();
    EXPECT_EQ(undo.index(0, 0).data().toString(), QStringLiteral("Undo stack"));
    EXPECT_EQ(undo.rowCount(undo.index(0, 0)), 0);
}
