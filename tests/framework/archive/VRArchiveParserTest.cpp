#include "framework/archive/VRArchiveParser.h"

#include "framework/archive/VRArchiver.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/QntConnectorStyle.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRGradient.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/BackgroundWork.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QJsonArray all(VRRecordSource &source)
{
    QJsonArray records;
    for (qsizetype i = 0; i < source.size(); ++i)
        records.append(source.at(i));
    return records;
}

// The document put back together from the parser's parts.
QJsonObject assembled(VRArchiveParser &parser)
{
    QJsonObject root = parser.root();
    if (VRRecordSource *styles = parser.styles())
        root.insert(QStringLiteral("styles"), all(*styles));
    QJsonObject drawing = root.value(QStringLiteral("drawing")).toObject();
    QJsonArray layers = drawing.value(QStringLiteral("layers")).toArray();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (VRRecordSource *objects = parser.objectsOfLayer(i)) {
            QJsonObject layer = layers.at(i).toObject();
            layer.insert(QStringLiteral("objects"), all(*objects));
            layers.replace(i, layer);
        }
    }
    drawing.insert(QStringLiteral("layers"), layers);
    root.insert(QStringLiteral("drawing"), drawing);
    return root;
}

QByteArray records(int count, const char *shape)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ",\n ";
        text += QByteArray(shape).replace("#", QByteArray::number(i));
    }
    return text;
}

struct Text {
    const char *name;
    QByteArray json;
    bool cut; // whether the parser takes it apart (else the caller parses it whole)
};

std::vector<Text> texts()
{
    const QByteArray many = records(600, R"({"class":"C","uid":#,"s":"a,b]}"})");
    const QByteArray styles = records(300, R"({"key":"k#","renderers":[{"x":[1,2]}]})");
    // Styles as this program writes them, many alike; one name escaped.
    QByteArray plainStyles =
        records(300, R"({"class":"VRStyle","key":"k#","locked":false,"name":"n#","renderers":)"
                     R"([{"class":"VRFill","colour":"#F09B9BFF"},{"class":"VRStroke","width":1}],)"
                     R"("sharable":true,"textAttributes":null})");
    plainStyles.replace(R"("name":"n70")", R"("name":"n\u0037")");
    return {
        {"plain", R"({"drawing":{"layers":[{"objects":[{"a":1},{"b":[2]}]}]},"styles":[{"k":1}]})",
         true},
        {"spaces everywhere",
         " \n{ \"styles\" : [ {\"k\" : 1} , {\"k\":2} ] , \"drawing\" : { \"layers\" : [ { "
         "\"name\" "
         ": \"x\" , \"objects\" : [ 1 , \"two\" , null ] } ] } } \r\n",
         true},
        {"many runs",
         "{\"drawing\":{\"layers\":[{\"objects\":[" + many
             + "]},{\"objects\":[]},7,"
               "{\"visible\":true},{\"objects\":["
             + many + "]}]},\"styles\":[" + styles + "],\"format\":\"quintora.drawing\"}",
         true},
        {"plain styles", "{\"drawing\":{\"layers\":[]},\"styles\":[" + plainStyles + "]}", true},
        {"plain styles, one damaged",
         "{\"drawing\":{\"layers\":[]},\"styles\":["
             + QByteArray(plainStyles)
                   .replace(R"("key":"k200","locked":false)", R"("key":"k200","locked":fals)")
             + "]}",
         true},
        {"no styles", R"({"drawing":{"layers":[{"objects":[1,2]}]}})", true},
        {"escaped quotes and backslashes around brackets",
         R"({"drawing":{"layers":[{"objects":[{"s":"a\"]}"},{"t":"b\\"},{"u":"c\\\"}{[\\"}]}]}})",
         true},
        {"a string whose closing quote is escaped",
         R"({"drawing":{"layers":[{"objects":[{"s":"a\"}]}]}})", false},
        {"styles not a list", R"({"drawing":{"layers":[]},"styles":{"a":[1]}})", true},
        {"two object lists in a layer", R"({"drawing":{"layers":[{"objects":[1],"objects":[2]}]}})",
         false},
        {"two style tables", R"({"drawing":{"layers":[]},"styles":[1],"styles":[2]})", false},
        {"escaped key", R"({"dr\u0061wing":{"layers":[{"objects":[1]}]}})", false},
        {"no drawing", R"({"styles":[1,2]})", false},
        {"trailing comma in a list", R"({"drawing":{"layers":[{"objects":[1,2,]}]}})", false},
        {"missing comma in a list", R"({"drawing":{"layers":[{"objects":[1 2]}]}})", false},
        {"damaged record", R"({"drawing":{"layers":[{"objects":[{"a":1},{"b":}]}]}})", true},
        {"damaged outside the lists", R"({"drawing":{"layers":[{"objects":[1]}],"size":tru}})",
         true},
        {"unbalanced", R"({"drawing":{"layers":[{"objects":[1]}]})", false},
        {"bracket pairs crossed", R"({"drawing":{"layers":[{"objects":[1}]]}})", true},
        {"trailing text", R"({"drawing":{"layers":[]}} x)", false},
        {"not an object", R"([{"drawing":{"layers":[]}}])", false},
    };
}

} // namespace

