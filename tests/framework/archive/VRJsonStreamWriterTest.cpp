#include "framework/ModelFixtures.h"
#include "framework/styles/StyleTestSupport.h"

#include "framework/archive/VRArchiveWriter.h"
#include "framework/archive/VRJsonStreamWriter.h"
#include "framework/archive/VRJsonTreeWriter.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"

#include "platform/WriteProgress.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace qnt::test;

namespace {

QByteArray qtText(const QJsonValue &v)
{
    const QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Writes the same values through both writers: the streamed text must be what QJsonDocument
// makes of the tree.
void expectStreamMatchesTree(const std::function<void(VRJsonWriter &)> &write)
{
    VRJsonStreamWriter stream;
    VRJsonTreeWriter tree;
    write(stream);
    write(tree);
    const QByteArray expected = QJsonDocument(tree.takeObject()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(stream.take(), expected);
}

} // namespace

TEST(JsonStreamWriter, NumbersAreSpelledAsQJsonDocumentSpellsThem)
{
    QList<double> numbers{0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          0.5,
                          0.1,
                          1e-4,
                          1.5e-4,
                          0.001,
                          0.01,
                          0.0125,
                          1e-5,
                          2.0 / 3,
                          123456789.25,
                          1e15,
                          1e15 + 0.5,
                          1e16,
                          1.5e17,
                          9.3e18,
                          1e21,
                          1e300,
                          -1e300,
                          4.9e-324,
                          1e7,
                          -2.5e6,
                          12.34567,
                          1e-300,
                          9007199254740992.0,
                          9007199254740991.0,
                          std::nan(""),
                          std::numeric_limits<double>::infinity()};
    std::mt19937_64 random(32);
    std::uniform_real_distribution<double> exponent(-12, 20), mantissa(-1, 1);
    for (int i = 0; i < 20000; ++i) {
        const double d = mantissa(random) * std::pow(10.0, exponent(random));
        numbers.append(d);
        numbers.append(std::round(d));             // whole numbers of every size
        numbers.append(std::round(d * 100) / 100); // coordinates in hundredths
    }
    for (const double d : numbers) {
        QByteArray text;
        VRJsonStreamWriter::appendNumber(text, d);
        ASSERT_EQ(text, qtText(QJsonValue(d))) << d;
    }
}

TEST(JsonStreamWriter, StringsAreEscapedAsQJsonDocumentEscapesThem)
{
    QString controls;
    for (char16_t c = 0; c < 0x80; ++c)
        controls.append(QChar(c));
    const QList<QString> strings{
        QString(),
        QStringLiteral("plain"),
        controls,
        QStringLiteral("quote \" backslash \\ slash /"),
        QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                          "e \xe2\x80\xa8 \xef\xbf\xbe"),
        QString::fromUtf16(u"pair \U0001F600 end"),
        QString::fromUtf16(u"lone ") + QChar(0xD800) + QStringLiteral("x") + QChar(0xDC00),
        QString(QChar(0xDBFF)),
    };
    for (const QString &s : strings) {
        QByteArray text;
        VRJsonStreamWriter::appendString(text, s);
        EXPECT_EQ(text, qtText(QJsonValue(s))) << s.toStdString();
    }
}

TEST(JsonStreamWriter, KeysComeOutInObjectOrderAndTheLastWriteOfAKeyCounts)
{
    expectStreamMatchesTree([](VRJsonWriter &w) {
        w.beginObject();
        w.insert("b", 1);
        w.insert("a", QStringLiteral("first"));
        w.key(QString::fromUtf16(u"\U0001F600")); // sorts before U+FFFF by UTF-16 units
        w.value(true);
        w.key(QString(QChar(0xFFFF)));
        w.value(2.5);
        w.insert("B", nullptr);
        w.insert("", QLatin1String("empty key"));
        w.insert("a", QStringLiteral("second"));
        w.beginObject("nested");
        w.insert("z", 1);
        w.insert("y", {1.5, 2.0});
        w.beginArray("list");
        w.beginObject();
        w.insert("q", 1);
        w.insert("p", 2);
        w.end();
        w.value(QJsonValue(QJsonObject{{QStringLiteral("k"), QJsonArray{1, QStringLiteral("v")}}}));
        w.end();
        w.end();
        w.insert("removed", 1);
        w.insert("kept", 1);
        w.remove(QLatin1String("removed"));
        w.insert("again", 1);
        w.remove(QLatin1String("again"));
        w.insert("again", 2);
        w.beginObject("empty");
        w.end();
        w.beginArray("none");
        w.end();
        w.end();
    });
}

// An object's largest field (a layer's objects: nearly the whole document) comes out in its
// place among the sorted keys wherever it was written, whether it was written again, replaced
// by a smaller value or removed, and among small and large neighbours.
TEST(JsonStreamWriter, AnObjectsLargestFieldComesOutInItsPlace)
{
    struct Case {
        const char *name;
        QList<const char *> keys; // "*" the large value, "-x" removes x
    };
    const QList<Case> cases{
        {"alone", {"m*"}},
        {"first written, sorted last", {"z*", "a", "b"}},
        {"last written, sorted first", {"b", "c", "a*"}},
        {"in the middle", {"c", "a", "m*", "z", "b"}},
        {"written twice, the last large", {"m", "a", "m*", "z"}},
        {"large, then replaced by a small one", {"m*", "a", "m", "z"}},
        {"large, then removed", {"a", "m*", "z", "-m"}},
        {"two large ones", {"q*", "a", "p*", "z"}},
    };
    const QString large = QString(5000, QLatin1Char('x'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectStreamMatchesTree([&](VRJsonWriter &w) {
            int n = 0;
            w.beginObject();
            w.insert("before", 1);
            w.beginObject("object");
            for (const char *written : c.keys) {
                const QByteArray spelled(written);
                const QByteArray key =
                    spelled.startsWith('-') || spelled.endsWith('*')
                        ? spelled.mid(spelled.startsWith('-') ? 1 : 0, spelled.size() - 1)
                        : spelled;
                if (spelled.startsWith('-')) {
                    w.remove(QLatin1String(key));
                } else if (spelled.endsWith('*')) {
                    w.beginArray(key.constData());
                    for (int k = 0; k < 40; ++k)
                        w.value(large + QString::number(++n));
                    w.end();
                } else {
                    w.insert(key.constData(), ++n);
                }
            }
            w.end();
            w.insert("after", QStringLiteral("small"));
            w.end();
        });
    }
}

TEST(JsonStreamWriter, EveryObjectAndRendererRecordStreamsAsItsTreeIsWritten)
{
    auto drawing = drawingWithEveryKind();
    VRObjectList objects;
    for (int i = 0; i < drawing->countOfLayers(); ++i) {
        if (auto *layer = dynamic_cast<VRObjectOwnerLayer *>(drawing->objectInLayersAtIndex(i)))
            objects.append(layer->objects());
    }
    objects.append(drawing->importedElementsForKey(QStringLiteral("Imported")));
    ASSERT_GE(objects.size(), 18);
    for (const VRObjectRef &object : std::as_const(objects)) {
        SCOPED_TRACE(object->className().toStdString());
        VRArchiveWriter streamArchive, treeArchive;
        VRJsonStreamWriter stream;
        VRJsonTreeWriter tree;
        streamArchive.writeObject(stream, *object);
        treeArchive.writeObject(tree, *object);
        EXPECT_EQ(stream.take(), QJsonDocument(tree.takeObject()).toJson(QJsonDocument::Compact));
        EXPECT_EQ(streamArchive.takeStylesText(), treeArchive.takeStylesText());
        EXPECT_EQ(streamArchive.imagesTable(), treeArchive.imagesTable());
    }
    const VRStyleRef style = styletest::everyRendererStyle();
    QJsonObject images;
    const QJsonObject record = style->toJson(images);
    VRJsonStreamWriter stream;
    QJsonObject streamImages;
    style->writeRecord(stream, streamImages);
    EXPECT_EQ(stream.take(), QJsonDocument(record).toJson(QJsonDocument::Compact));
    EXPECT_EQ(streamImages, images);
}

// A document's style table is copied into its text whole: a large one counts as progress as it
// goes, so a watchdog does not take the copy for a stuck write.
TEST(JsonStreamWriter, ALargeRawTextCountsAsProgressAsItIsCopied)
{
    const QByteArray table = "[" + QByteArray(3 << 20, ' ') + "]";
    VRJsonStreamWriter out;
    out.beginObject();
    out.key(QLatin1String("styles"));
    const std::uint64_t before = WriteProgress::total();
    out.rawValue(table);
    EXPECT_GE(WriteProgress::total() - before, std::uint64_t(table.size()));
    out.end();
    EXPECT_EQ(out.text(), "{\"styles\":" + table + "}");
}

namespace {

// The flags of the mapping holding `address`, from the process's own memory map; empty when
// the system does not say.
QByteArray mappingFlags(const void *address)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<quintptr>(address);
    bool inside = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool ok1 = false, ok2 = false;
            const quintptr begin = line.left(dash).toULongLong(&ok1, 16);
            const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            if (ok1 && ok2)
                inside = begin <= at && at < end;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8).trimmed();
        }
    }
    return {};
}

} // namespace

