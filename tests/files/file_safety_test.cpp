// The rules every tool keeps for its output, tried on each built tool: a
// failed, killed or concurrent run never leaves a partial file under the
// output name, and never touches what had the name before.
#include <filesystem>
#include <map>
#include <sstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "bmp_builder.h"
#include "grf_examples.h"
#include "image_files.h"
#include "process_runner.h"
#include "tools.h"

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

namespace {

// A tool as these tests drive it: the inputs it is given (two different
// ones, for two runs at once) and how it is called to write an output.
struct ToolUnderTest {
    const char* name;
    testkit::Tool tool;
    void (*writeInputs)(const fs::path& dir);
    std::vector<std::string> (*arguments)(const std::string& output, int input);
    const char* output;       // the output's name when the test cannot choose it
    bool choosesOutput;       // the output may be named freely
    std::string (*previous)();   // an earlier output of the tool: one it replaces without being told
};

void PrintTo(const ToolUnderTest& t, std::ostream* os)
{
    *os << t.name;
}

const ToolUnderTest TOOLS[] = {
    {"ombrix2grf", {OMBRIX2GRF_PATH, "OMBRIX2GRF_EXE"},
     [](const fs::path& dir) {
         writeFile(dir / "pic.bmp", bmp::encode(bmp::pictureWithPairs(16000)));   // a 48,132-byte output
         writeFile(dir / "pic.bm", bmp::encode(bmp::sampleScreen()));             // the same output name
     },
     [](const std::string&, int input) { return std::vector<std::string>{input == 0 ? "pic.bmp" : "pic.bm"}; },
     "pic.grf", false, [] { return std::string("previous"); }},
    {"grfview", {GRFVIEW_PATH, "GRFVIEW_EXE"},
     [](const fs::path& dir) {
         writeFile(dir / "pic.grf", grfexamples::workedExample());
         std::vector<uint8_t> other = grfexamples::workedExample();
         other[5] = '3';   // palette entry 1 another blue
         writeFile(dir / "other.grf", other);
     },
     [](const std::string& output, int input) { return std::vector<std::string>{input == 0 ? "pic.grf" : "other.grf", output}; },
     "out.png", true,
     [] {
         grf::Picture earlier = grf::decode(grfexamples::workedExample()).picture;
         earlier.palette[1] = {170, 0, 0};
         grf::IndexedImage picture = grf::render(earlier, false);
         return testkit::toString(images::encodePng(picture.width, picture.height, images::toRgb(picture)));
     }},
    {"img2grf", {IMG2GRF_PATH, "IMG2GRF_EXE"},
     [](const fs::path& dir) {
         // Small pictures the TurboATM shows as they are: quick to convert.
         grf::Decoded example = grf::decode(grfexamples::workedExample());
         grf::IndexedImage picture = grf::render(example.picture, false);
         writeFile(dir / "pic.png", images::encodePng(picture.width, picture.height, images::toRgb(picture)));
         example.picture.palette[1] = {85, 170, 255};
         picture = grf::render(example.picture, false);
         writeFile(dir / "other.png", images::encodePng(picture.width, picture.height, images::toRgb(picture)));
     },
     [](const std::string& output, int input) { return std::vector<std::string>{input == 0 ? "pic.png" : "other.png", "-q", "-o", output}; },
     "out.grf", true, [] { return testkit::toString(grfexamples::workedExample()); }},
};

// What stands under a name: its kind, content and permission bits.
std::string stateOf(const fs::path& path)
{
    fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
    case fs::file_type::not_found: return "nothing";
    case fs::file_type::symlink: return "link to " + fs::read_symlink(path).string();
    case fs::file_type::directory: return "directory holding [" + testkit::listDirectory(path) + "]";
    case fs::file_type::regular:
        return "file " + std::to_string(static_cast<int>(status.permissions())) + " holding " + readFile(path);
    default: return "something else";
    }
}

class OutputSafety : public testing::TestWithParam<ToolUnderTest> {};

