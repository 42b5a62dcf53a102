// What grfview and the importer share on the command line: one convention
// for messages ("TOOL: NAME: what went wrong" on standard error), standard
// output whose failure is an error like any other, and a main that lets no
// failure escape as a crash.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;   // a file that cannot be read, converted or written
constexpr int EXIT_USAGE = 2;

class Console {
public:
    explicit Console(std::string tool) : tool_(std::move(tool)) {}

    // Text for standard output; "\n" becomes the system's line end. A failed
    // write is remembered and makes the run fail at its end.
    void out(std::string_view text);
    // "TOOL: message" on standard error, as it is: the caller has made
    // anything that came from outside printable.
    void message(std::string_view text);
    // "TOOL: problem" and the usage line; returns EXIT_USAGE. The problem is
    // made printable.
    int usageError(std::string_view problem, std::string_view usage);
    // "TOOL: NAME: problem", both made printable; returns EXIT_FAILED.
    int fileError(std::string_view name, std::string_view problem);

    const std::string& tool() const { return tool_; }
    bool outputFailed() const { return !outputError_.empty(); }
    const std::string& outputError() const { return outputError_; }

private:
    std::string tool_;
    std::string outputError_;
};

using Run = int (*)(const std::vector<std::string>& arguments, Console& console);

// What every tool says to --help and --version.
struct Texts {
    const char* usage;     // the usage line, without its line end
    const char* help;      // what follows it for --help
    const char* version;
};

// True when the argument is --help, -h or --version: the answer is out and
// the run ends with exit code 0.
bool answered(const std::string& argument, const Texts& texts, Console& console);

// The whole process: arguments in UTF-8, the run, and every failure that
// would escape it (out of memory, any other exception, a standard output
// that did not take the text) reported with exit code 1.
int runMain(int argc, char** argv, const char* tool, Run run);

// Text from outside (a file name, bytes of a file) as it may reach a
// terminal: control characters, C1 controls and bytes that are not UTF-8
// become escapes ("\n", "\x1b"); everything else stays as it is.
std::string printable(std::string_view text);

// 36864 as "36,864".
std::string thousands(size_t value);

// Where the extension of a name starts: its last "." in the file-name part,
// unless the file name starts with it; the name's length without one.
size_t extensionStart(const std::string& name);

// The extension in lower case, with its ".": ".png".
std::string extensionOf(const std::string& name);

// The name with its extension replaced by (or, without one, followed by)
// the given one: "pic.grf" and ".png" give "pic.png".
std::string withExtension(const std::string& name, const std::string& extension);

} // namespace cli
