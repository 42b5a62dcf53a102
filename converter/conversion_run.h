// The run from command line to written file, and the I/O failure report that
// ends it after any failed file or console operation.
#pragma once

#include <cstdint>

#include "platform.h"

constexpr int32_t SMALLEST_INPUT = 119;          // header and colour table: offsets 0 to 118
constexpr const char* DEFAULT_INPUT_NAME = "mcscreen.bmp";
constexpr int32_t NAME_CAPACITY = 4096;          // longest path the system opens, with its NUL

// The steps of a run, in the order the run takes them. The failure report
// shows the step at which a failure was found as eight hexadecimal digits,
// and users look these numbers up (README, manual page): a number, once
// given, keeps its meaning.
enum class RunStep : uint32_t {
    ChooseInput = 0x01,
    OpenInput = 0x02,
    TakeInputSize = 0x03,
    CheckInputSize = 0x04,
    WriteBanner = 0x05,
    WriteUsage = 0x06,
    WriteInputName = 0x07,
    ReadInput = 0x08,
    CloseInput = 0x09,
    ReadBitmap = 0x0A,
    EncodeCells = 0x0B,
    BuildGrfFile = 0x0C,
    DeriveOutputName = 0x0D,
    CreateOutput = 0x0E,
    WriteOutput = 0x0F,
    CloseOutput = 0x10,
    WriteTotal = 0x11,
    WriteWarning = 0x12,
    ReplaceOutput = 0x13,   // the rename onto the output name, between CloseOutput and WriteTotal
};

extern const char* inputName;
extern char outputName[NAME_CAPACITY + 4];

// The whole conversion; returns only after the output file has been written.
void runConversion(int argumentCount, char* const* arguments);

// The first argument that is not empty, or the default name.
const char* chooseInputName(int argumentCount, char* const* arguments);

// Derives outputName from inputName: an extension of at most three
// characters (UTF-8 characters, not bytes) of the file-name part is cut off,
// then ".grf" appended; a "." in the directory part is no extension. False
// when the result would not fit in outputName.
bool deriveOutputName();

// Console lines end with carriage return and line feed and are checked as
// soon as they are written; a line that cannot be written ends the run
// through the failure report.
void writeConsoleLine(const char* text);
void writeConsoleNumberLine(int32_t value);

// Rejects the input: writes the message line, then ends the process with
// exit code 1.
[[noreturn]] void rejectInput(const char* message);

// Writes the two-line failure report and ends the process with exit code 1,
// after removing the output's temporary file if there is one.
[[noreturn]] void reportIoFailure(IoError error);