TEST_P(OutputSafety, FailedRunLeavesWhatHadTheOutputName)
{
    const ToolUnderTest& t = GetParam();
    struct Case {
        const char* name;
        void (*make)(const fs::path& output, const ToolUnderTest& t);   // what stands under the name before the run
        const char* directory;                  // where the output is named: empty for beside the inputs
        int64_t fileSizeLimit;                  // to make the write fail, -1 for none
        bool unprivileged;                      // run as an ordinary user
    };
    const Case cases[] = {
        {"nothing, the write fails", [](const fs::path&, const ToolUnderTest&) {}, "", 10, false},
        {"a previous output, the write fails", [](const fs::path& p, const ToolUnderTest& t) { writeFile(p, t.previous()); }, "", 10, false},
        {"a read-only previous output",
         [](const fs::path& p, const ToolUnderTest& t) {
             writeFile(p, t.previous());
             fs::permissions(p, fs::perms(0444));
         },
         "", -1, true},
        // Root is refused a read-only file as well: its mode says so.
        {"a read-only previous output, for root",
         [](const fs::path& p, const ToolUnderTest& t) {
             writeFile(p, t.previous());
             fs::permissions(p, fs::perms(0444));
         },
         "", -1, false},
        {"an empty directory", [](const fs::path& p, const ToolUnderTest&) { fs::create_directory(p); }, "", -1, false},
        {"a symbolic link to /dev/full", [](const fs::path& p, const ToolUnderTest&) { fs::create_symlink("/dev/full", p); }, "", -1, false},
        {"a file in a missing directory", [](const fs::path&, const ToolUnderTest&) {}, "missing/", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.directory[0] && !t.choosesOutput)
            continue;
        testkit::ScratchDirectory dir;
        fs::permissions(dir.path(), fs::perms::all);   // the ordinary user may create files here
        t.writeInputs(dir.path());
        std::string output = std::string(c.directory) + t.output;
        c.make(dir / output, t);
        const std::string before = stateOf(dir / output);
        const std::string listing = testkit::listDirectory(dir.path());

        testkit::RunOptions options;
        options.fileSizeLimit = c.fileSizeLimit;
        std::vector<std::string> command = testkit::toolCommand(t.tool);
        if (c.unprivileged && geteuid() == 0) {
            // Root may write any file; the tool runs as nobody, from a copy it may execute.
            fs::copy_file(command[0], dir / "tool");
            command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", (dir / "tool").string()};
        }
        std::vector<std::string> arguments = t.arguments(output, 0);
        command.insert(command.end(), arguments.begin(), arguments.end());
        options.workingDirectory = dir.path();
        auto result = testkit::run(command, options);

        EXPECT_EQ(result.exitCode, 1) << result.output << result.errors;
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(stateOf(dir / output), before);
        std::string after = testkit::listDirectory(dir.path());
        if (c.unprivileged && geteuid() == 0)
            after = after.substr(0, after.rfind(" tool"));
        EXPECT_EQ(after, listing);   // no temporary file left
    }
}

TEST_P(OutputSafety, SuccessfulRunReplacesTheFileALinkLeadsToAndKeepsItsBits)
{
    const ToolUnderTest& t = GetParam();
    testkit::ScratchDirectory dir;
    t.writeInputs(dir.path());
    fs::create_directory(dir / "kept");
    writeFile(dir / "kept" / "file", t.previous());
    fs::permissions(dir / "kept" / "file", fs::perms(0640));
    fs::create_symlink("kept/file", dir / t.output);
    auto result = testkit::runTool(t.tool, dir.path(), t.arguments(t.output, 0));
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_TRUE(fs::is_symlink(dir / t.output));
    EXPECT_NE(readFile(dir / "kept" / "file"), t.previous());
    EXPECT_EQ(fs::status(dir / "kept" / "file").permissions(), fs::perms(0640));
    EXPECT_EQ(testkit::listDirectory(dir / "kept"), "file");
}

// A run of the tool under strace with the options given, in dir.
testkit::RunResult runStraced(const ToolUnderTest& t, const testkit::ScratchDirectory& dir, std::vector<std::string> command)
{
    command.insert(command.begin(), "/usr/bin/strace");
    std::vector<std::string> tool = testkit::toolCommand(t.tool);
    std::vector<std::string> arguments = t.arguments(t.output, 0);
    command.insert(command.end(), tool.begin(), tool.end());
    command.insert(command.end(), arguments.begin(), arguments.end());
    testkit::RunOptions options;
    options.workingDirectory = dir.path();
    return testkit::run(command, options);
}

