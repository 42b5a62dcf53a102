#include "whole_files.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>
#include <memory>

namespace files {

namespace {

WholeFile failed(const char* what, int error)
{
    WholeFile result;
    result.error = std::string(what) + ": " + describe(error);
    return result;
}

} // namespace

WholeFile readStart(const std::string& name, size_t count)
{
    Handle file;
    int error = 0;
    if (!openForReading(name.c_str(), &file, &error))
        return failed("cannot open", error);
    WholeFile result;
    int64_t size = 0;
    bool read = sizeOf(file, &size, &error);
    identityOfFile(file, &result.identity);   // cannot fail once the size was taken
    // The size the system gives sets the first allocation only: a file that
    // grows meanwhile is read on, up to count.
    result.bytes.resize(std::min(static_cast<size_t>(std::max<int64_t>(size, 0)) + 1, count));
    size_t filled = 0;
    while (read) {
        int64_t delivered = 0;
        read = files::read(file, result.bytes.data() + filled, static_cast<int64_t>(result.bytes.size() - filled),
                           &delivered, &error);
        filled += read ? static_cast<size_t>(delivered) : 0;
        if (filled < result.bytes.size() || filled == count)
            break;
        result.bytes.resize(std::min(2 * result.bytes.size(), count));
    }
    result.bytes.resize(filled);
    int closeError = 0;
    bool closed = close(file, &closeError);
    if (!read)
        return failed("cannot read", error);
    if (!closed)
        return failed("cannot read", closeError);
    result.ok = true;
    return result;
}

WholeFile readWholeFile(const std::string& name, size_t limit)
{
    // One byte past the limit tells a file that is too long.
    WholeFile result = readStart(name, limit + 1);
    result.tooLong = result.ok && result.bytes.size() > limit;
    if (result.tooLong) {
        result.ok = false;
        result.bytes.clear();
    }
    return result;
}

std::string writeWholeFile(const std::string& name, std::span<const uint8_t> bytes)
{
    // On the heap: the replacement holds two names of the system's longest path.
    auto replacement = std::make_unique<Replacement>();
    int error = 0;
    if (!beginReplacement(name.c_str(), replacement.get(), &error))
        return "cannot write: " + describe(error);
    int64_t taken = 0;
    bool written = write(replacement->file, bytes.data(), static_cast<int64_t>(bytes.size()), &taken, &error)
                   && taken == static_cast<int64_t>(bytes.size());
    if (!written || !closeReplacement(replacement.get(), &error) || !commitReplacement(replacement.get(), &error)) {
        abandonReplacement(replacement.get());
        return "cannot write: " + describe(error);
    }
    return "";
}

namespace {

// A name's directory part ("." for none) and its file name.
std::pair<std::string, std::string> splitName(const std::string& name)
{
    size_t fileName = fileNameStart(name);
    return {fileName == 0 ? std::string(".") : name.substr(0, fileName), name.substr(fileName)};
}

bool sameFileName(const std::string& first, const std::string& second)
{
#ifdef _WIN32
    // Windows' file names are the same whatever the case of their letters.
    return std::equal(first.begin(), first.end(), second.begin(), second.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
#else
    return first == second;
#endif
}

} // namespace

Place placeOf(const std::string& name)
{
    Place place;
    place.exists = identityOfName(name.c_str(), &place.file);
    std::tie(place.directoryName, place.fileName) = splitName(name);
    place.directoryKnown = identityOfName(place.directoryName.c_str(), &place.directory);
    return place;
}

bool samePlace(const Place& first, const Place& second)
{
    if (first.exists || second.exists)
        return first.exists && second.exists && first.file == second.file;
    if (!sameFileName(first.fileName, second.fileName))
        return false;
    return first.directoryKnown && second.directoryKnown ? first.directory == second.directory
                                                         : first.directoryName == second.directoryName;
}

size_t fileNameStart(const std::string& name)
{
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (isPathSeparator(name[i]))
            start = i + 1;
    return start;
}

bool isOneOf(const std::string& name, std::span<const Identity> identities)
{
    Identity identity;
    return identityOfName(name.c_str(), &identity)
           && std::find(identities.begin(), identities.end(), identity) != identities.end();
}

std::string describe(int error)
{
    char text[512];
    describe(error, text, sizeof text);
    return text;
}

} // namespace files
