// The grfview command line: options, messages and exit codes.
#pragma once

#include <string>
#include <vector>

#include "tool_cli.h"

namespace grfview {

// arguments: everything after the program's name. Exit codes: 0 success, 1 a
// file that cannot be read, decoded or written, 2 a usage error.
int run(const std::vector<std::string>& arguments, cli::Console& console);

// OUTPUT without its extension, then "-diff.png".
std::string diffOutputName(const std::string& output);

} // namespace grfview
