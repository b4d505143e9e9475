/*
 * Keeps the languages read from one folder's language files, plus the name of the current one, and
 * answers translation lookups from it. The design language is never stored in the list; an empty
 * current name stands for it. ListLanguages rebuilds the list sorted by case-folded name, and
 * clears the current name when it no longer matches exactly. SetLanguage, CurrentData, Translate
 * and the lexicon callback resolve the current name through find on each call, so they see every
 * relist. PlanSave checks a name and reports what a save would replace; Save writes, relists and
 * selects the saved language.
 */
#include "lang/LangEngine.h"

#include "lang/Lexicon.h"

#include <algorithm>
#include <system_error>

namespace plat {

namespace fs = std::filesystem;

namespace {

// A function-local static shared by every engine in the process; an empty path means no override
// is set.
fs::path& folderOverride() {
    static fs::path folder;
    return folder;
}

// More files than this in the folder are not looked at.
constexpr std::size_t MaxLanguageFiles = 1000;

// Uppercases ASCII letters only, giving the sort key; other bytes compare unchanged.
std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

} // namespace

void TLangManEngine::SetFolderOverride(fs::path folder) {
    folderOverride() = std::move(folder);
}

fs::path TLangManEngine::LangFolder() const {
    if (!folderOverride().empty()) return folderOverride();
    return ProgramFolder / LangSubdirectory;
}

void TLangManEngine::ListLanguages() {
    languages_.clear();
    std::error_code ec;
    std::vector<fs::path> files;
    // Errors opening or stepping through the folder end the scan quietly through ec, so a missing
    // folder gives an empty list.
    fs::directory_iterator it(LangFolder(), ec);
    for (const fs::directory_iterator end; !ec && it != end && files.size() < MaxLanguageFiles;
         it.increment(ec)) {
        const fs::path& file = it->path();
        std::error_code fileError;
        // The extension matches case-insensitively, so ".LNG" counts; fileError is ignored, and an
        // entry that cannot be examined counts as not a regular file.
        if (SameLanguageName(file.extension().string(), LangFileExtension) &&
            fs::is_regular_file(file, fileError))
            files.push_back(file);
    }
    // The first file holding a name wins, in file-name order, whatever the folder's order.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::optional<TLanguage> language = ReadLanguageFile(file, LangFileSignature);
        // Drops unreadable files, files naming the design language and names an earlier file
        // already holds, all compared case-insensitively: "French" in a.lng hides "FRENCH" in
        // b.lng.
        if (!language || SameLanguageName(language->Name, DesignLanguageName) ||
            find(language->Name))
            continue;
        languages_.push_back({std::move(*language), file});
    }
    std::stable_sort(languages_.begin(), languages_.end(), [](const Entry& a, const Entry& b) {
        return folded(a.Data.Name) < folded(b.Data.Name);
    });
    // find ignores case, so the exact comparison clears current_ when only a differently cased
    // name survives: current "French" with only "FRENCH" listed falls back to the design language.
    if (const Entry* e = find(current_); !e || e->Data.Name != current_) current_.clear();
}

std::vector<std::string> TLangManEngine::Languages() const {
    std::vector<std::string> names{DesignLanguageName};
    for (const Entry& e : languages_)
        names.push_back(e.Data.Name);
    return names;
}

// The design name is compared exactly here, while listed names match case-insensitively.
bool TLangManEngine::IsListed(const std::string& name) const {
    return name == DesignLanguageName || find(name);
}

const TLangManEngine::Entry* TLangManEngine::find(const std::string& name) const {
    // The empty name marks the design language and never matches an entry.
    if (name.empty()) return nullptr;
    for (const Entry& e : languages_)
        if (SameLanguageName(e.Data.Name, name)) return &e;
    return nullptr;
}

bool TLangManEngine::SetLanguage(const std::string& name) {
    if (name == DesignLanguageName) {
        current_.clear();
        return true;
    }
    const Entry* e = find(name);
    if (!e) return false;
    // Stores the listed spelling rather than the caller's, so the exact check in ListLanguages
    // keeps passing.
    current_ = e->Data.Name;
    return true;
}

void TLangManEngine::ApplyDefault() {
    // A default that is not listed leaves the current language as it was, since SetLanguage then
    // changes nothing.
    if (DefaultLanguage != DesignLanguageName) SetLanguage(DefaultLanguage);
}

const TLanguage* TLangManEngine::CurrentData() const {
    const Entry* e = find(current_);
    return e ? &e->Data : nullptr;
}

fs::path TLangManEngine::CurrentFile() const {
    const Entry* e = find(current_);
    return e ? e->File : fs::path();
}

const std::string* TLangManEngine::Translate(const std::string& section,
                                             const std::string& key) const {
    const TLanguage* language = CurrentData();
    return language ? language->Find(section, key) : nullptr;
}

void TLangManEngine::Attach(TDesignedLexicon& lexicon) {
    lexicon_ = &lexicon;
    // The callback holds this, so the engine must outlive the lexicon's use of it. Item 7 is
    // looked up as key "7" in LexiconSection; false leaves the lexicon's own text.
    lexicon.Translation = [this](int index, std::string& text) {
        const std::string* t = Translate(LexiconSection, std::to_string(index));
        if (!t) return false;
        text = *t;
        return true;
    };
}

std::vector<TLangText> TLangManEngine::LexiconTexts() const {
    std::vector<TLangText> texts;
    if (!lexicon_) return texts;
    // Keys are the decimal index, matching the Attach callback; items with an empty design text
    // are left out.
    for (int i = 0; i < lexicon_->Count(); ++i)
        if (!lexicon_->DesignText(i).empty())
            texts.push_back({LexiconSection, std::to_string(i), lexicon_->DesignText(i)});
    return texts;
}

void TLangManEngine::CheckNewName(const std::string& name) const {
    std::string problem = LanguageNameProblem(name);
    // Also rejects the design name in any case, such as "PORTUGUES".
    if (problem.empty() && SameLanguageName(name, DesignLanguageName))
        problem = "it is the built-in language.";
    if (!problem.empty())
        throw ELanguageError("Invalid language name \"" + name + "\": " + problem);
}

TLangManEngine::SavePlan TLangManEngine::PlanSave(const std::string& name,
                                                  const std::string& editedName) const {
    CheckNewName(name);
    const Entry* edited = find(editedName);
    // An existing language keeps its own file even when that file's name differs from name; only a
    // different language than the one being edited is reported as replaced.
    if (const Entry* e = find(name)) {
        if (e == edited) return {e->File, {}};
        return {e->File, e->Data.Name};
    }
    const fs::path folder = LangFolder();
    const std::string fileName = name + LangFileExtension;
    // For "French" this is <folder>/French.lng.
    fs::path file = folder / fileName;
    // The checked name cannot climb out of the folder; make sure of it anyway.
    if (file.parent_path() != folder || file.filename() != fileName)
        throw ELanguageError("Invalid language name \"" + name + "\".");
    std::error_code ec;
    // symlink_status also counts a link, dangling or not, as present, and Replaces then holds the
    // file name; an entry that cannot be examined counts as absent.
    if (fs::exists(fs::symlink_status(file, ec))) return {file, fileName};
    return {file, {}};
}

void TLangManEngine::Save(const TLanguage& language, const SavePlan& plan) {
    // A throwing write leaves the list and current language untouched. Relisting picks up the new
    // file before SetLanguage selects it by name.
    WriteLanguageFile(language, LangFileSignature, plan.File);
    ListLanguages();
    SetLanguage(language.Name);
}

} // namespace plat
