// Reading, writing and naming language files.
#include "ChildProcess.h"
#include "TempFolder.h"
#include "TestNames.h"

#include "lang/LangFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include <sys/stat.h>

namespace {

using namespace plat;
using namespace std::string_literals;

constexpr std::string_view Sig = "INT_APP_LANGUAGE_FILE";

std::optional<TLanguage> parse(std::string_view text) {
    return ParseLanguage(text, Sig);
}

std::string text(const TLanguage& l, const char* section, const char* key) {
    const std::string* t = l.Find(section, key);
    return t ? *t : "<none>";
}

TEST(LanguageFile, ReadsNameSectionsAndTextsVerbatim) {
    auto l = parse("[INT_APP_LANGUAGE_FILE]\n"
                   "; a comment\n"
                   "# another\n"
                   "[Language]\n"
                   "Name=  English \n"
                   "\n"
                   "[TfrmMain]\n"
                   "GroupBox1.Caption=Parameters \n"
                   " lbZ.Caption =  Z = depth\n"
                   "btnGerar.Caption=Line\\nbreak \\\\ tab\\t \\q\n"
                   "btnGerar.Caption=Make 3D\n"
                   "lbBorda.Caption=\n"
                   "[Lexicon]\n"
                   "0=Making 3D\n");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Name, "English");
    EXPECT_EQ(text(*l, "TfrmMain", "GroupBox1.Caption"), "Parameters ");
    EXPECT_EQ(text(*l, "TfrmMain", "lbZ.Caption"), "  Z = depth");
    // The last of two lines with one key wins.
    EXPECT_EQ(text(*l, "TfrmMain", "btnGerar.Caption"), "Make 3D");
    // An empty text is no translation.
    EXPECT_EQ(text(*l, "TfrmMain", "lbBorda.Caption"), "<none>");
    EXPECT_EQ(text(*l, "Lexicon", "0"), "Making 3D");
    EXPECT_EQ(text(*l, "Lexicon", "1"), "<none>");
    EXPECT_EQ(text(*l, "Nowhere", "0"), "<none>");
    EXPECT_EQ(UnescapeLanguageText("Line\\nbreak \\\\ tab\\t \\q\\"), "Line\nbreak \\ tab\t \\q\\");
}

TEST(LanguageFile, AcceptsByteOrderMarkAndWindowsLineEnds) {
    auto l = parse("\xEF\xBB\xBF[INT_APP_LANGUAGE_FILE]  \r\n[Language]\r\nName=Français\r\n"
                   "[TfrmMain]\r\nbtnGerar.Caption=Générer\r\n");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Name, "Français");
    EXPECT_EQ(text(*l, "TfrmMain", "btnGerar.Caption"), "Générer");
}

struct NotALanguage {
    const char* what;
    std::string text;
};

void PrintTo(const NotALanguage& n, std::ostream* os) {
    *os << n.what;
}

class RefusedFile : public ::testing::TestWithParam<NotALanguage> {};