// A text of many megabytes, made room for at once or grown by writing, asks for its memory in
// large pages: page by page, a save of a large document faulted in every 4 KiB of it.
TEST(JsonStreamWriter, ALargeTextAsksForLargePages)
{
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
        GTEST_SKIP() << "the system has no large pages for processes";
    VRJsonStreamWriter reserved;
    reserved.reserve(qsizetype(16) << 20);
    VRJsonStreamWriter grown;
    grown.beginArray();
    const QString item(1000, QLatin1Char('x'));
    while (grown.capacity() < (qsizetype(16) << 20))
        grown.value(item);
    for (const VRJsonStreamWriter *text : {&reserved, &grown}) {
        // The middle of the text lies in whole large pages.
        const char *middle = text->text().data() + text->capacity() / 2;
        const QByteArray flags = mappingFlags(middle);
        ASSERT_FALSE(flags.isEmpty());
        EXPECT_TRUE(flags.split(' ').contains("hg")) << flags.constData();
    }
}

namespace {

// The share of the whole pages of `memory` that have memory under them.
double residentShare(QByteArrayView memory)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(memory.data());
    const std::uintptr_t begin = (first + page - 1) & ~(page - 1);
    const std::uintptr_t end = (first + std::uintptr_t(memory.size())) & ~(page - 1);
    if (end <= begin)
        return 0;
    std::vector<unsigned char> pages((end - begin) / page);
    if (::mincore(reinterpret_cast<void *>(begin), end - begin, pages.data()) != 0)
        return -1;
    return double(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }))
           / double(pages.size());
}

} // namespace

