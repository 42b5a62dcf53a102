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

// The first bytes of a regular file, at most count of them (all of a
// shorter one): enough to tell what kind of file it is.
WholeFile readStart(const std::string& name, size_t count);

// Writes bytes under name through a replacement: the file appears whole or
// not at all. Returns an empty string, or what went wrong for the user:
// "cannot write: No space left on device".
std::string writeWholeFile(const std::string& name, std::span<const uint8_t> bytes);

// Where an output name would write: the existing file it leads to, or
// else its directory and its file name. Two outputs at the same place
// would be one file.
struct Place {
    bool exists = false;
    Identity file;                // when it exists
    bool directoryKnown = false;
    Identity directory;
    std::string directoryName;    // "." for a name without one
    std::string fileName;
};
Place placeOf(const std::string& name);
bool samePlace(const Place& first, const Place& second);

// Where the file-name part of a name starts, past its directory part.
size_t fileNameStart(const std::string& name);

// True when name leads to an existing file that is one of these.
bool isOneOf(const std::string& name, std::span<const Identity> files);

// The system's words for an error number of the file layer.
std::string describe(int error);

} // namespace files
