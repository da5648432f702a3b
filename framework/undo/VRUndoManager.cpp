/*
 * Keeps one document's undo and redo stacks as lists of top-level groups, each built from the
 * tasks registered while it was open. A registration with nothing open starts an automatic group,
 * and a zero-delay timer commits it at the end of the event-loop turn. beginUndoGrouping() and
 * endUndoGrouping() nest explicit groups in m_open, and each inner group is also a task of its
 * parent. commitTopLevelGroup() sends a closed group to the redo stack while undoing, to the undo
 * stack while redoing, and otherwise pushes it as a new edit that clears the redo stack.
 * m_position, m_trimmed and m_cleanPosition track the clean state across trimming and removals,
 * and checkpoint() with rollBackTo() compares shared group pointers to return to an earlier state.
 */
#include "framework/undo/VRUndoManager.h"

#include "framework/base/VRConstants.h"
#include "framework/base/VRTypes.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QTimer>

VRUndoManager::VRUndoManager(QObject *parent)
    : QObject(parent)
{
}

VRUndoManager::~VRUndoManager() = default;

void VRUndoManager::registerUndoTask(const void *target, const QString &selectorName,
                                     std::function<void()> inverse)
{
    // When registration is disabled the task is discarded outright; nothing is kept for later.
    if (!isUndoRegistrationEnabled())
        return;
    // A fresh registration means the last closed group is no longer the one being named, so
    // setActionName() may name the top of the undo stack again.
    m_droppedEmptyGroup = false;
    // m_autoGroupOpen lets endUndoGrouping() tell this timer-closed group apart from one opened by
    // beginUndoGrouping().
    if (m_open.isEmpty()) {
        m_open.append(std::make_shared<VKUndoGroup>());
        m_autoGroupOpen = true;
        scheduleAutoClose();
    }
    // Tasks go into the innermost open group.
    VKUndoGroup &group = *m_open.last();
    // Coalescing is skipped while replaying, because the inverse group must record every task the
    // replayed step produces.
    if (m_coalescing && !m_undoing && !m_redoing) {
        // The group keeps the oldest state of a repeated change.
        if (VKUndoTask *last = group.lastTask(); last && last->isMemberOf<VKConcreteUndoTask>()) {
            auto *concrete = static_cast<VKConcreteUndoTask *>(last);
            // Only the group's last task is compared, so registrations A, A for the same target
            // and selector keep one task, while A, B, A keeps all three.
            if (concrete->target() == target && concrete->selectorName() == selectorName)
                return;
        }
    }
    group.addTask(std::make_shared<VKConcreteUndoTask>(target, selectorName, std::move(inverse)));
}

void VRUndoManager::registerUndoTaskWithLatestStep(const void *target, const QString &selectorName,
                                                   std::function<void()> inverse)
{
    if (!isUndoRegistrationEnabled())
        return;
    // With any group open, the task simply joins the innermost one, as registerUndoTask() would.
    if (!m_open.isEmpty()) {
        registerUndoTask(target, selectorName, std::move(inverse));
        return;
    }
    // latestStep() hands back a const pointer; the cast lets the task be appended to the committed
    // step in place, so it is undone and redone with that edit. A null step drops the task.
    if (const auto step = std::const_pointer_cast<VKUndoGroup>(latestStep()))
        step->addTask(
            std::make_shared<VKConcreteUndoTask>(target, selectorName, std::move(inverse)));
}

std::shared_ptr<const VKUndoGroup> VRUndoManager::latestStep() const
{
    if (!isUndoRegistrationEnabled())
        return nullptr;
    // The outermost open group is returned, not the innermost.
    if (!m_open.isEmpty())
        return m_open.first();
    auto latest = m_latestEdit.lock();
    // The weak pointer stops matching once the step expired, or is no longer on top of the undo
    // stack; replay() also resets it.
    if (!latest || m_undoStack.isEmpty() || m_undoStack.last() != latest)
        return nullptr;
    return latest;
}

