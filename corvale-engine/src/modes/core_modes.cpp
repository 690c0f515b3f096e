/*
 * Drives the basic screens: boot, logos, opening, the overlap transition, and plain forms of the
 * title, message and choice screens. An enter method loads settings over the values the object
 * already holds, step turns input and counters into a result that stays, changes screen or resumes
 * the script, and draw paints the state that step left. Boot, logos and opening hand over to the
 * screen in `next`. The message, draw-wait, choice and overlap screens are instead filled through
 * their start or set calls before they are stepped. Picture lookup and drawing of picture parts
 * are shared with other screens through core_modes.
 */
#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/debug_messages.hpp"
#include "corvale/engine/picture_path.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/text/font.hpp"

namespace corvale {

namespace {

constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kShiftKey = 16;
constexpr std::uint8_t kCtrlKey = 17;

bool has_key(const std::vector<std::uint8_t>& keys, std::uint8_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Looks at newly pressed keys only, so an Enter still held down from the previous screen does not
// count.
bool clicked_or_enter(const InputSnapshot& input) {
    return (input.buttons_pressed & (InputSnapshot::kButtonLeft | InputSnapshot::kButtonRight)) != 0 ||
           has_key(input.new_keys, kEnterKey);
}

// A negative height is taken as 0, which gives an empty fill instead of a negative size.
std::int32_t screen_height(const Framebuffer& fb) { return std::max(fb.height, 0); }

void fill_screen(Framebuffer& fb, std::uint32_t colour) {
    fb.fill_rect(0, 0, fb.signed_width(), screen_height(fb), colour);
}

// "nextMode" names the screen that follows; an unknown name keeps the current one.
void read_next_mode(const ModeBase& base, ModeId& next) {
    if (!base.settings) return;
    const std::string* name = base.settings->find("nextMode");
    if (name == nullptr) return;
    const ModeId target = mode_from_name(*name);
    if (target.mode >= 0) next = target;
}

StepResult change_to(ModeId target) {
    StepResult result = StepResult::change_mode(target);
    // Marks the change as silent; the automatic moves between screens make no sound.
    result.system_sound = kNoSystemSound;
    return result;
}

// Returns a view into the caller's text, which must stay alive while the result is in use.
std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// A right click does not decide here, whereas clicked_or_enter above accepts it for skipping logos
// and the opening.
bool input_decides(const InputSnapshot& input) {
    return (input.buttons_pressed & InputSnapshot::kButtonLeft) != 0 || has_key(input.new_keys, kEnterKey);
}

namespace core_modes {

// Lists paths in the order they are tried. The first that reads and decodes wins, so the order
// matters when two folders hold the same name.
std::vector<std::string> picture_candidates(std::string_view raw) {
    std::string_view name = trim(raw);
    while (name.ends_with(".dwq")) name.remove_suffix(4);
    while (name.ends_with(".DWQ")) name.remove_suffix(4);
    if (name.empty()) return {};
    const std::string n(name);
    // A name that already has a folder is tried from "dwq" and from the root before "sys":
    // "bg\room" gives "dwq\bg\room.dwq" and then "bg\room.dwq".
    if (n.find('\\') != std::string::npos || n.find('/') != std::string::npos) {
        return {"dwq\\" + n + ".dwq", n + ".dwq", "dwq\\sys\\" + n + ".dwq", resolve_picture_path(n)};
    }
    return {"dwq\\sys\\" + n + ".dwq", "dwq\\" + n + ".dwq", resolve_picture_path(n), "dwq\\ta\\" + n + ".dwq",
            "dwq\\bg\\" + n + ".dwq",  "dwq\\ev\\" + n + ".dwq", n + ".dwq"};
}

std::optional<Picture> load_picture(const Vfs& vfs, std::string_view name) {
    for (const std::string& path : picture_candidates(name)) {
        auto bytes = vfs.read(path);
        // A missing file and one that does not decode are treated alike: the search goes on. A
        // blank name has no candidates and ends with no picture.
        if (!bytes) continue;
        auto picture = dwq::decode(*bytes);
        if (picture) return std::move(*picture);
    }
    return std::nullopt;
}

void draw_picture_part(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t src_x,
                       std::int32_t src_y, std::int32_t w, std::int32_t h) {
    const std::int64_t pw = picture.width;
    const std::int64_t ph = picture.height;
    // A negative corner moves to 0 and one past the edge moves to the last pixel, while the
    // destination stays where it was. The zero test is needed because clamp must not be given an
    // upper bound of -1 below its lower bound of 0.
    const std::int64_t sx = pw == 0 ? 0 : std::clamp<std::int64_t>(src_x, 0, pw - 1);
    const std::int64_t sy = ph == 0 ? 0 : std::clamp<std::int64_t>(src_y, 0, ph - 1);
    // Cuts the part to what the picture has left: from column 90 of a picture 100 wide, a request
    // for 50 copies 10.
    const std::int64_t dw = std::min<std::int64_t>(pw - sx, w);
    const std::int64_t dh = std::min<std::int64_t>(ph - sy, h);
    if (dw < 1 || dh < 1) return;
    // These casts lose nothing: the corner is bounded by the 32-bit arguments, and the size by w
    // and h.
    const auto isx = static_cast<std::int32_t>(sx);
    const auto isy = static_cast<std::int32_t>(sy);
    const auto idw = static_cast<std::int32_t>(dw);
    const auto idh = static_cast<std::int32_t>(dh);
    if (picture.mask) {
        blitter::copy_masked(fb, x, y, isx, isy, idw, idh, blitter::pixels_of(picture), picture.width,
                             blitter::Mask(*picture.mask));
    } else {
        // Without a mask, the first pixel of the whole picture is the transparent colour,
        // whichever part is drawn.
        const std::uint32_t key = picture.pixels.empty() ? 0 : picture.pixels.front();
        blitter::copy_keyed(fb, x, y, isx, isy, idw, idh, blitter::pixels_of(picture), picture.width, key);
    }
}

}  // namespace core_modes

// Boot.

void NothingMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "nothing");
    // Without a settings file the members keep the values they had, which serve as the defaults in
    // the lines below as well.
    if (!base_.settings) return;
    // Keeps the low byte, so out-of-range values wrap and are not limited: 300 becomes 44.
    fill[0] = static_cast<std::uint8_t>(base_.get_int("fillColorR", fill[0]) & 0xFF);
    fill[1] = static_cast<std::uint8_t>(base_.get_int("fillColorG", fill[1]) & 0xFF);
    fill[2] = static_cast<std::uint8_t>(base_.get_int("fillColorB", fill[2]) & 0xFF);
    read_next_mode(base_, next);
    codec_check = base_.get_int("codecCheckFlag", codec_check ? 1 : 0) != 0;
    codec_limit = base_.get_int("codecLimit", codec_limit);
    startup_jump = base_.get_int("startupJumpScriptFlag", startup_jump ? 1 : 0) != 0;
}

StepResult NothingMode::step(ModeContext& ctx) {
    // Comes before the codec check and `next`, so neither has an effect when the start-up jump is
    // on.
    if (startup_jump) {
        ctx.story.scene_replay = false;
        StepResult result = StepResult::of(StepCode::Restart);
        result.system_sound = kNoSystemSound;
        return result;
    }
    // Holding Shift and Ctrl together raises the level before the check below compares it with the
    // limit. Held keys are read here, not new presses, so the keys may already be down when the
    // screen starts.
    if (has_key(ctx.input.keys, kShiftKey) && has_key(ctx.input.keys, kCtrlKey)) ctx.codec_error_level = 3;
    if (codec_check && !check_done) {
        // Set before the possible detour, so a return to this screen goes on to `next` and does
        // not repeat the check.
        check_done = true;
        level_seen = ctx.codec_error_level;
        if (level_seen < codec_limit) return change_to(ModeId{29, 0});
    }
    return change_to(next);
}

void NothingMode::draw(ModeContext& ctx) {
    // Packs the three bytes as 0x00RRGGBB: red 255, green 128 and blue 0 give 0xFF8000.
    fill_screen(ctx.framebuffer, (std::uint32_t{fill[0]} << 16) | (std::uint32_t{fill[1]} << 8) | fill[2]);
    ctx.framebuffer.dirty.set_full();
}

// Logo.

void LogoMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "logo");
    if (base_.settings) {
        const KeyValueList& list = *base_.settings;
        // A file without this key still shows one logo. A count of zero or below leaves the
        // sequence already held in place.
        const std::int32_t count = list.get_int("logoNumber", 1);
        read_next_mode(base_, next);
        // These three times are the defaults for each logo that has no numbered time of its own.
        const std::int32_t fade_in = list.get_int("fadeInTime", 10);
        const std::int32_t keep = list.get_int("keepTime", 20);
        const std::int32_t fade_out = list.get_int("fadeOutTime", 10);
        if (count >= 1) {
            // The count comes from the game's file: a sequence longer than any game shows is cut.
            constexpr std::int32_t kMaxLogos = 1024;
            std::vector<Logo> sequence;
            for (std::int32_t n = 1; n <= std::min(count, kMaxLogos); ++n) {
                const std::string k = std::to_string(n);
                Logo logo;
                // For the third logo the keys are "filename3" and then "filenameLogo3"; with
                // neither, the picture name is "logo3".
                if (const std::string* name = list.find("filename" + k)) logo.picture = *name;
                else if (const std::string* other = list.find("filenameLogo" + k)) logo.picture = *other;
                else logo.picture = "logo" + k;
                logo.fade_in = list.get_int("fadeInTime" + k, fade_in);
                logo.keep = list.get_int("keepTime" + k, keep);
                logo.fade_out = list.get_int("fadeOutTime" + k, fade_out);
                logo.skippable = list.get_int("skipOk" + k, 1) != 0;
                sequence.push_back(std::move(logo));
            }
            logos = std::move(sequence);
        }
    }
    // Resets the position so that entering again plays the sequence from its first logo.
    index = 0;
    counter = 0;
    phase = 0;
    picture.reset();
    // Only the current logo's picture is held; next_logo loads each later one when its turn comes.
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
    // The index now stands past the end. step and draw both test for that before using it, so the
    // finished screen draws black until the change happens.
    picture.reset();
    return change_to(next);
}

