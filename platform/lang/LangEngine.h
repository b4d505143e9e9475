#pragma once
// The language engine: lists the languages and holds the current one.

#include <string>

namespace plat {

class TLangManEngine {
public:
    std::string DesignLanguageName = "Portugues";
    std::string DefaultLanguage = "Portugues Brasil";
    std::string LangSubdirectory = "LANGS";
    std::string LangFileExtension = ".lng";
    std::string LangFileSignature = "INT_APP_LANGUAGE_FILE";

    std::string CurrentLanguage() const { return current_; }

private:
    std::string current_ = "Portugues";
};

} // namespace plat
