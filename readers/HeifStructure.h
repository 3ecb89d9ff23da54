#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// What the boxes of a HEIF file say of its items, read without libheif: the primary item, each
// item's type and the items each is derived from ('dimg' references). Anything malformed is
// left out, for libheif to refuse.
struct HeifItems {
    bool has_primary = false;
    uint64_t primary = 0;
    std::map<uint64_t, std::string> types;
    std::map<uint64_t, std::vector<uint64_t>> derived_from;
    // The items with a turn, mirror or crop listed before their size: libheif 1.15 leaves such a
    // transform out of the size it reports but applies it when it decodes.
    std::set<uint64_t> transformed_before_size;
    // An item declared more than once: which declaration libheif goes by is not ours to guess.
    bool declares_an_item_twice = false;

    std::string PrimaryType() const;
    bool PrimarySizeUnsure() const {
        return has_primary && transformed_before_size.count(primary) != 0;
    }
};

HeifItems ReadHeifItems(const std::vector<uint8_t>& file);

// Whether every picture the primary picture is derived from (the tiles of a grid, the source of
// an identity or overlay, in turn) is an item the file declares as a picture. libheif stops the
// whole process on an assertion when one is not; the file is damaged.
bool HeifDerivationsResolve(const HeifItems& items);

// Where a HEIF file keeps its pictures: as items in a 'meta' box (what libheif 1.15 reads), in
// the compact form's one 'mini' box, or only as a sequence in a 'moov' box.
enum class HeifLayout { Items, Compact, SequenceOnly, Unknown };
HeifLayout LayoutOf(const std::vector<uint8_t>& file);

}  // namespace kestrova
