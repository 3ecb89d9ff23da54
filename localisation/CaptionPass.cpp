/*
 * Walks the catalogue's lines and hands each matching component its caption through the callback.
 */
#include "localisation/CaptionPass.h"

#include "core/BlankText.h"
#include "core/KestrovaError.h"

namespace kestrova {

void RunCaptionPass(const LanguageCatalogue& catalogue, const std::vector<CaptionTarget>& targets,
                    const std::function<void(size_t, const std::string&)>& apply) {
    const size_t line_count = catalogue.LineCount();  // taken once
    for (size_t i = 0; i < line_count; ++i) {
        const std::string_view name = LanguageCatalogue::NameOf(catalogue.Line(i));
        if (name.empty()) continue;
        for (size_t t = 0; t < targets.size(); ++t) {
            if (!EqualsIgnoringAsciiCase(targets[t].name, name)) continue;
            if (!targets[t].has_caption) throw KestrovaError("Property Caption does not exist");
            // Looks the name up again from the top, so a repeated name applies its first line's
            // value each time.
            apply(t, catalogue.Value(name));
            // Of several components with the same name, only the first gets the caption.
            break;
        }
    }
}

}  // namespace kestrova
