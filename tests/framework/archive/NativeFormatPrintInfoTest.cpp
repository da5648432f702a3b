// The page set-up a document keeps: written with it, read back, and refused when damaged.
#include "framework/archive/VRArchiver.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/document/VRPrintInfo.h"
#include "framework/model/VRDrawing.h"
#include "framework/undo/VRUndoManager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

VRPrintInfo printInfoOf(const QPageSize &paper, QPageLayout::Orientation orientation,
                        QMarginsF margins)
{
    return VRPrintInfo(QPageLayout(paper, orientation, margins, QPageLayout::Point));
}

QJsonObject drawingRecord(const QByteArray &document)
{
    return QJsonDocument::fromJson(document).object().value(QStringLiteral("drawing")).toObject();
}

QByteArray withPrintInfo(const QByteArray &document, const QJsonValue &printInfo)
{
    QJsonObject root = QJsonDocument::fromJson(document).object();
    QJsonObject drawing = root.value(QStringLiteral("drawing")).toObject();
    drawing[QStringLiteral("printInfo")] = printInfo;
    root[QStringLiteral("drawing")] = drawing;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(NativeFormatPrintInfo, ThePageSetUpChosenIsWrittenAndReadBack)
{
    const struct {
        VRPrintInfo info;
        const char *paper;
        const char *orientation;
    } cases[] = {
        {printInfoOf(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                     QMarginsF(10, 20, 30, 40)),
         "Letter", "landscape"},
        {printInfoOf(QPageSize(QPageSize::A3), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)), "A3",
         "portrait"},
        {printInfoOf(
             QPageSize(QSizeF(300, 500), QPageSize::Point, QString(), QPageSize::ExactMatch),
             QPageLayout::Portrait, QMarginsF(5, 6, 7, 8)),
         "Custom.300x500", "portrait"},
    };
    for (const auto &c : cases) {
        VRDrawing drawing;
        drawing.setPrintInfo(c.info);
        const QByteArray data = VRArchiver::documentData(drawing);
        const QJsonObject record =
            drawingRecord(data).value(QStringLiteral("printInfo")).toObject();
        EXPECT_EQ(record.value(QStringLiteral("paper")).toString(), QString::fromLatin1(c.paper));
        EXPECT_EQ(record.value(QStringLiteral("orientation")).toString(),
                  QString::fromLatin1(c.orientation));
        const QMarginsF m = c.info.pageLayout().margins(QPageLayout::Point);
        EXPECT_EQ(record.value(QStringLiteral("margins")).toArray(),
                  QJsonArray({m.left(), m.top(), m.right(), m.bottom()}));

        auto read = VRArchiver::drawingFromData(data);
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        EXPECT_TRUE(read.value()->printInfo() == c.info) << c.paper;
        EXPECT_EQ(read.value()->printInfo().imageablePageBounds(), c.info.imageablePageBounds());
        // Reading is not an edit.
        EXPECT_FALSE(read.value()->undoManager()->canUndo());
    }
}

TEST(NativeFormatPrintInfo, ADocumentWithoutOneReadsWithThePaperADrawingStartsWith)
{
    VRDrawing drawing;
    const QByteArray data = VRArchiver::documentData(drawing);
    EXPECT_FALSE(drawingRecord(data).contains(QStringLiteral("printInfo")));
    auto read = VRArchiver::drawingFromData(data);
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    EXPECT_TRUE(read.value()->printInfo() == VRPrintInfo::defaultPrintInfo());
    EXPECT_EQ(read.value()->printInfo().pageLayout().pageSize().id(), QPageSize::A4);
}

