/*
 * Hosts a minigame as a screen and hands its outcome to the script. The kind comes from the call's
 * arguments or, without any, from a script variable; enter starts the game and step passes it the
 * input. When the game ends, the result and score are written at once. pending_ then holds the
 * outcome while a result panel is shown, until time or input ends the screen.
 */
#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/minigame/host.hpp"
#include "modes/rpg_game_modes/shared.hpp"

namespace corvale {

using namespace rpg_game_modes;

namespace {

// A game's sound request (0 to 7) as the system sound the engine plays.
std::uint8_t system_sound_for(std::uint8_t event) {
    static constexpr std::uint8_t kSounds[8] = {kCursorSound, kDecideSound, kCancelSound, kCursorSound,
                                                kDecideSound, kCancelSound, kDecideSound, kDecideSound};
    // An event of 8 or more gives no sound instead of reading past the table.
    return event < 8 ? kSounds[event] : kNoSystemSound;
}

}  // namespace

// An unknown kind leaves kind_ as it was. The arguments are kept because enter consults the
// variable only when there are none.
void MinigameMode::call_with_args(std::span<const std::int32_t> args, ModeContext&) {
    args_.assign(args.begin(), args.end());
    if (!args_.empty()) {
        if (auto k = minigame_kind(args_[0])) kind_ = static_cast<std::uint8_t>(*k);
    }
}

void MinigameMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "minigame");
    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        bind_variable(s, "varname", ctx.vars, kind_variable_);
        bind_variable(s, "resultvarname", ctx.vars, result_variable_);
        bind_variable(s, "scorevarname", ctx.vars, score_variable_);
        // A time of 0 or less skips the result panel altogether.
        congratulation_time_ = std::max(0, s.get_int("congraTime", congratulation_time_));
    }
    if (args_.empty() && kind_variable_) {
        if (auto k = minigame_kind(ctx.vars.get(*kind_variable_))) kind_ = static_cast<std::uint8_t>(*k);
    }
    // The size is set before the start so that the game begins with the current screen.
    ctx.minigame.set_screen_size(static_cast<std::int32_t>(ctx.width), static_cast<std::int32_t>(ctx.height));
    ctx.minigame.start(static_cast<MinigameKind>(kind_));
    pending_ = kNoStatus;
    final_score_ = 0;
    counter_ = 0;
}

// A mode called from a script goes back into it; otherwise the screen changes to the return
// target.
StepResult MinigameMode::finish(std::uint8_t sound) const {
    StepResult result = base_.called_from_script ? StepResult::of(StepCode::ResumeScript)
                                                 : StepResult::change_mode(base_.return_target);
    result.redraw = true;
    result.system_sound = sound;
    return result;
}

StepResult MinigameMode::step(ModeContext& ctx) {
    const InputSnapshot& in = ctx.input;
    if (pending_ != kNoStatus) {
        // The time is counted in steps: with a time of 3, the third step after the end leaves. The
        // counter stops at its maximum instead of overflowing.
        if (counter_ < INT32_MAX) ++counter_;
        const bool clicked = (in.buttons_pressed & (InputSnapshot::kButtonLeft | InputSnapshot::kButtonRight)) != 0;
        if (counter_ >= congratulation_time_ || clicked || has_key(in, kEnterKey) || has_key(in, kEscKey)) {
            // The sound depends on pending_, so it is chosen before pending_ is cleared.
            const std::uint8_t sound = pending_ == MinigameStep::kCleared ? kDecideSound : kCancelSound;
            pending_ = kNoStatus;
            return finish(sound);
        }
        return stay(true);
    }
    // Leaving a running game writes neither the result nor the score variable.
    if (has_key(in, kEscKey)) return finish(kCancelSound);

    const MinigameStep outcome = ctx.minigame.step(in);
    const std::uint8_t event = ctx.minigame.sound_event();
    // The event is cleared once read, so that one request is not played again on the next step.
    ctx.minigame.set_sound_event(kNoSystemSound);
    switch (outcome.status) {
        case MinigameStep::kRunning:
            return stay(true, system_sound_for(event));
        case MinigameStep::kCleared:
        case MinigameStep::kFailed: {
            const bool cleared = outcome.status == MinigameStep::kCleared;
            // Both variables are written before the panel appears, so the script gets them however
            // the panel is closed.
            write_variable(ctx.vars, result_variable_, cleared ? 1 : 0);
            write_variable(ctx.vars, score_variable_, outcome.score);
            const std::uint8_t sound = cleared ? kDecideSound : kCancelSound;
            if (congratulation_time_ <= 0) return finish(sound);
            pending_ = outcome.status;
            final_score_ = outcome.score;
            counter_ = 0;
            return stay(true, sound);
        }
        default:
            // Any other status ends the screen like a cancel, with the variables untouched.
            return finish(kCancelSound);
    }
}

void MinigameMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0x101820u);
    if (ctx.minigame.redraw()) fb.dirty.set_full();
    // Without a game only the background is painted, plus the panel if an outcome is pending.
    if (ctx.minigame.has_game()) ctx.minigame.draw(fb);
    if (pending_ != kNoStatus) {
        geo::blend_rect(fb, 200, 230, 400, 120, 10, 16, 28, 88);
        const std::string text = (pending_ == MinigameStep::kCleared ? "CLEAR! SCORE: " : "GAME OVER  SCORE: ") +
                                 std::to_string(final_score_);
        label(ctx, 240, 276, text);
    }
}

}  // namespace corvale
