// The file layer shared by the tools: the one way they read their inputs and
// write their outputs, behind one small interface with a POSIX and a Windows
// side. It allocates nothing, so the converter's platform module builds on
// it as well as grfview and the importer do.
//
// The rules it keeps:
// - Inputs are regular files only. An input is opened without blocking and
//   refused at once when it is a FIFO, a device, a socket or a directory.
// - An output is written to a new temporary file in the output's own
//   directory (".NAME.tmp-PID", or ".tmp-PID" where that name would be too
//   long for the directory), and renamed onto the output name only after
//   the whole write and the close have succeeded. Until then whatever had the
//   name stays exactly as it was; on a failure the temporary file is removed
//   and nothing else ever is. An existing output must be a regular file the
//   user may write, with a write permission bit set (root is refused a
//   read-only file too); it keeps its permission bits. When the output name is a
//   symbolic link, the file it leads to is the one replaced.
//
// One error convention: an operation that fails returns false and sets
// *error to the system's error number (errno, or GetLastError() on Windows),
// or to one of the layer's own negative numbers below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace files {

#ifdef _WIN32
using Handle = void*;   // a Windows HANDLE
constexpr size_t NAME_CAPACITY = 32768;       // the longest Win32 path, in UTF-8 bytes
#else
using Handle = int;
constexpr size_t NAME_CAPACITY = 4096;        // PATH_MAX, with its NUL
#endif

// The layer's own failures.
constexpr int NOT_A_REGULAR_FILE = -1;   // a FIFO, device, socket or directory
constexpr int NAME_TOO_LONG = -2;        // a name that does not fit NAME_CAPACITY, or not UTF-8

// Called once before anything else, with main's arguments. Asks the system
// to report a write beyond the file-size limit as a failed write instead of
// ending the process, and where the system hands over its command line in
// another encoding, replaces the arguments by their UTF-8 form.
void start(int* argumentCount, char*** arguments);

// Reading: open a regular file, take its size, read, close.
bool openForReading(const char* name, Handle* file, int* error);
bool sizeOf(Handle file, int64_t* size, int* error);
// Reads up to count bytes; *delivered < count means the file ended first.
bool read(Handle file, uint8_t* buffer, int64_t count, int64_t* delivered, int* error);
bool close(Handle file, int* error);

// Which file a name or an open file is: equal identities are one file,
// whatever the spellings, hard links and symbolic links that lead to it.
struct Identity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const Identity&) const = default;
};
bool identityOfName(const char* name, Identity* identity);   // false when nothing exists there
bool identityOfFile(Handle file, Identity* identity);

// Writing an output: begin (checks and creates the temporary file), write,
// close, then commit (the rename). Abandon removes the temporary file at any
// point before the commit; after a commit, or without a begin, it does
// nothing.
struct Replacement {
    Handle file{};
    bool open = false;
    bool created = false;                 // the temporary file exists
    bool hasMode = false;                 // an existing output's permission bits and owner to keep
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
    char target[NAME_CAPACITY]{};         // the name itself, or the file a link leads to
    char temporary[NAME_CAPACITY + 32]{}; // POSIX: the name within the directory; Windows: the whole name
    Handle directory{};                   // POSIX: the target's directory, open while the replacement is
    bool hasDirectory = false;
};
bool beginReplacement(const char* name, Replacement* replacement, int* error);
// Writes count bytes; *taken < count means the medium stopped taking bytes
// after some had gone in (a full disk or the file-size limit).
bool write(Handle file, const uint8_t* bytes, int64_t count, int64_t* taken, int* error);
bool closeReplacement(Replacement* replacement, int* error);
bool commitReplacement(Replacement* replacement, int* error);
void abandonReplacement(Replacement* replacement);

// Standard output and standard error, unbuffered: the bytes have left the
// process when this returns true.
enum class Stream { Output, Error };
bool writeStream(Stream stream, const char* bytes, size_t count, int* error);

// True for a character that ends the directory part of a name: "/", and on
// Windows also "\" and ":".
bool isPathSeparator(char c);

// Line end of text written to a console: "\r\n" on Windows, "\n" elsewhere.
extern const char* const TEXT_LINE_END;

// The system's own words for an error number (or the layer's), into text.
void describe(int error, char* text, size_t capacity);

} // namespace files
