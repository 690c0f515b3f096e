#pragma once

// The kana that golden frames show, as a 16-pixel bitmap font: あ (82 A0) and い (82 A2). Other
// characters fall back to the renderer's built-in cells, so every pixel of a frame is exact.

#include "corvale/core/bytes.hpp"
#include "corvale/fixtures/mft_writer.hpp"

namespace corvale::testing {

inline Bytes kana_font() {
    fixtures::MftDescription font;
    font.size = 16;
    font.glyphs = {
        {0x82, 0xA0,
         {"................", "....##..........", "..##########....", "....##..........", "....##.####.....",
          "...####....##...", "..##.##.....##..", ".##..##.....##..", ".##.##......##..", ".####......##...",
          "..##.....###....", "................"}},
        {0x82, 0xA2,
         {"................", ".##.........##..", ".##..........##.", ".##..........##.", ".##...........##",
          ".##...........##", ".##.....#.....##", "..##...##.....##", "...#####......#.", "................"}},
    };
    return fixtures::mft_file(font);
}

}  // namespace corvale::testing
