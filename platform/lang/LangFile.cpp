/*
 * Holds language data in memory and converts it to and from a line-based text format: a signature
 * header, then [section] headers and key=value lines, with the language's name under a fixed
 * section and key. ParseLanguage is lenient, skipping malformed lines and sections, and fails only
 * on a wrong signature or a missing name. FormatLanguage leaves out keys and sections that would
 * not read back the same. Values pass through EscapeLanguageText and UnescapeLanguageText, so line
 * breaks, tabs and backslashes survive a round trip. Writes go through WriteFileSafely, and
 * LanguageNameProblem checks names that later become file names.
 */
#include "lang/LangFile.h"

#include "files/SafeFile.h"

#include <array>
#include <fstream>
#include <system_error>

namespace plat {

namespace fs = std::filesystem;

const std::string* TLangSection::Find(const std::string& key) const {
    auto it = index_.find(key);
    // index_ maps each key to its position in entries_. The returned pointer may be invalidated
    // when Set adds a key or Erase removes one.
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void TLangSection::Set(const std::string& key, const std::string& value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
        entries_[it->second].second = value;
        return;
    }
    // New keys are appended, so entries keep insertion order, and FormatLanguage writes them in
    // that order.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, value);
}

void TLangSection::Erase(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    // Erasing shifts every later position down one, so the whole index is rebuilt: erasing b from
    // a,b,c leaves c at position 1.
    entries_.erase(entries_.begin() + std::ptrdiff_t(it->second));
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_.emplace(entries_[i].first, i);
}

const TLangSection* TLanguage::Section(const std::string& name) const {
    // Section names compare exactly, unlike language names.
    for (const TLangSection& s : Sections)
        if (s.Name == name) return &s;
    return nullptr;
}

TLangSection& TLanguage::AddSection(const std::string& name) {
    for (TLangSection& s : Sections)
        if (s.Name == name) return s;
    // An existing section is returned instead of a duplicate being added.
    return Sections.emplace_back(name);
}

const std::string* TLanguage::Find(const std::string& section, const std::string& key) const {
    const TLangSection* s = Section(section);
    if (!s) return nullptr;
    const std::string* text = s->Find(key);
    // An empty text counts as missing, so the caller falls back to the design text.
    return text && !text->empty() ? text : nullptr;
}

void TLanguage::Set(const std::string& section, const std::string& key, const std::string& value) {
    AddSection(section).Set(key, value);
}

namespace {

// The lead byte gives the count of continuation bytes, each of which must be 10xxxxxx. For C3 A9,
// cp is (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so it is valid; C0 80 gives 0, which is below
// 0x80, so it is rejected as overlong.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the string, so a lone C3 at the end fails.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr std::array<char32_t, 4> least = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are trimmed; a trailing carriage return is removed by nextLine.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool hasControl(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are not control here, so UTF-8 text passes.
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

char fold(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string cannotCreate(const fs::path& file, const std::string& reason) {
    return "Cannot create file \"" + file.string() + "\". " + reason;
}

} // namespace

bool SameLanguageName(std::string_view a, std::string_view b) {
    // Case folding covers ASCII only; bytes of other letters must match exactly.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::string EscapeLanguageText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            // The backslash is doubled so that a literal backslash followed by n reads back as
            // itself, not as a line break.
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapeLanguageText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default: // an unknown escape stays as written
            out += '\\';
            out += text[i + 1];
        }
        ++i;
    }
    return out;
}

std::optional<TLanguage> ParseLanguage(std::string_view text, std::string_view signature) {
    // Everything after the first NUL byte is ignored, and a UTF-8 byte order mark is skipped.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    auto nextLine = [&text]() {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // After the last line, text becomes empty, which ends the loop below; one trailing
        // carriage return is dropped, so CRLF files read like LF ones.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };

    const std::string_view first = trim(nextLine());
    // After trimming, the first line must be exactly the signature in brackets; the size check
    // also guarantees front and back exist.
    if (first.size() != signature.size() + 2 || first.front() != '[' || first.back() != ']' ||
        first.substr(1, signature.size()) != signature)
        return std::nullopt;

    TLanguage language;
    std::string section;
    // Starts unsound, so entries before the first header are ignored.
    bool sectionSound = false;
    while (!text.empty()) {
        const std::string_view raw = nextLine();
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Entries under a broken header belong nowhere until the next sound one.
            const std::string_view name =
                line.back() == ']' ? trim(line.substr(1, line.size() - 2)) : std::string_view();
            sectionSound = !name.empty() && validUtf8(name) && !hasControl(name);
            section = sectionSound ? std::string(name) : std::string();
            continue;
        }
        // The key ends at the first '=', so a value may hold '=' and keeps its surrounding blanks;
        // only the key is trimmed.
        const std::size_t eq = raw.find('=');
        if (!sectionSound || eq == std::string_view::npos) continue;
        const std::string_view key = trim(raw.substr(0, eq));
        const std::string_view value = raw.substr(eq + 1);
        // Each bad entry is skipped alone; a repeated key overwrites the earlier value through
        // Set.
        if (key.empty() || !validUtf8(key) || hasControl(key) || !validUtf8(value)) continue;
        if (section == LanguageSection && key == LanguageNameKey) {
            // The name goes to language.Name, never into the section, and a later name line
            // overrides an earlier one.
            language.Name = std::string(trim(UnescapeLanguageText(value)));
            continue;
        }
        language.Set(section, std::string(key), UnescapeLanguageText(value));
    }
    // A name that unescapes to control characters, such as one holding \n, rejects the whole file,
    // as does a missing name.
    if (language.Name.empty() || hasControl(language.Name)) return std::nullopt;
    return language;
}

