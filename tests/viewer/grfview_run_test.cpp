// grfview as a user meets it, and the round trip with the converter.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <random>
#include <sys/stat.h>

#include "bmp_builder.h"
#include "grf_examples.h"
#include "image_files.h"
#include "process_runner.h"
#include "version.h"
#include "tools.h"

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

namespace {

const testkit::Tool GRFVIEW{GRFVIEW_PATH, "GRFVIEW_EXE"};
const testkit::Tool CONVERTER{OMBRIX2GRF_PATH, "OMBRIX2GRF_EXE"};

testkit::RunResult grfview(const testkit::ScratchDirectory& dir, std::vector<std::string> arguments,
                           testkit::RunOptions options = {})
{
    testkit::RunResult result = testkit::runTool(GRFVIEW, dir.path(), std::move(arguments), options);
    EXPECT_EQ(result.signal, 0);
    return result;
}

testkit::RunResult convert(const testkit::ScratchDirectory& dir, const std::string& name)
{
    return testkit::runTool(CONVERTER, dir.path(), {name});
}

// Text as a console shows it: lines end with "\r\n" under Windows.
std::string shown(const std::string& text)
{
    if (!testkit::testingWindowsBuilds())
        return text;
    std::string converted;
    for (char c : text)
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

std::string errorLine(const std::string& text)
{
    return shown(text + "\n");
}

images::IndexedBmp readBmp(const fs::path& path)
{
    std::string bytes = readFile(path);
    images::ReadBmp read = images::decodeBmp(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(read.ok) << path << ": " << read.error;
    return read.image;
}

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    grf::Rgb at(int x, int y) const
    {
        size_t i = 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

RgbPicture readPng(const fs::path& path)
{
    std::string bytes = readFile(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    RgbPicture picture;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) << image.message;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

TEST(GrfviewRun, WritesThePictureUnderTheDefaultOrGivenName)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string written;
        const char* signature;
    };
    const Case cases[] = {
        {{"pic.grf"}, "pic.grf.png", "\x89PNG"},
        {{"pic.grf", "out.PNG"}, "out.PNG", "\x89PNG"},
        {{"pic.grf", "out.Bmp"}, "out.Bmp", "BM"},
        {{"--screen", "pic.grf", "screen.bmp"}, "screen.bmp", "BM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.grf", grfexamples::workedExample());
        auto result = grfview(dir, c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        std::string written = readFile(dir / c.written);
        EXPECT_EQ(written.substr(0, std::strlen(c.signature)), c.signature);
    }
}

TEST(GrfviewRun, ScreenBmpIsTheWholeScreen)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.grf", grfexamples::workedExample());
    ASSERT_EQ(grfview(dir, {"--screen", "pic.grf", "screen.bmp"}).exitCode, 0);
    images::IndexedBmp screen = readBmp(dir / "screen.bmp");
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 400);
    EXPECT_EQ(screen.colours[screen.pixels[0]], grf::Rgb{});                       // black around it
    EXPECT_EQ(screen.colours[screen.pixels[196 * 640 + 312]], (grf::Rgb{0, 0, 170}));   // its top left cell
}

TEST(GrfviewRun, UsageErrorsExitWithTwoAndWriteNothing)
{
    const std::vector<std::string> cases[] = {
        {}, {"--bogus", "pic.grf"}, {"pic.grf", "out.jpg"}, {"pic.grf", "out"}, {"--compare"},
        {"a.grf", "b.png", "c.png"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.back());
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.grf", grfexamples::workedExample());
        auto result = grfview(dir, arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.errors.find("usage: grfview"), std::string::npos) << result.errors;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// An output that is an input of the run, however it is spelled or linked,
// is refused before anything is written, and the input stays as it was.
TEST(GrfviewRun, OutputThatIsAnInputIsRefused)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* link;   // made beside the inputs: "hard" or "symbolic" link out.png -> pic.grf
        std::string message;
    };
    const Case cases[] = {
        {"same name", {"pic.png", "pic.png"}, "", "grfview: pic.png: output would overwrite the input pic.png"},
        {"./ spelling", {"pic.png", "./pic.png"}, "", "grfview: ./pic.png: output would overwrite the input pic.png"},
        {"hard link", {"pic.grf", "out.png"}, "hard", "grfview: out.png: output would overwrite the input pic.grf"},
        {"symbolic link", {"pic.grf", "out.png"}, "symbolic", "grfview: out.png: output would overwrite the input pic.grf"},
        {"the --compare source", {"--compare", "shot.bmp", "shot.grf", "shot.bmp"}, "",
         "grfview: shot.bmp: output would overwrite the input shot.bmp"},
        {"the --compare picture", {"--compare", "shot.bmp", "shot.grf", "shot-diff.png"}, "",
         "grfview: shot-diff-diff.png: output would overwrite the input shot.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link[0] == 's' || std::string(c.name) == "the --compare picture")
            if (testkit::testingWindowsBuilds())
                continue;   // symbolic links need privileges there
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.png", grfexamples::workedExample());   // a GRF file under a picture's name
        writeFile(dir / "pic.grf", grfexamples::workedExample());
        writeFile(dir / "shot.grf", grfexamples::workedExample());
        bmp::Picture source = bmp::blankPicture(16, 6);
        writeFile(dir / "shot.bmp", bmp::encode(source));
        if (std::string(c.link) == "hard")
            fs::create_hard_link(dir / "pic.grf", dir / "out.png");
        if (std::string(c.link) == "symbolic")
            fs::create_symlink("pic.grf", dir / "out.png");
        if (std::string(c.name) == "the --compare picture")
            fs::create_symlink("shot.bmp", dir / "shot-diff-diff.png");
        std::string before = testkit::listDirectory(dir.path());
        auto result = grfview(dir, c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, errorLine(c.message));
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(testkit::listDirectory(dir.path()), before);
        EXPECT_EQ(readFile(dir / "pic.grf"), testkit::toString(grfexamples::workedExample()));
        EXPECT_EQ(readFile(dir / "pic.png"), testkit::toString(grfexamples::workedExample()));
        EXPECT_EQ(readFile(dir / "shot.bmp"), testkit::toString(bmp::encode(source)));
    }
}

// Inputs that are not regular files are refused at once, without blocking;
// a file longer than any file of its kind is refused without reading it all.
TEST(GrfviewRun, InputsThatCannotBeTakenAreRefusedAtOnce)
{
    const bool windows = testkit::testingWindowsBuilds();
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.grf", grfexamples::workedExample());
    fs::create_directory(dir / "folder.grf");
    if (!windows) {
        ASSERT_EQ(mkfifo((dir / "fifo.grf").c_str(), 0600), 0);
        ASSERT_EQ(mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
    }
    std::vector<uint8_t> longGrf = grfexamples::workedExample();
    longGrf.resize(48133, 0);
    writeFile(dir / "long.grf", longGrf);
    std::vector<uint8_t> longest = grfexamples::workedExample();   // the longest file is refused for what it holds
    longest.resize(48132, 0);
    writeFile(dir / "longest.grf", longest);
    writeFile(dir / "long.bmp", std::string(1048577, 'B'));
    const struct {
        std::vector<std::string> arguments;
        std::string message;
        size_t systemReason;   // where the system's own words start, which differ on Windows; 0 for none
        bool posixOnly;
    } cases[] = {
        {{"missing.grf"}, "grfview: missing.grf: cannot open: No such file or directory", 35, false},
        {{"folder.grf"}, "grfview: folder.grf: cannot open: Is a directory", 34, false},
        {{"fifo.grf"}, "grfview: fifo.grf: cannot open: not a regular file", 0, true},
        {{"/dev/zero", "zero.png"}, "grfview: /dev/zero: cannot open: not a regular file", 0, true},
        {{"long.grf"}, "grfview: long.grf: longer than 48,132 bytes, the largest GRF file", 0, false},
        {{"longest.grf"}, "grfview: longest.grf: 47986 bytes after the last column", 0, false},
        {{"--compare", "fifo.bmp", "pic.grf"}, "grfview: fifo.bmp: cannot open: not a regular file", 0, true},
        {{"--compare", "long.bmp", "pic.grf"}, "grfview: long.bmp: longer than 1,048,576 bytes, the largest screen grab", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (windows && c.posixOnly)
            continue;
        std::string before = testkit::listDirectory(dir.path());
        testkit::RunOptions options;
        options.timeoutSeconds = 20;
        auto result = grfview(dir, c.arguments, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 1);
        if (windows && c.systemReason) {
            EXPECT_EQ(result.errors.substr(0, c.systemReason), c.message.substr(0, c.systemReason));
        } else {
            EXPECT_EQ(result.errors, errorLine(c.message));
        }
        EXPECT_EQ(testkit::listDirectory(dir.path()), before);
    }
}

// What goes to standard output must arrive: a full device is an error.
TEST(GrfviewRun, StandardOutputThatTakesNothingIsAnError)
{
    NOT_APPLICABLE_ON_WINDOWS("there is no /dev/full");
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.grf", grfexamples::workedExample());
    writeFile(dir / "pic.bmp", bmp::encode(bmp::blankPicture(16, 6)));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--info", "pic.grf"}, {"--compare", "pic.bmp", "pic.grf"}, {"--version"}}) {
        SCOPED_TRACE(arguments.front());
        testkit::RunOptions options;
        options.stdoutPath = "/dev/full";
        auto result = grfview(dir, arguments, options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, "grfview: standard output: cannot write: No space left on device\n");
    }
}

TEST(GrfviewRun, NamesInAnyScript)
{
    testkit::ScratchDirectory dir;
    const std::string name = "\xD0\xB6\xD0\xBF\xD0\xB3";   // three Cyrillic letters
    writeFile(dir / (name + ".grf"), grfexamples::workedExample());
    auto result = grfview(dir, {name + ".grf"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(readFile(dir / (name + ".grf.png")).substr(1, 3), "PNG");
}

TEST(GrfviewRun, HelpAndVersion)
{
    testkit::ScratchDirectory dir;
    auto help = grfview(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--compare SOURCE.bmp"), std::string::npos);
    auto version = grfview(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, shown("grfview " TOOLS_VERSION "\n"));
}

TEST(GrfviewRun, FilesThatCannotBeReadOrDecodedExitWithOne)
{
    for (const grfexamples::Broken& b : grfexamples::brokenFiles()) {
        SCOPED_TRACE(b.name);
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.grf", b.file);
        auto result = grfview(dir, {"pic.grf"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, errorLine(std::string("grfview: pic.grf: ") + b.message));
        EXPECT_FALSE(fs::exists(dir / "pic.grf.png"));
    }
}

TEST(GrfviewRun, InfoTellsWhatIsInTheFile)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.grf", grfexamples::workedExample());
    auto result = grfview(dir, {"--info", "pic.grf"});
    std::string expected =
        "file size: 146 bytes\n"
        "placement: column 39, line 98\n"
        "size in cells: 2 x 3\n"
        "size in pixels: 16 x 6\n"
        "pixel section: 6 bytes\n"
        "attribute pairs: 4\n"
        "over 36,864 bytes: no\n"
        "palette 0: #000000\n"
        "palette 1: #0000AA\n";
    for (int i = 2; i < 15; ++i)
        expected += "palette " + std::to_string(i) + ": #000000\n";
    expected += "palette 15: #FFFFFF\n";
    EXPECT_EQ(result.output, shown(expected));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(fs::exists(dir / "pic.grf.png"));   // --info alone writes no picture
}

// 24 x 4 pixels converted by ombrix2grf: cell (line 0, column 1) holds three
// colours, so the GRF file shows it differently; the rest hold two or one.
void writeComparedPair(const testkit::ScratchDirectory& dir)
{
    bmp::Picture source = bmp::blankPicture(24, 4);
    const uint8_t line0[24] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 4, 5, 3, 4, 5, 3, 4, 6, 6, 6, 6, 6, 6, 6, 6};
    const uint8_t line1[24] = {7, 7, 7, 7, 7, 7, 7, 7, 9, 9, 9, 9, 10, 10, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int x = 0; x < 24; ++x) {
        source.at(x, 0) = line0[x];
        source.at(x, 2) = line1[x];
    }
    bmp::doubleLines(source);
    writeFile(dir / "pic.bmp", bmp::encode(source));
    ASSERT_EQ(convert(dir, "pic.bmp").exitCode, 0);
}

const grf::Rgb ORANGE{255, 128, 0};

TEST(GrfviewRun, CompareCountsTheCellsTheConversionChanged)
{
    testkit::ScratchDirectory dir;
    writeComparedPair(dir);
    auto result = grfview(dir, {"--compare", "pic.bmp", "pic.grf", "view.png"});
    EXPECT_EQ(result.output, shown("cells differing: 1 of 6 (16.67%)\n"));
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    RgbPicture view = readPng(dir / "view.png");
    RgbPicture diff = readPng(dir / "view-diff.png");

    // Four times larger; the outline runs round the edge of the one changed
    // cell, 32 x 8 pixels from (32, 0); inside it, and everywhere else, the
    // picture shows through.
    ASSERT_EQ(diff.width, 4 * 24);
    ASSERT_EQ(diff.height, 4 * 4);
    for (int y = 0; y < diff.height; ++y)
        for (int x = 0; x < diff.width; ++x) {
            bool onOutline = x >= 32 && x < 64 && y < 8 && (x == 32 || x == 63 || y == 0 || y == 7);
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_EQ(diff.at(x, y), onOutline ? ORANGE : view.at(x / 4, y / 4));
        }

    writeFile(dir / "other.bmp", bmp::encode(bmp::blankPicture(32, 4)));
    auto mismatch = grfview(dir, {"--compare", "other.bmp", "pic.grf", "again.png"});
    EXPECT_EQ(mismatch.exitCode, 1);
    EXPECT_EQ(mismatch.errors, errorLine("grfview: other.bmp: the source is 32 x 4 pixels, the picture 24 x 4"));
    EXPECT_FALSE(fs::exists(dir / "again.png"));
}

TEST(GrfviewRun, CompareWithScreenComparesThePictureAlone)
{
    testkit::ScratchDirectory dir;
    writeComparedPair(dir);
    auto plain = grfview(dir, {"--compare", "pic.bmp", "pic.grf", "plain.png"});
    auto screen = grfview(dir, {"--screen", "--compare", "pic.bmp", "pic.grf", "screen.png"});
    EXPECT_EQ(screen.exitCode, 0) << screen.errors;
    EXPECT_EQ(screen.output, plain.output);
    RgbPicture whole = readPng(dir / "screen.png");
    EXPECT_EQ(whole.width, 640);
    EXPECT_EQ(whole.height, 400);
    EXPECT_EQ(readFile(dir / "screen-diff.png"), readFile(dir / "plain-diff.png"));
}

TEST(GrfviewRun, PictureWithoutPixelsIsRefusedButTheScreenShows)
{
    std::vector<uint8_t> noColumns = grfexamples::workedExample();
    noColumns.resize(132);
    noColumns[128] = 40;
    noColumns[130] = 0;
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.grf", noColumns);
    auto refused = grfview(dir, {"pic.grf"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.errors, errorLine("grfview: pic.grf: the picture has no pixels (0 x 3 cells); --screen shows the empty screen"));
    EXPECT_FALSE(fs::exists(dir / "pic.grf.png"));
    auto screen = grfview(dir, {"--screen", "pic.grf"});
    EXPECT_EQ(screen.exitCode, 0) << screen.errors;
    EXPECT_EQ(readPng(dir / "pic.grf.png").width, 640);
}

// A random picture: every cell of an even row holds at most two of the
// colours 0 to 15 (or any of them, when twoColours is false); odd rows
// repeat the row above.
bmp::Picture randomPicture(std::mt19937& random, bool twoColours, bool paletteOf85)
{
    std::uniform_int_distribution<int> columns(1, 12), lines(1, 30), colour(0, 15), bit(0, 1), component(0, 255), digit(0, 3);
    bmp::Picture picture = bmp::blankPicture(8 * columns(random), 2 * lines(random));
    for (auto& c : picture.colours)
        c = paletteOf85 ? bmp::Colour{static_cast<uint8_t>(85 * digit(random)), static_cast<uint8_t>(85 * digit(random)),
                                      static_cast<uint8_t>(85 * digit(random))}
                        : bmp::Colour{static_cast<uint8_t>(component(random)), static_cast<uint8_t>(component(random)),
                                      static_cast<uint8_t>(component(random))};
    for (int y = 0; y < picture.height; y += 2)
        for (int cell = 0; cell < picture.width / 8; ++cell) {
            uint8_t pair[2] = {static_cast<uint8_t>(colour(random)), static_cast<uint8_t>(colour(random))};
            for (int x = 0; x < 8; ++x)
                picture.at(8 * cell + x, y) = twoColours ? pair[bit(random)] : static_cast<uint8_t>(colour(random));
        }
    bmp::doubleLines(picture);
    return picture;
}

TEST(GrfviewRoundTrip, TwoColourPicturesComeBackUnchanged)
{
    std::mt19937 random(20261211);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        bmp::Picture source = randomPicture(random, true, true);
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.bmp", bmp::encode(source));
        auto converted = convert(dir, "pic.bmp");
        ASSERT_EQ(converted.exitCode, 0) << converted.output << converted.errors << "[" << testkit::listDirectory(dir.path()) << "]";
        ASSERT_EQ(grfview(dir, {"pic.grf", "view.bmp"}).exitCode, 0);
        images::IndexedBmp view = readBmp(dir / "view.bmp");
        ASSERT_EQ(view.width, source.width);
        ASSERT_EQ(view.height, source.height);
        EXPECT_EQ(view.pixels, source.pixels);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(view.colours[i], (grf::Rgb{source.colours[i].red, source.colours[i].green, source.colours[i].blue})) << i;
    }
}

TEST(GrfviewRoundTrip, ThePreviewIsAFixedPointOfTheConversion)
{
    std::mt19937 random(1984);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.bmp", bmp::encode(randomPicture(random, false, false)));
        auto converted = convert(dir, "pic.bmp");
        ASSERT_EQ(converted.exitCode, 0) << converted.output << converted.errors << "[" << testkit::listDirectory(dir.path()) << "]";
        ASSERT_EQ(grfview(dir, {"pic.grf", "first.bmp"}).exitCode, 0);
        ASSERT_EQ(convert(dir, "first.bmp").exitCode, 0);
        ASSERT_EQ(grfview(dir, {"first.grf", "second.bmp"}).exitCode, 0);
        EXPECT_EQ(readFile(dir / "first.grf"), readFile(dir / "pic.grf"));
        EXPECT_EQ(readFile(dir / "second.bmp"), readFile(dir / "first.bmp"));
    }
}

} // namespace
