#include "picture/ExifBlock.h"

#include <algorithm>
#include <string_view>

#include "core/ByteReader.h"

namespace kestrova {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kExifIfdTag = 0x8769;
constexpr uint16_t kGpsIfdTag = 0x8825;
constexpr uint16_t kInteropIfdTag = 0xA005;
constexpr uint16_t kPixelXDimensionTag = 0xA002;
constexpr uint16_t kPixelYDimensionTag = 0xA003;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr size_t kEntryBytes = 12;

// The TIFF structure read in its byte order. Offsets are from the TIFF header, as EXIF counts
// them.
class Tiff {
public:
    explicit Tiff(const std::vector<uint8_t>& payload) : bytes_(payload) {
        if (bytes_.Size() < 8) return;
        const std::optional<std::string_view> order = bytes_.Text(0, 2);
        if (*order == "II") {
            bytes_.SetOrder(ByteOrder::Little);
        } else if (*order != "MM") {
            return;
        }
        valid_ = Read16(2) == 42;
    }
    bool Valid() const { return valid_; }
    bool LittleEndian() const { return bytes_.Order() == ByteOrder::Little; }
    size_t Size() const { return bytes_.Size(); }

    bool Has(size_t offset, size_t bytes) const { return bytes_.Has(offset, bytes); }
    // A value of 1 to 4 bytes.
    std::optional<uint32_t> Read(size_t offset, size_t bytes) const {
        if (bytes > 4) return std::nullopt;
        const std::optional<uint64_t> value = bytes_.Number(offset, unsigned(bytes));
        if (!value) return std::nullopt;
        return static_cast<uint32_t>(*value);
    }
    uint32_t Read16(size_t offset) const { return Read(offset, 2).value_or(0); }
    size_t FirstIfd() const { return Read(4, 4).value_or(0); }

    // The entries of the IFD at `ifd` that lie whole in the block.
    std::vector<size_t> Entries(size_t ifd) const {
        std::vector<size_t> entries;
        const std::optional<uint32_t> count = Read(ifd, 2);
        if (!count) return entries;
        for (uint32_t n = 0; n < *count; ++n) {
            const size_t entry = ifd + 2 + kEntryBytes * size_t(n);
            if (!Has(entry, kEntryBytes)) break;
            entries.push_back(entry);
        }
        return entries;
    }
    uint16_t TagOf(size_t entry) const { return static_cast<uint16_t>(Read16(entry)); }
    // A one-value SHORT or LONG entry's type, when the entry has that form.
    std::optional<uint16_t> ScalarType(size_t entry) const {
        const uint32_t type = Read16(entry + 2);
        if ((type != kShort && type != kLong) || Read(entry + 4, 4).value_or(0) != 1) {
            return std::nullopt;
        }
        return static_cast<uint16_t>(type);
    }
    // The value of a one-value SHORT or LONG entry.
    std::optional<uint32_t> ScalarValue(size_t entry) const {
        const std::optional<uint16_t> type = ScalarType(entry);
        if (!type) return std::nullopt;
        return Read(entry + 8, *type == kShort ? 2 : 4);
    }
    // The IFD a pointer entry of `ifd` leads to.
    std::optional<size_t> Pointed(size_t ifd, uint16_t tag) const {
        for (const size_t entry : Entries(ifd)) {
            if (TagOf(entry) == tag) return Read(entry + 8, 4);
        }
        return std::nullopt;
    }

private:
    ByteReader bytes_;
    bool valid_ = false;
};

// The size in bytes of one value of a TIFF type (0 for an unknown type).
size_t TypeBytes(uint32_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: return 1;
        case 3:
        case 8: return 2;
        case 4:
        case 9:
        case 11:
        case 13: return 4;
        case 5:
        case 10:
        case 12: return 8;
        default: return 0;
    }
}

// A stretch of the TIFF structure that something occupies; `entry` names the entry it belongs
// to for an entry's own bytes.
struct Occupied {
    size_t begin;
    size_t end;
    std::optional<size_t> entry;
    bool first_link = false;  // the first IFD's link to the thumbnail's
};

