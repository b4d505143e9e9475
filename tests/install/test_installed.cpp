// The program as installed into a prefix: the program, its metafile player
// beside it where the program looks for one, and the shipped languages in
// LANGS beside them; the installed player opens a real metafile.
#include "TempFolder.h"

#include "bitmap/Bitmap32.h"
#include "imageio/MetafileReader.h"
#include "imageio/PictureLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using plat::TBitmap32;
using plat::imageio::TMetafilePlayer;

const fs::path Bin = INSTALLED_BIN;

TEST(Installed, TheProgramItsPlayerAndItsLanguagesStandTogether) {
    for (const char* name : {PROGRAM_NAME, METAFILE_PLAYER_NAME}) {
        const fs::path file = Bin / name;
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(access(file.c_str(), X_OK), 0) << file;
    }
    // Every shipped language, English among them, as shipped.
    EXPECT_TRUE(fs::is_regular_file(fs::path(SHIPPED_LANGS) / "English.lng"));
    for (const auto& shipped : fs::directory_iterator(SHIPPED_LANGS)) {
        const fs::path installed = Bin / "LANGS" / shipped.path().filename();
        EXPECT_TRUE(fs::is_regular_file(installed)) << installed;
        EXPECT_EQ(Contents(installed), Contents(shipped.path())) << installed;
    }
}

TBitmap32 LoadWithPlayer(const std::string& player, const fs::path& file) {
    TMetafilePlayer settings = plat::imageio::MetafilePlayer();
    settings.Path = player;
    plat::imageio::SetMetafilePlayer(settings);
    TBitmap32 picture;
    plat::LoadFromFile(picture, file.string());
    return picture;
}

// The installed player draws a real metafile as the built one does.
TEST(Installed, ItsPlayerOpensARealMetafile) {
    const fs::path file = fs::path(TEST_DATA) / "formula1.wmf";
    const TMetafilePlayer before = plat::imageio::MetafilePlayer();
    const TBitmap32 installed = LoadWithPlayer((Bin / METAFILE_PLAYER_NAME).string(), file);
    const TBitmap32 built = LoadWithPlayer(BUILT_PLAYER, file);
    plat::imageio::SetMetafilePlayer(before);

    ASSERT_GT(installed.Width(), 0);
    ASSERT_GT(installed.Height(), 0);
    int64_t painted = 0;
    for (int64_t i = 0; i < installed.PixelCount(); ++i)
        painted += plat::AlphaComponent(installed.Bits()[i]) != 0;
    EXPECT_GT(painted, 0) << "nothing drawn";
    ASSERT_EQ(installed.Width(), built.Width());
    ASSERT_EQ(installed.Height(), built.Height());
    EXPECT_EQ(std::memcmp(installed.Bits(), built.Bits(), size_t(installed.PixelCount()) * 4), 0);
}

} // namespace
