/*
 * Appends by byte code; the cast keeps multi-byte characters above '.'.
 */
#include "core/FullStop.h"

namespace kestrova {

std::string WithFullStop(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

}  // namespace kestrova
