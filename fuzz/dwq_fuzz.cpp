// Picture container and plain PNG, JPEG and BMP files. A container's PNG or JPEG payload is
// decoded into the container's size; as a reference it is also decoded as a plain file, at its
// own size, and then cut or placed top-left, as the reader once did: the two must agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corvale/archive/dwq.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::int32_t load_i32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return static_cast<std::int32_t>(v);
}

// The reference: `plain` cut to or placed in width x height; black and, when the part kept is not
// opaque, transparent where the payload does not reach; no mask when that part is opaque.
void check_framed(const corvale::Picture& plain, const corvale::Picture& framed, bool compare_mask) {
    const std::uint32_t w = framed.width, h = framed.height;
    std::vector<std::uint8_t> mask(std::size_t{w} * h, 0);
    bool translucent = false;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t to = std::size_t{y} * w + x;
            if (y >= plain.height || x >= plain.width) {
                check(framed.pixels[to] == 0);
                continue;
            }
            const std::size_t from = std::size_t{y} * plain.width + x;
            check(framed.pixels[to] == plain.pixels[from]);
            mask[to] = plain.mask ? (*plain.mask)[from] : 255;
            translucent = translucent || mask[to] != 255;
        }
    }
    if (!compare_mask) return;
    check(framed.mask.has_value() == translucent);
    if (translucent) check(*framed.mask == mask);
}

void compare_with_plain_payload(corvale::ByteView bytes, const corvale::Picture& picture) {
    if (bytes.size() < 64) return;
    const char type = static_cast<char>(bytes[57]);
    corvale::ByteView payload = bytes.subspan(64);
    if (type == '5' || type == '7') {
        const auto length = static_cast<std::uint64_t>(static_cast<std::int64_t>(load_i32(bytes.data() + 32)));
        payload = payload.first(static_cast<std::size_t>(std::min<std::uint64_t>(length, payload.size())));
        if (payload.size() < 3 || payload[0] != 0xFF || payload[1] != 0xD8 || payload[2] != 0xFF) return;
    } else if (type == '8') {
        static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (payload.size() < 8 || std::memcmp(payload.data(), kPng, 8) != 0) return;
    } else {
        return;
    }
    const auto plain = corvale::dwq::decode(payload);
    check(plain.has_value());
    // A type '7' mask comes from its own block after the JPEG.
    check_framed(*plain, picture, type != '7');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    const auto picture = corvale::dwq::decode(bytes);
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
    const bool plain_file = size >= 8 && (data[0] == 0x89 || (data[0] == 0xFF && data[1] == 0xD8) ||
                                          (data[0] == 'B' && data[1] == 'M'));
    if (!plain_file) compare_with_plain_payload(bytes, *picture);
    return 0;
}
