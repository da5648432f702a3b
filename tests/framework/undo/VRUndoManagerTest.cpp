#include "framework/undo/VRUndoManager.h"

#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VKConcreteUndoTask.h"
#include "framework/undo/VKUndoGroup.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A drawing holding one 10 x 10 shape, with nothing left to undo.
struct OneShapeDrawing {
    OneShapeDrawing()
    {
        drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(shape);
        QCoreApplication::processEvents();
        drawing.undoManager()->removeAllActions();
    }
    VRDrawing drawing;
    std::shared_ptr<VRDrawableShape> shape = VRDrawableShape::shapeWithRect(QRectF(0, 0, 10, 10));
};

} // namespace

TEST(VRUndoManager, GroupsByEventLoopTurnAndNotifies)
{
    OneShapeDrawing fixture;
    auto &shape = fixture.shape;
    VRUndoManager *um = fixture.drawing.undoManager();

    QList<Notification> seen;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kQntUndoRedoChangedNotification, nullptr, [&](const Notification &n) { seen.append(n); });
    shape->moveBy(QPointF(1, 0));
    shape->moveBy(QPointF(1, 0)); // coalesced: the group keeps the oldest state
    shape->setSize(QSizeF(20, 20));
    EXPECT_EQ(um->groupingLevel(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(um->groupingLevel(), 0);
    ASSERT_EQ(um->undoStack().size(), 1);
    EXPECT_EQ(um->undoStack().first()->tasks().size(), 2);
    ASSERT_EQ(seen.size(), 1);
    const void *firstTask = um->undoStack().first()->tasks().first().get();
    EXPECT_EQ(seen.first().object, firstTask);
    EXPECT_EQ(seen.first().userInfo.value(QStringLiteral("UndoManager")).value<VRUndoManager *>(),
              um);
    auto *task = static_cast<VKUndoTask *>(const_cast<void *>(firstTask));
    EXPECT_TRUE(task->isMemberOf<VKConcreteUndoTask>());
    EXPECT_EQ(static_cast<VKConcreteUndoTask *>(task)->selectorName(),
              QStringLiteral("setLocation:"));

    bool didUndo = false;
    auto undoToken = NotificationCenter::defaultCenter().addObserver(
        kVRUndoManagerDidUndoChangeNotification, um, [&](const Notification &) { didUndo = true; });
    um->undo();
    EXPECT_TRUE(didUndo);
    EXPECT_EQ(shape->location(), QPointF(5, 5));
    EXPECT_EQ(shape->size(), QSizeF(10, 10));
    EXPECT_EQ(um->undoMenuItemTitle(), QStringLiteral("Undo"));
    EXPECT_EQ(um->redoMenuItemTitle(), QStringLiteral("Redo Resize"));

    // Nested explicit groups form one step; empty groups are dropped.
    um->beginUndoGrouping();
    um->beginUndoGrouping();
    um->endUndoGrouping();
    um->endUndoGrouping();
    EXPECT_FALSE(um->canUndo());
    EXPECT_TRUE(um->canRedo());

    // Registration can be switched off (counted).
    um->disableUndoRegistration();
    um->disableUndoRegistration();
    shape->moveBy(QPointF(3, 3));
    um->enableUndoRegistration();
    shape->moveBy(QPointF(3, 3));
    um->enableUndoRegistration();
    um->closeOpenGroups();
    EXPECT_FALSE(um->canUndo());
    // A new step after undo empties the redo stack.
    shape->moveBy(QPointF(1, 1));
    um->closeOpenGroups();
    EXPECT_FALSE(um->canRedo());
    seen.clear();
    um->removeAllActions();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().object, nullptr);
}

TEST(VRUndoManager, ANameGivenAfterClosingAnEmptyGroupLeavesTheStepBeforeAlone)
{
    OneShapeDrawing fixture;
    auto &shape = fixture.shape;
    VRUndoManager *um = fixture.drawing.undoManager();

    um->beginUndoGrouping();
    shape->moveBy(QPointF(1, 0));
    um->endUndoGrouping();
    um->setActionName(QStringLiteral("Move"));
    // A change that turned out to change nothing names its step after closing it.
    um->beginUndoGrouping();
    um->endUndoGrouping();
    um->setActionName(QStringLiteral("Apply Colour Scheme"));
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Move"));
    // Once something is recorded again, naming after closing works as before.
    um->beginUndoGrouping();
    shape->setSize(QSizeF(20, 20));
    um->endUndoGrouping();
    um->setActionName(QStringLiteral("Resize"));
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Resize"));
    um->undo();
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Move"));
    um->removeAllActions();
}

