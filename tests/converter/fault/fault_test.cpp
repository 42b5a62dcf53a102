// Every checked operation of a run made to fail, one at a time: the
// converter's own objects, linked with the libc calls of its platform module
// wrapped, fail the N-th call of one kind.
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

#include "../converter_cli.h"

namespace fs = std::filesystem;
using cli::line;
using cli::opening;
using cli::report;

namespace {

enum class Before {
    Nothing,         // the failure comes before any line
    Banner,
    Usage,
    Opening,         // banner, usage line, input name
    LineCount,
    Total,
};

struct Case {
    const char* operation;
    const char* call;
    int nth;
    int error;              // 0 with a short transfer
    Before linesBefore;
    RunStep step;           // the step shown in the report
    const char* message;
};

// The run makes these calls in order: open input (1), fstat regular-file
// check (1), fstat size (2), write banner (1), usage (2), input name (3),
// read (1), close input (1), write line count (4), open the output's
// directory (2) and the temporary file in it (3), write output (5), close
// output (2), rename it onto the output name (1), write total (6), write
// warning (7).
const Case CASES[] = {
    {"input open", "open", 1, ENOENT, Before::Nothing, RunStep::OpenInput, "File not found"},
    {"input open", "open", 1, EACCES, Before::Nothing, RunStep::OpenInput, "File access denied"},
    {"input open", "open", 1, EMFILE, Before::Nothing, RunStep::OpenInput, "Too many open files"},
    {"input open", "open", 1, EIO, Before::Nothing, RunStep::OpenInput, "I/O error 5"},
    {"input open, directory check", "fstat", 1, EIO, Before::Nothing, RunStep::OpenInput, "I/O error 5"},
    {"input size", "fstat", 2, EIO, Before::Nothing, RunStep::TakeInputSize, "I/O error 5"},
    {"input size", "fstat", 2, EACCES, Before::Nothing, RunStep::TakeInputSize, "File access denied"},
    {"banner", "write", 1, EIO, Before::Nothing, RunStep::WriteBanner, "I/O error 5"},
    {"usage line", "write", 2, ENOSPC, Before::Banner, RunStep::WriteUsage, "I/O error 28"},
    {"input name line", "write", 3, EACCES, Before::Usage, RunStep::WriteInputName, "File access denied"},
    {"input read", "read", 1, EIO, Before::Opening, RunStep::ReadInput, "I/O error 5"},
    {"input read", "read", 1, EMFILE, Before::Opening, RunStep::ReadInput, "Too many open files"},
    {"input read", "read", 1, 0, Before::Opening, RunStep::ReadInput, "Read beyond end of file"},
    {"input close", "close", 1, EIO, Before::Opening, RunStep::CloseInput, "I/O error 5"},
    {"line count line", "write", 4, EIO, Before::Opening, RunStep::ReadBitmap, "I/O error 5"},
    {"output directory", "open", 2, EACCES, Before::LineCount, RunStep::CreateOutput, "File access denied"},
    {"output directory", "open", 2, EMFILE, Before::LineCount, RunStep::CreateOutput, "Too many open files"},
    {"output create", "open", 3, EACCES, Before::LineCount, RunStep::CreateOutput, "File access denied"},
    {"output create", "open", 3, ENOSPC, Before::LineCount, RunStep::CreateOutput, "I/O error 28"},
    {"output create", "open", 3, ENOENT, Before::LineCount, RunStep::CreateOutput, "File not found"},
    {"output create", "open", 3, EMFILE, Before::LineCount, RunStep::CreateOutput, "Too many open files"},
    {"output create", "open", 3, EIO, Before::LineCount, RunStep::CreateOutput, "I/O error 5"},
    {"output write", "write", 5, EIO, Before::LineCount, RunStep::WriteOutput, "I/O error 5"},
    {"output write", "write", 5, EACCES, Before::LineCount, RunStep::WriteOutput, "File access denied"},
    {"output write", "write", 5, 0, Before::LineCount, RunStep::WriteOutput, "Disk full"},
    {"output close", "close", 2, EIO, Before::LineCount, RunStep::CloseOutput, "I/O error 5"},
    {"output rename", "rename", 1, EACCES, Before::LineCount, RunStep::ReplaceOutput, "File access denied"},
    {"output rename", "rename", 1, EXDEV, Before::LineCount, RunStep::ReplaceOutput, "I/O error 18"},
    {"output rename", "rename", 1, EIO, Before::LineCount, RunStep::ReplaceOutput, "I/O error 5"},
    {"total line", "write", 6, EIO, Before::LineCount, RunStep::WriteTotal, "I/O error 5"},
    {"warning line", "write", 7, EIO, Before::Total, RunStep::WriteWarning, "I/O error 5"},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.operation << ": " << c.call << " #" << c.nth << " -> " << c.message;
}

std::string linesBefore(Before before)
{
    switch (before) {
    case Before::Nothing: return "";
    case Before::Banner: return cli::BANNER;
    case Before::Usage: return cli::BANNER + cli::USAGE;
    case Before::Opening: return opening("pic.bmp");
    case Before::LineCount: return opening("pic.bmp") + line("200");
    case Before::Total: return opening("pic.bmp") + line("200") + line("total bytes=48132");
    }
    return "";
}

testkit::RunResult convertWithFaults(const testkit::ScratchDirectory& dir, testkit::RunOptions options)
{
    options.workingDirectory = dir.path();
    testkit::RunResult result = testkit::run({FAULT_BINARY_PATH, "pic.bmp"}, options);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.signal, 0);
    return result;
}

