/*
 * Helpers that turn settings text, variables and pictures into what the adventure screens show and
 * return. A variable named in settings becomes a number in var_from_config, and get_var and
 * set_var take that number and apply the same 32-bit limit to it. The drawing helpers paint
 * straight into the frame buffer, so the order of calls decides what covers what, and finish_draw
 * belongs after the rest of a screen's drawing. Nothing is kept here between calls.
 */
#include "modes/adventure_modes/shared.hpp"

#include <algorithm>
#include <string>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/text/font.hpp"

namespace corvale::adventure_modes {

std::optional<Picture> load_picture(const Vfs& vfs, std::string_view raw) {
    // Lower-case suffixes come off before upper-case ones, so "A.DWQ.dwq" ends as "A" while
    // "A.dwq.DWQ" ends as "A.dwq".
    std::string_view name = utf8::trim_space(raw);
    while (name.ends_with(".dwq")) name.remove_suffix(4);
    while (name.ends_with(".DWQ")) name.remove_suffix(4);
    // A blank name, or one that was only a suffix, would otherwise be looked up as a file called
    // ".dwq" in each folder.
    if (name.empty()) return std::nullopt;
    const std::string n(name);
    for (const std::string& path :
         {"dwq\\sys\\" + n + ".dwq", "dwq\\" + n + ".dwq", "dwq\\ta\\" + n + ".dwq", "dwq\\bg\\" + n + ".dwq", n + ".dwq"}) {
        auto bytes = vfs.read(path, dwq::kMaxFileBytes);
        if (!bytes) continue;
        // A file that reads but does not decode does not end the search; the next folder still
        // gets its turn.
        if (auto picture = dwq::decode(*bytes)) return std::move(*picture);
    }
    return std::nullopt;
}

void draw_picture_part(Framebuffer& fb, const Picture& picture, std::int32_t dx, std::int32_t dy, std::int32_t sx,
                       std::int32_t sy, std::int32_t w, std::int32_t h) {
    core_modes::draw_picture_part(fb, picture, dx, dy, sx, sy, w, h);
}

void draw_frame_box(Framebuffer& fb, const Rect& box, std::uint32_t fill, std::uint32_t frame) {
    // Exchanges red and blue to turn a 0x00BBGGRR word into a frame-buffer pixel: bgr(255, 220,
    // 100) is 0x64DCFF and becomes 0xFFDC64.
    auto swap = [](std::uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    fill = swap(fill);
    frame = swap(frame);
    const auto [x, y, w, h] = box;
    fb.fill_rect(x, y, w, h, fill);
    // The edges below are one pixel thick whatever the box size, so an empty box would still leave
    // lines behind without this return.
    if (w <= 0 || h <= 0) return;
    // The far edges are computed wide: a box reaching past the coordinate range has none on screen.
    const std::int64_t bottom = std::int64_t{y} + h - 1;
    const std::int64_t right = std::int64_t{x} + w - 1;
    fb.fill_rect(x, y, w, 1, frame);
    if (bottom <= INT32_MAX) fb.fill_rect(x, static_cast<std::int32_t>(bottom), w, 1, frame);
    fb.fill_rect(x, y, 1, h, frame);
    if (right <= INT32_MAX) fb.fill_rect(static_cast<std::int32_t>(right), y, 1, h, frame);
}

void draw_frame_box(Framebuffer& fb, const Rect& box, const Rect& within, std::uint32_t fill, std::uint32_t frame) {
    auto swap = [](std::uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    const std::int64_t wl = within.x, wt = within.y;
    const std::int64_t wr = wl + within.width, wb = wt + within.height;
    // Cuts one rectangle to `within` in 64 bits and draws nothing when no area is left. A row at x
    // 10 with width 100, against a region from 50 to 80, gives l = 50, r = 80 and a width of 30.
    auto part = [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::uint32_t colour) {
        const std::int64_t l = std::max(x, wl), t = std::max(y, wt);
        const std::int64_t r = std::min(x + w, wr), b = std::min(y + h, wb);
        if (r > l && b > t) {
            fb.fill_rect(static_cast<std::int32_t>(l), static_cast<std::int32_t>(t), static_cast<std::int32_t>(r - l),
                         static_cast<std::int32_t>(b - t), swap(colour));
        }
    };
    const auto [x, y, w, h] = box;
    if (w <= 0 || h <= 0) return;
    // The fill goes first because it covers the whole box, edges included; the four frame lines
    // are then laid over it.
    part(x, y, w, h, fill);
    // Edges are placed from the uncut box, so a box cut by `within` shows no frame line along the
    // cut.
    part(x, y, w, 1, frame);
    part(x, std::int64_t{y} + h - 1, w, 1, frame);
    part(x, y, 1, h, frame);
    part(std::int64_t{x} + w - 1, y, 1, h, frame);
}

std::optional<std::uint64_t> var_from_config(const KeyValueList& settings, std::string_view key, const Vars& vars) {
    const std::string* value = settings.find(key);
    if (value == nullptr || *value == "-1") return std::nullopt;
    // Names are tried before digits, so a variable whose name happens to be a number is found by
    // its name.
    if (auto named = vars.number_by_name(*value)) return *named;
    std::string_view digits = *value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Catches both an empty value and a lone "+", which would otherwise come out as variable 0.
    if (digits.empty()) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 read so far,
        // a last digit of 5 gives exactly UINT64_MAX and passes, while a 6 is refused.
        if (number > (UINT64_MAX - d) / 10) return std::nullopt;
        number = number * 10 + d;
    }
    return number;
}

std::optional<std::uint64_t> var_from_config(const ModeBase& base, std::string_view key, const Vars& vars) {
    if (!base.settings) return std::nullopt;
    return var_from_config(*base.settings, key, vars);
}

std::int32_t get_var(const Vars& vars, std::uint64_t number) {
    // Only numbers that fit are narrowed; a cast of a larger one would land on an unrelated low
    // variable. Above the limit, 4295000069 (0x100008005) reads as 5 and 4294967297 reads as 0.
    if (number <= UINT32_MAX) return vars.get(static_cast<std::uint32_t>(number));
    // Beyond every array: the literal rule on the number's low 16 bits.
    return (number & 0x8000) != 0 ? static_cast<std::int32_t>(number & 0x7FFF) : 0;
}

void set_var(Vars& vars, const std::optional<std::uint64_t>& number, std::int32_t value) {
    // An unresolved setting is dropped silently here, so callers can pass their optional number
    // without testing it first.
    if (number && *number <= UINT32_MAX) vars.set(static_cast<std::uint32_t>(*number), value);
}

std::int32_t capped_count(ModeContext& ctx, std::string_view settings_name, std::string_view key, std::int32_t value,
                          std::int32_t cap) {
    // With a cap of 1024, -3 gives 0, 1024 passes without a log line, and 5000 is logged and gives
    // 1024.
    if (value < 0) return 0;
    if (value <= cap) return value;
    ctx.platform.push_event(PlatformEvent{PlatformEvent::Kind::Log,
                                          "Settings " + std::string(settings_name) + ": " + std::string(key) + " " +
                                              std::to_string(value) + " is above " + std::to_string(cap) +
                                              "; only " + std::to_string(cap) + " are used",
                                          {}});
    return cap;
}

StepResult stay(std::uint8_t sound) {
    StepResult result = StepResult::stay(true);
    result.system_sound = sound;
    return result;
}

StepResult leave_with(ModeBase& base, std::uint8_t sound) {
    // The sound is written after end_screen has built the result, so it replaces whatever sound
    // that result carried.
    StepResult result = base.end_screen();
    result.system_sound = sound;
    return result;
}

void finish_draw(const ModeBase& base, Framebuffer& fb) {
    // Strength of the overlay in percent; it stays 0 when no fade runs or the fade has no length,
    // which also keeps the divisions below away from zero.
    std::int64_t p = 0;
    if (const auto* in = std::get_if<ModeBase::FadingIn>(&base.transition); in && in->length > 0) {
        // Falls as the counter rises: length 10 and counter 3 give 70. The fade-out below rises
        // instead and gives 30 for the same numbers. The product is 64-bit because a long fade
        // times 100 can exceed 32 bits.
        p = std::int64_t{std::clamp(in->length - in->counter, 0, in->length)} * 100 / in->length;
    } else if (const auto* out = std::get_if<ModeBase::FadingOut>(&base.transition); out && out->length > 0) {
        p = std::int64_t{std::clamp(out->counter, 0, out->length)} * 100 / out->length;
    }
    if (p >= 1) core_modes::draw_fade_overlay(fb, base.fade_colour, std::min<std::int64_t>(p, 100));
    fb.dirty.set_full();
}

void label(ModeContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, std::int32_t size,
           std::uint32_t colour) {
    // A size of zero or below selects the renderer's default.
    ctx.text.draw_text(ctx.framebuffer, x, y, text, size > 0 ? size : static_cast<std::int32_t>(ctx.text.default_size()),
                       colour);
}

}  // namespace corvale::adventure_modes
