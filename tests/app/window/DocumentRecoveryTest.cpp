#include "app/TestDocumentController.h"
#include "app/launch/QntDocumentController.h"
#include "app/window/DIDizeZoziDocument.h"
#include "common/ScopeExit.h"
#include "framework/archive/VRArchiver.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/Document.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A document of many shapes whose records all name one style that is not sharable: every shape
// read takes a copy of the style of its own.
QByteArray documentNamingOneStyleForAll(int shapes)
{
    VRDrawing drawing;
    drawing.undoManager()->disableUndoRegistration();
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    for (int k = 0; k < shapes; ++k) {
        auto shape = VRDrawableShape::shapeWithRect(QRectF(k % 60 * 30, k / 60 * 30, 20, 20));
        shape->setStyle(VRStyle::styleWithFillColour(QColor(200, 220, 240), Qt::black, 1));
        shape->setString(QStringLiteral("step %1").arg(k), QStringLiteral("note"));
        layer->addObject(shape);
    }
    QJsonObject root = QJsonDocument::fromJson(VRArchiver::documentData(drawing)).object();
    QJsonArray styles = root.value(QStringLiteral("styles")).toArray();
    const QJsonObject style = styles.first().toObject();
    const QString key = style.value(QStringLiteral("key")).toString();
    QJsonObject content = root.value(QStringLiteral("drawing")).toObject();
    QJsonArray layers = content.value(QStringLiteral("layers")).toArray();
    for (int i = 0; i < layers.size(); ++i) {
        QJsonObject record = layers.at(i).toObject();
        QJsonArray objects = record.value(QStringLiteral("objects")).toArray();
        for (int j = 0; j < objects.size(); ++j) {
            QJsonObject object = objects.at(j).toObject();
            object.insert(QStringLiteral("style"), key);
            objects.replace(j, object);
        }
        record.insert(QStringLiteral("objects"), objects);
        layers.replace(i, record);
    }
    content.insert(QStringLiteral("layers"), layers);
    root.insert(QStringLiteral("drawing"), content);
    root.insert(QStringLiteral("styles"), QJsonArray{style});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QPointF locationOfShape(const VRDrawing &drawing, int index)
{
    const auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    return layer && index < layer->objects().size() ? layer->objects().at(index)->location()
                                                    : QPointF(-1, -1);
}

} // namespace

// A document the program opens can be kept whole once edited: one just within the largest file
// read (the limit lowered for the test), edited once, comes back at the next launch after a
// termination signal, and opens with the edit after Save. Its file names one style that is not
// sharable for every shape; read, each shape has a copy of its own, and those were written a
// record each: the recovery copy and the saved file took a third more than the file, past the
// limit, so the signal kept nothing and Save was refused.
TEST(DocumentRecovery, ADocumentJustWithinTheLimitEditedOnceComesBackAfterASignalAndAfterSave)
{
    const qnt::test::ScopeExit restore([] {
        VRArchiver::setMaximumFileSizeForTesting(0);
        testDocumentController().clearRecentDocuments();
    });
    const QByteArray text = documentNamingOneStyleForAll(3000);
    const QPointF edited(7 * 30 + 5, 0);
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "after a termination signal" : "after Save");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Steps.quintora"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        VRArchiver::setMaximumFileSizeForTesting(text.size() + 64);
        QntDocumentController &controller = testDocumentController();
        QStringList errors;
        controller.setErrorPresenter([&](const QString &message, QWidget *) { errors << message; });
        const qnt::test::ScopeExit quietAgain(
            [&controller] { controller.setErrorPresenter([](const QString &, QWidget *) {}); });
        QString error;
        auto *document = qobject_cast<VRDrawingDocument *>(
            controller.openDocumentWithContentsOfURL(path, true, &error));
        ASSERT_NE(document, nullptr) << error.toStdString();
        auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        ASSERT_EQ(layer->objects().size(), 3000);
        layer->objects().at(7)->setLocation(edited);
        document->updateChangeCount(Document::ChangeType::Done);
        ASSERT_TRUE(document->isDocumentEdited());

        if (signal) {
            const QStringList lost = controller.prepareForTermination();
            EXPECT_TRUE(lost.isEmpty()) << lost.join(", ").toStdString();
            const QString recovery = document->autosavedContentsPath();
            ASSERT_TRUE(QFile::exists(recovery));
            EXPECT_LE(QFileInfo(recovery).size(), text.size() + 64);
            // A second controller plays the next launch.
            QntDocumentController nextLaunch;
            nextLaunch.setErrorPresenter(
                [&](const QString &message, QWidget *) { errors << message; });
            Document *reopened = nextLaunch.reopenDocument(path, recovery, &error);
            ASSERT_NE(reopened, nullptr) << error.toStdString();
            EXPECT_TRUE(reopened->isDocumentEdited());
            EXPECT_EQ(locationOfShape(*qobject_cast<VRDrawingDocument *>(reopened)->drawing(), 7),
                      edited);
            nextLaunch.removeDocument(reopened);
            delete reopened;
            QFile::remove(recovery);
        } else {
            ASSERT_TRUE(document->save()) << errors.join(", ").toStdString();
            EXPECT_LE(QFileInfo(path).size(), text.size() + 64);
            VRDrawingDocument reopened;
            const auto read = reopened.readFromFile(path);
            ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
            EXPECT_EQ(locationOfShape(*reopened.drawing(), 7), edited);
        }
        document->close();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
    }
}
