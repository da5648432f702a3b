/*
 * Exercises the shared style registry: registering and unregistering styles, categories of keys,
 * the recently used list, writing and reading library files under three merge options, and loading
 * and saving the default library. The registry is one shared instance reached through
 * sharedStyleRegistry, so the fixture resets it around every test to keep tests apart. A bad file
 * must leave the registry as it was, and an unreadable default library is moved aside and reported
 * once through takeSetAsideLibrary.
 */
#include "framework/base/VRConstants.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStyleRegistry.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each call makes a new style with its own key; the name is set so that sorting and name lookups
// can be checked.
VRStyleRef named(const QString &name)
{
    auto style = VRStyle::styleWithFillColour(Qt::white, Qt::black, 1.0);
    style->setName(name);
    return style;
}

class StyleRegistryTest : public testing::Test
{
protected:
    // The reset runs on both sides: styles registered here would otherwise show up in the next
    // test through the shared instance, and loadDefaults would change the counts that other tests
    // expect.
    void SetUp() override { VRStyleRegistry::resetRegistry(); }
    void TearDown() override { VRStyleRegistry::resetRegistry(); }
    VRStyleRegistry &registry() { return VRStyleRegistry::sharedStyleRegistry(); }
};

TEST_F(StyleRegistryTest, RegisteringLocksSharesAndFilesInTheDefaultCategory)
{
    auto style = named("B");
    int posts = 0;
    // The observer counts posts of the possible-UI-change notification; registering must post at
    // least once.
    auto token = NotificationCenter::defaultCenter().addObserver(
        kVRStyleRegistryDidFlagPossibleUIChange, nullptr, [&](const Notification &) { ++posts; });
    VRStyleRegistry::registerStyle(style);
    EXPECT_GE(posts, 1);
    // Registering changes the style itself: it becomes locked, sharable and flagged as registered,
    // and its key is filed in the default category.
    EXPECT_TRUE(style->isLocked());
    EXPECT_TRUE(style->isStyleSharable());
    EXPECT_TRUE(style->isStyleRegistered());
    EXPECT_EQ(registry().styleForKey(style->uniqueKey()), style);
    EXPECT_EQ(registry().styleNameForKey(style->uniqueKey()), "B");
    EXPECT_TRUE(registry().keyExistsInCategory(style->uniqueKey(), kVRDefaultCategoryName));
    // An unknown key gives a null reference and an empty name, not an error.
    EXPECT_FALSE(registry().styleForKey("nope"));
    EXPECT_TRUE(registry().styleNameForKey("nope").isEmpty());
    VRStyleRegistry::unregisterStyle(style);
    EXPECT_FALSE(style->isStyleRegistered());
    EXPECT_FALSE(registry().styleForKey(style->uniqueKey()));
}

TEST_F(StyleRegistryTest, CategoriesFollowTheRules)
{
    auto a = named("Zebra"), b = named("Apple");
    VRStyleRegistry::registerStyle(a);
    VRStyleRegistry::registerStyle(b);
    registry().addCategory("Mine");
    registry().addKey(a->uniqueKey(), "Mine", false);
    registry().addKey(b->uniqueKey(), "Other", false); // no such category, not created
    EXPECT_FALSE(registry().allCategories().contains("Other"));
    // With true as the last argument, the missing category is created first.
    registry().addKey(b->uniqueKey(), "Other", true);
    EXPECT_TRUE(registry().keyExistsInCategory(b->uniqueKey(), "Other"));
    // Keys in a category are sorted by style name, so Apple's key comes before Zebra's although
    // Zebra was registered first.
    EXPECT_EQ(registry().allSortedKeysInCategory(kVRDefaultCategoryName),
              QStringList({b->uniqueKey(), a->uniqueKey()}));
    registry().renameCategory("Mine", "Ours");
    EXPECT_TRUE(registry().keyExistsInCategory(a->uniqueKey(), "Ours"));
    // This call and the next two try to remove, rename and empty the default category; all are
    // expected to leave it and a's key in place.
    registry().removeCategory(kVRDefaultCategoryName);
    registry().renameCategory(kVRDefaultCategoryName, "X");
    registry().removeKey(a->uniqueKey(), kVRDefaultCategoryName);
    EXPECT_TRUE(registry().allCategories().contains(kVRDefaultCategoryName));
    EXPECT_TRUE(registry().keyExistsInCategory(a->uniqueKey(), kVRDefaultCategoryName));
    registry().removeCategory("Ours");
    EXPECT_FALSE(registry().allCategories().contains("Ours"));
    // Unregistering also drops the key from the categories that held it, here "Other".
    VRStyleRegistry::unregisterStyle(b);
    EXPECT_FALSE(registry().keyExistsInCategory(b->uniqueKey(), "Other"));
}

