#include "framework/archive/VRArchiver.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

namespace {

const QColor kLooks[] = {QColor(230, 240, 255), QColor(255, 244, 214), QColor(224, 248, 224)};

// `count` squares, each with a style of its own in one of three looks, and two more sharing one
// sharable style.
std::unique_ptr<VRDrawing> drawingOfSquares(int count)
{
    auto drawing = std::make_unique<VRDrawing>();
    drawing->undoManager()->disableUndoRegistration();
    VRObjectList shapes;
    for (int k = 0; k < count; ++k) {
        auto shape = VRDrawableShape::shapeWithRect(QRectF(k % 50 * 20, k / 50 * 20, 15, 15));
        shape->setStyle(VRStyle::styleWithFillColour(kLooks[k % 3], Qt::black, 1.0));
        shapes.append(shape);
    }
    auto sharable = VRStyle::styleWithFillColour(Qt::red, Qt::black, 2.0);
    sharable->setStyleSharable(true);
    for (int k = 0; k < 2; ++k) {
        auto shape = VRDrawableShape::shapeWithRect(QRectF(k * 20, -40, 15, 15));
        shape->setStyle(sharable);
        shapes.append(shape);
    }
    drawing->activeLayerOfClass<VRObjectDrawingLayer>()->addObjectsFromArray(shapes);
    drawing->undoManager()->enableUndoRegistration();
    return drawing;
}

QJsonArray objectsOf(const QJsonObject &root)
{
    for (const QJsonValue &layer : root["drawing"]["layers"].toArray()) {
        if (layer["class"] == QStringLiteral("VRObjectDrawingLayer"))
            return layer["objects"].toArray();
    }
    return {};
}

// The same document as a build that wrote a record for each style object wrote it: every
// object with a style not sharable names a record of its own, under a key of its own.
QByteArray withARecordForEachObject(const QByteArray &text)
{
    QJsonObject root = QJsonDocument::fromJson(text).object();
    QHash<QString, QJsonObject> records;
    QJsonArray styles;
    for (const QJsonValue &style : root["styles"].toArray()) {
        records.insert(style["key"].toString(), style.toObject());
        if (style["sharable"].toBool())
            styles.append(style);
    }
    QJsonObject content = root["drawing"].toObject();
    QJsonArray layers = content["layers"].toArray();
    for (int l = 0; l < layers.size(); ++l) {
        QJsonObject layer = layers.at(l).toObject();
        QJsonArray objects = layer["objects"].toArray();
        for (int i = 0; i < objects.size(); ++i) {
            QJsonObject object = objects.at(i).toObject();
            QJsonObject style = records.value(object["style"].toString());
            if (style["sharable"].toBool())
                continue;
            const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            style.insert(QStringLiteral("key"), key);
            styles.append(style);
            object.insert(QStringLiteral("style"), key);
            objects.replace(i, object);
        }
        layer.insert(QStringLiteral("objects"), objects);
        layers.replace(l, layer);
    }
    content.insert(QStringLiteral("layers"), layers);
    root.insert(QStringLiteral("drawing"), content);
    root.insert(QStringLiteral("styles"), styles);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

// Objects whose own styles look alike name one record: a reader gives each object but the first
// that names it a copy of its own, so the records of the others held nothing more, and a
// document read from a file that names one style for many objects took a third more when it was
// written again. Read back, each object still has a style of its own; read and written again
// (from the text as written, or from one with a record for each object as earlier builds wrote
// it), the text is the same byte for byte, written whole or in parts.
TEST(NativeFormatStyles, ObjectsWhoseOwnStylesLookAlikeNameOneRecordAndWriteAsTheyRead)
{
    for (const int count : {40, 3000}) {
        SCOPED_TRACE(count);
        const auto drawing = drawingOfSquares(count);
        const QByteArray text = VRArchiver::documentData(*drawing);
        const QJsonObject root = QJsonDocument::fromJson(text).object();
        // Three looks, and the sharable style under its own key.
        const QJsonArray styles = root["styles"].toArray();
        EXPECT_EQ(styles.size(), 4);
        const VRObjectList drawn = drawing->activeLayerOfClass<VRObjectDrawingLayer>()->objects();
        const QString sharableKey = drawn.constLast()->style()->uniqueKey();
        EXPECT_EQ(objectsOf(root).last()["style"].toString(), sharableKey);
        // The same drawing is written as the same text every time.
        EXPECT_EQ(VRArchiver::documentData(*drawing), text);

        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(earlier ? "a record for each object" : "as written");
            const QByteArray stored = earlier ? withARecordForEachObject(text) : text;
            if (earlier) {
                ASSERT_EQ(QJsonDocument::fromJson(stored)["styles"].toArray().size(), count + 1);
            }
            auto read = VRArchiver::drawingFromData(stored);
            ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
            const VRObjectList objects =
                read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects();
            ASSERT_EQ(objects.size(), count + 2);
            QSet<const VRStyle *> own;
            for (int k = 0; k < count; ++k) {
                ASSERT_TRUE(objects.at(k)->style());
                EXPECT_EQ(objects.at(k)->style()->fillColour(), kLooks[k % 3]) << k;
                own.insert(objects.at(k)->style().get());
            }
            EXPECT_EQ(own.size(), count);
            EXPECT_EQ(objects.at(count)->style(), objects.at(count + 1)->style());
            EXPECT_EQ(objects.at(count)->style()->uniqueKey(), sharableKey);
            EXPECT_EQ(VRArchiver::documentData(*read.value()), text);
            // Restyling one object leaves the others of its look alone.
            objects.at(3)->style()->setFillColour(Qt::green);
            EXPECT_EQ(objects.at(0)->style()->fillColour(), kLooks[0]);
            EXPECT_EQ(objects.at(6)->style()->fillColour(), kLooks[0]);
            const QJsonObject again =
                QJsonDocument::fromJson(VRArchiver::documentData(*read.value())).object();
            EXPECT_EQ(again["styles"].toArray().size(), 5);
        }
    }
}
