/*
 * An in-memory platform module: reset() hands it the input as a borrowed byte range and clears
 * what the last run left, after which the platform functions serve reads from that range and
 * gather console text and output bytes into the shared globals. Output goes first to a temporary
 * buffer and reaches outputFile only through platformReplaceOutput, so a run that discards its
 * output leaves outputFile empty. platformExit throws ProcessEnd, which the caller catches.
 */
#include "memory_platform.h"

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace memoryio {

std::string console;
std::vector<uint8_t> outputFile;
bool outputCreated;
bool outputReplaced;

namespace {

// Every opened input gets this one handle, and the functions ignore the handle they are passed.
constexpr FileHandle INPUT_HANDLE = 3;
const uint8_t* inputBytes;
std::vector<uint8_t> temporaryFile;
size_t inputSize;
size_t inputPosition;

} // namespace

// Call this before each run; the input bytes are not copied, so they must outlive the run.
void reset(const uint8_t* input, size_t size)
{
    inputBytes = input;
    inputSize = size;
    inputPosition = 0;
    console.clear();
    outputFile.clear();
    temporaryFile.clear();
    outputCreated = false;
    outputReplaced = false;
}

} // namespace memoryio

using namespace memoryio;

void platformStart(int*, char***) {}

bool platformOpenForReading(const char*, FileHandle* file, IoError*)
{
    *file = INPUT_HANDLE;
    return true;
}

bool platformFileSize(FileHandle, int64_t* size, IoError*)
{
    *size = static_cast<int64_t>(inputSize);
    return true;
}

// Delivers the smaller of count and what is left, and 0 once the input is used up; a 10-byte input
// read 8 at a time gives 8, then 2, then 0.
bool platformRead(FileHandle, uint8_t* buffer, int64_t count, int64_t* delivered, IoError*)
{
    size_t available = inputSize - inputPosition;
    size_t n = static_cast<size_t>(count) < available ? static_cast<size_t>(count) : available;
    if (n > 0)
        std::memcpy(buffer, inputBytes + inputPosition, n);
    inputPosition += n;
    *delivered = static_cast<int64_t>(n);
    return true;
}

bool platformClose(FileHandle, IoError*)
{
    return true;
}

bool platformCreateOutput(const char*, IoError*)
{
    outputCreated = true;
    temporaryFile.clear();
    return true;
}

bool platformWriteOutput(const uint8_t* bytes, int64_t count, int64_t* taken, IoError*)
{
    temporaryFile.insert(temporaryFile.end(), bytes, bytes + count);
    *taken = count;
    return true;
}

bool platformCloseOutput(IoError*)
{
    return true;
}

bool platformReplaceOutput(IoError*)
{
    // Only here does the output name receive the bytes, so discarding after creating leaves
    // outputFile as reset() left it.
    outputFile = temporaryFile;
    outputReplaced = true;
    return true;
}

void platformDiscardOutput()
{
    temporaryFile.clear();
}

bool platformWriteConsole(const char* bytes, int32_t count, IoError*)
{
    console.append(bytes, static_cast<size_t>(count));
    return true;
}

bool platformSameFile(const char*, const char*)
{
    return false;
}

bool platformIsPathSeparator(char c)
{
    return c == '/';
}

const char* platformProgramName()
{
    return "ombrix2grf";
}

void platformExit(int exitCode)
{
    // Ending the process becomes an exception, so the caller's stack unwinds instead of the
    // process exiting.
    throw ProcessEnd{exitCode};
}