// The number of the write call, in the thread that makes it, that writes
// the output's temporary file: read off a trace of a whole run in its own
// folder (consoles and sanitizers write too, so it is not known before).
int outputWriteOf(const ToolUnderTest& t)
{
    testkit::ScratchDirectory dir;
    t.writeInputs(dir.path());
    runStraced(t, dir, {"-f", "-o", (dir / "trace").string(), "-e", "trace=openat,write"});
    std::istringstream trace(readFile(dir / "trace"));
    std::map<std::string, int> writes;   // by thread
    std::string temporaryFd;             // "THREAD FD"
    for (std::string line; std::getline(trace, line);) {
        // strace pads the thread number to a width: "123   write(...", "12345 write(..."
        const size_t gap = line.find(' ');
        const size_t start = line.find_first_not_of(' ', gap);
        if (start == std::string::npos)
            continue;
        std::string thread = line.substr(0, gap);
        std::string call = line.substr(start);
        if (call.rfind("openat(", 0) == 0 && call.find(std::string("\".") + t.output + ".tmp-") != std::string::npos)
            temporaryFd = thread + " " + call.substr(call.rfind("= ") + 2);
        if (call.rfind("write(", 0) == 0) {
            ++writes[thread];
            if (thread + " " + call.substr(6, call.find(',') - 6) == temporaryFd)
                return writes[thread];
        }
    }
    return 0;
}

// Killed at the write of its output, a run leaves the previous file byte for
// byte; what it may leave besides is its temporary file, plainly named.
TEST_P(OutputSafety, KilledAtTheOutputWriteLeavesThePreviousFile)
{
    const ToolUnderTest& t = GetParam();
    if (!fs::exists("/usr/bin/strace"))
        GTEST_SKIP() << "needs strace";
    const int outputWrite = outputWriteOf(t);
    ASSERT_GT(outputWrite, 0) << "no write of the temporary file in the trace";
    testkit::ScratchDirectory dir;
    t.writeInputs(dir.path());
    writeFile(dir / t.output, t.previous());
    auto result = runStraced(t, dir, {"-f", "-o", "/dev/null", "-e", "trace=write", "-e",
                                      "inject=write:signal=KILL:when=" + std::to_string(outputWrite)});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(readFile(dir / t.output), t.previous());
    bool leftover = false;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind(std::string(".") + t.output + ".tmp-", 0) == 0)
            leftover = true;
    }
    EXPECT_TRUE(leftover) << "killed before its output write: " << testkit::listDirectory(dir.path());
}

// Two runs writing the same output name at once: the output is always one
// whole file, from one of the two.
TEST_P(OutputSafety, TwoRunsAtOnceLeaveOneWholeFile)
{
    const ToolUnderTest& t = GetParam();
    testkit::ScratchDirectory dir;
    t.writeInputs(dir.path());
    std::string alone[2];
    for (int input = 0; input < 2; ++input) {
        ASSERT_EQ(testkit::runTool(t.tool, dir.path(), t.arguments(t.output, input)).exitCode, 0);
        alone[input] = readFile(dir / t.output);
    }
    ASSERT_NE(alone[0], alone[1]);
    const std::string listing = testkit::listDirectory(dir.path());
    for (int round = 0; round < 200; ++round) {
        testkit::RunResult results[2];
        std::thread second([&] { results[1] = testkit::runTool(t.tool, dir.path(), t.arguments(t.output, 1)); });
        results[0] = testkit::runTool(t.tool, dir.path(), t.arguments(t.output, 0));
        second.join();
        ASSERT_EQ(results[0].exitCode, 0) << round;
        ASSERT_EQ(results[1].exitCode, 0) << round;
        std::string output = readFile(dir / t.output);
        ASSERT_TRUE(output == alone[0] || output == alone[1]) << "round " << round << ": " << output.size() << " bytes";
        ASSERT_EQ(testkit::listDirectory(dir.path()), listing) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, OutputSafety, testing::ValuesIn(TOOLS),
                         [](const testing::TestParamInfo<ToolUnderTest>& info) { return std::string(info.param.name); });

} // namespace
