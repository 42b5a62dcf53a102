// The Windows side of the file layer: names and the command line converted
// between UTF-8 and the system's wide characters, Win32 handles, and console
// bytes written to the standard handles unchanged.
#include "file_layer.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace files {

const char* const TEXT_LINE_END = "\r\n";

namespace {

constexpr int WIDE_CAPACITY = 32768;          // longest Win32 path, in UTF-16 units
constexpr int ARGUMENT_CAPACITY = 4 * 32768;  // the whole command line as UTF-8
constexpr int MAX_ARGUMENTS = 16384;
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;
// What ".NAME.tmp-PID-NN" adds to NAME at most, and the longest file name
// (in UTF-16 units; counted here in UTF-8 bytes, which are never fewer).
constexpr size_t TEMPORARY_DECORATION = 1 + 5 + 10 + 3;
constexpr size_t LONGEST_FILE_NAME = 255;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD RENAME_PATIENCE_MS = 2000;

char argumentText[ARGUMENT_CAPACITY];
char* argumentList[MAX_ARGUMENTS + 1];
// Static, so that nothing is allocated; one name at a time each.
wchar_t wideName[WIDE_CAPACITY];
wchar_t wideSecond[WIDE_CAPACITY];

bool fail(int* error, int number)
{
    *error = number;
    return false;
}

bool failWithLastError(int* error)
{
    return fail(error, static_cast<int>(GetLastError()));
}

// A name that is not valid UTF-8 or too long for Win32 cannot name a file.
bool toWide(const char* name, wchar_t* wide, int* error)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, WIDE_CAPACITY) > 0
           || fail(error, NAME_TOO_LONG);
}

size_t directoryLength(const char* name)
{
    size_t length = 0;
    for (size_t i = 0; name[i]; ++i)
        if (isPathSeparator(name[i]))
            length = i + 1;
    return length;
}

// The wide command line split by the system's own rules, re-encoded as UTF-8.
void collectArguments(int* argumentCount, char*** arguments)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return;
    int used = 0;
    int kept = 0;
    for (int i = 0; i < count && kept < MAX_ARGUMENTS; ++i) {
        int room = ARGUMENT_CAPACITY - used;
        int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argumentText + used, room, nullptr, nullptr);
        if (length <= 0)
            break;
        argumentList[kept++] = argumentText + used;
        used += length;
    }
    LocalFree(wide);
    argumentList[kept] = nullptr;
    *argumentCount = kept;
    *arguments = argumentList;
}

bool identityOfHandle(HANDLE handle, Identity* identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    *identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

// An existing output must be a file on a disk that this user may write.
bool checkExistingOutput(const wchar_t* target, int* error)
{
    DWORD attributes = GetFileAttributesW(target);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || failWithLastError(error);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return fail(error, ERROR_ACCESS_DENIED);
    HANDLE probe = CreateFileW(target, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return failWithLastError(error);
    DWORD type = GetFileType(probe);
    CloseHandle(probe);
    return type == FILE_TYPE_DISK || fail(error, NOT_A_REGULAR_FILE);
}

// ".NAME.tmp-PID" beside the target, or ".tmp-PID" when that would be
// longer than a file name may be.
bool createTemporary(Replacement* replacement, int* error)
{
    const char* target = replacement->target;
    size_t directory = directoryLength(target);
    unsigned long pid = GetCurrentProcessId();
    bool shortForm = std::strlen(target + directory) + TEMPORARY_DECORATION > LONGEST_FILE_NAME;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        char suffix[16] = "";
        if (attempt > 0)
            std::snprintf(suffix, sizeof suffix, "-%d", attempt);
        int length = std::snprintf(replacement->temporary, sizeof replacement->temporary, "%.*s.%s.tmp-%lu%s",
                                   static_cast<int>(directory), target, shortForm ? "" : target + directory, pid, suffix);
        if (shortForm)   // ".tmp-PID", without the empty name's dot
            std::memmove(replacement->temporary + directory, replacement->temporary + directory + 1, std::strlen(replacement->temporary + directory));
        if (length < 0 || static_cast<size_t>(length) >= sizeof replacement->temporary)
            return fail(error, NAME_TOO_LONG);
        if (!toWide(replacement->temporary, wideSecond, error))
            return false;
        HANDLE handle = CreateFileW(wideSecond, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            replacement->file = handle;
            replacement->open = true;
            replacement->created = true;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return failWithLastError(error);
    }
    return fail(error, ERROR_FILE_EXISTS);
}

// Windows refuses to rename over a file while any process has it open:
// another run checking the same output, a virus scanner, an indexer. Such
// opens last milliseconds, so the rename is tried again for a while before
// the refusal counts.
bool renameOver(const wchar_t* from, const wchar_t* to)
{
    DWORD wait = 1;
    for (DWORD waited = 0;; waited += wait, wait = wait < 64 ? wait * 2 : wait) {
        if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING))
            return true;
        DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || waited >= RENAME_PATIENCE_MS)
            return false;
        Sleep(wait);
    }
}

} // namespace

