#pragma once

#include "framework/archive/VRHashIndex.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

// Where the members of parsed records are, by key. Made once for a run of records (on the
// thread that parsed them, beside the reader), it lets the reader find a member of any object
// in those records with one look-up in a small table, where a search among the object's keys
// compares texts several times. Objects with the same keys in the same order (the records of
// one kind) share one table: the keys are looked up once per kind of record, not per record.
//
// An object is known by the data its copies share, so the index answers for the objects of
// the records it was made from as long as those records live, and for no other.
class VRRecordFields
{
public:
    // find()'s answer for an object the index does not hold.
    static constexpr qsizetype kUnknownObject = -2;
    // Objects with fewer members are not indexed: a search among so few keys costs the reader
    // about what a look-up here does, and taking their keys in costs more.
    static constexpr qsizetype kLeastMembers = 8;

    VRRecordFields() = default;
    VRRecordFields(const VRRecordFields &) = delete;
    VRRecordFields &operator=(const VRRecordFields &) = delete;

    // Takes in the objects of `records` of kLeastMembers or more members: the records and the
    // objects inside them, at any depth.
    void index(const QJsonArray &records);
    // The position of `key` among the members of `object` (as its iterators count them), -1
    // when it has no such member, kUnknownObject when the object is not one of those indexed.
    qsizetype find(const QJsonObject &object, const QString &key) const;
    // The number of objects and of tables of keys held.
    qsizetype objectCount() const { return m_objects.size(); }
    qsizetype layoutCount() const { return qsizetype(m_layouts.size()); }

private:
    struct Layout {
        std::vector<QString> keys; // in the order of the objects' members
        VRHashIndex positions;     // the hash of a key: its position
    };

    qsizetype layoutOf(const QJsonObject &object);
    static quint64 hashOf(const QString &key);

    std::vector<std::unique_ptr<Layout>> m_layouts;
    VRHashIndex m_objects; // an object's data: its layout
    // The object found last and its layout (find() is called from one thread at a time).
    mutable const void *m_lastData = nullptr;
    mutable const Layout *m_lastLayout = nullptr;
};
