/*
 * Puts up a three-way choice about movie playback and hands the answer to the rest of the game
 * through the mode context. Entering reads optional settings, loads the pictures and starts the
 * cursor on the skip choice; each step then turns pointer and keys into at most one decision, and
 * drawing shows the same cursor. The decision is written to codec_error_run_mode, and skip_movies
 * for the skip choice, before the change to next_. The try button follows codec_error_level, so it
 * is refreshed before input is read.
 */
#include <algorithm>

#include "corvale/archive/namelist.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

namespace {
constexpr std::int32_t kAbsentPosition = -999;
constexpr const char* kLabels[3] = {"SKIP MOVIES & START", "TRY PLAYING MOVIES", "EXIT GAME"};
}  // namespace

CodecErrorMode::CodecErrorMode() : BackdropScreen(ModeId{29, 0}, "CodecError") {
    for (std::int32_t i = 0; i < 3; ++i) {
        Button b(Rect{260, 260 + 56 * i, 280, 40});
        b.number = i;
        buttons_.buttons.push_back(b);
    }
}

void CodecErrorMode::refresh_try(const ModeContext& ctx) {
    Button& b = buttons_.buttons[kTry];
    b.enabled = ctx.codec_error_level >= 1;
    // Only a switch between disabled and enabled changes the look; another look is kept, so
    // calling this in every step does not reset it.
    if (!b.enabled) b.look = Button::kDisabled;
    else if (b.look == Button::kDisabled) b.look = Button::kNormal;
}

void CodecErrorMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "CodecError");
    if (const auto& s = base_.settings) {
        if (const std::string* next = s->find("nextmode")) {
            const ModeId target = mode_from_name(*next);
            if (target.mode >= 0) next_ = target;
        }
        read_background_name(*s, background_name_);
        if (const std::string* dialog = s->find("filenamedialog")) dialog_name_ = *dialog;
        dialog_flag_ = s->get_int("dialogFlag", 1) != 0;
        // Each axis is judged alone: a missing key reads as -999 and leaves the earlier
        // coordinate, and so does a setting of exactly -999.
        const std::int32_t x = s->get_int("dialogPrintX", kAbsentPosition);
        const std::int32_t y = s->get_int("dialogPrintY", kAbsentPosition);
        if (x != kAbsentPosition) dialog_x_ = x;
        if (y != kAbsentPosition) dialog_y_ = y;
    }
    background_ = load_picture(ctx.vfs, background_name_);
    dialog_ = dialog_flag_ ? load_picture(ctx.vfs, dialog_name_) : std::nullopt;
    buttons_.reset();
    refresh_try(ctx);
    cursor_ = kSkip;
    base_.begin_fade_in();
}

StepResult CodecErrorMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    refresh_try(ctx);
    const ButtonResult pressed = buttons_.update(ctx.input);
    std::optional<std::size_t> choice;
    if (pressed.state == 1) cursor_ = static_cast<std::size_t>(std::clamp(pressed.number, 0, 2));
    if (pressed.state == 3) choice = static_cast<std::size_t>(std::clamp(pressed.number, 0, 2));
    if (has_key(ctx.input, kUpKey)) {
        // Adding 2 modulo 3 steps back without an unsigned value passing below zero: 0 becomes 2,
        // 2 becomes 1.
        cursor_ = (cursor_ + 2) % 3;
        return stay(true);
    }
    if (has_key(ctx.input, kDownKey)) {
        cursor_ = (cursor_ + 1) % 3;
        return stay(true);
    }
    if (!choice && has_key(ctx.input, kEnterKey)) choice = cursor_;
    if (!choice) return stay(false);
    switch (*choice) {
    case kExit: return StepResult::of(StepCode::Quit);
    case kTry:
        // The arrow keys can rest the cursor on the disabled button, so Enter can arrive here and
        // the level is checked again.
        if (ctx.codec_error_level < 1) return stay(false);
        ctx.codec_error_run_mode = 1;
        break;
    default:
        ctx.codec_error_run_mode = 0;
        ctx.skip_movies = true;
        break;
    }
    return change_to(base_, next_, kDecideSound);
}

void CodecErrorMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    draw_picture_or_fill(fb, background_, 0x301414u);
    if (dialog_flag_) {
        if (dialog_) {
            draw_whole(fb, *dialog_, dialog_x_, dialog_y_);
        } else {
            geo::blend_rect(fb, 180, 160, 440, 280, 26, 16, 20, 90);
            draw_label(fb, ctx.text, 220, 196, "VIDEO CODEC NOTICE", 20, Rgb{255, 200, 110});
        }
    }
    for (std::size_t i = 0; i < 3; ++i) draw_text_button(fb, ctx.text, buttons_.buttons[i], kLabels[i], i == cursor_);
    finish_frame(base_, fb);
}

}  // namespace corvale
