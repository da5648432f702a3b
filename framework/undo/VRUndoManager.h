#pragma once

#include "framework/undo/VKConcreteUndoTask.h"
#include "framework/undo/VKUndoGroup.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The undo and redo stacks of one document. Registrations made during one turn of the event
// loop form one user action (a top-level group) unless beginUndoGrouping() holds the group
// open; registrations made while undoing go to the redo stack and vice versa.
class VRUndoManager : public QObject
{
    Q_OBJECT
public:
    explicit VRUndoManager(QObject *parent = nullptr);
    ~VRUndoManager() override;

    static constexpr int kMaximumGroups = 100;

    // Records the inverse of a change to target. selectorName names the change in the undo
    // inspector and, with target, identifies it for coalescing.
    template <class T>
    void registerUndo(T *target, const char *selectorName, std::function<void()> inverse)
    {
        registerUndoTask(static_cast<const void *>(target), QString::fromLatin1(selectorName),
                         std::move(inverse));
    }
    void registerUndoTask(const void *target, const QString &selectorName,
                          std::function<void()> inverse);
    // Registers as registerUndoTask() does, except that with no group open the task joins the
    // newest step an edit left on the undo stack: what the program finishes of an edit in later
    // turns of the event loop (the routes laid for it) is undone and redone with that edit. The
    // task is dropped when an undo or redo came after that step, or there is none.
    void registerUndoTaskWithLatestStep(const void *target, const QString &selectorName,
                                        std::function<void()> inverse);
    // The top-level step registerUndoTaskWithLatestStep() adds to now (the open one, else the
    // newest edit's); null when it would drop the task or registration is off.
    std::shared_ptr<const VKUndoGroup> latestStep() const;

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return int(m_open.size()); }

    // Names the open top-level group, else the newest group on the undo stack.
    void setActionName(const QString &name);

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }
    void disableUndoRegistration() { ++m_disableCount; }
    void enableUndoRegistration();

    void disableUndoTaskCoalescing() { m_coalescing = false; }
    void enableUndoTaskCoalescing() { m_coalescing = true; }
    bool isUndoTaskCoalescingEnabled() const { return m_coalescing; }

    // Oldest first.
    QList<std::shared_ptr<VKUndoGroup>> undoStack() const { return m_undoStack; }
    QList<std::shared_ptr<VKUndoGroup>> redoStack() const { return m_redoStack; }

    void removeAllActions();
    void removeAllActionsWithTarget(const void *target);

    QString undoActionName() const;
    QString redoActionName() const;
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    // The clean position is set when a document is opened or saved.
    void markClean();
    bool isClean() const;

    // Closes the group of the current event-loop turn now (the event loop does it otherwise).
    void closeOpenGroups();

    // Both stacks and the clean state at one moment, to come back to with rollBackTo().
    struct Checkpoint {
        QList<std::shared_ptr<VKUndoGroup>> undoStack;
        QList<std::shared_ptr<VKUndoGroup>> redoStack;
        qint64 position = 0;
        qint64 trimmed = 0;
        qint64 cleanPosition = 0;
        bool cleanValid = true;
    };
    // Closes the open group first, so what follows is not mixed into the steps before.
    Checkpoint checkpoint();
    // Undoes the steps recorded since the checkpoint, newest first, then leaves both stacks and
    // the clean state as they were at it: the steps taken back cannot be redone, and the redo
    // steps the new ones had dropped come back. Returns false, changing nothing, when the steps
    // of the checkpoint are no longer under the new ones (removed meanwhile).
    bool rollBackTo(const Checkpoint &checkpoint);

private:
    void commitTopLevelGroup(std::shared_ptr<VKUndoGroup> group);
    void scheduleAutoClose();
    // Undoes (or redoes) the newest step, recording its inverse on the other stack.
    void replay(bool redoing);
    void postChanged(const void *object, const std::shared_ptr<VKUndoGroup> &group,
                     VKConcreteUndoTask *task);
    static bool groupHasTarget(VKUndoGroup &group, const void *target);

    QList<std::shared_ptr<VKUndoGroup>> m_undoStack;
    QList<std::shared_ptr<VKUndoGroup>> m_redoStack;
    QList<std::shared_ptr<VKUndoGroup>> m_open;
    bool m_autoGroupOpen = false;
    bool m_autoCloseScheduled = false;
    // The last top-level group closed was empty and dropped: a name given to it right after
    // closing must not go to the step before it.
    bool m_droppedEmptyGroup = false;
    // The newest step an edit committed, while it is the newest on the undo stack and no undo
    // or redo came since.
    std::weak_ptr<VKUndoGroup> m_latestEdit;
    bool m_undoing = false;
    bool m_redoing = false;
    bool m_coalescing = true;
    int m_disableCount = 0;
    // Positions count groups ever pushed below the top of the undo stack.
    qint64 m_position = 0;
    qint64 m_trimmed = 0;
    qint64 m_cleanPosition = 0;
    bool m_cleanValid = true;
};
