/*
 * Converts numbers to and from text using a chosen decimal separator, and wraps double arithmetic
 * so that results which are not finite become exceptions. TryStrToFloat checks the shape of the
 * text itself, then rewrites it with '.' and hands it to strtod under the C locale; StrToFloat
 * throws when it fails. FloatToStr takes 15 significant digits from snprintf and lays them out in
 * fixed or scientific form. Every F* operation ends in CheckFinite; FDiv first sorts out a zero
 * divisor.
 */
#include "numbers/Numbers.h"

#include "numbers/Exceptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace plat {

// The shared default for every fs parameter; its separator is '.' until something changes it.
TFormatSettings FormatSettings;

namespace {

// Only ASCII '0'..'9', whatever the locale.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// strtod under the "C" locale, whatever the process locale is.
double cStrtod(const std::string& s, bool& overflow) {
    // Made once, on the first call, and kept for the process, so a ',' separator elsewhere never
    // changes how the normalised text is read.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    errno = 0;
    double v = strtod_l(s.c_str(), nullptr, cLocale);
    // Only infinity counts as overflow; a result that underflows towards zero is accepted.
    overflow = std::isinf(v);
    return v;
}

std::string convertMessage(const std::string& text, const char* kind) {
    return "'" + text + "' is not a valid " + kind + " value";
}

} // namespace

bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& fs) {
    // Only ' ' is trimmed, not tabs.
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;

    size_t i = b;
    bool negative = false;
    if (i < e && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    std::string intPart, fracPart;
    bool seenSeparator = false, seenMantissa = false;
    for (; i < e; ++i) {
        char c = text[i];
        if (isDigit(c)) {
            (seenSeparator ? fracPart : intPart) += c;
            seenMantissa = true;
        } else if (c == fs.DecimalSeparator && !seenSeparator) {
            seenSeparator = true;
            // A separator counts as mantissa on its own, so with ',' the text ",5" reads as 0.5
            // and "5," reads as 5.
            seenMantissa = true;
        } else {
            break;
        }
    }
    if (!seenMantissa) return false;

    std::string exponent;
    if (i < e && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
        size_t digitsStart = i;
        while (i < e && isDigit(text[i]))
            exponent += text[i++];
        // An exponent marker needs digits after it, so "1e" and "1e+" fail.
        if (i == digitsStart) return false;
    }
    // Anything left over fails, for example a second separator as in "1,2,3".
    if (i != e) return false;

    // With ',' the text "-,5e3" becomes "-0.5e3", which gives -500. Empty parts become "0".
    std::string normal;
    if (negative) normal += '-';
    normal += intPart.empty() ? "0" : intPart;
    normal += '.';
    normal += fracPart.empty() ? "0" : fracPart;
    if (!exponent.empty()) {
        normal += 'e';
        normal += exponent;
    }
    bool overflow = false;
    double v = cStrtod(normal, overflow);
    // On failure, value is left untouched.
    if (overflow) return false;
    value = v;
    return true;
}

double StrToFloat(const std::string& text, const TFormatSettings& fs) {
    double v = 0;
    if (!TryStrToFloat(text, v, fs)) throw EConvertError(convertMessage(text, "floating point"));
    return v;
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Negative zero also gives "0", with no sign.
    if (value == 0) return "0";

    // 15 significant digits, correctly rounded by the C library.
    char buf[64];
    // "%.14e" gives one digit before the point and 14 after, which is 15 significant digits. For
    // example, 1234.5 gives "1.23450000000000e+03".
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (isDigit(*p)) digits += *p;
    // The text after 'e', such as "+03", gives exp10 = 3. It comes after rounding, so a value that
    // rounds up to the next power of ten is laid out by that power.
    int exp10 = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    // Fixed layout for exp10 from -4 to 14. For 1234.5, the digits are "12345" and intLen is 4, so
    // the result is "1234.5".
    if (exp10 >= -4 && exp10 < 15) {
        if (exp10 >= 0) {
            size_t intLen = static_cast<size_t>(exp10) + 1;
            if (digits.size() <= intLen) {
                // 1E14 gives digits "1" and intLen 15, so it is padded to 1 followed by 14 zeros.
                out += digits + std::string(intLen - digits.size(), '0');
            } else {
                out += digits.substr(0, intLen) + fs.DecimalSeparator + digits.substr(intLen);
            }
        } else {
            // For 0.00012, exp10 is -4, which gives "0." followed by 3 zeros and then "12".
            out += std::string("0") + fs.DecimalSeparator +
                   std::string(static_cast<size_t>(-exp10 - 1), '0') + digits;
        }
    } else {
        // 1.5E-5 gives "1.5E-5". The exponent has no plus sign and no leading zeros.
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += fs.DecimalSeparator + digits.substr(1);
        out += 'E';
        if (exp10 < 0) out += '-';
        out += std::to_string(std::abs(exp10));
    }
    return out;
}

// Leading blanks are skipped, but trailing blanks make the text invalid.
int StrToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t digitsStart = i;
    long long v = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        // The loop stops once v passes INT_MAX + 1. This keeps v far from long long overflow, and
        // because i then stays short of the end, such text always throws. INT_MAX + 1 itself is
        // kept so that "-2147483648" can be read.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) break;
    }
    // Throws on an empty text, on a sign alone and on anything after the digits.
    if (i == digitsStart || i != text.size()) throw EConvertError(convertMessage(text, "integer"));
    if (negative) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(convertMessage(text, "integer"));
    return static_cast<int>(v);
}

std::string IntToStr(long long value) {
    return std::to_string(value);
}

int Round(float value) {
    // 2147483520 is the largest float below 2^31, so any float of greater magnitude cannot fit in
    // an int. Under the default rounding mode, nearbyint takes halves to the even neighbour, so
    // 2.5 gives 2.
    if (!std::isfinite(value) || std::fabs(value) > 2147483520.0f) throw EInvalidOp();
    return static_cast<int>(std::nearbyint(value));
}

double CheckFinite(double value) {
    // NaN raises EInvalidOp and an infinity raises EOverflow, for example 1e308 * 10.
    if (std::isnan(value)) throw EInvalidOp();
    if (std::isinf(value)) throw EOverflow();
    return value;
}

double FDiv(double a, double b) {
    if (b == 0) {
        // 0/0 and NaN/0 are invalid. Any other dividend over zero, infinity included, is a zero
        // divide. A NaN divisor passes this test and fails in CheckFinite.
        if (a == 0 || std::isnan(a)) throw EInvalidOp();
        throw EZeroDivide();
    }
    return CheckFinite(a / b);
}

double FMul(double a, double b) {
    return CheckFinite(a * b);
}
double FAdd(double a, double b) {
    return CheckFinite(a + b);
}
double FSub(double a, double b) {
    return CheckFinite(a - b);
}

} // namespace plat
