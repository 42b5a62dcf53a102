// img2grf as a user meets it: the built binary in scratch directories, with
// grfview and ombrix2grf beside it to see what its files show.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <stb_image_write.h>
#include <sys/stat.h>

#include "bmp_builder.h"
#include "grf_examples.h"
#include "decoding.h"
#include "image_files.h"
#include "process_runner.h"
#include "version.h"
#include "tools.h"

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

namespace {

// The three programs these tests run; each run passes a scratch directory's path with its
// arguments, and the relative file names in those arguments are the files the tests write into
// that directory.
const testkit::Tool IMG2GRF{IMG2GRF_PATH, "IMG2GRF_EXE"};
const testkit::Tool GRFVIEW{GRFVIEW_PATH, "GRFVIEW_EXE"};
const testkit::Tool CONVERTER{OMBRIX2GRF_PATH, "OMBRIX2GRF_EXE"};

testkit::RunResult img2grf(const testkit::ScratchDirectory& dir, std::vector<std::string> arguments, testkit::RunOptions options = {})
{
    // Every img2grf run made through this helper records a failure, without stopping the test,
    // when the run reports a non-zero signal; the exit code is left for each test to check.
    testkit::RunResult result = testkit::runTool(IMG2GRF, dir.path(), std::move(arguments), options);
    EXPECT_EQ(result.signal, 0);
    return result;
}

// Text as a console shows it: lines end with "\r\n" under Windows.
std::string shown(const std::string& text)
{
    // Outside Windows builds the text is returned unchanged.
    if (!testkit::testingWindowsBuilds())
        return text;
    std::string converted;
    // Each "\n" becomes "\r\n" and every other character is copied, so "a\nb\n" becomes
    // "a\r\nb\r\n".
    for (char c : text)
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    // The string's characters become bytes one for one, which is how files read back as strings
    // are handed to the decoders.
    return {text.begin(), text.end()};
}

// A small photograph-like picture: smooth colours, as a PNG.
std::vector<uint8_t> smoothPng(int width, int height, int seed = 0)
{
    // Pixels are packed three bytes each, row by row: red rises with x and is shifted by 40 for
    // each seed step (mod 256), green rises with y, and blue follows x + y. At width 320, x 160
    // and seed 0, red is 127; with seed 1 it is 167.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {static_cast<uint8_t>((x * 255 / width + seed * 40) % 256), static_cast<uint8_t>(y * 255 / height),
                                   static_cast<uint8_t>((x + y + seed * 17) % 256)});
    return images::encodePng(width, height, rgb);
}

