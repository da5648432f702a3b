/*
 * Resolves a colour of a colour scheme for a notation. A user copy, shared through
 * setCustomColorSchemePropsRef, is searched first by scheme Id, group Name and colour Id.
 * Otherwise the notation's stored colour is read and kept in a process-wide cache keyed by
 * notation path, scheme, group and index. One mutex guards both the shared copy's pointer and the
 * cache. User colours are looked up on every call and never cached, so edits show at once, while
 * stored colours stay cached until releaseColorSchemeCache().
 */
#include "framework/notations/QntColorScheme.h"

#include "framework/notations/QntNotation.h"

#include <QHash>
#include <QMutex>

#include <algorithm>
#include <optional>

namespace {

struct CachedColour {
    QColor colour;
    // Opacity from 0 to 1, opaque by default.
    double alpha = 1.0;
};

QMutex g_mutex;
std::shared_ptr<QVariantMap> g_liveCopy;
QHash<QString, CachedColour> g_cache;

qint64 integerOf(const QVariant &value, bool *ok)
{
    if (value.metaType().id() == QMetaType::QString) {
        // Strings such as " 12 " are trimmed and parsed as integers, and other values count only
        // if they convert to qint64.
        return value.toString().trimmed().toLongLong(ok);
    }
    *ok = value.isValid() && value.canConvert<qint64>();
    return *ok ? value.toLongLong() : 0;
}

// The user copy's colour, when it has one for this scheme, group and index.
std::optional<CachedColour> userColour(const QString &notationName, qint64 schemeId,
                                       const QString &group, int index)
{
    // Without a user copy, every lookup falls through to the notation's stored colours.
    if (!g_liveCopy)
        return std::nullopt;
    const QVariantMap root = g_liveCopy->value(notationName).toMap();
    for (const QVariant &schemeValue : root.value(QStringLiteral("Children")).toList()) {
        const QVariantMap scheme = schemeValue.toMap();
        bool ok = false;
        // The ok test keeps an Id that cannot be read, which yields 0, from matching scheme 0.
        if (integerOf(scheme.value(QStringLiteral("Id")), &ok) != schemeId || !ok)
            continue;
        for (const QVariant &groupValue : scheme.value(QStringLiteral("Children")).toList()) {
            const QVariantMap groupMap = groupValue.toMap();
            if (groupMap.value(QStringLiteral("Name")).toString() != group)
                continue;
            for (const QVariant &colourValue :
                 groupMap.value(QStringLiteral("Children")).toList()) {
                const QVariantMap colourMap = colourValue.toMap();
                // Entries without a hex value are skipped, so a later entry with the same Id can
                // still match.
                if (!colourMap.contains(QStringLiteral("HexColorValue")))
                    continue;
                if (integerOf(colourMap.value(QStringLiteral("Id")), &ok) != index || !ok)
                    continue;
                CachedColour result;
                result.colour = QntColorScheme::colourFromHex(
                    colourMap.value(QStringLiteral("HexColorValue")).toString());
                // Clamped to the range 0 to 1, so 1.5 becomes 1.0; a missing alpha means opaque.
                result.alpha =
                    colourMap.contains(QStringLiteral("AlphaValue")) ? std::clamp(
                        colourMap.value(QStringLiteral("AlphaValue")).toDouble(), 0.0, 1.0)
                                                                     : 1.0;
                return result;
            }
        }
    }
    return std::nullopt;
}

} // namespace

void QntColorScheme::setCustomColorSchemePropsRef(std::shared_ptr<QVariantMap> liveCopy)
{
    QMutexLocker lock(&g_mutex);
    g_liveCopy = std::move(liveCopy);
}

void QntColorScheme::releaseColorSchemeCache()
{
    QMutexLocker lock(&g_mutex);
    g_cache.clear();
}

QString QntColorScheme::groupName(const QString &itemsType)
{
    const QString prefix = QStringLiteral("ColorSchemeItems");
    // "ColorSchemeItemsX" gives "X", and a type without that prefix is used unchanged.
    return itemsType.startsWith(prefix) ? itemsType.mid(prefix.size()) : itemsType;
}

QColor QntColorScheme::colour(const QntNotation &notation, qint64 schemeId,
                              const QString &itemsType, int index, double *alpha)
{
    const QString group = groupName(itemsType);
    const QString name = notation.notationName();
    CachedColour found;
    {
        // The lock is held across the stored-colour read too, so the value is read and inserted
        // only once for each key.
        QMutexLocker lock(&g_mutex);
        if (auto user = userColour(name, schemeId, group, index)) {
            found = *user;
        } else {
            // The absolute path keeps two notations with the same name from sharing entries.
            const QString key = QStringLiteral("%1|%2|%3|%4")
                                    .arg(notation.absolutePath())
                                    .arg(schemeId)
                                    .arg(group)
                                    .arg(index);
            auto it = g_cache.constFind(key);
            if (it == g_cache.cend()) {
                CachedColour fromDatabase;
                fromDatabase.colour =
                    notation.colorSchemeItemColour(schemeId, group, index, &fromDatabase.alpha);
                it = g_cache.insert(key, fromDatabase);
            }
            found = *it;
        }
    }
    if (alpha)
        *alpha = found.alpha;
    QColor result = found.colour;
    // An invalid colour stays invalid, though *alpha is still reported.
    if (result.isValid())
        result.setAlphaF(float(found.alpha));
    return result;
}

QColor QntColorScheme::colourFromHex(const QString &text)
{
    const QString t = text.trimmed();
    // Only #RGB, #RRGGBB and #RRGGBBAA are accepted; anything else gives an invalid colour.
    if (!t.startsWith(QLatin1Char('#')) || (t.size() != 4 && t.size() != 7 && t.size() != 9))
        return {};
    if (t.size() == 9) {
        bool ok = false;
        // The last two digits are alpha here, so "#ff000080" gives red 255 with alpha 128. Qt's
        // own parser would read the first two digits as alpha instead.
        const uint v = t.mid(1).toUInt(&ok, 16);
        return ok ? QColor((v >> 24) & 0xff, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff)
                  : QColor();
    }
    return QColor::fromString(t);
}
