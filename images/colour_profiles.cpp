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

// A transform from the profile to sRGB; none when Little CMS cannot make one.
Transform toSrgbFrom(cmsHPROFILE source)
{
    Profile srgb(cmsCreate_sRGBProfile());
    return Transform(cmsCreateTransform(source, TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
}

} // namespace

void ToSrgb::Delete::operator()(void* transform) const
{
    cmsDeleteTransform(transform);
}

void ToSrgb::apply(uint8_t* rgb, size_t pixels) const
{
    if (transform_)
        cmsDoTransform(transform_.get(), rgb, rgb, static_cast<cmsUInt32Number>(pixels));   // in place: the formats are the same
}

ToSrgb ToSrgb::fromIcc(std::span<const uint8_t> icc)
{
    silence();
    ToSrgb result;
    if (icc.empty())
        return result;
    Profile source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (source && cmsGetColorSpace(source.get()) == cmsSigRgbData)
        result.transform_.reset(toSrgbFrom(source.get()).release());
    return result;
}

bool profiledToSrgb(RgbPicture& picture, std::span<const uint8_t> icc)
{
    const ToSrgb toSrgb = ToSrgb::fromIcc(icc);
    for (int y = 0; y < picture.height; ++y)
        toSrgb.apply(&picture.rgb[static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3], static_cast<size_t>(picture.width));
    return toSrgb.converts();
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

ToSrgb ToSrgb::fromPngColour(const PngColour& colour)
{
    silence();
    ToSrgb result;
    // sRGB's own gamma (1 / 2.2 as PNG writes it) and primaries: nothing to do.
    constexpr double SRGB_GAMMA = 1 / 2.2;
    const bool srgbGamma = !colour.gamma || std::fabs(*colour.gamma - SRGB_GAMMA) < 0.01;
    if (srgbGamma && !colour.chromaticities)
        return result;
    if (colour.gamma && *colour.gamma <= 0)
        return result;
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
        return result;
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    Profile source(cmsCreateRGBProfile(&white, &primaries, curves));
    if (source)
        result.transform_.reset(toSrgbFrom(source.get()).release());
    return result;
}

void pngColourToSrgb(RgbPicture& picture, const PngColour& colour)
{
    const ToSrgb toSrgb = ToSrgb::fromPngColour(colour);
    for (int y = 0; y < picture.height; ++y)
        toSrgb.apply(&picture.rgb[static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 3], static_cast<size_t>(picture.width));
}

} // namespace images
