// What grfview and img2grf do about what already stands under an output's
// name, about outputs of one run that would be one file, about pictures
// without pixels, long names, and names that are not printable: tried on
// the built tools in scratch directories.
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bmp_builder.h"
#include "grf_examples.h"
#include "image_files.h"
#include "process_runner.h"
#include "tool_cli.h"
#include "tools.h"

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

namespace {

const testkit::Tool GRFVIEW{GRFVIEW_PATH, "GRFVIEW_EXE"};
const testkit::Tool IMG2GRF{IMG2GRF_PATH, "IMG2GRF_EXE"};

void appendToString(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A PNG someone else made: a small photograph-like picture without the
// tools' mark.
std::string photographPng()
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            rgb.insert(rgb.end(), {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), static_cast<uint8_t>((x + y) * 3)});
    std::string png;
    stbi_write_png_to_func(appendToString, &png, 40, 30, 3, rgb.data(), 40 * 3);
    return png;
}

std::string markedPng(const grf::Picture& picture)
{
    grf::IndexedImage image = grf::render(picture, false);
    return testkit::toString(images::encodePng(image.width, image.height, images::toRgb(image)));
}

grf::Picture workedPicture()
{
    return grf::decode(grfexamples::workedExample()).picture;
}

// The same picture in other colours: an earlier output of another picture.
grf::Picture otherPicture()
{
    grf::Picture picture = workedPicture();
    picture.palette[1] = {170, 0, 0};
    return picture;
}

// A picture of the given size in cells (each may be 0), all in entry 0.
std::vector<uint8_t> grfOfSize(int columns, int lines)
{
    grf::Picture picture;
    picture.columns = columns;
    picture.lines = lines;
    picture.pixelBytes.assign(static_cast<size_t>(columns) * static_cast<size_t>(lines), 0);
    picture.attributes.assign(picture.pixelBytes.size(), grf::attributeByte(0, 1));
    return grf::encode(picture);
}

// What stands under an output's name before a run.
struct Existing {
    const char* what;
    std::string (*grfviewContent)();   // under grfview's PNG output
    std::string (*img2grfContent)();   // under img2grf's GRF output
    bool own;                          // made by the tool: replaced without --force
    bool readOnly;
    const char* described;             // how the refusal names it
};

const Existing EXISTING[] = {
    {"the tool's own earlier output", [] { return markedPng(otherPicture()); },
     [] { return testkit::toString(grf::encode(otherPicture())); }, true, false, ""},
    {"a photograph", photographPng, photographPng, false, false, "already holds a PNG picture"},
    {"a BMP screen grab someone made", [] { return testkit::toString(bmp::encode(bmp::sampleScreen())); },
     [] { return testkit::toString(bmp::encode(bmp::sampleScreen())); }, false, false, "already holds a BMP picture"},
    {"a text file", [] { return std::string("notes for the club meeting\n"); },
     [] { return std::string("notes for the club meeting\n"); }, false, false, "already holds a text file"},
    {"the tool's own output, read-only", [] { return markedPng(otherPicture()); },
     [] { return testkit::toString(grf::encode(otherPicture())); }, true, true, "cannot write: Permission denied"},
};

void writeGrfInput(const fs::path& dir)
{
    writeFile(dir / "pic.grf", grfexamples::workedExample());
}

void writePngInput(const fs::path& dir)
{
    writeFile(dir / "pic.png", markedPng(workedPicture()));
}

