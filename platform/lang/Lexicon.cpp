/*
 * Returns the design text unless the Translation callback is set, reports success and gives a
 * non-empty text.
 */
#include "lang/Lexicon.h"

namespace plat {

std::string TDesignedLexicon::GetItem(int index) const {
    if (index < 0 || index >= Count()) return {};
    const std::string& design = items_[size_t(index)];
    if (design.empty()) return {};
    std::string translated;
    if (Translation && Translation(index, translated) && !translated.empty()) return translated;
    return design;
}

} // namespace plat
