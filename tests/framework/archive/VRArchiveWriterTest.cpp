#include "framework/ModelFixtures.h"
#include "common/FileSizeLimit.h"
#include "common/ScopeExit.h"

#include "framework/archive/VRArchiveWriter.h"
#include "framework/archive/VRArchiveWriterMemory.h"
#include "framework/archive/VRArchiver.h"
#include "framework/archive/VRJsonStreamWriter.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/WriteProgress.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <thread>

using namespace qnt::test;

namespace {

// A drawing far past the size written in parts: many copies of every kind of object, in an
// order where connectors come before the elements they join (their uids are given on first
// use), a sharable style used by objects far apart, and optionally two styles with one key.
std::unique_ptr<VRDrawing> largeDrawing(bool notation, bool twoStylesWithOneKey)
{
    auto drawing = std::make_unique<VRDrawing>();
    drawing->undoManager()->disableUndoRegistration();
    if (notation)
        drawing->setCurrentNotationPath(QStringLiteral("/nowhere/Flowchart.notation"),
                                        QStringLiteral("Flowchart"));
    VRObjectList objects;
    while (objects.size() < VRArchiveWriter::kPartsThreshold + 100) {
        auto source = drawingWithEveryKind();
        for (int i = 0; i < source->countOfLayers(); ++i) {
            auto *layer = dynamic_cast<VRObjectOwnerLayer *>(source->objectInLayersAtIndex(i));
            if (!layer)
                continue;
            const VRObjectList taken = layer->objects();
            layer->removeObjectsInArray(taken);
            objects.append(taken);
        }
    }
    std::reverse(objects.begin(), objects.end());
    auto shared = VRStyle::styleWithFillColour(Qt::cyan, Qt::black, 2.0);
    shared->setStyleSharable(true);
    objects.first()->setStyle(shared);
    objects.at(objects.size() / 2)->setStyle(shared);
    objects.last()->setStyle(shared);
    if (twoStylesWithOneKey) {
        auto shape = VRDrawableShape::shapeWithRect(QRectF(0, 0, 40, 30));
        shape->setStyle(VRStyle::styleWithFillColour(Qt::blue, Qt::black, 1));
        const QByteArray data = VRArchiver::objectData(shape);
        objects.insert(3, VRArchiver::objectFromData(data));
        objects.insert(objects.size() - 3, VRArchiver::objectFromData(data));
    }
    drawing->activeLayerOfClass<VRObjectDrawingLayer>()->addObjectsFromArray(objects);
    drawing->undoManager()->enableUndoRegistration();
    return drawing;
}

VRObjectList objectsOf(const VRDrawing &drawing)
{
    return drawing.activeLayerOfClass<VRObjectDrawingLayer>()->objects();
}

struct Written {
    QByteArray objects;
    QByteArray styles;
    QJsonObject images;
};

// The objects as one array, then the uid the next new object gets (so the numbering went on
// alike), the style table and the images.
Written write(const VRObjectList &objects, bool inParts)
{
    VRArchiveWriter writer;
    VRJsonStreamWriter out;
    out.beginArray();
    if (inParts)
        writer.writeObjectsInParts(out, objects);
    else
        writer.writeObjects(out, objects);
    auto stranger = VRDrawableShape::shapeWithRect(QRectF(0, 0, 1, 1));
    out.value(writer.uidOf(stranger.get()));
    out.end();
    return {out.take(), writer.takeStylesText(), writer.imagesTable()};
}

// Keys a writer made up for a second style under a taken key are new each time: they are
// replaced by their order of appearance.
QByteArray withMadeUpKeysNumbered(QByteArray text, const VRObjectList &objects,
                                  const QByteArray &styles)
{
    QSet<QString> known;
    for (const VRObjectRef &o : objects)
        if (o->style())
            known.insert(o->style()->uniqueKey());
    int n = 0;
    for (const QJsonValue &record : QJsonDocument::fromJson(styles).array()) {
        const QString key = record.toObject().value(QStringLiteral("key")).toString();
        if (!known.contains(key))
            text.replace(key.toUtf8(), QByteArray("made-up-") + QByteArray::number(++n));
    }
    return text;
}

} // namespace