// The IFDs of the first image, its Exif, GPS and interoperability IFDs and the thumbnail's,
// each once.
std::vector<size_t> IfdsOf(const Tiff& tiff) {
    std::vector<size_t> ifds;
    const auto add = [&](std::optional<size_t> ifd) {
        if (ifd && *ifd != 0 && tiff.Read(*ifd, 2) &&
            std::find(ifds.begin(), ifds.end(), *ifd) == ifds.end()) {
            ifds.push_back(*ifd);
        }
    };
    const size_t first = tiff.FirstIfd();
    add(first);
    if (ifds.empty()) return ifds;
    const std::optional<size_t> exif = tiff.Pointed(first, kExifIfdTag);
    add(exif);
    add(tiff.Pointed(first, kGpsIfdTag));
    if (exif) add(tiff.Pointed(*exif, kInteropIfdTag));
    const size_t count = tiff.Read16(first);
    add(tiff.Read(first + 2 + kEntryBytes * count, 4));
    return ifds;
}

std::vector<Occupied> StructureOf(const Tiff& tiff, const std::vector<size_t>& ifds) {
    std::vector<Occupied> parts{{0, 8, std::nullopt}};  // the header
    for (const size_t ifd : ifds) {
        parts.push_back({ifd, ifd + 2, std::nullopt});
        const std::vector<size_t> entries = tiff.Entries(ifd);
        for (const size_t entry : entries) {
            parts.push_back({entry, entry + kEntryBytes, entry});
            const uint64_t bytes =
                uint64_t(TypeBytes(tiff.Read16(entry + 2))) * tiff.Read(entry + 4, 4).value_or(0);
            if (bytes > 4) {
                const size_t at = tiff.Read(entry + 8, 4).value_or(0);
                const size_t end = static_cast<size_t>(std::min<uint64_t>(at + bytes, tiff.Size()));
                if (at < end) parts.push_back({at, end, std::nullopt});
            }
        }
        const size_t link = ifd + 2 + kEntryBytes * tiff.Read16(ifd);
        parts.push_back({link, std::min(link + 4, std::max(link, tiff.Size())), std::nullopt,
                         ifd == tiff.FirstIfd()});
    }
    return parts;
}

// The entries of `tag` in the IFDs a reader takes the picture's orientation from.
std::vector<size_t> OrientationEntries(const Tiff& tiff) {
    std::vector<size_t> found;
    const size_t first = tiff.FirstIfd();
    std::vector<size_t> ifds{first};
    if (const std::optional<size_t> exif = tiff.Pointed(first, kExifIfdTag)) {
        if (*exif != first) ifds.push_back(*exif);
    }
    for (const size_t ifd : ifds) {
        for (const size_t entry : tiff.Entries(ifd)) {
            if (tiff.TagOf(entry) == kOrientationTag) found.push_back(entry);
        }
    }
    return found;
}

}  // namespace

int ExifOrientation(const std::vector<uint8_t>& block) {
    const Tiff tiff(block);
    if (!tiff.Valid()) return 1;
    for (const size_t entry : tiff.Entries(tiff.FirstIfd())) {
        if (tiff.TagOf(entry) != kOrientationTag) continue;
        if (tiff.ScalarType(entry) != kShort) return 1;
        const uint32_t orientation = tiff.Read16(entry + 8);
        return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
    }
    return 1;
}

std::vector<int> ExifOrientationValues(const std::vector<uint8_t>& block) {
    const Tiff tiff(block);
    std::vector<int> values;
    if (!tiff.Valid()) return values;
    for (const size_t entry : OrientationEntries(tiff)) {
        values.push_back(static_cast<int>(tiff.ScalarValue(entry).value_or(0)));
    }
    return values;
}

