// SVGKImage: containers: subgraphs and composite states, which hold what lies inside them.

#include "framework/svg/SVGKImageDetail.h"

#include <algorithm>

namespace SVGKImageDetail {

// A composite state: a cluster of the state diagram's own class.
bool Builder::isCompositeState(const Node &node)
{
    return node.hasClass(QStringLiteral("statediagram-cluster"));
}

// The class of a container: a composite state is a container like a subgraph, so that it goes
// behind its states.
QString Builder::containerClass(const QString &cls)
{
    if (!cls.startsWith(QLatin1String("cluster")))
        return QStringLiteral("cluster ") + cls;
    return cls;
}

void Builder::holdContainersContents()
{
    if (m_containers.isEmpty())
        return;
    QList<Holding> items;
    for (const VRObjectRef &object : m_layer.objects()) {
        if (object->isKindOf<QntConnector>()) {
            const auto &connector = static_cast<const QntConnector &>(*object);
            items.append({object, QRectF(connector.startEndPoint()->location(),
                                         connector.endEndPoint()->location())
                                      .normalized()});
        } else if (object->isKindOf<QntElement>()) {
            const auto &element = static_cast<const QntElement &>(*object);
            items.append({object, QRectF(element.location()
                                             - QPointF(element.size().width() / 2,
                                                       element.size().height() / 2),
                                         element.size())});
        }
    }
    holdInnermost(m_containers, items);
    // Containers go behind everything once built, each in turn from the first: a container
    // comes after those inside it, so it ends up behind them rather than hiding them.
    QList<std::pair<std::shared_ptr<QntElement>, QRectF>> bySize = m_containers;
    std::stable_sort(bySize.begin(), bySize.end(), [](const auto &a, const auto &b) {
        return a.second.width() * a.second.height() < b.second.width() * b.second.height();
    });
    for (const auto &composite : std::as_const(bySize))
        m_layer.moveObjectToTop(composite.first);
}

} // namespace SVGKImageDetail
