// The main window's languages: start-up, switching, the menu and the editor.
#include "GuiFixture.h"
#include "TempFolder.h"

#include "uAbout.h"

#include "lang/LangEngine.h"
#include "lang/qt/LangClient.h"
#include "lang/qt/LangEditor.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <map>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using plat::TLangEditor;
using plat::TLangManClient;
using plat::TLangManEngine;

std::string languageFile(const std::string& name, const std::string& body = "") {
    return "[INT_APP_LANGUAGE_FILE]\n[Language]\nName=" + name + "\n" + body;
}

// Every text a user can see in the window and its dialogs, read straight from the widgets.
std::map<QString, QString> allTexts(QWidget* window) {
    std::map<QString, QString> texts;
    texts[window->objectName() + ".title"] = window->windowTitle();
    for (QObject* o : window->findChildren<QObject*>()) {
        const QString n = o->objectName();
        if (n.isEmpty()) continue;
        if (auto* w = qobject_cast<QWidget*>(o)) texts[n + ".tip"] = w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(o)) texts[n + ".text"] = l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(o)) texts[n + ".text"] = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(o)) texts[n + ".title"] = g->title();
        if (auto* m = qobject_cast<QMenu*>(o)) texts[n + ".title"] = m->title();
        if (auto* a = qobject_cast<QAction*>(o)) texts[n + ".text"] = a->text();
        if (auto* e = qobject_cast<QLineEdit*>(o)) texts[n + ".text"] = e->text();
        if (auto* t = qobject_cast<QTabWidget*>(o))
            for (int i = 0; i < t->count(); ++i)
                texts[n + ".tab" + QString::number(i)] = t->tabText(i);
        if (auto* d = qobject_cast<QDialog*>(o)) texts[n + ".title"] = d->windowTitle();
    }
    return texts;
}

class LanguageWindow : public GuiTest {
protected:
    void SetUp() override { TLangManEngine::SetFolderOverride(Langs()); }
    void TearDown() override {
        if (form) GuiTest::TearDown();
        TLangManEngine::SetFolderOverride({});
        TLangEditor::ExecuteHook = nullptr;
        TLangEditor::AskNameHook = nullptr;
        TLangEditor::ConfirmHook = nullptr;
    }

    // Makes the window, which lists the languages as it is made.
    void MakeWindow() { GuiTest::SetUp(); }
    fs::path Langs() const { return dir.Path() / "LANGS"; }
    void Write(const std::string& file, const std::string& bytes) const {
        dir.Write(fs::path("LANGS") / file, bytes);
    }
    void ShipEnglish() const { Write("English.lng", TempFolder::Read(SHIPPED_ENGLISH)); }

