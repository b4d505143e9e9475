/*
 * Checks the number routines against tables with a comma separator: what StrToFloat accepts and
 * its error message, FloatToStr's 15-digit general format, StrToInt, Round's halves to even, and
 * the checked FDiv, FMul and FAdd raising platform exceptions. Table cases are named through
 * SpeltName, so cases differing only in punctuation keep distinct names.
 */
#include "TestNames.h"

#include "numbers/Exceptions.h"
#include "numbers/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

using namespace plat;

namespace {

// Every check reads and writes with a comma, so "1.5" must be rejected.
const TFormatSettings comma{','};

struct ReadCase {
    const char* text;
    bool ok;
    double value;
};

// Each case gives the text, whether it must read and its value. Spaces around pass but a leading
// tab fails, a lone comma reads as 0, 1E400 fails while 1E-400 reads 0.
const ReadCase readCases[] = {
    {"1,5", true, 1.5},  {"  1,5  ", true, 1.5}, {"-2", true, -2},     {"+3", true, 3},
    {",", true, 0},      {"-,", true, 0},        {"5,", true, 5},      {",5", true, 0.5},
    {"007", true, 7},    {"1E3", true, 1000},    {"1e-2", true, 0.01}, {"1,5E+2", true, 150},
    {",E5", true, 0},    {"1E-400", true, 0},    {"", false, 0},       {" ", false, 0},
    {"-", false, 0},     {"E5", false, 0},       {"1,2,3", false, 0},  {"1.5", false, 0},
    {"1E", false, 0},    {"1E+", false, 0},      {"1 2", false, 0},    {"\t1", false, 0},
    {"1E400", false, 0}, {"--1", false, 0},      {"1e5,", false, 0},   {"0x10", false, 0},
    {"inf", false, 0},   {"nan", false, 0},
};

// Prints only the text, so gtest shows the quoted input.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

class StrToFloatTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StrToFloatTable, FollowsTheGrammar) {
    const ReadCase& c = GetParam();
    if (c.ok) {
        EXPECT_EQ(StrToFloat(c.text, comma), c.value) << '"' << c.text << '"';
    } else {
        try {
            StrToFloat(c.text, comma);
            // Reaching this line means nothing was thrown, so the case fails with its text.
            ADD_FAILURE() << '"' << c.text << "\" was read as a number";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      std::string("'") + c.text + "' is not a valid floating point value");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, StrToFloatTable, ::testing::ValuesIn(readCases),
                         [](const auto& info) { return SpeltName(info.param.text); });

struct WriteCase {
    double value;
    const char* text;
};

// Values carry 15 significant digits: 100/333*500 prints 150,15015015015 and 0.1+0.2 prints 0,3.
// The exponent form starts at 1E15 and below 0,0001.
const WriteCase writeCases[] = {
    {0, "0"},
    {-0.0, "0"},
    {75, "75"},
    {66.6, "66,6"},
    {100.0 / 333 * 500, "150,15015015015"},
    {1.25, "1,25"},
    {-1.5, "-1,5"},
    {0.01, "0,01"},
    {0.0001, "0,0001"},
    {0.0001 / 500 * 333, "6,66E-5"},
    {1e-5, "1E-5"},
    {999999999999999.0, "999999999999999"},
    {1e15, "1E15"},
    {-1e15, "-1E15"},
    {1.5e300, "1,5E300"},
    {123456789012345678.0, "1,23456789012346E17"},
    {0.1 + 0.2, "0,3"},
};

// The value with 15 digits, as C writes it: distinct for every case, -0 included.
std::string Digits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << Digits(c.value);
}

class FloatToStrTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(FloatToStrTable, GeneralFormat) {
    EXPECT_EQ(FloatToStr(GetParam().value, comma), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, FloatToStrTable, ::testing::ValuesIn(writeCases),
                         [](const auto& info) { return SpeltName(Digits(info.param.value)); });

TEST(Numbers, RoundTripThroughBothEditsChangesTheFifteenthDigit) {
    // Reading the printed 15 digits back and undoing the scaling gives 99,9999999999999, not 100.
    const double height = StrToFloat("100", comma) / 333 * 500;
    ASSERT_EQ(FloatToStr(height, comma), "150,15015015015");
    const double width = StrToFloat(FloatToStr(height, comma), comma) / 500 * 333;
    EXPECT_EQ(FloatToStr(width, comma), "99,9999999999999");
    EXPECT_EQ(StrToFloat("6,66E-5", comma), 6.66e-5);
}

TEST(Numbers, IndependentOfTheSystemLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied because the next setlocale call may overwrite the returned string.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "no other locale";
    EXPECT_EQ(StrToFloat("1,5", comma), 1.5);
    EXPECT_EQ(FloatToStr(2.5, comma), "2,5");
    EXPECT_EQ(FloatToStr(2.5, TFormatSettings{'.'}), "2.5");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Numbers, StrToIntReadsDecimalIntegers) {
    EXPECT_EQ(StrToInt("500"), 500);
    EXPECT_EQ(StrToInt(" 1000"), 1000);
    EXPECT_EQ(StrToInt("-3"), -3);
    // " 1000" passes but "1000 " fails, so only leading spaces are skipped; "99999999999" is too
    // large to read.
    for (const char* bad : {"", "12a", "1000 ", "1,5", "99999999999"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid integer value");
        }
    }
    EXPECT_EQ(IntToStr(-35), "-35");
}

TEST(Numbers, RoundGoesHalvesToEven) {
    EXPECT_EQ(Round(2.5f), 2);
    EXPECT_EQ(Round(3.5f), 4);
    EXPECT_EQ(Round(-2.5f), -2);
    EXPECT_EQ(Round(187.5f), 188);
    EXPECT_EQ(Round(1.4999f), 1);
    EXPECT_EQ(Round(-35.0f), -35);
}

TEST(Numbers, CheckedArithmeticRaisesThePlatformErrors) {
    // 1/0 and 0/0 raise different types: division by zero against invalid operation.
    EXPECT_THROW(FDiv(1, 0), EZeroDivide);
    EXPECT_THROW(FDiv(0, 0), EInvalidOp);
    EXPECT_THROW(FMul(1e308, 10), EOverflow);
    EXPECT_THROW(FAdd(1e308, 1e308), EOverflow);
    EXPECT_EQ(FDiv(1e-300, 1e300), 0); // underflow passes silently
    try {
        FDiv(5, 0);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Floating point division by zero");
    }
    try {
        FDiv(0, 0);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid floating point operation");
    }
    try {
        FMul(1e200, 1e200);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Floating point overflow");
    }
}

} // namespace