TEST_P(RefusedFile, IsNoLanguage) {
    EXPECT_FALSE(parse(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    LanguageFile, RefusedFile,
    ::testing::Values(
        NotALanguage{"Empty", ""}, NotALanguage{"NoSignature", "[Language]\nName=English\n"},
        NotALanguage{"OtherSignature", "[OTHER_FILE]\n[Language]\nName=English\n"},
        NotALanguage{"SignatureNotFirst", "\n[INT_APP_LANGUAGE_FILE]\n[Language]\nName=English\n"},
        NotALanguage{"SignatureWithoutBrackets", "INT_APP_LANGUAGE_FILE\n[Language]\nName=E\n"},
        NotALanguage{"SignatureOnly", "[INT_APP_LANGUAGE_FILE]"},
        NotALanguage{"NoName", "[INT_APP_LANGUAGE_FILE]\n[TfrmMain]\nbtnGerar.Caption=x\n"},
        NotALanguage{"BlankName", "[INT_APP_LANGUAGE_FILE]\n[Language]\nName=   \n"},
        NotALanguage{"NameWithLineBreak", "[INT_APP_LANGUAGE_FILE]\n[Language]\nName=a\\nb\n"},
        NotALanguage{"NameOutsideItsSection", "[INT_APP_LANGUAGE_FILE]\n[X]\nName=English\n"},
        NotALanguage{"NameAfterNul", "[INT_APP_LANGUAGE_FILE]\n\0[Language]\nName=English\n"s},
        NotALanguage{"BadNameText", "[INT_APP_LANGUAGE_FILE]\n[Language]\nName=\xC3\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// A damaged file gives what is sound in it.
TEST(LanguageFile, SkipsUnsoundLinesAndStopsAtNul) {
    auto l = parse("[INT_APP_LANGUAGE_FILE]\n[Language]\nName=English\n"
                   "[TfrmMain]\n"
                   "no equals sign here\n"
                   "=no key\n"
                   "bad.Caption=\xFF\xFE broken\n"
                   "overlong.Caption=\xC0\xAF\n"
                   "good.Caption=Good\n"
                   "[Broken header\n"
                   "under.Caption=lost\n"
                   "[]\n"
                   "empty.Caption=lost too\n"
                   "[Lexicon]\n"
                   "0=Zero\n"
                   "1=One\0"
                   "2=Two\n"s);
    ASSERT_TRUE(l);
    EXPECT_EQ(text(*l, "TfrmMain", "good.Caption"), "Good");
    EXPECT_EQ(text(*l, "TfrmMain", "bad.Caption"), "<none>");
    EXPECT_EQ(text(*l, "TfrmMain", "overlong.Caption"), "<none>");
    EXPECT_EQ(text(*l, "TfrmMain", "under.Caption"), "<none>");
    EXPECT_EQ(text(*l, "TfrmMain", "empty.Caption"), "<none>");
    EXPECT_EQ(text(*l, "Lexicon", "0"), "Zero");
    EXPECT_EQ(text(*l, "Lexicon", "1"), "One");
    EXPECT_EQ(text(*l, "Lexicon", "2"), "<none>");
}

// Whatever follows the signature, reading never fails, and what it read writes back the same.
TEST(LanguageFile, RandomBytesReadSafelyAndWriteBackTheSame) {
    std::mt19937 random(7);
    const std::string pieces[] = {
        "\n", "[", "]", "=",  "\\",       "\\n",  "[Language]\nName=", "[W]\n",
        "k",  " ", ";", "\r", "\xC3\xA7", "\xFF", std::string(1, '\0')};
    for (int round = 0; round < 2000; ++round) {
        std::string text = "[INT_APP_LANGUAGE_FILE]\n[Language]\nName=N\n";
        const int length = int(random() % 60);
        for (int i = 0; i < length; ++i)
            text += random() % 3 ? pieces[random() % std::size(pieces)]
                                 : std::string(1, char(random()));
        auto l = parse(text);
        if (!l) continue;
        auto back = parse(FormatLanguage(*l, Sig));
        ASSERT_TRUE(back) << round;
        EXPECT_EQ(FormatLanguage(*back, Sig), FormatLanguage(*l, Sig)) << round;
    }
}

TEST(LanguageFile, FormatReadsBackTheSameTexts) {
    TLanguage l;
    l.Name = "Tricky \\ name";
    const std::vector<std::string> values = {
        "Parametros ",    "  leading",       "a\nb\r\nc", "back\\slash\\n",  "tab\there",
        ";not a comment", "[not a section]", "key=value", "Faça uma doação", "\\"};
    for (size_t i = 0; i < values.size(); ++i)
        l.Set("TfrmMain", "k" + std::to_string(i), values[i]);
    l.Set("Lexicon", "0", "Gerando 3d");
    l.Set("Language", "Author", "Someone");

    auto back = parse(FormatLanguage(l, Sig));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name, l.Name);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(text(*back, "TfrmMain", ("k" + std::to_string(i)).c_str()), values[i]) << i;
    EXPECT_EQ(text(*back, "Lexicon", "0"), "Gerando 3d");
    EXPECT_EQ(text(*back, "Language", "Author"), "Someone");
    // Sections and keys keep their order.
    EXPECT_EQ(back->Sections.size(), 3u);
    EXPECT_EQ(back->Sections[0].Name, "Language");
    EXPECT_EQ(back->Sections[1].Name, "TfrmMain");
    EXPECT_EQ(back->Sections[1].Entries().front().first, "k0");
}

TEST(LanguageFile, SetTranslationsReplacesAndRemoves) {
    TLanguage l;
    l.Name = "X";
    l.Set("W", "a", "old a");
    l.Set("W", "b", "old b");
    l.Set("W", "kept", "kept");
    const std::vector<TLangText> texts = {{"W", "a", "A"}, {"W", "b", "B"}, {"Lexicon", "0", "Z"}};
    SetTranslations(l, texts, {"new a", "", "zero"});
    EXPECT_EQ(text(l, "W", "a"), "new a");
    EXPECT_EQ(text(l, "W", "b"), "<none>");
    EXPECT_EQ(l.Section("W")->Find("b"), nullptr);
    EXPECT_EQ(text(l, "W", "kept"), "kept");
    EXPECT_EQ(text(l, "Lexicon", "0"), "zero");
}

struct NameCase {
    std::string name;
    bool usable;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name);
}

class LanguageName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LanguageName, IsUsableOnlyAsAPlainFileName) {
    const std::string problem = LanguageNameProblem(GetParam().name);
    EXPECT_EQ(problem.empty(), GetParam().usable) << GetParam().name << ": " << problem;
}

INSTANTIATE_TEST_SUITE_P(
    LanguageFile, LanguageName,
    ::testing::Values(NameCase{"English", true}, NameCase{"Português do Brasil", true},
                      NameCase{"Deutsch (Schweiz)", true}, NameCase{"v1.2", true},
                      NameCase{"Console", true}, NameCase{"COM", true}, NameCase{"", false},
                      NameCase{"   ", false}, NameCase{"../x", false}, NameCase{"a/b", false},
                      NameCase{"a\\b", false}, NameCase{"..", false}, NameCase{".", false},
                      NameCase{".hidden", false}, NameCase{"a..b", false}, NameCase{"C:x", false},
                      NameCase{"a*b", false}, NameCase{"a?b", false}, NameCase{"a\"b", false},
                      NameCase{"a<b>", false}, NameCase{"a|b", false}, NameCase{"tab\tname", false},
                      NameCase{"new\nline", false}, NameCase{"nul\0byte"s, false},
                      NameCase{" lead", false}, NameCase{"trail ", false}, NameCase{"dot.", false},
                      NameCase{"CON", false}, NameCase{"con", false}, NameCase{"Nul.txt", false},
                      NameCase{"COM1", false}, NameCase{"lpt9", false}, NameCase{"AUX .x", false},
                      NameCase{"\xFF\xFE", false}, NameCase{std::string(101, 'a'), false}),
    [](const auto& info) { return SpeltName(info.param.name); });

TEST(LanguageFile, WritesThroughATemporaryAndReplaces) {
    TempFolder dir;
    const auto file = dir.Path() / "LANGS" / "English.lng";
    TLanguage l;
    l.Name = "English";
    l.Set("TfrmMain", "btnGerar.Caption", "Make 3D");
    // The missing folder is made.
    WriteLanguageFile(l, Sig, file);
    EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"LANGS", "LANGS/English.lng"}));
    EXPECT_EQ(TempFolder::Read(file), FormatLanguage(l, Sig));

    l.Set("TfrmMain", "btnGerar.Caption", "Build 3D");
    WriteLanguageFile(l, Sig, file);
    auto back = ReadLanguageFile(file, Sig);
    ASSERT_TRUE(back);
    EXPECT_EQ(text(*back, "TfrmMain", "btnGerar.Caption"), "Build 3D");
    EXPECT_EQ(dir.Listing().size(), 2u);
}