void VRUndoManager::scheduleAutoClose()
{
    // Only one timer is pending per turn, however many registrations come in.
    if (m_autoCloseScheduled)
        return;
    m_autoCloseScheduled = true;
    // The guard lets the callback return without touching members if the manager is gone by the
    // time the timer fires.
    QPointer<VRUndoManager> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_autoCloseScheduled = false;
        // If a nested explicit group is still open inside the automatic one, nothing is committed;
        // endUndoGrouping() schedules a new close once it is back to the automatic group alone.
        if (self->m_autoGroupOpen && self->m_open.size() == 1) {
            auto group = self->m_open.takeLast();
            self->m_autoGroupOpen = false;
            self->commitTopLevelGroup(group);
        }
    });
}

void VRUndoManager::beginUndoGrouping()
{
    m_droppedEmptyGroup = false;
    auto group = std::make_shared<VKUndoGroup>();
    // A nested group is stored as a task of its parent, so performing the parent performs it too.
    if (!m_open.isEmpty())
        m_open.last()->addTask(group);
    m_open.append(group);
}

void VRUndoManager::endUndoGrouping()
{
    VR_ASSERT(!m_open.isEmpty(), return );
    // Ending here would commit the automatic group early, so the call is ignored and the timer is
    // left to close it.
    if (m_autoGroupOpen && m_open.size() == 1) {
        // The group of this event-loop turn was not opened by beginUndoGrouping().
        qWarning("vr: endUndoGrouping without a matching beginUndoGrouping");
        return;
    }
    auto group = m_open.takeLast();
    if (!m_open.isEmpty()) {
        // An inner group that recorded nothing is unlinked from its parent so it leaves no empty
        // entry.
        if (group->isEmpty())
            m_open.last()->removeTask(group.get());
        // An earlier timer may already have fired and skipped the automatic group while this inner
        // group was open, so a new close is scheduled.
        if (m_autoGroupOpen && m_open.size() == 1)
            scheduleAutoClose();
        return;
    }
    // Closing the outermost explicit group commits it at once rather than waiting for the event
    // loop.
    commitTopLevelGroup(group);
}

void VRUndoManager::closeOpenGroups()
{
    // Groups close innermost first; empty inner ones are unlinked, and only the outermost is
    // committed.
    while (!m_open.isEmpty()) {
        auto group = m_open.takeLast();
        if (!m_open.isEmpty()) {
            if (group->isEmpty())
                m_open.last()->removeTask(group.get());
            continue;
        }
        m_autoGroupOpen = false;
        commitTopLevelGroup(group);
    }
}

void VRUndoManager::commitTopLevelGroup(std::shared_ptr<VKUndoGroup> group)
{
    // Empty groups are never stored; the flag makes a following setActionName() a no-op.
    m_droppedEmptyGroup = group->isEmpty();
    if (m_droppedEmptyGroup)
        return;
    // A group closed during an undo holds redo work: it goes to the redo stack without clearing
    // redo history or moving the clean state.
    if (m_undoing) {
        m_redoStack.append(group);
        return;
    }
    if (m_redoing) {
        m_undoStack.append(group);
        ++m_position;
        return;
    }
    // A new edit makes the redo steps unreachable.
    if (!m_redoStack.isEmpty()) {
        m_redoStack.clear();
        // The clean state was among the dropped redo steps: it cannot be reached any more.
        if (m_cleanPosition > m_position)
            m_cleanValid = false;
    }
    m_undoStack.append(group);
    m_latestEdit = group;
    ++m_position;
    // Example: committing the 101st group removes the oldest and raises m_trimmed to 1; stored
    // positions are not shifted.
    while (m_undoStack.size() > kMaximumGroups) {
        m_undoStack.removeFirst();
        ++m_trimmed;
    }
    // A clean position among the trimmed steps can no longer be reached by undoing.
    if (m_cleanPosition < m_trimmed)
        m_cleanValid = false;
    postChanged(group->firstConcreteTask(), group, group->firstConcreteTask());
}

void VRUndoManager::postChanged(const void *object, const std::shared_ptr<VKUndoGroup> &group,
                                VKConcreteUndoTask *task)
{
    QVariantMap info;
    info.insert(QStringLiteral("UndoManager"), QVariant::fromValue(this));
    // A task is preferred over the group as the notification's object.
    if (task)
        info.insert(QStringLiteral("object"), QVariant::fromValue(task));
    else if (group)
        info.insert(QStringLiteral("object"), QVariant::fromValue(group));
    NotificationCenter::defaultCenter().post(kQntUndoRedoChangedNotification, object, info);
}