void start(int* argumentCount, char*** arguments)
{
    collectArguments(argumentCount, arguments);
    // No message boxes from the system on a failing drive: the tools report it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool openForReading(const char* name, Handle* file, int* error)
{
    if (!toWide(name, wideName, error))
        return false;
    // A directory does not open without backup semantics: access denied.
    HANDLE handle = CreateFileW(wideName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failWithLastError(error);
    if (GetFileType(handle) != FILE_TYPE_DISK) {   // a console, a pipe or a device
        CloseHandle(handle);
        return fail(error, NOT_A_REGULAR_FILE);
    }
    *file = handle;
    return true;
}

bool sizeOf(Handle file, int64_t* size, int* error)
{
    LARGE_INTEGER value;
    if (!GetFileSizeEx(file, &value))
        return failWithLastError(error);
    *size = value.QuadPart;
    return true;
}

bool read(Handle file, uint8_t* buffer, int64_t count, int64_t* delivered, int* error)
{
    int64_t done = 0;
    while (done < count) {
        DWORD got = 0;
        DWORD ask = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
        if (!ReadFile(file, buffer + done, ask, &got, nullptr))
            return failWithLastError(error);
        if (got == 0)
            break;
        done += got;
    }
    *delivered = done;
    return true;
}

bool close(Handle file, int* error)
{
    return CloseHandle(file) || failWithLastError(error);
}

bool identityOfName(const char* name, Identity* identity)
{
    int error;
    if (!toWide(name, wideName, &error))
        return false;
    HANDLE handle = CreateFileW(wideName, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool known = identityOfHandle(handle, identity);
    CloseHandle(handle);
    return known;
}

bool identityOfFile(Handle file, Identity* identity)
{
    return identityOfHandle(file, identity);
}

bool beginReplacement(const char* name, Replacement* replacement, int* error)
{
    replacement->open = false;
    replacement->created = false;
    replacement->hasMode = false;
    size_t length = std::strlen(name);
    if (length + 1 > sizeof replacement->target)
        return fail(error, NAME_TOO_LONG);
    std::memcpy(replacement->target, name, length + 1);
    return toWide(replacement->target, wideName, error) && checkExistingOutput(wideName, error)
           && createTemporary(replacement, error);
}

bool write(Handle file, const uint8_t* bytes, int64_t count, int64_t* taken, int* error)
{
    int64_t done = 0;
    while (done < count) {
        DWORD put = 0;
        DWORD ask = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
        if (!WriteFile(file, bytes + done, ask, &put, nullptr)) {
            *error = static_cast<int>(GetLastError());
            if (done == 0)
                return false;
            break;   // bytes went in, then the medium filled up
        }
        if (put == 0) {
            *error = ERROR_DISK_FULL;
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
    bool moved = toWide(replacement->temporary, wideName, error) && toWide(replacement->target, wideSecond, error);
    if (moved && !renameOver(wideName, wideSecond))
        moved = failWithLastError(error);
    if (!moved) {
        abandonReplacement(replacement);
        return false;
    }
    replacement->created = false;
    return true;
}

void abandonReplacement(Replacement* replacement)
{
    if (replacement->open) {
        CloseHandle(replacement->file);
        replacement->open = false;
    }
    int error;
    if (replacement->created && toWide(replacement->temporary, wideName, &error))
        DeleteFileW(wideName);
    replacement->created = false;
}

bool writeStream(Stream stream, const char* bytes, size_t count, int* error)
{
    HANDLE handle = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    size_t done = 0;
    while (done < count) {
        DWORD put = 0;
        if (!WriteFile(handle, bytes + done, static_cast<DWORD>(count - done), &put, nullptr))
            return failWithLastError(error);
        if (put == 0)
            return fail(error, ERROR_WRITE_FAULT);
        done += put;
    }
    return true;
}

bool isPathSeparator(char c)
{
    return c == '/' || c == '\\' || c == ':';
}

void describe(int error, char* text, size_t capacity)
{
    if (error == NOT_A_REGULAR_FILE || error == NAME_TOO_LONG) {
        std::snprintf(text, capacity, "%s", error == NOT_A_REGULAR_FILE ? "not a regular file" : "name too long");
        return;
    }
    wchar_t words[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(error), 0, words, sizeof words / sizeof words[0], nullptr);
    // The system's sentences end with a full stop and a line end.
    while (length > 0 && (words[length - 1] == L'\r' || words[length - 1] == L'\n' || words[length - 1] == L'.'
                          || words[length - 1] == L' '))
        --length;
    int written = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(length), text,
                                                   static_cast<int>(capacity) - 1, nullptr, nullptr)
                             : 0;
    if (written <= 0)
        std::snprintf(text, capacity, "error %d", error);
    else
        text[written] = '\0';
}

} // namespace files