// A link in the folder is replaced; what it pointed at is never written.
TEST(LanguageFile, ReplacesALinkRatherThanItsTarget) {
    TempFolder dir;
    const auto outside = dir.Write("outside.txt", "keep me");
    std::filesystem::create_directories(dir.Path() / "LANGS");
    std::filesystem::create_symlink(outside, dir.Path() / "LANGS" / "x.lng");
    TLanguage l;
    l.Name = "x";
    WriteLanguageFile(l, Sig, dir.Path() / "LANGS" / "x.lng");
    EXPECT_EQ(TempFolder::Read(outside), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.Path() / "LANGS" / "x.lng"));
}

struct Unwritable {
    const char* what;
    const char* message;
};

void PrintTo(const Unwritable& u, std::ostream* os) {
    *os << u.what;
}

class UnwritableTarget : public ::testing::TestWithParam<Unwritable> {};

// Writes a language at file, which must fail with message naming folder: what
// went wrong, empty when all is well.
std::string RefusedWithItsReason(const std::filesystem::path& file, const std::string& message,
                                 const std::filesystem::path& folder) {
    TLanguage l;
    l.Name = "English";
    try {
        WriteLanguageFile(l, Sig, file);
        return "no error";
    } catch (const ELanguageError& e) {
        if (e.Message().find(message) == std::string::npos ||
            e.Message().find(folder.string()) == std::string::npos)
            return "message: " + e.Message();
    }
    return {};
}