    // The language menu as shown: entry captions, "-" for the separator, "*" marking the tick.
    QStringList Menu() const {
        QStringList entries;
        for (QAction* a : form->Idioma1->actions())
            entries << (a->isSeparator() ? QString("-") : a->text() + (a->isChecked() ? "*" : ""));
        return entries;
    }
    QAction* MenuEntry(const QString& caption) const {
        for (QAction* a : form->Idioma1->actions())
            if (a->text() == caption) return a;
        ADD_FAILURE() << "no menu entry " << caption.toStdString();
        return nullptr;
    }
    void Pick(const QString& caption) {
        if (QAction* a = MenuEntry(caption)) a->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string Item(int i) const { return form->DesignedLexicon1.GetItem(i); }

    TempFolder dir;
};

struct StartCase {
    const char* what;
    // Files to put in the folder; none at all means no folder.
    std::vector<std::pair<std::string, std::string>> files;
    QStringList menu;
    QString gerar;
    std::string item0;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.what;
}

const std::string pbBody = "[TfrmMain]\nbtnGerar.Caption=Gerar em 3D\n[Lexicon]\n0=Gerando em 3D\n";

class StartUp : public LanguageWindow, public ::testing::WithParamInterface<StartCase> {};

// The default language is applied as the window is made, before it is shown or used.
TEST_P(StartUp, ListsTheFolderAndAppliesTheDefaultWhenPresent) {
    const StartCase& c = GetParam();
    if (std::string(c.what) == "EmptyFolder") fs::create_directories(Langs());
    for (const auto& [file, bytes] : c.files)
        Write(file, bytes);
    MakeWindow();
    EXPECT_EQ(Menu(), c.menu);
    EXPECT_EQ(form->btnGerar->text(), c.gerar);
    EXPECT_EQ(form->btnSalvar->text(), "Salvar STL");
    EXPECT_EQ(Item(0), c.item0);
    EXPECT_EQ(Item(1), "Salvando arquivo STL");
    EXPECT_TRUE(errors.isEmpty());
}

const QStringList designOnly = {"Portugues*", "-", TLangManClient::CreateCaption};
const QStringList withDefault = {"Portugues", "Portugues Brasil*", "-",
                                 TLangManClient::CreateCaption, TLangManClient::EditCaption};

INSTANTIATE_TEST_SUITE_P(
    Language, StartUp,
    ::testing::Values(
        StartCase{"NoFolder", {}, designOnly, "Gerar 3d", "Gerando 3d"},
        StartCase{"EmptyFolder", {}, designOnly, "Gerar 3d", "Gerando 3d"},
        StartCase{"DefaultLanguage",
                  {{"Portugues Brasil.lng", languageFile("Portugues Brasil", pbBody)}},
                  withDefault,
                  "Gerar em 3D",
                  "Gerando em 3D"},
        StartCase{"NameInsideDiffersFromFileName",
                  {{"English.lng", languageFile("Portugues Brasil", pbBody)}},
                  withDefault,
                  "Gerar em 3D",
                  "Gerando em 3D"},
        StartCase{"FileWithoutSignature",
                  {{"Portugues Brasil.lng", "[Language]\nName=Portugues Brasil\n" + pbBody}},
                  designOnly,
                  "Gerar 3d",
                  "Gerando 3d"},
        StartCase{
            "DamagedFileReadAsFarAsSound",
            {{"pb.lng", languageFile("Portugues Brasil", pbBody + "[TfrmMain]\nbtnSalvar.Caption="
                                                                  "\xff\xfe\x00\x01garbage"
                                                                  "\n[Lexi"s)}},
            withDefault,
            "Gerar em 3D",
            "Gerando em 3D"},
        StartCase{"DamagedFileWithoutName",
                  {{"pb.lng", "[INT_APP_LANGUAGE_FILE]\n\xff\xd8\xff\xe0\x00\x10JFIF"s}},
                  designOnly,
                  "Gerar 3d",
                  "Gerando 3d"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(LanguageWindow, SwitchingToEnglishAndBackRestoresEveryBuiltInText) {
    ShipEnglish();
    MakeWindow();
    ASSERT_EQ(Menu(), (QStringList{"Portugues*", "English", "-", TLangManClient::CreateCaption}));
    const auto builtIn = allTexts(form);

    Pick("English");
    EXPECT_EQ(Menu(), (QStringList{"Portugues", "English*", "-", TLangManClient::CreateCaption,
                                   TLangManClient::EditCaption}));
    EXPECT_EQ(form->btnGerar->text(), "Make 3D");
    EXPECT_EQ(form->rgProporcao->title(), "Largest size in pixels");
    EXPECT_EQ(form->rgProporcao->Items(), (QStringList{"500", "1000"}));
    EXPECT_EQ(form->pw->tabText(0), "Picture");
    EXPECT_EQ(form->GroupBox1->title(), "Parameters ");
    EXPECT_EQ(form->Iniciar1->title(), "&Start");
    EXPECT_EQ(form->Idioma1->title(), "Language");
    EXPECT_EQ(form->SalvarSTL1->text(), "Sa&ve STL");
    EXPECT_EQ(form->Sobre1->text(), "&About");
    const char* english[] = {"Making 3D", "Saving STL file", "File saved",
                             "Version",   "Free software",   "Make a donation"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Item(i), english[i]) << i;
    // The status texts and the About dialog's three texts are read in the current language.
    form->StatusBegin(0);
    EXPECT_EQ(form->StatusText(), "Making 3D");
    form->StatusEndSave();
    EXPECT_EQ(form->StatusText(), "File saved");
    frmAbout->FormShow();
    EXPECT_EQ(frmAbout->Version->text(), "Version");
    EXPECT_EQ(frmAbout->btDoacao->text(), "Make a donation");
    // The About dialog is not translated as part of the main window.
    EXPECT_EQ(frmAbout->OKButton->text(), "OK");

    Pick("Portugues");
    form->StatusBegin(1);
    EXPECT_EQ(form->StatusText(), "Salvando arquivo STL");
    form->StatusEndGeneration();
    frmAbout->FormShow();
    EXPECT_EQ(frmAbout->licenca->text(), "Software de uso livre");
    auto restored = allTexts(form);
    // Only the About dialog's texts, which it sets itself on each show, may differ.
    for (const auto& [key, text] : builtIn)
        if (!key.startsWith("Version.") && !key.startsWith("licenca.") &&
            !key.startsWith("btDoacao.")) {
            EXPECT_EQ(restored[key], text) << key.toStdString();
        }
    EXPECT_EQ(Menu(), (QStringList{"Portugues*", "English", "-", TLangManClient::CreateCaption}));
}

TEST_F(LanguageWindow, MissingTranslationFallsBackToTheBuiltInText) {
    Write("pb.lng", languageFile("Portugues Brasil", "[TfrmMain]\nbtnGerar.Caption=Gerar em 3D\n"
                                                     "lbZ.Caption=\nnoSuchControl.Caption=x\n"
                                                     "[Lexicon]\n1=Salvando STL\n4=\n"));
    MakeWindow();
    EXPECT_EQ(form->btnGerar->text(), "Gerar em 3D");
    EXPECT_EQ(form->btnSalvar->text(), "Salvar STL");
    EXPECT_EQ(form->lbZ->text(), "Z (mm)");
    EXPECT_EQ(Item(0), "Gerando 3d");
    EXPECT_EQ(Item(1), "Salvando STL");
    EXPECT_EQ(Item(4), "Software de uso livre");
}

// Texts the program or the user changed are not put back by a language switch.
TEST_F(LanguageWindow, SwitchingLeavesTextsTheProgramChanged) {
    ShipEnglish();
    Write("x.lng", languageFile("Hints", "[TfrmMain]\nbtnGerar.Hint=Builds the relief\n"
                                         "edtLargura.Text=123\n"));
    MakeWindow();
    Pick("Hints");
    EXPECT_EQ(form->btnGerar->toolTip(), "Builds the relief");
    EXPECT_EQ(form->edtLargura->text(), "123");
    form->edtLargura->setText("150");
    form->SetStatusText("busy");
    Pick("English");
    EXPECT_EQ(form->btnGerar->toolTip(), "");
    EXPECT_EQ(form->edtLargura->text(), "150");
    EXPECT_EQ(form->StatusText(), "busy");
    Pick("Portugues");
    EXPECT_EQ(form->edtLargura->text(), "150");
}

// Every worded built-in text of the main window and every lexicon item has an English text.
TEST_F(LanguageWindow, ShippedEnglishCoversTheWholeWindow) {
    ShipEnglish();
    MakeWindow();
    const auto english = plat::ReadLanguageFile(SHIPPED_ENGLISH, "INT_APP_LANGUAGE_FILE");
    ASSERT_TRUE(english);
    int lexiconItems = 0;
    for (const auto& t : form->LangManClient1->Texts()) {
        if (t.Section == "Lexicon") ++lexiconItems;
        const bool worded = std::any_of(t.Design.begin(), t.Design.end(),
                                        [](char c) { return std::isalpha((unsigned char)c); });
        if (worded && t.Key.find(".Text") == std::string::npos) {
            EXPECT_NE(english->Find(t.Section, t.Key), nullptr) << t.Key << " " << t.Design;
        }
    }
    EXPECT_EQ(lexiconItems, 6);
}

TEST_F(LanguageWindow, EditorListsTheWindowsTextsAndTheLexicon) {
    MakeWindow();
    TLangEditor::AskNameHook = [](QString& name) {
        name = "Deutsch";
        return true;
    };
    bool shown = false;
    TLangEditor::ExecuteHook = [&](TLangEditor& editor) {
        shown = true;
        EXPECT_EQ(editor.NameEdit()->text(), "Deutsch");
        struct Row {
            const char* section;
            const char* key;
            const char* design;
        };
        for (Row r : {Row{"TfrmMain", "TfrmMain.Caption", "Soravels"},
                      Row{"TfrmMain", "psImagem.Caption", "Imagem"},
                      Row{"TfrmMain", "rgProporcao.Items[1]", "1000"},
                      Row{"TfrmMain", "Idioma1.Caption", "Idioma"},
                      Row{"TfrmMain", "Sobre1.Caption", "&Sobre"},
                      Row{"TfrmMain", "edtEspessura.Text", "0,25"},
                      Row{"TfrmMain", "GroupBox1.Caption", "Parametros "},
                      Row{"Lexicon", "3", "Versão"}, Row{"Lexicon", "5", "Faça uma doação"}}) {
            const int row = editor.Row(r.section, r.key);
            ASSERT_GE(row, 0) << r.key;
            EXPECT_EQ(editor.Table()->item(row, 1)->text(), r.design) << r.key;
            EXPECT_EQ(editor.Translation(row), "") << r.key;
        }
        // Nothing of the About dialog, the status panel or the language entries.
        EXPECT_EQ(editor.Row("TfrmMain", "OKButton.Caption"), -1);
        EXPECT_EQ(editor.Row("TfrmMain", "StatusPanel0.Caption"), -1);
        EXPECT_EQ(editor.Row("TfrmMain", "rgProporcao_item0.Caption"), -1);
    };
    form->LangManClient1->CreateLanguage();
    EXPECT_TRUE(shown);
    // Closed without saving: nothing written, nothing changed.
    EXPECT_FALSE(fs::exists(Langs()));
    EXPECT_EQ(Menu(), designOnly);
}

TEST_F(LanguageWindow, CreatedLanguageIsWrittenListedAndAppliedThenEdited) {
    MakeWindow();
    TLangEditor::AskNameHook = [](QString& name) {
        name = "  Deutsch ";
        return true;
    };
    TLangEditor::ExecuteHook = [](TLangEditor& editor) {
        editor.SetTranslation(editor.Row("TfrmMain", "btnGerar.Caption"), "3D erzeugen");
        editor.SetTranslation(editor.Row("TfrmMain", "psImagem.Caption"), "Bild");
        editor.SetTranslation(editor.Row("Lexicon", "0"), "Erzeuge 3D\nbitte warten");
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
        EXPECT_FALSE(editor.isVisible());
    };
    MenuEntry(TLangManClient::CreateCaption)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_TRUE(fs::exists(Langs() / "Deutsch.lng"));
    EXPECT_EQ(form->btnGerar->text(), "3D erzeugen");
    EXPECT_EQ(form->pw->tabText(0), "Bild");
    EXPECT_EQ(Item(0), "Erzeuge 3D\nbitte warten");
    EXPECT_EQ(Menu(), (QStringList{"Portugues", "Deutsch*", "-", TLangManClient::CreateCaption,
                                   TLangManClient::EditCaption}));

    // Editing: an emptied translation falls back, a new one is kept, the file is the same.
    TLangEditor::ExecuteHook = [](TLangEditor& editor) {
        EXPECT_EQ(editor.Translation(editor.Row("TfrmMain", "btnGerar.Caption")), "3D erzeugen");
        editor.SetTranslation(editor.Row("TfrmMain", "btnGerar.Caption"), "");
        editor.SetTranslation(editor.Row("TfrmMain", "btnSalvar.Caption"), "STL speichern");
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
    };
    MenuEntry(TLangManClient::EditCaption)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->btnGerar->text(), "Gerar 3d");
    EXPECT_EQ(form->btnSalvar->text(), "STL speichern");
    EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"LANGS", "LANGS/Deutsch.lng"}));

