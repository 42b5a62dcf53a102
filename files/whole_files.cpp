#include "whole_files.h"

#include <algorithm>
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

WholeFile readWholeFile(const std::string& name, size_t limit)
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
    // grows meanwhile is read on, and one byte past the limit tells a file
    // that is too long.
    result.bytes.resize(std::min(static_cast<size_t>(std::max<int64_t>(size, 0)), limit) + 1);
    size_t filled = 0;
    while (read) {
        int64_t delivered = 0;
        read = files::read(file, result.bytes.data() + filled, static_cast<int64_t>(result.bytes.size() - filled),
                           &delivered, &error);
        filled += read ? static_cast<size_t>(delivered) : 0;
        if (filled < result.bytes.size() || filled > limit)
            break;
        result.bytes.resize(std::min(2 * result.bytes.size(), limit + 1));
    }
    result.bytes.resize(filled);
    int closeError = 0;
    bool closed = close(file, &closeError);
    if (!read)
        return failed("cannot read", error);
    if (!closed)
        return failed("cannot read", closeError);
    result.tooLong = result.bytes.size() > limit;
    result.ok = !result.tooLong;
    if (result.tooLong)
        result.bytes.clear();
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
