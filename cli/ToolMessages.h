#pragma once

#include <optional>
#include <string>

namespace kestrova {

// The one form of kestrova-batch's messages on standard error: "kestrova-batch: TEXT", or
// "kestrova-batch: PATH: TEXT" for a message about one file.
std::string ToolMessage(const std::string& text, const std::optional<std::string>& path = {});
void PrintToolMessage(const std::string& text, const std::optional<std::string>& path = {});

// A usage error, with the hint that follows it.
void PrintUsageError(const std::string& text);

}  // namespace kestrova
