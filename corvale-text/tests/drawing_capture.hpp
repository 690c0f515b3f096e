#pragma once

// What one drawing of text into a small frame gives: its pixels, its result and, when the host
// records the frame's layout, the text and clusters it records. Comparing two of these is how
// the long-text tests show that a shortcut draws exactly what the long way draws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"

namespace corvale::testing {

struct Drawing {
    std::vector<std::uint32_t> pixels;
    std::int32_t result = 0;
    std::string recorded;
    std::size_t clusters = 0;
    bool operator==(const Drawing&) const = default;
};

// `draw(frame)` draws into a 320 x 120 frame and returns its result; with `record`, inside a
// layout block named `block`.
template <typename Draw>
Drawing drawn(TextRenderer& renderer, std::string_view block, bool record, const Draw& draw) {
    Framebuffer frame(320, 120);
    if (record) {
        renderer.begin_layout_frame(320, 120);
        renderer.set_layout_block(block, TextRole::Dialogue);
    }
    Drawing d;
    d.result = draw(frame);
    if (record) {
        renderer.clear_layout_block();
        if (auto capture = renderer.take_layout_capture(); capture && !capture->blocks.empty()) {
            d.recorded = capture->blocks[0].text;
            d.clusters = capture->blocks[0].clusters.size();
        }
    }
    d.pixels = frame.pixels;
    return d;
}

}  // namespace corvale::testing
