// Bitmap fonts: header checks, then glyph lookups across the rows a font can hold.
#include <cstddef>
#include <cstdint>

#include "corvale/archive/mft.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto font = corvale::MftFont::parse(corvale::ByteView(data, size));
    if (!font) return 0;
    check(font->size >= 1 && font->size <= 256);
    check(font->pitch >= font->size && font->pitch % 8 == 0);

    const std::uint8_t pairs[][2] = {
        {0x81, 0x3F}, {0x81, 0x40}, {0x82, 0xA0}, {0x81, 0xFF}, {0x9F, 0xFC},
        {0xE0, 0x40}, {0xEF, 0xFF}, {0xA0, 0x40}, {0xF0, 0x40}, {0x81, 0x3E},
    };
    for (const auto& pair : pairs) {
        const auto glyph = font->glyph(pair[0], pair[1]);
        if (glyph) check(glyph->size() == std::size_t{font->size} * font->size);
    }
    // Pairs taken from the data itself reach cells the fixed list does not.
    for (std::size_t i = 64; i + 1 < size && i < 64 + 16; i += 2) {
        const auto glyph = font->glyph(data[i], data[i + 1]);
        if (glyph) check(glyph->size() == std::size_t{font->size} * font->size);
    }
    return 0;
}