// Room faulted in has memory under it before anything is written there (a save's workers do
// it for the text the parts are joined into), and the text before it is left as it was.
TEST(JsonStreamWriter, RoomFaultedInHasMemoryBeforeItIsWritten)
{
#ifndef MADV_POPULATE_WRITE
    GTEST_SKIP() << "the system cannot put memory under a range without writing it";
#endif
    VRJsonStreamWriter text;
    text.reserve(qsizetype(64) << 20);
    text.rawValue("[1,2]");
    const QByteArrayView room = text.freeRoom();
    ASSERT_EQ(room.size(), (qsizetype(64) << 20) - 5);
    // The room may be memory the heap had already, freed by what ran before in the process:
    // the system takes back its whole pages first, so that it has none under it.
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(room.data()) + page - 1) & ~(page - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(room.data()) + std::uintptr_t(room.size())) & ~(page - 1);
    ASSERT_EQ(::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED), 0);
    EXPECT_LT(residentShare(room), 0.1);
    VRJsonStreamWriter::faultIn(room.first(room.size() / 2));
    EXPECT_EQ(residentShare(room.first(room.size() / 2)), 1.0);
    EXPECT_LT(residentShare(room.sliced(room.size() / 2 + 4096)), 0.1);
    EXPECT_EQ(text.text(), QByteArrayView("[1,2]"));
}

// A text kept with much room for a later write (a save's text is) keeps what it holds when it
// is given more room than it has, whether it is mostly room or mostly text.
TEST(JsonStreamWriter, MoreRoomKeepsTheText)
{
    for (const qsizetype room : {qsizetype(1) << 20, qsizetype(64)}) {
        SCOPED_TRACE(room);
        VRJsonStreamWriter out;
        out.reserve(room);
        out.beginArray();
        out.value(QStringLiteral("first"));
        out.value(qint64(2));
        out.reserve(room * 4);
        EXPECT_GE(out.capacity(), room * 4);
        out.value(QStringLiteral("third"));
        out.end();
        EXPECT_EQ(out.text(), "[\"first\",2,\"third\"]");
    }
}

