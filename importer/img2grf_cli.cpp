/*
 * Runs the img2grf command. It parses the arguments into Options, reads an optional palette, plans
 * every output file, and refuses clashes before anything is written. It then converts the inputs
 * one by one. parse hands back a Step: either the options, or no value with the exit code to
 * return. run collects the file identities of every input and of the palette so that no output may
 * overwrite one of them. A failing input makes the exit code 1, but the inputs after it are still
 * converted.
 */
#include "img2grf_cli.h"

#include <cstdio>
#include <optional>

#include "engine.h"
#include "version.h"
#include "image_files.h"
#include "outputs.h"
#include "whole_files.h"

namespace img2grf {

namespace {

const char* const VERSION = "img2grf " TOOLS_VERSION;
const char* const USAGE = "usage: img2grf [OPTIONS] INPUT...";

// The numeric settings, two lines each:
//   --gamma G             from 0.25 to 4 (1 changes nothing):
//                         above 1 lightens the middle tones, below darkens
std::string settingsHelp()
{
    std::string text;
    for (const importer::Setting* setting : importer::SETTINGS) {
        std::string option = "  --" + std::string(setting->name) + " N";
        // Pads the option to 24 columns, with at least one space before the range. "  --gamma N"
        // (11 characters) becomes 24; an option already 30 long becomes 31.
        option.resize(std::max<size_t>(option.size() + 1, 24), ' ');
        text += option + importer::rangeOf(*setting) + ":\n" + std::string(24, ' ') + std::string(setting->means) + "\n";
    }
    return text;
}

// The names --focus takes, on lines that fit the help's width.
std::string focusHelp()
{
    const std::string names = importer::focusChoices();
    // Breaks the names before ", top-left". substr(corners + 2) drops the ", ", so the second line
    // starts at "top-left". If that name is absent, everything goes on one line.
    const size_t corners = names.find(", top-left");
    const std::string indent(24, ' ');
    if (corners == std::string::npos)
        return indent + names + "\n";
    return indent + names.substr(0, corners) + ",\n" + indent + names.substr(corners + 2) + "\n";
}

std::string helpText()
{
    // Built at run time because the formats, focus names, settings, colour counts and byte limits
    // come from other modules.
    return "Converts any picture into the GRF picture file that shows it best on the TurboATM.\n"
           "\n"
           "  INPUT...              pictures (" + std::string(images::formatsRead()) + ")\n"
           "                        or GRF files; each becomes INPUT with the extension .grf, beside it\n"
           "  -o FILE.grf           the GRF file to write, for a single INPUT\n"
           "  --preview FILE.png    also the picture as the TurboATM shows it (as grfview draws it)\n"
           "  --bmp FILE.bmp        also the 8-bit, 16-colour screen grab of it, which ombrix2grf takes\n"
           "  --force               replace existing outputs that img2grf did not write, and\n"
           "                        take an -o name that does not end in .grf\n"
           "  --fit                 the largest size that fits the 640 x 400 screen, centred (default)\n"
           "  --fill                covers the screen, cut to it around the middle (or --focus)\n"
           "  --stretch             the whole screen, whatever the picture's shape\n"
           "  --size WxH            W x H screen pixels: W a multiple of 8 up to 640, H even up to 400\n"
           "  --native              the picture's rows are screen lines: placed on the 640 x 200 frame\n"
           "  --crop X,Y,W,H        only that part of the picture (in its pixels, upright), placed as above\n"
           "  --focus X,Y|SIDE      the point --fill keeps nearest the middle: X,Y in the picture's\n"
           "                        pixels, or a side or corner by name:\n"
           + focusHelp() +
           "  --no-rotate           a photo's pixels as stored, not turned upright by its orientation tag\n"
           "  --dither KIND         auto (default: diffusion, flat areas kept flat), diffusion, ordered or none\n"
           + settingsHelp() +
           "  --palette FILE        the palette of a GRF file or of a 16-colour BMP, kept as it is\n"
           "  --colours N           at most N palette entries, " + std::to_string(importer::FEWEST_COLOURS) + " to "
           + std::to_string(importer::MOST_COLOURS) + "\n"
           "  --max-bytes N         the largest file to write: "
           + std::to_string(grf::smallestFileSize(grf::SCREEN_COLUMNS, grf::SCREEN_LINES)) + " (for a full screen) to "
           + std::to_string(importer::LARGEST_MAX_BYTES) + ";\n"
           "                        the default, " + std::to_string(grf::LOADING_LIMIT) + ", is the largest the TurboATM loads\n"
           "  -q, --quiet           no line a picture on standard output\n"
           "  --help, --version\n"
           "\n"
           "Exit codes: 0 every picture converted, 1 a file failed (the others are still\n"
           "converted), 2 a usage error.\n";
}

// Larger inputs are refused unread; no picture the tool takes needs more.
constexpr size_t LARGEST_INPUT = 256u * 1024 * 1024;

// engine goes whole to convertFile. palette holds only the file name, and run reads the file and
// puts the result in engine.palette.
struct Options {
    importer::Options engine;
    std::string palette;     // the file it came from
    std::string output;
    std::string preview;
    std::string bmp;
    bool quiet = false;
    bool force = false;
    std::vector<std::string> inputs;
};

// An empty value means parsing or reading stopped. exitCode is then what run returns, and it stays
// EXIT_OK when nothing went wrong, as after an answered --help.
template <typename T>
struct Step {
    std::optional<T> value;
    int exitCode = cli::EXIT_OK;
};

int usageError(cli::Console& console, const std::string& message)
{
    return console.usageError(message, USAGE);
}

// Splits at the first lowercase 'x'. wholeNumber checks the ranges, and the multiples are checked
// afterwards: "320x200" is accepted, "321x200" fails the multiple of 8, and "320X200" finds no
// 'x'.
std::optional<importer::Geometry> sizeOption(const std::string& text)
{
    size_t x = text.find('x');
    if (x == std::string::npos)
        return std::nullopt;
    std::optional<int> width = importer::wholeNumber(text.substr(0, x), grf::CELL_WIDTH, grf::SCREEN_WIDTH);
    std::optional<int> height = importer::wholeNumber(text.substr(x + 1), 2, grf::SCREEN_HEIGHT);
    if (!width || !height || *width % grf::CELL_WIDTH != 0 || *height % 2 != 0)
        return std::nullopt;
    return importer::sizedTo(*width, *height);
}

// The setting an option names: --brightness, ...
const importer::Setting* settingNamed(const std::string& option)
{
    // Only the "--" form names a setting, and the lookup is made without the dashes.
    return option.starts_with("--") ? importer::settingNamed(std::string_view(option).substr(2)) : nullptr;
}

Step<Options> parse(const std::vector<std::string>& arguments, cli::Console& console)
{
    // Static, so the help is built once, however often parse runs.
    static const std::string help = helpText();
    Options options;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Steps i past the value it takes, so the loop's ++i moves on to the next argument. It
        // gives nullopt when the option is last.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        auto missing = [&] { return Step<Options>{{}, usageError(console, a + " needs a value")}; };
        // After "--", and for an empty argument, one not starting with '-', or a lone "-", the
        // argument is an input.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            options.inputs.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (cli::answered(a, {USAGE, help.c_str(), VERSION}, console)) {
            return {};
        } else if (a == "-q" || a == "--quiet") {
            options.quiet = true;
        } else if (a == "--force") {
            options.force = true;
        } else if (a.starts_with("--") && importer::placementNamed(std::string_view(a).substr(2))) {
            options.engine.geometry.placement = *importer::placementNamed(std::string_view(a).substr(2));
        } else if (a == "-o" || a == "--output" || a == "--preview" || a == "--bmp" || a == "--palette") {
            std::optional<std::string> name = value();
            if (!name)
                return missing();
            (a == "--preview" ? options.preview : a == "--bmp" ? options.bmp : a == "--palette" ? options.palette : options.output) = *name;
        } else if (a == "--size") {
            std::optional<std::string> text = value();
            if (!text)
                return missing();
            std::optional<importer::Geometry> geometry = sizeOption(*text);
            if (!geometry)
                return {{}, usageError(console, "--size takes WxH: W a multiple of 8 up to 640, H even up to 400")};
            // Only these three fields are copied, so a --crop or --focus given earlier is kept.
            options.engine.geometry.placement = geometry->placement;
            options.engine.geometry.width = geometry->width;
            options.engine.geometry.height = geometry->height;
        } else if (a == "--crop") {
            std::optional<std::string> text = value();
            if (!text)
                return missing();
            std::optional<importer::Crop> crop = importer::cropOf(*text);
            if (!crop)
                return {{}, usageError(console, "--crop takes X,Y,W,H: the part of the picture taken, in its pixels (W and H at least 1)")};
            options.engine.geometry.crop = crop;
        } else if (a == "--focus") {
            std::optional<std::string> text = value();
            if (!text)
                return missing();
            std::optional<importer::Focus> focus = importer::focusNamed(*text);
            if (!focus)
                return {{}, usageError(console, "--focus takes X,Y (the picture's pixels) or " + importer::focusChoices())};
            options.engine.geometry.focus = *focus;
        } else if (const importer::Setting* setting = settingNamed(a)) {
            std::optional<std::string> text = value();
            if (!text)
                return missing();
            std::optional<float> n = importer::settingValue(*setting, *text);
            if (!n)
                return {{}, usageError(console, a + " takes a number " + importer::rangeOf(*setting))};
            // settingIn gives a reference to the setting's field inside the engine options.
            importer::settingIn(options.engine, *setting) = *n;
        } else if (a == "--no-rotate") {
            options.engine.keepStoredOrientation = true;
        } else if (a == "--dither") {
            std::optional<std::string> kind = value();
            if (!kind)
                return missing();
            std::optional<importer::Dither> dither = importer::ditherNamed(*kind);
            if (!dither)
                return {{}, usageError(console, "--dither takes " + importer::ditherChoices())};
            options.engine.dither = *dither;
        } else if (a == "--colours" || a == "--colors") {
            std::optional<std::string> text = value();
            if (!text)
                return missing();
            // --colours and --colors are the same option.
            std::optional<int> n = importer::wholeNumber(*text, importer::FEWEST_COLOURS, importer::MOST_COLOURS);
            if (!n)
                return {{}, usageError(console, a + " takes a number from " + std::to_string(importer::FEWEST_COLOURS) + " to "
                                                      + std::to_string(importer::MOST_COLOURS))};
            options.engine.colours = *n;
        } else if (a == "--max-bytes") {
            std::optional<std::string> text = value();
            if (!text)
                return missing();
            std::optional<int> n = importer::wholeNumber(*text, importer::SMALLEST_MAX_BYTES, importer::LARGEST_MAX_BYTES);
            if (!n)
                return {{}, usageError(console, "--max-bytes takes a number of bytes up to " + std::to_string(importer::LARGEST_MAX_BYTES))};
            options.engine.maxBytes = static_cast<size_t>(*n);
        } else {
            return {{}, usageError(console, "unknown option " + a)};
        }
    }
    // The checks below need every argument seen first, since -o, --preview and --bmp may come
    // before or after the inputs.
    if (options.inputs.empty())
        return {{}, usageError(console, "no INPUT given")};
    if (options.inputs.size() > 1 && (!options.output.empty() || !options.preview.empty() || !options.bmp.empty()))
        return {{}, usageError(console, "-o, --preview and --bmp name the files of a single INPUT")};
    if (!options.preview.empty() && cli::extensionOf(options.preview) != ".png")
        return {{}, usageError(console, "the preview " + options.preview + " must end in .png")};
    if (!options.bmp.empty() && cli::extensionOf(options.bmp) != ".bmp")
        return {{}, usageError(console, "the screen grab " + options.bmp + " must end in .bmp")};
    // A name without .grf is most often a slip (-o photo.png): the file
    // written would not be what its name says.
    if (!options.output.empty() && cli::extensionOf(options.output) != ".grf" && !options.force)
        return {{}, usageError(console, "the GRF file " + options.output + " does not end in .grf (--force takes it all the same)")};
    return {options};
}