StepResult LogoMode::step(ModeContext& ctx) {
    // Also covers an empty sequence, which moves on at the first step.
    if (index >= logos.size()) return change_to(next);
    const Logo& logo = logos[index];
    // A skip ends this logo only; the next one starts from its own fade-in.
    if (logo.skippable && clicked_or_enter(ctx.input)) return next_logo(ctx);
    ++counter;
    switch (phase) {
        case 0:
            // A length of zero or below still takes one step, so each phase is passed through.
            // With a fade-in of 10, the tenth step starts the hold phase.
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
        // Centres the picture: 640 wide on an 800-wide screen starts at 80. A picture wider than
        // the screen gets a negative start, which hangs it over both sides equally.
        const std::int32_t x = (fb.signed_width() - static_cast<std::int32_t>(picture->width)) / 2;
        const std::int32_t y = (screen_height(fb) - static_cast<std::int32_t>(picture->height)) / 2;
        blitter::copy(fb, x, y, 0, 0, static_cast<std::int32_t>(picture->width), static_cast<std::int32_t>(picture->height),
                      blitter::pixels_of(*picture), picture->width);
    } else {
        // Stands in for a logo whose picture could not be loaded; the timing and the fades run as
        // usual.
        fill_screen(fb, 0x202030);
    }
    const Logo& logo = logos[index];
    // 64-bit: the fade lengths come from the game's file and may be near the 32-bit limit.
    std::int64_t p = 0;
    if (phase == 0 && logo.fade_in > 0) {
        // Percent of black: with a length of 10 and a counter of 3 the fade-in gives 70, and the
        // fade-out below gives 30. The hold phase keeps it at 0.
        p = std::int64_t{std::clamp(logo.fade_in - counter, 0, logo.fade_in)} * 100 / logo.fade_in;
    } else if (phase == 2 && logo.fade_out > 0) {
        p = std::int64_t{std::clamp(counter, 0, logo.fade_out)} * 100 / logo.fade_out;
    }
    if (p > 0) {
        // Turns the remaining brightness into a factor out of 256, so each channel needs only a
        // multiply and a shift. At 70 percent black the factor is 76, and a channel of 200 becomes
        // 59.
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

// Opening.

void OpeningMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "opening");
    read_next_mode(base_, next);
    ctx.vars.set_layer_off_mask(0);
    ctx.story.frame_times[1] = ctx.story.frame_times[0];
    // Cleared both when step ends the opening and in leave, so the flag also falls when something
    // else takes the screen away.
    ctx.story.opening_playing = true;
    frame_counter = 0;
}

