// The platform module's files and console, the same on every system: the
// file layer does the work, with its rules, and its failures are put in the
// report's terms by the system's own file.
#include "platform_os.h"

#include "file_layer.h"

namespace {

files::Replacement output;   // static: nothing is allocated during a run

bool fail(IoError* error, int number, const char* name = nullptr)
{
    *error = platformFailure(number, name);
    return false;
}

} // namespace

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
