/*
 * Walks the file's box tree just far enough to fill two maps, item to type and item to its 'dimg'
 * sources, then follows those sources from the primary item. The answer is false only when a
 * source reached this way has no declared type or one that is not a picture's. A missing meta box
 * or primary item gives true, and a box that cannot be read is passed over.
 */
#include "readers/HeifStructure.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/ByteReader.h"

namespace kestrova {

namespace {

// Offsets count from the start of the file: `body` is just past the header, `end` one past the
// last byte.
struct Box {
    std::string type;
    uint64_t body = 0, end = 0;
};

// The boxes between `from` and `to`; stops at the first that does not fit.
std::vector<Box> BoxesIn(const ByteReader& file, uint64_t from, uint64_t to) {
    std::vector<Box> boxes;
    while (from < to && file.Has(from, 8)) {
        uint64_t size = *file.Number(from, 4);
        uint64_t header = 8;
        // A size of 1 means the real one follows in 8 bytes, making the header 16; 0 means the box
        // runs to the end of its container.
        if (size == 1) {
            const std::optional<uint64_t> large = file.Number(from + 8, 8);
            if (!large) break;
            size = *large;
            header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        // Keeps body <= end, which the callers' subtractions rely on, and makes each turn advance.
        // Comparing with `to - from` cannot overflow, as `from + size` could with a 64-bit size.
        if (size < header || size > to - from) break;
        boxes.push_back({std::string(*file.Text(from + 4, 4)), from + header, from + size});
        from += size;
    }
    return boxes;
}

bool IsPictureType(const std::string& type) {
    return type == "hvc1" || type == "av01" || type == "grid" || type == "iden" || type == "iovl";
}

}  // namespace

bool HeifDerivationsResolve(const std::vector<uint8_t>& bytes) {
    const ByteReader file(bytes);
    const Box* meta = nullptr;
    const std::vector<Box> top = BoxesIn(file, 0, file.Size());
    for (const Box& box : top) {
        if (box.type == "meta") meta = &box;
    }
    // The 4 bytes skipped are the version and flags; child boxes start after them.
    if (meta == nullptr || meta->body + 4 > meta->end) return true;
    uint64_t primary = 0;
    bool primary_found = false;
    std::map<uint64_t, std::string> types;                   // item -> its type
    std::map<uint64_t, std::vector<uint64_t>> derived_from;  // item -> its 'dimg' references
    // A box's fields are read within it: past its end they read as missing.
    for (const Box& box : BoxesIn(file, meta->body + 4, meta->end)) {
        const ByteReader body = file.Part(box.body, box.end - box.body);
        const std::optional<uint64_t> version = body.Number(0, 1);
        if (!version || body.Size() < 4) continue;
        if (box.type == "pitm") {
            if (const auto item = body.Number(4, *version == 0 ? 2 : 4)) {
                primary = *item;
                primary_found = true;
            }
        } else if (box.type == "iinf") {
            // The entry count is stepped over, not trusted: the entries are found by walking the
            // boxes.
            const uint64_t first = box.body + 4 + (*version == 0 ? 2 : 4);
            for (const Box& infe : BoxesIn(file, first, box.end)) {
                const ByteReader entry = file.Part(infe.body, infe.end - infe.body);
                const std::optional<uint64_t> infe_version = entry.Number(0, 1);
                if (infe.type != "infe" || !infe_version || *infe_version < 2) continue;
                const unsigned id_size = *infe_version == 2 ? 2 : 4;
                const std::optional<uint64_t> id = entry.Number(4, id_size);
                // Two bytes of protection index follow the id, so the type is at 8 in version 2
                // and at 10 in version 3.
                const std::optional<std::string_view> type = entry.Text(4 + id_size + 2, 4);
                if (id && type) types[*id] = std::string(*type);
            }
        } else if (box.type == "iref") {
            const unsigned id_size = *version == 0 ? 2 : 4;
            for (const Box& reference : BoxesIn(file, box.body + 4, box.end)) {
                if (reference.type != "dimg") continue;
                const ByteReader fields = file.Part(reference.body, reference.end - reference.body);
                const std::optional<uint64_t> from = fields.Number(0, id_size);
                const std::optional<uint64_t> count = fields.Number(id_size, 2);
                if (!from || !count) continue;
                // A count larger than the box holds ends at the first id missing.
                for (uint64_t i = 0; i < *count; ++i) {
                    const auto to = fields.Number(id_size + 2 + i * id_size, id_size);
                    if (!to) break;
                    derived_from[*from].push_back(*to);
                }
            }
        }
    }
    if (!primary_found || !IsPictureType(types[primary])) return true;  // libheif's to refuse
    // Every picture reached from the primary one, each once.
    std::set<uint64_t> seen{primary};
    std::vector<uint64_t> pending{primary};
    while (!pending.empty()) {
        const uint64_t item = pending.back();
        pending.pop_back();
        for (const uint64_t source : derived_from[item]) {
            const auto type = types.find(source);
            if (type == types.end() || !IsPictureType(type->second)) return false;
            // An item is queued only when first seen, so references that form a loop still end.
            if (seen.insert(source).second) pending.push_back(source);
        }
    }
    return true;
}

}  // namespace kestrova
