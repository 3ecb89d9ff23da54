// HEIF files edited box by box: shapes that libheif's own writer does not make.

#include <algorithm>
#include <cstring>
#include <tuple>

#include "tests/support/MadePictures.h"

namespace kestrova::testing {

namespace {

// One box of an ISO base media file: its type, where it starts, its contents and its end.
struct MediaBox {
    std::string type;
    // Offsets into the file's bytes, good only until bytes are inserted or removed before them.
    // `body` comes 8 bytes after `start`, past the size and the type.
    size_t start = 0, body = 0, end = 0;
};

// Lists the boxes that lie side by side in a range, without going into them. It stops at the first
// whose size is under 8 or runs past `to`, and keeps those found so far; the special sizes 0 and 1
// therefore end the list too.
std::vector<MediaBox> BoxesIn(const std::vector<uint8_t>& file, size_t from, size_t to) {
    std::vector<MediaBox> boxes;
    while (from + 8 <= to) {
        const size_t size = size_t{file[from]} << 24 | size_t{file[from + 1]} << 16 |
                            size_t{file[from + 2]} << 8 | file[from + 3];
        if (size < 8 || from + size > to) break;
        boxes.push_back({std::string(file.begin() + from + 4, file.begin() + from + 8), from,
                         from + 8, from + size});
        from += size;
    }
    return boxes;
}

// Returns the first box of the type, or null. The pointer leads into `boxes`, which has to outlive
// it.
const MediaBox* Find(const std::vector<MediaBox>& boxes, const std::string& type) {
    for (const MediaBox& box : boxes) {
        if (box.type == type) return &box;
    }
    return nullptr;
}

// Appends the low `size` bytes, the highest first: 258 in 2 bytes becomes 1, 2.
void PutBig(std::vector<uint8_t>& out, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> Box(const char* type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    // A box's size includes its own 8 bytes of header, so 4 bytes of contents make a box of 12.
    PutBig(out, body.size() + 8, 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A box whose contents begin with a version in one byte and flags in the next three.
std::vector<uint8_t> FullBox(const char* type, int version, int flags, std::vector<uint8_t> body) {
    std::vector<uint8_t> head;
    PutBig(head, uint64_t(version) << 24 | uint64_t(flags), 4);
    head.insert(head.end(), body.begin(), body.end());
    return Box(type, head);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

// Takes the coded picture out of `heif` and writes a new file in which a grid item shows it in
// every tile. The canvas size goes into the grid itself and the declared size into its `ispe`, so
// a caller can make the two disagree. Returns nothing when a box it needs is not there.
std::vector<uint8_t> MakeHeifGrid(const std::vector<uint8_t>& heif, int canvas_width,
                                  int canvas_height, int declared_width, int declared_height,
                                  int crop, int tiles_across, int tiles_down) {
    if (heif.empty()) return {};
    const std::vector<MediaBox> top = BoxesIn(heif, 0, heif.size());
    const MediaBox* ftyp = Find(top, "ftyp");
    const MediaBox* meta = Find(top, "meta");
    const MediaBox* mdat = Find(top, "mdat");
    if (ftyp == nullptr || meta == nullptr || mdat == nullptr) return {};
    // `meta` is a full box, so its children start after 4 bytes of version and flags.
    const std::vector<MediaBox> in_meta = BoxesIn(heif, meta->body + 4, meta->end);
    const MediaBox* hdlr = Find(in_meta, "hdlr");
    const MediaBox* iinf = Find(in_meta, "iinf");
    const MediaBox* iprp = Find(in_meta, "iprp");
    if (hdlr == nullptr || iinf == nullptr || iprp == nullptr) return {};
    const std::vector<MediaBox> in_iprp = BoxesIn(heif, iprp->body, iprp->end);
    const MediaBox* ipco = Find(in_iprp, "ipco");
    if (ipco == nullptr) return {};
    // The tile: the coded picture, its codec's configuration and the tile's own size.
    const std::vector<MediaBox> properties = BoxesIn(heif, ipco->body, ipco->end);
    const MediaBox* config = Find(properties, "hvcC");
    if (config == nullptr) config = Find(properties, "av1C");
    const MediaBox* tile_size = Find(properties, "ispe");
    if (config == nullptr || tile_size == nullptr) return {};
    const char* tile_type = config->type == "hvcC" ? "hvc1" : "av01";
    const auto whole = [&](const MediaBox* box) {
        return std::vector<uint8_t>(heif.begin() + box->start, heif.begin() + box->end);
    };
    // All of `mdat` is taken as the tile's data, so the file given should hold one coded picture
    // and nothing else there.
    const std::vector<uint8_t> coded(heif.begin() + mdat->body, heif.begin() + mdat->end);
    // Items 1 to `tiles` are the tiles, all of the one coded picture; the grid comes after.
    const int tiles = tiles_across * tiles_down, grid_item = tiles + 1;
    // Version and flags, then the rows and the columns, each stored less one.
    std::vector<uint8_t> grid = {0, 0, uint8_t(tiles_down - 1), uint8_t(tiles_across - 1)};
    PutBig(grid, canvas_width, 2);  // version 0: sizes of 16 bits
    PutBig(grid, canvas_height, 2);

    std::vector<uint8_t> pitm, iinf_body, iref_body;
    PutBig(pitm, grid_item, 2);
    PutBig(iinf_body, grid_item, 2);
    for (int item = 1; item <= grid_item; ++item) {
        std::vector<uint8_t> infe;
        PutBig(infe, item, 2);
        PutBig(infe, 0, 2);  // protection
        const char* type = item == grid_item ? "grid" : tile_type;
        // The NUL ends an item name that is empty.
        infe.insert(infe.end(), type, type + 5);  // with its NUL
        // Flag 1 marks a tile as hidden, so that only the grid counts as a picture to show.
        iinf_body = Join({iinf_body, FullBox("infe", 2, item == grid_item ? 0 : 1, infe)});
    }
    // One reference from the grid to all the tiles, in the order they fill it: left to right, then
    // down.
    PutBig(iref_body, grid_item, 2);  // from the grid
    PutBig(iref_body, tiles, 2);
    for (int item = 1; item <= tiles; ++item) PutBig(iref_body, item, 2);
    std::vector<uint8_t> declared;
    PutBig(declared, declared_width, 4);
    PutBig(declared, declared_height, 4);
    // The clean aperture: width, height and the offsets from the centre, as fractions.
    std::vector<uint8_t> aperture;
    // The offset (crop - canvas) / 2 puts the crop in the top left corner: a crop of 100 on a
    // canvas of 300 moves the centre by -100, from 150 to 50, and so covers 0 to 100.
    for (const int64_t value :
         {int64_t{crop}, int64_t{1}, int64_t{crop}, int64_t{1}, int64_t{crop} - canvas_width,
          int64_t{2}, int64_t{crop} - canvas_height, int64_t{2}}) {
        PutBig(aperture, uint32_t(int32_t(value)), 4);
    }
    // Properties are referred to by their place here, from 1: configuration, tile size, declared
    // size, crop. A change of order has to be carried over to the numbers in `ipma`.
    const std::vector<uint8_t> ipco_new =
        Box("ipco", Join({whole(config), whole(tile_size), FullBox("ispe", 0, 0, declared),
                          Box("clap", aperture)}));
    // Each tile: its configuration (essential) and size; the grid: its declared size, and its
    // crop (essential) when asked for.
    std::vector<uint8_t> ipma_body;
    PutBig(ipma_body, grid_item, 4);
    for (int item = 1; item <= tiles; ++item) {
        PutBig(ipma_body, item, 2);
        // Two properties: the top bit of 0x81 marks number 1 as essential, and 0x02 is number 2
        // without it.
        ipma_body.insert(ipma_body.end(), {2, 0x81, 0x02});
    }
    PutBig(ipma_body, grid_item, 2);
    if (crop > 0) {
        // Number 3, the declared size, then number 4, the crop, with the essential bit: 0x84.
        ipma_body.insert(ipma_body.end(), {2, 0x03, 0x84});
    } else {
        ipma_body.insert(ipma_body.end(), {1, 0x03});
    }
    const std::vector<uint8_t> ipma = FullBox("ipma", 0, 0, ipma_body);
    // Builds everything before `mdat`, given the offset at which `mdat` will start.
    const auto assemble = [&](size_t mdat_at) {
        std::vector<uint8_t> iloc = {0x44, 0x00};  // offsets and lengths of 4 bytes
        PutBig(iloc, grid_item, 2);
        for (int item = 1; item <= grid_item; ++item) {
            PutBig(iloc, item, 2);
            PutBig(iloc, 0, 2);  // this file
            PutBig(iloc, 1, 2);  // one extent
            // Past the 8 bytes of the `mdat` header. The tiles all point at the same coded bytes;
            // the grid's few bytes follow them.
            PutBig(iloc, mdat_at + 8 + (item == grid_item ? coded.size() : 0), 4);
            PutBig(iloc, item == grid_item ? grid.size() : coded.size(), 4);
        }
        const std::vector<uint8_t> meta_new = FullBox(
            "meta", 0, 0,
            Join({whole(hdlr), FullBox("pitm", 0, 0, pitm), FullBox("iloc", 0, 0, iloc),
                  FullBox("iinf", 0, 0, iinf_body), FullBox("iref", 0, 0, Box("dimg", iref_body)),
                  Box("iprp", Join({ipco_new, ipma}))}));
        return Join({whole(ftyp), meta_new});
    };
    // The offsets in `iloc` depend on the size of the head that holds them. They have a fixed
    // width, so a first pass with 0 gives the right size and the second writes the true offsets.
    const std::vector<uint8_t> head = assemble(assemble(0).size());
    return Join({head, Box("mdat", Join({coded, grid}))});
}

namespace {

// Reads `size` bytes, the highest first; a size of 0 gives 0, which suits the optional fields of
// `iloc`.
uint64_t BigAt(const std::vector<uint8_t>& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// Overwrites in place from the last byte back, so no other offset changes.
void SetBigAt(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[at + i] = uint8_t(value);
}

struct MetaBoxes {
    // Points into the list given to MetaOf, which has to stay alive as long as this is used.
    const MediaBox* meta = nullptr;
    std::vector<MediaBox> in_meta;
};

MetaBoxes MetaOf(const std::vector<uint8_t>& heif, const std::vector<MediaBox>& top) {
    MetaBoxes found;
    found.meta = Find(top, "meta");
    // Without a `meta` the list stays empty, so a later Find in it gives null and the callers
    // return nothing.
    if (found.meta != nullptr) found.in_meta = BoxesIn(heif, found.meta->body + 4, found.meta->end);
    return found;
}

}  // namespace

// Swaps the declared width and height by rotating their 8 bytes by 4: 640 by 480 becomes 480 by
// 640. The file keeps its length, so no offset needs a change.
std::vector<uint8_t> WithStoredSizeDeclared(std::vector<uint8_t> heif) {
    const std::vector<MediaBox> top = BoxesIn(heif, 0, heif.size());
    const MetaBoxes meta = MetaOf(heif, top);
    const MediaBox* iprp = Find(meta.in_meta, "iprp");
    if (iprp == nullptr) return {};
    const std::vector<MediaBox> in_iprp = BoxesIn(heif, iprp->body, iprp->end);
    const MediaBox* ipco = Find(in_iprp, "ipco");
    if (ipco == nullptr) return {};
    const std::vector<MediaBox> properties = BoxesIn(heif, ipco->body, ipco->end);
    const MediaBox* size = Find(properties, "ispe");  // the primary picture's, written first
    if (size == nullptr) return {};
    // Version and flags, then the width and the height.
    std::rotate(heif.begin() + size->body + 4, heif.begin() + size->body + 8,
                heif.begin() + size->body + 12);
    return heif;
}

// Adds `extra` as the first target of the reference of this type. All counts, sizes and offsets
// are corrected while the old positions still hold, and the bytes go in last.
std::vector<uint8_t> WithExtraReferenceTarget(std::vector<uint8_t> heif, const char* type,
                                              uint64_t extra) {
    const std::vector<MediaBox> top = BoxesIn(heif, 0, heif.size());
    const MetaBoxes meta = MetaOf(heif, top);
    const MediaBox* iref = Find(meta.in_meta, "iref");
    const MediaBox* iloc = Find(meta.in_meta, "iloc");
    // Only version 0 of `iref` is taken, where item ids have 16 bits; the two bytes inserted rely
    // on that.
    if (iref == nullptr || iloc == nullptr || heif[iref->body] != 0) return {};
    const std::vector<MediaBox> references = BoxesIn(heif, iref->body + 4, iref->end);
    const MediaBox* reference = Find(references, type);
    if (reference == nullptr) return {};
    // Two bytes go in after the reference's count: every item stored after them moves by two.
    const size_t inserted_at = reference->body + 4;
    const int version = heif[iloc->body];
    // After version and flags come the widths of the `iloc` fields, packed two to a byte: 0x44
    // means offsets and lengths of 4 bytes each.
    const int offset_size = heif[iloc->body + 4] >> 4, length_size = heif[iloc->body + 4] & 15;
    const int base_size = heif[iloc->body + 5] >> 4;
    // Version 0 has no index field, and its low four bits are reserved.
    const int index_size = version >= 1 ? heif[iloc->body + 5] & 15 : 0;
    const int count_size = version < 2 ? 2 : 4;
    size_t at = iloc->body + 6;
    const uint64_t items = BigAt(heif, at, count_size);
    at += count_size;
    for (uint64_t item = 0; item < items; ++item) {
        at += count_size;  // its id, as wide as the count
        int method = 0;
        // Method 0 counts offsets from the start of the file. Others count from inside another box
        // or item, so the insertion leaves them right.
        if (version >= 1) method = int(BigAt(heif, at, 2) & 15), at += 2;
        at += 2;  // its data reference
        const uint64_t base = base_size > 0 ? BigAt(heif, at, base_size) : 0;
        at += base_size;
        const uint64_t extents = BigAt(heif, at, 2);
        at += 2;
        for (uint64_t e = 0; e < extents; ++e) {
            at += index_size;
            const uint64_t offset = BigAt(heif, at, offset_size);
            // The base counts in deciding where the data lies, but only the extent's own offset is
            // rewritten. With the insertion at 600, data at 1000 moves to 1002 and data at 500
            // stays.
            if (method == 0 && base + offset >= inserted_at) {
                SetBigAt(heif, at, offset + 2, offset_size);
            }
            at += offset_size + length_size;
        }
    }
    SetBigAt(heif, reference->body + 2, BigAt(heif, reference->body + 2, 2) + 1, 2);
    // Every box around the insertion grows by two bytes, from the reference out to `meta`.
    for (const MediaBox* grown : {reference, iref, meta.meta}) {
        SetBigAt(heif, grown->start, BigAt(heif, grown->start, 4) + 2, 4);
    }
    // Only the low 16 bits of `extra` are written.
    const uint8_t target[2] = {uint8_t(extra >> 8), uint8_t(extra)};
    heif.insert(heif.begin() + inserted_at, target, target + 2);
    return heif;
}

}  // namespace kestrova::testing
