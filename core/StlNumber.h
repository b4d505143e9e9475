#pragma once
// Numbers as VTK's ASCII STL writer prints them: "%.17g", as in the C locale
// whatever locale the process has.

#include <cstddef>

// The longest text: a sign, 17 digits, the point and an exponent such as "e-308".
inline constexpr std::size_t StlNumberMax = 24;

// Writes the text of value at out, at most StlNumberMax bytes, and returns its end.
char* PrintStlNumber(char* out, double value);
