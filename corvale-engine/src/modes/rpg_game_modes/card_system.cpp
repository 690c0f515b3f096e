/*
 * Runs a card battle in which the player picks cards whose summed power is compared with the
 * enemy's. Entering loads settings, binds script variables and frees the cards; toggle then moves
 * power in and out of player_ until battle settles the result and writes it to its variable. The
 * card flags live both in the cards and as bits in script variables, so apply_command changes the
 * two together and enter reads the bits back. After a battle the screen can only be left.
 */
#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/geo.hpp"
#include "modes/rpg_game_modes/shared.hpp"

namespace corvale {

using namespace rpg_game_modes;

namespace {

constexpr Rect kBattleButton{620, 260, 130, 40};
constexpr std::int32_t kCardY = 360;
constexpr std::int32_t kCardWidth = 96;
constexpr std::int32_t kCardHeight = 132;

std::int32_t card_x(std::size_t i) { return 80 + 120 * static_cast<std::int32_t>(i); }

// The short key, and the long one only when no key matches the short one.
void bind_pair(const KeyValueList& s, std::string_view short_key, std::string_view long_key, const Vars& vars,
               std::optional<std::uint32_t>& binding) {
    // bind_variable reports whether the key exists, not whether its name is known. A short key
    // that names an unknown variable therefore still keeps the long key from being read.
    if (!bind_variable(s, short_key, vars, binding)) bind_variable(s, long_key, vars, binding);
}

}  // namespace

// The five cards have powers 10, 20, 30, 40 and 50. The bar is built from an empty settings list
// so that it exists before enter has settings to give it.
CardSystemMode::CardSystemMode() : bar_(CardBar::from_config(KeyValueList{})) {
    for (std::int32_t n = 1; n <= 5; ++n) cards_.push_back(BattleCard{"CARD " + std::to_string(n), 10 * n});
}

void CardSystemMode::call_with_args(std::span<const std::int32_t> args, ModeContext&) {
    // A negative power counts as 0, and a call without arguments keeps the power already set.
    if (!args.empty()) enemy_ = std::max(0, args[0]);
}

// Kinds 0 to 2 set one flag of a card, given as a card number from 1 and an on/off value; kind 3
// sets the enemy's power. Other kinds and short argument lists are ignored.
void CardSystemMode::apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) {
    if (kind == 3) {
        if (!args.empty()) enemy_ = std::max(0, args[0]);
        return;
    }
    // Card numbers below 1 must stop here, since n - 1 is used below both as an index and as a
    // shift count.
    if (kind < 0 || kind > 2 || args.size() < 2 || args[0] <= 0) return;
    const std::int32_t n = args[0];
    const bool on = args[1] != 0;
    if (static_cast<std::size_t>(n) <= cards_.size()) {
        BattleCard& card = cards_[static_cast<std::size_t>(n - 1)];
        (kind == 0 ? card.appear : kind == 1 ? card.enable : card.noserareru) = on;
    }
    const auto variable = kind == 0 ? appear_variable_ : kind == 1 ? enable_variable_ : noserareru_variable_;
    // The bit is written even when no card has that number: with five cards, card 7 still changes
    // bit 6. Numbers above 32 have no bit in the variable. Turning card 3 off sets bit 2, which is
    // value 4.
    if (variable && n - 1 < 32) {
        // The variables hold each flag inverted: a clear bit is a card that is on.
        const auto bits = static_cast<std::uint32_t>(ctx.vars.get(*variable));
        const std::uint32_t bit = 1u << (n - 1);
        ctx.vars.set(*variable, static_cast<std::int32_t>(on ? bits & ~bit : bits | bit));
    }
}

void CardSystemMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "cardsystem");
    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        bar_ = CardBar::from_config(s);
        // The present limit is the default, so a settings file without the key leaves it alone. It
        // is held at 1 or more because it scales the power bar.
        limit_ = std::max(1, s.get_int("powerMax", limit_));
        bind_variable(s, "resultVarName", ctx.vars, result_variable_);
        bind_pair(s, "powerMaxVar", "powerMaxVarName", ctx.vars, limit_variable_);
        bind_pair(s, "appearVar", "appearVarName", ctx.vars, appear_variable_);
        bind_pair(s, "enableVar", "enableVarName", ctx.vars, enable_variable_);
        bind_pair(s, "onokvar", "noserareruVarName", ctx.vars, noserareru_variable_);
    }
    // A new visit starts a new battle: cards used before are free again and no power is gathered.
    // The enemy's power is not reset, so one set beforehand holds.
    battle_state_ = 0;
    player_ = 0;
    result_ = 0;
    for (BattleCard& card : cards_) card.state = BattleCard::kFree;
    // A bound variable overrides the limit from the settings, so this has to follow both the
    // reading of powerMax and the binding.
    if (limit_variable_) limit_ = std::max(1, ctx.vars.get(*limit_variable_));
    const std::pair<std::optional<std::uint32_t>, bool BattleCard::*> flags[3] = {
        {appear_variable_, &BattleCard::appear},
        {enable_variable_, &BattleCard::enable},
        {noserareru_variable_, &BattleCard::noserareru}};
    for (const auto& [variable, flag] : flags) {
        if (!variable) continue;
        const auto bits = static_cast<std::uint32_t>(ctx.vars.get(*variable));
        // With the variable at 5 (bits 0 and 2 set), cards 1 and 3 are off and the others on.
        // Cards past the 32nd have no bit and keep their flag; shifting further would be
        // undefined.
        for (std::size_t i = 0; i < cards_.size() && i < 32; ++i) cards_[i].*flag = ((bits >> i) & 1u) == 0;
    }
    base_.begin_fade_in();
}

