// The voice lookup's own reading of a pack: the table's entries and the clip lookup. The input
// is split into the table and the data file at a position taken from its first byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvale/audio/sound.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t split = std::min<std::size_t>(size - 1, static_cast<std::size_t>(data[0]) * 12);
    const corvale::ByteView vtb(data + 1, split);
    const corvale::ByteView vpk(data + 1 + split, size - 1 - split);
    const auto entries = corvale::vaw::parse_vtb(vtb);
    check(entries.size() <= vtb.size() / 12);
    for (std::size_t i = 0; i < entries.size() && i < 16; ++i) {
        const auto clip = corvale::vaw::vpk_lookup(vtb, vpk, entries[i].name);
        if (clip) check(clip->data() >= vpk.data() && clip->data() + clip->size() <= vpk.data() + vpk.size());
    }
    (void)corvale::vaw::vpk_lookup(vtb, vpk, std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 9)));
    return 0;
}