std::optional<TLanguage> ReadLanguageFile(const fs::path& file, std::string_view signature) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, ec);
    // The size is checked before anything is read, so an oversized file is never loaded.
    if (ec || size > MaxLanguageFileSize) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), std::streamsize(size));
    // The file may have shrunk since file_size, so only the bytes actually read are kept.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ParseLanguage(text, signature);
}

std::string FormatLanguage(const TLanguage& language, std::string_view signature) {
    auto writeEntries = [](std::string& out, const TLangSection& s) {
        for (const auto& [key, value] : s.Entries()) {
            // A key that would not read back as the same key is left out.
            if (key.empty() || key.find('=') != std::string::npos || hasControl(key) ||
                key != trim(key) || key.front() == ';' || key.front() == '#' ||
                key.front() == '[' || (s.Name == LanguageSection && key == LanguageNameKey))
                continue;
            out += key + '=' + EscapeLanguageText(value) + '\n';
        }
    };
    std::string out;
    out += '[';
    out += signature;
    out += "]\n[";
    out += LanguageSection;
    out += "]\n";
    out += LanguageNameKey;
    out += '=' + EscapeLanguageText(language.Name) + '\n';
    // The name is written first under LanguageSection, followed by that section's other entries,
    // so the section gets one header.
    if (const TLangSection* own = language.Section(std::string(LanguageSection)))
        writeEntries(out, *own);
    for (const TLangSection& s : language.Sections) {
        // A section whose name would not read back cleanly is left out with all its entries.
        if (s.Name.empty() || s.Name == LanguageSection || s.Name != trim(s.Name) ||
            s.Name.find(']') != std::string::npos || hasControl(s.Name))
            continue;
        out += "\n[" + s.Name + "]\n";
        writeEntries(out, s);
    }
    return out;
}

void WriteLanguageFile(const TLanguage& language, std::string_view signature,
                       const fs::path& file) {
    const std::string text = FormatLanguage(language, signature);
    const fs::path folder = file.parent_path();
    std::error_code ec;
    // Missing parent folders are created, and a failure is reported with the system's message.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            throw ELanguageError("Cannot create folder \"" + folder.string() + "\". " +
                                 ec.message());
    }
    // A folder at the target path is refused before anything is written.
    if (fs::is_directory(file, ec)) throw ELanguageError(cannotCreate(file, "It is a folder."));

    // The languages folder is the program's own: a link found there is
    // replaced, never followed out of it.
    try {
        WriteFileSafely(file.string(), text, TLinkRule::ReplaceLink);
    } catch (const ESafeCreateError& e) {
        // Both safe-write errors become ELanguageError carrying their reason, so callers catch one
        // type.
        throw ELanguageError(cannotCreate(file, e.Reason()));
    } catch (const ESafeWriteError& e) {
        throw ELanguageError(cannotCreate(file, e.Reason()));
    }
}

std::string LanguageNameProblem(const std::string& name) {
    // Checks run in order and the first failure is reported: "  " reports an empty name, not edge
    // blanks. The length limit counts bytes.
    if (trim(name).empty()) return "the name is empty.";
    if (!validUtf8(name)) return "the name is not valid text.";
    if (hasControl(name)) return "the name may not hold control characters.";
    if (name.size() > 100) return "the name is too long.";
    // These are the characters Windows forbids in file names.
    if (name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return "the name may not hold any of \\ / : * ? \" < > |.";
    if (name.front() == '.') return "the name may not start with a dot.";
    if (name.find("..") != std::string::npos) return "the name may not hold \"..\".";
    if (isBlank(name.front()) || isBlank(name.back()))
        return "the name may not start or end with a blank.";
    if (name.back() == '.') return "the name may not end with a dot.";

    // Device names stay reserved whatever follows them after a dot.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && isBlank(stem.back()))
        stem.pop_back();
    static const char* const reserved[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* r : reserved)
        if (SameLanguageName(stem, r)) return "\"" + stem + "\" is a reserved name.";
    if (stem.size() == 4 && (SameLanguageName(stem.substr(0, 3), "COM") ||
                             SameLanguageName(stem.substr(0, 3), "LPT"))) {
        // COM or LPT followed by one digit, such as "lpt1"; "COM10" has a five-byte stem and
        // passes.
        if (stem[3] >= '0' && stem[3] <= '9') return "\"" + stem + "\" is a reserved name.";
    }
    return {};
}

void SetTranslations(TLanguage& language, const std::vector<TLangText>& texts,
                     const std::vector<std::string>& translations) {
    // Texts and translations pair by position, and items past the shorter vector are ignored. An
    // empty translation removes the key, so the file no longer holds it.
    for (std::size_t i = 0; i < texts.size() && i < translations.size(); ++i) {
        if (translations[i].empty()) {
            for (TLangSection& s : language.Sections)
                if (s.Name == texts[i].Section) s.Erase(texts[i].Key);
        } else {
            language.Set(texts[i].Section, texts[i].Key, translations[i]);
        }
    }
}

} // namespace plat
