#include "tool_cli.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>

#include "file_layer.h"
#include "whole_files.h"

namespace cli {

namespace {

// Writes text with "\n" turned into the system's line end.
bool writeText(files::Stream stream, std::string_view text, int* error)
{
    std::string converted;
    converted.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            converted += files::TEXT_LINE_END;
        else
            converted += c;
    }
    return files::writeStream(stream, converted.data(), converted.size(), error);
}

} // namespace

void Console::out(std::string_view text)
{
    int error = 0;
    if (!writeText(files::Stream::Output, text, &error) && outputError_.empty())
        outputError_ = files::describe(error);
}

void Console::message(std::string_view text)
{
    // Standard error is the last resort: if it fails too, the exit code
    // still tells the failure.
    int error = 0;
    writeText(files::Stream::Error, tool_ + ": " + std::string(text) + "\n", &error);
}

int Console::usageError(std::string_view problem, std::string_view usage)
{
    message(printable(problem) + "\n" + std::string(usage));
    return EXIT_USAGE;
}

int Console::fileError(std::string_view name, std::string_view problem)
{
    message(printable(name) + ": " + printable(problem));
    return EXIT_FAILED;
}

int runMain(int argc, char** argv, const char* tool, Run run)
{
    files::start(&argc, &argv);
    Console console(tool);
    int exitCode = EXIT_FAILED;
    try {
        std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        exitCode = run(arguments, console);
    } catch (const std::bad_alloc&) {
        // Said without allocating anything more.
        int error = 0;
        char text[128];
        int length = std::snprintf(text, sizeof text, "%s: out of memory%s", tool, files::TEXT_LINE_END);
        files::writeStream(files::Stream::Error, text, length > 0 ? static_cast<size_t>(length) : 0, &error);
        return EXIT_FAILED;
    } catch (const std::exception& e) {
        console.message(std::string("internal error: ") + e.what());
        return EXIT_FAILED;
    }
    if (console.outputFailed()) {
        console.message("standard output: cannot write: " + console.outputError());
        return EXIT_FAILED;
    }
    return exitCode;
}

bool answered(const std::string& argument, const Texts& texts, Console& console)
{
    if (argument == "--help" || argument == "-h")
        console.out(std::string(texts.usage) + "\n\n" + texts.help);
    else if (argument == "--version")
        console.out(std::string(texts.version) + "\n");
    else
        return false;
    return true;
}

namespace {

// The length of the UTF-8 sequence at text[at] when it is well formed and
// printable (no C1 control), or 0.
size_t printableSequence(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(at);
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    uint8_t second = byte(at + 1);
    bool overlongOrOutOfRange = (lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)   // surrogates
                                || (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90);
    bool c1Control = lead == 0xC2 && second < 0xA0;
    return overlongOrOutOfRange || c1Control ? 0 : length;
}

} // namespace

std::string printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = printableSequence(text, at);
        if (length > 0) {
            shown.append(text.substr(at, length));
            at += length;
            continue;
        }
        char c = text[at++];
        if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(static_cast<uint8_t>(c)));
            shown += escape;
        }
    }
    return shown;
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

} // namespace cli

namespace cli {

size_t extensionStart(const std::string& name)
{
    size_t fileName = files::fileNameStart(name);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot <= fileName ? name.size() : dot;
}

std::string extensionOf(const std::string& name)
{
    std::string extension = name.substr(extensionStart(name));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string withExtension(const std::string& name, const std::string& extension)
{
    return name.substr(0, extensionStart(name)) + extension;
}

} // namespace cli
