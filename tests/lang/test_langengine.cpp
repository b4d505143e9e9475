// Listing the language folder, the current language, the lexicon and saving.
#include "TempFolder.h"

#include "lang/LangEngine.h"
#include "lang/Lexicon.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using Names = std::vector<std::string>;

std::string languageFile(const std::string& name, const std::string& body = "") {
    return "[INT_APP_LANGUAGE_FILE]\n[Language]\nName=" + name + "\n" + body;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override { engine.ProgramFolder = dir.Path(); }
    void TearDown() override { TLangManEngine::SetFolderOverride({}); }
    std::filesystem::path Langs() const { return dir.Path() / "LANGS"; }
    void Write(const std::string& file, const std::string& bytes) const {
        dir.Write(std::filesystem::path("LANGS") / file, bytes);
    }

    TempFolder dir;
    TLangManEngine engine;
};

TEST_F(Engine, WithoutFolderOrFilesOnlyTheDesignLanguage) {
    for (bool makeFolder : {false, true}) {
        if (makeFolder) std::filesystem::create_directories(Langs());
        engine.ListLanguages();
        engine.ApplyDefault();
        EXPECT_EQ(engine.Languages(), Names{"Portugues"});
        EXPECT_EQ(engine.CurrentLanguage(), "Portugues");
        EXPECT_TRUE(engine.IsDesignLanguage());
        EXPECT_FALSE(engine.CanEdit());
        EXPECT_EQ(engine.Translate("TfrmMain", "btnGerar.Caption"), nullptr);
    }
}

// The name comes from inside each file; only sound, signed .lng files count.
TEST_F(Engine, ListsTheLanguagesTheFilesHoldByName) {
    Write("zz.lng", languageFile("Portugues Brasil"));
    Write("English.lng", languageFile("English"));
    Write("unsigned.lng", "[Language]\nName=Unsigned\n");
    Write("binary.lng", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 12));
    Write("damaged.lng", languageFile("Deutsch", "[TfrmMain]\n\xff\xff\n[Lex"));
    Write("wrong.txt", languageFile("Text"));
    Write("UPPER.LNG", languageFile("Alemannisch"));
    Write("design.lng", languageFile("portugues"));
    Write("again.lng", languageFile("english"));
    Write("empty.lng", "");
    std::filesystem::create_directories(Langs() / "folder.lng");
    engine.ListLanguages();
    EXPECT_EQ(engine.Languages(),
              (Names{"Portugues", "Alemannisch", "Deutsch", "English", "Portugues Brasil"}));

    // Of two files with one language, the first by file name holds it.
    ASSERT_TRUE(engine.SetLanguage("English"));
    EXPECT_EQ(engine.CurrentFile().filename(), "English.lng");
    ASSERT_TRUE(engine.SetLanguage("Portugues Brasil"));
    EXPECT_EQ(engine.CurrentFile().filename(), "zz.lng");
}

TEST_F(Engine, AppliesTheDefaultOnlyWhenListed) {
    Write("English.lng", languageFile("English"));
    engine.ListLanguages();
    engine.ApplyDefault();
    EXPECT_EQ(engine.CurrentLanguage(), "Portugues");

    Write("pb.lng", languageFile("Portugues Brasil", "[W]\nk=v\n"));
    engine.ListLanguages();
    engine.ApplyDefault();
    EXPECT_EQ(engine.CurrentLanguage(), "Portugues Brasil");
    EXPECT_TRUE(engine.CanEdit());
    EXPECT_EQ(*engine.Translate("W", "k"), "v");

    EXPECT_FALSE(engine.SetLanguage("Klingon"));
    EXPECT_EQ(engine.CurrentLanguage(), "Portugues Brasil");
    EXPECT_TRUE(engine.SetLanguage("Portugues"));
    EXPECT_EQ(engine.Translate("W", "k"), nullptr);
}

TEST_F(Engine, ListingAgainRereadsOrDropsTheCurrentLanguage) {
    Write("e.lng", languageFile("English", "[W]\nk=one\n"));
    engine.ListLanguages();
    ASSERT_TRUE(engine.SetLanguage("English"));
    Write("e.lng", languageFile("English", "[W]\nk=two\n"));
    engine.ListLanguages();
    EXPECT_EQ(engine.CurrentLanguage(), "English");
    EXPECT_EQ(*engine.Translate("W", "k"), "two");
    std::filesystem::remove(Langs() / "e.lng");
    engine.ListLanguages();
    EXPECT_EQ(engine.CurrentLanguage(), "Portugues");
}

