#pragma once

namespace kestrova {

// The program's name: the application title when idle, the window's caption, the settings'
// folder and key.
inline constexpr const char* kProductName = "Kestrova";

}  // namespace kestrova
