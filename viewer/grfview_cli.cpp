#include "grfview_cli.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "grf.h"
#include "version.h"
#include "image_files.h"
#include "outputs.h"
#include "whole_files.h"

namespace grfview {

namespace {

const char* const VERSION = "grfview " TOOLS_VERSION;
const char* const USAGE =
    "usage: grfview [--screen] [--info] [--compare SOURCE.bmp] [--force] INPUT.grf [OUTPUT.png|OUTPUT.bmp]";
const char* const HELP =
    "Shows a TurboATM GRF picture file as a PNG or BMP picture.\n"
    "\n"
    "  INPUT.grf             the GRF file to show\n"
    "  OUTPUT.png|.bmp       the picture to write (default: INPUT followed by .png, as in\n"
    "                        photo.grf.png, never the picture the GRF file was made from);\n"
    "                        .bmp writes the 8-bit, 16-colour BMP that ombrix2grf converts\n"
    "  --screen              the whole 640 x 400 screen, the picture at its placement, black around it\n"
    "  --info                print what the file holds; no picture is written unless OUTPUT is named\n"
    "  --compare SOURCE.bmp  count the cells whose pixels differ from the source screen grab and\n"
    "                        write OUTPUT-diff.png with those cells outlined\n"
    "  --force               replace an existing output that grfview did not write\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: 0 success, 1 a file that cannot be read, decoded or written, 2 a usage error.\n";

// A screen grab is at most 1 MiB, as ombrix2grf takes it.
constexpr size_t LARGEST_SOURCE = 1048576;

// Drawn four times larger, so that the outline leaves the cell visible; the
// colour has a component (128) that no GRF palette colour can have.
constexpr int DIFF_SCALE = 4;
constexpr grf::Rgb OUTLINE{255, 128, 0};


struct Options {
    bool screen = false;
    bool info = false;
    std::string compare;
    std::string input;
    std::string output;
    bool outputNamed = false;
    bool force = false;
    cli::FileKind format = cli::FileKind::Png;   // of the picture written: PNG or BMP
};

// What a step leaves for the next, or the exit code that ends the run.
template <typename T>
struct Step {
    std::optional<T> value;
    int exitCode = cli::EXIT_OK;
};

std::optional<cli::FileKind> formatOf(const std::string& name)
{
    std::string extension = cli::extensionOf(name);
    if (extension == ".png")
        return cli::FileKind::Png;
    if (extension == ".bmp")
        return cli::FileKind::Bmp;
    return std::nullopt;
}

int usageError(cli::Console& console, const std::string& message)
{
    return console.usageError(message, USAGE);
}

// The files read, with the file each is.
struct Input {
    std::string name;
    files::Identity identity;
};

std::string hexColour(const grf::Rgb& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

// Per cell: whether its pixels, in the colours the TurboATM can show, differ
// from the source's even rows.
std::vector<bool> differingCells(const grf::Picture& picture, const grf::IndexedImage& shown, const images::IndexedBmp& source)
{
    std::vector<bool> differs(static_cast<size_t>(picture.columns) * static_cast<size_t>(picture.lines), false);
    for (int line = 0; line < picture.lines; ++line)
        for (int column = 0; column < picture.columns; ++column) {
            bool cellDiffers = false;
            for (int bit = 0; bit < grf::CELL_WIDTH; ++bit) {
                int x = grf::CELL_WIDTH * column + bit;
                uint8_t index = source.pixels[static_cast<size_t>(2 * line) * static_cast<size_t>(source.width) + static_cast<size_t>(x)];
                cellDiffers = cellDiffers || index >= source.colours.size()
                              || !(grf::shownColour(source.colours[index]) == shown.colours[shown.at(x, 2 * line)]);
            }
            differs[picture.cell(line, column)] = cellDiffers;
        }
    return differs;
}

// The picture drawn DIFF_SCALE times larger, each differing cell outlined.
std::vector<uint8_t> diffPng(const grf::Picture& picture, const grf::IndexedImage& shown, const std::vector<bool>& differs)
{
    int width = shown.width * DIFF_SCALE;
    int height = shown.height * DIFF_SCALE;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    auto put = [&](int x, int y, const grf::Rgb& c) {
        size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        rgb[at] = c.red;
        rgb[at + 1] = c.green;
        rgb[at + 2] = c.blue;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(x, y, shown.colours[shown.at(x / DIFF_SCALE, y / DIFF_SCALE)]);
    const int cellWidth = grf::CELL_WIDTH * DIFF_SCALE;
    const int cellHeight = 2 * DIFF_SCALE;
    for (int line = 0; line < picture.lines; ++line)
        for (int column = 0; column < picture.columns; ++column) {
            if (!differs[picture.cell(line, column)])
                continue;
            int left = column * cellWidth;
            int top = line * cellHeight;
            for (int x = 0; x < cellWidth; ++x) {
                put(left + x, top, OUTLINE);
                put(left + x, top + cellHeight - 1, OUTLINE);
            }
            for (int y = 0; y < cellHeight; ++y) {
                put(left, top + y, OUTLINE);
                put(left + cellWidth - 1, top + y, OUTLINE);
            }
        }
    return images::encodePng(width, height, rgb);
}

// Parses the command line; ends the run for --help, --version and usage errors.
Step<Options> parse(const std::vector<std::string>& arguments, cli::Console& console)
{
    Options options;
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            names.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (cli::answered(a, {USAGE, HELP, VERSION}, console)) {
            return {};
        } else if (a == "--screen") {
            options.screen = true;
        } else if (a == "--info") {
            options.info = true;
        } else if (a == "--force") {
            options.force = true;
        } else if (a == "--compare") {
            if (i + 1 >= arguments.size())
                return {{}, usageError(console, "--compare needs a SOURCE.bmp")};
            options.compare = arguments[++i];
        } else {
            return {{}, usageError(console, "unknown option " + a)};
        }
    }
    if (names.empty())
        return {{}, usageError(console, "no INPUT.grf given")};
    if (names.size() > 2)
        return {{}, usageError(console, "too many file names")};
    options.input = names[0];
    options.outputNamed = names.size() == 2;
    // The default appends to the whole name: photo.png's GRF file photo.grf
    // is shown as photo.grf.png, and the photograph stays.
    options.output = options.outputNamed ? names[1] : options.input + ".png";
    std::optional<cli::FileKind> format = formatOf(options.output);
    if (!format)
        return {{}, usageError(console, "the output name " + options.output + " must end in .png or .bmp")};
    options.format = *format;
    return {options};
}

struct LoadedPicture {
    grf::Decoded decoded;
    size_t fileSize = 0;
    files::Identity identity;
};

Step<LoadedPicture> loadPicture(const std::string& name, cli::Console& console)
{
    files::WholeFile file = files::readWholeFile(name, grf::LARGEST_FILE);
    if (file.tooLong)
        return {{}, console.fileError(name, "longer than " + cli::thousands(grf::LARGEST_FILE) + " bytes, the largest GRF file")};
    if (!file.ok)
        return {{}, console.fileError(name, file.error)};
    grf::Decoded decoded = grf::decode(file.bytes);
    if (!decoded.ok)
        return {{}, console.fileError(name, decoded.error)};
    return {LoadedPicture{std::move(decoded), file.bytes.size(), file.identity}};
}

struct LoadedSource {
    images::IndexedBmp image;
    files::Identity identity;
};

// The source screen grab of --compare, which must have the picture's size.
Step<LoadedSource> loadSource(const std::string& name, const grf::Picture& picture, cli::Console& console)
{
    files::WholeFile file = files::readWholeFile(name, LARGEST_SOURCE);
    if (file.tooLong)
        return {{}, console.fileError(name, "longer than " + cli::thousands(LARGEST_SOURCE) + " bytes, the largest screen grab")};
    if (!file.ok)
        return {{}, console.fileError(name, file.error)};
    images::ReadBmp read = images::decodeBmp(file.bytes);
    if (!read.ok)
        return {{}, console.fileError(name, read.error)};
    int width = grf::CELL_WIDTH * picture.columns;
    int height = 2 * picture.lines;
    if (read.image.width != width || read.image.height != height)
        return {{}, console.fileError(name, "the source is " + std::to_string(read.image.width) + " x "
                                                + std::to_string(read.image.height) + " pixels, the picture "
                                                + std::to_string(width) + " x " + std::to_string(height))};
    return {LoadedSource{std::move(read.image), file.identity}};
}

// Before anything is written: an output is never an input of the run
// (whatever name, link or spelling leads to it), never another output, and
// never a file grfview did not make, unless forced.
int refuseOutputs(const std::vector<cli::PlannedOutput>& outputs, const std::vector<Input>& inputs, bool force, cli::Console& console)
{
    for (const cli::PlannedOutput& output : outputs)
        for (const Input& input : inputs)
            if (files::isOneOf(output.name, std::span(&input.identity, 1)))
                return console.fileError(output.name, "output would overwrite the input " + input.name);
    if (auto clash = cli::clashingOutputs(outputs)) {
        console.message(cli::clashMessage(outputs[clash->first], outputs[clash->second]));
        return cli::EXIT_USAGE;
    }
    return force ? cli::EXIT_OK : cli::refuseReplacing(outputs, console);
}

void printInfo(cli::Console& console, const LoadedPicture& loaded)
{
    const grf::Picture& p = loaded.decoded.picture;
    std::string text = "file size: " + std::to_string(loaded.fileSize) + " bytes\n"
                       + "placement: column " + std::to_string(p.columnOffset) + ", line " + std::to_string(p.lineOffset) + "\n"
                       + "size in cells: " + std::to_string(p.columns) + " x " + std::to_string(p.lines) + "\n"
                       + "size in pixels: " + std::to_string(grf::CELL_WIDTH * p.columns) + " x " + std::to_string(2 * p.lines) + "\n"
                       + "pixel section: " + std::to_string(p.pixelBytes.size()) + " bytes\n"
                       + "attribute pairs: " + std::to_string(loaded.decoded.attributePairs) + "\n"
                       + "over " + cli::thousands(grf::LOADING_LIMIT) + " bytes: " + (loaded.fileSize > grf::LOADING_LIMIT ? "yes" : "no") + "\n";
    for (size_t i = 0; i < p.palette.size(); ++i)
        text += "palette " + std::to_string(i) + ": " + hexColour(p.palette[i]) + "\n";
    console.out(text);
}

int writePicture(const Options& options, const grf::IndexedImage& image, cli::Console& console)
{
    std::vector<uint8_t> encoded = options.format == cli::FileKind::Png ? images::encodePng(image.width, image.height, images::toRgb(image))
                                                                 : images::encodeBmp(image);
    if (encoded.empty())
        return console.fileError(options.output, "cannot write: the picture could not be encoded");
    std::string problem = files::writeWholeFile(options.output, encoded);
    return problem.empty() ? cli::EXIT_OK : console.fileError(options.output, problem);
}

int writeComparison(const std::string& diffName, const grf::Picture& picture, const grf::IndexedImage& shown,
                    const images::IndexedBmp& source, cli::Console& console)
{
    std::vector<bool> differs = differingCells(picture, shown, source);
    size_t count = static_cast<size_t>(std::count(differs.begin(), differs.end(), true));
    size_t cells = differs.size();
    char share[32];
    std::snprintf(share, sizeof share, "%.2f", cells ? 100.0 * static_cast<double>(count) / static_cast<double>(cells) : 0.0);
    console.out("cells differing: " + std::to_string(count) + " of " + std::to_string(cells) + " (" + share + "%)\n");
    std::vector<uint8_t> png = diffPng(picture, shown, differs);
    if (png.empty())
        return console.fileError(diffName, "cannot write: the picture could not be encoded");
    std::string problem = files::writeWholeFile(diffName, png);
    return problem.empty() ? cli::EXIT_OK : console.fileError(diffName, problem);
}

} // namespace

std::string diffOutputName(const std::string& output)
{
    return cli::withExtension(output, "-diff.png");
}

int run(const std::vector<std::string>& arguments, cli::Console& console)
{
    Step<Options> parsed = parse(arguments, console);
    if (!parsed.value)
        return parsed.exitCode;
    const Options& options = *parsed.value;

    Step<LoadedPicture> loaded = loadPicture(options.input, console);
    if (!loaded.value)
        return loaded.exitCode;
    const grf::Picture& picture = loaded.value->decoded.picture;
    std::vector<Input> inputs = {{options.input, loaded.value->identity}};

    std::optional<LoadedSource> source;
    if (!options.compare.empty()) {
        Step<LoadedSource> read = loadSource(options.compare, picture, console);
        if (!read.value)
            return read.exitCode;
        source = std::move(read.value);
        inputs.push_back({options.compare, source->identity});
    }

    bool writesPicture = !options.info || options.outputNamed || source;
    std::vector<cli::PlannedOutput> outputs;
    if (writesPicture)
        outputs.push_back({options.output, options.format, "the picture"});
    if (source)
        outputs.push_back({diffOutputName(options.output), cli::FileKind::Png, "the comparison"});
    if (int refused = refuseOutputs(outputs, inputs, options.force, console); refused != cli::EXIT_OK)
        return refused;

    if (options.info)
        printInfo(console, *loaded.value);
    if (!writesPicture)
        return cli::EXIT_OK;

    const grf::IndexedImage image = grf::render(picture, options.screen);
    if (image.width == 0 || image.height == 0)
        return console.fileError(options.input, "the picture has no pixels (" + std::to_string(picture.columns) + " x "
                                                    + std::to_string(picture.lines) + " cells); --screen shows the empty screen");
    if (int written = writePicture(options, image, console); written != cli::EXIT_OK)
        return written;
    if (!source)
        return cli::EXIT_OK;
    // The comparison works on the picture alone, without the screen around it.
    return writeComparison(outputs.back().name, picture, options.screen ? grf::render(picture, false) : image, source->image, console);
}

} // namespace grfview
