#include "readers/HeifStructure.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace kestrova {

namespace {

struct Reader {
    const std::vector<uint8_t>& bytes;
    uint64_t Get(size_t at, int size) const {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
        return value;
    }
};

struct Box {
    std::string type;
    size_t body = 0, end = 0;
};

// The boxes between `from` and `to`; stops at the first that does not fit.
std::vector<Box> BoxesIn(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    std::vector<Box> boxes;
    const Reader read{bytes};
    while (from + 8 <= to) {
        uint64_t size = read.Get(from, 4);
        size_t header = 8;
        if (size == 1 && from + 16 <= to) {
            size = read.Get(from + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        if (size < header || size > to - from) break;
        boxes.push_back({std::string(bytes.begin() + from + 4, bytes.begin() + from + 8),
                         from + header, from + size});
        from += size;
    }
    return boxes;
}

bool IsPictureType(const std::string& type) {
    return type == "hvc1" || type == "av01" || type == "grid" || type == "iden" || type == "iovl";
}

}  // namespace

bool HeifDerivationsResolve(const std::vector<uint8_t>& file) {
    const Reader read{file};
    const Box* meta = nullptr;
    const std::vector<Box> top = BoxesIn(file, 0, file.size());
    for (const Box& box : top) {
        if (box.type == "meta") meta = &box;
    }
    if (meta == nullptr || meta->body + 4 > meta->end) return true;
    uint64_t primary = 0;
    bool primary_found = false;
    std::map<uint64_t, std::string> types;                   // item -> its type
    std::map<uint64_t, std::vector<uint64_t>> derived_from;  // item -> its 'dimg' references
    for (const Box& box : BoxesIn(file, meta->body + 4, meta->end)) {
        if (box.body + 4 > box.end) continue;
        const int version = file[box.body];
        const size_t at = box.body + 4;
        if (box.type == "pitm") {
            const int size = version == 0 ? 2 : 4;
            if (at + size > box.end) continue;
            primary = read.Get(at, size);
            primary_found = true;
        } else if (box.type == "iinf") {
            const size_t first = at + (version == 0 ? 2 : 4);
            for (const Box& infe : BoxesIn(file, first, box.end)) {
                if (infe.type != "infe" || infe.body + 4 > infe.end) continue;
                const int infe_version = file[infe.body];
                if (infe_version < 2) continue;
                const int id_size = infe_version == 2 ? 2 : 4;
                const size_t id_at = infe.body + 4;
                if (id_at + id_size + 2 + 4 > infe.end) continue;
                const size_t type_at = id_at + id_size + 2;
                types[read.Get(id_at, id_size)] =
                    std::string(file.begin() + type_at, file.begin() + type_at + 4);
            }
        } else if (box.type == "iref") {
            const int id_size = version == 0 ? 2 : 4;
            for (const Box& reference : BoxesIn(file, at, box.end)) {
                if (reference.type != "dimg" || reference.body + 2 * id_size > reference.end) {
                    continue;
                }
                const uint64_t from = read.Get(reference.body, id_size);
                const uint64_t count = read.Get(reference.body + id_size, 2);
                size_t to_at = reference.body + id_size + 2;
                for (uint64_t i = 0; i < count && to_at + id_size <= reference.end; ++i) {
                    derived_from[from].push_back(read.Get(to_at, id_size));
                    to_at += id_size;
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
            if (seen.insert(source).second) pending.push_back(source);
        }
    }
    return true;
}

}  // namespace kestrova
