#include "im_Basic.h"

#include <algorithm>
#include <cmath>

namespace {

// V := F * 255 to the nearest integer, halves to even, limited to 0..255.
uint8_t Level(float f) {
    const double v = std::nearbyint(double(f) * 255.0);
    if (std::isnan(v)) return 0;
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

template <typename Formula> plat::TLUT8 BuildTable(Formula formula) {
    plat::TLUT8 lut{};
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = Level(formula(i));
    return lut;
}

// The table's result replaces the picture in place; no second picture is
// needed since every pixel depends on itself only.
void ApplyInPlace(plat::TBitmap32& src, const plat::TLUT8& lut) {
    plat::ApplyLUT(src, src, lut, false);
}

} // namespace

namespace im_Basic {

plat::TLUT8 ContrastTable(double c) {
    return BuildTable([c](int i) {
        float f = float(i / 255.0);
        f = float((c + 1.0) * (double(f) - 0.5) + 0.5);
        return f;
    });
}

plat::TLUT8 BrightnessTable(double b) {
    return BuildTable([b](int i) {
        float f = float(i / 255.0);
        f = float(double(f) + b);
        return f;
    });
}

plat::TLUT8 GammaTable(double g) {
    g = std::clamp(g, 0.0, 5.0);
    return BuildTable([g](int i) {
        float f = float(std::clamp(i / 255.0, 0.0, 1.0));
        f = float(std::pow(double(f), g));
        return f;
    });
}

void contrast(plat::TBitmap32& src, double contrast) {
    ApplyInPlace(src, ContrastTable(contrast));
}

void brightness(plat::TBitmap32& src, double brightness) {
    ApplyInPlace(src, BrightnessTable(brightness));
}

void gamma(plat::TBitmap32& src, double gamma) {
    ApplyInPlace(src, GammaTable(gamma));
}

} // namespace im_Basic
