// The Windows side of the platform module: the system's error numbers
// mapped to the report's reasons, and the program's own name.
#include "platform_os.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "file_layer.h"

namespace {

char programName[MAX_PATH * 4];

const char* afterLastSeparator(const char* path)
{
    const char* name = path;
    for (const char* at = path; *at; ++at)
        if (platformIsPathSeparator(*at))
            name = at + 1;
    return name;
}

} // namespace

IoError platformFailure(int number, const char*)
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

void platformStart(int* argumentCount, char*** arguments)
{
    files::start(argumentCount, arguments);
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
