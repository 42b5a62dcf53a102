// The POSIX side of the platform module: errno mapped to the report's
// reasons, and the program's own name.
#include "platform_os.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "file_layer.h"

namespace {

constexpr int DIRECTORY_PART_CAPACITY = 4096;

const char* invokedAs = "ombrix2grf";
char programName[256];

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

} // namespace

IoError platformFailure(int number, const char* name)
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

void platformStart(int* argumentCount, char*** arguments)
{
    if (*argumentCount > 0 && (*arguments)[0] && (*arguments)[0][0])
        invokedAs = (*arguments)[0];
    files::start(argumentCount, arguments);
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
