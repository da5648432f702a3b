#include "fuzz/EditSequenceCheck.h"
#include "fuzz/FuzzEntryPoints.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>

namespace {

// A seed, the edits it plays, how many of them have their pictures checked, and whether they
// include connectors routed round the shapes.
struct Run {
    std::uint64_t seed;
    int steps;
    int pictureSteps;
    bool routes = false;
};

void PrintTo(const Run &run, std::ostream *out)
{
    *out << "seed " << run.seed << ", " << run.steps << " edits, pictures of " << run.pictureSteps
         << (run.routes ? ", routed" : "");
}

class EditSequenceCheckTest : public testing::TestWithParam<Run>
{
protected:
    static void SetUpTestSuite() { qnt::fuzz::initialise(); }
    // The edits copy and paste through the clipboard; the next test finds it empty.
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

// Keeps the two pictures or saved texts of a failing check beside the test's output, for a look.
void keepWhatDiffers(const qnt::fuzz::EditSequenceCheck &check, std::uint64_t seed)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("edit-sequence-%1").arg(seed));
    QDir().mkpath(folder);
    if (!check.shownPicture().isNull()) {
        check.shownPicture().save(folder + QStringLiteral("/shown.png"));
        check.freshPicture().save(folder + QStringLiteral("/fresh.png"));
    }
    const auto keep = [&folder](const QString &name, const QByteArray &text) {
        QFile file(folder + name);
        if (!text.isEmpty() && file.open(QIODevice::WriteOnly))
            file.write(text);
    };
    keep(QStringLiteral("/expected.txt"), check.expectedText());
    keep(QStringLiteral("/found.txt"), check.foundText());
    std::cout << "pictures and texts in " << folder.toStdString() << '\n';
}

} // namespace

// Seeded random edits with undo and redo in between: after every edit the layer's index, the
// saved file and the window (against a fresh paint) agree with the drawing, and undoing back to
// each mark gives back the mark's saved text. The routed runs also connect elements with
// connectors routed round the shapes, and move and resize shapes across their routes. A failure
// names its seed; a seed plays the same edits again. QNT_EDIT_SEQUENCE_SEED plays one seed
// again (every instance plays it); QNT_EDIT_SEQUENCE_STEPS plays more or fewer edits;
// QNT_EDIT_SEQUENCE_PICTURES=1 checks the pictures of every edit, =0 of none.
TEST_P(EditSequenceCheckTest, EveryEditKeepsWindowIndexAndFileInAgreement)
{
    const QByteArray steps = qgetenv("QNT_EDIT_SEQUENCE_STEPS");
    const QByteArray seedAgain = qgetenv("QNT_EDIT_SEQUENCE_SEED");
    const int kSteps = steps.isEmpty() ? GetParam().steps : steps.toInt();
    const std::uint64_t seed = seedAgain.isEmpty() ? GetParam().seed : seedAgain.toULongLong();
    std::cout << "edit sequence seed " << seed << '\n';
    std::mt19937_64 generator(seed);
    qnt::fuzz::EditSequenceCheck check(
        [&generator](std::uint32_t bound) { return std::uint32_t(generator() % bound); });
    check.setPlaysRoutes(GetParam().routes);
    const QByteArray pictures = qgetenv("QNT_EDIT_SEQUENCE_PICTURES");
    const int pictureSteps = pictures.isEmpty()      ? GetParam().pictureSteps
                             : pictures.toInt() != 0 ? kSteps
                                                     : 0;
    for (int k = 0; k < kSteps; ++k) {
        check.setChecksPictures(k < pictureSteps);
        if (!check.step()) {
            keepWhatDiffers(check, seed);
            FAIL() << "seed " << seed << ": " << check.failure().toStdString();
        }
    }
    if (!check.undoToMarkAndBack()) {
        keepWhatDiffers(check, seed);
        ADD_FAILURE() << "seed " << seed << ": " << check.failure().toStdString();
    }
}

// The picture check takes a blend's rounding for the same picture, and nothing more.
TEST(EditSequencePictures, PixelsMoreThanARoundingApartDiffer)
{
    QImage base(40, 30, QImage::Format_RGB32);
    base.fill(qRgb(220, 40, 40));
    struct Case {
        const char *what;
        QRgb pixel;
        int differing;
    };
    const Case cases[] = {
        {"the same", qRgb(220, 40, 40), 0},       {"one level off", qRgb(219, 41, 40), 0},
        {"two levels off", qRgb(220, 40, 42), 0}, {"three levels off", qRgb(220, 37, 40), 1},
        {"another colour", qRgb(40, 60, 200), 1},
    };
    for (const Case &c : cases) {
        QImage shown = base.copy();
        shown.setPixel(17, 9, c.pixel);
        const qnt::fuzz::PictureDifference difference = qnt::fuzz::comparePictures(shown, base);
        EXPECT_EQ(difference.pixels, c.differing) << c.what;
        if (c.differing != 0) {
            EXPECT_EQ(difference.where, QRect(17, 9, 1, 1)) << c.what;
        }
    }
    // A shape drawn a pixel to the side is another picture.
    QImage moved = base.copy();
    QImage fresh = base.copy();
    moved.fill(Qt::white);
    fresh.fill(Qt::white);
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 20; ++x) {
            moved.setPixel(x + 1, y, qRgb(0, 0, 0));
            fresh.setPixel(x, y, qRgb(0, 0, 0));
        }
    EXPECT_EQ(qnt::fuzz::comparePictures(moved, fresh).pixels, 20);
    EXPECT_EQ(qnt::fuzz::comparePictures(base, base.copy(0, 0, 40, 29)).pixels, -1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditSequenceCheckTest,
                         testing::Values(Run{1, 2000, 2000}, Run{58, 2000, 2000},
                                         Run{2026, 2000, 2000}, Run{7321, 2000, 2000},
                                         Run{99991, 2000, 2000}, Run{2026, 2000, 2000, true},
                                         Run{123, 2000, 2000, true}, Run{99991, 2000, 2000, true},
                                         Run{3, 2000, 2000, true}, Run{17, 2000, 2000, true},
                                         Run{4242, 2000, 2000, true}, Run{777, 2000, 2000, true}),
                         [](const testing::TestParamInfo<Run> &info) {
                             return "Seed" + std::to_string(info.param.seed)
                                    + (info.param.routes ? "Routed" : "");
                         });