TEST_F(StyleRegistryTest, RecentlyUsedKeepsTheLastTenNewestFirst)
{
    QList<VRStyleRef> styles;
    // Twelve styles, two more than the list keeps.
    for (int i = 0; i < 12; ++i) {
        styles.append(named(QString::number(i)));
        VRStyleRegistry::registerStyle(styles.last());
    }
    for (const auto &s : styles)
        EXPECT_EQ(VRStyleRegistry::styleForKeyAddingToRecentlyUsed(s->uniqueKey()), s);
    // After the first loop the list is 11 down to 2; using 5 again moves it to the front rather
    // than adding it twice, giving 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
    VRStyleRegistry::styleForKeyAddingToRecentlyUsed(styles.at(5)->uniqueKey());
    const QStringList recent =
        registry().allKeysInCategory(VRStyleRegistry::recentlyUsedCategoryName());
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), styles.at(5)->uniqueKey());
    EXPECT_EQ(recent.at(1), styles.at(11)->uniqueKey());
    // An unknown key returns null and is not added to the list.
    EXPECT_FALSE(VRStyleRegistry::styleForKeyAddingToRecentlyUsed("unknown"));
}

TEST_F(StyleRegistryTest, FileRoundTripAndMergeOptions)
{
    // QTemporaryDir removes the folder and the written library when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath("lib.styles");
    auto a = named("A");
    auto b = named("B");
    VRStyleRegistry::registerStyle(a);
    VRStyleRegistry::registerStyle(b);
    registry().addKey(b->uniqueKey(), "Lines", true);
    ASSERT_TRUE(registry().writeToFile(path, true).ok());

    // After the reset, the read adds a and b next to c, three in all, and brings back b's "Lines"
    // category.
    VRStyleRegistry::resetRegistry();
    auto c = named("C");
    VRStyleRegistry::registerStyle(c);
    ASSERT_TRUE(registry().readFromFile(path, VRStyleRegistry::KeepExisting).ok());
    EXPECT_EQ(registry().count(), 3);
    EXPECT_TRUE(registry().keyExistsInCategory(b->uniqueKey(), "Lines"));
    EXPECT_TRUE(registry().styleForKey(a->uniqueKey())->isEqual(*a));
    // Styles read from a file come in locked, like registered ones.
    EXPECT_TRUE(registry().styleForKey(a->uniqueKey())->isLocked());

    // Keep existing: a registered style with the same key stays.
    const VRStyleRef kept = registry().styleForKey(a->uniqueKey());
    ASSERT_TRUE(registry().readFromFile(path, VRStyleRegistry::KeepExisting).ok());
    EXPECT_EQ(registry().styleForKey(a->uniqueKey()), kept);
    // Replace same keys: the incoming one wins.
    ASSERT_TRUE(registry().readFromFile(path, VRStyleRegistry::ReplaceSameKeys).ok());
    // ReplaceSameKeys puts a new object under a's key, so the pointer changes while the count
    // stays at three.
    EXPECT_NE(registry().styleForKey(a->uniqueKey()), kept);
    EXPECT_EQ(registry().count(), 3);
    // Replace the registry.
    ASSERT_TRUE(registry().readFromFile(path, VRStyleRegistry::ReplaceRegistry).ok());
    // ReplaceRegistry drops c, leaving only the two styles from the file.
    EXPECT_EQ(registry().count(), 2);
    EXPECT_FALSE(registry().styleForKey(c->uniqueKey()));
}

// name becomes the instance name, content is written raw to the file, and expected is a fragment
// the error must contain.
struct BadLibrary {
    const char *name;
    const char *content;
    const char *expected;
};

// Deriving from the fixture keeps its resets around each case.
class StyleRegistryBadFileTest : public StyleRegistryTest,
                                 public testing::WithParamInterface<BadLibrary>
{
};

TEST_P(StyleRegistryBadFileTest, LeavesTheRegistryAsItWas)
{
    auto style = named("Keep");
    VRStyleRegistry::registerStyle(style);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.styles");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content);
    file.close();
    // Each of the three option values is tried in turn; after every failure the single registered
    // style must still be there as the same object, so a failed read leaves no partial change.
    for (int option : {0, 1, 2}) {
        auto result = registry().readFromFile(path, option);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.errorMessage().contains(QLatin1String(GetParam().expected)))
            << result.errorMessage().toStdString();
        EXPECT_EQ(registry().count(), 1);
        EXPECT_EQ(registry().styleForKey(style->uniqueKey()), style);
    }
}

