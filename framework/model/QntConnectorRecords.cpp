// QntConnector: copies, and the connector's record in files: its ends, routing, skin, part styles
// and label.

#include "framework/model/QntConnector.h"

#include "framework/model/QntConnectorDetail.h"
#include "framework/model/QntElement.h"
#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/archive/VRJsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

using QntConnectorDetail::leavingSide;

void QntConnector::copyConnectorInto(QntConnector &t) const
{
    t.m_mode = m_mode;
    t.m_routing = m_routing;
    t.m_curve = m_curve;
    t.m_skinOptions = m_skinOptions;
    t.m_label = m_label;
    t.m_shaftColour = m_shaftColour;
    t.m_pointOffset = m_pointOffset;
    t.m_colorSchemeId = m_colorSchemeId;
    t.m_startSchemeId = m_startSchemeId;
    t.m_endSchemeId = m_endSchemeId;
    t.m_textX = m_textX;
    t.m_textY = m_textY;
    t.m_reference = m_reference;
    t.m_transparency = m_transparency;
    t.m_layoutMode = m_layoutMode;
    t.m_labelFromEnds = m_labelFromEnds;
    t.m_bendOffset = m_bendOffset;
    t.m_userPoints = m_userPoints;
    t.m_pendingPartStyles = partStyles(false);
    // A copy is not attached: its ends stay where they are, on its path (in the group's content
    // coordinates inside a group), exactly where its line ends as a reader puts them: a spot's
    // place taken into the group's coordinates, or one the router moved an end from, may lie a
    // rounding away. A route the router laid leaves them the way it did, so that the copy's
    // route keeps its look.
    const QPainterPath line = path();
    const bool drawn = line.elementCount() >= 2;
    t.m_start->setPoint(drawn ? VRPath::firstPoint(line) : endInPath(*m_start));
    t.m_end->setPoint(drawn ? VRPath::lastPoint(line) : endInPath(*m_end));
    if (m_routing == 3 || m_routing == 4) {
        t.m_start->setFreeSide(leavingSide(path(), true));
        t.m_end->setFreeSide(leavingSide(path(), false));
        t.m_keepsLaidRoute = !path().isEmpty();
    }
    t.updateStyle();
}

VRObjectRef QntConnector::copy() const
{
    auto object = VRDrawablePath::copy();
    if (object)
        copyConnectorInto(static_cast<QntConnector &>(*object));
    return object;
}

static void writeEnd(VRJsonWriter &r, const QntConnectorEndPoint &end, VRArchiveWriter &writer)
{
    auto element = end.targetElement();
    // An element taken out of the drawing is not written: the end is written free where it is,
    // so the file names only elements it holds.
    const QntConnector *connector = end.owner();
    const bool inPlace = element && (element->layer() || !connector || !connector->layer());
    const bool attached = inPlace && end.targetStickySpot();
    r.beginObject();
    if (attached) {
        r.insert("element", writer.uidOf(element.get()));
        r.insert("spot", end.spotIndex());
    } else {
        r.insert("element", nullptr);
        r.insert("spot", nullptr);
    }
    const QPointF point = end.location();
    r.insert("point", {point.x(), point.y()});
    r.end();
}

void QntConnector::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    VRDrawablePath::writeRecord(r, writer);
    r.insert("mode", m_mode);
    r.insert("routing", m_routing);
    r.insert("curve", m_curve);
    r.key(QLatin1String("start"));
    writeEnd(r, *m_start, writer);
    r.key(QLatin1String("end"));
    writeEnd(r, *m_end, writer);
    r.key(QLatin1String("skinOptions"));
    VRArchiveWriter::writeMap(r, m_skinOptions, &writer);
    if (const QVariantMap parts = partStyles(true); !parts.isEmpty()) {
        r.key(QLatin1String("partStyles"));
        VRArchiveWriter::writeMap(r, parts, &writer);
    }
    r.insert("colorSchemeId", m_colorSchemeId);
    r.insert("startSchemeId", m_startSchemeId);
    r.insert("endSchemeId", m_endSchemeId);
    r.insert("transparency", m_transparency);
    if (!m_bendOffset.isNull())
        r.insert("bendOffset", {m_bendOffset.x(), m_bendOffset.y()});
    if (!m_userPoints.isEmpty()) {
        r.beginArray("userPoints");
        for (const QPointF &p : m_userPoints)
            r.numbers({p.x(), p.y()});
        r.end();
    }
    if (m_shaftColour.isValid())
        r.insert("shaftColour", VRArchiveWriter::colour(m_shaftColour));
    else
        r.insert("shaftColour", nullptr);
    r.beginObject("label");
    m_label.write(r);
    r.insert("layoutMode", m_layoutMode);
    r.insert("x", m_textX);
    r.insert("y", m_textY);
    r.insert("reference", m_reference);
    r.insert("offset", {m_pointOffset.width(), m_pointOffset.height()});
    if (m_labelFromEnds)
        r.insert("fromEnds", true);
    r.end();
}

