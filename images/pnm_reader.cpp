// PNM, the Netpbm formats: a magic "P1" to "P7", a header of numbers in
// text (white space and # comments between them), then the samples.
//
//   P1 / P4  bitmap, plain (digits) / raw (8 pixels a byte, rows padded); 1 is black
//   P2 / P5  grey, plain / raw           width height maximum
//   P3 / P6  RGB, plain / raw            width height maximum
//   P7       PAM: lines WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE, then ENDHDR;
//            depth 1 to 4 (grey, grey and alpha, RGB, RGB and alpha)
//
// Raw samples are one byte up to a maximum of 255, else two, high byte
// first; each is scaled from 0..maximum to 0..255.
#include "readers.h"

#include <cctype>
#include <cstring>

namespace images {

namespace {

// Any header number reaching this cap is refused, so value * 10 + digit always stays well inside
// int64_t.
constexpr int64_t NUMBER_CAP = 1'000'000'000;   // far beyond any size taken, short of overflow
constexpr int64_t LARGEST_MAXIMUM = 65535;

// The header as read; samplesAt is the offset of the first sample. The maximum starts at 1 because
// bitmaps store none, so they pass the range check and scale 0..1 to 0..255.
struct Header {
    char kind = 0;           // '1' to '7'
    int64_t width = 0, height = 0, maximum = 1;
    int depth = 0;           // samples a pixel
    size_t samplesAt = 0;
};

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next number of a header, past white space and comments.
bool number(std::span<const uint8_t> f, size_t& at, int64_t& value)
{
    // A comment runs to its line end; the line end itself is then skipped as white space on the
    // next turn.
    while (at < f.size() && (isSpace(f[at]) || f[at] == '#'))
        if (f[at] == '#')
            while (at < f.size() && f[at] != '\n' && f[at] != '\r')
                ++at;
        else
            ++at;
    // Only digits are taken: no sign. For example "  # note\n640 " gives 640, with at left on the
    // space after it.
    if (at == f.size() || !std::isdigit(f[at]))
        return false;
    value = 0;
    for (; at < f.size() && std::isdigit(f[at]); ++at)
        if ((value = value * 10 + (f[at] - '0')) >= NUMBER_CAP)
            return false;
    return true;
}

bool pamHeader(std::span<const uint8_t> f, Header& h, std::string& why)
{
    // Just past the magic "P7".
    size_t at = 2;
    std::string tuple;
    for (;;) {
        // One line: a word and its value.
        while (at < f.size() && isSpace(f[at]))
            ++at;
        const size_t start = at;
        while (at < f.size() && f[at] != '\n')
            ++at;
        // A last line with no '\n' means the header ends before ENDHDR.
        if (at == f.size()) {
            why = "PAM cut short";
            return false;
        }
        const std::string line(reinterpret_cast<const char*>(f.data() + start), at - start);
        ++at;
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("ENDHDR", 0) == 0)
            break;
        // The word is the text up to the first space or tab, and the value is the rest after the
        // blanks that follow; a line with no blank gives an empty value.
        const size_t space = line.find_first_of(" \t");
        const size_t valueAt = space == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", space);
        const std::string word = line.substr(0, space), value = valueAt == std::string::npos ? "" : line.substr(valueAt);
        // Takes the value's leading digits and ignores anything after them; fails on no digit or
        // on reaching the cap.
        auto numberOf = [&](int64_t& out) {
            size_t k = 0;
            out = 0;
            for (; k < value.size() && std::isdigit(static_cast<unsigned char>(value[k])); ++k)
                if ((out = out * 10 + (value[k] - '0')) >= NUMBER_CAP)
                    return false;
            return k > 0;
        };
        int64_t n = 0;
        // An unknown word, or a numeric word whose value has no digits, refuses the whole header;
        // a repeated word keeps its last value.
        if (word == "WIDTH" && numberOf(n))
            h.width = n;
        else if (word == "HEIGHT" && numberOf(n))
            h.height = n;
        else if (word == "DEPTH" && numberOf(n))
            h.depth = static_cast<int>(std::min<int64_t>(n, 100));
        else if (word == "MAXVAL" && numberOf(n))
            h.maximum = n;
        else if (word == "TUPLTYPE")
            tuple = value;
        else {
            why = "a broken PAM header";
            return false;
        }
    }
    if (h.depth < 1 || h.depth > 4) {
        why = "a PAM of depth " + std::to_string(h.depth) + ", which is not supported";
        return false;
    }
    h.samplesAt = at;
    return true;
}

bool readHeader(std::span<const uint8_t> f, Header& h, std::string& why)
{
    // f[1] is read unchecked: pnmSize calls this only after formatOf has named the file PNM.
    h.kind = static_cast<char>(f[1]);
    if (h.kind == '7') {
        if (!pamHeader(f, h, why))
            return false;
    } else {
        const bool bitmap = h.kind == '1' || h.kind == '4';
        size_t at = 2;
        // Bitmaps (P1, P4) carry no maximum, so h.maximum stays 1.
        if (!number(f, at, h.width) || !number(f, at, h.height) || (!bitmap && !number(f, at, h.maximum))) {
            why = at >= f.size() ? "PNM cut short" : "a broken PNM header";
            return false;
        }
        // A raw format needs one white-space byte after its last header number.
        if (h.kind >= '4' && (at == f.size() || !isSpace(f[at]))) {
            why = at >= f.size() ? "PNM cut short" : "a broken PNM header";
            return false;
        }
        // For example "P5 2 2 255\n" leaves at on the '\n' at offset 10, so the samples start at
        // 11.
        h.samplesAt = at + (h.kind >= '4' ? 1 : 0);   // raw: one white-space byte, then the samples
        h.depth = h.kind == '3' || h.kind == '6' ? 3 : 1;
    }
    // Checked for every kind, PAM's MAXVAL included.
    if (h.maximum < 1 || h.maximum > LARGEST_MAXIMUM) {
        why = "a broken PNM header (maximum sample value " + std::to_string(h.maximum) + ")";
        return false;
    }
    // An empty string from sizeRefusal means the size is taken; anything else is the reason it is
    // not.
    if (std::string size = sizeRefusal(h.width, h.height); !size.empty()) {
        why = size;
        return false;
    }
    return true;
}

} // namespace