TEST_F(Engine, FolderCanBeForced) {
    TempFolder other;
    other.Write("x.lng", languageFile("Forced"));
    TLangManEngine::SetFolderOverride(other.Path());
    EXPECT_EQ(engine.LangFolder(), other.Path());
    engine.ListLanguages();
    EXPECT_EQ(engine.Languages(), (Names{"Portugues", "Forced"}));
    TLangManEngine::SetFolderOverride({});
    EXPECT_EQ(engine.LangFolder(), Langs());
}

// Items follow the current language; a missing or empty text gives the design text.
TEST_F(Engine, LexiconFollowsTheCurrentLanguageWithFallback) {
    TDesignedLexicon lexicon({"Gerando 3d", "Salvando arquivo STL", "", "Versão"});
    engine.Attach(lexicon);
    Write("e.lng", languageFile("English", "[Lexicon]\n0=Making 3D\n1=\n2=Never shown\n"));
    engine.ListLanguages();
    EXPECT_EQ(lexicon.GetItem(0), "Gerando 3d");
    ASSERT_TRUE(engine.SetLanguage("English"));
    EXPECT_EQ(lexicon.GetItem(0), "Making 3D");
    EXPECT_EQ(lexicon.GetItem(1), "Salvando arquivo STL");
    EXPECT_EQ(lexicon.GetItem(2), "");
    EXPECT_EQ(lexicon.GetItem(3), "Versão");
    EXPECT_EQ(lexicon.GetItem(4), "");

    const auto texts = engine.LexiconTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2].Section, "Lexicon");
    EXPECT_EQ(texts[2].Key, "3");
    EXPECT_EQ(texts[2].Design, "Versão");
}

TEST_F(Engine, PlansWhereANameIsSavedAndWhatItReplaces) {
    Write("other.lng", languageFile("English"));
    Write("Notes.lng", "not a language");
    engine.ListLanguages();

    auto plan = engine.PlanSave("Deutsch", "");
    EXPECT_EQ(plan.File, Langs() / "Deutsch.lng");
    EXPECT_FALSE(plan.NeedsConfirmation());

    // An existing language is replaced in its own file, whatever the file's name.
    for (const char* name : {"English", "ENGLISH"}) {
        plan = engine.PlanSave(name, "");
        EXPECT_EQ(plan.File, Langs() / "other.lng");
        EXPECT_EQ(plan.Replaces, "English");
    }
    // The language being edited keeps its file without asking.
    plan = engine.PlanSave("English", "English");
    EXPECT_EQ(plan.File, Langs() / "other.lng");
    EXPECT_FALSE(plan.NeedsConfirmation());
    // A renamed one goes to a new file.
    plan = engine.PlanSave("British", "English");
    EXPECT_EQ(plan.File, Langs() / "British.lng");
    EXPECT_FALSE(plan.NeedsConfirmation());

    plan = engine.PlanSave("Notes", "");
    EXPECT_EQ(plan.Replaces, "Notes.lng");
}

TEST_F(Engine, RefusesNamesThatAreNoPlainFileNames) {
    std::filesystem::create_directories(Langs());
    const auto before = dir.Listing();
    for (const char* name : {"../x", "a/b", "", "..", "CON", ".lng", "Portugues", "PORTUGUES"}) {
        try {
            engine.PlanSave(name, "");
            ADD_FAILURE() << "accepted " << name;
        } catch (const ELanguageError& e) {
            EXPECT_EQ(e.Message().rfind("Invalid language name \"" + std::string(name) + "\"", 0),
                      0u)
                << e.Message();
        }
    }
    EXPECT_EQ(dir.Listing(), before);
}

TEST_F(Engine, SavingWritesListsAndSelects) {
    TLanguage l;
    l.Name = "Deutsch";
    l.Set("W", "k", "Wert");
    engine.Save(l, engine.PlanSave("Deutsch", ""));
    EXPECT_EQ(engine.Languages(), (Names{"Portugues", "Deutsch"}));
    EXPECT_EQ(engine.CurrentLanguage(), "Deutsch");
    EXPECT_EQ(*engine.Translate("W", "k"), "Wert");
    EXPECT_EQ(dir.Listing(), (Names{"LANGS", "LANGS/Deutsch.lng"}));

    // A fresh engine finds it too.
    TLangManEngine fresh;
    fresh.ProgramFolder = dir.Path();
    fresh.ListLanguages();
    EXPECT_EQ(fresh.Languages(), engine.Languages());
}

} // namespace