TEST(ArchiveWriter, ObjectsWrittenInPartsAreTheTextWrittenInOne)
{
    const struct {
        const char *name;
        bool notation;
        bool twoStylesWithOneKey;
    } cases[] = {
        {"every kind, connectors first", false, false},
        {"connectors kept on the calling thread", true, false},
        {"two styles with one key", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto drawing = largeDrawing(c.notation, c.twoStylesWithOneKey);
        const VRObjectList objects = objectsOf(*drawing);
        const Written whole = write(objects, false);
        const Written parts = write(objects, true);
        EXPECT_FALSE(whole.objects.contains(VRJsonStreamWriter::kMarker));
        EXPECT_EQ(withMadeUpKeysNumbered(parts.objects, objects, parts.styles),
                  withMadeUpKeysNumbered(whole.objects, objects, whole.styles));
        EXPECT_EQ(withMadeUpKeysNumbered(parts.styles, objects, parts.styles),
                  withMadeUpKeysNumbered(whole.styles, objects, whole.styles));
        EXPECT_EQ(parts.images, whole.images);
        EXPECT_FALSE(parts.images.isEmpty());
    }
}

TEST(ArchiveWriter, LargeDocumentsRoundTripUnchanged)
{
    for (const bool notation : {false, true}) {
        SCOPED_TRACE(notation ? "with a notation" : "without a notation");
        auto drawing = largeDrawing(notation, true);
        const QByteArray first = VRArchiver::documentData(*drawing);
        // The drawing's fields are written in key order: the text is what QJsonDocument
        // writes for its own parse.
        EXPECT_EQ(QJsonDocument::fromJson(first).toJson(QJsonDocument::Compact), first);
        auto read = VRArchiver::drawingFromData(first);
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        EXPECT_EQ(objectsOf(*read.value()).size(), objectsOf(*drawing).size());
        EXPECT_EQ(VRArchiver::documentData(*read.value()), first);
    }
}

// A large document takes a while to write: each record written, on whatever thread, shows the
// write is moving, and so does each record joined after being written in parts (a second pass,
// which writes the style records met on the way).
TEST(ArchiveWriter, EveryRecordWrittenCountsAsProgress)
{
    auto drawing = largeDrawing(false, false);
    const VRObjectList objects = objectsOf(*drawing);
    for (const bool inParts : {false, true}) {
        SCOPED_TRACE(inParts ? "in parts" : "in one");
        const std::uint64_t before = WriteProgress::total();
        write(objects, inParts);
        EXPECT_GE(WriteProgress::total() - before,
                  std::uint64_t(objects.size()) * (inParts ? 2 : 1));
    }
}

TEST(ArchiveWriter, ASavedFileHoldsTheDocumentsTextWhateverWasSavedBefore)
{
    // Saves write into memory kept from the saves before: after a larger document, after a
    // smaller one and again after itself, a file holds exactly its document's text.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VRDrawingDocument large, small;
    large.setDrawing(largeDrawing(false, false));
    small.setDrawing(drawingWithEveryKind());
    const QByteArray largeText = VRArchiver::documentData(*large.drawing());
    const QByteArray smallText = VRArchiver::documentData(*small.drawing());
    EXPECT_EQ(QJsonDocument::fromJson(largeText).toJson(QJsonDocument::Compact), largeText);
    EXPECT_EQ(QJsonDocument::fromJson(smallText).toJson(QJsonDocument::Compact), smallText);
    const auto saved = [&](const VRDrawingDocument &document, const char *name) {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(document.writeToFile(path).ok());
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(saved(large, "large.quintora"), largeText);
        EXPECT_EQ(saved(small, "small.quintora"), smallText);
        EXPECT_EQ(saved(small, "small.quintora"), smallText);
        EXPECT_EQ(saved(large, "large.quintora"), largeText);
    }
}

TEST(ArchiveWriter, DocumentsWrittenOnTwoThreadsAtOnceAreEachTheirOwnText)
{
    // The second of two writes at once finds the workers and the kept memory taken, and
    // writes on its own thread alone: each gets its document's text.
    auto first = largeDrawing(false, false);
    auto second = largeDrawing(false, false);
    const QByteArray firstText = VRArchiver::documentData(*first);
    const QByteArray secondText = VRArchiver::documentData(*second);
    ASSERT_NE(firstText, secondText);
    for (int round = 0; round < 3; ++round) {
        QByteArray other;
        std::thread writer([&] { other = VRArchiver::documentData(*second); });
        const QByteArray mine = VRArchiver::documentData(*first);
        writer.join();
        EXPECT_EQ(mine, firstText);
        EXPECT_EQ(other, secondText);
    }
}

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

} // namespace

// The tables a write fills (the uids given, the styles written with their keys, the references
// of the parts of long lists) are kept for the next write, emptied but with their memory: the
// next save of the document fills them again without asking the system for memory, where
// tables made afresh each save were most of the page faults of a save of a large document.
// What is kept is bound by the last document written.
TEST(ArchiveWriter, TheTablesOfAWriteAreKeptForTheNext)
{
    const auto save = [](const VRDrawing &drawing) {
        qsizetype size = 0;
        EXPECT_TRUE(VRArchiver::writeDocument(drawing, [&](QByteArrayView piece) {
                        size += piece.size();
                        return true;
                    }).ok());
        return size;
    };
    auto small = drawingWithEveryKind();
    save(*small);
    const qsizetype kept = VRArchiveWriterMemory::keptTablesRoom();
    EXPECT_GT(kept, 0);
    for (int round = 0; round < 3; ++round) {
        save(*small);
        EXPECT_EQ(VRArchiveWriterMemory::keptTablesRoom(), kept) << round;
    }
    auto large = largeDrawing(false, true);
    for (int round = 0; round < 3; ++round) {
        const qsizetype size = save(*large);
        EXPECT_GT(VRArchiveWriterMemory::keptTablesRoom(), 0);
        EXPECT_LE(VRArchiveWriterMemory::keptTablesRoom(), std::max(16 * kMiB, size));
    }
    VRArchiveWriterMemory::keepRoomFor(0);
    EXPECT_LE(VRArchiveWriterMemory::keptTablesRoom(), 16 * kMiB);
}

