#include "framework/archive/VRRecordFields.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

QJsonArray parsed(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.array();
}

// What the index answers for every key asked of `object` beside a search among its keys.
void expectFoundAsBySearch(const VRRecordFields &fields, const QJsonObject &object,
                           const QStringList &asked)
{
    for (const QString &key : asked) {
        SCOPED_TRACE(key.toStdString());
        const auto searched = object.constFind(key);
        const qsizetype expected =
            searched == object.constEnd() ? -1 : qsizetype(searched - object.constBegin());
        EXPECT_EQ(fields.find(object, key), expected);
    }
}

// Eight members more for each object written {+ ...}: the index holds objects of
// VRRecordFields::kLeastMembers members or more.
QJsonArray parsedWithMore(const char *text)
{
    static_assert(VRRecordFields::kLeastMembers <= 8);
    QByteArray json(text);
    json.replace("{+", R"({"m1":0,"m2":0,"m3":0,"m4":0,"m5":0,"m6":0,"m7":0,"m8":0,)");
    return parsed(json.constData());
}

} // namespace

// Every object in the records, reached as the reader reaches it (a member, an item of a list),
// finds its members where a search among its keys finds them, and misses the same keys.
TEST(RecordFields, FindsEveryMemberOfEveryObjectWhereASearchFindsIt)
{
    const QJsonArray records = parsedWithMore(R"([
        {+"class": "A", "uid": 1, "size": [1, 2], "text": {+"font": {+"size": 12, "bold": true},
         "text": "x"}, "members": [{+"class": "B", "uid": 2}, [{+"deep": {+"z": 0, "": 1}}]]},
        {+"uid": 3, "class": "A", "size": [3, 4], "text": {+"text": "y", "font": {+"bold": false,
         "size": 9}}, "members": []},
        {+"class": "C", "é": 1, "\u00e9x": 2, "a\u0000b": 3},
        {}, 5, "text", null, [{+"inArray": true}], {"small": {+"inSmall": 1}}
    ])");
    VRRecordFields fields;
    fields.index(records);
    QStringList asked = {"class",  "uid",   "size", "text", "members", "font", "bold",
                         "deep",   "z",     "",     "é",    "éx",      "a",    "inArray",
                         "absent", "CLASS", "m1",   "m8",   "inSmall"};
    asked.append(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    const QJsonObject first = records.at(0).toObject();
    const QJsonArray members = first.value("members").toArray();
    const QJsonObject indexed[] = {
        first,
        first.value("text").toObject(),
        first.value("text").toObject().value("font").toObject(),
        members.at(0).toObject(),
        members.at(1).toArray().at(0).toObject().value("deep").toObject(),
        records.at(1).toObject(),
        records.at(2).toObject(),
        records.at(7).toArray().at(0).toObject(),
        records.at(8).toObject().value("small").toObject(),
    };
    for (const QJsonObject &object : indexed)
        expectFoundAsBySearch(fields, object, asked);
    for (qsizetype i : {0, 1, 2})
        EXPECT_NE(fields.find(records.at(i).toObject(), QStringLiteral("class")), -1) << i;
}

// Records of one kind share their table of keys: it is made once per kind, not per record.
TEST(RecordFields, RecordsWithTheSameKeysShareOneTable)
{
    const QJsonArray records = parsedWithMore(R"([
        {+"class": "A", "uid": 1, "text": {+"t": 1}}, {+"class": "A", "uid": 2, "text": {+"t": 2}},
        {+"class": "A", "uid": 3, "text": {+"t": 3}}, {+"class": "A", "uid": 4, "extra": 0}
    ])");
    VRRecordFields fields;
    fields.index(records);
    EXPECT_EQ(fields.objectCount(), 7);
    EXPECT_EQ(fields.layoutCount(), 3);
    const auto at = [&](const QJsonObject &o, const char *key) {
        const auto it = o.constFind(QLatin1String(key));
        return it == o.constEnd() ? qsizetype(-1) : qsizetype(it - o.constBegin());
    };
    const QJsonObject last = records.at(3).toObject();
    EXPECT_EQ(fields.find(last, QStringLiteral("extra")), at(last, "extra"));
    EXPECT_GE(fields.find(last, QStringLiteral("extra")), 0);
    EXPECT_EQ(fields.find(records.at(2).toObject(), QStringLiteral("extra")), -1);

    // Kinds of one size in turn, and one that differs from another in its last key only.
    const QJsonArray inTurn = parsedWithMore(R"([
        {+"a": 1, "b": 2}, {+"c": 1, "d": 2}, {+"a": 3, "b": 4}, {+"a": 5, "c": 6}, {+"c": 7, "d": 8}
    ])");
    VRRecordFields alternating;
    alternating.index(inTurn);
    EXPECT_EQ(alternating.objectCount(), 5);
    EXPECT_EQ(alternating.layoutCount(), 3);
    for (qsizetype i = 0; i < inTurn.size(); ++i)
        expectFoundAsBySearch(alternating, inTurn.at(i).toObject(), {"a", "b", "c", "d", "m8"});
}

// Objects that are not among the indexed ones are told apart from indexed objects that lack
// the key: the caller searches those itself. Objects of few members are not indexed.
TEST(RecordFields, AnObjectNotIndexedIsUnknownNotEmpty)
{
    const QJsonArray records = parsedWithMore(R"([{+"class": "A"}, {"class": "B"}])");
    VRRecordFields fields;
    fields.index(records);
    const QJsonObject equalButApart = parsedWithMore(R"([{+"class": "A"}])").at(0).toObject();
    EXPECT_EQ(fields.find(equalButApart, QStringLiteral("class")), VRRecordFields::kUnknownObject);
    EXPECT_EQ(fields.find(QJsonObject(), QStringLiteral("class")), VRRecordFields::kUnknownObject);
    EXPECT_EQ(fields.find(records.at(1).toObject(), QStringLiteral("class")),
              VRRecordFields::kUnknownObject);
    QJsonObject changed = records.at(0).toObject();
    changed.insert(QStringLiteral("uid"), 1); // a changed copy has data of its own
    EXPECT_EQ(fields.find(changed, QStringLiteral("uid")), VRRecordFields::kUnknownObject);
    EXPECT_EQ(fields.find(records.at(0).toObject(), QStringLiteral("uid")), -1);
    EXPECT_EQ(VRRecordFields().find(records.at(0).toObject(), QStringLiteral("class")),
              VRRecordFields::kUnknownObject);
}
