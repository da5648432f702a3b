/*
 * Stores coded values in the coder's string-keyed dictionary and converts between that dictionary
 * and XML property-list bytes. Encoders write booleans as the strings YES or NO, floats as doubles
 * and ints widened to 64 bits, and they skip invalid objects. Decoders read those values back,
 * falling to false or zero when a key is missing or holds the wrong kind. dictionaryFromData
 * checks the size, the XML start and the nesting before parsing, then passes the root through
 * codedValue; xmlData goes the other way through PropertyList::toXml.
 */
#include "framework/styles/VRPlistCoder.h"

#include "platform/PropertyList.h"

#include <QDateTime>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Size limit checked before any trimming or parsing of the data.
constexpr qsizetype kMaxPlistBytes = 16 * 1024 * 1024;
// One depth limit serves both the raw nesting check in dictionaryFromData and codedValue's
// recursion.
constexpr int kMaxPlistDepth = 32;

// Coded values never hold dates, so a date reads as absent; a value the property-list reader
// could not name (a keyed-archive reference) makes the whole list unreadable.
VRResult<QVariant> codedValue(const QVariant &value, int depth)
{
    // The root is depth 0 and each nested list or dictionary adds one, so a value 33 levels down
    // fails the whole list.
    if (depth > kMaxPlistDepth)
        return VRError{QStringLiteral("the property list is nested too deeply")};
    switch (value.typeId()) {
    // A date becomes an invalid QVariant: inside a list it stays as an invalid entry, and inside a
    // dictionary its key stays, mapped to an invalid value.
    case QMetaType::QDateTime: return QVariant();
    case QMetaType::QVariantList: {
        QVariantList list;
        const QVariantList items = value.toList();
        for (const QVariant &item : items) {
            auto coded = codedValue(item, depth + 1);
            // The first failing item's error is returned for the whole container, so nothing
            // partial is kept.
            if (!coded)
                return coded;
            list.append(*coded);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap items = value.toMap();
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            auto coded = codedValue(it.value(), depth + 1);
            if (!coded)
                return coded;
            map.insert(it.key(), *coded);
        }
        return QVariant(map);
    }
    default:
        // Every other kind ends here: an invalid variant fails, and any valid one is returned
        // unchanged.
        if (!value.isValid())
            return VRError{
                QStringLiteral("the property list holds a value of an unsupported kind")};
        return value;
    }
}

} // namespace

void VRPlistCoder::encodeBool(bool value, const QString &key)
{
    // Stored as strings, which decodeBoolForKey reads back by comparing text.
    m_dictionary.insert(key, value ? QStringLiteral("YES") : QStringLiteral("NO"));
}

void VRPlistCoder::encodeFloat(float value, const QString &key)
{
    m_dictionary.insert(key, static_cast<double>(value));
}

void VRPlistCoder::encodeInt(qint32 value, const QString &key)
{
    m_dictionary.insert(key, static_cast<qint64>(value));
}

void VRPlistCoder::encodeObject(const QVariant &value, const QString &key)
{
    // An invalid value leaves whatever the key held before, rather than clearing it.
    if (value.isValid())
        m_dictionary.insert(key, value);
}

bool VRPlistCoder::decodeBoolForKey(const QString &key) const
{
    const QVariant value = m_dictionary.value(key);
    // Only a string counts, so a missing key, a stored bool or a number reads false; of strings
    // only "YES" and "yes" read true, so "Yes" or "true" read false.
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString s = value.toString();
    return s == QLatin1String("YES") || s == QLatin1String("yes");
}

float VRPlistCoder::decodeFloatForKey(const QString &key) const
{
    const QVariant value = m_dictionary.value(key);
    bool ok = false;
    const double d = value.toDouble(&ok);
    // A missing, non-numeric, NaN or infinite value reads as 0.
    if (!ok || !std::isfinite(d))
        return 0.0f;
    // Finite values past float range clamp instead of turning infinite; 1e40 reads as the largest
    // float, about 3.4e38.
    if (std::abs(d) > std::numeric_limits<float>::max())
        return d > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    return static_cast<float>(d);
}

qint32 VRPlistCoder::decodeIntForKey(const QString &key) const
{
    const QVariant value = m_dictionary.value(key);
    bool ok = false;
    const qint64 i = value.toLongLong(&ok);
    // Values outside the 32-bit range are narrowed by the cast, not clamped; a missing or
    // non-numeric key gives 0.
    return ok ? static_cast<qint32>(i) : 0;
}

QVariant VRPlistCoder::decodeObjectForKey(const QString &key) const
{
    // An invalid QVariant when the key is absent.
    return m_dictionary.value(key);
}

VRResult<QByteArray> VRPlistCoder::xmlData(const QVariantMap &dictionary)
{
    QString reason;
    // On failure the writer fills `reason`, which goes into the message.
    const std::optional<QByteArray> xml = PropertyList::toXml(QVariant(dictionary), &reason);
    if (!xml)
        return VRError{
            QStringLiteral("The dictionary cannot be written as a property list: %1.").arg(reason)};
    return *xml;
}

VRResult<QVariantMap> VRPlistCoder::dictionaryFromData(const QByteArray &data)
{
    if (data.isEmpty())
        return VRError{QStringLiteral("The file is empty.")};
    if (data.size() > kMaxPlistBytes)
        return VRError{QStringLiteral("The file is too large to be a property list.")};
    // Only XML property lists are read; their nesting is measured before the parser sees them.
    if (!data.trimmed().startsWith("<?xml") && !data.trimmed().startsWith("<plist"))
        return VRError{QStringLiteral("The file is not an XML property list.")};
    // Measured on the raw bytes, so too deep a document is refused before fromXml builds any of
    // it.
    if (PropertyList::nestingDepth(data) > kMaxPlistDepth)
        return VRError{QStringLiteral("The property list is nested too deeply.")};
    const std::optional<QVariant> root = PropertyList::fromXml(data);
    if (!root)
        return VRError{QStringLiteral("The file is not a readable property list.")};
    // A readable list whose root is an array or a single value is still refused.
    if (root->typeId() != QMetaType::QVariantMap)
        return VRError{QStringLiteral("The property list does not hold a dictionary.")};
    const VRResult<QVariant> coded = codedValue(*root, 0);
    if (!coded)
        return VRError{
            QStringLiteral("The property list cannot be read: %1.").arg(coded.errorMessage())};
    // codedValue keeps a map a map, so every key of the root survives toMap.
    return coded->toMap();
}
