// Arbitrary bytes as a list file and as a language file: reading as lines, the blank test, the
// catalogue lookup and the caption pass's name matching.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/BlankText.h"
#include "core/KestrovaError.h"
#include "core/TextLines.h"
#include "localisation/CaptionPass.h"
#include "localisation/LanguageFile.h"

namespace {

// The component names and caption flags given to the caption pass. The pass reports a component by
// its position in this list, so the callback below must look it up in the same list. Being static,
// the list is built on the first input and reused afterwards.
const std::vector<kestrova::CaptionTarget>& WindowComponents() {
    static const std::vector<kestrova::CaptionTarget> components = {
        {"lblFiles", true},
        {"lvFiles", false},
        {"btnAdd", true},
        {"btnAddFromList", true},
        {"btnRemove", true},
        {"btnClear", true},
        {"lblTargetFolder", true},
        {"edTargetFolder", false},
        {"btnBrowse", true},
        {"grpSize", true},
        {"rbtnPixelSize", true},
        {"lblWidth", true},
        {"edWidth", false},
        {"lblHeight", true},
        {"edHeight", false},
        {"rbtnPercent", true},
        {"lblPercentWidth", true},
        {"edPercentWidth", false},
        {"lblPercentHeight", true},
        {"edPercentHeight", false},
        {"chkProportional", true},
        {"rgrpEncoding", true},
        {"grpCompression", true},
        {"chkChangeCompression", true},
        {"lblCompressionQuality", true},
        {"trkCompression", false},
        {"edQuality", false},
        {"lblCompressionLowest", true},
        {"lblCompressionBest", true},
        {"btnStart", true},
        {"btnStop", true},
        {"btnLanguage", true},
        {"btnClose", true},
        {"dlgOpenPict", false},
        {"dlgOpenList", false},
        {"ImageList1", false},
        {"pmLanguage", false},
        {"miLangEn", true},
        {"miLangRu", true},
    };
    return components;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    // The explicit length keeps zero bytes in the text instead of ending it at the first one. The
    // view does not own the bytes, which stay valid for the length of this call.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = SplitTextLines(text);

    // As a list file: the lines that would be added.
    size_t added = 0;
    for (const std::string& line : lines) {
        if (!IsBlank(line)) ++added;
        if (line.find_first_of("\r\n") != std::string::npos ||
            line.find('\0') != std::string::npos) {
            __builtin_trap();  // a line never holds a line break or a zero byte
        }
    }

    // As a language file.
    LanguageCatalogue catalogue;
    // The same lines now serve as a language file, so the catalogue gets only lines that passed
    // the check above.
    catalogue.Assign(lines);
    // Each key is looked up whether or not the input defines it, so missing entries are exercised
    // too. The lookups stand outside the try: an exception here ends the run as a finding.
    for (const char* key : {message_keys::kSelectFolder, message_keys::kNoFiles,
                            message_keys::kTargetDirRequired, message_keys::kAppTitleProgress,
                            message_keys::kEncodingStandard, message_keys::kEncodingProgressive}) {
        catalogue.Value(key);
    }
    size_t applied = 0;
    // A KestrovaError is an accepted way for the pass to end; an exception of another type escapes
    // and stops the fuzzer.
    try {
        RunCaptionPass(catalogue, WindowComponents(), [&](size_t index, const std::string&) {
            // The pass must never hand a caption to a component flagged as having none: index 1,
            // lvFiles, would trap here, while index 0, lblFiles, is counted.
            if (!WindowComponents()[index].has_caption) __builtin_trap();
            ++applied;
        });
    } catch (const KestrovaError&) {
    }
    (void)added;
    (void)applied;
    return 0;
}
