// Whole files in memory, for the tools that work on them that way (grfview,
// the importer), on the file layer and its rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "file_layer.h"

namespace files {

struct WholeFile {
    bool ok = false;
    bool tooLong = false;       // longer than the limit: nothing past it was read
    std::string error;          // what went wrong, for the user: "cannot open: ..."
    std::vector<uint8_t> bytes;
    Identity identity;          // of the file that was read
};

// Reads a regular file of at most limit bytes (limit + 1 are read at most).
WholeFile readWholeFile(const std::string& name, size_t limit);

// Writes bytes under name through a replacement: the file appears whole or
// not at all. Returns an empty string, or what went wrong for the user:
// "cannot write: No space left on device".
std::string writeWholeFile(const std::string& name, std::span<const uint8_t> bytes);

// True when name leads to an existing file that is one of these.
bool isOneOf(const std::string& name, std::span<const Identity> files);

// The system's words for an error number of the file layer.
std::string describe(int error);

} // namespace files
