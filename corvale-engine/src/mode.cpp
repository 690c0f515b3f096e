/*
 * Runs the fade state that screens share and reads their settings lists. A transition is idle,
 * fading in or fading out: step_transition advances its counter by one a call, draw_fade turns the
 * same counter into a blend with fade_colour, and finish_with parks a screen's result inside the
 * fade-out until its last step releases it. load_mode_config sets both fade lengths, so it has to
 * run before begin_fade_in or finish_with for a list's values to count.
 */
#include "corvale/engine/mode.hpp"

#include <algorithm>
#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_probe.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/gfx/framebuffer.hpp"

namespace corvale {

void ModeBase::begin_fade_in() {
    if (fade_in_time > 0) transition = FadingIn{0, fade_in_time};
    else transition = Idle{};
}

// An empty return means no fade is running and the screen may take its own step. With length 3, a
// fade-in returns stay three times; a fade-out returns stay twice and the parked result on the
// third call.
std::optional<StepResult> ModeBase::step_transition() {
    if (auto* in = std::get_if<FadingIn>(&transition)) {
        ++in->counter;
        if (in->counter >= in->length) transition = Idle{};
        return StepResult::stay(true);
    }
    if (auto* out = std::get_if<FadingOut>(&transition)) {
        ++out->counter;
        if (out->counter < out->length) return StepResult::stay(true);
        // Copied out first, because assigning Idle below destroys the FadingOut that `out` points
        // into.
        StepResult pending = out->pending;
        pending.redraw = true;
        // A caller that wants a sound sets it on what finish_with returns, as the chart screen
        // does, so it goes out when the fade starts and not again here.
        pending.system_sound = kNoSystemSound;
        transition = Idle{};
        return pending;
    }
    return std::nullopt;
}

StepResult ModeBase::finish_with(StepResult result) {
    if (fade_out_time > 0) {
        transition = FadingOut{result, 0, fade_out_time};
        return StepResult::stay(true);
    }
    result.redraw = true;
    return result;
}

StepResult ModeBase::end_screen() {
    return finish_with(called_from_script ? StepResult::of(StepCode::ResumeScript)
                                          : StepResult::change_mode(return_target));
}

void ModeBase::draw_fade(Framebuffer& fb) const {
    std::int64_t p = 0;
    // p is the fade colour's share in percent: at counter 5 of 20 a fade-in gives 75 and a
    // fade-out 25.
    if (const auto* in = std::get_if<FadingIn>(&transition); in && in->length > 0) {
        p = std::int64_t{std::clamp(in->length - in->counter, 0, in->length)} * 100 / in->length;
    } else if (const auto* out = std::get_if<FadingOut>(&transition); out && out->length > 0) {
        p = std::int64_t{std::clamp(out->counter, 0, out->length)} * 100 / out->length;
    }
    if (p <= 0) return;
    // Weights in 256ths: p = 25 gives a = 64 and b = 192, so a channel of 200 under black becomes
    // 200 * 192 >> 8 = 150. Rounding down keeps a + b at 256 or less.
    const auto a = static_cast<std::uint32_t>(p * 256 / 100);
    const auto b = p >= 100 ? 0u : static_cast<std::uint32_t>((100 - p) * 256 / 100);
    const std::uint32_t fr = fade_colour[0] * a;
    const std::uint32_t fg = fade_colour[1] * a;
    const std::uint32_t fbl = fade_colour[2] * a;
    for (std::uint32_t& pixel : fb.pixels) {
        const std::uint32_t r = std::min<std::uint32_t>(255, (fr + ((pixel >> 16) & 0xFF) * b) >> 8);
        const std::uint32_t g = std::min<std::uint32_t>(255, (fg + ((pixel >> 8) & 0xFF) * b) >> 8);
        const std::uint32_t bl = std::min<std::uint32_t>(255, (fbl + (pixel & 0xFF) * b) >> 8);
        pixel = (r << 16) | (g << 8) | bl;
    }
}

void load_mode_config(ModeBase& base, const Vfs& vfs, std::string_view name) {
    namelist::note_settings_file(name);
    const std::string n(name);
    const std::pair<std::string, bool> candidates[4] = {
        {"init2\\" + n + ".fxf", true},
        {"init2\\" + n + ".xtx", false},
        {"init\\" + n + ".fxf", true},
        {"init\\" + n + ".xtx", false},
    };
    // The first file that can be read wins, so init2 goes before init and .fxf before .xtx. If
    // none is found, the lengths and the list stay as they were.
    for (const auto& [path, inverted] : candidates) {
        // A screen entered again would otherwise hold its last list while it reads and parses the
        // new one: the list goes once the file is known to be there and within the cap (a missing
        // file keeps it, as before), before its bytes are read.
        const auto size = vfs.size_of(path);
        if (!size || *size > kMaxListFileBytes) continue;
        base.settings.reset();
        auto bytes = vfs.read(path, kMaxListFileBytes);
        if (!bytes) continue;
        KeyValueList list = KeyValueList::parse(std::move(*bytes), inverted);
        // The present length is the fallback, so a list without the key leaves it unchanged.
        base.fade_in_time = list.get_int("fadeInTime", base.fade_in_time);
        base.fade_out_time = list.get_int("fadeOutTime", base.fade_out_time);
        base.settings = std::move(list);
        return;
    }
}

}  // namespace corvale
