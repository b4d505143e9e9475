#pragma once
// A locale whose decimal separator is a comma, for checks that numbers keep
// their point whatever the locale: one of the system's, or else one the build
// made from the locale sources (TEST_LOCALE_DIR).

#include <locale.h>

// The locale's numbers alone, for uselocale; locale_t(0) when there is none.
// The caller frees it.
locale_t CommaLocale();

// Switches the whole process's numbers to such a locale for the object's
// life; Name() is null when there is none.
class TCommaNumbers {
public:
    TCommaNumbers();
    ~TCommaNumbers();
    TCommaNumbers(const TCommaNumbers&) = delete;
    TCommaNumbers& operator=(const TCommaNumbers&) = delete;

    const char* Name() const { return name_; }

private:
    const char* name_ = nullptr;
    char saved_[256] = {};
};
