// The bash completion as a shell runs it: names with spaces stay whole, and the metadata kinds
// are offered right after '='.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/OptionTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestImages.h"

namespace kestrova {
namespace {

using namespace kestrova::testing;

TEST(Completion, NamesWithSpacesStayWholeAndKindsFollowTheEquals) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder.File("my photos"));
    std::filesystem::create_directories(folder.File("out dir"));
    WriteBytes(folder.File("my photos/a b.jpg"), {0xFF, 0xD8});
    // Every format the folder walk picks is offered, and nothing else.
    std::filesystem::create_directories(folder.File("kinds"));
    for (const char* name : {"a.jpg", "b.png", "c.webp", "d.heic", "e.TIF", "f.txt", "g.avif"}) {
        WriteBytes(folder.File(std::string("kinds/") + name), {0});
    }
    const std::string script = BashCompletionScript();
    WriteBytes(folder.File("completion.bash"), std::vector<uint8_t>(script.begin(), script.end()));
    // Interactive shells have extended patterns on, as the picture filter needs.
    const std::string driver =
        "shopt -s extglob\n"
        "source completion.bash\n"
        "complete_words() {\n"
        "    COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n"
        "    _kestrova_batch; printf '[%s]' \"${COMPREPLY[@]}\"; echo\n"
        "}\n"
        "complete_words kestrova-batch 'my'\n"
        "complete_words kestrova-batch 'my photos/'\n"
        "complete_words kestrova-batch --target-folder 'ou'\n"
        "complete_words kestrova-batch --keep-metadata =\n"
        "complete_words kestrova-batch --keep-metadata = exif,i\n"
        "COMP_WORDS=(kestrova-batch kinds/); COMP_CWORD=1; COMPREPLY=(); _kestrova_batch\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' '; echo\n";
    const ProcessResult result = RunProgram("/bin/bash", {"-c", driver}, folder.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "[my photos]\n"
              "[my photos/a b.jpg]\n"
              "[out dir]\n"
              "[exif][icc][xmp][iptc][comment]\n"
              "[exif,icc][exif,iptc]\n"
              "kinds/a.jpg kinds/b.png kinds/c.webp kinds/d.heic kinds/e.TIF kinds/g.avif \n");
}

}  // namespace
}  // namespace kestrova