StepResult OpeningMode::step(ModeContext& ctx) {
    ++frame_counter;
    // The frame limit ends the opening without any input.
    if (clicked_or_enter(ctx.input) || frame_counter >= frame_limit) {
        ctx.story.opening_playing = false;
        return change_to(next);
    }
    return StepResult::stay();
}

void OpeningMode::draw(ModeContext& ctx) {
    const std::size_t count = ctx.effects.layer_count();
    // Stops one layer short of the range that PrintOverrapMode::draw uses. With fewer than two
    // layers the unsigned count - 2 would wrap, so the screen is filled with black instead.
    if (count > 1) ctx.effects.draw_range(ctx.framebuffer, 0, count - 2, true);
    else fill_screen(ctx.framebuffer, 0);
    ctx.framebuffer.dirty.set_full();
}

void OpeningMode::leave(ModeContext& ctx) { ctx.story.opening_playing = false; }

// Overlap transition.

void PrintOverrapMode::start(std::int32_t type, std::int32_t frames) {
    // Types outside 0 to 95 fall back to 0 before the value is narrowed to a byte.
    wipe_type = static_cast<std::uint8_t>(type >= 0 && type < 96 ? type : 0);
    // At least one frame, so the transition finishes on its first step when the script asks for
    // none.
    total = std::max(frames, 1);
    progress = 0;
}

