// QntSequenceDiagramController: the timelines, the outline's columns: their names, order, adding
// and deleting.
#include "library/QntSequenceDiagramController.h"

#include "library/QntSeqOutlineView.h"
#include "library/QntSeqTableViewHeaderView.h"

#include "framework/base/VRUniqueID.h"
#include "framework/model/VRDrawing.h"
#include "framework/sequence/ISDiagram.h"
#include "framework/undo/VRUndoManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kTimelinePrefix = QStringLiteral("TimelineColumn");

} // namespace

// Columns fall into three bands: the fixed columns named by the switch, then the expandable and
// selectable columns, then one column per timeline counted from kFixedColumns. A timeline column's
// id is kTimelinePrefix followed by the timeline's identifier, so column kFixedColumns + 2 gives
// "TimelineColumn" plus the third timeline's identifier. An index outside every band gives an
// empty string.
QString QntSequenceDiagramController::columnIdentifier(int column) const
{
    switch (column) {
    case NameColumn: return QStringLiteral("NameColumn");
    case NodeKindColumn: return QStringLiteral("NodeKindColumn");
    case TextColumn: return QStringLiteral("TextColumn");
    default: break;
    }
    if (column == expandableColumn())
        return QStringLiteral("IsExpandableColumn");
    if (column == selectableColumn())
        return QStringLiteral("IsSelectableColumn");
    const int t = column - kFixedColumns;
    if (t < 0 || t >= m_timelines.size())
        return {};
    return kTimelinePrefix + m_timelines[t].identifier;
}

// The map is keyed by identifier, so it loses the column order, which timelineIdentifiersOrdered
// keeps. Two timelines with the same identifier would leave a single entry, and the later title
// would win.
QVariantMap QntSequenceDiagramController::timelineIdentifiersAndNames() const
{
    QVariantMap map;
    for (const Timeline &t : m_timelines)
        map.insert(t.identifier, t.title);
    return map;
}

QStringList QntSequenceDiagramController::timelineIdentifiersOrdered() const
{
    QStringList ids;
    for (const Timeline &t : m_timelines)
        ids << t.identifier;
    return ids;
}

QString QntSequenceDiagramController::timelineTitle(int column) const
{
    const int t = column - kFixedColumns;
    return t >= 0 && t < m_timelines.size() ? m_timelines[t].title : QString();
}

void QntSequenceDiagramController::setTimelineTitle(int column, const QString &title)
{
    const int t = column - kFixedColumns;
    // An out-of-range column or an unchanged title returns early, so no undo step and no change
    // notice are recorded for it.
    if (t < 0 || t >= m_timelines.size() || m_timelines[t].title == title)
        return;
    const QString old = m_timelines[t].title;
    const QString id = m_timelines[t].identifier;
    m_timelines[t].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
    if (VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr) {
        // The undo step finds the timeline by identifier rather than by column, because inserts
        // and deletes made later can move it. The undone rename registers its own undo in turn,
        // and that gives redo.
        um->registerUndo(this, "setTimelineTitle:", [this, id, old] {
            for (int c = kFixedColumns; c < numberOfColumns(); ++c)
                if (m_timelines[c - kFixedColumns].identifier == id)
                    setTimelineTitle(c, old);
        });
        um->setActionName(tr("Rename Timeline"));
    }
    changed();
}

// Timeline commands -----------------------------------------------------------------------

void QntSequenceDiagramController::addTimeline()
{
    // Each new timeline gets a fresh unique key as its identifier and goes after the last column.
    insertTableColumn(VRUniqueID::uniqueKey(), tr("Timeline"), numberOfColumns());
}

void QntSequenceDiagramController::addTimelineBefore()
{
    // A clicked timeline column is needed here; a click on a fixed column or past the end is
    // ignored.
    if (m_clickedColumn < kFixedColumns || m_clickedColumn >= numberOfColumns())
        return;
    insertTableColumn(VRUniqueID::uniqueKey(), tr("Timeline"), m_clickedColumn);
}

void QntSequenceDiagramController::addTimelineAfter()
{
    // Unlike addTimelineBefore, the last fixed column is also accepted, so clicking it inserts the
    // first timeline at kFixedColumns.
    if (m_clickedColumn < kFixedColumns - 1 || m_clickedColumn >= numberOfColumns())
        return;
    insertTableColumn(VRUniqueID::uniqueKey(), tr("Timeline"), m_clickedColumn + 1);
}

void QntSequenceDiagramController::deleteTimeline()
{
    if (m_clickedColumn < kFixedColumns || m_clickedColumn >= numberOfColumns())
        return;
    // Style entries keyed by the identifier, and by its two suffixed forms, are dropped from the
    // drawing along with the column.
    const QString id = m_timelines[m_clickedColumn - kFixedColumns].identifier;
    if (m_drawing) {
        m_drawing->sequenceStyleDic().remove(id);
        m_drawing->sequenceStyleDic().remove(id + QStringLiteral("-TIMELINE_HEADER"));
        m_drawing->sequenceStyleDic().remove(id + QStringLiteral("-TIMELINE_HEADER_PROPERTIES"));
    }
    removeTableColumnFromIndex(m_clickedColumn);
}

void QntSequenceDiagramController::insertTableColumn(const QString &identifier,
                                                     const QString &title, int index)
{
    // Clamping keeps a new timeline out of the fixed columns and at most one past the end.
    // m_timelines is indexed by index - kFixedColumns, so that subtraction stays within the list.
    index = std::clamp(index, int(kFixedColumns), numberOfColumns());
    beginInsertColumns({}, index, index);
    m_timelines.insert(index - kFixedColumns, {identifier, title});
    endInsertColumns();
    if (VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr) {
        // Undo removes the column at the same index, and that removal registers a reinsertion, so
        // insert and remove undo each other.
        um->registerUndo(this, "removeTableColumnFromIndex:", [this, index] {
            removeTableColumnFromIndex(index);
        });
        um->setActionName(tr("Insert Timeline"));
    }
    changed();
}

void QntSequenceDiagramController::removeTableColumnFromIndex(int index)
{
    if (index < kFixedColumns || index >= numberOfColumns())
        return;
    // The timeline is copied by value before removal, so the undo closure can recreate it with the
    // same identifier and title at the same index.
    const Timeline timeline = m_timelines[index - kFixedColumns];
    // The delegate hears of the deletion, under the prefixed id that columnIdentifier gives, while
    // the timeline is still in the model.
    if (m_delegate)
        m_delegate->onTableColumnDeleted(kTimelinePrefix + timeline.identifier);
    if (VRUndoManager *um = m_drawing ? m_drawing->undoManager() : nullptr) {
        um->registerUndo(this, "insertTableColumn:atIndex:", [this, timeline, index] {
            insertTableColumn(timeline.identifier, timeline.title, index);
        });
        um->setActionName(tr("Remove Timeline"));
    }
    // The begin and end calls bracket the removal so that attached views drop the column in step
    // with m_timelines.
    beginRemoveColumns({}, index, index);
    m_timelines.removeAt(index - kFixedColumns);
    endRemoveColumns();
    changed();
}