    // A new window (a new run) lists it, and starts in the design language.
    GuiTest::TearDown();
    MakeWindow();
    EXPECT_EQ(Menu(), (QStringList{"Portugues*", "Deutsch", "-", TLangManClient::CreateCaption}));
    Pick("Deutsch");
    EXPECT_EQ(form->btnSalvar->text(), "STL speichern");
    EXPECT_EQ(form->pw->tabText(0), "Bild");
}

// A name is refused before the editor opens, and nothing is written anywhere.
TEST_F(LanguageWindow, HostileNamesAreRefused) {
    fs::create_directories(Langs());
    MakeWindow();
    const auto before = dir.Listing();
    bool opened = false;
    TLangEditor::ExecuteHook = [&](TLangEditor&) { opened = true; };
    for (const char* hostile : {"../x", "a/b", "", "   ", "..", "CON", ".x", "a\\b", "Portugues"}) {
        TLangEditor::AskNameHook = [hostile](QString& name) {
            name = hostile;
            return true;
        };
        EXPECT_THROW(form->LangManClient1->CreateLanguage(), plat::ELanguageError) << hostile;
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(dir.Listing(), before);
    EXPECT_FALSE(fs::exists(dir.Path() / "x.lng"));
}

// The name can also be changed in the editor: a refused one shows an error and keeps the work.
TEST_F(LanguageWindow, NameRefusedInTheEditorKeepsItOpen) {
    MakeWindow();
    TLangEditor::AskNameHook = [](QString& name) {
        name = "Deutsch";
        return true;
    };
    TLangEditor::ExecuteHook = [this](TLangEditor& editor) {
        editor.SetTranslation(editor.Row("TfrmMain", "btnGerar.Caption"), "3D erzeugen");
        editor.NameEdit()->setText("../../evil");
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith("Invalid language name \"../../evil\""))
            << errors[0].toStdString();
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.Translation(editor.Row("TfrmMain", "btnGerar.Caption")), "3D erzeugen");
    };
    form->LangManClient1->CreateLanguage();
    EXPECT_TRUE(dir.Listing().empty());
    EXPECT_EQ(form->btnGerar->text(), "Gerar 3d");
}