TEST(VRUndoManager, CleanStateFollowsUndoAndOutlivesRemovingTheActions)
{
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    auto shape = VRDrawableShape::shapeWithRect(QRectF(0, 0, 10, 10));
    layer->addObject(shape);
    VRUndoManager *um = drawing.undoManager();
    um->closeOpenGroups();
    um->markClean();
    EXPECT_TRUE(um->isClean());
    shape->moveBy(QPointF(1, 0));
    EXPECT_FALSE(um->isClean());
    um->closeOpenGroups();
    um->undo();
    EXPECT_TRUE(um->isClean());
    um->redo();
    EXPECT_FALSE(um->isClean());
    um->undo();
    um->undo(); // back before the clean point
    EXPECT_FALSE(um->isClean());
    um->redo();
    EXPECT_TRUE(um->isClean());
    // Emptying the stacks keeps a clean document clean and an edited one edited, even when a
    // step leading back to the clean point is thrown away.
    um->removeAllActions();
    EXPECT_TRUE(um->isClean());
    shape->moveBy(QPointF(1, 0));
    um->closeOpenGroups();
    um->removeAllActions();
    EXPECT_FALSE(um->isClean());
    shape->moveBy(QPointF(1, 0));
    um->closeOpenGroups();
    EXPECT_FALSE(um->isClean());
    um->undo();
    EXPECT_FALSE(um->isClean());
    // A change still open when the stacks are emptied has left the clean point too.
    um->markClean();
    shape->moveBy(QPointF(1, 0));
    um->removeAllActions();
    EXPECT_FALSE(um->isClean());
    um->markClean();
    EXPECT_TRUE(um->isClean());
    // At most 100 steps are kept.
    for (int i = 0; i < 120; ++i) {
        shape->moveBy(QPointF(1, 0));
        um->closeOpenGroups();
    }
    EXPECT_EQ(um->undoStack().size(), VRUndoManager::kMaximumGroups);
}

TEST(VRUndoManager, DetachedObjectsAndPrototypesRecordNothing)
{
    VRDrawing drawing;
    auto detached = VRDrawableShape::shapeWithRect(QRectF(0, 0, 10, 10));
    detached->moveBy(QPointF(1, 1));
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    auto prototype = VRDrawableShape::shapeWithRect(QRectF(0, 0, 10, 10));
    prototype->setIsPrototype(true);
    drawing.undoManager()->disableUndoRegistration();
    layer->addObject(prototype);
    drawing.undoManager()->enableUndoRegistration();
    prototype->moveBy(QPointF(1, 1));
    drawing.undoManager()->closeOpenGroups();
    EXPECT_FALSE(drawing.undoManager()->canUndo());
}

TEST(VRUndoManager, RollingBackToACheckpointLeavesBothStacksAndTheCleanStateAsTheyWere)
{
    OneShapeDrawing fixture;
    auto &shape = fixture.shape;
    VRUndoManager *um = fixture.drawing.undoManager();
    shape->moveBy(QPointF(1, 0));
    um->closeOpenGroups();
    um->setActionName(QStringLiteral("Nudge"));
    um->markClean();
    shape->moveBy(QPointF(5, 0));
    um->closeOpenGroups();
    um->setActionName(QStringLiteral("Move"));
    um->undo();
    ASSERT_TRUE(um->isClean());
    const auto undoBefore = um->undoStack();
    const auto redoBefore = um->redoStack();

    const VRUndoManager::Checkpoint checkpoint = um->checkpoint();
    // Steps taken after it drop the redo step and leave the clean state.
    shape->moveBy(QPointF(0, 7));
    um->closeOpenGroups();
    shape->setSize(QSizeF(30, 30));
    EXPECT_FALSE(um->canRedo());
    EXPECT_FALSE(um->isClean());

    ASSERT_TRUE(um->rollBackTo(checkpoint));
    EXPECT_EQ(shape->location(), QPointF(6, 5));
    EXPECT_EQ(shape->size(), QSizeF(10, 10));
    EXPECT_EQ(um->undoStack(), undoBefore);
    EXPECT_EQ(um->redoStack(), redoBefore);
    EXPECT_EQ(um->redoMenuItemTitle(), QStringLiteral("Redo Move"));
    EXPECT_TRUE(um->isClean());
    um->redo();
    EXPECT_EQ(shape->location(), QPointF(11, 5));

    // Steps under the checkpoint removed meanwhile: nothing is rolled back.
    const VRUndoManager::Checkpoint gone = um->checkpoint();
    shape->moveBy(QPointF(0, 1));
    um->removeAllActions();
    EXPECT_FALSE(um->rollBackTo(gone));
    EXPECT_EQ(shape->location(), QPointF(11, 6));
}

