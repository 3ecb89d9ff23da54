#include "readers/HeifStructure.h"

#include "core/ByteReader.h"
#include "readers/IsoBoxes.h"

namespace kestrova {

namespace {

bool IsPictureType(const std::string& type) {
    return type == "hvc1" || type == "av01" || type == "grid" || type == "iden" || type == "iovl";
}

bool IsTransform(const std::string& type) {
    return type == "irot" || type == "imir" || type == "clap";
}

// The items of `ipma` with a transform among `properties` (the types in 'ipco', in order)
// listed before their size.
void ReadAssociations(const ByteReader& box, const std::vector<std::string>& properties,
                      HeifItems& items) {
    const std::optional<uint64_t> head = box.Number(0, 4);
    const std::optional<uint64_t> entries = box.Number(4, 4);
    if (!head || !entries) return;
    const unsigned id_size = (*head >> 24) == 0 ? 2 : 4;
    const unsigned association_size = (*head & 1) != 0 ? 2 : 1;
    const uint64_t index_mask = association_size == 2 ? 0x7FFF : 0x7F;
    uint64_t at = 8;
    for (uint64_t entry = 0; entry < *entries; ++entry) {
        const std::optional<uint64_t> item = box.Number(at, id_size);
        const std::optional<uint64_t> count = box.Number(at + id_size, 1);
        if (!item || !count) return;
        at += id_size + 1;
        bool transformed = false;
        for (uint64_t i = 0; i < *count; ++i, at += association_size) {
            const std::optional<uint64_t> association = box.Number(at, association_size);
            if (!association) return;
            const uint64_t index = *association & index_mask;  // from 1; 0 is none
            if (index == 0 || index > properties.size()) continue;
            const std::string& type = properties[index - 1];
            if (IsTransform(type)) transformed = true;
            if (type == "ispe" && transformed) items.transformed_before_size.insert(*item);
        }
    }
}

// The 'dimg' references of an 'iref' box's `body`, read as libheif 1.15 reads them: one
// reference after another, each header's size not looked at, to the box's end. A size that
// disagrees with its reference (too large, say) must not hide from this check a derivation that
// libheif then follows.
void ReadDerivations(const ByteReader& body, unsigned id_size, HeifItems& items) {
    uint64_t at = 4;  // past the version and flags
    while (at < body.Size()) {
        const std::optional<uint64_t> size = body.Number(at, 4);
        const std::optional<std::string_view> type = body.Text(at + 4, 4);
        if (!size || !type) return;
        at += 8;
        if (*size == 1) at += 8;        // a 64-bit size follows
        if (*type == "uuid") at += 16;  // and an extended type
        const std::optional<uint64_t> from = body.Number(at, id_size);
        const std::optional<uint64_t> count = body.Number(at + id_size, 2);
        if (!from || !count) return;
        at += id_size + 2;
        for (uint64_t i = 0; i < *count; ++i, at += id_size) {
            // One cut short reads as item 0 there, which no file declares.
            const std::optional<uint64_t> to = body.Number(at, id_size);
            if (*type == "dimg") items.derived_from[*from].push_back(to.value_or(0));
            if (!to) return;
        }
    }
}

}  // namespace

std::string HeifItems::PrimaryType() const {
    const auto type = types.find(primary);
    return has_primary && type != types.end() ? type->second : std::string();
}

HeifItems ReadHeifItems(const std::vector<uint8_t>& bytes) {
    HeifItems items;
    const ByteReader file(bytes);
    const std::optional<IsoBox> meta = FindIsoBox(IsoBoxesIn(file, 0, file.Size()), "meta");
    if (!meta) return items;
    // A box's fields are read within it: past its end they read as missing.
    for (const IsoBox& box : IsoBoxesInFullBox(file, *meta)) {
        const ByteReader body = file.Part(box.body, box.end - box.body);
        const std::optional<uint64_t> version = body.Number(0, 1);
        if (!version || body.Size() < 4) continue;
        if (box.type == "pitm") {
            if (const auto item = body.Number(4, *version == 0 ? 2 : 4)) {
                items.primary = *item;
                items.has_primary = true;
            }
        } else if (box.type == "iinf") {
            const uint64_t first = box.body + 4 + (*version == 0 ? 2 : 4);
            for (const IsoBox& infe : IsoBoxesIn(file, first, box.end)) {
                const ByteReader entry = file.Part(infe.body, infe.end - infe.body);
                const std::optional<uint64_t> infe_version = entry.Number(0, 1);
                if (infe.type != "infe" || !infe_version || *infe_version < 2) continue;
                const unsigned id_size = *infe_version == 2 ? 2 : 4;
                const std::optional<uint64_t> id = entry.Number(4, id_size);
                const std::optional<std::string_view> type = entry.Text(4 + id_size + 2, 4);
                if (id && type && !items.types.emplace(*id, std::string(*type)).second) {
                    items.declares_an_item_twice = true;
                }
            }
        } else if (box.type == "iprp") {
            std::vector<std::string> properties;
            for (const IsoBox& part : IsoBoxesIn(file, box.body, box.end)) {
                if (part.type == "ipco") {
                    for (const IsoBox& property : IsoBoxesIn(file, part.body, part.end)) {
                        properties.push_back(property.type);
                    }
                } else if (part.type == "ipma") {
                    ReadAssociations(file.Part(part.body, part.end - part.body), properties, items);
                }
            }
        } else if (box.type == "iref") {
            ReadDerivations(body, *version == 0 ? 2 : 4, items);
        }
    }
    return items;
}

HeifLayout LayoutOf(const std::vector<uint8_t>& bytes) {
    const ByteReader file(bytes);
    const std::vector<IsoBox> top = IsoBoxesIn(file, 0, file.Size());
    if (FindIsoBox(top, "meta")) return HeifLayout::Items;
    if (FindIsoBox(top, "mini")) return HeifLayout::Compact;
    if (FindIsoBox(top, "moov")) return HeifLayout::SequenceOnly;
    return HeifLayout::Unknown;
}

bool HeifDerivationsResolve(const HeifItems& items) {
    if (!IsPictureType(items.PrimaryType())) return true;  // libheif's to refuse
    // Every picture reached from the primary one, each once.
    std::set<uint64_t> seen{items.primary};
    std::vector<uint64_t> pending{items.primary};
    while (!pending.empty()) {
        const uint64_t item = pending.back();
        pending.pop_back();
        const auto sources = items.derived_from.find(item);
        if (sources == items.derived_from.end()) continue;
        for (const uint64_t source : sources->second) {
            const auto type = items.types.find(source);
            if (type == items.types.end() || !IsPictureType(type->second)) return false;
            if (seen.insert(source).second) pending.push_back(source);
        }
    }
    return true;
}

}  // namespace kestrova