// Each case runs twice: with no output file before it, and with a previous
// output that must survive.
class FaultInjection : public testing::TestWithParam<std::tuple<Case, bool>> {};

TEST_P(FaultInjection, FailsWithTheReportAndLeavesTheFilesAlone)
{
    const auto& [c, previous] = GetParam();
    testkit::ScratchDirectory dir;
    const std::vector<uint8_t> input = cli::pictureWithPairs(16000);   // 48,132 bytes: every line runs
    testkit::writeFile(dir / "pic.bmp", input);
    if (previous)
        testkit::writeFile(dir / "pic.grf", std::string("previous"));

    testkit::RunOptions options;
    options.extraEnvironment = {
        std::string("FAULT_CALL=") + c.call,
        "FAULT_NTH=" + std::to_string(c.nth),
        c.error ? "FAULT_ERRNO=" + std::to_string(c.error) : std::string("FAULT_SHORT=1"),
    };
    auto result = convertWithFaults(dir, options);

    EXPECT_EQ(result.output, linesBefore(c.linesBefore) + report(c.step, c.message));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(testkit::readFile(dir / "pic.bmp"), testkit::toString(input));
    // Only the rename puts the new output in place, whole; before it, the
    // temporary file is removed and the output name keeps what it had.
    bool replaced = c.step == RunStep::WriteTotal || c.step == RunStep::WriteWarning;
    EXPECT_EQ(testkit::listDirectory(dir.path()), replaced || previous ? "pic.bmp pic.grf" : "pic.bmp");
    if (replaced) {
        EXPECT_EQ(fs::file_size(dir / "pic.grf"), 48132u);
    } else if (previous) {
        EXPECT_EQ(testkit::readFile(dir / "pic.grf"), "previous");
    }
}

std::string caseName(const testing::TestParamInfo<std::tuple<Case, bool>>& info)
{
    const auto& [c, previous] = info.param;
    std::string name = std::string(c.call) + std::to_string(c.nth) + "_" + c.message + (previous ? "_over_a_previous_output" : "");
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCheckedOperation, FaultInjection, testing::Combine(testing::ValuesIn(CASES), testing::Bool()),
                         caseName);

// Without a planned failure the wrapped build behaves as the shipped one.
TEST(FaultInjectionBuild, PassesCallsThroughWhenNothingIsPlanned)
{
    testkit::ScratchDirectory dir;
    testkit::writeFile(dir / "pic.bmp", cli::pictureWithPairs(16000));
    auto result = convertWithFaults(dir, {});
    EXPECT_EQ(result.output, linesBefore(Before::Total) + line("file too long!"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(fs::file_size(dir / "pic.grf"), 48132u);
}

} // namespace