// The palette of a GRF file or of a 16-colour BMP.
Step<grf::Palette> readPalette(const std::string& name, cli::Console& console, files::Identity& identity)
{
    // A file longer than LARGEST_INPUT gets the same message as a file of the wrong kind, not its
    // length.
    files::WholeFile file = files::readWholeFile(name, LARGEST_INPUT);
    if (file.tooLong)
        return {{}, console.fileError(name, "not a GRF file or a 16-colour BMP")};
    if (!file.ok)
        return {{}, console.fileError(name, file.error)};
    // The identity is set only after a successful read, and run adds it to the files no output may
    // replace.
    identity = file.identity;
    importer::PaletteRead read = importer::paletteOf(file.bytes);
    if (!read.palette)
        return {{}, console.fileError(name, read.problem)};
    return {*read.palette};
}

// What one input writes: its GRF file, and the preview and screen grab
// when asked for.
std::vector<cli::PlannedOutput> plannedOutputs(const std::string& input, const Options& options)
{
    // The GRF output is always first. convertOne relies on this: contents[0] is the GRF, and
    // outputs from index 1 on are the preview and then the screen grab.
    std::vector<cli::PlannedOutput> outputs;
    if (options.output.empty())
        outputs.push_back({cli::withExtension(input, ".grf"), cli::FileKind::Grf, "the GRF file of " + cli::printable(input)});
    else
        outputs.push_back({options.output, cli::FileKind::Grf, "-o"});
    if (!options.preview.empty())
        outputs.push_back({options.preview, cli::FileKind::Png, "--preview"});
    if (!options.bmp.empty())
        outputs.push_back({options.bmp, cli::FileKind::Bmp, "--bmp"});
    return outputs;
}