void PrintOverrapMode::enter(ModeContext& ctx) { load_mode_config(base_, ctx.vfs, "overrap"); }

StepResult PrintOverrapMode::step(ModeContext& ctx) {
    FramePacing& pacing = ctx.pacing;
    const bool skipping = ctx.story.flags[StoryState::kSkipRequest] != 0 && ctx.story.flags[StoryState::kSkippingNow] != 0;
    // The lock holds back the click, Enter and the skip flag, but not the pair of flags tested in
    // `skipping`.
    const bool interrupted = ctx.story.overlap_lock == 0 &&
                             ((ctx.input.buttons_pressed & InputSnapshot::kButtonLeft) != 0 ||
                              has_key(ctx.input.new_keys, kEnterKey) || ctx.story.flags[StoryState::kSkip] != 0);
    StepResult resume = StepResult::of(StepCode::ResumeScript);
    resume.system_sound = kNoSystemSound;
    if (skipping || interrupted) {
        // Ending early drops the time and frames still waiting to be caught up, and puts progress
        // at its end so that the transition counts as complete.
        pacing.accumulated_ms = 0;
        pacing.skip_count = 0;
        pacing.keep = true;
        progress = total;
        return resume;
    }
    std::int64_t n = pacing.skip_count;
    const std::int64_t remaining = static_cast<std::int64_t>(total) - progress;
    // Limits catching up to the frames that remain, so no more waiting time is paid off than the
    // transition can use.
    if (remaining >= 0 && remaining < n) n = remaining;
    if (n > 0) {
        const std::int64_t unit = pacing.frame_unit;
        // Pays for the caught-up frames out of the waiting time, going no lower than one frame
        // unit below zero.
        pacing.accumulated_ms = static_cast<std::int32_t>(std::max<std::int64_t>(pacing.accumulated_ms - n * unit, -unit));
        pacing.keep = true;
    }
    // The extra 1 is the present frame. At progress 2 of 20 with 3 skipped frames, progress
    // becomes 6; without skipped frames it moves by 1.
    progress = static_cast<std::int32_t>(std::min<std::int64_t>(total, progress + std::max<std::int64_t>(n, 0) + 1));
    return progress >= total ? resume : StepResult::stay();
}

