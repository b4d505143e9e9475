#pragma once
// Number <-> text conversions with a process-wide decimal separator, and
// arithmetic that raises the platform's floating-point errors instead of
// producing infinities or NaNs.

#include <string>

namespace plat {

struct TFormatSettings {
    char DecimalSeparator = '.';
};

// The process-wide format; the main window sets its separator to ','.
extern TFormatSettings FormatSettings;

// Blanks around, optional sign, digits with at most one separator, optional
// exponent. Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const std::string& text, const TFormatSettings& fs = FormatSettings);
bool TryStrToFloat(const std::string& text, double& value,
                   const TFormatSettings& fs = FormatSettings);

// General format, 15 significant digits, no trailing zeros; scientific below
// 1E-4 and from 1E15 on.
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings);

// Decimal integer. Raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const std::string& text);
std::string IntToStr(long long value);

// Nearest integer of a single-precision value, halves to the even neighbour.
int Round(float value);

// Arithmetic on user values: each raises EZeroDivide, EInvalidOp or EOverflow
// where IEEE arithmetic would give an infinity or a NaN.
double FDiv(double a, double b);
double FMul(double a, double b);
double FAdd(double a, double b);
double FSub(double a, double b);
// Raises the matching error when a result computed another way is not finite.
double CheckFinite(double value);

} // namespace plat
