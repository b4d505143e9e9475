#pragma once
// The language engine: lists the languages of the language folder, holds the
// current one, answers translations and writes the files its editor makes.
// The design language is the texts built into the windows; it has no file.

#include "lang/LangFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace plat {

class TDesignedLexicon;

class TLangManEngine {
public:
    std::string DesignLanguageName = "Portugues";
    std::string DefaultLanguage = "Portugues Brasil";
    std::string LangSubdirectory = "LANGS";
    std::string LangFileExtension = ".lng";
    std::string LangFileSignature = "INT_APP_LANGUAGE_FILE";
    // Section of the lexicon's items, keyed by index.
    std::string LexiconSection = "Lexicon";

    // The folder the language folder lives in (the executable's).
    std::filesystem::path ProgramFolder;
    // ProgramFolder/LangSubdirectory unless a folder was forced.
    std::filesystem::path LangFolder() const;
    // Forces the language folder of every engine (tests point it at a temporary folder).
    static void SetFolderOverride(std::filesystem::path folder);

    // Reads the folder again. The current language stays when it is still
    // listed, with its texts reread; otherwise the design language is current.
    void ListLanguages();
    // The design language first, then one per language file, by name.
    std::vector<std::string> Languages() const;
    bool IsListed(const std::string& name) const;

    // False, changing nothing, when name is not listed.
    bool SetLanguage(const std::string& name);
    // Makes the default language current when it is listed.
    void ApplyDefault();
    std::string CurrentLanguage() const { return current_.empty() ? DesignLanguageName : current_; }
    bool IsDesignLanguage() const { return current_.empty(); }
    // The current language's contents; null for the design language.
    const TLanguage* CurrentData() const;
    // The file the current language was read from; empty for the design language.
    std::filesystem::path CurrentFile() const;
    // A language read from a file can be edited; the design language cannot.
    bool CanEdit() const { return CurrentData() != nullptr; }

    // The current language's text for section/key; null when it has none.
    const std::string* Translate(const std::string& section, const std::string& key) const;

    // Lets the lexicon read its items in the current language.
    void Attach(TDesignedLexicon& lexicon);
    // The attached lexicon's items with a design text, for the editor.
    std::vector<TLangText> LexiconTexts() const;

    // Where saving a language called name would write. editedName is the
    // language being edited (empty when creating one): it keeps its own file.
    struct SavePlan {
        std::filesystem::path File;
        // The language or file that would be replaced; empty when nothing is.
        std::string Replaces;
        bool NeedsConfirmation() const { return !Replaces.empty(); }
    };
    // Throws ELanguageError for a name that cannot be used.
    SavePlan PlanSave(const std::string& name, const std::string& editedName) const;
    // Throws ELanguageError when the name cannot be used.
    void CheckNewName(const std::string& name) const;
    // Writes the language where the plan says, lists again and makes it current.
    void Save(const TLanguage& language, const SavePlan& plan);

private:
    struct Entry {
        TLanguage Data;
        std::filesystem::path File;
    };
    const Entry* find(const std::string& name) const;

    std::vector<Entry> languages_;
    // Empty while the design language is current.
    std::string current_;
    const TDesignedLexicon* lexicon_ = nullptr;
};

} // namespace plat