// Whenever the parser takes a text apart and every part parses, the parts make up exactly
// the document QJsonDocument reads from the whole text; when some part does not parse, the
// whole text does not either, so the caller reports the same error.
TEST(ArchiveParser, PartsMakeUpWhatTheWholeTextParsesTo)
{
    for (const Text &text : texts()) {
        SCOPED_TRACE(text.name);
        QJsonParseError error;
        const QJsonDocument whole = QJsonDocument::fromJson(text.json, &error);
        VRArchiveParser parser;
        ASSERT_EQ(parser.start(text.json, VRArchiver::kMaximumNesting), text.cut);
        if (!text.cut)
            continue;
        const QJsonObject parts = parser.rootParsed() ? assembled(parser) : QJsonObject();
        if (!parser.rootParsed() || parser.broken()) {
            EXPECT_NE(error.error, QJsonParseError::NoError);
            continue;
        }
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_EQ(parts, whole.object());
    }
}

TEST(ArchiveParser, TooDeepATextIsLeftWhole)
{
    const QByteArray deep = "{\"drawing\":{\"layers\":[{\"objects\":[" + QByteArray(100, '[')
                            + QByteArray(100, ']') + "]}]}}";
    VRArchiveParser parser;
    EXPECT_FALSE(parser.start(deep, VRArchiver::kMaximumNesting));
}

// When another run breaks while the reader waits for its own, the reader's run reads as empty,
// and so does the style read ahead from it, even when a worker finishes that run afterwards:
// a record and its prepared style always come from the same answer.
TEST(ArchiveParser, ARunReadAsBrokenGivesNoStyleFinishedLater)
{
    // The first run is slow to parse (many renderers in each style); the second breaks at once.
    QByteArray renderers;
    for (int k = 0; k < 400; ++k) {
        if (k)
            renderers += ',';
        renderers += R"({"class":"VRStroke","colour":"#00005AFF","dash":null,"enabled":true,)"
                     R"("lineCapStyle":0,"lineJoinStyle":0,"shadow":null,"trimLength":0,"width":)"
                     + QByteArray::number(k % 7 + 1) + '}';
    }
    const QByteArray style = R"({"class":"VRStyle","key":"k#","locked":false,"name":"",)"
                             R"("renderers":[)"
                             + renderers + R"(],"sharable":false,"textAttributes":null})";
    const QByteArray text = "{\"drawing\":{\"layers\":[]},\"styles\":["
                            + records(int(VRArchiveParser::kRecordsPerRun), style.constData())
                            + ",{\"broken\":}" + "]}";
    for (int attempt = 0; attempt < 20; ++attempt) {
        VRArchiveParser parser;
        ASSERT_TRUE(parser.start(text, VRArchiver::kMaximumNesting));
        ASSERT_NE(parser.styles(), nullptr);
        const QJsonValue record = parser.styles()->at(0);
        // Time for a worker still parsing the first run to finish it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const VRStyleRef prepared = parser.styles()->preparedStyle(0);
        if (record.toObject().isEmpty()) {
            EXPECT_TRUE(parser.broken());
            EXPECT_EQ(prepared, nullptr) << "attempt " << attempt;
        } else {
            EXPECT_EQ(record.toObject().value(QStringLiteral("key")).toString(),
                      QStringLiteral("k0"));
            // A style read ahead only spares the reader its own reading of the record: a run
            // finished without one leaves the record to the reader.
            if (prepared) {
                const auto alone = VRStyle::fromJson(record.toObject(), QJsonObject());
                ASSERT_TRUE(alone.ok());
                EXPECT_TRUE(alone.value()->isEqual(*prepared)) << "attempt " << attempt;
            }
        }
    }
}

