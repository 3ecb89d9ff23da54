#include "cli/CommandLineOptions.h"

#include <utility>

#include "cli/OptionTable.h"

namespace kestrova {

CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments,
                                    CommandLineOptions start) {
    CommandLineOptions options = std::move(start);
    bool only_files = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (only_files || argument.size() < 2 || argument[0] != '-') {
            options.files.push_back(argument);  // "-" too: a file of that name
            continue;
        }
        if (argument == "--") {
            only_files = true;
            continue;
        }
        // "--name=value" or "--name value"; short forms take no value.
        std::string name = argument;
        std::optional<std::string> inline_value;
        const size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            inline_value = argument.substr(equals + 1);
        }
        const OptionSpec* option = FindOption(name);
        if (option == nullptr) throw CommandLineError{"unknown option " + name};
        std::optional<std::string> value;
        switch (option->form) {
            case ValueForm::None:
                if (inline_value) throw CommandLineError{name + " takes no value"};
                break;
            case ValueForm::Required:
                if (inline_value) {
                    value = inline_value;
                } else if (i + 1 < arguments.size()) {
                    value = arguments[++i];
                } else {
                    throw CommandLineError{name + " needs a value"};
                }
                break;
            case ValueForm::Optional: value = inline_value; break;
        }
        option->apply(options, value);
    }
    return options;
}

}  // namespace kestrova
