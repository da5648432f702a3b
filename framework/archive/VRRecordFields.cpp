#include "framework/archive/VRRecordFields.h"

#include <QHash>
#include <QStringList>

#include <cstring>

namespace {

// The data the copies of an object share: a QJsonObject is one shared pointer to it, and a
// member that is an object hands out copies pointing at the same data each time it is read.
// Null for an object that holds nothing.
const void *dataOf(const QJsonObject &object)
{
    static_assert(sizeof(QJsonObject) == sizeof(void *));
    const void *data = nullptr;
    std::memcpy(&data, &object, sizeof data);
    return data;
}

} // namespace

quint64 VRRecordFields::hashOf(const QString &key)
{
    // Keys are short: four characters at a time, each step a mix that loses nothing (keys of one
    // length up to four characters never share a hash). Seeded for the process, so a file cannot
    // choose longer keys that all share one.
    static const quint64 seed = quint64(QHashSeed::globalSeed()) | 1;
    const auto mixed = [](quint64 h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        return h ^ (h >> 33);
    };
    const char *text = reinterpret_cast<const char *>(key.constData());
    size_t bytes = size_t(key.size()) * sizeof(QChar);
    quint64 h = mixed(seed ^ bytes);
    for (; bytes >= 8; bytes -= 8, text += 8) {
        quint64 chunk;
        std::memcpy(&chunk, text, 8);
        h = mixed(h ^ chunk);
    }
    if (bytes > 0) {
        quint64 chunk = 0;
        std::memcpy(&chunk, text, bytes);
        h = mixed(h ^ chunk);
    }
    return h;
}

static bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size()
           && std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
}

void VRRecordFields::index(const QJsonArray &records)
{
    QHash<QStringList, qsizetype> layouts; // the keys of an object, in order: its layout
    // The layout last met for objects of each number of members, tried first: records of one
    // kind mostly follow one another, so an object's keys are mostly compared with the keys
    // of the one before it of its size, and not gathered and hashed.
    QHash<qsizetype, qsizetype> lastOfSize;
    // The values still to look into; only objects and arrays are put here.
    std::vector<QJsonValue> pending(records.begin(), records.end());
    QStringList keys;
    while (!pending.empty()) {
        const QJsonValue value = std::move(pending.back());
        pending.pop_back();
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            for (auto it = array.constBegin(); it != array.constEnd(); ++it)
                if (it->isObject() || it->isArray())
                    pending.emplace_back(*it);
            continue;
        }
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        const void *data = dataOf(object);
        const qsizetype size = object.size();
        if (!data || size < kLeastMembers) {
            // Searched among its few keys as fast as found here; only what is inside is taken.
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                if (it->isObject() || it->isArray())
                    pending.emplace_back(*it);
            continue;
        }
        const auto last = lastOfSize.constFind(size);
        const Layout *candidate =
            last == lastOfSize.constEnd() ? nullptr : m_layouts[size_t(last.value())].get();
        bool same = candidate != nullptr;
        keys.clear();
        qsizetype k = 0;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it, ++k) {
            QString key = it.key();
            if (same && !sameText(candidate->keys[size_t(k)], key)) {
                same = false;
                keys.reserve(size);
                keys.append(QStringList(candidate->keys.begin(), candidate->keys.begin() + k));
            }
            if (!same)
                keys.append(std::move(key));
            if (it->isObject() || it->isArray())
                pending.emplace_back(*it);
        }
        qsizetype layoutIndex = same ? last.value() : -1;
        if (!same) {
            const auto known = layouts.constFind(keys);
            if (known != layouts.constEnd()) {
                layoutIndex = known.value();
            } else {
                auto layout = std::make_unique<Layout>();
                layout->keys.assign(keys.begin(), keys.end());
                layout->positions.reserve(keys.size());
                for (qsizetype p = 0; p < keys.size(); ++p)
                    layout->positions.insert(hashOf(keys[p]), p);
                m_layouts.push_back(std::move(layout));
                layoutIndex = qsizetype(m_layouts.size()) - 1;
                layouts.insert(keys, layoutIndex);
            }
            lastOfSize.insert(size, layoutIndex);
        }
        m_objects.insert(VRHashIndex::hashOf(data), layoutIndex);
    }
}

qsizetype VRRecordFields::find(const QJsonObject &object, const QString &key) const
{
    const void *data = dataOf(object);
    if (!data)
        return kUnknownObject;
    // A record's fields are read one after another: its layout is looked up once for them.
    if (data != m_lastData) {
        const qint64 *layoutIndex = m_objects.find(VRHashIndex::hashOf(data));
        if (!layoutIndex)
            return kUnknownObject;
        m_lastData = data;
        m_lastLayout = m_layouts[size_t(*layoutIndex)].get();
    }
    const Layout &layout = *m_lastLayout;
    const qint64 *position = layout.positions.find(
        hashOf(key), [&](qint64 k) { return sameText(layout.keys[size_t(k)], key); });
    return position ? qsizetype(*position) : -1;
}
