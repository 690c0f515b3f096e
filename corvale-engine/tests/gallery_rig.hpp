#pragma once

// Helpers of the gallery screen tests: pictures in the game's container, the screen group of a
// rig, one step or entry of a screen, and reading back what a step answered.

#include <cstdint>
#include <vector>

#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/mode_set.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "screen_rig.hpp"

namespace corvale::testing {

// A one-colour picture in the game's container.
inline Bytes picture_file(std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
    return fixtures::dwq_container(
        fixtures::DwqHeader{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), '4'},
        fixtures::dwq_bmp_rgb(width, height, std::vector<std::uint32_t>(std::size_t{width} * height, colour)));
}

// A picture whose pixel (x, y) is 0x00XXYY00 | tag, so a test can tell which part was drawn.
inline Bytes ramp_file(std::uint32_t width, std::uint32_t height, std::uint8_t tag) {
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) pixels[std::size_t{y} * width + x] = (x & 0xFF) << 16 | (y & 0xFF) << 8 | tag;
    return fixtures::dwq_container(
        fixtures::DwqHeader{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), '4'},
        fixtures::dwq_bmp_rgb(width, height, pixels));
}

inline ContentLists& content(ScreenRig& rig) { return rig.ctx().content; }
inline GalleryModes& galleries(ScreenRig& rig) { return rig.engine->modes().galleries; }

// Builds the rig's engine with the first picture seen and the gallery's place on the first cell
// of the first row, and gives the picture viewer, which shows that cell once entered.
inline PrintCgMode& cg_viewer_on_first_cell(ScreenRig& rig) {
    rig.build();
    rig.system().cg_flag[0] |= 1;
    content(rig).cg_lists.current_row = 0;
    content(rig).cg_lists.current_cell = 0;
    return galleries(rig).print_cg;
}

inline StepResult step(Mode& mode, ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    return mode.step(ctx);
}
inline void enter(Mode& mode, ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    mode.enter(ctx);
}
inline void draw(Mode& mode, ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    mode.draw(ctx);
}
inline std::uint32_t pixel(ScreenRig& rig, std::int32_t x, std::int32_t y) {
    const Framebuffer& fb = rig.engine->framebuffer();
    return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

// A step result: code, target (for code 1), redraw and sound.
struct Answer {
    StepCode code = StepCode::Stay;
    std::int32_t target = 0;
    bool redraw = false;
    std::uint8_t sound = kNoSystemSound;
    friend bool operator==(const Answer&, const Answer&) = default;
};
inline Answer answer(const StepResult& r) {
    return Answer{r.code, r.code == StepCode::ChangeMode ? r.target.mode : 0, r.redraw, r.system_sound};
}
inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "{code " << static_cast<int>(a.code) << ", target " << a.target << ", redraw " << a.redraw
              << ", sound " << static_cast<int>(a.sound) << "}";
}

}  // namespace corvale::testing