// Styles written alike share one list of renderers, the first such style's, however the workers
// happen to parse the runs holding them: here every run begins with a style written as those of
// the runs parsed at the same time.
TEST(ArchiveParser, StylesWrittenAlikeShareOneListOfRenderers)
{
    const int count = int(VRArchiveParser::kRecordsPerRun) * 12;
    QByteArray table;
    for (int i = 0; i < count; ++i) {
        table += QByteArray(i ? ",\n " : "") + R"({"class":"VRStyle","key":"k)"
                 + QByteArray::number(i) + R"(","locked":false,"name":"",)"
                 + R"("renderers":[{"class":"VRFill","colour":"#F09B9BFF","enabled":true},)"
                 + R"({"class":"VRStroke","colour":"#000000FF","enabled":true,"width":1}],)"
                 + R"("sharable":false,"textAttributes":null})";
    }
    const QByteArray text = "{\"drawing\":{\"layers\":[]},\"styles\":[" + table + "]}";
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        VRArchiveParser parser;
        ASSERT_TRUE(parser.start(text, VRArchiver::kMaximumNesting));
        ASSERT_NE(parser.styles(), nullptr);
        QList<VRStyleRef> styles;
        for (qsizetype i = 0; i < parser.styles()->size(); ++i) {
            const VRStyleRef made = parser.styles()->preparedStyle(i);
            ASSERT_NE(made, nullptr) << i;
            styles.append(made);
        }
        ASSERT_FALSE(parser.broken());
        for (qsizetype i = 0; i < styles.size(); ++i) {
            ASSERT_TRUE(styles.at(i)->sharesRenderers()) << i;
            ASSERT_EQ(styles.at(i)->members().constFirst(),
                      styles.constFirst()->members().constFirst())
                << i;
            ASSERT_EQ(styles.at(i)->uniqueKey(), QStringLiteral("k%1").arg(i));
        }
        const auto alone = VRStyle::fromJson(parser.styles()->at(count - 1).toObject(), {});
        ASSERT_TRUE(alone.ok());
        EXPECT_TRUE(alone.value()->isEqual(*styles.constLast()));
    }
}

