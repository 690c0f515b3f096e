#pragma once

// The game-system screens: status, party formation, card battle, items, shop and the mini-game
// screen. They draw themselves with boxes and upper-case labels and keep what the player owns and
// chooses in script variables, which they bind by name on every entry.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvale/engine/mode.hpp"
#include "corvale/engine/modes/plain_screen.hpp"

namespace corvale {

CORVALE_PLAIN_SCREEN(PrintStatusMode, 34, "printstatus");
CORVALE_PLAIN_SCREEN(CardSystemMode, 41, "cardsystem");
CORVALE_PLAIN_SCREEN(PrintItemMode, 43, "printitem");
CORVALE_PLAIN_SCREEN(ShopMode, 44, "shop");
CORVALE_PLAIN_SCREEN(PrintPartyMode, 45, "printparty");

// Runs one game of the engine's mini-game host: starts it on entry, steps and draws it, writes
// the outcome and the score once the game ends, shows the outcome for a while and leaves.
class MinigameMode final : public Mode {
public:
    static constexpr std::int32_t kNoStatus = -1;

    ModeId number() const override { return ModeId{36, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // The first argument, when it is a kind (0 to 10), chooses the next game.
    void call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) override;

    std::uint8_t kind() const { return kind_; }
    std::int32_t congratulation_time() const { return congratulation_time_; }
    // 1 cleared, 2 failed while the outcome panel shows; kNoStatus while playing.
    std::int32_t pending_status() const { return pending_; }
    std::int32_t final_score() const { return final_score_; }

private:
    StepResult leave(std::uint8_t sound) const;

    std::optional<std::uint32_t> result_variable_;
    std::optional<std::uint32_t> score_variable_;
    std::optional<std::uint32_t> kind_variable_;
    // Kept until the next call: an entry without a call reuses them.
    std::vector<std::int32_t> args_;
    std::uint8_t kind_ = 0;
    std::int32_t congratulation_time_ = 0;
    std::int32_t pending_ = kNoStatus;
    std::int32_t final_score_ = 0;
    std::int32_t counter_ = 0;
};

struct GameSystemModes {
    MinigameMode minigame;
    CardSystemMode card_system;
    PrintItemMode print_item;
    ShopMode shop;
    PrintPartyMode print_party;
    PrintStatusMode print_status;
};

}  // namespace corvale
