#pragma once
// Names for the cases of parameterised tests, made of what gtest allows
// (letters, digits, underscores), short and the same from build to build.

#include <string>
#include <string_view>

// Each word capitalised, all else dropped: "ties by depth, then the first"
// gives "TiesByDepthThenTheFirst". For cases told apart by their words.
std::string CamelName(std::string_view text);

// Letters and digits as they are, every other byte spelt out, pieces joined
// by underscores: "1,5E+2" gives "1_Comma_5E_Plus_2", "" gives "Empty". For
// cases told apart by their punctuation. A long text is cut, its length kept.
std::string SpeltName(std::string_view text);
