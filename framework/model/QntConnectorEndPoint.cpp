/*
 * Keeps a connector end and its element in step: the end holds the element weakly, and the element
 * lists the end in m_attachedEnds. setElement is the one place where both sides change. Freeing an
 * end copies its spot's location into the stored point first, so the end stays where it was.
 */
#include "framework/model/QntConnectorEndPoint.h"

#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"

#include <vector>

QntConnectorEndPoint::~QntConnectorEndPoint()
{
    // Takes this end out of its element's list, so the element holds no pointer to a destroyed
    // end.
    setElement(nullptr);
}

void QntConnectorEndPoint::setElement(const std::shared_ptr<QntElement> &element)
{
    const std::shared_ptr<QntElement> old = m_element.lock();
    if (old == element)
        return;
    if (old)
        std::erase(old->m_attachedEnds, this);
    m_element = element;
    if (element)
        element->m_attachedEnds.push_back(this);
}

QntStickySpot *QntConnectorEndPoint::targetStickySpot() const
{
    auto element = m_element.lock();
    return element ? element->stickySpotAtIndex(m_spot).get() : nullptr;
}

QPointF QntConnectorEndPoint::location() const
{
    if (QntStickySpot *spot = targetStickySpot())
        return spot->location();
    return m_point;
}

void QntConnectorEndPoint::attachTo(QntStickySpot *spot)
{
    m_freeSide = VRRouteSide::Any;
    if (!spot || !spot->owner()) {
        m_point = location();
        setElement(nullptr);
        m_spot = -1;
        return;
    }
    attach(std::static_pointer_cast<QntElement>(spot->owner()->shared_from_this()), spot->index());
}

void QntConnectorEndPoint::attach(const std::shared_ptr<QntElement> &element, int spotIndex)
{
    m_freeSide = VRRouteSide::Any;
    // A missing element or an unknown spot index leaves the end free, with its spot set to -1.
    m_spot = element && element->stickySpotAtIndex(spotIndex) ? spotIndex : -1;
    setElement(m_spot < 0 ? nullptr : element);
    if (m_spot >= 0)
        m_point = location();
}
