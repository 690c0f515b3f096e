/*
 * Plays a sequence of pictures, each fading in, holding and fading out, then changes to the next
 * mode. enter builds the sequence and loads its first picture; step moves index, phase and counter
 * forward, and draw turns those three into a position in the fade. Phases 0, 1 and 2 are fade-in,
 * hold and fade-out, with counter restarting at each change. One picture is held at a time,
 * replaced by next_logo.
 */
#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>

#include "corvale/gfx/blitter.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

void LogoMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "logo");
    if (base_.settings) {
        const KeyValueList& list = *base_.settings;
        const std::int32_t count = list.get_int("logoNumber", 1);
        read_next_mode(base_, next);
        const std::int32_t fade_in = list.get_int("fadeInTime", 10);
        const std::int32_t keep = list.get_int("keepTime", 20);
        const std::int32_t fade_out = list.get_int("fadeOutTime", 10);
        // A count below 1 leaves the existing sequence in place.
        if (count >= 1) {
            // The count comes from the game's file: a sequence longer than any game shows is cut.
            constexpr std::int32_t kMaxLogos = 1024;
            std::vector<Logo> sequence;
            for (std::int32_t n = 1; n <= std::min(count, kMaxLogos); ++n) {
                const std::string k = std::to_string(n);
                Logo logo;
                if (const std::string* name = list.find("filename" + k)) logo.picture = *name;
                else if (const std::string* other = list.find("filenameLogo" + k)) logo.picture = *other;
                else logo.picture = "logo" + k;
                // A numbered key overrides the common one: with fadeInTime 10 and fadeInTime2 30,
                // the second logo fades in over 30 steps and the others over 10 unless they have
                // their own key.
                logo.fade_in = list.get_int("fadeInTime" + k, fade_in);
                logo.keep = list.get_int("keepTime" + k, keep);
                logo.fade_out = list.get_int("fadeOutTime" + k, fade_out);
                logo.skippable = list.get_int("skipOk" + k, 1) != 0;
                sequence.push_back(std::move(logo));
            }
            logos = std::move(sequence);
        }
    }
    // Re-entry plays from the start, and an empty sequence makes the first step leave at once.
    index = 0;
    counter = 0;
    phase = 0;
    picture.reset();
    if (!logos.empty()) picture = core_modes::load_picture(ctx.vfs, logos.front().picture);
}

StepResult LogoMode::next_logo(ModeContext& ctx) {
    ++index;
    counter = 0;
    phase = 0;
    if (index < logos.size()) {
        picture = core_modes::load_picture(ctx.vfs, logos[index].picture);
        return StepResult::stay();
    }
    picture.reset();
    return change_to(next);
}

StepResult LogoMode::step(ModeContext& ctx) {
    if (index >= logos.size()) return change_to(next);
    const Logo& logo = logos[index];
    // A skip drops the rest of this logo, whatever its phase, but not the logos after it.
    if (logo.skippable && clicked_or_enter(ctx.input)) return next_logo(ctx);
    ++counter;
    switch (phase) {
        case 0:
            // A phase lasts at least one step, even for a zero or negative length. The default
            // lengths 10, 20 and 10 make 40 steps.
            if (counter >= std::max(1, logo.fade_in)) {
                phase = 1;
                counter = 0;
            }
            return StepResult::stay();
        case 1:
            if (counter >= std::max(1, logo.keep)) {
                phase = 2;
                counter = 0;
            }
            return StepResult::stay();
        default:
            if (counter < std::max(1, logo.fade_out)) return StepResult::stay();
            return next_logo(ctx);
    }
}

void LogoMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    if (index >= logos.size()) {
        fill_screen(fb, 0);
        fb.dirty.set_full();
        return;
    }
    if (picture) {
        fill_screen(fb, 0);
        // A picture larger than the frame gets a negative start and is centred too: 800 in 640
        // starts at -80.
        const std::int32_t x = (fb.signed_width() - static_cast<std::int32_t>(picture->width)) / 2;
        const std::int32_t y = (screen_height(fb) - static_cast<std::int32_t>(picture->height)) / 2;
        blitter::copy(fb, x, y, 0, 0, static_cast<std::int32_t>(picture->width), static_cast<std::int32_t>(picture->height),
                      blitter::pixels_of(*picture), picture->width);
    } else {
        // Without a picture a plain colour stands in, and the timing and fades go on as usual.
        fill_screen(fb, 0x202030);
    }
    const Logo& logo = logos[index];
    // 64-bit: the fade lengths come from the game's file and may be near the 32-bit limit.
    std::int64_t p = 0;
    // p is the percentage of darkness. The length tests also prevent a division by zero; a phase
    // without a fade stays at full brightness.
    if (phase == 0 && logo.fade_in > 0) {
        p = std::int64_t{std::clamp(logo.fade_in - counter, 0, logo.fade_in)} * 100 / logo.fade_in;
    } else if (phase == 2 && logo.fade_out > 0) {
        p = std::int64_t{std::clamp(counter, 0, logo.fade_out)} * 100 / logo.fade_out;
    }
    if (p > 0) {
        // Halfway through a fade p is 50 and the weight 128, so a channel of 200 becomes 100. At p
        // 100 the weight is 0 and the screen is black.
        const std::uint32_t weight = static_cast<std::uint32_t>((100 - p) * 256 / 100);
        for (std::uint32_t& pixel : fb.pixels) {
            const std::uint32_t r = std::min<std::uint32_t>(255, (((pixel >> 16) & 0xFF) * weight) >> 8);
            const std::uint32_t g = std::min<std::uint32_t>(255, (((pixel >> 8) & 0xFF) * weight) >> 8);
            const std::uint32_t b = std::min<std::uint32_t>(255, ((pixel & 0xFF) * weight) >> 8);
            pixel = (r << 16) | (g << 8) | b;
        }
    }
    fb.dirty.set_full();
}
}  // namespace corvale
