// Metafiles that drawing programs wrote (metafiles/README.md), played by the
// real player and compared with libwmf's own converter's picture of each.
#include "LoadOutcome.h"
#include "MetafileFiles.h"
#include "MetafileMasks.h"
#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <string>

namespace {

const std::string Samples = METAFILE_SAMPLES_DIR;

struct TSample {
    const char* name;
    int width, height;
    // Least share of mask cells that agree with the converter's.
    double agreement;
    // Where the converter's picture lies on the frame. It maps the box of what
    // libwmf's scan finds drawn, which is the frame unless the file draws
    // outside its window or leaves part of it empty; these boxes are the
    // scan's (from a run of it), in the frame's fractions.
    mfmasks::TPlace converter = {};
};

void PrintTo(const TSample& s, std::ostream* os) {
    *os << s.name;
}

const TSample samples[] = {
    // Placeable clip-art with y growing upward.
    {"arrow01", 169, 158, 0.97},
    {"sample", 302, 271, 0.97},
    // A placeable chart whose window changes while it draws.
    {"cell", 1055, 817, 0.97},
    // Neither a placeable header nor a window: the box of what is drawn.
    {"text", 253, 340, 0.97},
    // A test page that leaves its top and bottom empty. The converter maps
    // the page onto a square of 1024 x 1024 device units and draws text at
    // the height's scale, so its text is wider than on the page: its title
    // runs past both edges, the scan's box is (-87.7, 43.8) - (1104.0, 926.7),
    // and some words reach into the next cell.
    {"fulltest", 1056, 816, 0.95, {-87.66 / 1024, 43.80 / 1024, 1103.96 / 1024, 926.68 / 1024}},
    // An equation inside a larger window of 3312 x 552 device units; the scan's
    // box is (43.5, 2.7) - (3249, 505.9).
    {"formula1", 222, 41, 0.97, {43.5 / 3312, 2.74 / 552, 3249.0 / 3312, 505.89 / 552}},
    {"Eg", 600, 300, 0.97},
};

class RealMetafile : public testing::TestWithParam<TSample> {};

TEST_P(RealMetafile, IsPaintedWhereTheConverterPaintsIt) {
    const TSample& s = GetParam();
    plat::TBitmap32 picture;
    ASSERT_EQ(LoadOutcome(Samples + "/" + s.name + ".wmf", picture), "ok");
    EXPECT_EQ(picture.Width(), s.width);
    EXPECT_EQ(picture.Height(), s.height);

    const mfmasks::TMask theirs = mfmasks::ReadMask(Samples + "/" + s.name + ".mask");
    ASSERT_GT(theirs.rows, 0) << "no mask; run metafiles/make-masks.py";
    const mfmasks::TMask ours = mfmasks::MaskOf(picture, theirs.cols, theirs.rows, s.converter);
    const double agreement = mfmasks::Agreement(ours, theirs);
    std::cout << s.name << ": " << std::lround(1000 * agreement) / 10.0 << " % of the cells agree ("
              << std::lround(1000 * mfmasks::Agreement(ours, theirs, false)) / 10.0
              << " % cell for cell), on a grid of " << theirs.cols << " x " << theirs.rows << "\n";
    std::string both = "ours, then the converter's:\n";
    for (size_t r = 0; r < ours.cells.size(); ++r)
        both += ours.cells[r] + "  " + theirs.cells[r] + "\n";
    EXPECT_GE(agreement, s.agreement) << both;
}

INSTANTIATE_TEST_SUITE_P(MetafileFiles, RealMetafile, testing::ValuesIn(samples),
                         [](const testing::TestParamInfo<TSample>& i) { return i.param.name; });

// libwmf takes back one saved state per restore, whatever its count, and its
// time grows with the square of the states it holds: 255 saves and a restore
// of 255, over and over, kept it busy for minutes.
TEST(MetafileFiles, SavesRestoredByCountGiveOneAnswerAtOnce) {
    picfiles::TTempDir dir;
    mffiles::TWmfWriter w;
    w.Placeable(0, 0, 1000, 500, 1000);
    w.Box(mffiles::TWmfWriter::Rectangle, 0, 0, 10, 10);
    for (int cycle = 0; cycle < 2000; ++cycle) {
        for (int i = 0; i < 255; ++i)
            w.Record(mffiles::TWmfWriter::SaveDc, {});
        w.Record(mffiles::TWmfWriter::RestoreDc, {-255});
    }
    w.Box(mffiles::TWmfWriter::Rectangle, 100, 100, 500, 300);
    const mffiles::Bytes file = w.Finish();
    const std::string path = dir.Write("saves.wmf", file);

    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadOutcome(path), "EInvalidGraphic: Metafile is not valid");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 5.0) << "run " << run;
    }
}

} // namespace
