/*
 * Checks that styles and their renderers turn into JSON records and back without loss, and that
 * malformed or hostile records are refused with a message naming the path to the bad member. A
 * renderer's toJson fills a record plus a separate images object, and the record refers to entries
 * in that object by key, so VRRasterizer::fromJson and VRStyle::fromJson must be given both.
 * Further tests cover the pasteboard form, deep copies, RecordKey hashing of records that are
 * equal as JSON, and the strict colour parser.
 */
#include "StyleTestSupport.h"

#include "framework/base/VRConstants.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// An invalid text gives a null document, whose object() is empty, so a typo in a literal below
// would surface as an unexpected result rather than a parse error.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(StyleCodingTest, EveryRendererKindSurvivesWriteReadWrite)
{
    // Each renderer is written, read back and written again, and the two writes must agree.
    for (const VRRendererRef &renderer : styletest::everyRenderer()) {
        SCOPED_TRACE(renderer->className().toStdString());
        QJsonObject images;
        // images starts empty and collects whatever image data the renderer refers to.
        const QJsonObject record = renderer->toJson(images);
        auto back = VRRasterizer::fromJson(record, images);
        ASSERT_TRUE(back.ok()) << back.errorMessage().toStdString();
        // The class info of the read renderer must match the original's, so the class name in the
        // record must lead back to the same class.
        EXPECT_TRUE(back.value()->isMemberOfClass(renderer->classInfo()));
        QJsonObject images2;
        // The record and the images object written from the read renderer must equal the first
        // ones exactly, which catches a member that is read but written back in another form or
        // with another default.
        EXPECT_EQ(back.value()->toJson(images2), record);
        EXPECT_EQ(images2, images);
        // isEqual compares by value, apart from the JSON form.
        EXPECT_TRUE(back.value()->isEqual(*renderer));
    }
}

TEST(StyleCodingTest, WholeStyleRoundTripsThroughJsonText)
{
    // The test expects this style to be named "Everything", to have its last renderer disabled and
    // to set underline in its text attributes.
    const VRStyleRef style = styletest::everyRendererStyle();
    QJsonObject images;
    const QJsonObject record = style->toJson(images);
    // Through text, as in a file.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(record).toJson()).object();
    // The images object goes through text too, since both halves are stored in a file.
    const QJsonObject rereadImages =
        QJsonDocument::fromJson(QJsonDocument(images).toJson()).object();
    auto back = VRStyle::fromJson(reread, rereadImages);
    ASSERT_TRUE(back.ok()) << back.errorMessage().toStdString();
    // Reading keeps the key from the record; compare copy() below, which makes a new one.
    EXPECT_EQ(back.value()->uniqueKey(), style->uniqueKey());
    EXPECT_EQ(back.value()->name(), QStringLiteral("Everything"));
    EXPECT_EQ(back.value()->countOfRenderList(), style->countOfRenderList());
    // countOfRenderList() - 1 indexes the last renderer, whose disabled state must survive the
    // round trip.
    EXPECT_FALSE(back.value()->rendererAtIndex(back.value()->countOfRenderList() - 1)->isEnabled());
    EXPECT_TRUE(back.value()->isEqual(*style));
    EXPECT_EQ(back.value()->textAttributes().value(QStringLiteral("underline")).toBool(), true);
    QJsonObject images2;
    EXPECT_EQ(back.value()->toJson(images2), record);
}

// A style keeps the key its record names, in whatever form, and writes it back so.
TEST(StyleCodingTest, KeysOfEveryFormAreWrittenBackAsRead)
{
    // Upper case, lower case, a name that is no UUID, and a braced form: the test expects none to
    // be rewritten, so keys compare as exact text.
    const char *const keys[] = {"6B1C0D2E-3F40-4152-8637-48596A7B8C9D",
                                "6b1c0d2e-3f40-4152-8637-48596a7b8c9d", "QNT-STANDARD-BASIC-SHAPE",
                                "{6B1C0D2E-3F40-4152-8637-48596A7B8C9D}"};
    for (const char *key : keys) {
        SCOPED_TRACE(key);
        QJsonObject images;
        // A fresh style's record supplies every other member, so only the key differs between the
        // cases.
        QJsonObject record = VRStyle::create()->toJson(images);
        record.insert(QStringLiteral("key"), QString::fromLatin1(key));
        auto read = VRStyle::fromJson(record, QJsonObject());
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        EXPECT_EQ(read.value()->uniqueKey(), QString::fromLatin1(key));
        // Writing the read style back must give the edited record, key spelling included.
        EXPECT_EQ(read.value()->toJson(images), record);
    }
}

