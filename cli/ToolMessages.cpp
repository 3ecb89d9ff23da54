#include "cli/ToolMessages.h"

#include <cstdio>

#include "core/ReadableText.h"

namespace kestrova {

std::string ToolMessage(const std::string& text, const std::optional<std::string>& path) {
    // Names and reasons from outside never reach the terminal as control characters.
    std::string message = "kestrova-batch: ";
    if (path) message += EscapeControlCharacters(*path) + ": ";
    return message + EscapeControlCharacters(text);
}

void PrintToolMessage(const std::string& text, const std::optional<std::string>& path) {
    std::fprintf(stderr, "%s\n", ToolMessage(text, path).c_str());
}

void PrintUsageError(const std::string& text) {
    PrintToolMessage(text);
    std::fputs("Try 'kestrova-batch --help'.\n", stderr);
}

}  // namespace kestrova