// The decoders make the styles of the plain records of the style table ahead of the reader, and
// leave the others (text attributes, gradients, records that are not styles) to the reader: in a
// table mixing them across runs, a style is made ahead for each plain record alone, equal to the
// one read from it alone, and those written alike share one list of renderers, in every run.
TEST(ArchiveParser, PlainStylesAreMadeAheadAndTheOthersLeftToTheReader)
{
    const auto plain = [](int i) {
        return VRStyle::styleWithFillColour(QColor::fromHsv(i % 3 * 100, 80, 200), Qt::black, 1);
    };
    struct Kind {
        const char *name;
        std::function<QJsonObject(int)> record;
        bool madeAhead;
        bool sharesRenderers = true; // with the others of its kind written alike
    };
    const std::vector<Kind> kinds{
        {"plain, three ways written alike",
         [&](int i) {
             QJsonObject images;
             return plain(i)->toJson(images);
         },
         true},
        {"a connector's, all written alike (renderers never shared)",
         [&](int) {
             auto style = std::make_shared<VRStyle>(QString());
             style->addRenderer(std::make_shared<VRStroke>());
             style->addRenderer(std::make_shared<QntConnectorStyle>());
             QJsonObject images;
             return style->toJson(images);
         },
         true, false},
        {"with text attributes",
         [&](int i) {
             auto style = plain(i);
             style->setTextAttributes({{QStringLiteral("alignment"), 2}});
             QJsonObject images;
             return style->toJson(images);
         },
         false},
        {"with a gradient",
         [&](int i) {
             auto style = plain(i);
             style->addRenderer(VRFill::fillWithGradient(VRGradient::defaultGradient()));
             QJsonObject images;
             return style->toJson(images);
         },
         false},
        {"with no renderers",
         [&](int i) {
             QJsonObject images;
             QJsonObject record = plain(i)->toJson(images);
             record.insert(QStringLiteral("renderers"), QStringLiteral("none"));
             return record;
         },
         false},
    };
    // Every fifth record is of one of the kinds not made ahead, in turn; of the rest, every
    // fourth is a connector's; the others are plain.
    const int count = int(VRArchiveParser::kRecordsPerRun) * 10;
    const auto kindOf = [&](int i) -> const Kind & {
        return i % 5 == 4 ? kinds[size_t(2 + i / 5 % 3)] : i % 4 == 1 ? kinds[1] : kinds[0];
    };
    QJsonArray table;
    for (int i = 0; i < count; ++i) {
        QJsonObject record = kindOf(i).record(i);
        record.insert(QStringLiteral("key"), QStringLiteral("k%1").arg(i));
        table.append(record);
    }
    const QByteArray text =
        QJsonDocument(QJsonObject{{QStringLiteral("drawing"),
                                   QJsonObject{{QStringLiteral("layers"), QJsonArray()}}},
                                  {QStringLiteral("styles"), table}})
            .toJson(QJsonDocument::Compact);
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        VRArchiveParser parser;
        ASSERT_TRUE(parser.start(text, VRArchiver::kMaximumNesting));
        ASSERT_NE(parser.styles(), nullptr);
        ASSERT_EQ(parser.styles()->size(), count);
        QList<VRStyleRef> firstOfEach(3);
        for (int i = 0; i < count; ++i) {
            const Kind &kind = kindOf(i);
            SCOPED_TRACE(kind.name);
            const VRStyleRef made = parser.styles()->preparedStyle(i);
            ASSERT_EQ(made != nullptr, kind.madeAhead) << i;
            if (!made)
                continue;
            const auto alone = VRStyle::fromJson(parser.styles()->at(i).toObject(), {});
            ASSERT_TRUE(alone.ok());
            ASSERT_TRUE(alone.value()->isEqual(*made)) << i;
            ASSERT_EQ(made->sharesRenderers(), kind.sharesRenderers) << i;
            if (!kind.sharesRenderers)
                continue;
            VRStyleRef &first = firstOfEach[i % 3];
            if (!first)
                first = made;
            ASSERT_EQ(made->members().constFirst(), first->members().constFirst()) << i;
        }
        ASSERT_FALSE(parser.broken());
        EXPECT_NE(firstOfEach[0]->members().constFirst(), firstOfEach[1]->members().constFirst());
    }
}

namespace {

// A document of `shapes` rectangles as this program writes it, the rectangle k with the k-th of
// `styles` styles.
QByteArray writtenDocument(int shapes, int styles)
{
    VRDrawing drawing;
    drawing.undoManager()->disableUndoRegistration();
    VRObjectList objects;
    for (int k = 0; k < shapes; ++k) {
        auto shape = VRDrawableShape::shapeWithRect(QRectF(k % 100 * 12.0, k / 100 * 12.0, 10, 10));
        shape->setStyle(VRStyle::styleWithFillColour(QColor::fromRgb(QRgb(0x204080 + k % styles)),
                                                     Qt::black, 1.0));
        objects.append(shape);
    }
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObjectsFromArray(objects);
    return VRArchiver::documentData(drawing);
}

// The text with its first `from` after `after` replaced by `to`.
QByteArray edited(QByteArray text, const QByteArray &after, const QByteArray &from,
                  const QByteArray &to)
{
    const qsizetype at = text.indexOf(from, text.indexOf(after));
    EXPECT_GE(at, 0) << from.constData();
    return at < 0 ? text : text.replace(at, from.size(), to);
}

// Reads `times` times on a thread of its own; false when a reading has not ended `bound` after
// the one before it did. A reading that hangs is left to itself: it owns all it uses.
bool readingsEnd(std::function<void()> read, int times, std::chrono::seconds bound)
{
    struct Count {
        std::mutex mutex;
        std::condition_variable changed;
        int done = 0;
    };
    const auto count = std::make_shared<Count>();
    std::thread reader([count, read = std::move(read), times] {
        for (int k = 0; k < times; ++k) {
            read();
            {
                const std::lock_guard lock(count->mutex);
                ++count->done;
            }
            count->changed.notify_all();
        }
    });
    std::unique_lock lock(count->mutex);
    for (int seen = 0; seen < times; seen = count->done) {
        if (!count->changed.wait_for(lock, bound, [&] { return count->done > seen; })) {
            reader.detach();
            return false;
        }
    }
    lock.unlock();
    reader.join();
    return true;
}

// Reads the text's parts and puts them back together.
void readParts(const QByteArray &text)
{
    VRArchiveParser parser;
    if (parser.start(text, VRArchiver::kMaximumNesting) && parser.rootParsed())
        assembled(parser);
}

// One decoder, as on a machine of few cores: it is the one the reader waits for.
struct OneDecoder {
    OneDecoder() { VRArchiveParser::setDecodersForTesting(1); }
    ~OneDecoder() { VRArchiveParser::setDecodersForTesting(0); }
};

} // namespace