namespace {

// Values of every kind, nested: objects said to be in key order (whose fields are), and others
// written out of order, with fields written twice or removed, which the writer sorts.
void writeNested(VRJsonStreamWriter &w, int records)
{
    w.beginObject();
    w.keysInOrder();
    w.insert("a", QStringLiteral("first"));
    w.beginArray("list");
    for (int i = 0; i < records; ++i) {
        w.beginObject();
        w.insert("z", i);
        w.insert("b", QString(i % 7 * 13, QLatin1Char('s')));
        w.insert("removed", 1);
        w.beginObject("nested");
        w.insert("y", {1.5, double(i)});
        w.insert("x", QLatin1String("latin"));
        w.end();
        w.remove(QLatin1String("removed"));
        w.insert("b", QStringLiteral("written again"));
        w.end();
        w.rawValue(QByteArrayView("{\"raw\":[1,2,3]}"));
    }
    w.end();
    w.beginObject("ordered");
    w.keysInOrder();
    for (int i = 0; i < records; ++i) {
        w.key(QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0')));
        w.value(qint64(i));
    }
    w.end();
    w.insert("z", QString(300, QLatin1Char('l')));
    w.end();
}

} // namespace

// A text handed on as it is written, in pieces of whatever room the writer has, is the text a
// writer holding it whole makes: the objects that sort their fields keep what they need until
// they end.
TEST(JsonStreamWriter, ATextHandedOnInPiecesIsTheTextHeldWhole)
{
    VRJsonStreamWriter whole;
    writeNested(whole, 400);
    const QByteArray expected = whole.take();
    ASSERT_GT(expected.size(), 32 * 1024);
    for (const qsizetype room :
         {qsizetype(16), qsizetype(100), qsizetype(4096), qsizetype(1) << 20}) {
        SCOPED_TRACE(room);
        VRJsonStreamWriter out;
        out.reserve(room);
        QByteArray handed;
        int pieces = 0;
        out.spillTo([&](QByteArrayView piece) {
            handed.append(piece);
            ++pieces;
        });
        writeNested(out, 400);
        EXPECT_EQ(out.written(), expected.size());
        out.flush();
        EXPECT_EQ(out.size(), 0);
        EXPECT_EQ(handed, expected);
        EXPECT_FALSE(out.spillFailed());
        if (room == 4096) {
            // Each record fits the room many times over: it never grew.
            EXPECT_EQ(out.capacity(), room);
            EXPECT_GE(pieces, expected.size() / room);
        }
        // Emptied, it holds its text whole again.
        out.clear();
        writeNested(out, 3);
        VRJsonStreamWriter small;
        writeNested(small, 3);
        EXPECT_EQ(out.take(), small.take());
    }
}

// An object said to be in key order whose fields are not, once its beginning was handed on,
// makes the writer report its text as failed (it cannot be sorted any more); held whole it is
// sorted as any other.
TEST(JsonStreamWriter, AnObjectWronglySaidToBeInOrderFailsTheTextHandedOn)
{
    const auto write = [](VRJsonStreamWriter &w) {
        w.beginObject();
        w.keysInOrder();
        w.beginArray("b");
        for (int k = 0; k < 50; ++k)
            w.value(QStringLiteral("b"));
        w.end();
        w.insert("a", 1);
        w.end();
    };
    VRJsonStreamWriter whole;
    write(whole);
    EXPECT_FALSE(whole.spillFailed());
    QByteArray list;
    for (int k = 0; k < 50; ++k)
        list += QByteArray(k ? ",\"b\"" : "\"b\"");
    EXPECT_EQ(whole.take(), "{\"a\":1,\"b\":[" + list + "]}");

    VRJsonStreamWriter out;
    out.reserve(64);
    QByteArray handed;
    out.spillTo([&](QByteArrayView piece) { handed.append(piece); });
    write(out);
    out.flush();
    EXPECT_TRUE(out.spillFailed());
    EXPECT_FALSE(handed.isEmpty());
}
