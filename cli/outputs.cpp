#include "outputs.h"

#include <algorithm>
#include <cstring>

#include "grf.h"
#include "image_files.h"
#include "tool_cli.h"
#include "whole_files.h"

namespace cli {

namespace {

bool startsWith(const std::vector<uint8_t>& bytes, const char* prefix, size_t at = 0)
{
    size_t length = std::strlen(prefix);
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, prefix, length) == 0;
}

// Text: no NUL, and hardly a control byte other than line ends and tabs.
bool looksLikeText(const std::vector<uint8_t>& bytes)
{
    size_t control = 0;
    for (uint8_t b : bytes) {
        if (b == 0)
            return false;
        if (b < 0x20 && b != '\n' && b != '\r' && b != '\t' && b != '\f')
            ++control;
    }
    return control * 100 <= bytes.size();
}

bool isOwn(FileKind kind, const std::vector<uint8_t>& bytes)
{
    switch (kind) {
    case FileKind::Grf:
        return grf::decode(bytes).ok;
    case FileKind::Png:
        return images::isOwnPng(bytes);
    case FileKind::Bmp:
        return images::isOwnBmp(bytes);
    }
    return false;
}

bool ofKind(FileKind kind, const std::vector<uint8_t>& bytes)
{
    return kind == FileKind::Png ? startsWith(bytes, "\x89PNG") : kind == FileKind::Bmp ? startsWith(bytes, "BM") : false;
}

} // namespace

std::optional<std::pair<size_t, size_t>> clashingOutputs(const std::vector<PlannedOutput>& outputs)
{
    std::vector<files::Place> places;
    for (const PlannedOutput& output : outputs)
        places.push_back(files::placeOf(output.name));
    for (size_t i = 0; i < places.size(); ++i)
        for (size_t j = i + 1; j < places.size(); ++j)
            if (files::samePlace(places[i], places[j]))
                return std::pair{i, j};
    return std::nullopt;
}

std::string clashMessage(const PlannedOutput& first, const PlannedOutput& second)
{
    return first.role + " (" + printable(first.name) + ") and " + second.role + " (" + printable(second.name)
           + ") would be one file; nothing was written";
}

int refuseReplacing(const std::vector<PlannedOutput>& outputs, Console& console)
{
    for (const PlannedOutput& output : outputs)
        if (std::optional<std::string> refusal = replaceRefusal(output))
            return console.fileError(output.name, *refusal);
    return EXIT_OK;
}

std::string describeContent(const std::vector<uint8_t>& start)
{
    if (start.empty())
        return "an empty file";
    if (grf::decode(start).ok)
        return "a GRF picture";
    struct Signature {
        const char* bytes;
        size_t at;
        const char* what;
    };
    static const Signature signatures[] = {
        {"\x89PNG", 0, "a PNG picture"},   {"\xFF\xD8\xFF", 0, "a JPEG picture"}, {"GIF8", 0, "a GIF picture"},
        {"BM", 0, "a BMP picture"},        {"WEBP", 8, "a WebP picture"},     {"II*", 0, "a TIFF picture"},
        {"MM", 0, "a TIFF picture"},       {"ftyp", 4, "a HEIF, AVIF or video file"},
        {"%PDF", 0, "a PDF document"},     {"PK\x03\x04", 0, "a ZIP archive or office document"},
    };
    for (const Signature& s : signatures)
        if (startsWith(start, s.bytes, s.at))
            return s.what;
    return looksLikeText(start) ? "a text file" : "a file of another kind";
}

std::optional<std::string> replaceRefusal(const PlannedOutput& output)
{
    files::Identity identity;
    if (!files::identityOfName(output.name.c_str(), &identity))
        return std::nullopt;   // nothing there yet
    // Enough for a GRF file whole, and for the marks at the start of the others.
    files::WholeFile start = files::readStart(output.name, grf::LARGEST_FILE + 1);
    if (!start.ok)
        return "is there and " + start.error + ", so it is not replaced (--force replaces it)";
    if (isOwn(output.kind, start.bytes))
        return std::nullopt;
    std::string what = describeContent(start.bytes);
    return "already holds " + what + (ofKind(output.kind, start.bytes) ? " that these tools did not write" : "")
           + "; not replaced (--force replaces it)";
}

} // namespace cli
