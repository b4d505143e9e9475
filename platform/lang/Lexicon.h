#pragma once
// A numbered list of texts in the design language, read in the current one.

#include <functional>
#include <string>
#include <vector>

namespace plat {

class TDesignedLexicon {
public:
    explicit TDesignedLexicon(std::vector<std::string> designTexts)
        : items_(std::move(designTexts)) {}

    // The text of item index in the current language; the design text when the
    // language has none for it; empty past the last item or for an empty
    // design text.
    std::string GetItem(int index) const;
    int Count() const { return int(items_.size()); }
    const std::string& DesignText(int index) const { return items_.at(size_t(index)); }

    // Set by the language engine: the current language's text for an item, if any.
    std::function<bool(int index, std::string& text)> Translation;

private:
    std::vector<std::string> items_;
};

} // namespace plat
