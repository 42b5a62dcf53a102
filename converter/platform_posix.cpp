#include "platform.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "file_layer.h"

namespace {

constexpr int DIRECTORY_PART_CAPACITY = 4096;

const char* invokedAs = "ombrix2grf";
char programName[256];
files::Replacement output;   // static: nothing is allocated during a run

const char* afterLastSlash(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// ENOENT means either the file or a directory on its way is missing; the
// report tells the two apart, so look at the directory part on its own.
bool directoryPartExists(const char* name)
{
    const char* slash = std::strrchr(name, '/');
    if (!slash)
        return true;   // the current directory
    size_t length = static_cast<size_t>(slash - name);
    if (length == 0)
        return true;   // the root
    if (length >= DIRECTORY_PART_CAPACITY)
        return false;
    char directory[DIRECTORY_PART_CAPACITY];
    std::memcpy(directory, name, length);
    directory[length] = '\0';
    struct stat info;
    return stat(directory, &info) == 0 && S_ISDIR(info.st_mode);
}

IoError describe(int number, const char* name)
{
    switch (number) {
    case ENOENT:
        return {name && !directoryPartExists(name) ? IoReason::InvalidFilename : IoReason::FileNotFound, number};
    case ENOTDIR:
    case files::NAME_TOO_LONG:
        return {IoReason::InvalidFilename, number};
    case EMFILE:
    case ENFILE:
        return {IoReason::TooManyOpenFiles, number};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case files::NOT_A_REGULAR_FILE:
        return {IoReason::AccessDenied, number};
    default:
        return {IoReason::Other, number};
    }
}

bool fail(IoError* error, int number, const char* name = nullptr)
{
    *error = describe(number, name);
    return false;
}

} // namespace

void platformStart(int* argumentCount, char*** arguments)
{
    if (*argumentCount > 0 && (*arguments)[0] && (*arguments)[0][0])
        invokedAs = (*arguments)[0];
    files::start(argumentCount, arguments);
}

bool platformOpenForReading(const char* name, FileHandle* file, IoError* error)
{
    int number;
    return files::openForReading(name, file, &number) || fail(error, number, name);
}

bool platformFileSize(FileHandle file, int64_t* size, IoError* error)
{
    int number;
    return files::sizeOf(file, size, &number) || fail(error, number);
}

bool platformRead(FileHandle file, uint8_t* buffer, int64_t count, int64_t* delivered, IoError* error)
{
    int number;
    return files::read(file, buffer, count, delivered, &number) || fail(error, number);
}

bool platformClose(FileHandle file, IoError* error)
{
    int number;
    return files::close(file, &number) || fail(error, number);
}

bool platformCreateOutput(const char* name, IoError* error)
{
    int number;
    return files::beginReplacement(name, &output, &number) || fail(error, number, name);
}

bool platformWriteOutput(const uint8_t* bytes, int64_t count, int64_t* taken, IoError* error)
{
    int number;
    return files::write(output.file, bytes, count, taken, &number) || fail(error, number);
}

bool platformCloseOutput(IoError* error)
{
    int number;
    return files::closeReplacement(&output, &number) || fail(error, number);
}

bool platformReplaceOutput(IoError* error)
{
    int number;
    return files::commitReplacement(&output, &number) || fail(error, number, output.target);
}

void platformDiscardOutput()
{
    files::abandonReplacement(&output);
}

bool platformWriteConsole(const char* bytes, int32_t count, IoError* error)
{
    int number;
    return files::writeStream(files::Stream::Output, bytes, static_cast<size_t>(count), &number) || fail(error, number);
}

bool platformSameFile(const char* first, const char* second)
{
    files::Identity a;
    files::Identity b;
    return files::identityOfName(first, &a) && files::identityOfName(second, &b) && a == b;
}

bool platformIsPathSeparator(char c)
{
    return files::isPathSeparator(c);
}

const char* platformProgramName()
{
    // The executable's real file name, as the system knows it; the name it
    // was started by is the fallback.
    ssize_t length = readlink("/proc/self/exe", programName, sizeof programName - 1);
    if (length > 0) {
        programName[length] = '\0';
        return afterLastSlash(programName);
    }
    return afterLastSlash(invokedAs);
}

void platformExit(int exitCode)
{
    _exit(exitCode);
}