// Sink for stb's callback writer: the context is the vector being filled, and each chunk of size
// bytes is appended to its end.
void appendToVector(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> smoothJpeg(int width, int height)
{
    // The smooth PNG is decoded back to plain RGB so that the JPEG shows the same picture at
    // quality 90 with three components.
    images::ReadPicture png = images::decodePicture(smoothPng(width, height));
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(appendToVector, &jpeg, width, height, 3, png.picture.view().rgb, 90);
    return jpeg;
}

// What a GRF file shows, as grfview draws it (the whole screen, so that the
// placement counts too; black around the picture, whatever its palette).
std::string screenOf(const testkit::ScratchDirectory& dir, const std::string& grf)
{
    // grfview writes screen-of.png into the directory, overwriting it on each call; the picture is
    // read before this returns, so two calls in one directory can be compared.
    auto result = testkit::runTool(GRFVIEW, dir.path(), {"--screen", grf, "screen-of.png"});
    EXPECT_EQ(result.exitCode, 0) << grf << ": " << result.errors;
    images::ReadPicture read = images::decodePicture(bytesOf(readFile(dir / "screen-of.png")));
    EXPECT_TRUE(read.ok) << read.error;
    std::span<const uint8_t> rgb = read.picture.bytes();
    // The pixel bytes are returned as a string so that two screens compare with == and a mismatch
    // does not print every byte.
    return std::string(rgb.begin(), rgb.end());
}

TEST(Img2grfRun, ConvertsEachInputBesideItselfAndGoesOnAfterAFailure)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "photo.png", smoothPng(320, 200));
    // Only the PNG signature and some text follow, so this input must fail to decode while the
    // other two still convert.
    writeFile(dir / "broken.png", std::string("\x89PNG\r\n\x1a\nnothing after the signature", 36));
    fs::create_directory(dir / "shots");
    writeFile(dir / "shots" / "photo.jpg", smoothJpeg(160, 100));
    auto result = img2grf(dir, {"photo.png", "broken.png", "shots/photo.jpg"});
    // Exit code 1 says some input failed, even though the other two were converted beside their
    // own inputs, one of them inside the subdirectory.
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_TRUE(fs::exists(dir / "photo.grf"));
    ASSERT_TRUE(fs::exists(dir / "shots" / "photo.grf"));
    EXPECT_FALSE(fs::exists(dir / "broken.grf"));
    // One line a picture: the cells, the bytes (with thousands marked), the error.
    std::string lines = result.output;
    // The first input's line must open the output; the JPEG's line may come anywhere after it.
    EXPECT_EQ(lines.find(shown("photo.png -> photo.grf: 80 x 200 cells, ")), 0u) << lines;
    EXPECT_NE(lines.find(shown("shots/photo.jpg -> shots/photo.grf: 80 x 200 cells, ")), std::string::npos) << lines;
    size_t bytes = fs::file_size(dir / "photo.grf");
    // Thousands marking as expected in the output: 45012 bytes gives "45" + "," + "1012" without
    // its first digit, i.e. "45,012"; adding 1000 keeps the leading zeros of the last three
    // digits.
    std::string size = std::to_string(bytes / 1000) + "," + std::to_string(bytes % 1000 + 1000).substr(1);
    EXPECT_NE(lines.find(size + " bytes, error "), std::string::npos) << lines;
    EXPECT_EQ(result.errors.find("img2grf: broken.png: "), 0u) << result.errors;
    // The converted photo must stay within the size the machine can load.
    EXPECT_LE(bytes, grf::LOADING_LIMIT);
}

TEST(Img2grfRun, NamedOutputsQuietRunsAndTheirRules)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "photo.png", smoothPng(64, 40));
    // -q must silence both streams, and -o must replace the default name, so photo.grf must not
    // appear.
    auto quiet = img2grf(dir, {"-q", "photo.png", "-o", "named.grf", "--preview", "look.png", "--bmp", "grab.bmp"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.errors;
    EXPECT_EQ(quiet.output, "");
    EXPECT_EQ(quiet.errors, "");
    EXPECT_FALSE(fs::exists(dir / "photo.grf"));

    // The preview is grfview's own picture of the file.
    ASSERT_EQ(testkit::runTool(GRFVIEW, dir.path(), {"named.grf", "grfview.png"}).exitCode, 0);
    // The preview must be byte for byte the picture grfview draws of the same file.
    EXPECT_TRUE(readFile(dir / "look.png") == readFile(dir / "grfview.png"));
    // The screen grab converts back into a file that shows the same.
    ASSERT_EQ(testkit::runTool(CONVERTER, dir.path(), {"grab.bmp"}).exitCode, 0);
    // ombrix2grf writes grab.grf beside grab.bmp; comparing whole screens checks placement as well
    // as pixels.
    EXPECT_TRUE(screenOf(dir, "grab.grf") == screenOf(dir, "named.grf"));
}

TEST(Img2grfRun, UsageErrorsExitWithTwoAndWriteNothing)
{
    // Each argument list is a usage error: an unknown option, one output named for two inputs, a
    // preview or grab of the wrong kind, a value out of range or unreadable, or an option left
    // without its value.
    const std::vector<std::string> cases[] = {
        {},
        {"--bogus", "photo.png"},
        {"a.png", "b.png", "-o", "one.grf"},
        {"a.png", "b.png", "--preview", "one.png"},
        {"photo.png", "--preview", "look.bmp"},
        {"photo.png", "--bmp", "grab.png"},
        {"photo.png", "--size", "100x50"},
        {"photo.png", "--size", "640x401"},
        {"photo.png", "--size", "wide"},
        {"photo.png", "--dither", "random"},
        {"photo.png", "--colours", "17"},
        {"photo.png", "--colours", "0"},
        {"photo.png", "--max-bytes", "48133"},
        {"photo.png", "--max-bytes", "lots"},
        {"photo.png", "-o"},
        {"photo.png", "--crop", "0,0,8"},
        {"photo.png", "--crop", "0,0,0,8"},
        {"photo.png", "--crop", "-1,0,8,8"},
        {"photo.png", "--focus", "middle"},
        {"photo.png", "--brightness", "1.5"},
        {"photo.png", "--contrast", "-2"},
        {"photo.png", "--saturation", "lots"},
        {"photo.png", "--gamma", "0"},
        {"photo.png", "--dither-strength", "2"},
        {"photo.png", "--gamma"},
    };
    for (const auto& arguments : cases) {
        // The last argument names the case in failure messages, "(none)" for the empty list.
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.back());
        testkit::ScratchDirectory dir;
        // Each case gets a fresh directory holding only photo.png, so a listing of just that name
        // proves nothing was written.
        writeFile(dir / "photo.png", smoothPng(16, 8));
        auto result = img2grf(dir, arguments);
        EXPECT_EQ(result.exitCode, 2);
        // The message must begin with the program's name and also carry the usage text.
        EXPECT_EQ(result.errors.find("img2grf: "), 0u) << result.errors;
        EXPECT_NE(result.errors.find("usage: img2grf"), std::string::npos) << result.errors;
        EXPECT_EQ(testkit::listDirectory(dir.path()), "photo.png");
    }
}

