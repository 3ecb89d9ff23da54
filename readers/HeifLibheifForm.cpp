/*
 * Looks for a single top-level 'meta' box and its 'iref', has SplitReferences build a replacement
 * 'iref', then appends a 'meta' holding it to a copy of the file. A step that finds nothing to
 * split, or a layout it does not handle, returns nothing, and the caller's bytes are left
 * untouched. PutBig appends big-endian numbers to a growing box, while SetBig overwrites one in
 * place.
 */
#include "readers/HeifLibheifForm.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ByteReader.h"
#include "readers/IsoBoxes.h"

namespace kestrova {

namespace {

void PutBig(std::vector<uint8_t>& out, uint64_t value, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) out.push_back(uint8_t(value >> (8 * i)));
}

void SetBig(uint8_t* at, uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

bool IsSingleTargetReference(const std::string& type) {
    return type == "cdsc" || type == "auxl" || type == "thmb";
}

// The 'iref' box with each reference of several targets where libheif takes one split into one
// reference a target, `primary` first; nothing when none has several.
std::optional<std::vector<uint8_t>> SplitReferences(const ByteReader& file, const IsoBox& iref,
                                                    uint64_t primary) {
    const std::optional<uint64_t> head = file.Number(iref.body, 4);
    if (!head) return std::nullopt;
    // The top byte of the first four is the version: 0 means 16-bit item ids, later ones 32-bit.
    const unsigned id_size = (*head >> 24) == 0 ? 2 : 4;
    std::vector<uint8_t> body;
    PutBig(body, *head, 4);
    bool split = false;
    for (const IsoBox& reference : IsoBoxesInFullBox(file, iref)) {
        const ByteReader fields = file.Part(reference.body, reference.end - reference.body);
        const std::optional<uint64_t> from = fields.Number(0, id_size);
        const std::optional<uint64_t> count = fields.Number(id_size, 2);
        std::vector<uint64_t> targets;
        for (uint64_t i = 0; count && i < *count; ++i) {
            const auto to = fields.Number(id_size + 2 + i * id_size, id_size);
            // The count may claim more targets than the box holds; stopping here leaves fewer than
            // claimed, so the reference is copied unchanged below.
            if (!to) break;
            targets.push_back(*to);
        }
        if (!from || !count || targets.size() != *count || targets.size() < 2 ||
            !IsSingleTargetReference(reference.type)) {
            const uint8_t* whole = file.Bytes(reference.start, reference.end - reference.start);
            body.insert(body.end(), whole, whole + (reference.end - reference.start));
            continue;
        }
        // Stable, so the other targets keep their order: 5, 1, 7 with primary 1 becomes 1, 5, 7.
        std::stable_partition(targets.begin(), targets.end(),
                              [&](uint64_t target) { return target == primary; });
        for (const uint64_t target : targets) {
            // Box header, source id, a 2-byte count and one target id: 14 bytes with 2-byte ids,
            // 18 with 4-byte ids.
            PutBig(body, 8 + 2 * id_size + 2, 4);
            body.insert(body.end(), reference.type.begin(), reference.type.end());
            PutBig(body, *from, id_size);
            PutBig(body, 1, 2);
            PutBig(body, target, id_size);
        }
        split = true;
    }
    if (!split) return std::nullopt;
    std::vector<uint8_t> box;
    PutBig(box, body.size() + 8, 4);
    box.insert(box.end(), {'i', 'r', 'e', 'f'});
    box.insert(box.end(), body.begin(), body.end());
    return box;
}

}  // namespace

std::optional<std::vector<uint8_t>> HeifInLibheifForm(const std::vector<uint8_t>& bytes,
                                                      uint64_t primary) {
    const ByteReader file(bytes);
    const std::vector<IsoBox> top = IsoBoxesIn(file, 0, file.Size());
    const std::optional<IsoBox> meta = FindIsoBox(top, "meta");
    // IsoBoxesIn stops at the first box that does not fit, so the last must end with the file;
    // otherwise a box appended after the leftover bytes could not be reached by walking.
    if (!meta || top.empty() || top.back().end != file.Size() ||
        std::count_if(top.begin(), top.end(), [](const IsoBox& b) { return b.type == "meta"; }) !=
            1) {
        return std::nullopt;  // not a shape to rewrite safely; libheif says what it makes of it
    }
    const std::vector<IsoBox> in_meta = IsoBoxesInFullBox(file, *meta);
    const std::optional<IsoBox> iref = FindIsoBox(in_meta, "iref");
    // This holds a value only when `iref` does, so `iref` can be dereferenced below.
    const std::optional<std::vector<uint8_t>> new_iref =
        iref ? SplitReferences(file, *iref, primary) : std::nullopt;
    if (!new_iref) return std::nullopt;

    // The new 'meta': its version and flags, then its boxes with the new 'iref' in place.
    std::vector<uint8_t> children(bytes.begin() + meta->body, bytes.begin() + iref->start);
    children.insert(children.end(), new_iref->begin(), new_iref->end());
    children.insert(children.end(), bytes.begin() + iref->end, bytes.begin() + meta->end);
    if (children.size() + 8 > UINT32_MAX) return std::nullopt;
    std::vector<uint8_t> out = bytes;
    // Only the type, after the 4-byte size, is overwritten, so the old box keeps its length and is
    // skipped.
    std::memcpy(out.data() + meta->start + 4, "free", 4);
    // A last box "to the end of the file" would take the new 'meta' in: its size is written.
    const IsoBox& last = top.back();
    // Applies to the old 'meta' too when it is last. A box starting at 1000 in a 5000-byte file
    // gets size 4000.
    if (*file.Number(last.start, 4) == 0) {
        if (last.end - last.start > UINT32_MAX) return std::nullopt;
        SetBig(out.data() + last.start, last.end - last.start, 4);
    }
    PutBig(out, children.size() + 8, 4);
    out.insert(out.end(), {'m', 'e', 't', 'a'});
    out.insert(out.end(), children.begin(), children.end());
    return out;
}

}  // namespace kestrova
