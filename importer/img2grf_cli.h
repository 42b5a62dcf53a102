// The img2grf command line: options, messages and exit codes.
#pragma once

#include <string>
#include <vector>

#include "tool_cli.h"

namespace img2grf {

// arguments: everything after the program's name. Exit codes: 0 every
// picture converted, 1 a file failed (the others are still converted), 2 a
// usage error.
int run(const std::vector<std::string>& arguments, cli::Console& console);

} // namespace img2grf
