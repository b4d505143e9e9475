#include "StlNumber.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr std::array<std::uint64_t, 18> Pow10 = [] {
    std::array<std::uint64_t, 18> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k)
        p[k] = p[k - 1] * 10;
    return p;
}();

constexpr std::array<std::uint64_t, 24> Pow5 = [] {
    std::array<std::uint64_t, 24> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k)
        p[k] = p[k - 1] * 5;
    return p;
}();

// m * 2^e * 10^k rounded to an integer, ties to even, as printf rounds the
// exact binary value; the result must stay below 10^18.
std::uint64_t Scaled(std::uint64_t m, int e, int k) {
    const u128 exact = u128(m) * Pow5[std::size_t(k)]; // times 2^(e + k)
    const int shift = -(e + k);
    if (shift <= 0) return std::uint64_t(exact << -shift);
    const u128 whole = exact >> shift;
    const u128 rest = exact - (whole << shift);
    const u128 half = u128(1) << (shift - 1);
    auto n = std::uint64_t(whole);
    if (rest > half || (rest == half && (n & 1))) ++n;
    return n;
}

// Eight digits of n < 10^8.
void Eight(char* out, std::uint32_t n) {
    for (int k = 7; k >= 0; --k) {
        out[k] = char('0' + n % 10);
        n /= 10;
    }
}

// The text of digits * 10^(X - 16), digits holding 17 digits, in "%g"'s way.
char* Emit(char* out, bool negative, std::uint64_t digits, int X) {
    char d[17];
    const auto high = std::uint32_t(digits / 100000000u); // nine digits
    d[0] = char('0' + high / 100000000u);
    Eight(d + 1, high % 100000000u);
    Eight(d + 9, std::uint32_t(digits % 100000000u));
    int size = 17;
    while (size > 1 && d[size - 1] == '0')
        --size;
    if (negative) *out++ = '-';
    if (X < -4 || X >= 17) {
        *out++ = d[0];
        if (size > 1) {
            *out++ = '.';
            std::memcpy(out, d + 1, std::size_t(size - 1));
            out += size - 1;
        }
        *out++ = 'e';
        *out++ = X < 0 ? '-' : '+';
        const int magnitude = X < 0 ? -X : X;
        if (magnitude >= 100) *out++ = char('0' + magnitude / 100);
        *out++ = char('0' + magnitude / 10 % 10);
        *out++ = char('0' + magnitude % 10);
    } else if (X >= 0) {
        // Zeros before the point stay.
        const int whole = X + 1;
        std::memcpy(out, d, std::size_t(whole));
        out += whole;
        if (size > whole) {
            *out++ = '.';
            std::memcpy(out, d + whole, std::size_t(size - whole));
            out += size - whole;
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int k = -1; k > X; --k)
            *out++ = '0';
        std::memcpy(out, d, std::size_t(size));
        out += size;
    }
    return out;
}

} // namespace

char* PrintStlNumber(char* out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = int((bits >> 52) & 0x7FF);
    // A short exact way for 2^-17 <= |value| < 2^53, where the scaled value
    // fits 128 bits: all coordinates and normals of a plate.
    if (biased >= 1023 - 17 && biased < 1023 + 53) {
        const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
        const int e = biased - 1075; // value = m * 2^e
        // floor(log10 |value|), or one off either way.
        int X = ((biased - 1023) * 78913) >> 18;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int k = 16 - X;
            if (k < 0 || k >= int(Pow5.size())) break;
            const std::uint64_t n = Scaled(m, e, k);
            if (n >= Pow10[17])
                ++X;
            else if (n < Pow10[16])
                --X;
            else
                return Emit(out, (bits >> 63) != 0, n, X);
        }
    }
    return std::to_chars(out, out + StlNumberMax, value, std::chars_format::general, 17).ptr;
}
