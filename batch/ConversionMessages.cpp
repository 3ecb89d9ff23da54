/*
 * Maps the kind of missing size to a message key, which a batch run has its host turn into the
 * failure text.
 */
#include "batch/ConversionMessages.h"

#include "localisation/LanguageFile.h"

namespace kestrova {

const char* MessageKeyOf(MissingSizeError::Missing which) {
    switch (which) {
        case MissingSizeError::Missing::WidthOrHeight: return message_keys::kWidthOrHeightRequired;
        case MissingSizeError::Missing::WidthAndHeight:
            return message_keys::kWidthAndHeightRequired;
    }
    // Reached only for a value no case names, so a key is returned regardless.
    return message_keys::kWidthAndHeightRequired;
}

}  // namespace kestrova
