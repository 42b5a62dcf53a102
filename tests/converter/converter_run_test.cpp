// The converter as a user meets it: the built binary run in a scratch
// directory, its console lines compared byte for byte.
#include <climits>
#include <iostream>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "converter_cli.h"

namespace fs = std::filesystem;
using cli::line;
using cli::opening;
using cli::report;
using testkit::readFile;
using testkit::writeFile;

namespace {

// The 150-byte 16 x 2 picture converts into a GRF file of this length.
const std::string SMALL_TOTAL = "138";

std::vector<uint8_t> fullPicture()
{
    return bmp::encode(bmp::blankPicture(640, 400));
}

std::string acceptedSmall(const std::string& name)
{
    return opening(name) + line("1") + line("total bytes=" + SMALL_TOTAL);
}

TEST(ConverterRun, WithoutArgumentConvertsTheDefaultName)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "mcscreen.bmp", cli::smallPicture());
    auto result = cli::convert(dir, {});
    EXPECT_EQ(result.output, acceptedSmall("mcscreen.bmp"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "mcscreen.grf"));
}

TEST(ConverterRun, TakesTheFirstNonEmptyArgument)
{
    struct Case {
        std::vector<std::string> arguments;
    };
    for (const Case& c : {Case{{"a.bmp", "b.bmp"}}, Case{{"", "a.bmp"}}, Case{{"", "", "a.bmp", ""}}}) {
        testkit::ScratchDirectory dir;
        writeFile(dir / "a.bmp", cli::smallPicture());
        writeFile(dir / "b.bmp", cli::smallPicture());
        auto result = cli::convert(dir, c.arguments);
        EXPECT_EQ(result.output, acceptedSmall("a.bmp"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(fs::exists(dir / "a.grf"));
        EXPECT_FALSE(fs::exists(dir / "b.grf"));
    }
}

TEST(ConverterRun, SizeLimits)
{
    struct Case {
        size_t size;
        std::string output;   // empty: accepted
    };
    const Case cases[] = {
        {0, line("file too small")},
        {118, line("file too small")},
        // passes the size limits, then its pixel rows are found cut short
        {119, opening("pic.bmp") + line("1") + line("file too small")},
        {1048576, ""},   // padded with zeros after the pixel rows
        {1048577, line("file too big")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        testkit::ScratchDirectory dir;
        std::vector<uint8_t> file = cli::smallPicture();
        file.resize(c.size, 0);
        writeFile(dir / "pic.bmp", file);
        auto result = cli::convert(dir, {"pic.bmp"});
        EXPECT_EQ(result.output, c.output.empty() ? acceptedSmall("pic.bmp") : c.output);
        EXPECT_EQ(result.exitCode, c.output.empty() ? 0 : 1);
        EXPECT_EQ(fs::exists(dir / "pic.grf"), c.output.empty());
    }
}

TEST(ConverterRun, ReadOnlyInputIsConvertedAndLeftAlone)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.bmp", cli::smallPicture());
    fs::permissions(dir / "pic.bmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto result = cli::convert(dir, {"pic.bmp"});
    EXPECT_EQ(result.output, acceptedSmall("pic.bmp"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile(dir / "pic.bmp"), testkit::toString(cli::smallPicture()));
}

TEST(ConverterRun, ReplacesAnExistingOutputWhateverItsLength)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.bmp", cli::smallPicture());
    writeFile(dir / "pic.grf", std::string(70000, 'x'));
    auto result = cli::convert(dir, {"pic.bmp"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(fs::file_size(dir / "pic.grf"), std::stoul(SMALL_TOTAL));
}

TEST(ConverterRun, OutputNameFollowsTheInputName)
{
    struct Case {
        std::string input;    // relative to the working directory work/
        std::string output;
    };
    const Case cases[] = {
        {"mcscreen.bmp", "mcscreen.grf"}, {"pic.BMP", "pic.grf"}, {"pic.x", "pic.grf"},
        {"pic.", "pic.grf"}, {"pic", "pic.grf"}, {"pic.jpeg", "pic.jpeg.grf"},
        {"a.b.c", "a.b.grf"}, {"shots/pic.bmp", "shots/pic.grf"}, {"dir.old/pic", "dir.old/pic.grf"},
        {".bmp", ".grf"},
        // a "." in the directory part is no extension
        {"./a", "./a.grf"}, {"../a", "../a.grf"}, {"x.d/p", "x.d/p.grf"}, {"v1.2/a.bmp", "v1.2/a.grf"},
        {"a.b/c.BMP", "a.b/c.grf"}, {"photos.v1/a", "photos.v1/a.grf"}, {"dir.old/a.b.c", "dir.old/a.b.grf"},
        {"pic.\xD0\xB6\xD0\xBF\xD0\xB3", "pic.grf"},           // three Cyrillic letters, six bytes
        {"pic.\xD0\xB6\xD0\xBF\xD0\xB3\xD0\xB3", "pic.\xD0\xB6\xD0\xBF\xD0\xB3\xD0\xB3.grf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        if (cli::windowsExe() && c.input.back() == '.') {
            std::cout << "not applicable on Windows: " << c.input << " (a name cannot end in a dot there)\n";
            continue;
        }
        testkit::ScratchDirectory dir;
        fs::path work = dir / "work";
        for (const char* folder : {"shots", "dir.old", "x.d", "v1.2", "a.b", "photos.v1"})
            fs::create_directories(work / folder);
        writeFile(work / c.input, cli::smallPicture());
        testkit::RunOptions options;
        options.workingDirectory = work;
        auto result = cli::convert(dir, {c.input}, options);
        EXPECT_EQ(result.output, acceptedSmall(c.input));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(fs::is_regular_file(work / c.output));
        // nothing else appeared: no file outside the input's directory
        EXPECT_FALSE(fs::exists(dir / "photos.grf"));
        EXPECT_FALSE(fs::exists(work / ".grf") && c.output != ".grf");
        EXPECT_FALSE(fs::exists(work / "..grf"));
    }
}

TEST(ConverterRun, RefusesAnOutputThatIsTheInput)
{
    enum class Alias { SameName, DotSlash, HardLink, SymbolicLink };
    for (Alias alias : {Alias::SameName, Alias::DotSlash, Alias::HardLink, Alias::SymbolicLink}) {
        SCOPED_TRACE(static_cast<int>(alias));
        if (alias == Alias::SymbolicLink && cli::windowsExe())
            continue;   // symbolic links need privileges there
        testkit::ScratchDirectory dir;
        std::string file = alias == Alias::SameName || alias == Alias::DotSlash ? "pic.grf" : "pic.bmp";
        std::string input = alias == Alias::DotSlash ? "./pic.grf" : file;
        writeFile(dir / file, cli::smallPicture());
        if (alias == Alias::HardLink)
            fs::create_hard_link(dir / "pic.bmp", dir / "pic.grf");
        if (alias == Alias::SymbolicLink)
            fs::create_symlink("pic.bmp", dir / "pic.grf");
        std::string listing = testkit::listDirectory(dir.path());
        auto result = cli::convert(dir, {input});
        EXPECT_EQ(result.output, opening(input) + line("1") + line("output would overwrite input"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(readFile(dir / file), testkit::toString(cli::smallPicture()));
        EXPECT_EQ(testkit::listDirectory(dir.path()), listing);
    }
}

// A header field set to a value, for the edge cases of a valid picture.
struct Field {
    size_t offset;
    int32_t value;
};

std::vector<uint8_t> withFields(std::vector<uint8_t> file, std::initializer_list<Field> fields)
{
    for (const Field& f : fields)
        bmp::putInt32(file, f.offset, f.value);
    return file;
}

TEST(ConverterRun, HeaderRejectionsComeInOrderWithTheLinesBefore)
{
    std::vector<uint8_t> truncated = fullPicture();
    truncated.resize(truncated.size() - 1000);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string tail;
    };
    const Case cases[] = {
        {"height before width", withFields(fullPicture(), {{18, 700}, {22, 402}}), line("hgt>400")},
        {"top-down too high", withFields(fullPicture(), {{22, -402}}), line("hgt>400")},
        {"most negative height", withFields(fullPicture(), {{22, INT32_MIN}}), line("hgt>400")},
        {"too wide", withFields(fullPicture(), {{18, 648}}), line("wid>640")},
        {"negative width", withFields(fullPicture(), {{18, -8}}), line("wid<0")},
        {"negative width, before its multiple of 8", withFields(fullPicture(), {{18, -4}}), line("wid<0")},
        {"most negative width", withFields(fullPicture(), {{18, INT32_MIN}}), line("wid<0")},
        {"width not a multiple of 8", withFields(fullPicture(), {{18, 636}}), line("(wid mod 8)<>0")},
        {"odd height", withFields(fullPicture(), {{22, 399}}), line("(hgt mod 2)<>0")},
        {"odd top-down height", withFields(fullPicture(), {{22, -399}}), line("(hgt mod 2)<>0")},
        {"4 bits per pixel", withFields(fullPicture(), {{28, 4}}), line("200") + line("not 8bit")},
        {"biClrUsed 0", withFields(fullPicture(), {{46, 0}}), line("200") + line("not 16 color")},
        {"biClrUsed 0 and compressed", withFields(fullPicture(), {{46, 0}, {30, 1}}), line("200") + line("not 16 color")},
        {"run-length compressed", withFields(fullPicture(), {{30, 1}}), line("200") + line("compressed")},
        {"bit fields", withFields(fullPicture(), {{30, 3}}), line("200") + line("compressed")},
        {"top-down, run-length compressed", withFields(fullPicture(), {{22, -400}, {30, 1}}), line("200") + line("compressed")},
        {"cut short by 1000 bytes", truncated, line("200") + line("file too small")},
        {"pixel rows start one byte late", withFields(fullPicture(), {{10, 119}}), line("200") + line("file too small")},
        {"pixel offset far past the end", withFields(fullPicture(), {{10, INT32_MAX}}), line("200") + line("file too small")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.bmp", c.file);
        auto result = cli::convert(dir, {"pic.bmp"});
        EXPECT_EQ(result.output, opening("pic.bmp") + c.tail);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(fs::exists(dir / "pic.grf"));
    }
}

TEST(ConverterRun, AcceptsWhatTheHeaderTestsLetThrough)
{
    std::vector<uint8_t> noSignature = fullPicture();
    noSignature[0] = noSignature[1] = 'Z';
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string countLine;
    };
    const Case cases[] = {
        {"top-down", withFields(fullPicture(), {{22, -400}}), "200"},
        {"zero width", withFields(fullPicture(), {{18, 0}}), "200"},
        {"zero height", withFields(fullPicture(), {{22, 0}}), "0"},
        {"biBitCount 264", withFields(fullPicture(), {{28, 264}}), "200"},
        {"biClrUsed 272", withFields(fullPicture(), {{46, 272}}), "200"},
        {"no BM signature", noSignature, "200"},
        {"biSize 108", withFields(fullPicture(), {{14, 108}}), "200"},
        {"biSize 124", withFields(fullPicture(), {{14, 124}}), "200"},
        {"bfOffBits negative", withFields(fullPicture(), {{10, -1000}}), "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.bmp", c.file);
        auto result = cli::convert(dir, {"pic.bmp"});
        ASSERT_EQ(result.output.substr(0, opening("pic.bmp").size() + c.countLine.size() + 2),
                  opening("pic.bmp") + line(c.countLine));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(fs::exists(dir / "pic.grf"));
    }
}

// The smallest pictures that show each way of storing the same picture: the
// GRF file is the one of the plain bottom-up BMP with the 40-byte header.
TEST(ConverterRun, EveryStorageOfOnePictureGivesOneGrfFile)
{
    bmp::Picture picture = bmp::blankPicture(8, 4);
    const uint8_t lines[2][8] = {{1, 1, 2, 2, 1, 1, 2, 2}, {3, 4, 4, 4, 4, 4, 4, 3}};
    for (int y = 0; y < 4; y += 2)
        for (int x = 0; x < 8; ++x)
            picture.at(x, y) = lines[y / 2][x];
    bmp::doubleLines(picture);
    picture.colours[4] = {10, 130, 200};   // blue, green, red
    const std::vector<uint8_t> plain = bmp::encode(picture);

    std::vector<uint8_t> topDown = withFields(plain, {{22, -4}});
    for (int32_t row = 0; row < 4; ++row)
        std::copy_n(&picture.pixels[8 * static_cast<size_t>(row)], 8, &topDown[118 + 8 * static_cast<size_t>(row)]);
    auto longerHeader = [&](int32_t infoSize) {
        std::vector<uint8_t> file = plain;
        file.insert(file.begin() + 54, static_cast<size_t>(infoSize - 40), 0x77);   // colour masks and the like
        return withFields(file, {{14, infoSize}, {10, 14 + infoSize + 64}});
    };
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {{"top-down", topDown}, {"V4 info header", longerHeader(108)}, {"V5 info header", longerHeader(124)}};

    testkit::ScratchDirectory reference;
    writeFile(reference / "pic.bmp", plain);
    ASSERT_EQ(cli::convert(reference, {"pic.bmp"}).exitCode, 0);
    const std::string expected = readFile(reference / "pic.grf");
    ASSERT_EQ(expected.substr(12, 3), "230");   // entry 4's digits: green, red, blue
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.bmp", c.file);
        auto result = cli::convert(dir, {"pic.bmp"});
        EXPECT_EQ(result.output, opening("pic.bmp") + line("2") + line("total bytes=" + std::to_string(expected.size())));
        EXPECT_EQ(readFile(dir / "pic.grf"), expected);
    }
}

// The smallest files of each cut: the colour table of a longer header, and
// the pixel rows, one byte short.
TEST(ConverterRun, CutShortFilesAreTooSmall)
{
    std::vector<uint8_t> rowsShort = bmp::encode(bmp::blankPicture(8, 2));
    rowsShort.pop_back();
    std::vector<uint8_t> tableShort = withFields(bmp::encode(bmp::blankPicture(0, 2)), {{14, 124}});
    tableShort.resize(150, 0);   // past the size limit, short of the table at 138
    for (const auto& file : {rowsShort, tableShort}) {
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.bmp", file);
        auto result = cli::convert(dir, {"pic.bmp"});
        EXPECT_EQ(result.output, opening("pic.bmp") + line("1") + line("file too small"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(fs::exists(dir / "pic.grf"));
    }
}

// Failures of file operations found before the output is created.
TEST(ConverterRun, FailureReportForTheInput)
{
    struct Case {
        const char* name;
        std::string argument;
        std::string expected;
    };
    const Case cases[] = {
        {"missing file", "missing.bmp", report(RunStep::OpenInput, "File not found")},
        {"missing directory", "nodir/pic.bmp", report(RunStep::OpenInput, "Invalid filename")},
        {"a file used as a directory", "plain.bmp/pic.bmp", report(RunStep::OpenInput, "Invalid filename")},
        {"a directory as input", "folder.bmp", report(RunStep::OpenInput, "File access denied")},
        // refused at once: opening a FIFO for reading would wait for a writer
        {"a FIFO as input", "fifo.bmp", report(RunStep::OpenInput, "File access denied")},
        {"a device as input", "/dev/zero", report(RunStep::OpenInput, "File access denied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool special = c.argument == "fifo.bmp" || c.argument == "/dev/zero";
        if (special && cli::windowsExe())
            continue;
        testkit::ScratchDirectory dir;
        writeFile(dir / "plain.bmp", cli::smallPicture());
        fs::create_directory(dir / "folder.bmp");
        if (!cli::windowsExe()) {
            ASSERT_EQ(mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
        }
        auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
        testkit::RunOptions options;
        options.timeoutSeconds = 20;
        auto result = cli::convert(dir, {c.argument}, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.output, c.expected);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
        EXPECT_EQ(readFile(dir / "plain.bmp"), testkit::toString(cli::smallPicture()));
    }
}

TEST(ConverterRun, DirectoryAsOutputNameIsRefusedAtTheCreate)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.bmp", cli::smallPicture());
    fs::create_directory(dir / "pic.grf");
    auto result = cli::convert(dir, {"pic.bmp"});
    EXPECT_EQ(result.output, opening("pic.bmp") + line("1") + report(RunStep::CreateOutput, "File access denied"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(fs::is_directory(dir / "pic.grf"));
}

// Root ignores file modes, so the run drops to an unprivileged user there.
TEST(ConverterRun, ReadOnlyOutputFileIsRefusedAtTheCreate)
{
    NOT_APPLICABLE_ON_WINDOWS("POSIX file modes and user ids");
    testkit::ScratchDirectory dir;
    fs::permissions(dir.path(), fs::perms::all);
    fs::copy_file(OMBRIX2GRF_PATH, dir / "ombrix2grf");
    writeFile(dir / "pic.bmp", cli::smallPicture());
    writeFile(dir / "pic.grf", std::string("old"));
    fs::permissions(dir / "pic.bmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir / "pic.grf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<std::string> command = {(dir / "ombrix2grf").string(), "pic.bmp"};
    if (geteuid() == 0)
        command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    testkit::RunOptions options;
    options.workingDirectory = dir.path();
    auto result = testkit::run(command, options);
    EXPECT_EQ(result.output, opening("pic.bmp") + line("1") + report(RunStep::CreateOutput, "File access denied")) << result.errors;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(readFile(dir / "pic.grf"), "old");
}

TEST(ConverterRun, ConsoleThatCannotTakeALineEndsTheRun)
{
    NOT_APPLICABLE_ON_WINDOWS("there is no /dev/full");
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.bmp", cli::smallPicture());
    testkit::RunOptions options;
    options.stdoutPath = "/dev/full";
    auto result = cli::convert(dir, {"pic.bmp"}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(fs::exists(dir / "pic.grf"));
    EXPECT_EQ(readFile(dir / "pic.bmp"), testkit::toString(cli::smallPicture()));
}

TEST(ConverterRun, WritesTheWholeGrfFile)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "pic.bmp", cli::smallPicture());
    auto result = cli::convert(dir, {"pic.bmp"});
    EXPECT_EQ(result.output, opening("pic.bmp") + line("1") + line("total bytes=138"));
    EXPECT_EQ(result.exitCode, 0);
    std::string grf = readFile(dir / "pic.grf");
    ASSERT_EQ(grf.size(), 138u);
    // palette entry 1 is blue 170: green, red, blue digits 0, 0, 2
    EXPECT_EQ(grf.substr(3, 3), "002");
    EXPECT_EQ(grf.substr(128), std::string("\x27\x63\x02\x01\x92\x49\x01\x51\x01\x51", 10));
}

TEST(ConverterRun, SizeWarningAboveTheLimitOnly)
{
    struct Case {
        int32_t pairs;
        size_t fileSize;
        bool warned;
    };
    const Case cases[] = {{10366, 36864, false}, {10367, 36866, true}, {16000, 48132, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs);
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.bmp", cli::pictureWithPairs(c.pairs));
        auto result = cli::convert(dir, {"pic.bmp"});
        std::string expected = opening("pic.bmp") + line("200") + line("total bytes=" + std::to_string(c.fileSize));
        if (c.warned)
            expected += line("file too long!");
        EXPECT_EQ(result.output, expected);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(fs::file_size(dir / "pic.grf"), c.fileSize);
    }
}

// The write stops part way; the previous output stays as it was, and the
// partly written temporary file is removed.
TEST(ConverterRun, ShortWriteUnderAFileSizeLimitIsDiskFull)
{
    NOT_APPLICABLE_ON_WINDOWS("there is no per-process file-size limit");
    for (bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "a previous output" : "no previous output");
        testkit::ScratchDirectory dir;
        writeFile(dir / "pic.bmp", cli::pictureWithPairs(16000));
        if (previous)
            writeFile(dir / "pic.grf", std::string("previous"));
        testkit::RunOptions options;
        options.fileSizeLimit = 1000;
        auto result = cli::convert(dir, {"pic.bmp"}, options);
        EXPECT_EQ(result.output, opening("pic.bmp") + line("200") + report(RunStep::WriteOutput, "Disk full"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(testkit::listDirectory(dir.path()), previous ? "pic.bmp pic.grf" : "pic.bmp");
        if (previous) {
            EXPECT_EQ(readFile(dir / "pic.grf"), "previous");
        }
    }
}

TEST(SampleScreen, GeneratorReproducesTheShippedFile)
{
    testkit::ScratchDirectory dir;
    auto result = testkit::run({MAKE_SAMPLE_PATH, (dir / "sample.bmp").string()}, {});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(readFile(dir / "sample.bmp"), readFile(SAMPLE_PATH));
}

} // namespace
