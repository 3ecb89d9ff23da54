#pragma once

#include "conversion/TargetSize.h"

namespace kestrova {

// The catalogue key whose text a size error shows.
const char* MessageKeyOf(MissingSizeError::Missing which);

}  // namespace kestrova
