// The numbers of the STL file: "%.17g" in the C locale, exactly as printf
// writes them, on its short way and on the general one.
#include "StlNumber.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Ours(double value) {
    char text[StlNumberMax + 8];
    return std::string(text, PrintStlNumber(text, value));
}

// The test runs in the C locale, as VTK's writer does by default.
std::string Printf(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

TEST(StlNumber, AwkwardValuesReadAsPrintfWritesThem) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-1.0, "-1"},
        {0.25, "0.25"},
        {2.25, "2.25"},
        {double(1.246f), "1.2460000514984131"},
        {0.1, "0.10000000000000001"},
        {double(0.1f), "0.10000000149011612"},
        {1e-4, "0.0001"},
        {1e-5, "1.0000000000000001e-05"},
        {double(1e-5f), "9.9999997473787516e-06"},
        {0x1p-17, "7.62939453125e-06"},
        {0x1p53, "9007199254740992"},
        {0x1p53 - 1, "9007199254740991"},
        {1e16, "10000000000000000"},
        {1e17, "1e+17"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {double(16777216.0f), "16777216"},
        {std::nextafter(1.0, 0.0), "0.99999999999999989"},
        {std::nextafter(10.0, 0.0), "9.9999999999999982"},
        {0.099117343506935573, "0.099117343506935573"},
        {5e-324, "4.9406564584124654e-324"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {double(FLT_MAX), "3.4028234663852886e+38"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Printf(k.value), k.text) << "the table itself is wrong";
        EXPECT_EQ(Ours(k.value), k.text);
    }
}

// Every power of ten and its neighbours, where the count of digits and the
// choice of notation change.
TEST(StlNumber, AroundEveryPowerOfTen) {
    for (int k = -9; k <= 19; ++k) {
        const double p = std::pow(10.0, k);
        for (double x : {p, -p}) {
            double down = x, up = x;
            for (int step = 0; step < 64; ++step) {
                ASSERT_EQ(Ours(down), Printf(down)) << std::hexfloat << down;
                ASSERT_EQ(Ours(up), Printf(up)) << std::hexfloat << up;
                down = std::nextafter(down, 0.0);
                up = std::nextafter(up, x * 2);
            }
        }
    }
}

// Random bit patterns anywhere, and random values in the range a plate uses,
// doubles and floats; floats have few digits, so halfway cases come up.
TEST(StlNumber, RandomValuesReadAsPrintfWritesThem) {
    std::mt19937_64 random(7);
    for (int k = 0; k < 300000; ++k) {
        const std::uint64_t bits = random();
        const double any = std::bit_cast<double>(bits);
        const std::uint64_t exponent = 1023 - 18 + random() % 72;
        const double near = std::bit_cast<double>((bits & 0x800FFFFFFFFFFFFFull) | exponent << 52);
        const double single = double(std::bit_cast<float>(std::uint32_t(bits)));
        const double grid = double(float(double(random() % 100000) * 0.01));
        for (double x : {any, near, single, grid})
            ASSERT_EQ(Ours(x), Printf(x)) << std::hexfloat << x;
    }
}

} // namespace
