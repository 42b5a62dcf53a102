// The file layer on its own: what it takes as an input, how it replaces an
// output, and which files it leaves alone.
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_layer.h"
#include "process_runner.h"
#include "whole_files.h"

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::writeFile;

namespace {

std::string replaceWith(const fs::path& name, const std::string& bytes)
{
    return files::writeWholeFile(name.string(), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

int openError(const fs::path& name)
{
    files::Handle file;
    int error = 0;
    if (files::openForReading(name.c_str(), &file, &error)) {
        files::close(file, &error);
        return 0;
    }
    return error;
}

TEST(FileLayer, InputsAreRegularFilesOnly)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "plain", std::string("bytes"));
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);   // would block a plain open for ever
    fs::create_symlink("plain", dir / "link");
    const struct {
        fs::path name;
        int error;
    } cases[] = {
        {dir / "plain", 0}, {dir / "link", 0}, {dir / "missing", ENOENT}, {dir / "folder", EISDIR},
        {dir / "fifo", files::NOT_A_REGULAR_FILE}, {"/dev/null", files::NOT_A_REGULAR_FILE},
        {"/dev/zero", files::NOT_A_REGULAR_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openError(c.name), c.error);
    }
}

TEST(FileLayer, ReadsAWholeFileUpToItsLimit)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "ten", std::string("0123456789"));
    writeFile(dir / "empty", std::string());
    const struct {
        const char* name;
        size_t limit;
        bool ok, tooLong;
    } cases[] = {{"ten", 10, true, false}, {"ten", 11, true, false}, {"ten", 9, false, true}, {"empty", 0, true, false},
                 {"ten", 0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.limit);
        files::WholeFile file = files::readWholeFile((dir / c.name).string(), c.limit);
        EXPECT_EQ(file.ok, c.ok);
        EXPECT_EQ(file.tooLong, c.tooLong);
        EXPECT_EQ(testkit::toString(file.bytes), c.ok ? readFile(dir / c.name) : "");
    }
    files::WholeFile missing = files::readWholeFile((dir / "missing").string(), 10);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "cannot open: No such file or directory");
}

TEST(FileLayer, IdentityFollowsLinksAndSpellings)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "a", std::string("a"));
    writeFile(dir / "b", std::string("a"));
    fs::create_hard_link(dir / "a", dir / "hard");
    fs::create_symlink("a", dir / "soft");
    files::Identity a, other;
    ASSERT_TRUE(files::identityOfName((dir / "a").c_str(), &a));
    for (const fs::path& same : {dir / "hard", dir / "soft", dir / "." / "a", dir / "sub" / ".." / "a"}) {
        if (same.string().find("sub") != std::string::npos)
            fs::create_directory(dir / "sub");
        ASSERT_TRUE(files::identityOfName(same.c_str(), &other)) << same;
        EXPECT_EQ(other, a) << same;
    }
    ASSERT_TRUE(files::identityOfName((dir / "b").c_str(), &other));
    EXPECT_NE(other, a);
    EXPECT_FALSE(files::identityOfName((dir / "missing").c_str(), &other));
}

TEST(FileLayer, ReplacementAppearsOnlyWhenCommitted)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "out", std::string("previous"));
    auto replacement = std::make_unique<files::Replacement>();
    int error = 0;
    ASSERT_TRUE(files::beginReplacement((dir / "out").c_str(), replacement.get(), &error));
    const std::string temporary = std::string(".out.tmp-") + std::to_string(getpid());
    EXPECT_EQ(fs::path(replacement->temporary).filename(), temporary);
    int64_t taken = 0;
    ASSERT_TRUE(files::write(replacement->file, reinterpret_cast<const uint8_t*>("new"), 3, &taken, &error));
    ASSERT_TRUE(files::closeReplacement(replacement.get(), &error));
    EXPECT_EQ(readFile(dir / "out"), "previous");   // nothing shows before the commit
    EXPECT_EQ(testkit::listDirectory(dir.path()), temporary + " out");
    ASSERT_TRUE(files::commitReplacement(replacement.get(), &error));
    EXPECT_EQ(readFile(dir / "out"), "new");
    EXPECT_EQ(testkit::listDirectory(dir.path()), "out");
    files::abandonReplacement(replacement.get());   // after a commit: nothing to do
    EXPECT_EQ(testkit::listDirectory(dir.path()), "out");
}

TEST(FileLayer, AbandonedReplacementRemovesOnlyItsTemporaryFile)
{
    testkit::ScratchDirectory dir;
    writeFile(dir / "out", std::string("previous"));
    // A leftover of a killed run with this process number is not touched.
    const std::string leftover = ".out.tmp-" + std::to_string(getpid());
    writeFile(dir / leftover, std::string("leftover"));
    auto replacement = std::make_unique<files::Replacement>();
    int error = 0;
    ASSERT_TRUE(files::beginReplacement((dir / "out").c_str(), replacement.get(), &error));
    EXPECT_EQ(fs::path(replacement->temporary).filename(), leftover + "-1");
    files::abandonReplacement(replacement.get());
    EXPECT_EQ(testkit::listDirectory(dir.path()), leftover + " out");
    EXPECT_EQ(readFile(dir / "out"), "previous");
    EXPECT_EQ(readFile(dir / leftover), "leftover");
}

TEST(FileLayer, ReplacedFileKeepsItsPermissionBits)
{
    testkit::ScratchDirectory dir;
    for (fs::perms mode : {fs::perms(0640), fs::perms(0600), fs::perms(0755), fs::perms(0604)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        writeFile(dir / "out", std::string("previous"));
        fs::permissions(dir / "out", mode);
        ASSERT_EQ(replaceWith(dir / "out", "new"), "");
        EXPECT_EQ(readFile(dir / "out"), "new");
        EXPECT_EQ(fs::status(dir / "out").permissions(), mode);
    }
}

TEST(FileLayer, SymbolicLinksLeadToTheFileReplaced)
{
    testkit::ScratchDirectory dir;
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "file", std::string("previous"));
    fs::create_symlink("real/file", dir / "relative");
    fs::create_symlink((dir / "relative").string(), dir / "chain");   // absolute, to a link
    fs::create_symlink("real/new", dir / "dangling");
    for (const char* link : {"relative", "chain"}) {
        SCOPED_TRACE(link);
        ASSERT_EQ(replaceWith(dir / link, link), "");
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(readFile(dir / "real" / "file"), link);
    }
    ASSERT_EQ(replaceWith(dir / "dangling", "created"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(readFile(dir / "real" / "new"), "created");
    EXPECT_EQ(testkit::listDirectory(dir / "real"), "file new");
}

TEST(FileLayer, OutputsThatAreNotRegularFilesAreRefusedUntouched)
{
    testkit::ScratchDirectory dir;
    fs::create_directory(dir / "folder");
    fs::create_symlink("/dev/full", dir / "full");
    fs::create_symlink("/dev/null", dir / "null");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    const struct {
        const char* name;
        const char* problem;
    } cases[] = {
        {"folder", "cannot write: Is a directory"},
        {"full", "cannot write: not a regular file"},
        {"null", "cannot write: not a regular file"},
        {"fifo", "cannot write: not a regular file"},
        {"missing/out", "cannot write: No such file or directory"},
        {"loop1", "cannot write: Too many levels of symbolic links"},
    };
    const std::string before = testkit::listDirectory(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replaceWith(dir / c.name, "new"), c.problem);
        EXPECT_EQ(testkit::listDirectory(dir.path()), before);
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(fs::read_symlink(dir / "full"), "/dev/full");
}

} // namespace
