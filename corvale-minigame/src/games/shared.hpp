#pragma once

// What the table games share; private to them.

#include <cstdint>

#include "corvale/gfx/framebuffer.hpp"

namespace corvale {

// The green of every game's table.
constexpr std::uint32_t kBackground = 0x10281C;

// The whole screen as bare table; the host is handed all of it.
inline void clear_screen(Framebuffer& fb) {
    fb.dirty.set_full();
    fb.fill_rect(0, 0, fb.signed_width(), fb.height, kBackground);
}

}  // namespace corvale
