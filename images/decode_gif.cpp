// GIF by giflib: the first frame, over black where it leaves the screen
// uncovered or is transparent.
#include <algorithm>
#include <gif_lib.h>
#include <memory>

#include "library_decoders.h"

namespace images {

namespace {

int readFromFile(GifFileType* gif, GifByteType* out, int length)
{
    return static_cast<int>(static_cast<FileSource*>(gif->UserData)->read(out, static_cast<size_t>(length)));
}

struct Closer {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

} // namespace

ReadPicture readGif(std::span<const uint8_t> file, Reading& reading)
{
    FileSource source{file};
    int error = 0;
    std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&source, readFromFile, &error));
    auto failed = [&] { return refused(Format::Gif, source.cutShort ? "GIF cut short" : "a broken GIF file"); };
    if (!gif)
        return failed();
    if (std::string size = sizeRefusal(gif->SWidth, gif->SHeight); !size.empty())
        return refused(Format::Gif, size);
    if (reading.headerOnly)
        return reading.sizeRead(Format::Gif, gif->SWidth, gif->SHeight);
    const size_t width = static_cast<size_t>(gif->SWidth), height = static_cast<size_t>(gif->SHeight);
    RgbPicture picture{gif->SWidth, gif->SHeight, std::vector<uint8_t>(width * height * 3)};
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return failed();
        if (record == TERMINATE_RECORD_TYPE)
            return refused(Format::Gif, "a GIF file without a picture");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return failed();
            GraphicsControlBlock control;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return failed();
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return failed();
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!colours || frame.Width < 1 || frame.Height < 1 || frame.Width > LARGEST_PICTURE_SIDE || frame.Height > LARGEST_PICTURE_SIDE)
            return refused(Format::Gif, "a broken GIF file");
        std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
        // Interlaced: rows 0, 8, 16, ...; then 4, 12, ...; then 2, 6, ...; then 1, 3, ...
        static const int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
        std::vector<int> order;
        for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass)
            for (int y = frame.Interlace ? START[pass] : 0; y < frame.Height; y += frame.Interlace ? STEP[pass] : 1)
                order.push_back(y);
        for (int y : order) {
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
                return failed();
            const long row = frame.Top + y;
            for (int x = 0; x < frame.Width; ++x) {
                const long column = frame.Left + x;
                const int index = line[static_cast<size_t>(x)];
                if (row >= static_cast<long>(height) || column >= static_cast<long>(width) || index == transparent || index >= colours->ColorCount)
                    continue;
                const GifColorType& c = colours->Colors[index];
                uint8_t* p = &picture.rgb[(static_cast<size_t>(row) * width + static_cast<size_t>(column)) * 3];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
            }
        }
        return decoded(Format::Gif, std::move(picture), 1, reading.options);
    }
}

} // namespace images
