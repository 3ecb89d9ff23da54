#pragma once

#include <functional>
#include <string>
#include <vector>

#include "localisation/LanguageCatalogue.h"

namespace kestrova {

// A component of the window that a language file may name.
struct CaptionTarget {
    std::string name;
    bool has_caption;
};

// The caption pass over a loaded catalogue: for each line, in file order, whose name equals a
// component's name (ASCII letters without regard to case, equal length; an empty name finds
// nothing), `apply(component index, value)` is called with the value of the first line of that
// name. A line naming a component without a caption stops the pass with the error
// "Property Caption does not exist"; captions of earlier lines stay applied.
void RunCaptionPass(const LanguageCatalogue& catalogue, const std::vector<CaptionTarget>& targets,
                    const std::function<void(size_t, const std::string&)>& apply);

}  // namespace kestrova