// Creating a language that exists replaces its file only once the user agrees.
TEST_F(LanguageWindow, ExistingLanguageIsReplacedOnlyAfterAsking) {
    Write("ingles.lng", languageFile("English", "[TfrmMain]\nbtnGerar.Caption=Make 3D\n"));
    MakeWindow();
    const std::string original = TempFolder::Read(Langs() / "ingles.lng");
    QStringList questions;
    bool answer = false;
    TLangEditor::ConfirmHook = [&](const QString& q) {
        questions << q;
        return answer;
    };
    TLangEditor::AskNameHook = [](QString& name) {
        name = "english";
        return true;
    };
    TLangEditor::ExecuteHook = [&](TLangEditor& editor) {
        editor.SetTranslation(editor.Row("TfrmMain", "btnSalvar.Caption"), "Store STL");
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(TempFolder::Read(Langs() / "ingles.lng"), original);
        answer = true;
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
        EXPECT_FALSE(editor.isVisible());
    };
    form->LangManClient1->CreateLanguage();
    EXPECT_EQ(questions, (QStringList{"\"English\" already exists. Replace it?",
                                      "\"English\" already exists. Replace it?"}));
    // One file for the language, the created one, with nothing of the old.
    EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"LANGS", "LANGS/ingles.lng"}));
    EXPECT_EQ(Menu(), (QStringList{"Portugues", "english*", "-", TLangManClient::CreateCaption,
                                   TLangManClient::EditCaption}));
    EXPECT_EQ(form->btnSalvar->text(), "Store STL");
    EXPECT_EQ(form->btnGerar->text(), "Gerar 3d");
}