TEST(NativeFormatPrintInfo, ADamagedPageSetUpRefusesTheDocumentSayingWhere)
{
    VRDrawing drawing;
    const QByteArray good = VRArchiver::documentData(drawing);
    const auto record = [](const char *paper, const char *orientation, QJsonArray margins) {
        return QJsonObject{{QStringLiteral("paper"), QString::fromLatin1(paper)},
                           {QStringLiteral("orientation"), QString::fromLatin1(orientation)},
                           {QStringLiteral("margins"), margins}};
    };
    const struct {
        QJsonValue printInfo;
        const char *expected;
    } cases[] = {
        {QJsonValue(5), "drawing.printInfo"},
        {record("Napkin", "portrait", {18, 18, 18, 18}), "drawing.printInfo.paper"},
        {record("Custom.0x500", "portrait", {18, 18, 18, 18}), "drawing.printInfo.paper"},
        {record("Custom.1e300x500", "portrait", {18, 18, 18, 18}), "drawing.printInfo.paper"},
        {record("A4", "sideways", {18, 18, 18, 18}), "drawing.printInfo.orientation"},
        {record("A4", "portrait", {18, 18, 18}), "drawing.printInfo.margins"},
        {record("A4", "portrait", {-1, 18, 18, 18}), "drawing.printInfo.margins"},
        {record("A4", "portrait", {300, 18, 300, 18}), "drawing.printInfo.margins"},
        {QJsonObject{{QStringLiteral("paper"), QStringLiteral("A4")}},
         "drawing.printInfo.orientation"},
    };
    for (const auto &c : cases) {
        auto read = VRArchiver::drawingFromData(withPrintInfo(good, c.printInfo));
        ASSERT_FALSE(read.ok()) << c.expected;
        EXPECT_TRUE(read.errorMessage().contains(QString::fromLatin1(c.expected)))
            << read.errorMessage().toStdString();
    }
}

TEST(NativeFormatPrintInfo, TheDocumentReopensWithItsPageSetUp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.quintora"));
    const VRPrintInfo landscape =
        printInfoOf(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(36, 36, 36, 36));
    {
        VRDrawingDocument document;
        document.drawing()->setPrintInfo(landscape);
        ASSERT_TRUE(document.writeToFile(path).ok());
    }
    VRDrawingDocument reopened;
    ASSERT_TRUE(reopened.readFromFile(path).ok());
    EXPECT_EQ(reopened.drawing()->printInfo().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_TRUE(reopened.drawing()->printInfo() == landscape);
    EXPECT_FALSE(reopened.isDocumentEdited());
}

TEST(NativeFormatPrintInfo, MarginsReopenAsTheyWereSetInTheirOwnUnit)
{
    // As the Page Setup dialog sets them (millimetres), and in other units a layout may carry.
    const struct {
        QMarginsF margins;
        QPageLayout::Unit unit;
    } cases[] = {
        {QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter},
        {QMarginsF(12.5, 7.25, 3.3, 25.4), QPageLayout::Millimeter},
        {QMarginsF(0.5, 0.75, 1, 0.3), QPageLayout::Inch},
        {QMarginsF(10.5, 18, 0.25, 9), QPageLayout::Point},
    };
    for (const auto &c : cases) {
        VRDrawing drawing;
        drawing.setPrintInfo(VRPrintInfo(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, c.margins, c.unit)));
        auto read = VRArchiver::drawingFromData(VRArchiver::documentData(drawing));
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        const QMarginsF back = read.value()->printInfo().pageLayout().margins(c.unit);
        EXPECT_NEAR(back.left(), c.margins.left(), 1e-6) << c.margins.left();
        EXPECT_NEAR(back.top(), c.margins.top(), 1e-6) << c.margins.top();
        EXPECT_NEAR(back.right(), c.margins.right(), 1e-6) << c.margins.right();
        EXPECT_NEAR(back.bottom(), c.margins.bottom(), 1e-6) << c.margins.bottom();
    }

    // A document of an earlier version stored whole points: it reads as it always did.
    VRDrawing drawing;
    drawing.setPrintInfo(VRPrintInfo(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                 QMarginsF(28, 28, 28, 28), QPageLayout::Point)));
    auto read = VRArchiver::drawingFromData(VRArchiver::documentData(drawing));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value()->printInfo().pageLayout().margins(QPageLayout::Point),
              QMarginsF(28, 28, 28, 28));
}