TEST(StyleCodingTest, CopyIsDeepWithNewKeyAndUnlocked)
{
    const VRStyleRef style = styletest::everyRendererStyle();
    // The source is locked first so the check below shows that the lock is not copied.
    style->setLocked(true);
    const VRStyleRef copy = style->copy();
    EXPECT_NE(copy.get(), style.get());
    EXPECT_NE(copy->uniqueKey(), style->uniqueKey());
    EXPECT_FALSE(copy->isLocked());
    EXPECT_EQ(copy->name(), style->name());
    // Different renderer pointers show that the render list is cloned, and changing the copy's
    // stroke colour must leave the source's unchanged.
    EXPECT_NE(copy->rendererAtIndex(0).get(), style->rendererAtIndex(0).get());
    copy->setStrokeColour(Qt::green);
    EXPECT_NE(style->strokeColour(), QColor(Qt::green));
}

TEST(StyleCodingTest, RendererTravelsOnThePasteboard)
{
    auto stroke = VRStroke::strokeWithWidth(4.0, QColor(1, 2, 3));
    QMimeData mime;
    stroke->copyToPasteboard(&mime);
    // copyToPasteboard writes under kVRRasterizerPasteboardType, the format that
    // rasterizerFromPasteboard reads.
    ASSERT_TRUE(mime.hasFormat(kVRRasterizerPasteboardType));
    const VRRendererRef back = VRRasterizer::rasterizerFromPasteboard(&mime);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(*stroke));

    // A well-formed envelope whose class the test expects not to be read as a renderer; failure
    // shows up as a null reference, not as an error object.
    QMimeData garbage;
    garbage.setData(kVRRasterizerPasteboardType,
                    "{\"format\":\"quintora.renderer\",\"renderer\":{\"class\":\"VRDrawing\"}}");
    EXPECT_FALSE(VRRasterizer::rasterizerFromPasteboard(&garbage));
    // A pasteboard with no data in the format also gives null.
    QMimeData empty;
    EXPECT_FALSE(VRRasterizer::rasterizerFromPasteboard(&empty));
}

// name becomes the instance name, record is the style's JSON text, and expectedInError is a
// fragment the error message must contain, usually the path to the bad member.
struct HostileCase {
    const char *name;
    const char *record;
    const char *expectedInError;
};

class StyleHostileInputTest : public testing::TestWithParam<HostileCase>
{
};

TEST_P(StyleHostileInputTest, IsRefusedWithItsPath)
{
    const HostileCase &c = GetParam();
    // "styles[0]" is passed as the path of the style itself, so messages read like
    // "styles[0].renderers[0].class".
    auto result = VRStyle::fromJson(parse(c.record), QJsonObject(), QStringLiteral("styles[0]"));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.errorMessage().contains(QLatin1String(c.expectedInError)))
        << result.errorMessage().toStdString();
}