TEST(ReplaceRules, AnExistingOutputIsReplacedOnlyWhenTheToolMadeItOrWhenForced)
{
    NOT_APPLICABLE_ON_WINDOWS("read-only for root is a POSIX case");
    struct Tool {
        const char* name;
        const testkit::Tool* tool;
        void (*writeInput)(const fs::path& dir);
        std::vector<std::string> arguments;   // --force is added
        const char* output;
        bool isGrfview;
    };
    const Tool tools[] = {
        {"grfview", &GRFVIEW, writeGrfInput, {"pic.grf", "out.png"}, "out.png", true},
        {"img2grf", &IMG2GRF, writePngInput, {"-q", "pic.png"}, "pic.grf", false},
    };
    for (const Tool& t : tools)
        for (const Existing& e : EXISTING)
            for (bool force : {false, true}) {
                SCOPED_TRACE(std::string(t.name) + ", " + e.what + (force ? ", --force" : ""));
                testkit::ScratchDirectory dir;
                t.writeInput(dir.path());
                const std::string before = t.isGrfview ? e.grfviewContent() : e.img2grfContent();
                writeFile(dir / t.output, before);
                if (e.readOnly)
                    fs::permissions(dir / t.output, fs::perms(0444));
                const std::string listing = testkit::listDirectory(dir.path());
                std::vector<std::string> arguments = t.arguments;
                if (force)
                    arguments.insert(arguments.begin(), "--force");
                auto result = testkit::runTool(*t.tool, dir.path(), arguments);
                bool replaced = !e.readOnly && (e.own || force);
                EXPECT_EQ(testkit::listDirectory(dir.path()), listing);
                if (replaced) {
                    EXPECT_EQ(result.exitCode, 0) << result.errors;
                    EXPECT_NE(readFile(dir / t.output), before);
                    continue;
                }
                EXPECT_EQ(result.exitCode, 1);
                EXPECT_EQ(readFile(dir / t.output), before);
                EXPECT_EQ(result.errors.rfind(std::string(t.name) + ": " + t.output + ": ", 0), 0u) << result.errors;
                EXPECT_NE(result.errors.find(e.described), std::string::npos) << result.errors;
                if (!e.readOnly) {
                    EXPECT_NE(result.errors.find("(--force replaces it)"), std::string::npos) << result.errors;
                }
            }
}

// img2grf's outputs beside its GRF file are guarded the same way.
TEST(ReplaceRules, PreviewAndScreenGrabOutputsAreGuardedToo)
{
    const struct {
        const char* option;
        const char* name;
        std::string existing;
        bool replaced;
    } cases[] = {
        {"--preview", "look.png", photographPng(), false},
        {"--preview", "look.png", markedPng(otherPicture()), true},
        {"--bmp", "grab.bmp", testkit::toString(bmp::encode(bmp::sampleScreen())), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + (c.replaced ? ", own" : ", someone else's"));
        testkit::ScratchDirectory dir;
        writePngInput(dir.path());
        writeFile(dir / c.name, c.existing);
        auto result = testkit::runTool(IMG2GRF, dir.path(), {"-q", "pic.png", c.option, c.name});
        EXPECT_EQ(result.exitCode, c.replaced ? 0 : 1) << result.errors;
        EXPECT_EQ(readFile(dir / c.name) == c.existing, !c.replaced);
        // Nothing half-done: a refused run writes no GRF file either.
        EXPECT_EQ(fs::exists(dir / "pic.grf"), c.replaced);
    }
}

