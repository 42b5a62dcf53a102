#include "grfview_cli.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>

#include "grf.h"
#include "image_files.h"

namespace grfview {

namespace {

const char* const VERSION = "grfview 0.1";
const char* const USAGE =
    "usage: grfview [--screen] [--info] [--compare SOURCE.bmp] INPUT.grf [OUTPUT.png|OUTPUT.bmp]\n";
const char* const HELP =
    "Shows a TurboATM GRF picture file as a PNG or BMP picture.\n"
    "\n"
    "  INPUT.grf             the GRF file to show\n"
    "  OUTPUT.png|.bmp       the picture to write (default: INPUT with the extension .png);\n"
    "                        .bmp writes the 8-bit, 16-colour BMP that ombrix2grf converts\n"
    "  --screen              the whole 640 x 400 screen, the picture at its placement, black around it\n"
    "  --info                print what the file holds; no picture is written unless OUTPUT is named\n"
    "  --compare SOURCE.bmp  count the cells whose pixels differ from the source screen grab and\n"
    "                        write OUTPUT-diff.png with those cells outlined\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: 0 success, 1 a file that cannot be read, decoded or written, 2 a usage error.\n";

// Drawn four times larger, so that the outline leaves the cell visible; the
// colour has a component (128) that no GRF palette colour can have.
constexpr int DIFF_SCALE = 4;
constexpr grf::Rgb OUTLINE{255, 128, 0};

enum class Format { Png, Bmp };

struct Options {
    bool screen = false;
    bool info = false;
    std::string compare;
    std::string input;
    std::string output;
    bool outputNamed = false;
    Format format = Format::Png;
};

// What a step leaves for the next, or the exit code that ends the run.
template <typename T>
struct Step {
    std::optional<T> value;
    int exitCode = EXIT_OK;
};

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

size_t extensionStart(const std::string& name)
{
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == (slash == std::string::npos ? 0 : slash + 1))
        return name.size();
    return dot;
}

std::optional<Format> formatOf(const std::string& name)
{
    std::string extension = lowerCase(name.substr(extensionStart(name)));
    if (extension == ".png")
        return Format::Png;
    if (extension == ".bmp")
        return Format::Bmp;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& name, std::string& error)
{
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        error = "cannot open the file";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot read the file";
        return std::nullopt;
    }
    return bytes;
}

// The file appears whole or not at all: a failed write removes what it left.
bool writeWholeFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    {
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (file)
            return true;
    }
    std::remove(name.c_str());
    return false;
}

int usageError(std::ostream& err, const std::string& message)
{
    err << "grfview: " << message << "\n" << USAGE;
    return EXIT_USAGE;
}

int fileError(std::ostream& err, const std::string& name, const std::string& message)
{
    err << "grfview: " << name << ": " << message << "\n";
    return EXIT_BAD_FILE;
}

std::string hexColour(const grf::Rgb& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

std::string thousands(size_t value)
{
    std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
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
Step<Options> parse(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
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
        } else if (a == "--help" || a == "-h") {
            out << USAGE << "\n" << HELP;
            return {};
        } else if (a == "--version") {
            out << VERSION << "\n";
            return {};
        } else if (a == "--screen") {
            options.screen = true;
        } else if (a == "--info") {
            options.info = true;
        } else if (a == "--compare") {
            if (i + 1 >= arguments.size())
                return {{}, usageError(err, "--compare needs a SOURCE.bmp")};
            options.compare = arguments[++i];
        } else {
            return {{}, usageError(err, "unknown option " + a)};
        }
    }
    if (names.empty())
        return {{}, usageError(err, "no INPUT.grf given")};
    if (names.size() > 2)
        return {{}, usageError(err, "too many file names")};
    options.input = names[0];
    options.outputNamed = names.size() == 2;
    options.output = options.outputNamed ? names[1] : defaultOutputName(options.input);
    std::optional<Format> format = formatOf(options.output);
    if (!format)
        return {{}, usageError(err, "the output name " + options.output + " must end in .png or .bmp")};
    options.format = *format;
    if (options.output == options.input)
        return {{}, usageError(err, "the output name is the input name")};
    return {options};
}

struct LoadedPicture {
    grf::Decoded decoded;
    size_t fileSize = 0;
};

Step<LoadedPicture> loadPicture(const std::string& name, std::ostream& err)
{
    std::string error;
    std::optional<std::vector<uint8_t>> file = readWholeFile(name, error);
    if (!file)
        return {{}, fileError(err, name, error)};
    grf::Decoded decoded = grf::decode(*file);
    if (!decoded.ok)
        return {{}, fileError(err, name, decoded.error)};
    return {LoadedPicture{std::move(decoded), file->size()}};
}