// The cases cover a file cut off mid-list, another format, a newer version, a class name that is
// refused, a repeated key, a category key with no style, and a width of 1e308.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleRegistryBadFileTest,
    testing::Values(
        BadLibrary{"Truncated", R"({"format":"quintora.styles","version":1,"styles":[)",
                   "not a readable file"},
        BadLibrary{"OtherFormat", R"({"format":"quintora.drawing","version":1})",
                   "not a Quintora style library"},
        BadLibrary{"NewerVersion", R"({"format":"quintora.styles","version":2,"styles":[]})",
                   "newer version"},
        BadLibrary{
            "HostileClass",
            R"({"format":"quintora.styles","version":1,"styles":[{"key":"k","renderers":[{"class":"QFile"}]}]})",
            "styles[0].renderers[0].class"},
        BadLibrary{"DuplicateKey",
                   R"({"format":"quintora.styles","version":1,"styles":[{"key":"k"},{"key":"k"}]})",
                   "styles[1].key"},
        BadLibrary{
            "DanglingKey",
            R"({"format":"quintora.styles","version":1,"styles":[],"categories":[{"name":"X","keys":["zz"]}]})",
            "categories[0].keys[0]"},
        BadLibrary{
            "HugeNumber",
            R"({"format":"quintora.styles","version":1,"styles":[{"key":"k","renderers":[{"class":"VRStroke","width":1e308}]}]})",
            "width"}),
    [](const testing::TestParamInfo<BadLibrary> &info) { return std::string(info.param.name); });

TEST_F(StyleRegistryTest, DefaultsLoadTheStandardLibraryAndSaveToTheUserFolder)
{
    // The test expects the standard library to yield at least eight styles, one of them under the
    // fixed key below and named "Basic Shape".
    VRStyleRegistry::loadDefaults();
    EXPECT_GE(registry().count(), 8);
    const VRStyleRef basic = registry().styleForKey("QNT-STANDARD-BASIC-SHAPE");
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->name(), "Basic Shape");
    // saveDefaults writes to defaultRegistryPath; saving again after registering mine, then
    // resetting and loading, shows that user styles come back from that file.
    ASSERT_TRUE(VRStyleRegistry::saveDefaults().ok());
    EXPECT_TRUE(QFileInfo::exists(VRStyleRegistry::defaultRegistryPath()));
    auto mine = named("Mine");
    VRStyleRegistry::registerStyle(mine);
    ASSERT_TRUE(VRStyleRegistry::saveDefaults().ok());
    VRStyleRegistry::resetRegistry();
    VRStyleRegistry::loadDefaults();
    EXPECT_TRUE(registry().styleForKey(mine->uniqueKey()));

    // The unique_ptr owns the menu; its first action is titled with the default category's name.
    std::unique_ptr<QMenu> menu(registry().managedStylesMenu(nullptr, {}));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), kVRDefaultCategoryName);
    // Removing the saved library lets later runs start without it.
    QFile::remove(VRStyleRegistry::defaultRegistryPath());
}

// An unreadable library is kept beside its place, as the settings are, and said once; a later
// unreadable library is kept too, apart from the first.
TEST_F(StyleRegistryTest, EveryUnreadableRegistryFileIsKeptAside)
{
    const QString path = VRStyleRegistry::defaultRegistryPath();
    const QDir folder(QFileInfo(path).absolutePath());
    QDir().mkpath(folder.path());
    // Two damaged texts: one parses but names a refused class, the other is cut off inside a
    // member name.
    const QByteArray damaged[] = {
        "{\"format\":\"quintora.styles\",\"version\":1,\"styles\":[{\"key\":\"k\","
        "\"renderers\":[{\"class\":\"QFile\"}]}]}",
        "{\"format\":\"quintora.styles\",\"vers",
    };
    QStringList kept;
    for (const QByteArray &text : damaged) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Even with a damaged file, loadDefaults still provides the standard styles, moves the
        // file away from path and records the move.
        VRStyleRegistry::loadDefaults();
        EXPECT_TRUE(registry().styleForKey("QNT-STANDARD-BASIC-SHAPE"));
        EXPECT_FALSE(QFileInfo::exists(path));
        const auto aside = VRStyleRegistry::takeSetAsideLibrary();
        ASSERT_TRUE(aside);
        EXPECT_FALSE(aside->reason.isEmpty());
        // The kept copy sits beside the original with a ".corrupt-" suffix and holds its bytes
        // unchanged.
        EXPECT_TRUE(aside->keptAs.startsWith(path + ".corrupt-")) << aside->keptAs.toStdString();
        QFile keptFile(aside->keptAs);
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), text);
        kept << aside->keptAs;
        // A second take returns nothing, so each set-aside library is reported only once.
        EXPECT_FALSE(VRStyleRegistry::takeSetAsideLibrary());
    }
    // The two kept names differ, so the second damaged file does not overwrite the first copy, and
    // exactly two such files must be in the folder.
    EXPECT_NE(kept.first(), kept.last());
    EXPECT_EQ(folder.entryList({"Registry.styles.corrupt-*"}, QDir::Files).size(), 2);
    for (const QString &file : std::as_const(kept))
        QFile::remove(file);
}

} // namespace