// The cases cover unknown, abstract and non-renderer class names, members of the wrong JSON type,
// widths of 1e300 or below zero, enumeration values out of range or with a fraction, a dash
// pattern of nine entries, a gradient stop whose first value is 2, an image key absent from the
// empty images object, and wrong types on the style's own members.
const HostileCase kHostileCases[] = {
    {"UnknownClass", R"({"renderers":[{"class":"QProcess"}]})", "styles[0].renderers[0].class"},
    {"NonRendererClass", R"({"renderers":[{"class":"VRDrawableShape"}]})",
     "is not a renderer class"},
    {"AbstractClass", R"({"renderers":[{"class":"VRRasterizer"}]})", "is not a renderer class"},
    {"NestedStyle", R"({"renderers":[{"class":"VRStyle"}]})", "is not a renderer class"},
    {"MissingClass", R"({"renderers":[{"width":1}]})", "renderers[0].class"},
    {"RendererNotObject", R"({"renderers":[7]})", "renderers[0]"},
    {"HugeWidth", R"({"renderers":[{"class":"VRStroke","width":1e300}]})", "renderers[0].width"},
    {"NegativeWidth", R"({"renderers":[{"class":"VRStroke","width":-2}]})", "renderers[0].width"},
    {"WidthAsText", R"({"renderers":[{"class":"VRStroke","width":"3"}]})", "renderers[0].width"},
    {"BadColour", R"({"renderers":[{"class":"VRFill","colour":"red"}]})", "renderers[0].colour"},
    {"BadCap", R"({"renderers":[{"class":"VRStroke","lineCapStyle":7}]})", "lineCapStyle"},
    {"FractionalCap", R"({"renderers":[{"class":"VRStroke","lineCapStyle":1.5}]})", "lineCapStyle"},
    {"LongDash", R"({"renderers":[{"class":"VRStroke","dash":{"pattern":[1,2,3,4,5,6,7,8,9]}}]})",
     "dash.pattern"},
    {"BadShadow", R"({"renderers":[{"class":"VRStroke","shadow":{"blur":"x"}}]})", "shadow.blur"},
    {"BadGradientStop",
     R"({"renderers":[{"class":"VRFill","gradient":{"stops":[[2,"#FFFFFFFF"]]}}]})",
     "gradient.stops[0]"},
    {"BadGradientType", R"({"renderers":[{"class":"VRFill","gradient":{"type":3,"stops":[]}}]})",
     "gradient.type"},
    {"MissingImage", R"({"renderers":[{"class":"VRImageAdornment","image":"0123"}]})",
     "renderers[0].image"},
    {"UnknownFilter", R"({"renderers":[{"class":"VRCIFilterRastGroup","filter":"rm -rf"}]})",
     "filter"},
    {"BadLayoutMode", R"({"renderers":[{"class":"VRTextAdornment","layoutMode":5}]})",
     "layoutMode"},
    {"RenderersNotList", R"({"renderers":{"class":"VRStroke"}})", "styles[0].renderers"},
    {"NameNotText", R"({"name":12})", "styles[0].name"},
    {"LockedNotBool", R"({"locked":"yes"})", "styles[0].locked"},
};

// The generator makes each case's name the instance name, so a failure reports, for example,
// Cases/StyleHostileInputTest.IsRefusedWithItsPath/HugeWidth.
INSTANTIATE_TEST_SUITE_P(Cases, StyleHostileInputTest, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(StyleCodingTest, DeepNestingIsRefusedWithoutCrashing)
{
    QJsonObject innermost{{"class", "VRRastGroup"}};
    // This builds 201 nested groups, the innermost plus 200 wrappers; the read must fail with a
    // message mentioning nesting instead of crashing.
    for (int i = 0; i < 200; ++i)
        innermost = QJsonObject{{"class", "VRRastGroup"}, {"renderers", QJsonArray{innermost}}};
    const QJsonObject record{{"renderers", QJsonArray{innermost}}};
    auto result = VRStyle::fromJson(record, QJsonObject());
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.errorMessage().contains(QLatin1String("nested")))
        << result.errorMessage().toStdString();
}

TEST(StyleCodingTest, CorruptImageDataIsRefused)
{
    // The key "abc" maps to data that the test expects to be refused as a pattern image; the error
    // names patternImage, the member that referred to it.
    const QJsonObject images{{"abc", QStringLiteral("bm90IGEgcG5n")}};
    const QJsonObject record{
        {"renderers", QJsonArray{QJsonObject{{"class", "VRFill"}, {"patternImage", "abc"}}}}};
    auto result = VRStyle::fromJson(record, images);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.errorMessage().contains(QLatin1String("patternImage")))
        << result.errorMessage().toStdString();
}

TEST(StyleCodingTest, UnknownKeysAreIgnoredAndAbsentOnesTakeDefaults)
{
    // "future" and "sparkle" are not known members; reading skips them and still succeeds.
    auto result = VRStyle::fromJson(
        parse(R"({"future":1,"renderers":[{"class":"VRStroke","sparkle":true}]})"), QJsonObject());
    ASSERT_TRUE(result.ok()) << result.errorMessage().toStdString();
    ASSERT_TRUE(result.value()->stroke());
    // A stroke record with no width or colour reads as width 1.0 in black.
    EXPECT_DOUBLE_EQ(result.value()->stroke()->width(), 1.0);
    EXPECT_EQ(result.value()->stroke()->colour(), QColor(Qt::black));
}

} // namespace

