/*
 * Tests for PropertyList: input that is cut short or in a foreign format is refused, and unsigned
 * 64-bit integers keep their type through XML. Nesting depth is measured on the raw text, and
 * lists nested deeper than kMaximumDepth are refused with a message before any parsing.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PropertyList, TruncatedAndForeignBytesAreRefused)
{
    const QByteArray xml =
        *PropertyList::toXml(QVariantMap{{"a", QVariantList{1, 2, 3}}, {"b", "text"}});
    // Tries every seventh prefix, starting from the empty one. A prefix may be refused, but any
    // prefix that is accepted must give a valid variant.
    for (int cut = 0; cut < xml.size(); cut += 7) {
        const auto result = PropertyList::fromData(xml.left(cut));
        if (result) {
            EXPECT_TRUE(result->isValid());
        }
    }
    // A binary header followed by garbage, and JSON text, are both refused.
    EXPECT_FALSE(PropertyList::fromData("bplist00garbage"));
    EXPECT_FALSE(PropertyList::fromData("{\"json\": 1}"));
}

TEST(PropertyList, IntegersKeepTheirSignBeyondTheSignedRange)
{
    const quint64 largest = std::numeric_limits<quint64>::max();
    const QByteArray xml = *PropertyList::toXml(QVariantList{largest, qint64(-1)});
    // The largest quint64 is written as its decimal digits, not wrapped to -1.
    EXPECT_TRUE(xml.contains("<integer>18446744073709551615</integer>")) << xml.toStdString();
    const QVariantList back = PropertyList::fromData(xml)->toList();
    ASSERT_EQ(back.size(), 2);
    // The type ids keep unsigned and signed apart on reading.
    EXPECT_EQ(back.at(0).typeId(), QMetaType::ULongLong);
    EXPECT_EQ(back.at(0).toULongLong(), largest);
    EXPECT_EQ(back.at(1).typeId(), QMetaType::LongLong);
    EXPECT_EQ(back.at(1).toLongLong(), -1);
}

namespace {
QByteArray nestedArrays(int depth)
{
    // For example, depth 2 gives "<array><array></array></array>" inside the plist element.
    return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
           + QByteArray("</array>").repeated(depth) + "</plist>";
}
} // namespace

// Depth counts the containers open at once, over the raw text, before any parser sees it.
TEST(PropertyList, NestingDepthCountsOpenDictionariesAndArrays)
{
    struct Case {
        const char *xml;
        int depth;
    };
    // A self-closing <array/> counts 0, and sibling dicts add nothing, because depth is the most
    // containers open at once.
    const Case cases[] = {
        {"<plist><string>a</string></plist>", 0},
        {"<plist><array/></plist>", 0},
        {"<plist><dict><key>a</key><array></array></dict></plist>", 2},
        {"<plist><array><dict></dict><dict></dict></array></plist>", 2},
        {"<plist><array><array><dict></dict></array></array></plist>", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PropertyList::nestingDepth(c.xml), c.depth) << c.xml;
    EXPECT_EQ(PropertyList::nestingDepth(nestedArrays(500)), 500);
}

TEST(PropertyList, ListsNestedBeyondTheLimitAreRefusedBeforeParsing)
{
    // Exactly kMaximumDepth levels are accepted, and one more is refused with the message below.
    EXPECT_TRUE(PropertyList::fromXml(nestedArrays(PropertyList::kMaximumDepth)));
    QString error;
    EXPECT_FALSE(PropertyList::fromXml(nestedArrays(PropertyList::kMaximumDepth + 1), &error));
    EXPECT_EQ(error, QStringLiteral("the property list is nested too deeply"));
}