namespace {

// The writes that set the EXIF pixel dimensions to `width` x `height` and, when `upright`,
// every orientation entry to 1; nothing when they cannot all be had safely.
std::optional<std::vector<ExifWrite>> PlanExifWrites(const std::vector<uint8_t>& block,
                                                     bool upright, int width, int height) {
    const Tiff tiff(block);
    std::vector<ExifWrite> writes;
    if (!tiff.Valid()) return writes;
    const auto write_scalar = [&](size_t entry, uint32_t value) {
        const std::optional<uint16_t> type = tiff.ScalarType(entry);
        if (!type || (*type == kShort && value > 0xFFFF)) return false;
        writes.push_back({entry + 8, *type == kShort ? 2u : 4u, value});
        return true;
    };
    const size_t first = tiff.FirstIfd();
    std::optional<size_t> thumbnail_link;
    if (upright) {
        for (const size_t entry : OrientationEntries(tiff)) {
            if (!write_scalar(entry, 1)) return std::nullopt;  // a reader could still turn it
        }
        // The thumbnail shows the picture as stored, turned: it goes, by the first IFD's link
        // to it becoming the end of the chain (its bytes stay, unreferenced).
        const size_t link = first + 2 + kEntryBytes * tiff.Read16(first);
        if (tiff.Read(link, 4).value_or(0) != 0) {
            thumbnail_link = link;
            writes.push_back({link, 4, 0});
        }
    }
    if (const std::optional<size_t> exif = tiff.Pointed(first, kExifIfdTag)) {
        for (const size_t entry : tiff.Entries(*exif)) {
            const uint16_t tag = tiff.TagOf(entry);
            if (tag == kPixelXDimensionTag) write_scalar(entry, static_cast<uint32_t>(width));
            if (tag == kPixelYDimensionTag) write_scalar(entry, static_cast<uint32_t>(height));
        }
    }

    // IFDs that share entries name one entry twice: write it once. Two writes that overlap
    // otherwise would leave one of them undone.
    std::sort(writes.begin(), writes.end(),
              [](const ExifWrite& a, const ExifWrite& b) { return a.offset < b.offset; });
    writes.erase(std::unique(writes.begin(), writes.end(),
                             [](const ExifWrite& a, const ExifWrite& b) {
                                 return a.offset == b.offset && a.size == b.size &&
                                        a.value == b.value;
                             }),
                 writes.end());
    for (size_t i = 1; i < writes.size(); ++i) {
        if (writes[i].offset < writes[i - 1].offset + writes[i - 1].size) return std::nullopt;
    }
    // Every write stays inside its own entry and off every other part of the structure.
    const std::vector<Occupied> parts = StructureOf(tiff, IfdsOf(tiff));
    for (const ExifWrite& write : writes) {
        const size_t begin = write.offset;
        const size_t end = begin + write.size;
        const size_t own_entry = begin - 8;
        const bool is_link = thumbnail_link == begin;
        for (const Occupied& part : parts) {
            if (is_link ? part.first_link : part.entry == own_entry) continue;
            if (begin < part.end && part.begin < end) return std::nullopt;
        }
    }
    return writes;
}

bool CarryOut(const std::optional<std::vector<ExifWrite>>& plan, std::vector<uint8_t>& block) {
    if (!plan) return false;
    const bool little = block.size() > 0 && block[0] == 'I';
    for (const ExifWrite& write : *plan) {
        for (size_t k = 0; k < write.size; ++k) {
            const size_t shift = little ? 8 * k : 8 * (write.size - 1 - k);
            block[write.offset + k] = static_cast<uint8_t>(write.value >> shift);
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<ExifWrite>> PlanExifUpright(const std::vector<uint8_t>& block, int width,
                                                      int height) {
    return PlanExifWrites(block, true, width, height);
}

bool MarkExifUpright(std::vector<uint8_t>& block, int width, int height) {
    return CarryOut(PlanExifWrites(block, true, width, height), block);
}

bool SetExifPixelSize(std::vector<uint8_t>& block, int width, int height) {
    return CarryOut(PlanExifWrites(block, false, width, height), block);
}

void MarkXmpUpright(std::vector<uint8_t>& packet) {
    const std::string_view text(reinterpret_cast<const char*>(packet.data()), packet.size());
    constexpr std::string_view kName = "tiff:Orientation";
    for (size_t at = text.find(kName); at != std::string_view::npos;
         at = text.find(kName, at + 1)) {
        // tiff:Orientation="6", tiff:Orientation='6' or <tiff:Orientation>6</...
        size_t digit = at + kName.size();
        if (digit < text.size() && text[digit] == '=') {
            ++digit;
            if (digit >= text.size() || (text[digit] != '"' && text[digit] != '\'')) continue;
            ++digit;
        } else if (digit < text.size() && text[digit] == '>') {
            ++digit;
        } else {
            continue;
        }
        if (digit + 1 < text.size() && text[digit] >= '2' && text[digit] <= '8' &&
            (text[digit + 1] < '0' || text[digit + 1] > '9')) {
            packet[digit] = '1';
        }
    }
}

}  // namespace kestrova
