/*
 * Runs a program as a child process and collects its standard output and errors through two pipes,
 * killing it once a timeout passes, and reports its exit code or the signal that ended it. run()
 * builds the environment and arguments, forks, redirects the child's streams, and then drain()
 * reads both pipes until they close before the child is reaped. Around it are a scratch directory
 * that removes itself, and helpers that read, list and write files.
 */
#include "process_runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testkit {

namespace {

// Reads both pipes to their ends; past the deadline the child is killed.
void drain(pid_t child, int fdOut, int fdErr, std::string& out, std::string& err, int timeoutSeconds, bool& timedOut)
{
    // Both pipes are read as data arrives, so a child that fills one pipe while the other is empty
    // never blocks.
    pollfd fds[2] = {{fdOut, POLLIN, 0}, {fdErr, POLLIN, 0}};
    int open = 2;
    char chunk[65536];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Once the child is killed the wait is unbounded, as its pipes close when it dies; before
        // that, a deadline already past gives a poll that returns at once.
        int ready = poll(fds, 2, timedOut ? -1 : static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            // The loop goes on after the kill to read what the child wrote before it died, until
            // both pipes reach their ends.
            timedOut = true;
            kill(child, SIGKILL);
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                (i == 0 ? out : err).append(chunk, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

RunResult run(const std::vector<std::string>& arguments, const RunOptions& options)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");

    // Extra entries replace inherited ones of the same name.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // The name keeps its '=', so an extra PATH= entry replaces PATH but not PATHS.
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : options.extraEnvironment)
            replaced = replaced || extra.compare(0, name.size(), name) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    for (const std::string& extra : options.extraEnvironment)
        environment.push_back(extra);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Copied so that each argument has writable data for the char* array execve takes.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    // In the child, 126 reports a setup failure and 127 a failed execve; execve does not search
    // PATH, so the first argument must be a path to the program.
    if (child == 0) {
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        if (!options.stdoutPath.empty()) {
            // Without O_CREAT the file must already exist; standard output then bypasses the pipe
            // and result.output stays empty.
            int fd = open(options.stdoutPath.c_str(), O_WRONLY);
            if (fd < 0)
                _exit(126);
            dup2(fd, STDOUT_FILENO);
            close(fd);
        } else {
            dup2(outPipe[1], STDOUT_FILENO);
        }
        dup2(errPipe[1], STDERR_FILENO);
        // Without a given input the child reads /dev/null, so it never waits on the test's own
        // standard input.
        int input = open(options.stdinPath.empty() ? "/dev/null" : options.stdinPath.c_str(), O_RDONLY);
        if (input >= 0) {
            dup2(input, STDIN_FILENO);
            close(input);
        }
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        if (options.fileSizeLimit >= 0) {
            // Soft and hard limit alike, so the child cannot raise it again.
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes its write ends, or the pipes would never report their end and drain would
    // wait until the timeout.
    close(outPipe[1]);
    close(errPipe[1]);
    RunResult result;
    drain(child, outPipe[0], errPipe[0], result.output, result.errors, options.timeoutSeconds, result.timedOut);
    int status = 0;
    // Retries a wait interrupted by a signal; the child is reaped only after both pipes have
    // closed.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the directory, so the path is taken from
    // the changed pattern.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // Tests may leave read-only files and directories behind.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string listDirectory(const std::filesystem::path& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Sorted so that the list does not depend on the order the directory is read in; names are
    // separated by single spaces, and an empty directory gives an empty string.
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : " ") + name;
    return list;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The file is truncated first, and a failed open or write throws with its path.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    writeFile(path, toString(bytes));
}

std::string toString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace testkit
