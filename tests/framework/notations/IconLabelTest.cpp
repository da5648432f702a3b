// The network icons carry their name in a band below the picture: the name is laid out there,
// never over the picture, and the icon's size is the one its box has, wherever it is shown.
#include "CompiledNotations.h"

#include "framework/base/VRConstants.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/view/VRDrawingView.h"
#include "platform/NotificationCenter.h"

#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

class IconLabel : public CompiledNotationsTest
{
protected:
    std::shared_ptr<QntElement> icon(const QString &id)
    {
        const VRObjectRef made =
            QntElement::createWithElementId(id, compiledPath(QStringLiteral("Network/Network.db")));
        EXPECT_TRUE(made && made->isKindOf<QntElement>()) << id.toStdString();
        if (!made || !made->isKindOf<QntElement>())
            return nullptr;
        auto element = std::static_pointer_cast<QntElement>(made);
        element->setLocation(QPointF(300, 200));
        return element;
    }
    // Where the picture ends: the foot of its outline's parts, the text left out.
    static double pictureFoot(const QntElement &element)
    {
        double foot = -1e9;
        for (const VRObjectRef &part : element.parts()) {
            if (part.get() != element.text())
                foot = std::max(foot, part->logicalBounds().bottom());
        }
        return foot;
    }
};

} // namespace

TEST_F(IconLabel, ANameGoesBelowThePictureNeverOverIt)
{
    struct Case {
        const char *id;
        const char *name;
    };
    const Case cases[] = {
        {"nwFirewall", "Firewall"},  {"nwInternet", "Internet"},
        {"nwServer", "Web server"},  {"nwServer", "Database server for the orders"},
        {"nwSwitch", "Core switch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto element = icon(QString::fromLatin1(c.id));
        ASSERT_NE(element, nullptr);
        element->setTextContent(QTextDocumentFragment::fromPlainText(QString::fromLatin1(c.name)));
        ASSERT_NE(element->text(), nullptr);
        const std::optional<QRectF> frame = element->text()->textFrame();
        ASSERT_TRUE(frame);
        const double foot = pictureFoot(*element);
        // The lines laid out start below the picture, and keep the whole name on them.
        EXPECT_GE(frame->top(), foot - 0.01);
        const QSizeF laidOut = element->text()->textBlock().naturalSize(frame->width());
        EXPECT_LE(laidOut.height(), frame->height() + 0.01);
        // They are centred under it.
        EXPECT_NEAR(frame->center().x(), 300.0, 0.5);
    }
}

TEST_F(IconLabel, TheInfoLineGivesTheSizeTheInspectorsShow)
{
    VRDrawing drawing;
    VRDrawingView view(&drawing);
    const auto server = icon(QStringLiteral("nwServer"));
    ASSERT_NE(server, nullptr);
    drawing.activeLayerOfClass<VRObjectDrawingLayer>()->addObject(server);
    // The box holds the name's band below the picture: more than the picture reaches.
    ASSERT_GT(server->size().height(), pictureFoot(*server) - server->logicalBounds().top() + 5);
    QVariantMap seen;
    const NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kQntShapeInfoUpdated, nullptr, [&seen](const Notification &n) { seen = n.userInfo; });
    view.postShapeInfo(server);
    ASSERT_FALSE(seen.isEmpty());
    const QRectF box(server->location()
                         - QPointF(server->size().width(), server->size().height()) / 2,
                     server->size());
    EXPECT_EQ(seen.value(QStringLiteral("info")).toString(),
              QStringLiteral("W:%1 H:%2 X0:%3 Y0:%4")
                  .arg(drawing.formattedConvertedLength(box.width()),
                       drawing.formattedConvertedLength(box.height()),
                       drawing.formattedConvertedLength(box.left() - drawing.leftMargin()),
                       drawing.formattedConvertedLength(box.top() - drawing.topMargin())));
    // The fields of the inspectors get the same size.
    EXPECT_DOUBLE_EQ(seen.value(QStringLiteral("width")).toDouble(),
                     drawing.convertLength(server->size().width()));
    EXPECT_DOUBLE_EQ(seen.value(QStringLiteral("height")).toDouble(),
                     drawing.convertLength(server->size().height()));
}
