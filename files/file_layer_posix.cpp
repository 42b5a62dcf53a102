// The POSIX side of the file layer.
#include "file_layer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

const char* const TEXT_LINE_END = "\n";

namespace {

constexpr int MAX_LINK_HOPS = 40;          // as the kernel's own limit
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;
// What ".NAME.tmp-PID-NN" adds to NAME, at most (a process number has at
// most 10 digits).
constexpr size_t TEMPORARY_DECORATION = 1 + 5 + 10 + 3;
constexpr size_t TEMPORARY_NAME_FALLBACK_LIMIT = 255;

bool fail(int* error, int number)
{
    *error = number;
    return false;
}

int openRetrying(const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Length of the directory part of a name, its last slash included.
size_t directoryLength(const char* name)
{
    size_t length = 0;
    for (size_t i = 0; name[i]; ++i)
        if (isPathSeparator(name[i]))
            length = i + 1;
    return length;
}

bool copyName(char* into, size_t capacity, const char* head, size_t headLength, const char* tail, int* error)
{
    size_t tailLength = std::strlen(tail);
    if (headLength + tailLength + 1 > capacity)
        return fail(error, NAME_TOO_LONG);
    std::memmove(into, head, headLength);
    std::memcpy(into + headLength, tail, tailLength + 1);
    return true;
}

// The name of the file that name leads to through its symbolic links, so
// that the link stays and the file it points to is the one replaced.
bool followLinks(const char* name, char* target, int* error)
{
    if (!copyName(target, NAME_CAPACITY, "", 0, name, error))
        return false;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        char link[NAME_CAPACITY];
        ssize_t length = readlink(target, link, sizeof link - 1);
        if (length < 0)
            // Not a link, or nothing there yet: the name itself is the target.
            return errno == EINVAL || errno == ENOENT ? true : fail(error, errno);
        if (static_cast<size_t>(length) >= sizeof link - 1)
            return fail(error, NAME_TOO_LONG);
        link[length] = '\0';
        size_t keep = link[0] == '/' ? 0 : directoryLength(target);
        if (!copyName(target, NAME_CAPACITY, target, keep, link, error))
            return false;
    }
    return fail(error, ELOOP);
}

// An existing output must be a regular file this user may write. Read-only
// is told by the mode bits too: root passes every access check, but a file
// without a write bit was made read-only by someone, for a reason, and a
// rename in a writable directory would replace it all the same.
bool checkExistingOutput(Replacement* replacement, int* error)
{
    struct stat info;
    if (stat(replacement->target, &info) != 0)
        return errno == ENOENT ? true : fail(error, errno);
    if (S_ISDIR(info.st_mode))
        return fail(error, EISDIR);
    if (!S_ISREG(info.st_mode))
        return fail(error, NOT_A_REGULAR_FILE);
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return fail(error, EACCES);
    if (access(replacement->target, W_OK) != 0)
        return fail(error, errno);
    replacement->hasMode = true;
    replacement->mode = info.st_mode & 07777;
    replacement->owner = info.st_uid;
    replacement->group = info.st_gid;
    return true;
}

// The directory that holds the target, opened so that the temporary file
// is named relative to it: a target whose whole path is near the system's
// limit still gets a temporary file beside it.
bool openDirectory(Replacement* replacement, int* error)
{
    const char* target = replacement->target;
    size_t length = directoryLength(target);
    char directory[NAME_CAPACITY];
    if (length == 0)
        std::memcpy(directory, ".", 2);
    else if (!copyName(directory, sizeof directory, target, length, "", error))
        return false;
    int fd = openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);
    replacement->directory = fd;
    replacement->hasDirectory = true;
    return true;
}

// ".NAME.tmp-PID" beside the target, so that a leftover of a killed run
// says whose it was; ".tmp-PID" when that would be longer than the
// directory takes a name. A leftover of a killed run with the same process
// number is never reused.
bool createTemporary(Replacement* replacement, int* error)
{
    const char* base = replacement->target + directoryLength(replacement->target);
    long longest = fpathconf(replacement->directory, _PC_NAME_MAX);
    size_t limit = longest > 0 ? static_cast<size_t>(longest) : TEMPORARY_NAME_FALLBACK_LIMIT;
    long pid = static_cast<long>(getpid());
    bool shortForm = std::strlen(base) + TEMPORARY_DECORATION > limit;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        char suffix[16] = "";
        if (attempt > 0)
            std::snprintf(suffix, sizeof suffix, "-%d", attempt);
        int length = shortForm ? std::snprintf(replacement->temporary, sizeof replacement->temporary, ".tmp-%ld%s", pid, suffix)
                               : std::snprintf(replacement->temporary, sizeof replacement->temporary, ".%s.tmp-%ld%s", base, pid, suffix);
        if (length < 0 || static_cast<size_t>(length) >= sizeof replacement->temporary)
            return fail(error, NAME_TOO_LONG);
        int fd;
        do
            fd = openat(replacement->directory, replacement->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            replacement->file = fd;
            replacement->open = true;
            replacement->created = true;
            return true;
        }
        if (errno == ENAMETOOLONG && !shortForm) {
            shortForm = true;   // the directory's own limit is lower than it said
            --attempt;
            continue;
        }
        if (errno != EEXIST)
            return fail(error, errno);
    }
    return fail(error, EEXIST);
}