// The source screen grab of --compare, which must have the picture's size.
Step<images::IndexedBmp> loadSource(const std::string& name, const grf::Picture& picture, std::ostream& err)
{
    std::string error;
    std::optional<std::vector<uint8_t>> bytes = readWholeFile(name, error);
    if (!bytes)
        return {{}, fileError(err, name, error)};
    images::ReadBmp read = images::decodeBmp(*bytes);
    if (!read.ok)
        return {{}, fileError(err, name, read.error)};
    int width = grf::CELL_WIDTH * picture.columns;
    int height = 2 * picture.lines;
    if (read.image.width != width || read.image.height != height)
        return {{}, fileError(err, name, "the source is " + std::to_string(read.image.width) + " x "
                                  + std::to_string(read.image.height) + " pixels, the picture "
                                  + std::to_string(width) + " x " + std::to_string(height))};
    return {std::move(read.image)};
}

void printInfo(std::ostream& out, const LoadedPicture& loaded)
{
    const grf::Picture& p = loaded.decoded.picture;
    const size_t fileSize = loaded.fileSize;
    out << "file size: " << fileSize << " bytes\n"
        << "placement: column " << p.columnOffset << ", line " << p.lineOffset << "\n"
        << "size in cells: " << p.columns << " x " << p.lines << "\n"
        << "size in pixels: " << grf::CELL_WIDTH * p.columns << " x " << 2 * p.lines << "\n"
        << "pixel section: " << p.pixelBytes.size() << " bytes\n"
        << "attribute pairs: " << loaded.decoded.attributePairs << "\n"
        << "over " << thousands(grf::LOADING_LIMIT) << " bytes: " << (fileSize > grf::LOADING_LIMIT ? "yes" : "no") << "\n";
    for (size_t i = 0; i < p.palette.size(); ++i)
        out << "palette " << i << ": " << hexColour(p.palette[i]) << "\n";
}

int writePicture(const Options& options, const grf::IndexedImage& image, std::ostream& err)
{
    std::vector<uint8_t> encoded = options.format == Format::Png ? images::encodePng(image.width, image.height, images::toRgb(image))
                                                                 : images::encodeBmp(image);
    if (encoded.empty() || !writeWholeFile(options.output, encoded))
        return fileError(err, options.output, "cannot write the file");
    return EXIT_OK;
}

int writeComparison(const Options& options, const grf::Picture& picture, const grf::IndexedImage& shown,
                    const images::IndexedBmp& source, std::ostream& out, std::ostream& err)
{
    std::vector<bool> differs = differingCells(picture, shown, source);
    size_t count = static_cast<size_t>(std::count(differs.begin(), differs.end(), true));
    size_t cells = differs.size();
    out << "cells differing: " << count << " of " << cells << " (" << std::fixed << std::setprecision(2)
        << (cells ? 100.0 * static_cast<double>(count) / static_cast<double>(cells) : 0.0) << "%)\n";
    std::string diffName = diffOutputName(options.output);
    std::vector<uint8_t> png = diffPng(picture, shown, differs);
    if (png.empty() || !writeWholeFile(diffName, png))
        return fileError(err, diffName, "cannot write the file");
    return EXIT_OK;
}

} // namespace

std::string defaultOutputName(const std::string& input)
{
    return input.substr(0, extensionStart(input)) + ".png";
}

std::string diffOutputName(const std::string& output)
{
    return output.substr(0, extensionStart(output)) + "-diff.png";
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    Step<Options> parsed = parse(arguments, out, err);
    if (!parsed.value)
        return parsed.exitCode;
    const Options& options = *parsed.value;

    Step<LoadedPicture> loaded = loadPicture(options.input, err);
    if (!loaded.value)
        return loaded.exitCode;
    const grf::Picture& picture = loaded.value->decoded.picture;

    std::optional<images::IndexedBmp> source;
    if (!options.compare.empty()) {
        Step<images::IndexedBmp> read = loadSource(options.compare, picture, err);
        if (!read.value)
            return read.exitCode;
        source = std::move(read.value);
    }

    if (options.info)
        printInfo(out, *loaded.value);
    if (options.info && !options.outputNamed && !source)
        return EXIT_OK;

    const grf::IndexedImage image = grf::render(picture, options.screen);
    if (image.width == 0 || image.height == 0)
        return fileError(err, options.input, "the picture has no pixels (" + std::to_string(picture.columns) + " x "
                         + std::to_string(picture.lines) + " cells); --screen shows the empty screen");
    if (int written = writePicture(options, image, err); written != EXIT_OK)
        return written;
    if (!source)
        return EXIT_OK;
    // The comparison works on the picture alone, without the screen around it.
    return writeComparison(options, picture, options.screen ? grf::render(picture, false) : image, *source, out, err);
}

} // namespace grfview