void PrintOverrapMode::draw(ModeContext& ctx) {
    ctx.framebuffer.dirty.set_full();
    // No wipe yet: the new screen as the layers show it.
    ctx.effects.draw_range(ctx.framebuffer, 0, ctx.effects.layer_count() == 0 ? 0 : ctx.effects.layer_count() - 1, true);
}

// Least forms.

StepResult TitleMode::step(ModeContext&) {
    if (auto during = base_.step_transition()) return *during;
    // The first entry of the default menu: a new game.
    StepResult result = StepResult::of(StepCode::Restart);
    result.system_sound = 0;
    return base_.finish_with(result);
}

// One object serves two mode numbers, and start_message and start_draw decide which one it
// reports.
ModeId PrintMessageMode::number() const {
    return ModeId{draw_kind_ ? mode_numbers::kDraw : mode_numbers::kPrintMessage, 0};
}

void PrintMessageMode::start_message(std::uint8_t kind, const std::string& text, std::int32_t message_id,
                                     ModeContext& ctx) {
    // The game's files do not change while it runs: read the settings once, not per message.
    if (!base_.settings) load_mode_config(base_, ctx.vfs, settings_name_);
    draw_kind_ = false;
    message_id_ = message_id;
    // Kind 2 continues the message on screen, so the backlog entry is added as a continuation too;
    // other kinds replace the text.
    if (kind == 2) {
        text_ += text;
        ctx.backlog.add_continued(text, kMessageColour, ctx.story.voice_names);
    } else {
        text_ = text;
        ctx.backlog.add_message(text, kMessageColour, ctx.story.voice_names);
    }
    // Kind 1 shows text without the box that draw would otherwise put behind it.
    ctx.story.flags[StoryState::kMessageWindow] = kind == 1 ? 0 : 1;
    text_complete_ = true;
}

void PrintMessageMode::start_draw(std::int32_t frames) {
    draw_kind_ = true;
    // A negative count becomes 0, which makes step resume the script at once.
    draw_counter_ = std::max(frames, 0);
    draw_length_ = draw_counter_;
}

