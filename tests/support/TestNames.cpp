/*
 * Turns any test text into a gtest case name. CamelName keeps letters and digits and capitalises
 * each run's first. SpeltName keeps them too, names every other byte from a table or in hex, and
 * cuts a long result while keeping the text's length.
 */
#include "TestNames.h"

#include <cctype>
#include <cstdio>

namespace {

bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// A byte missing from the table gets null here, and SpeltName then writes it in hex, e.g. '#' as
// "x23".
const char* Word(char c) {
    static const struct {
        char c;
        const char* word;
    } words[] = {
        {' ', "Space"},       {'\t', "Tab"},         {'\n', "Newline"},   {'\r', "Return"},
        {'\0', "Nul"},        {',', "Comma"},        {'.', "Dot"},        {'+', "Plus"},
        {'-', "Minus"},       {'/', "Slash"},        {'\\', "Backslash"}, {':', "Colon"},
        {';', "Semicolon"},   {'*', "Star"},         {'?', "Query"},      {'"', "Quote"},
        {'\'', "Apostrophe"}, {'<', "Less"},         {'>', "Greater"},    {'|', "Bar"},
        {'=', "Equals"},      {'_', "Underscore"},   {'(', "Open"},       {')', "Close"},
        {'[', "OpenBracket"}, {']', "CloseBracket"},
    };
    for (const auto& w : words)
        if (w.c == c) return w.word;
    return nullptr;
}

// A longer spelt name is cut to 32 characters and given a suffix with the text's length.
constexpr size_t LongestSpelt = 40;

} // namespace

std::string CamelName(std::string_view text) {
    std::string name;
    bool start = true;
    for (char c : text) {
        if (!IsAlnum(c)) {
            start = true;
            continue;
        }
        name += start ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        start = false;
    }
    return name.empty() ? "Empty" : name;
}

std::string SpeltName(std::string_view text) {
    std::string name;
    bool inWord = false;
    for (char c : text) {
        if (IsAlnum(c)) {
            // Underscores go only between pieces: "1,5" gives "1", "_Comma", "_5".
            if (!inWord && !name.empty()) name += '_';
            name += c;
            inWord = true;
            continue;
        }
        if (!name.empty()) name += '_';
        if (const char* word = Word(c)) {
            name += word;
        } else {
            char hex[4];
            // Four bytes hold "x", two hex digits and the terminator.
            std::snprintf(hex, sizeof hex, "x%02X", unsigned(static_cast<unsigned char>(c)));
            name += hex;
        }
        inWord = false;
    }
    if (name.empty()) return "Empty";
    if (name.size() > LongestSpelt) {
        // Example: a 50-byte text spelt past 40 characters keeps 32, sheds trailing underscores
        // and gains "_Etc50", at most 38 characters.
        name.resize(LongestSpelt - 8);
        while (name.back() == '_')
            name.pop_back();
        name += "_Etc" + std::to_string(text.size());
    }
    return name;
}