namespace {

TEST(StyleCodingTest, StylesTravelOnThePasteboardToo)
{
    const VRStyleRef style = VRStyle::styleWithFillColour(Qt::yellow, Qt::blue, 2.0);
    QMimeData mime;
    style->copyToPasteboard(&mime);
    const VRStyleRef back = VRStyle::styleFromPasteboard(&mime);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(*style));
    EXPECT_FALSE(VRRasterizer::rasterizerFromPasteboard(&mime)); // a style is not a renderer
    QMimeData strokeOnly;
    // A renderer on the pasteboard is not taken as a style either, so the two formats are kept
    // apart in both directions.
    VRStroke::strokeWithWidth(1.0, Qt::red)->copyToPasteboard(&strokeOnly);
    EXPECT_FALSE(VRStyle::styleFromPasteboard(&strokeOnly));
}

} // namespace

// Records read alike are found again by their values: records equal as JSON (numbers written
// as integers or with a fraction, 0 and -0, any member order in the text) hash alike, so a
// later equal record always meets the first one.
TEST(StyleCodingTest, RecordsEqualAsJsonHaveOneRecordKey)
{
    // Each pair holds two texts of the same JSON value: an integer against a fraction, 0 against
    // -0, reordered members, and different white space.
    const std::pair<const char *, const char *> alike[] = {
        {R"([{"class":"VRFill","colour":"#F09B9BFF","width":1}])",
         R"([{"width":1.0,"colour":"#F09B9BFF","class":"VRFill"}])"},
        {R"({"a":0,"b":[true,null,{"c":-0.0}]})", R"({"b":[true,null,{"c":0}],"a":-0})"},
        {R"({"ID":"contour"})", R"({ "ID" : "contour" })"},
        {R"([])", R"([ ])"},
    };
    // Wraps the top-level array or object in a RecordKey, so keys of both shapes can be built.
    const auto key = [](const char *text) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        return VRStyleCoding::RecordKey{document.isArray() ? QJsonValue(document.array())
                                                           : QJsonValue(document.object())};
    };
    for (const auto &[first, second] : alike) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(key(first) == key(second));
        // The second argument of qHash is the seed; equal keys must hash alike under the same
        // seed, which the QHash lookup below also relies on.
        EXPECT_EQ(qHash(key(first), 7), qHash(key(second), 7));
        QHash<VRStyleCoding::RecordKey, int> table;
        table.insert(key(first), 1);
        EXPECT_EQ(table.value(key(second)), 1);
    }
    // Records differing in one value are told apart.
    EXPECT_FALSE(key(R"({"ID":"contour"})") == key(R"({"ID":"contours"})"));
    // These colours differ in one hex digit, and the test expects their hashes to differ.
    EXPECT_NE(qHash(key(R"([{"colour":"#F09B9BFF"}])"), 7),
              qHash(key(R"([{"colour":"#F09B9CFF"}])"), 7));
}

// A colour is "#" and six (opaque) or eight (with alpha) hexadecimal digits, in either case,
// and nothing else: no space or line end around it, no sign, no prefix.
TEST(StyleCodingTest, ReadsOnlyWholeHexadecimalColours)
{
    struct Case {
        const char *text;
        std::optional<QColor> colour;
    };
    // Four forms are accepted, with six or eight digits in mixed case; the rest fail on length, a
    // missing "#", a digit that is not hex, a sign or 0x prefix, surrounding white space, or a
    // non-ASCII character at the end.
    const Case cases[] = {
        {"#F09B9B", QColor(0xf0, 0x9b, 0x9b)},
        {"#f09b9bff", QColor(0xf0, 0x9b, 0x9b, 0xff)},
        {"#00000080", QColor(0, 0, 0, 0x80)},
        {"#aBcDeF12", QColor(0xab, 0xcd, 0xef, 0x12)},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#F09B9", std::nullopt},
        {"#F09B9BF", std::nullopt},
        {"#F09B9BFF0", std::nullopt},
        {"F09B9BFF", std::nullopt},
        {"#G09B9B", std::nullopt},
        {"#+09B9B", std::nullopt},
        {"#0xB9B9", std::nullopt},
        {"#F09B9B\n", std::nullopt},
        {" #F09B9B", std::nullopt},
        {"#F09B9B ", std::nullopt},
        {"#F09B\xc3\xa9", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QColor> colour = VRStyleCoding::parseColour(QString::fromUtf8(c.text));
        // has_value is compared first so that a wrong acceptance fails before the optional is
        // dereferenced; rgba() then compares all four channels as one number, and "#F09B9B" must
        // come out opaque, as QColor with three channels has alpha 255.
        ASSERT_EQ(colour.has_value(), c.colour.has_value()) << c.text;
        if (colour) {
            EXPECT_EQ(colour->rgba(), c.colour->rgba()) << c.text;
        }
    }
}