void closeDirectory(Replacement* replacement)
{
    if (replacement->hasDirectory) {
        ::close(replacement->directory);
        replacement->hasDirectory = false;
    }
}

} // namespace

void start(int*, char***)
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool openForReading(const char* name, Handle* file, int* error)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    int fd = openRetrying(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);
    struct stat info;
    int refusal = fstat(fd, &info) != 0 ? errno
                  : S_ISDIR(info.st_mode) ? EISDIR
                  : !S_ISREG(info.st_mode) ? NOT_A_REGULAR_FILE
                                           : 0;
    if (refusal != 0) {
        ::close(fd);
        return fail(error, refusal);
    }
    *file = fd;
    return true;
}

bool sizeOf(Handle file, int64_t* size, int* error)
{
    struct stat info;
    if (fstat(file, &info) != 0)
        return fail(error, errno);
    *size = static_cast<int64_t>(info.st_size);
    return true;
}

bool read(Handle file, uint8_t* buffer, int64_t count, int64_t* delivered, int* error)
{
    int64_t done = 0;
    while (done < count) {
        ssize_t got = ::read(file, buffer + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(error, errno);
        if (got == 0)
            break;
        done += got;
    }
    *delivered = done;
    return true;
}

bool close(Handle file, int* error)
{
    // A close interrupted on Linux has still released the descriptor, so it
    // is not repeated.
    if (::close(file) != 0 && errno != EINTR)
        return fail(error, errno);
    return true;
}

bool identityOfName(const char* name, Identity* identity)
{
    struct stat info;
    if (stat(name, &info) != 0)
        return false;
    *identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

bool identityOfFile(Handle file, Identity* identity)
{
    struct stat info;
    if (fstat(file, &info) != 0)
        return false;
    *identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

bool beginReplacement(const char* name, Replacement* replacement, int* error)
{
    replacement->open = false;
    replacement->created = false;
    replacement->hasMode = false;
    replacement->hasDirectory = false;
    if (!followLinks(name, replacement->target, error) || !checkExistingOutput(replacement, error)
        || !openDirectory(replacement, error))
        return false;
    if (!createTemporary(replacement, error)) {
        closeDirectory(replacement);
        return false;
    }
    if (replacement->hasMode) {
        // Root replacing another user's file gives it back to that user; for
        // anyone else the file is theirs already, or this fails harmlessly.
        (void)!fchown(replacement->file, replacement->owner, replacement->group);
        if (fchmod(replacement->file, static_cast<mode_t>(replacement->mode)) != 0) {
            int number = errno;
            abandonReplacement(replacement);
            return fail(error, number);
        }
    }
    return true;
}

bool write(Handle file, const uint8_t* bytes, int64_t count, int64_t* taken, int* error)
{
    int64_t done = 0;
    while (done < count) {
        ssize_t put = ::write(file, bytes + done, static_cast<size_t>(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // Nothing taken at all is the system's own failure; once bytes
            // have gone in, the medium has filled up (disk or file-size limit).
            *error = put < 0 ? errno : ENOSPC;
            if (done == 0 && put < 0)
                return false;
            break;
        }
        done += put;
    }
    *taken = done;
    return true;
}

bool closeReplacement(Replacement* replacement, int* error)
{
    replacement->open = false;
    return close(replacement->file, error);
}

bool commitReplacement(Replacement* replacement, int* error)
{
    const char* base = replacement->target + directoryLength(replacement->target);
    if (renameat(replacement->directory, replacement->temporary, replacement->directory, base) != 0) {
        int number = errno;
        abandonReplacement(replacement);
        return fail(error, number);
    }
    replacement->created = false;
    closeDirectory(replacement);
    return true;
}

void abandonReplacement(Replacement* replacement)
{
    if (replacement->open) {
        ::close(replacement->file);
        replacement->open = false;
    }
    if (replacement->created) {
        unlinkat(replacement->directory, replacement->temporary, 0);
        replacement->created = false;
    }
    closeDirectory(replacement);
}

bool writeStream(Stream stream, const char* bytes, size_t count, int* error)
{
    int fd = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return fail(error, errno);
        if (put == 0)
            return fail(error, EIO);
        done += static_cast<size_t>(put);
    }
    return true;
}

bool isPathSeparator(char c)
{
    return c == '/';
}

void describe(int error, char* text, size_t capacity)
{
    const char* words = error == NOT_A_REGULAR_FILE ? "not a regular file"
                        : error == NAME_TOO_LONG    ? "name too long"
                                                    : std::strerror(error);
    std::snprintf(text, capacity, "%s", words);
}

} // namespace files
