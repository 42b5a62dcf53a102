#include "colour_profiles.h"

#include <cmath>
#include <lcms2.h>
#include <memory>

namespace images {

namespace {

struct CloseProfile {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct DeleteTransform {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, CloseProfile>;
using Transform = std::unique_ptr<void, DeleteTransform>;

// Little CMS reports to nobody: a profile it cannot use is simply not used.
void silence()
{
    static const bool once = [] {
        cmsSetLogErrorHandler(nullptr);
        return true;
    }();
    (void)once;
}

void transformRows(cmsHTRANSFORM transform, const uint8_t* in, size_t inPixelBytes, RgbPicture& out)
{
    const size_t width = static_cast<size_t>(out.width);
    for (size_t y = 0; y < static_cast<size_t>(out.height); ++y)
        cmsDoTransform(transform, in + y * width * inPixelBytes, &out.rgb[y * width * 3], static_cast<cmsUInt32Number>(width));
}

bool throughProfile(RgbPicture& picture, cmsHPROFILE source)
{
    Profile srgb(cmsCreate_sRGBProfile());
    Transform transform(cmsCreateTransform(source, TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
    if (!transform)
        return false;
    transformRows(transform.get(), picture.rgb.data(), 3, picture);   // in place: the formats are the same
    return true;
}

} // namespace

bool profiledToSrgb(RgbPicture& picture, std::span<const uint8_t> icc)
{
    silence();
    if (icc.empty())
        return false;
    Profile source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return false;
    return throughProfile(picture, source.get());
}

RgbPicture cmykToSrgb(int width, int height, std::span<const uint8_t> cmyk, bool inverted, std::span<const uint8_t> icc)
{
    silence();
    RgbPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3)};
    if (!icc.empty()) {
        Profile source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
        if (source && cmsGetColorSpace(source.get()) == cmsSigCmykData) {
            Profile srgb(cmsCreate_sRGBProfile());
            Transform transform(cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
            if (transform) {
                transformRows(transform.get(), cmyk.data(), 4, picture);
                return picture;
            }
        }
    }
    for (size_t i = 0; i < picture.rgb.size() / 3; ++i) {
        const uint8_t* p = &cmyk[4 * i];
        auto ink = [&](int k) { return inverted ? 255 - p[k] : p[k]; };
        for (int k = 0; k < 3; ++k)
            picture.rgb[3 * i + static_cast<size_t>(k)] = static_cast<uint8_t>((255 - ink(k)) * (255 - ink(3)) / 255);
    }
    return picture;
}

void pngColourToSrgb(RgbPicture& picture, const PngColour& colour)
{
    silence();
    // sRGB's own gamma (1 / 2.2 as PNG writes it) and primaries: nothing to do.
    constexpr double SRGB_GAMMA = 1 / 2.2;
    const bool srgbGamma = !colour.gamma || std::fabs(*colour.gamma - SRGB_GAMMA) < 0.01;
    if (srgbGamma && !colour.chromaticities)
        return;
    if (colour.gamma && *colour.gamma <= 0)
        return;
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    if (colour.chromaticities) {
        const auto& c = *colour.chromaticities;
        white = {c[0], c[1], 1.0};
        primaries = {{c[2], c[3], 1.0}, {c[4], c[5], 1.0}, {c[6], c[7], 1.0}};
    }
    std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve*)> curve(
        colour.gamma ? cmsBuildGamma(nullptr, 1.0 / *colour.gamma) : nullptr, cmsFreeToneCurve);
    if (!colour.gamma) {
        // Chromaticities alone: sRGB's curve.
        cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        curve.reset(cmsBuildParametricToneCurve(nullptr, 4, parameters));
    }
    if (!curve)
        return;
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    Profile source(cmsCreateRGBProfile(&white, &primaries, curves));
    if (source)
        throughProfile(picture, source.get());
}

} // namespace images
