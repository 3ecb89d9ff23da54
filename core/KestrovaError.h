#pragma once

#include <stdexcept>
#include <string>

namespace kestrova {

// The one error type of the program: every failure is raised as this, carrying the text the
// user sees.
class KestrovaError : public std::runtime_error {
public:
    explicit KestrovaError(const std::string& message) : std::runtime_error(message) {}
};

// Fixed failure texts of the layers below the program's logic. Everything else the user reads
// comes from the language catalogue.
inline constexpr const char* kOutOfSystemResources = "Out of system resources";

}  // namespace kestrova