// Whether an input's outputs are refused (the message is out): one would be
// an input of the run, or a file img2grf did not make (unless forced).
bool refuseOutputs(const std::vector<cli::PlannedOutput>& outputs, const Options& options, const std::vector<files::Identity>& inputs,
                   cli::Console& console)
{
    for (const cli::PlannedOutput& output : outputs)
        if (files::isOneOf(output.name, inputs)) {
            // Suggests -o only when the GRF name came from the input's own name.
            console.fileError(output.name, "output would overwrite an input" + std::string(options.output.empty() && output.kind == cli::FileKind::Grf ? "; name the output with -o" : ""));
            return true;
        }
    // --force skips the check against existing files but never the check against the run's inputs.
    return !options.force && cli::refuseReplacing(outputs, console) != cli::EXIT_OK;
}

// One input, start to end; false when it failed (its message is out).
bool convertOne(const std::string& input, const Options& options, const std::vector<files::Identity>& inputs, cli::Console& console)
{
    // The steps run in order: read, convert, plan, refuse outputs, encode everything, then write.
    // Every refusal before the writes leaves nothing written.
    files::WholeFile file = files::readWholeFile(input, LARGEST_INPUT);
    if (file.tooLong) {
        console.fileError(input, "longer than " + cli::thousands(LARGEST_INPUT) + " bytes");
        return false;
    }
    if (!file.ok) {
        console.fileError(input, file.error);
        return false;
    }
    // An input is taken as a GRF file by its .grf extension alone.
    importer::Conversion conversion = importer::convertFile(file.bytes, cli::extensionOf(input) == ".grf", options.engine);
    if (!conversion.ok) {
        console.fileError(input, conversion.problem);
        return false;
    }
    const std::vector<cli::PlannedOutput> planned = plannedOutputs(input, options);
    if (refuseOutputs(planned, options, inputs, console))
        return false;
    const grf::Picture& picture = conversion.picture;
    // A picture with no cells can still be encoded as a GRF, but it cannot be drawn. So when a
    // preview or grab is asked for, the whole input is refused before anything is written.
    if (planned.size() > 1 && (picture.columns == 0 || picture.lines == 0)) {
        console.fileError(input, "the picture has no pixels (" + std::to_string(picture.columns) + " x " + std::to_string(picture.lines)
                                     + " cells), so there is no preview or screen grab of it; nothing was written");
        return false;
    }

    std::vector<std::vector<uint8_t>> contents = {grf::encode(picture)};
    if (planned.size() > 1) {
        // Drawn once and shared by the PNG and the BMP.
        grf::IndexedImage shown = grf::render(picture, false);
        for (size_t i = 1; i < planned.size(); ++i)
            contents.push_back(planned[i].kind == cli::FileKind::Png ? images::encodePng(shown.width, shown.height, images::toRgb(shown))
                                                                      : images::encodeBmp(shown));
    }
    for (size_t i = 0; i < planned.size(); ++i) {
        // Files are written in planned order and the first failure stops the rest, so the GRF may
        // already be written when a preview fails. Empty contents mean encoding failed.
        std::string problem = contents[i].empty() ? "cannot write: the picture could not be encoded" : files::writeWholeFile(planned[i].name, contents[i]);
        if (!problem.empty()) {
            console.fileError(planned[i].name, problem);
            return false;
        }
    }
    if (!options.quiet) {
        char error[64];
        std::snprintf(error, sizeof error, "%.2f", conversion.error.plain);
        console.out(cli::printable(input) + " -> " + cli::printable(planned[0].name) + ": " + std::to_string(picture.columns) + " x "
                    + std::to_string(picture.lines) + " cells, " + cli::thousands(contents[0].size()) + " bytes, error " + error
                    + (conversion.exact ? " (exact)" : "") + "\n");
    }
    return true;
}

} // namespace

