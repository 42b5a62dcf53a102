// The decoders of Debian's libraries, one a format, for the Linux build
// (decoding_linux.cpp chooses among them).
#pragma once

#include <algorithm>
#include <span>

#include "decoding.h"

namespace images {

// What a decoder is asked: the picture, or its stored size alone (read from
// the header, nothing decoded).
struct Reading {
    const DecodeOptions& options;
    bool headerOnly = false;
    int width = 0, height = 0;   // when headerOnly: the size, if the header was read

    ReadPicture sizeRead(Format format, int64_t w, int64_t h)
    {
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        return refused(format, "");
    }
};

// A file read from memory as the libraries ask for it, noting when they ask
// past its end.
struct FileSource {
    std::span<const uint8_t> file;
    size_t at = 0;
    bool cutShort = false;

    // The bytes read, fewer than asked at the file's end.
    size_t read(void* out, size_t length)
    {
        const size_t n = std::min(length, at < file.size() ? file.size() - at : 0);
        cutShort = cutShort || n < length;
        std::copy_n(file.data() + at, n, static_cast<uint8_t*>(out));
        at += n;
        return n;
    }
};

ReadPicture readJpeg(std::span<const uint8_t> file, Reading& reading);
ReadPicture readPng(std::span<const uint8_t> file, Reading& reading);
ReadPicture readGif(std::span<const uint8_t> file, Reading& reading);
ReadPicture readWebP(std::span<const uint8_t> file, Reading& reading);
ReadPicture readTiff(std::span<const uint8_t> file, Reading& reading);
ReadPicture readHeif(std::span<const uint8_t> file, Format format, Reading& reading);

} // namespace images