// The README's workflow: the photograph survives its preview.
TEST(ReplaceRules, ConvertingThenViewingKeepsThePhotograph)
{
    testkit::ScratchDirectory dir;
    const std::string photo = photographPng();
    writeFile(dir / "photo.png", photo);
    for (int round = 0; round < 2; ++round) {   // the second time, both replace their own outputs
        SCOPED_TRACE(round);
        auto converted = testkit::runTool(IMG2GRF, dir.path(), {"photo.png"});
        ASSERT_EQ(converted.exitCode, 0) << converted.errors;
        auto shown = testkit::runTool(GRFVIEW, dir.path(), {"photo.grf"});
        ASSERT_EQ(shown.exitCode, 0) << shown.errors;
        EXPECT_EQ(readFile(dir / "photo.png"), photo);
        EXPECT_EQ(readFile(dir / "photo.grf.png").substr(1, 3), "PNG");
    }
    // Asked for by name, the photograph is still refused.
    auto refused = testkit::runTool(GRFVIEW, dir.path(), {"photo.grf", "photo.png"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(readFile(dir / "photo.png"), photo);
}

// Outputs of one run that would be one file: refused before anything is
// written, with both named.
TEST(ReplaceRules, OutputsOfOneRunThatWouldBeOneFileAreRefused)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> named;   // each appears in the message
    } cases[] = {
        {"two inputs, one name", {"pic.png", "pic.jpg"}, {"the GRF file of pic.png (pic.grf)", "the GRF file of pic.jpg (pic.grf)"}},
        {"two spellings of one directory", {"pic.png", "sub/../pic.jpg"}, {"(pic.grf)", "(sub/../pic.grf)"}},
        {"-o and --preview", {"--force", "pic.png", "-o", "s.png", "--preview", "s.png"}, {"-o (s.png)", "--preview (s.png)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ScratchDirectory dir;
        writePngInput(dir.path());
        fs::copy_file(dir / "pic.png", dir / "pic.jpg");
        fs::create_directory(dir / "sub");
        const std::string listing = testkit::listDirectory(dir.path());
        auto result = testkit::runTool(IMG2GRF, dir.path(), c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        for (const std::string& named : c.named)
            EXPECT_NE(result.errors.find(named), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("would be one file"), std::string::npos) << result.errors;
        EXPECT_EQ(testkit::listDirectory(dir.path()), listing);
    }
}

TEST(ReplaceRules, AnOutputNameWithoutGrfNeedsForce)
{
    testkit::ScratchDirectory dir;
    writePngInput(dir.path());
    auto refused = testkit::runTool(IMG2GRF, dir.path(), {"pic.png", "-o", "picture.dat"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.errors.find("picture.dat does not end in .grf"), std::string::npos) << refused.errors;
    EXPECT_FALSE(fs::exists(dir / "picture.dat"));
    auto forced = testkit::runTool(IMG2GRF, dir.path(), {"--force", "pic.png", "-o", "picture.dat"});
    EXPECT_EQ(forced.exitCode, 0) << forced.errors;
    const std::string written = readFile(dir / "picture.dat");
    EXPECT_TRUE(grf::decode(std::vector<uint8_t>(written.begin(), written.end())).ok);
}

// Valid GRF files without pixels, with every output option: a clear refusal
// where the output would be a picture no reader opens, never a crash.
TEST(ReplaceRules, PicturesWithoutPixelsNeverCrashATool)
{
    const struct {
        int columns, lines;
    } sizes[] = {{0, 3}, {2, 0}, {0, 0}};
    const struct {
        const testkit::Tool* tool;
        std::vector<std::string> arguments;
        int exitCode;
        const char* written;   // empty: nothing
    } runs[] = {
        {&IMG2GRF, {"-q", "empty.grf", "-o", "out.grf"}, 0, "out.grf"},
        {&IMG2GRF, {"-q", "empty.grf", "-o", "out.grf", "--preview", "out.png"}, 1, ""},
        {&IMG2GRF, {"-q", "empty.grf", "-o", "out.grf", "--bmp", "out.bmp"}, 1, ""},
        {&IMG2GRF, {"-q", "--fill", "empty.grf", "-o", "out.grf"}, 1, ""},
        {&IMG2GRF, {"-q", "--size", "8x2", "empty.grf", "-o", "out.grf"}, 1, ""},
        {&GRFVIEW, {"empty.grf"}, 1, ""},
        {&GRFVIEW, {"empty.grf", "out.bmp"}, 1, ""},
        {&GRFVIEW, {"--screen", "empty.grf", "out.png"}, 0, "out.png"},
        {&GRFVIEW, {"--screen", "empty.grf", "out.bmp"}, 0, "out.bmp"},
        {&GRFVIEW, {"--info", "empty.grf"}, 0, ""},
    };
    for (const auto& size : sizes)
        for (const auto& r : runs) {
            std::string command;
            for (const std::string& a : r.arguments)
                command += " " + a;
            SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.lines) + ":" + command);
            testkit::ScratchDirectory dir;
            writeFile(dir / "empty.grf", grfOfSize(size.columns, size.lines));
            auto result = testkit::runTool(*r.tool, dir.path(), r.arguments);
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.exitCode, r.exitCode) << result.errors;
            EXPECT_EQ(testkit::listDirectory(dir.path()), r.written[0] ? "empty.grf " + std::string(r.written) : "empty.grf");
            if (r.exitCode == 1) {
                EXPECT_TRUE(result.errors.find("no pixels") != std::string::npos
                            || result.errors.find("without pixels") != std::string::npos)
                    << result.errors;
            }
        }
}

// A directory descriptor's worth of POSIX: paths near the system's limit
// cannot be reached from the scratch directory's absolute name.
int makeDirectories(int directory, const std::string& relative)
{
    int fd = dup(directory);
    size_t start = 0;
    while (true) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            return fd;
        std::string part = relative.substr(start, slash - start);
        mkdirat(fd, part.c_str(), 0755);
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        start = slash + 1;
    }
}

