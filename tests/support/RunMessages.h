#pragma once

#include <functional>

#include "batch/ConversionMessages.h"
#include "localisation/LanguageCatalogue.h"

namespace kestrova::testing {

// Runs a conversion step the way the batch run reports it: a size error raises the catalogue's
// text.
inline void AsTheRunReports(const LanguageCatalogue& catalogue, const std::function<void()>& step) {
    try {
        step();
    } catch (const MissingSizeError& error) {
        throw KestrovaError(catalogue.Value(MessageKeyOf(error.which)));
    }
}

}  // namespace kestrova::testing