// The error says what went wrong; what stood there stays, and nothing is left behind.
// Permissions do not bind root: the read-only folder is tried as an unprivileged user.
TEST_P(UnwritableTarget, GivesAClearErrorAndLeavesNoFile) {
    TempFolder dir;
    std::filesystem::path file;
    const std::string what = GetParam().what;
    if (what == "FolderIsAFile") {
        dir.Write("LANGS", "a file, not a folder");
        file = dir.Path() / "LANGS" / "English.lng";
    } else if (what == "TargetIsAFolder") {
        std::filesystem::create_directories(dir.Path() / "LANGS" / "English.lng");
        file = dir.Path() / "LANGS" / "English.lng";
    } else {
        dir.Write("LANGS/English.lng", "old");
        ::chmod(dir.Path().c_str(), 0755);
        ::chmod((dir.Path() / "LANGS").c_str(), 0555);
        file = dir.Path() / "LANGS" / "English.lng";
    }
    const auto before = dir.Listing();
    const auto attempt = [&] {
        return RefusedWithItsReason(file, GetParam().message, dir.Path() / "LANGS");
    };
    if (what == "ReadOnlyFolder")
        InUnprivilegedChild(attempt);
    else
        EXPECT_EQ(attempt(), "");
    ::chmod((dir.Path() / "LANGS").c_str(), 0755);
    EXPECT_EQ(dir.Listing(), before);
    if (what == "ReadOnlyFolder") {
        EXPECT_EQ(TempFolder::Read(file), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(LanguageFile, UnwritableTarget,
                         ::testing::Values(Unwritable{"FolderIsAFile", "Cannot create folder"},
                                           Unwritable{"TargetIsAFolder", "Cannot create file"},
                                           Unwritable{"ReadOnlyFolder", "Cannot create file"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A pipe in the way is named by the writer's own reason, not by the text of its error number.
TEST(LanguageFile, APipeInTheWayIsRefusedWithTheWritersReason) {
    TempFolder dir;
    const auto langs = dir.Path() / "LANGS";
    std::filesystem::create_directories(langs);
    ASSERT_EQ(::mkfifo((langs / "Deutsch.lng").c_str(), 0644), 0);
    TLanguage l;
    l.Name = "Deutsch";
    try {
        WriteLanguageFile(l, Sig, langs / "Deutsch.lng");
        ADD_FAILURE() << "no error";
    } catch (const ELanguageError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + (langs / "Deutsch.lng").string() +
                                   "\". Not a regular file");
    }
    EXPECT_EQ(std::filesystem::status(langs / "Deutsch.lng").type(),
              std::filesystem::file_type::fifo);
}

TEST(LanguageFile, AReplacedFileKeepsItsMode) {
    TempFolder dir;
    const auto file = dir.Write("LANGS/English.lng", "old");
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    TLanguage l;
    l.Name = "English";
    WriteLanguageFile(l, Sig, file);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(TempFolder::Read(file), FormatLanguage(l, Sig));
}

// Checks a failed write in a child process: the message, the old file and
// the folder's listing.
std::string FailsAndLeavesAllAsItWas(const std::filesystem::path& file,
                                     const std::string& message) {
    const std::string old = TempFolder::Read(file);
    std::vector<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        before.push_back(e.path().filename());
    TLanguage l;
    l.Name = "English";
    l.Set("Lexicon", "0", std::string(200000, 'x'));
    try {
        WriteLanguageFile(l, Sig, file);
        return "no error";
    } catch (const ELanguageError& e) {
        if (e.Message() != message) return "message: " + e.Message();
    }
    if (TempFolder::Read(file) != old) return "old file changed";
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        after.push_back(e.path().filename());
    if (after != before) return "folder changed";
    return {};
}

TEST(LanguageFile, AFullDiskLeavesTheOldFileAndNoTemporary) {
    TempFolder dir;
    const auto langs = dir.Path() / "LANGS";
    std::filesystem::create_directories(langs);
    InChild([&] {
        MountSmallDisk(langs, "64k");
        const auto file = langs / "English.lng";
        std::ofstream(file) << "old";
        return FailsAndLeavesAllAsItWas(file, "Cannot create file \"" + file.string() +
                                                  "\". No space left on device");
    });
    EXPECT_TRUE(std::filesystem::is_empty(langs));
}

TEST(LanguageFile, ShippedEnglishFileIsALanguage) {
    auto l = ReadLanguageFile(SHIPPED_ENGLISH, Sig);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Name, "English");
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(l->Find("Lexicon", std::to_string(i)), nullptr) << i;
    EXPECT_EQ(text(*l, "TfrmMain", "GroupBox1.Caption"), "Parameters ");
}

TEST(LanguageFile, TooLargeOrMissingFileIsNoLanguage) {
    TempFolder dir;
    std::string big = "[INT_APP_LANGUAGE_FILE]\n[Language]\nName=Big\n";
    big.resize(MaxLanguageFileSize + 1, '#');
    EXPECT_FALSE(ReadLanguageFile(dir.Write("big.lng", big), Sig));
    EXPECT_FALSE(ReadLanguageFile(dir.Path() / "missing.lng", Sig));
    EXPECT_FALSE(ReadLanguageFile(dir.Path(), Sig));
}

} // namespace
