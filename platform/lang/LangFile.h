#pragma once
// Language files: a signature line, then sections of key=value lines in UTF-8.
//
//   [INT_APP_LANGUAGE_FILE]
//   [Language]
//   Name=English
//   [TfrmMain]
//   btnGerar.Caption=Make 3D
//   [Lexicon]
//   0=Making 3D
//
// Everything after the first '=' is the text, blanks included; "\n", "\r",
// "\t" and "\\" stand for a line break, a carriage return, a tab and a
// backslash. Lines starting with ';' or '#' are comments. An empty text means
// "not translated".

#include "numbers/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// A language name that cannot become a file name, or a language file that
// cannot be written.
class ELanguageError : public Exception {
    using Exception::Exception;
};

// One section of a language file, keys in the order they were given.
class TLangSection {
public:
    explicit TLangSection(std::string name) : Name(std::move(name)) {}

    std::string Name;

    const std::string* Find(const std::string& key) const;
    // Replaces the text of a key already there, keeping its place.
    void Set(const std::string& key, const std::string& value);
    void Erase(const std::string& key);
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::map<std::string, std::size_t> index_;
};

struct TLanguage {
    std::string Name;
    std::vector<TLangSection> Sections;

    const TLangSection* Section(const std::string& name) const;
    TLangSection& AddSection(const std::string& name);
    // The text of section/key, or null when absent or empty.
    const std::string* Find(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
};

// One translatable text as the editor shows it.
struct TLangText {
    std::string Section;
    std::string Key;
    std::string Design;
};

inline constexpr std::string_view LanguageSection = "Language";
inline constexpr std::string_view LanguageNameKey = "Name";
// Files larger than this are not language files.
inline constexpr std::uintmax_t MaxLanguageFileSize = 4u << 20;

// The language a file's text holds, or nothing when the first line lacks the
// signature or no name is given. Lines that cannot be read are skipped; a NUL
// byte ends the text.
std::optional<TLanguage> ParseLanguage(std::string_view text, std::string_view signature);
// Same for a file; nothing when it cannot be read or is too large.
std::optional<TLanguage> ReadLanguageFile(const std::filesystem::path& file,
                                          std::string_view signature);

std::string FormatLanguage(const TLanguage& language, std::string_view signature);

// Writes through a temporary file in the same folder, flushed to the disk,
// then renamed over the target, so a failure never leaves a partial file. A
// link at the target is replaced, not followed; a replaced file keeps its
// permissions. Creates the folder when missing. Throws ELanguageError with a
// message for the user.
void WriteLanguageFile(const TLanguage& language, std::string_view signature,
                       const std::filesystem::path& file);

std::string EscapeLanguageText(std::string_view text);
std::string UnescapeLanguageText(std::string_view text);

// Why a language name cannot be used for a file in the languages folder, or
// empty when it can.
std::string LanguageNameProblem(const std::string& name);

// ASCII case folding, as file names compare on case-insensitive systems.
bool SameLanguageName(std::string_view a, std::string_view b);

// Puts each text's translation into the language: a non-empty one replaces
// the text, an empty one removes it.
void SetTranslations(TLanguage& language, const std::vector<TLangText>& texts,
                     const std::vector<std::string>& translations);

} // namespace plat