bool pnmSize(std::span<const uint8_t> file, int& width, int& height)
{
    Header h;
    std::string why;
    if (formatOf(file) != Format::Pnm || !readHeader(file, h, why))
        return false;
    width = static_cast<int>(h.width);
    height = static_cast<int>(h.height);
    return true;
}

ReadPicture readPnm(std::span<const uint8_t> f, const DecodeOptions& options)
{
    Header h;
    std::string why;
    if (!readHeader(f, h, why))
        return refused(Format::Pnm, why);
    const size_t width = static_cast<size_t>(h.width), height = static_cast<size_t>(h.height), count = width * height;
    const bool bitmap = h.kind == '1' || h.kind == '4';
    // Only '1' to '3' are text; '7', PAM, is raw.
    const bool plain = h.kind <= '3';
    const uint32_t maximum = static_cast<uint32_t>(h.maximum);
    const size_t sampleBytes = maximum > 255 ? 2 : 1;
    const size_t depth = static_cast<size_t>(h.depth);
    if (!plain) {
        // Raw samples are checked to be all present up front, which lets next index them without
        // bounds checks. P4 rows are whole bytes: a width of 10 takes 2 bytes a row. Text samples
        // cannot be counted ahead, so next sets cut instead.
        const size_t need = h.kind == '4' ? (width + 7) / 8 * height : count * depth * sampleBytes;
        if (f.size() - h.samplesAt < need)
            return refused(Format::Pnm, "PNM cut short");
    }
    RgbPicture picture{static_cast<int>(width), static_cast<int>(height), {}};
    picture.rgb.resize(count * 3);
    size_t at = h.samplesAt;
    bool cut = false;
    // The next sample, 0..maximum (a bitmap's 1, black, as 0).
    auto next = [&](size_t x) -> uint32_t {
        if (h.kind == '1') {
            while (at < f.size() && (isSpace(f[at]) || f[at] == '#'))
                if (f[at] == '#')
                    while (at < f.size() && f[at] != '\n')
                        ++at;
                else
                    ++at;
            if (at == f.size() || (f[at] != '0' && f[at] != '1')) {
                cut = true;
                return 0;
            }
            // P1 digits are read one character at a time, so "0101" with no spaces gives four
            // pixels; white comes back as 1 and black as 0.
            return f[at++] == '1' ? 0 : 1;
        }
        if (h.kind == '4') {
            // Bits go high first: pixel x is bit 7 - x % 8 of byte x / 8 from the row's start,
            // where at stays until the row's last pixel.
            const uint32_t bit = (f[at + x / 8] >> (7 - x % 8)) & 1;
            if (x + 1 == width)
                at += (width + 7) / 8;
            return bit ? 0 : 1;
        }
        if (plain) {
            int64_t value = 0;
            if (!number(f, at, value)) {
                cut = true;
                return 0;
            }
            // Text values above the maximum are clamped to it.
            return static_cast<uint32_t>(std::min<int64_t>(value, h.maximum));
        }
        uint32_t value = sampleBytes == 2 ? static_cast<uint32_t>(f[at]) << 8 | f[at + 1] : f[at];
        at += sampleBytes;
        return std::min(value, maximum);
    };
    // Rounds to the nearest: with maximum 65535 and v 32768, (8355840 + 32767) / 65535 = 128.
    auto scaled = [&](uint32_t v) { return static_cast<uint8_t>((v * 255 + maximum / 2) / maximum); };
    // Stops at the first missing or bad text sample; the picture is then refused rather than
    // returned in part.
    for (size_t i = 0; i < count && !cut; ++i) {
        const size_t x = i % width;
        uint32_t s[4] = {};
        for (size_t k = 0; k < depth; ++k)
            s[k] = next(x);
        uint8_t* p = &picture.rgb[3 * i];
        if (bitmap) {
            // next has already made black 0, so any nonzero sample is white.
            p[0] = p[1] = p[2] = s[0] ? 255 : 0;
        } else if (depth <= 2) {
            // With depth 2 or 4 the last sample is alpha, passed to overBlack with the maximum it
            // is measured against.
            p[0] = p[1] = p[2] = depth == 2 ? overBlack(scaled(s[0]), s[1], maximum) : scaled(s[0]);
        } else {
            for (size_t k = 0; k < 3; ++k)
                p[k] = depth == 4 ? overBlack(scaled(s[k]), s[3], maximum) : scaled(s[k]);
        }
    }
    if (cut)
        return refused(Format::Pnm, "PNM cut short");
    return decoded(Format::Pnm, std::move(picture), 1, options);
}

} // namespace images
