// The built tools as the end-to-end tests run them: the native binary, or,
// when the tool's _EXE variable names a Windows build, that .exe run through
// Wine (WINE, default /usr/lib/wine/wine64). Cases that cannot exist on
// Windows skip themselves with NOT_APPLICABLE_ON_WINDOWS.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "process_runner.h"

namespace testkit {

struct Tool {
    const char* nativePath;
    const char* exeVariable;   // e.g. "GRFVIEW_EXE"
};

inline const char* windowsExe(const Tool& tool) { return std::getenv(tool.exeVariable); }

// True when the tests run against Windows builds.
inline bool testingWindowsBuilds()
{
    return std::getenv("OMBRIX2GRF_EXE") || std::getenv("GRFVIEW_EXE") || std::getenv("IMG2GRF_EXE");
}

inline std::vector<std::string> toolCommand(const Tool& tool)
{
    const char* exe = windowsExe(tool);
    if (!exe)
        return {tool.nativePath};
    const char* wine = std::getenv("WINE");
    return {wine ? wine : "/usr/lib/wine/wine64", exe};
}

// Runs the tool with the arguments in dir (unless options name another
// working directory).
inline RunResult runTool(const Tool& tool, const std::filesystem::path& dir, std::vector<std::string> arguments,
                         RunOptions options = {})
{
    std::vector<std::string> command = toolCommand(tool);
    arguments.insert(arguments.begin(), command.begin(), command.end());
    if (options.workingDirectory.empty())
        options.workingDirectory = dir;
    RunResult result = run(arguments, options);
    // Now and then Wine does not start a program at all: exit code 1 and
    // nothing on either stream (seen about once in 600 runs, never without
    // Wine). Every tool writes something before it exits with 1, so such a
    // run, and only such a run, is made once more, and said so.
    if (windowsExe(tool) && result.exitCode == 1 && result.output.empty() && result.errors.empty() && options.stdoutPath.empty()) {
        std::fprintf(stderr, "note: %s did not start under Wine; running it again\n", windowsExe(tool));
        result = run(arguments, options);
    }
    return result;
}

} // namespace testkit

#define NOT_APPLICABLE_ON_WINDOWS(why)                                        \
    do {                                                                      \
        if (testkit::testingWindowsBuilds())                                  \
            GTEST_SKIP() << "not applicable on Windows: " << (why);           \
    } while (0)
