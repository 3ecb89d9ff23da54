#pragma once

namespace kestrova {

// Exit statuses of kestrova-batch.
enum class ExitStatus {
    Converted = 0,
    Success = 0,  // nothing to convert was asked: --help, --version
    Failed = 1,
    UsageError = 2,
    Stopped = 130,  // Ctrl-C, as a shell reports a program ended by SIGINT
};

inline int ToInt(ExitStatus status) { return static_cast<int>(status); }

}  // namespace kestrova
