// SVGKImage: state diagrams: composite states, which come in as containers like subgraphs.

#include "framework/svg/SVGKImageDetail.h"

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

} // namespace SVGKImageDetail
