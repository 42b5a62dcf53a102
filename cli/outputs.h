// The rules grfview and the importer keep before they write anything: no
// two outputs of one run are one file, and no file is replaced that the
// tools did not make, unless the user says so (--force).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

class Console;

// The kinds of file the tools write.
enum class FileKind { Grf, Png, Bmp };

// One file a run is about to write, and what named it.
struct PlannedOutput {
    std::string name;
    FileKind kind;
    std::string role;   // "-o", "--preview", "the GRF file of photo.png"
};

// The first two outputs (by position) that would be one file, if any.
std::optional<std::pair<size_t, size_t>> clashingOutputs(const std::vector<PlannedOutput>& outputs);

// "the GRF file of a.png (a.grf) and the GRF file of a.jpg (a.grf) would be one file"
std::string clashMessage(const PlannedOutput& first, const PlannedOutput& second);

// Why what is under an output's name may not be replaced without --force,
// or nothing when it may: there is nothing there, or it is a file of the
// output's kind that these tools made (a GRF file that decodes, a PNG or BMP
// with the tools' mark).
std::optional<std::string> replaceRefusal(const PlannedOutput& output);

// Refuses, with its message, the first output that may not be replaced
// without --force; EXIT_OK when every one may.
int refuseReplacing(const std::vector<PlannedOutput>& outputs, Console& console);

// What a file's first bytes say it is, for a message: "a JPEG picture".
std::string describeContent(const std::vector<uint8_t>& start);

} // namespace cli
