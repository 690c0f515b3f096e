// The voice lookup's own reading of a pack: the table's entries and the clip lookup, checked
// against the walk over the parsed entries that the indexed lookup replaced. The input is split
// into the table and the data file at a position taken from its first byte.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "corvale/audio/sound.hpp"
#include "corvale/core/ascii.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Walks the entries in table order, so the first name that matches without regard to ASCII case
// decides, even if it is out of bounds and a later duplicate is not. Only the first 8 bytes of the
// name count.
corvale::Result<corvale::ByteView> reference_lookup(corvale::ByteView vtb, corvale::ByteView vpk, std::string_view name) {
    using corvale::EngineError;
    const std::string_view key = name.substr(0, std::min<std::size_t>(name.size(), 8));
    for (const corvale::vaw::VtbEntry& entry : corvale::vaw::parse_vtb(vtb)) {
        if (!corvale::ascii::iequals(entry.name, key)) continue;
        // Tested before the sum: an offset of 2^64 - 1 with a length of 1 would wrap to 0 and pass
        // the bounds test.
        if (entry.length > std::numeric_limits<std::uint64_t>::max() - entry.offset) {
            return corvale::fail(EngineError::invalid_format("VPK", "entry offset overflow"));
        }
        const std::uint64_t end = entry.offset + entry.length;
        // A clip may end exactly where the data ends: offset 10 and length 6 fit in 16 bytes,
        // length 7 does not.
        if (end > vpk.size()) {
            return corvale::fail(EngineError::invalid_format(
                "VPK", "entry '" + std::string(key) + "' out of bounds (" + std::to_string(entry.offset) + ".." +
                           std::to_string(end) + " > " + std::to_string(vpk.size()) + ")"));
        }
        return vpk.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.length));
    }
    return corvale::fail(EngineError::not_found("vpk entry '" + std::string(key) + "'"));
}

void same_as_reference(corvale::ByteView vtb, corvale::ByteView vpk, std::string_view name) {
    const auto clip = corvale::vaw::vpk_lookup(vtb, vpk, name);
    const auto expected = reference_lookup(vtb, vpk, name);
    check(clip.has_value() == expected.has_value());
    if (clip) {
        // Compares addresses, so the clip must be a view of the same place in vpk; a copy or equal
        // bytes elsewhere fail.
        check(clip->data() == expected->data() && clip->size() == expected->size());
        check(clip->data() >= vpk.data() && clip->data() + clip->size() <= vpk.data() + vpk.size());
    } else {
        check(clip.error().kind() == expected.error().kind() && clip.error().display() == expected.error().display());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Cuts the table at whole 12-byte steps: a first byte of 3 gives 36 bytes. An input shorter
    // than that goes to the table entirely and leaves the data empty.
    const std::size_t split = std::min<std::size_t>(size - 1, static_cast<std::size_t>(data[0]) * 12);
    const corvale::ByteView vtb(data + 1, split);
    const corvale::ByteView vpk(data + 1 + split, size - 1 - split);
    const auto entries = corvale::vaw::parse_vtb(vtb);
    check(entries.size() <= vtb.size() / 12);
    for (std::size_t i = 0; i < entries.size() && i < 16; ++i) {
        std::string upper = entries[i].name;
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        // With a full 8-byte name the tail is cut off and the same key is looked up; a shorter
        // name turns into another key.
        for (const std::string& name : {entries[i].name, upper, entries[i].name + "tail"}) same_as_reference(vtb, vpk, name);
    }
    // Names straight from the table's bytes, NULs and broken UTF-8 included.
    for (std::size_t at = 0; at + 8 <= vtb.size() && at < 12 * 16; at += 12) {
        same_as_reference(vtb, vpk, std::string(reinterpret_cast<const char*>(vtb.data() + at), 8));
    }
    // Nine bytes are one more than the key keeps, so the cut is tried on raw input as well.
    same_as_reference(vtb, vpk, std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 9)));
    return 0;
}