TEST_F(LanguageWindow, FileInTheWayIsReplacedOnlyAfterAsking) {
    Write("Notes.lng", "my notes");
    MakeWindow();
    QStringList questions;
    TLangEditor::ConfirmHook = [&](const QString& q) {
        questions << q;
        return false;
    };
    TLangEditor::AskNameHook = [](QString& name) {
        name = "Notes";
        return true;
    };
    TLangEditor::ExecuteHook = [](TLangEditor& editor) {
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
    };
    form->LangManClient1->CreateLanguage();
    EXPECT_EQ(questions, QStringList{"\"Notes.lng\" already exists. Replace it?"});
    EXPECT_EQ(TempFolder::Read(Langs() / "Notes.lng"), "my notes");
}

// The safe writer's own reason reaches the user, not the system's text for its error number.
TEST_F(LanguageWindow, APipeInTheWayGivesTheWritersReason) {
    fs::create_directories(Langs());
    ASSERT_EQ(::mkfifo((Langs() / "Deutsch.lng").c_str(), 0644), 0);
    MakeWindow();
    TLangEditor::ConfirmHook = [](const QString&) { return true; };
    TLangEditor::AskNameHook = [](QString& name) {
        name = "Deutsch";
        return true;
    };
    TLangEditor::ExecuteHook = [this](TLangEditor& editor) {
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].toStdString(), "Cannot create file \"" +
                                               (Langs() / "Deutsch.lng").string() +
                                               "\". Not a regular file");
        EXPECT_TRUE(editor.isVisible());
    };
    form->LangManClient1->CreateLanguage();
    EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"LANGS", "LANGS/Deutsch.lng"}));
    EXPECT_EQ(fs::status(Langs() / "Deutsch.lng").type(), fs::file_type::fifo);
}

TEST_F(LanguageWindow, FolderThatCannotBeWrittenGivesAClearError) {
    dir.Write("blocker", "a file where the folder's parent should be");
    TLangManEngine::SetFolderOverride(dir.Path() / "blocker" / "LANGS");
    MakeWindow();
    TLangEditor::AskNameHook = [](QString& name) {
        name = "Deutsch";
        return true;
    };
    TLangEditor::ExecuteHook = [this](TLangEditor& editor) {
        QTest::mouseClick(editor.SaveButton(), Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith("Cannot create folder")) << errors[0].toStdString();
        EXPECT_TRUE(editor.isVisible());
    };
    form->LangManClient1->CreateLanguage();
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{"blocker"});
    EXPECT_EQ(Menu(), designOnly);
}

} // namespace