// What the program finishes of a step in a later turn of the event loop (a task registered with
// the latest step) is undone and redone with that step, not as a step of its own; after an
// undo or redo, or with nothing on the stack, there is no step to join and it is dropped.
TEST(VRUndoManager, ATaskFinishingAStepLaterJoinsItUntilAnUndoOrRedo)
{
    struct Case {
        const char *what;
        std::function<void(VRUndoManager &, VRDrawableShape &)> before;
        int joined; // the step the task joins, counted from the newest (0), or -1: dropped
    };
    const Case cases[] = {
        {"the step still open",
         [](VRUndoManager &, VRDrawableShape &s) {
             s.moveBy({1, 0});
         },
         0},
        {"the step closed",
         [](VRUndoManager &um, VRDrawableShape &s) {
             s.moveBy({1, 0});
             um.closeOpenGroups();
         },
         0},
        {"two steps closed",
         [](VRUndoManager &um, VRDrawableShape &s) {
             s.moveBy({1, 0});
             um.closeOpenGroups();
             s.setSize({20, 20});
             um.closeOpenGroups();
         },
         0},
        {"after an undo",
         [](VRUndoManager &um, VRDrawableShape &s) {
             s.moveBy({1, 0});
             um.closeOpenGroups();
             s.setSize({20, 20});
             um.closeOpenGroups();
             um.undo();
         },
         -1},
        {"after a redo",
         [](VRUndoManager &um, VRDrawableShape &s) {
             s.moveBy({1, 0});
             um.closeOpenGroups();
             um.undo();
             um.redo();
         },
         -1},
        {"after removing every step",
         [](VRUndoManager &um, VRDrawableShape &s) {
             s.moveBy({1, 0});
             um.closeOpenGroups();
             um.removeAllActions();
         },
         -1},
        {"nothing done", [](VRUndoManager &, VRDrawableShape &) {}, -1},
    };
    for (const Case &c : cases) {
        OneShapeDrawing fixture;
        VRUndoManager &um = *fixture.drawing.undoManager();
        c.before(um, *fixture.shape);
        const auto stack = um.undoStack();
        const bool open = um.groupingLevel() > 0;
        int performed = 0;
        bool announced = false;
        auto token = NotificationCenter::defaultCenter().addObserver(
            kVRUndoManagerWillUndoChangeNotification, &um, [&](const Notification &) {
                announced = true;
                EXPECT_EQ(performed, 0) << c.what << ": told before undoing";
            });
        um.registerUndoTaskWithLatestStep(&fixture, QStringLiteral("finish"), [&] { ++performed; });
        um.closeOpenGroups();
        EXPECT_EQ(um.undoStack().size(), stack.size() + (open ? 1 : 0)) << c.what;
        EXPECT_EQ(um.latestStep() != nullptr, c.joined >= 0) << c.what;
        if (c.joined < 0) {
            while (um.canUndo())
                um.undo();
            EXPECT_EQ(performed, 0) << c.what;
            continue;
        }
        for (int k = 0; k <= c.joined; ++k)
            um.undo();
        EXPECT_TRUE(announced) << c.what;
        EXPECT_EQ(performed, 1) << c.what;
    }
}
