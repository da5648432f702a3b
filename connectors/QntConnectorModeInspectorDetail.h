// What the files that implement the connector inspector's skin window share: the settings last
// applied, the arrowheads of a connector, one undo step for a change of several connectors, and
// menu helpers; not for use outside them.
#pragma once

#include "connectors/QntConnectorModeInspector.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/undo/VRUndoManager.h"

#include <QComboBox>
#include <QListView>
#include <QPointer>

namespace QntConnectorModeInspectorDetail {

inline constexpr int kTagRole = Qt::UserRole;

struct LastApplied {
    QString adornmentId;
    QString startArrowheadId;
    QString endArrowheadId;
    qint64 startSchemeId = 0;
    qint64 endSchemeId = 0;
    QSizeF startSize{0, 0};
    QSizeF endSize{0, 0};
    VRDashRef dash;
    int dashTag = QntContextMenu::kSolidLineTag;
};
inline LastApplied &lastApplied()
{
    static LastApplied settings;
    return settings;
}

inline QString startArrowId(const QntConnector &connector)
{
    const QntConnectorArrow *arrow = connector.startEndPoint()->arrow();
    return arrow ? arrow->ID() : QString();
}

inline QString endArrowId(const QntConnector &connector)
{
    const QntConnectorArrow *arrow = connector.endEndPoint()->arrow();
    return arrow ? arrow->ID() : QString();
}

// Holds one undo group open while an action changes each of its connectors, so that a change
// of several connectors at once is one undo step.
class OneUndoStep
{
public:
    explicit OneUndoStep(VRUndoManager *undo)
        : m_undo(undo)
    {
        if (m_undo)
            m_undo->beginUndoGrouping();
    }
    ~OneUndoStep()
    {
        if (m_undo)
            m_undo->endUndoGrouping();
    }
    OneUndoStep(const OneUndoStep &) = delete;
    OneUndoStep &operator=(const OneUndoStep &) = delete;

private:
    QPointer<VRUndoManager> m_undo;
};

inline void setComboItemHidden(QComboBox *popUp, int tag, bool hidden)
{
    const int index = popUp->findData(tag, kTagRole);
    if (auto *view = qobject_cast<QListView *>(popUp->view()); view && index >= 0)
        view->setRowHidden(index, hidden);
}

} // namespace QntConnectorModeInspectorDetail