int entriesOf(int directory)
{
    DIR* listing = fdopendir(dup(directory));
    int count = 0;
    while (dirent* entry = readdir(listing))
        count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    closedir(listing);
    return count;
}

TEST(ReplaceRules, NamesAsLongAsTheSystemTakesAreTaken)
{
    NOT_APPLICABLE_ON_WINDOWS("POSIX name limits");
    // A file name of 250 bytes (the system takes 255), and a path of 4,090
    // (it takes 4,095): the temporary file beside each must not be longer.
    std::string longName(246, 'n');
    longName += ".grf";
    std::string deepPath;
    while (deepPath.size() < 4090 - 200)
        deepPath += std::string(199, 'd') + "/";
    deepPath += std::string(4090 - deepPath.size() - 4, 'f') + ".grf";
    ASSERT_EQ(deepPath.size(), 4090u);
    for (const std::string& output : {longName, deepPath}) {
        SCOPED_TRACE(output.size());
        testkit::ScratchDirectory dir;
        writePngInput(dir.path());
        int root = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        int directory = makeDirectories(root, output);
        ASSERT_GE(directory, 0);
        for (int round = 0; round < 2; ++round) {   // new, then replacing its own
            auto result = testkit::runTool(IMG2GRF, dir.path(), {"-q", "pic.png", "-o", output});
            EXPECT_EQ(result.exitCode, 0) << result.errors;
        }
        std::string fileName = output.substr(output.rfind('/') + 1);
        struct stat info;
        EXPECT_EQ(fstatat(directory, fileName.c_str(), &info, 0), 0);
        EXPECT_GT(info.st_size, 132);
        // No temporary file is left beside the output.
        EXPECT_EQ(entriesOf(directory), output == longName ? 2 : 1);   // beside the input, or alone
        close(directory);
        close(root);
    }
}

TEST(ReplaceRules, NamesThatAreNotPrintableAreEscapedInEveryLine)
{
    NOT_APPLICABLE_ON_WINDOWS("control characters in file names");
    testkit::ScratchDirectory dir;
    writeFile(dir / "two\nlines.png", markedPng(workedPicture()));
    writeFile(dir / "clear\x1b[2J.png", std::string("not a picture"));
    auto result = testkit::runTool(IMG2GRF, dir.path(), {"two\nlines.png", "clear\x1b[2J.png"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output.rfind("two\\nlines.png -> two\\nlines.grf: ", 0), 0u) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1);
    EXPECT_EQ(result.errors.rfind("img2grf: clear\\x1b[2J.png: ", 0), 0u) << result.errors;
    EXPECT_EQ(result.errors.find('\x1b'), std::string::npos);
    auto usage = testkit::runTool(GRFVIEW, dir.path(), {"--bad\x1b"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.errors.rfind("grfview: unknown option --bad\\x1b\n", 0), 0u) << usage.errors;
}

TEST(ReplaceRules, PrintableTextIsLeftAloneAndTheRestEscaped)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"photo.png", "photo.png"},
        {"\xD0\xB6\xD0\xBF\xD0\xB3.png", "\xD0\xB6\xD0\xBF\xD0\xB3.png"},   // Cyrillic stays
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[2J", "\\x1b[2J"},
        {"\x7f", "\\x7f"},
        {"\xC2\x9B" "2J", "\\xc2\\x9b2J"},              // a C1 control (CSI)
        {"\xFF\xFE", "\\xff\\xfe"},                     // not UTF-8
        {"\xE2\x82", "\\xe2\\x82"},                     // a sequence cut short
        {"\xC0\xAF", "\\xc0\\xaf"},                     // an overlong "/"
        {std::string("nul\0here", 8), "nul\\x00here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::printable(c.text), c.shown);
}

} // namespace
