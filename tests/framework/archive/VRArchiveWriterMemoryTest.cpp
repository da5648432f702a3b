#include "framework/archive/VRArchiveWriterMemory.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

// A text with `room` bytes of room of which its first `written` have been written.
VRJsonStreamWriter writtenText(qsizetype room, qsizetype written)
{
    VRJsonStreamWriter text;
    text.reserve(room);
    QByteArray json(written, 'a');
    json.front() = '"';
    json.back() = '"';
    text.rawValue(json);
    return text;
}

// What earlier writes of the process kept is let go.
void letGoOfKeptTexts()
{
    VRArchiveWriterMemory::keepRoomFor(0);
    for (int k = 0; k < 64; ++k)
        VRArchiveWriterMemory::borrowText(0);
    ASSERT_EQ(VRArchiveWriterMemory::keptRoom(), 0);
}

} // namespace

// Texts kept for the next save are bound by the size of the last document written: after a
// large document at most three times its text, after a small one at most 64 MiB, so a large
// save does not leave hundreds of megabytes behind for a small document.
TEST(ArchiveWriterMemory, TextsKeptForTheNextSaveAreBoundByTheLastDocument)
{
    letGoOfKeptTexts();
    VRArchiveWriterMemory::keepRoomFor(30 * kMiB);
    for (int k = 0; k < 4; ++k)
        VRArchiveWriterMemory::giveBackText(writtenText(40 * kMiB, 30 * kMiB));
    EXPECT_GE(VRArchiveWriterMemory::keptRoom(), 60 * kMiB);
    EXPECT_LE(VRArchiveWriterMemory::keptRoom(), 90 * kMiB);
    VRArchiveWriterMemory::keepRoomFor(kMiB);
    EXPECT_LE(VRArchiveWriterMemory::keptRoom(), 64 * kMiB);
    letGoOfKeptTexts();
}

// What a kept text costs is what was written into it, not its room: the parts of a save are
// given about twice the room they write, and counting their room let go of texts the next save
// of the same document then asked for afresh, every page of them zeroed by the system again.
// A save of a large document writes about two and a half times its text in all, and all of it
// is kept for the next.
TEST(ArchiveWriterMemory, TextsKeptCountWhatWasWrittenIntoThem)
{
    letGoOfKeptTexts();
    VRArchiveWriterMemory::keepRoomFor(0);
    VRArchiveWriterMemory::giveBackText(writtenText(40 * kMiB, kMiB));
    EXPECT_EQ(VRArchiveWriterMemory::keptRoom(), kMiB);
    // Written again, less: what its memory costs is the most it held.
    VRJsonStreamWriter again = VRArchiveWriterMemory::borrowText(40 * kMiB);
    EXPECT_EQ(again.capacity(), 40 * kMiB);
    EXPECT_EQ(VRArchiveWriterMemory::keptRoom(), 0);
    again.rawValue("1");
    VRArchiveWriterMemory::giveBackText(std::move(again));
    EXPECT_EQ(VRArchiveWriterMemory::keptRoom(), kMiB);
    letGoOfKeptTexts();

    // A document of 40 MiB: its text, four parts of 12 MiB in twice that room, and their style
    // records.
    VRArchiveWriterMemory::keepRoomFor(40 * kMiB);
    for (int k = 0; k < 4; ++k) {
        VRArchiveWriterMemory::giveBackText(writtenText(24 * kMiB, 12 * kMiB));
        VRArchiveWriterMemory::giveBackText(writtenText(6 * kMiB, 5 * kMiB));
    }
    VRArchiveWriterMemory::giveBackText(writtenText(41 * kMiB, 40 * kMiB));
    EXPECT_EQ(VRArchiveWriterMemory::keptRoom(), 4 * 17 * kMiB + 40 * kMiB);
    letGoOfKeptTexts();
}

// Where as many texts are kept as may be, a larger one given back takes the place of the
// smallest: after saves of a small document, those of a large one would otherwise find every
// place held by the small one's texts and ask afresh for all they write, each save.
TEST(ArchiveWriterMemory, ALargerTextTakesThePlaceOfTheSmallestKept)
{
    letGoOfKeptTexts();
    VRArchiveWriterMemory::keepRoomFor(0);
    for (int k = 0; k < 64; ++k)
        VRArchiveWriterMemory::giveBackText(writtenText(1024, 64));
    const qsizetype small = VRArchiveWriterMemory::keptRoom();
    ASSERT_GT(small, 0);
    VRArchiveWriterMemory::giveBackText(writtenText(4 * kMiB, 2 * kMiB));
    EXPECT_EQ(VRArchiveWriterMemory::keptRoom(), small - 64 + 2 * kMiB);
    // A text no larger than the smallest kept is let go.
    VRArchiveWriterMemory::giveBackText(writtenText(1024, 32));
    EXPECT_EQ(VRArchiveWriterMemory::keptRoom(), small - 64 + 2 * kMiB);
    letGoOfKeptTexts();
}