void VRUndoManager::setActionName(const QString &name)
{
    if (m_undoing || m_redoing)
        return; // the group being built keeps the name of the step it reverses
    if (!m_open.isEmpty()) {
        // The outermost open group is named, as it will become the undo step.
        m_open.first()->setActionName(name);
        return;
    }
    if (m_droppedEmptyGroup)
        return; // the step being named recorded nothing
    // Otherwise the group committed most recently, the top of the undo stack, takes the name.
    if (!m_undoStack.isEmpty())
        m_undoStack.last()->setActionName(name);
}

bool VRUndoManager::canUndo() const
{
    if (!m_undoStack.isEmpty())
        return true;
    // A pending top-level group with tasks counts as undoable, because replay() commits it before
    // undoing.
    return !m_open.isEmpty() && !m_open.first()->isEmpty();
}

bool VRUndoManager::canRedo() const
{
    return !m_redoStack.isEmpty();
}

void VRUndoManager::enableUndoRegistration()
{
    // An unbalanced enable asserts and leaves the counter at zero.
    VR_ASSERT(m_disableCount > 0, return );
    --m_disableCount;
}

void VRUndoManager::undo()
{
    replay(false);
}

void VRUndoManager::redo()
{
    replay(true);
}

void VRUndoManager::replay(bool redoing)
{
    // A replay started from inside a task being performed is ignored.
    if (m_undoing || m_redoing)
        return;
    // What is still to be finished of the steps (routes to lay) is finished now, with them.
    QVariantMap info{{QStringLiteral("UndoManager"), QVariant::fromValue(this)}};
    NotificationCenter::defaultCenter().post(redoing ? kVRUndoManagerWillRedoChangeNotification
                                                     : kVRUndoManagerWillUndoChangeNotification,
                                             this, info);
    // Committing first makes undo take back the current turn's pending edits as well; on redo,
    // committing a non-empty pending group clears the redo stack, so nothing is redone.
    closeOpenGroups();
    // After any undo or redo, registerUndoTaskWithLatestStep() drops its tasks.
    m_latestEdit.reset();
    auto &from = redoing ? m_redoStack : m_undoStack;
    auto &to = redoing ? m_undoStack : m_redoStack;
    if (from.isEmpty())
        return;
    auto group = from.takeLast();
    // Undo lowers the position before performing; redo raises it only if an inverse was recorded.
    if (!redoing)
        --m_position;
    bool &replaying = redoing ? m_redoing : m_undoing;
    replaying = true;
    // Performing the group records its inverse, a step of the other stack.
    auto inverse = std::make_shared<VKUndoGroup>();
    inverse->setActionName(group->actionName());
    // The inverse is the only open group, so tasks registered while the step performs land in it
    // instead of in an automatic group, and no timer is scheduled.
    m_open.append(inverse);
    group->perform();
    // The inverse is placed on the other stack directly rather than committed, and any groups
    // still open inside it are discarded.
    m_open.clear();
    // An inverse with no tasks is dropped, so the step cannot be replayed back.
    if (!inverse->isEmpty()) {
        to.append(inverse);
        if (redoing)
            ++m_position;
    }
    replaying = false;
    postChanged(group.get(), group, nullptr);
    NotificationCenter::defaultCenter().post(redoing ? kVRUndoManagerDidRedoChangeNotification
                                                     : kVRUndoManagerDidUndoChangeNotification,
                                             this, info);
}

void VRUndoManager::removeAllActions()
{
    // The document stays as clean or as edited as it was: a clean one has nothing to save, an
    // edited one still differs from its file with no step left to take it back.
    const bool wasClean = isClean();
    m_undoStack.clear();
    m_redoStack.clear();
    m_open.clear();
    m_autoGroupOpen = false;
    m_latestEdit.reset();
    // The new empty history starts at the current position, so isClean() keeps the value it had
    // before.
    m_cleanPosition = m_position;
    m_cleanValid = wasClean;
    QVariantMap info{{QStringLiteral("UndoManager"), QVariant::fromValue(this)}};
    NotificationCenter::defaultCenter().post(kQntUndoRedoChangedNotification, nullptr, info);
}