void PrintMessageMode::draw(ModeContext& ctx) {
    // While a draw wait runs, the message text stays stored but is not painted.
    if (draw_kind_ || text_.empty()) return;
    // The default box of a game without a message-window file.
    constexpr std::int32_t kBoxX = 40, kBoxY = 420, kBoxW = 720, kBoxH = 150;
    const ModeBase& b = base_;
    const std::int32_t size = std::clamp(b.get_int("fontSize", 24), 10, 64);
    const std::int32_t x = b.get_int("printX", 56);
    const std::int32_t y = b.get_int("printY", 436);
    auto channel = [&](std::string_view key, std::int32_t fallback) {
        // Limited to 0 to 255, so 300 gives 255; the boot screen's colours wrap instead.
        return static_cast<std::uint8_t>(std::clamp(b.get_int(key, fallback), 0, 255));
    };
    if (ctx.story.flags[StoryState::kMessageWindow] != 0) {
        geo::blend_rect(ctx.framebuffer, kBoxX, kBoxY, kBoxW, kBoxH, 12, 18, 36, 100);
    }
    const std::int32_t right = std::min(static_cast<std::int32_t>(ctx.width), kBoxX + kBoxW);
    const std::int32_t bottom = std::min(static_cast<std::int32_t>(ctx.height), kBoxY + kBoxH);
    TextStyle style;
    style.shadow = true;
    style.shadow_colour = Rgb{channel("shadeColorR", 0), channel("shadeColorG", 0), channel("shadeColorB", 0)};
    style.size = size;
    style.spacing = std::clamp(b.get_int("space", 1), 0, 16);
    // With a settings file the default follows the font size, so size 24 gives 30; without one it
    // is 28. The lower bound of 12 keeps lines from collapsing onto each other.
    style.line_height = std::max(b.settings ? b.get_int("nextY", size + 6) : 28, 12);
    // 64-bit: the print position comes from the game's file and may be near the 32-bit limits.
    style.wrap_width = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{right} - x - 16, 64, INT32_MAX));
    // Room left below the print position. With the defaults on an 800 by 600 screen it is 570 -
    // 436 - 8 = 126, and the wrap width is 760 - 56 - 16 = 688. The lower bounds keep both usable
    // when the text starts outside the box.
    style.fit_height = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{bottom} - y - 8, 32, INT32_MAX));
    style.colour = Rgb{channel("colorR", 255), channel("colorG", 255), channel("colorB", 255)};
    ctx.text.set_layout_block("dialogue-0", TextRole::Dialogue);
    ctx.text.draw_styled_text(ctx.framebuffer, x, y, text_, style, ctx.content.replace_strings, 0, UINT32_MAX);
    // Paired with the set call above, so text drawn afterwards is not counted as part of the
    // dialogue block.
    ctx.text.clear_layout_block();
}

StepResult PrintMessageMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    if (draw_kind_) {
        // A wait of 3 stays for two steps and resumes on the third; waits of 0 and 1 both resume
        // on the first.
        if (draw_counter_ > 0) --draw_counter_;
        if (draw_counter_ > 0) return StepResult::stay();
        // Puts the object back in its message role before the script goes on.
        draw_kind_ = false;
        return StepResult::of(StepCode::ResumeScript);
    }
    if (input_decides(ctx.input)) return StepResult::of(StepCode::ResumeScript);
    return StepResult::stay();
}

void SelectMessageMode::set_choices(std::vector<std::string> choices, std::vector<std::string> extras,
                                    std::array<std::int32_t, 4> values, std::int32_t selection, std::uint32_t) {
    choices_ = std::move(choices);
    extras_ = std::move(extras);
    values_ = values;
    selection_ = selection;
}

StepResult SelectMessageMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    // Nothing to choose from: the script resumes, and the lookup of choices_[pick] below is not
    // reached with an empty list.
    if (choices_.empty()) return StepResult::of(StepCode::ResumeScript);
    std::size_t pick = 0;
    if (automatic && !ctx.choice_sequencer.done) {
        const auto count = static_cast<std::int32_t>(std::min<std::size_t>(choices_.size(), INT32_MAX));
        // The sequencer's answer is forced into the list: with three choices, 7 becomes 2 and -1
        // becomes 0.
        pick = static_cast<std::size_t>(std::clamp(ctx.choice_sequencer.next(count), 0, count - 1));
    } else if (!input_decides(ctx.input)) {
        // Outside automatic play the screen waits here; a left click or Enter then takes the first
        // choice, since `pick` is still 0.
        return StepResult::stay();
    }
    ctx.backlog.add_message(choices_[pick], kChoiceColour, {});
    // The case number counts from 0, matching the position in the list.
    return StepResult::jump_to_case(static_cast<std::int32_t>(pick));
}

}  // namespace corvale