// The part of the picture, the point kept and the adjustments come from the
// command line to the picture: a crop of the white half shows white, no
// saturation shows grey; a crop or focus that lies outside the picture is
// refused by name, and nothing is written.
TEST(Img2grfRun, CropFocusAndAdjustmentsAreTheOnesAskedFor)
{
    // A 64 x 40 picture whose left half is black and right half white; each pixel inserts the same
    // value three times.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            rgb.insert(rgb.end(), 3, static_cast<uint8_t>(x < 32 ? 0 : 255));
    testkit::ScratchDirectory dir;
    writeFile(dir / "halves.png", images::encodePng(64, 40, rgb));
    // The crop starts at x 32 and, by the refusal messages below, reads as x, y, width and height,
    // so it covers only the white half.
    auto result = img2grf(dir, {"-q", "--crop", "32,0,32,40", "--size", "64x80", "halves.png", "--preview", "white.png"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    images::ReadPicture white = images::decodePicture(bytesOf(readFile(dir / "white.png")));
    ASSERT_TRUE(white.ok) << white.error;
    std::span<const uint8_t> pixels = white.picture.bytes();
    // Every byte of every pixel of the preview must be 255.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 255; }));

    // An adjustment named on the command line is the one made: without
    // saturation every colour is grey.
    writeFile(dir / "colours.png", smoothPng(64, 40));
    // Saturation -1 is expected to drain all colour, with dithering at full strength.
    result = img2grf(dir, {"-q", "--saturation", "-1", "--dither-strength", "1", "colours.png", "--preview", "grey.png"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    images::ReadPicture grey = images::decodePicture(bytesOf(readFile(dir / "grey.png")));
    ASSERT_TRUE(grey.ok) << grey.error;
    std::span<const uint8_t> shownGrey = grey.picture.bytes();
    // The loop steps over RGB triples; each pixel's three components must be equal.
    for (size_t i = 0; i < shownGrey.size(); i += 3)
        ASSERT_TRUE(shownGrey[i] == shownGrey[i + 1] && shownGrey[i] == shownGrey[i + 2]) << "pixel " << i / 3;

    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } refused[] = {
        {{"--crop", "60,0,10,10", "halves.png"}, "img2grf: halves.png: the crop 60,0,10,10 lies outside the picture (64 x 40)\n"},
        {{"--fill", "--focus", "70,5", "halves.png"}, "img2grf: halves.png: the focus 70,5 lies outside the picture (64 x 40)\n"},
    };
    // Each refusal runs in a fresh directory holding only halves.png, and exits with 1, as a
    // failed input, rather than the usage error's 2.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        testkit::ScratchDirectory fresh;
        writeFile(fresh / "halves.png", images::encodePng(64, 40, rgb));
        auto run = img2grf(fresh, c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        // The whole error text must match, with Windows line ends where they apply.
        EXPECT_EQ(run.errors, shown(c.message));
        EXPECT_EQ(testkit::listDirectory(fresh.path()), "halves.png");
    }
}

TEST(Img2grfRun, HelpAndVersion)
{
    testkit::ScratchDirectory dir;
    auto help = img2grf(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The help text must list the --dither option with its argument.
    EXPECT_NE(help.output.find("--dither KIND"), std::string::npos);
    auto version = img2grf(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version line is the program's name and the build's TOOLS_VERSION, ending in a newline.
    EXPECT_EQ(version.output, shown("img2grf " TOOLS_VERSION "\n"));
}

// A PNG's first chunk claiming a size: no pixels follow.
std::vector<uint8_t> pngHeader(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Width then height are appended as four bytes each, most significant first: 100000 gives 0,
    // 1, 134, 160.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<uint8_t>(v >> shift));
    file.insert(file.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return file;
}

// A JPEG's start and frame header claiming a size, and nothing else.
std::vector<uint8_t> jpegHeader(uint16_t width, uint16_t height)
{
    // Height comes before width, each as two bytes with the high byte first; 65535 gives 255, 255.
    return {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
            static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
}

TEST(Img2grfRun, InputsThatAreNoPictureAreRefusedAndNothingIsWritten)
{
    // Read once for the FIFO case, which runs only outside Windows.
    const bool windows = testkit::testingWindowsBuilds();
    std::vector<uint8_t> truncatedPng = smoothPng(64, 40);
    // Half of a valid PNG and two thirds of a valid JPEG keep their headers but lose pixel data.
    truncatedPng.resize(truncatedPng.size() / 2);
    std::vector<uint8_t> truncatedJpeg = smoothJpeg(64, 40);
    truncatedJpeg.resize(truncatedJpeg.size() * 2 / 3);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;   // a directory when empty and the name has no dot
        std::string message;
    } cases[] = {
        {"empty.png", {}, "img2grf: empty.png: not a picture ("},
        {"text.png", bytesOf("just some words\n"), "img2grf: text.png: not a picture ("},
        {"half.png", truncatedPng, "img2grf: half.png: PNG cut short"},
        {"half.jpg", truncatedJpeg, "img2grf: half.jpg: JPEG cut short"},
        {"huge.png", pngHeader(100000, 100000), "img2grf: huge.png: larger than 16384 x 16384 pixels (100000 x 100000)"},
        {"huge.jpg", jpegHeader(65535, 65535), "img2grf: huge.jpg: larger than 16384 x 16384 pixels (65535 x 65535)"},
        {"folder", {}, "img2grf: folder: cannot open: "},
        {"flat.ppm", bytesOf("P6\n4 0\n255\n"), "img2grf: flat.ppm: a picture of 4 x 0 pixels has none to show"},
        {"broken.grf", bytesOf("not a GRF file at all"), "img2grf: broken.grf: file is 21 bytes long, shorter than the 132-byte header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ScratchDirectory dir;
        // "folder" becomes a real directory instead of a file, so opening it as a picture fails.
        if (std::string(c.name) == "folder")
            fs::create_directory(dir / c.name);
        else
            writeFile(dir / c.name, c.bytes);
        // The listing taken before the run is compared after it, proving no output and no partial
        // file were left.
        const std::string before = testkit::listDirectory(dir.path());
        auto result = img2grf(dir, {c.name});
        EXPECT_EQ(result.exitCode, 1);
        // Only the start is compared, since each message's tail after "(" or ": " is left open by
        // the expected text.
        EXPECT_EQ(result.errors.substr(0, c.message.size()), shown(c.message)) << result.errors;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(testkit::listDirectory(dir.path()), before);
    }
    // mkfifo is POSIX only; with no writer on the FIFO, opening it for reading would block, so the
    // 20-second timeout bounds the run and timedOut must stay false, meaning the tool refused it
    // without waiting.
    if (!windows) {
        testkit::ScratchDirectory dir;
        ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
        testkit::RunOptions options;
        options.timeoutSeconds = 20;
        auto result = img2grf(dir, {"fifo.png"}, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.errors, "img2grf: fifo.png: cannot open: not a regular file\n");
    }
}

TEST(Img2grfRun, PicturesOfAnyKindTheDecodersRead)
{
    // A 4-bit BMP (what a 16-colour reduction writes) and a PNM, built by hand.
    std::vector<uint8_t> fourBit(54, 0);
    // The header's fields are set by offset into 54 zero bytes; pixel data is placed after the
    // header and 16 four-byte palette entries, hence 54 + 64.
    fourBit[0] = 'B';
    fourBit[1] = 'M';
    for (auto [offset, value] : {std::pair<size_t, int32_t>{10, 54 + 64}, {14, 40}, {18, 8}, {22, 2}, {26, 1 | 4 << 16}, {46, 16}})
        bmp::putInt32(fourBit, offset, value);   // planes 1 and 4 bits per pixel share one field here
    // Sixteen palette entries of four bytes each, every entry a different colour.
    for (int i = 0; i < 16; ++i)
        fourBit.insert(fourBit.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 8), 0});
    // Each byte holds two 4-bit pixels, so four bytes give eight pixels a row, repeated for two
    // rows.
    for (int row = 0; row < 2; ++row)
        fourBit.insert(fourBit.end(), {0x01, 0x23, 0x45, 0x67});
    // A binary PPM header followed by 16 pixels of three bytes each.
    std::string pnm = "P6\n8 2\n255\n";
    for (int i = 0; i < 16; ++i)
        pnm += std::string{static_cast<char>(i * 16), static_cast<char>(128), static_cast<char>(255 - i * 16)};
    testkit::ScratchDirectory dir;
    writeFile(dir / "four.bmp", fourBit);
    writeFile(dir / "picture.ppm", pnm);
    auto result = img2grf(dir, {"four.bmp", "picture.ppm"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(fs::exists(dir / "four.grf"));
    EXPECT_TRUE(fs::exists(dir / "picture.grf"));
}

// A phone's portrait photo is stored on its side, with an EXIF orientation
// of 6: it is converted upright (a tall picture: 31 columns of cells),
// unless --no-rotate keeps the stored order (80 columns).
TEST(Img2grfRun, APhotoIsTurnedAsItsOrientationTagSays)
{
    // The stored picture is landscape, 64 x 40, so turning it makes it tall.
    const std::vector<uint8_t> stored = smoothJpeg(64, 40);
    const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    // The new segment goes right after the first two bytes of the JPEG, before everything else the
    // encoder wrote.
    std::vector<uint8_t> photo(stored.begin(), stored.begin() + 2);   // the start-of-image marker, then APP1
    // A JPEG segment's length counts its own two length bytes, so 32 bytes of EXIF give 34; a
    // single low byte is enough while that stays under 256.
    photo.insert(photo.end(), {0xFF, 0xE1, 0, static_cast<uint8_t>(exif.size() + 2)});
    photo.insert(photo.end(), exif.begin(), exif.end());
    photo.insert(photo.end(), stored.begin() + 2, stored.end());
    testkit::ScratchDirectory dir;
    writeFile(dir / "portrait.jpg", photo);
    auto turned = img2grf(dir, {"portrait.jpg", "-o", "upright.grf"});
    // rfind with position 0 only matches at the start, so this checks that the report begins with
    // the expected text.
    EXPECT_EQ(turned.output.rfind("portrait.jpg -> upright.grf: 31 x 200 cells, ", 0), 0u) << turned.output;
    auto asStored = img2grf(dir, {"--no-rotate", "portrait.jpg", "-o", "stored.grf"});
    EXPECT_EQ(asStored.output.rfind("portrait.jpg -> stored.grf: 80 x 200 cells, ", 0), 0u) << asStored.output;
}

TEST(Img2grfRun, OutputThatIsAnInputIsRefused)
{
    const bool windows = testkit::testingWindowsBuilds();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* link;   // "hard" or "symbolic": out.grf -> photo.png
        std::string message;
    };
    const Case cases[] = {
        {"a GRF file repacked onto itself", {"pic.grf"}, "", "img2grf: pic.grf: output would overwrite an input; name the output with -o"},
        {"./ spelling", {"pic.grf", "-o", "./pic.grf"}, "", "img2grf: ./pic.grf: output would overwrite an input"},
        {"hard link", {"photo.png", "-o", "out.grf"}, "hard", "img2grf: out.grf: output would overwrite an input"},
        {"symbolic link", {"photo.png", "-o", "out.grf"}, "symbolic", "img2grf: out.grf: output would overwrite an input"},
        {"the palette's file", {"photo.png", "--palette", "pic.grf", "-o", "pic.grf"}, "", "img2grf: pic.grf: output would overwrite an input"},
        {"another input", {"photo.png", "pic.grf"}, "", ""},   // photo.png -> photo.grf is fine; pic.grf onto itself is not
        {"the preview", {"photo.png", "--preview", "photo.png"}, "", "img2grf: photo.png: output would overwrite an input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Symbolic links are skipped on Windows builds; the other cases still run there.
        if (windows && std::string(c.link) == "symbolic")
            continue;
        testkit::ScratchDirectory dir;
        const std::vector<uint8_t> photo = smoothPng(16, 8);
        writeFile(dir / "photo.png", photo);
        writeFile(dir / "pic.grf", grfexamples::workedExample());
        // A hard link makes out.grf the same file as photo.png under a second name, so writing it
        // would overwrite the input.
        if (std::string(c.link) == "hard")
            fs::create_hard_link(dir / "photo.png", dir / "out.grf");
        if (std::string(c.link) == "symbolic")
            fs::create_symlink("photo.png", dir / "out.grf");
        auto result = img2grf(dir, c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        // The "another input" case checks only the exit code, since photo.grf is written while
        // pic.grf is refused.
        if (!c.message.empty()) {
            EXPECT_EQ(result.errors, shown(c.message + "\n"));
        }
        // Whatever was refused, both inputs must keep their exact bytes.
        EXPECT_EQ(readFile(dir / "photo.png"), testkit::toString(photo));
        EXPECT_EQ(readFile(dir / "pic.grf"), testkit::toString(grfexamples::workedExample()));
    }
}

TEST(Img2grfRun, GivenPaletteIsKeptDigitForDigit)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "photo.png", smoothPng(64, 40));
    writeFile(dir / "palette.grf", grfexamples::workedExample());
    // The blank grab's colour table is the palette offered from the BMP.
    bmp::Picture grab = bmp::blankPicture(8, 2);
    writeFile(dir / "palette.bmp", bmp::encode(grab));
    for (const char* source : {"palette.grf", "palette.bmp"}) {
        SCOPED_TRACE(source);
        auto result = img2grf(dir, {"photo.png", "--palette", source, "-o", "out.grf"});
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        grf::Decoded decoded = grf::decode(bytesOf(readFile(dir / "out.grf")));
        ASSERT_TRUE(decoded.ok);
        std::vector<grf::Rgb> allowed;
        if (std::string(source) == "palette.grf") {
            grf::Decoded given = grf::decode(grfexamples::workedExample());
            // From a GRF the allowed colours are that file's palette entries exactly.
            allowed.assign(given.picture.palette.begin(), given.picture.palette.end());
        } else {
            for (const bmp::Colour& c : grab.colours)
                allowed.push_back(grf::shownColour({c.red, c.green, c.blue}));
        }
        for (int line = 0; line < decoded.picture.lines; ++line)
            for (int column = 0; column < decoded.picture.columns; ++column) {
                // Both the paper and the ink entry of every cell must name a colour from the given
                // palette.
                uint8_t a = decoded.picture.attributes[decoded.picture.cell(line, column)];
                for (uint8_t entry : {grf::paperOf(a), grf::inkOf(a)})
                    ASSERT_NE(std::find(allowed.begin(), allowed.end(), decoded.picture.palette[entry]), allowed.end());
            }
    }
}

TEST(Img2grfRun, TheSameInputGivesTheSameBytes)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "photo.png", smoothPng(200, 150));
    ASSERT_EQ(img2grf(dir, {"photo.png", "-o", "first.grf"}).exitCode, 0);
    ASSERT_EQ(img2grf(dir, {"photo.png", "-o", "second.grf"}).exitCode, 0);
    // Two runs on the same input must give identical files.
    EXPECT_EQ(readFile(dir / "first.grf"), readFile(dir / "second.grf"));
}

// Pictures the TurboATM shows as they are come back as they were: grfview's
// previews, GRF files, and the screen grabs ombrix2grf takes.
TEST(Img2grfExact, PreviewsAndGrfFilesShowTheSamePictureInNoMoreBytes)
{
    // A fixed seed makes every round repeat the same pictures.
    std::mt19937 random(2026);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        testkit::ScratchDirectory dir;
        grf::Picture picture = grfexamples::randomPicture(random, round < 2);
        if (grf::fileSizeOf(picture) > grf::LOADING_LIMIT)
            for (size_t c = 1; c < picture.attributes.size(); ++c)
                picture.attributes[c] = picture.attributes[c - 1];   // a file that loads
        writeFile(dir / "original.grf", grf::encode(picture));
        // The original's screen is taken once and compared with the repacked file at the end of
        // the round.
        const std::string original = screenOf(dir, "original.grf");
        for (const char* preview : {"preview.png", "preview.bmp"}) {
            SCOPED_TRACE(preview);
            ASSERT_EQ(testkit::runTool(GRFVIEW, dir.path(), {"original.grf", preview}).exitCode, 0);
            auto result = img2grf(dir, {preview, "-o", "back.grf"});
            ASSERT_EQ(result.exitCode, 0) << result.errors;
            // Converting a preview of a GRF file must report no error at all.
            EXPECT_NE(result.output.find("error 0.00 (exact)"), std::string::npos) << result.output;
            // A preview shows the picture alone, which is placed in the middle.
            ASSERT_EQ(testkit::runTool(GRFVIEW, dir.path(), {"back.grf", "back.png"}).exitCode, 0);
            ASSERT_EQ(testkit::runTool(GRFVIEW, dir.path(), {"original.grf", "original.png"}).exitCode, 0);
            // The previews of the original and the round trip must be identical, bytes and all.
            EXPECT_TRUE(readFile(dir / "back.png") == readFile(dir / "original.png"));
            // The round trip may not grow the file.
            EXPECT_LE(fs::file_size(dir / "back.grf"), fs::file_size(dir / "original.grf"));
        }
        // A GRF file given as input is repacked, and it must show the same screen in no more
        // bytes.
        auto repacked = img2grf(dir, {"original.grf", "-o", "repacked.grf"});
        ASSERT_EQ(repacked.exitCode, 0) << repacked.errors;
        EXPECT_TRUE(screenOf(dir, "repacked.grf") == original);
        EXPECT_LE(fs::file_size(dir / "repacked.grf"), fs::file_size(dir / "original.grf"));
    }
}

TEST(Img2grfExact, TwoColourScreenGrabsShowWhatTheConverterShowsInNoMoreBytes)
{
    std::mt19937 random(1999);
    std::uniform_int_distribution<int> index(0, 15), component(0, 255), bit(0, 1);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Widths are whole cells of 8 pixels, from 8 to 640, and heights even, from 2 to 400.
        bmp::Picture grab = bmp::blankPicture(8 * std::uniform_int_distribution<int>(1, 80)(random),
                                              2 * std::uniform_int_distribution<int>(1, 200)(random));
        // Every one of the grab's colour table entries is set to a random colour.
        for (bmp::Colour& c : grab.colours)
            c = {static_cast<uint8_t>(component(random)), static_cast<uint8_t>(component(random)), static_cast<uint8_t>(component(random))};
        for (int y = 0; y < grab.height; ++y)
            for (int cell = 0; cell < grab.width / 8; ++cell) {
                // Runs of cells alike down the columns keep the file loadable.
                uint8_t pair[2] = {static_cast<uint8_t>((cell + y / 16) % 16), static_cast<uint8_t>(index(random))};
                for (int x = 0; x < 8; ++x)
                    grab.at(8 * cell + x, y) = y % 2 == 0 ? pair[bit(random)] : static_cast<uint8_t>(index(random));
            }
        testkit::ScratchDirectory dir;
        writeFile(dir / "grab.bmp", bmp::encode(grab));
        ASSERT_EQ(testkit::runTool(CONVERTER, dir.path(), {"grab.bmp"}).exitCode, 0);
        // Rounds whose converted file would not load are skipped rather than failed.
        if (fs::file_size(dir / "grab.grf") > grf::LOADING_LIMIT)
            continue;
        auto result = img2grf(dir, {"grab.bmp", "-o", "img.grf"});
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_TRUE(screenOf(dir, "img.grf") == screenOf(dir, "grab.grf"));
        // img2grf's file must show the converter's screen in no more bytes than the converter's
        // own file.
        EXPECT_LE(fs::file_size(dir / "img.grf"), fs::file_size(dir / "grab.grf"));
    }
}

} // namespace