bool VRUndoManager::groupHasTarget(VKUndoGroup &group, const void *target)
{
    // Nested groups are searched recursively.
    for (const auto &task : group.tasks()) {
        if (task->isMemberOf<VKConcreteUndoTask>()) {
            if (static_cast<VKConcreteUndoTask *>(task.get())->target() == target)
                return true;
        } else if (task->isKindOf<VKUndoGroup>()
                   && groupHasTarget(*static_cast<VKUndoGroup *>(task.get()), target)) {
            return true;
        }
    }
    return false;
}

void VRUndoManager::removeAllActionsWithTarget(const void *target)
{
    // A step that touches the target cannot be replayed safely any more, nor can anything
    // stacked after it on the same stack.
    auto cut = [this, target](QList<std::shared_ptr<VKUndoGroup>> &stack, bool undoSide) {
        // Scanning from the newest end finds the newest matching group; it and every group below
        // it are erased. Example: undo stack A, B, C, D with only B touching the target gives i =
        // 1, leaving C, D and raising m_trimmed by 2.
        for (int i = int(stack.size()) - 1; i >= 0; --i) {
            if (groupHasTarget(*stack[i], target)) {
                stack.erase(stack.begin(), stack.begin() + i + 1);
                if (undoSide)
                    m_trimmed += i + 1;
                // On the undo side the clean position may now lie among the erased steps; on the
                // redo side any clean position ahead of the current one is treated as lost.
                if (undoSide ? m_cleanPosition < m_trimmed : m_cleanPosition > m_position)
                    m_cleanValid = false;
                return;
            }
        }
    };
    cut(m_undoStack, true);
    cut(m_redoStack, false);
}

QString VRUndoManager::undoActionName() const
{
    return m_undoStack.isEmpty() ? QString() : m_undoStack.last()->actionName();
}

QString VRUndoManager::redoActionName() const
{
    return m_redoStack.isEmpty() ? QString() : m_redoStack.last()->actionName();
}

QString VRUndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + name;
}

QString VRUndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + name;
}

void VRUndoManager::markClean()
{
    closeOpenGroups();
    // Pending edits are committed first so the recorded position includes them.
    m_cleanPosition = m_position;
    m_cleanValid = true;
}

bool VRUndoManager::isClean() const
{
    // A pending group with tasks means edits not yet counted in the position.
    if (!m_open.isEmpty() && !m_open.first()->isEmpty())
        return false;
    return m_cleanValid && m_cleanPosition == m_position;
}

VRUndoManager::Checkpoint VRUndoManager::checkpoint()
{
    // The checkpoint copies the lists of shared pointers, so its groups are the same objects as
    // those on the stacks.
    closeOpenGroups();
    return {m_undoStack, m_redoStack, m_position, m_trimmed, m_cleanPosition, m_cleanValid};
}

bool VRUndoManager::rollBackTo(const Checkpoint &checkpoint)
{
    if (m_undoing || m_redoing)
        return false;
    closeOpenGroups();
    // The checkpoint's steps, less the oldest ones trimmed since, must lie under the new ones.
    const qint64 trimmedSince = m_trimmed - checkpoint.trimmed;
    const qsizetype kept = checkpoint.undoStack.size() - trimmedSince;
    if (trimmedSince < 0 || kept < 0 || m_undoStack.size() < kept)
        return false;
    for (qsizetype i = 0; i < kept; ++i) {
        if (m_undoStack[i] != checkpoint.undoStack[i + trimmedSince])
            return false;
    }
    // Each undo pushes a redo step, which the assignment below discards.
    while (m_undoStack.size() > kept)
        undo();
    // Restoring the saved lists also brings back the steps trimmed since the checkpoint.
    m_undoStack = checkpoint.undoStack;
    m_redoStack = checkpoint.redoStack;
    m_position = checkpoint.position;
    m_trimmed = checkpoint.trimmed;
    m_cleanPosition = checkpoint.cleanPosition;
    m_cleanValid = checkpoint.cleanValid;
    m_droppedEmptyGroup = false;
    postChanged(nullptr, nullptr, nullptr);
    return true;
}
