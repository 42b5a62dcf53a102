// The Windows side of the platform module: the file layer's Windows side
// does the work; this maps its errors to the report's reasons and names the
// program.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "file_layer.h"

namespace {

char programName[MAX_PATH * 4];
files::Replacement output;   // static: nothing is allocated during a run

IoError describe(int number)
{
    switch (number) {
    case ERROR_FILE_NOT_FOUND:
        return {IoReason::FileNotFound, number};
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case files::NAME_TOO_LONG:
        return {IoReason::InvalidFilename, number};
    case ERROR_TOO_MANY_OPEN_FILES:
        return {IoReason::TooManyOpenFiles, number};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case files::NOT_A_REGULAR_FILE:
        return {IoReason::AccessDenied, number};
    default:
        return {IoReason::Other, number};
    }
}

bool fail(IoError* error, int number)
{
    *error = describe(number);
    return false;
}

const char* afterLastSeparator(const char* path)
{
    const char* name = path;
    for (const char* at = path; *at; ++at)
        if (platformIsPathSeparator(*at))
            name = at + 1;
    return name;
}

} // namespace

void platformStart(int* argumentCount, char*** arguments)
{
    files::start(argumentCount, arguments);
}

bool platformOpenForReading(const char* name, FileHandle* file, IoError* error)
{
    int number;
    return files::openForReading(name, file, &number) || fail(error, number);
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
    return files::beginReplacement(name, &output, &number) || fail(error, number);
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
    return files::commitReplacement(&output, &number) || fail(error, number);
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
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH
        || WideCharToMultiByte(CP_UTF8, 0, path, -1, programName, sizeof programName, nullptr, nullptr) <= 0)
        return "ombrix2grf.exe";
    return afterLastSeparator(programName);
}

void platformExit(int exitCode)
{
    ExitProcess(static_cast<UINT>(exitCode));
}