static bool readEnd(const QJsonObject &r, const QString &key, QntConnectorEndPoint &end,
                    VRArchiveReader &reader, const QString &path)
{
    QJsonObject record;
    if (!reader.readObjectRecord(r, key, path, record))
        return false;
    const QString ep = path + QLatin1Char('.') + key;
    QPointF point;
    if (!reader.readPoint(record, QStringLiteral("point"), ep, point))
        return false;
    end.setPoint(point);
    const QJsonValue element = record.value(QStringLiteral("element"));
    if (element.isUndefined() || element.isNull())
        return true;
    qint64 uid = 0;
    int spot = 0;
    if (!reader.readInt64(record, QStringLiteral("element"), ep, uid, true)
        || !reader.readInt(record, QStringLiteral("spot"), ep, spot, true, 0, 100000))
        return false;
    QntConnectorEndPoint *target = &end;
    reader.defer([target, uid, spot, ep](VRArchiveReader &rd) {
        VRObjectRef object = rd.objectForUid(uid);
        if (!object && rd.freesEndsOfMissingElements()) {
            // Freed where its line ends: the point kept for an end on a spot is the spot's
            // place in the drawing, which inside a group is not where the line (in the group's
            // content coordinates) ends.
            if (const QntConnector *c = target->owner(); c && c->path().elementCount() >= 2)
                target->setPoint(target == c->startEndPoint() ? VRPath::firstPoint(c->path())
                                                              : VRPath::lastPoint(c->path()));
            return true;
        }
        if (!object || !object->isKindOf<QntElement>())
            return rd.fail(ep + QStringLiteral(".element"),
                           QStringLiteral("names no element of this drawing"));
        auto element = std::static_pointer_cast<QntElement>(object);
        if (!element->stickySpotAtIndex(spot))
            return rd.fail(ep + QStringLiteral(".spot"),
                           QStringLiteral("names no sticky spot of the element"));
        const QPointF stored = target->point();
        target->attach(element, spot);
        target->setPoint(stored);
        return true;
    });
    return true;
}

// Drawings written before free ends followed their line may hold a free end where the line
// was first put (a dropped shape's corner); the drawn path is what the user saw.
static bool freeEndsFollowPath(const QJsonObject &r, QntConnectorEndPoint &start,
                               QntConnectorEndPoint &end, const QPainterPath &path)
{
    if (path.elementCount() < 2)
        return true;
    const auto isFree = [&r](const QString &key) {
        const QJsonValue element = r.value(key).toObject().value(QStringLiteral("element"));
        return element.isUndefined() || element.isNull();
    };
    if (isFree(QStringLiteral("start")))
        start.setPoint(VRPath::firstPoint(path));
    if (isFree(QStringLiteral("end")))
        end.setPoint(VRPath::lastPoint(path));
    return true;
}

bool QntConnector::readRecord(const QJsonObject &r, VRArchiveReader &reader, const QString &path)
{
    if (!VRDrawablePath::readRecord(r, reader, path))
        return false;
    QJsonObject label;
    if (!reader.readInt(r, QStringLiteral("mode"), path, m_mode, false, 0, 100)
        || !reader.readInt(r, QStringLiteral("routing"), path, m_routing, false, 0, 4)
        || !reader.readBool(r, QStringLiteral("curve"), path, m_curve)
        || !readEnd(r, QStringLiteral("start"), *m_start, reader, path)
        || !readEnd(r, QStringLiteral("end"), *m_end, reader, path)
        || !freeEndsFollowPath(r, *m_start, *m_end, this->path())
        || !reader.readMap(r, QStringLiteral("skinOptions"), path, m_skinOptions)
        || !reader.readMap(r, QStringLiteral("partStyles"), path, m_pendingPartStyles)
        || !reader.readInt64(r, QStringLiteral("colorSchemeId"), path, m_colorSchemeId)
        || !reader.readInt64(r, QStringLiteral("startSchemeId"), path, m_startSchemeId)
        || !reader.readInt64(r, QStringLiteral("endSchemeId"), path, m_endSchemeId)
        || !reader.readNumber(r, QStringLiteral("transparency"), path, m_transparency, false, 0, 2)
        || !reader.readColour(r, QStringLiteral("shaftColour"), path, m_shaftColour, false, true)
        || !reader.readObjectRecord(r, QStringLiteral("label"), path, label)
        || !reader.readPoint(r, QStringLiteral("bendOffset"), path, m_bendOffset))
        return false;
    QJsonArray points;
    if (!reader.readArray(r, QStringLiteral("userPoints"), path, points))
        return false;
    m_userPoints.clear();
    for (int i = 0; i < points.size(); ++i) {
        const QJsonArray p = points.at(i).toArray();
        if (p.size() != 2 || !p.at(0).isDouble() || !p.at(1).isDouble()
            || !std::isfinite(p.at(0).toDouble()) || !std::isfinite(p.at(1).toDouble())
            || std::abs(p.at(0).toDouble()) > VRArchiveReader::kMaximumCoordinate
            || std::abs(p.at(1).toDouble()) > VRArchiveReader::kMaximumCoordinate)
            return reader.fail(path + QStringLiteral(".userPoints"),
                               QStringLiteral("holds a point that is not two numbers"));
        m_userPoints.append(QPointF(p.at(0).toDouble(), p.at(1).toDouble()));
    }
    // The stored route of the router leaves its free ends the way it is drawn.
    if (m_routing == 3 || m_routing == 4) {
        m_start->setFreeSide(leavingSide(this->path(), true));
        m_end->setFreeSide(leavingSide(this->path(), false));
    }
    const QString lp = path + QStringLiteral(".label");
    return m_label.read(label, reader, lp)
           && reader.readInt(label, QStringLiteral("layoutMode"), lp, m_layoutMode, false, 0, 1000)
           && reader.readNumber(label, QStringLiteral("x"), lp, m_textX)
           && reader.readNumber(label, QStringLiteral("y"), lp, m_textY)
           && reader.readNumber(label, QStringLiteral("reference"), lp, m_reference)
           && reader.readSize(label, QStringLiteral("offset"), lp, m_pointOffset, false, true)
           && reader.readBool(label, QStringLiteral("fromEnds"), lp, m_labelFromEnds);
}
