// Decoding on Windows: the system's Windows Imaging Component, with the
// codecs the system has (JPEG, PNG, GIF, TIFF, BMP; HEIF, WebP and AVIF where
// their extensions are installed), the photo's orientation from its
// metadata and its colour profile turned into sRGB; and the tools' own BMP
// and PNM readers.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <iterator>

#include "platform_decoding.h"
#include "readers.h"

namespace images {

namespace {

// A COM interface released when it goes.
template <typename T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com()
    {
        if (p_)
            p_->Release();
    }
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// COM for this thread, for the time of one decoding.
class ComApartment {
public:
    ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComApartment()
    {
        if (ok_)
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool ok_;
};

struct Source {
    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
};

std::string nameFor(Format format) { return format == Format::Unknown ? "picture" : nameOf(format); }

// Whether a file of a format that ends with a marker lacks it: PNG its IEND
// chunk, GIF its trailer byte.
bool endMissing(std::span<const uint8_t> file, Format format)
{
    static const uint8_t IEND[] = {'I', 'E', 'N', 'D'};
    if (format == Format::Png)
        return file.size() < 12 || !std::equal(std::begin(IEND), std::end(IEND), file.end() - 8);
    if (format == Format::Gif)
        return file.empty() || file.back() != 0x3B;
    return false;
}

ReadPicture notRead(std::span<const uint8_t> file, Format format, HRESULT result)
{
    // WIC says little of a file it fails on; a file without its end marker
    // was cut short, whatever it says.
    if (endMissing(file, format))
        return refused(format, nameFor(format) + " cut short");
    if (result == WINCODEC_ERR_COMPONENTNOTFOUND || result == WINCODEC_ERR_UNKNOWNIMAGEFORMAT) {
        if (format == Format::Unknown)
            return refused(format, std::string("not a picture (") + formatsRead() + ") nor a GRF file");
        return refused(format, nameFor(format) + " picture, but this system has no " + nameFor(format) + " decoder");
    }
    if (result == E_OUTOFMEMORY)
        return refused(format, "too large to decode in the memory there is");
    // WIC tells a file that ends early from a broken one only by its stream
    // running out.
    if (result == WINCODEC_ERR_STREAMREAD || result == HRESULT_FROM_WIN32(ERROR_HANDLE_EOF) || result == WINCODEC_ERR_BADIMAGE
        || result == WINCODEC_ERR_STREAMNOTAVAILABLE)
        return refused(format, nameFor(format) + " cut short");
    return refused(format, "a broken " + nameFor(format) + " file");
}

// The frame's orientation tag (1 to 8), from the photo metadata WIC knows
// for every format.
int orientationOf(IWICBitmapFrameDecode* frame)
{
    Com<IWICMetadataQueryReader> reader;
    if (FAILED(frame->GetMetadataQueryReader(reader.out())) || !reader)
        return 1;
    // The photo policy name where the system maps it, else the tag's place
    // in a JPEG's and in a TIFF's metadata.
    for (const wchar_t* name : {L"System.Photo.Orientation", L"/app1/ifd/{ushort=274}", L"/ifd/{ushort=274}"}) {
        PROPVARIANT value;
        PropVariantInit(&value);
        const bool found = SUCCEEDED(reader->GetMetadataByName(name, &value)) && value.vt == VT_UI2;
        const int orientation = found ? value.uiVal : 0;
        PropVariantClear(&value);
        if (found)
            return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return 1;
}

// The frame as seen through its colour profile in sRGB, when it has one
// that WIC can use; else the frame itself.
HRESULT inSrgb(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, Com<IWICColorTransform>& transform, IWICBitmapSource*& source)
{
    source = frame;
    UINT count = 0;
    if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0)
        return S_OK;
    Com<IWICColorContext> own, srgb;
    if (FAILED(factory->CreateColorContext(own.out())) || FAILED(factory->CreateColorContext(srgb.out())))
        return S_OK;
    IWICColorContext* contexts[1] = {own.get()};
    UINT got = 0;
    if (FAILED(frame->GetColorContexts(1, contexts, &got)) || got == 0 || FAILED(srgb->InitializeFromExifColorSpace(1)))
        return S_OK;
    if (FAILED(factory->CreateColorTransformer(transform.out())))
        return S_OK;
    if (SUCCEEDED(transform->Initialize(frame, own.get(), srgb.get(), GUID_WICPixelFormat32bppBGRA)))
        source = transform.get();
    return S_OK;
}

ReadPicture readByWic(std::span<const uint8_t> file, Format format, const DecodeOptions& options, int* width, int* height)
{
    ComApartment apartment;
    Source s;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(s.factory.out()));
    if (FAILED(result))
        return refused(format, "this system has no picture decoders (Windows Imaging Component)");
    if (file.size() > 0xFFFFFFFFu)
        return refused(format, "too large to decode");
    if (FAILED(result = s.factory->CreateStream(s.stream.out()))
        || FAILED(result = s.stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())))
        || FAILED(result = s.factory->CreateDecoderFromStream(s.stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, s.decoder.out()))
        || FAILED(result = s.decoder->GetFrame(0, s.frame.out())))
        return notRead(file, format, result);
    UINT w = 0, h = 0;
    if (FAILED(result = s.frame->GetSize(&w, &h)))
        return notRead(file, format, result);
    if (std::string size = sizeRefusal(w, h); !size.empty())
        return refused(format, size);
    if (width) {   // the size alone
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
        return refused(format, "");
    }
    // Where WIC finds no orientation in a JPEG, its EXIF block read here.
    int orientation = orientationOf(s.frame.get());
    if (orientation == 1 && format == Format::Jpeg)
        orientation = exifOrientation(jpegExif(file));
    Com<IWICColorTransform> transform;
    IWICBitmapSource* source = nullptr;
    inSrgb(s.factory.get(), s.frame.get(), transform, source);
    // Premultiplied BGRA: laid over black, a pixel's colour as it is.
    Com<IWICFormatConverter> converter;
    if (FAILED(result = s.factory->CreateFormatConverter(converter.out()))
        || FAILED(result = converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                                 WICBitmapPaletteTypeCustom)))
        return notRead(file, format, result);
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    if (FAILED(result = converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data())))
        return notRead(file, format, result);
    RgbPicture picture{static_cast<int>(w), static_cast<int>(h), std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    for (size_t i = 0; i < picture.rgb.size() / 3; ++i) {
        picture.rgb[3 * i] = bgra[4 * i + 2];
        picture.rgb[3 * i + 1] = bgra[4 * i + 1];
        picture.rgb[3 * i + 2] = bgra[4 * i];
    }
    return decoded(format, std::move(picture), orientation, options);
}

} // namespace

ReadPicture platformDecode(std::span<const uint8_t> file, Format format, const DecodeOptions& options)
{
    // WIC's JPEG decoder fills the part of a cut-short JPEG it lacks with grey.
    if (format == Format::Jpeg && !jpegEnds(file))
        return refused(format, "JPEG cut short");
    return readByWic(file, format, options, nullptr, nullptr);
}

bool platformSize(std::span<const uint8_t> file, Format format, int& width, int& height)
{
    int w = 0, h = 0;
    readByWic(file, format, {}, &w, &h);
    if (w < 1 || h < 1)
        return false;
    width = w;
    height = h;
    return true;
}

const char* formatsRead()
{
    return "PNG, JPEG, GIF, BMP, PNM, TIFF; HEIC, WebP and AVIF where Windows has their codecs";
}

} // namespace images
