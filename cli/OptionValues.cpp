#include "cli/OptionValues.h"

#include "cli/CommandLineOptions.h"
#include "core/IntegerConversion.h"
#include "core/KestrovaError.h"

namespace kestrova {

int WholeNumber(const std::string& option, const std::string& text, int low, int high) {
    int number = 0;
    try {
        number = TextToInteger(text);
    } catch (const KestrovaError&) {
        throw CommandLineError{option + ": '" + text + "' is not a whole number"};
    }
    if (number < low || number > high) {
        throw CommandLineError{option + ": '" + text + "' is out of range: " + std::to_string(low) +
                               " to " + std::to_string(high)};
    }
    return number;
}

}  // namespace kestrova