// parse failures return before any file is touched. The palette is read before any output is
// planned or written.
int run(const std::vector<std::string>& arguments, cli::Console& console)
{
    Step<Options> parsed = parse(arguments, console);
    if (!parsed.value)
        return parsed.exitCode;
    Options& options = *parsed.value;

    // Every file the run reads: no output may be one of them.
    std::vector<files::Identity> inputs;
    // A name whose identity cannot be found is left out here. If it cannot be read, convertOne
    // reports that later.
    for (const std::string& input : options.inputs) {
        files::Identity identity;
        if (files::identityOfName(input.c_str(), &identity))
            inputs.push_back(identity);
    }
    // A bad palette ends the whole run before any input is converted, with readPalette's exit
    // code.
    if (!options.palette.empty()) {
        files::Identity identity;
        Step<grf::Palette> palette = readPalette(options.palette, console, identity);
        if (!palette.value)
            return palette.exitCode;
        options.engine.palette = *palette.value;
        inputs.push_back(identity);
    }

    // The outputs of the whole run, against each other, before anything is
    // written: two inputs must not write one file, nor two options name one.
    std::vector<cli::PlannedOutput> everyOutput;
    // Every output of every input is planned up front. clashingOutputs gives the indices of two
    // planned outputs that clash.
    for (const std::string& input : options.inputs)
        for (cli::PlannedOutput& output : plannedOutputs(input, options))
            everyOutput.push_back(std::move(output));
    if (auto clash = cli::clashingOutputs(everyOutput)) {
        console.message(cli::clashMessage(everyOutput[clash->first], everyOutput[clash->second]));
        return cli::EXIT_USAGE;
    }

    int exitCode = cli::EXIT_OK;
    // A failure does not stop the loop, so each input gets its own message.
    for (const std::string& input : options.inputs)
        if (!convertOne(input, options, inputs, console))
            exitCode = cli::EXIT_FAILED;
    return exitCode;
}

} // namespace img2grf
