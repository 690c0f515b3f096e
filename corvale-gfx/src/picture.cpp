#include "corvale/gfx/picture.hpp"

#include <algorithm>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale::picture {

Picture blank(std::uint32_t w, std::uint32_t h) { return Picture::blank(w, h); }

Picture clone(const Picture& source) {
    // Every member is a value type, so the copy shares nothing with the source.
    return source;
}

bool grab(Picture& target, const Framebuffer& fb, std::int32_t x, std::int32_t y, std::int32_t w,
          std::int32_t h) {
    const std::int64_t pw = target.width, ph = target.height;
    const std::int64_t gw = w < 1 ? pw : w;
    const std::int64_t gh = h < 1 ? ph : h;
    if (gw <= 0 || gh <= 0 || x < 0 || y < 0) return false;
    if (x + gw > std::int64_t{fb.width} || y + gh > std::int64_t{fb.height}) return false;
    if (gh > ph || gw > pw) return false;
    // A record that breaks its own size invariant (a hand-built or damaged picture) must not be
    // written past its end.
    if (target.pixels.size() < static_cast<std::uint64_t>(pw) * static_cast<std::uint64_t>(ph)) return false;
    if (fb.pixels.size() < static_cast<std::uint64_t>(fb.width) * static_cast<std::uint64_t>(fb.height))
        return false;
    for (std::int64_t r = 0; r < gh; ++r) {
        const std::uint32_t* src = fb.pixels.data() + static_cast<std::size_t>((y + r) * std::int64_t{fb.width} + x);
        std::copy(src, src + gw, target.pixels.data() + static_cast<std::size_t>(r * pw));
    }
    return true;
}

}  // namespace corvale::picture