// Selects a free card or frees a selected one, moving its power in or out of player_. Returns
// false when nothing changed, which step turns into the cancel sound.
bool CardSystemMode::toggle(std::size_t i) {
    if (i >= cards_.size()) return false;
    BattleCard& card = cards_[i];
    if (!card.appear || !card.enable) return false;
    if (card.state == BattleCard::kFree) {
        card.state = BattleCard::kSelected;
        // Clamped at the limit; deselecting later subtracts from the clamped sum, so the power
        // can end below the sum of the cards still selected.
        player_ = clamp_i32(std::min<std::int64_t>(limit_, std::int64_t{player_} + card.power));
        return true;
    }
    if (card.state == BattleCard::kSelected) {
        card.state = BattleCard::kFree;
        // With a limit of 60, cards of 40 and 50 give 60; dropping the 50 leaves 10, and dropping
        // the 40 as well stops at 0 instead of -30.
        player_ = clamp_i32(std::max<std::int64_t>(0, std::int64_t{player_} - card.power));
        return true;
    }
    return false;
}

// Settles the battle as 1 for a win, 0 for a draw and -1 for a defeat. player_ keeps its value so
// that draw can still show it, and the selected cards become used, which toggle refuses until the
// next enter.
void CardSystemMode::battle(ModeContext& ctx) {
    result_ = player_ > enemy_ ? 1 : (player_ == enemy_ ? 0 : -1);
    for (BattleCard& card : cards_) {
        if (card.state == BattleCard::kSelected) card.state = BattleCard::kUsed;
    }
    write_variable(ctx.vars, result_variable_, result_);
    battle_state_ = 2;
}

StepResult CardSystemMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (cancel_input(in)) return leave_screen(base_, kCancelSound);
    // Once the battle is settled this branch returns in both cases, so no card can be toggled and
    // no second battle started.
    if (battle_state_ == 2) {
        if (left_click(in) || has_key(in, kEnterKey)) return leave_screen(base_, kDecideSound);
        return stay(false);
    }
    const std::size_t n = cards_.size();
    if (n > 0 && !in.new_keys.empty() && (has_key(in, kLeftKey) || has_key(in, kRightKey))) {
        // Adding n before taking 1 keeps the unsigned cursor from going below zero: from card 0 of
        // 5, left gives (0 + 5 - 1) % 5 = 4. The cursor also stops on hidden cards, which toggle
        // then refuses.
        cursor_ = has_key(in, kLeftKey) ? (cursor_ + n - 1) % n : (cursor_ + 1) % n;
        return stay(true, kCursorSound);
    }
    if (left_click(in) &&
        inside(in.pointer_x, in.pointer_y, kBattleButton.x, kBattleButton.y, kBattleButton.width, kBattleButton.height)) {
        battle(ctx);
        return stay(true, result_ == -1 ? kCancelSound : kDecideSound);
    }
    if (left_click(in)) {
        for (std::size_t i = 0; i < n; ++i) {
            if (inside(in.pointer_x, in.pointer_y, card_x(i), kCardY, kCardWidth, kCardHeight)) {
                // The cursor moves to the clicked card even when toggle refuses it.
                cursor_ = i;
                return stay(true, toggle(i) ? kDecideSound : kCancelSound);
            }
        }
    }
    if (has_key(in, kEnterKey)) return stay(true, toggle(cursor_) ? kDecideSound : kCancelSound);
    return stay(false);
}

void CardSystemMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, 0x1C1426);
    label(ctx, 40, 14, "CARD SYSTEM");
    // The product is taken in 64 bits so that a large power cannot overflow; 45 of 60 gives 75
    // percent.
    const auto percent = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{player_} * 100 / std::max(1, limit_), 0, 100));
    bar_.draw(fb, fb.dirty, nullptr, 0, percent, 100, 80, 72);
    label(ctx, 80, 160,
          "PLAYER PWR: " + std::to_string(player_) + " / " + std::to_string(limit_) +
              "   ENEMY PWR: " + std::to_string(enemy_));
    fb.fill_rect(kBattleButton.x, kBattleButton.y, kBattleButton.width, kBattleButton.height, 0xA04632);
    label(ctx, 648, 272, "BATTLE");
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const BattleCard& card = cards_[i];
        if (!card.appear) continue;
        const std::int32_t x = card_x(i);
        const std::int32_t y = card.state == BattleCard::kSelected ? kCardY - 36 : kCardY;
        // A used or disabled card is grey even under the cursor, because this test comes before
        // the cursor's colour.
        const bool live = card.state != BattleCard::kUsed && card.enable;
        fb.fill_rect(x, y, kCardWidth, kCardHeight, !live ? 0x404048u : (i == cursor_ ? 0x6E5AA0u : 0x343E5Cu));
        label(ctx, x + 8, y + 12, card.name);
        label(ctx, x + 8, y + 44, "P:" + std::to_string(card.power), text_rgb(255, 220, 120));
    }
    if (battle_state_ == 2) {
        geo::blend_rect(fb, 200, 210, 400, 110, 12, 14, 24, 90);
        label(ctx, 340, 254, result_ == 1 ? "VICTORY!" : (result_ == 0 ? "DRAW" : "DEFEAT"));
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