namespace {

// A drawing of `count` shapes, each with a style of its own, as a large document has.
std::unique_ptr<VRDrawing> styledShapes(int count)
{
    auto drawing = std::make_unique<VRDrawing>();
    drawing->undoManager()->disableUndoRegistration();
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    for (int k = 0; k < count; ++k) {
        auto shape = VRDrawableShape::shapeWithRect(QRectF(k % 100 * 30, k / 100 * 30, 20, 20));
        auto style = VRStyle::styleWithFillColour(QColor::fromHsv(k % 360, 90, 240), Qt::black, 1);
        style->setName(QStringLiteral("shape %1").arg(k));
        shape->setStyle(style);
        layer->addObject(shape);
    }
    return drawing;
}

} // namespace

// A save hands its text to the file as it is written, in pieces of a room kept from one save to
// the next, and never holds a large document's text whole: the pieces make exactly the text the
// document is, small or large, after a save of another size or of itself.
TEST(ArchiveWriter, ADocumentIsHandedOnInPiecesThatMakeItsText)
{
    const std::unique_ptr<VRDrawing> drawings[] = {drawingWithEveryKind(), largeDrawing(true, true),
                                                   styledShapes(6000)};
    for (int round = 0; round < 2; ++round) {
        for (const auto &drawing : drawings) {
            const QByteArray text = VRArchiver::documentData(*drawing);
            SCOPED_TRACE(text.size());
            QByteArray handed;
            qsizetype largest = 0;
            int pieces = 0;
            ASSERT_TRUE(VRArchiver::writeDocument(*drawing, [&](QByteArrayView piece) {
                            handed.append(piece);
                            largest = std::max(largest, piece.size());
                            ++pieces;
                            return true;
                        }).ok());
            EXPECT_EQ(handed, text);
            if (text.size() > 3 * kMiB) {
                EXPECT_GE(pieces, 3);
                EXPECT_LE(largest, 2 * kMiB);
            }
        }
    }
    // A sink that answers false is given nothing more; the text is still written to its end.
    int pieces = 0;
    EXPECT_TRUE(VRArchiver::writeDocument(*drawings[2], [&](QByteArrayView) {
                    ++pieces;
                    return false;
                }).ok());
    EXPECT_EQ(pieces, 1);
}

// A save whose file cannot take the whole text (here past a file-size limit: in the first piece
// handed on, or after several) says why, and the file keeps what it held, with nothing left
// beside it; the next save, with room again, writes the whole text.
TEST(ArchiveWriter, ASaveFailingPartWayThroughKeepsThePreviousFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.quintora"));
    ASSERT_TRUE(VRDrawingDocument().writeToFile(path).ok());
    const auto fileBytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray previous = fileBytes();
    ASSERT_FALSE(previous.isEmpty());
    VRDrawingDocument large;
    large.setDrawing(styledShapes(6000));
    const QByteArray text = VRArchiver::documentData(*large.drawing());
    ASSERT_GT(text.size(), 3 * kMiB);
    for (const qsizetype limit : {previous.size() + 100, 5 * kMiB / 2, text.size() - 1}) {
        SCOPED_TRACE(limit);
        VRResult<void> result;
        {
            FileSizeLimit fileSize{rlim_t(limit)};
            ASSERT_TRUE(fileSize.isSet());
            result = large.writeToFile(path);
        }
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(
            result.errorMessage().contains(QStringLiteral("could not be written: File too large")))
            << result.errorMessage().toStdString();
        EXPECT_EQ(fileBytes(), previous);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("doc.quintora")});
    }
    ASSERT_TRUE(large.writeToFile(path).ok());
    EXPECT_EQ(fileBytes(), text);
}

// A save refused for its size stops as soon as its text passes the limit, on one thread or in
// parts, rather than write the whole document to learn its size: the records written are far
// fewer than the document's.
TEST(ArchiveWriter, AWriteStopsOnceItPassesTheLimit)
{
    const qnt::test::ScopeExit restoreLimit([] { VRArchiver::setMaximumFileSizeForTesting(0); });
    for (const int count : {400, 6000}) {
        SCOPED_TRACE(count);
        const auto drawing = styledShapes(count);
        const qsizetype size = VRArchiver::documentData(*drawing).size();
        VRArchiver::setMaximumFileSizeForTesting(size / 10);
        qsizetype handed = 0;
        const std::uint64_t before = WriteProgress::total();
        const auto written = VRArchiver::writeDocument(*drawing, [&](QByteArrayView piece) {
            handed += piece.size();
            return true;
        });
        const std::uint64_t records = WriteProgress::total() - before;
        ASSERT_FALSE(written.ok());
        EXPECT_TRUE(written.errorMessage().contains("too large to be saved"))
            << written.errorMessage().toStdString();
        EXPECT_LE(handed, size / 10);
        EXPECT_LT(records, std::uint64_t(count) / 2);
    }
}
