/*
 * Finds a numeric locale whose decimal separator is a comma, first among the installed ones, then
 * among the build's own through LOCPATH. CommaLocale hands back a locale_t the caller must free,
 * or locale_t(0) when none has a comma. TCommaNumbers instead switches the process's LC_NUMERIC
 * and restores the earlier setting on destruction.
 */
#include "CommaLocale.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <langinfo.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define SORAVEL_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORAVEL_LEAK_CHECKS 1
#endif
#endif
#ifdef SORAVEL_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr const char* SystemNames[] = {"pt_BR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"};
constexpr const char* BuiltName = "pt_BR.UTF-8";

// Runs load with LOCPATH at the build's own locales, when there are any.
template <class Load> auto FromBuiltLocales(Load load) -> decltype(load()) {
#ifdef TEST_LOCALE_DIR
    if (std::filesystem::exists(TEST_LOCALE_DIR)) {
        const char* old = std::getenv("LOCPATH");
        const std::string saved = old ? old : "";
        setenv("LOCPATH", TEST_LOCALE_DIR, 1);
#ifdef SORAVEL_LEAK_CHECKS
        // glibc drops the copy of LOCPATH it makes for a locale loaded from there.
        __lsan_disable();
#endif
        auto result = load();
#ifdef SORAVEL_LEAK_CHECKS
        __lsan_enable();
#endif
        // LOCPATH is put back, or removed, so later locale lookups search the system again.
        if (old)
            setenv("LOCPATH", saved.c_str(), 1);
        else
            unsetenv("LOCPATH");
        return result;
    }
#endif
    // Without built locales the result is value-initialized: a null locale or false.
    return decltype(load())();
}

bool HasComma(locale_t l) {
    // A locale that loads but uses another separator is rejected like a missing one.
    return l != locale_t(0) && std::string(nl_langinfo_l(RADIXCHAR, l)) == ",";
}

} // namespace

locale_t CommaLocale() {
    for (const char* name : SystemNames) {
        locale_t l = newlocale(LC_NUMERIC_MASK, name, locale_t(0));
        if (HasComma(l)) return l;
        if (l != locale_t(0)) freelocale(l);
    }
    locale_t l =
        FromBuiltLocales([] { return newlocale(LC_NUMERIC_MASK, BuiltName, locale_t(0)); });
    if (HasComma(l)) return l;
    if (l != locale_t(0)) freelocale(l);
    return locale_t(0);
}

TCommaNumbers::TCommaNumbers() {
    // Copied because the string setlocale returns may be overwritten by the calls that follow.
    std::strncpy(saved_, setlocale(LC_NUMERIC, nullptr), sizeof saved_ - 1);
    for (const char* name : SystemNames)
        if (setlocale(LC_NUMERIC, name)) {
            name_ = name;
            return;
        }
    if (FromBuiltLocales([] { return setlocale(LC_NUMERIC, BuiltName) != nullptr; }))
        name_ = BuiltName;
}

TCommaNumbers::~TCommaNumbers() {
    setlocale(LC_NUMERIC, saved_);
}
