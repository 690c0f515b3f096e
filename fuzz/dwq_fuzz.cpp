// Picture container and plain PNG, JPEG and BMP files.
#include <cstddef>
#include <cstdint>

#include "corvale/archive/dwq.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = corvale::dwq::decode(corvale::ByteView(data, size));
    if (!picture) {
        check(picture.error().kind() == corvale::EngineError::Kind::InvalidFormat);
        return 0;
    }
    const std::size_t pixels = std::size_t{picture->width} * picture->height;
    check(picture->width >= 1 && picture->height >= 1);
    check(picture->pixels.size() == pixels);
    check(!picture->mask || picture->mask->size() == pixels);
    for (std::uint32_t px : picture->pixels) check(px <= 0x00FFFFFFu);
    const corvale::Rect& r = picture->visible;
    check(r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0);
    check(static_cast<std::int64_t>(r.x) + r.width <= picture->width);
    check(static_cast<std::int64_t>(r.y) + r.height <= picture->height);
    return 0;
}