// The reader waits for the decoder to make the styles of a run of the style table: however soon
// the decoder first looks for a run to decode (before the runs are parsed or after), it decodes
// the run the reader waits for. Documents whose style table makes one run, whole or damaged (the
// key of the object list misspelt, so that the style table is all that is cut, and a control
// character), and one of many runs.
TEST(ArchiveParser, TheOneDecoderDecodesTheRunTheReaderWaitsFor)
{
    const OneDecoder oneDecoder;
    // Shapes sharing a few styles: the style table is one run.
    const QByteArray oneRun = writtenDocument(300, 20);
    const QByteArray misspelt = edited(oneRun, "\"drawing\"", "\"objects\"", "\"objectz\"");
    const struct {
        const char *name;
        QByteArray text;
    } documents[] = {
        {"a style table of one run", oneRun},
        {"the object list's key misspelt", misspelt},
        {"and a tab before a style", edited(misspelt, "\"styles\"", "{", "\t{")},
        {"and a control character in a style",
         edited(misspelt, "\"styles\"", "\"key\"", "\"k\x01y\"")},
        {"and a control character in an object",
         edited(misspelt, "\"objectz\"", "\"class\"", "\"cl\x01ss\"")},
        {"styles and objects of many runs", writtenDocument(300, 300)},
    };
    for (const auto &document : documents) {
        SCOPED_TRACE(document.name);
        const QByteArray text = document.text;
        EXPECT_TRUE(readingsEnd([text] { readParts(text); }, 10, std::chrono::seconds(60)))
            << "a reading hung";
    }
}

// A document of 2 MB read over and over with one decoder, through the program's reading and as
// the style table alone is cut: each reading ends. QNT_ARCHIVE_READINGS sets how many times
// (1,000 for a long check).
TEST(ArchiveParser, ALargeDocumentReadOverAndOverWithOneDecoderEndsEachTime)
{
    const OneDecoder oneDecoder;
    bool given = false;
    const int times = qEnvironmentVariableIntValue("QNT_ARCHIVE_READINGS", &given);
    const QByteArray text = writtenDocument(6000, 6000);
    ASSERT_GT(text.size(), 2'000'000);
    const QByteArray misspelt = edited(text, "\"drawing\"", "\"objects\"", "\"objectz\"");
    EXPECT_TRUE(readingsEnd(
        [text, misspelt] {
            ASSERT_TRUE(VRArchiver::drawingFromData(text).ok());
            VRArchiver::drawingFromData(misspelt);
        },
        given && times > 0 ? times : 1, std::chrono::seconds(60)))
        << "a reading hung";
}

// When the system gives fewer threads than a reading asks for (none, some of the parsing
// workers, none or some of the decoders), the reading says nothing of it: with no worker the
// parser leaves the text whole, and the reader makes what no decoder made. A large document
// reads the same each way.
TEST(ArchiveParser, AReadingGivenFewerThreadsThanItAsksForReadsTheSame)
{
    const QByteArray text = writtenDocument(3000, 300);
    QJsonParseError error;
    const QJsonObject whole = QJsonDocument::fromJson(text, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const auto read = VRArchiver::drawingFromData(text);
    ASSERT_TRUE(read.ok());
    const QByteArray expected = VRArchiver::documentData(*read.value());
    for (const int threads : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(threads);
        {
            const BackgroundWork::NoThreadsForTesting fewThreads(threads);
            VRArchiveParser parser;
            const bool cut = parser.start(text, VRArchiver::kMaximumNesting);
            EXPECT_EQ(cut, threads > 0);
            if (cut) {
                ASSERT_TRUE(parser.rootParsed());
                EXPECT_EQ(assembled(parser), whole);
            }
        }
        const BackgroundWork::NoThreadsForTesting fewThreads(threads);
        const auto drawing = VRArchiver::drawingFromData(text);
        ASSERT_TRUE(drawing.ok());
        EXPECT_EQ(VRArchiver::documentData(*drawing.value()), expected);
    }
}
