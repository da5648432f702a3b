/*
 * Tests two key types: VRUniqueID::uniqueKey and VRCompactKey::fresh both give 36-character
 * upper-case texts that differ between calls, and a VRCompactKey hands back exactly the text it
 * was given, through copying and assignment, whatever that text is.
 */
#include "framework/base/VRUniqueID.h"

#include <gtest/gtest.h>

TEST(VRUniqueID, KeysAreUpperCaseUuidsThatNeverRepeat)
{
    const QString key = VRUniqueID::uniqueKey();
    // 36 is the length of a hyphenated UUID text without braces: 32 hex digits and four hyphens.
    EXPECT_EQ(key.size(), 36);
    EXPECT_EQ(key, key.toUpper());
    EXPECT_NE(key, VRUniqueID::uniqueKey());
    const QString fresh = VRCompactKey::fresh().text();
    EXPECT_EQ(fresh.size(), 36);
    EXPECT_EQ(fresh, fresh.toUpper());
    EXPECT_NE(fresh, VRCompactKey::fresh().text());
}

// Whatever text a key is given, it gives back, also when copied: kept as bytes or as text.
TEST(VRCompactKey, GivesBackTheTextItWasGiven)
{
    // Well-formed UUIDs beside near misses (case, braces, length, a wrong separator or digit) and
    // plain text; each must come back unchanged.
    const char *const texts[] = {
        "0F8E4C2A-9B1D-4E6F-A3C5-7D9E1B2F4A6C", // as uniqueKey() makes them
        "00000000-0000-0000-0000-000000000001",
        "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
        "0f8e4c2a-9b1d-4e6f-a3c5-7d9e1b2f4a6c", // lower case
        "0F8E4C2A-9B1D-4E6F-A3C5-7D9E1B2F4a6C", // one lower-case digit
        "{0F8E4C2A-9B1D-4E6F-A3C5-7D9E1B2F4A6C}",
        "0F8E4C2A-9B1D-4E6F-A3C5-7D9E1B2F4A6", // short
        "0F8E4C2A-9B1D-4E6F-A3C5-7D9E1B2F4A6CD",
        "0F8E4C2A+9B1D-4E6F-A3C5-7D9E1B2F4A6C",
        "0F8E4C2A-9B1D-4E6F-A3C5-7D9E1B2F4A6G",
        "00000000-0000-0000-0000-000000000000", // the null UUID
        "QNT-STANDARD-BLACK-STROKE",
        "",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const VRCompactKey key{QString::fromLatin1(text)};
        EXPECT_EQ(key.text(), QString::fromLatin1(text));
        const VRCompactKey copied = key;
        EXPECT_EQ(copied.text(), QString::fromLatin1(text));
        // Starting from a fresh key makes assignment overwrite a key that already holds a value.
        VRCompactKey assigned = VRCompactKey::fresh();
        assigned = copied;
        EXPECT_EQ(assigned.text(), QString::fromLatin1(text));
        // Changing the assigned key must leave the copy it came from untouched.
        assigned.setText(QStringLiteral("OTHER"));
        EXPECT_EQ(copied.text(), QString::fromLatin1(text));
    }
    EXPECT_TRUE(VRCompactKey().text().isEmpty());
}
