#include "cli/ToolMessages.h"

#include <cstdio>

namespace kestrova {

std::string ToolMessage(const std::string& text, const std::optional<std::string>& path) {
    std::string message = "kestrova-batch: ";
    if (path) message += *path + ": ";
    return message + text;
}

void PrintToolMessage(const std::string& text, const std::optional<std::string>& path) {
    std::fprintf(stderr, "%s\n", ToolMessage(text, path).c_str());
}

void PrintUsageError(const std::string& text) {
    PrintToolMessage(text);
    std::fputs("Try 'kestrova-batch --help'.\n", stderr);
}

}  // namespace kestrova
