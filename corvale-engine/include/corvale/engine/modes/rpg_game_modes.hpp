#pragma once

// The game-system screens: status, party formation, card battle, items, shop and the mini-game
// screen. They draw themselves with boxes and upper-case labels and keep what the player owns and
// chooses in script variables, which they bind by name on every entry.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/engine/mode.hpp"
#include "corvale/engine/modes/plain_screen.hpp"
#include "corvale/ui/button.hpp"

namespace corvale {

struct ItemEntry;

CORVALE_PLAIN_SCREEN(PrintStatusMode, 34, "printstatus");
CORVALE_PLAIN_SCREEN(CardSystemMode, 41, "cardsystem");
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

// The items the player holds, by type tab and page, with USE, EQUIP and DISCARD. Counts live in
// the script variables the item table names.
class PrintItemMode final : public Mode {
public:
    // One listed item: its index in the item table and the count read for it.
    struct Visible {
        std::size_t index = 0;
        std::int32_t count = 0;
    };

    PrintItemMode();
    ModeId number() const override { return ModeId{43, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // The name an item shows at a count: display name max(1, count), or "エラー" without one.
    static const std::string& display_name(const ItemEntry& item, std::int32_t count);
    // The items listed under the current tab, in table order.
    std::vector<Visible> visible_items(const ModeContext& ctx) const;
    std::int32_t filter() const { return filter_; }
    std::int64_t page() const { return page_; }
    std::int64_t cursor() const { return cursor_; }
    std::int64_t rows_per_page() const { return rows_per_page_; }

private:
    enum class Action { Use, Equip, Discard };
    bool act(Action action, const std::vector<Visible>& items, ModeContext& ctx);

    std::optional<std::uint32_t> use_result_variable_;
    std::optional<std::uint32_t> equip_variable_;
    RadioGroup tabs_;
    std::int32_t filter_ = 0;
    std::int64_t page_ = 0;
    std::int64_t rows_per_page_ = 8;
    std::int64_t cursor_ = 0;
};

// Sells the goods table's entries and buys them back; money, owned counts and the trade's
// result live in script variables.
class ShopMode final : public Mode {
public:
    static constexpr std::int64_t kRowsPerPage = 8;
    enum Tab : std::int32_t { kBuy = 0, kSell = 1 };

    struct Listed {
        std::size_t index = 0;
        std::int32_t owned = 0;
        bool selectable = false;
    };

    ShopMode();
    ModeId number() const override { return ModeId{44, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    std::vector<Listed> listed_goods(const ModeContext& ctx) const;
    // The price a row shows on the current tab: the price, or on SELL the sell percentage of it.
    std::int32_t shown_price(std::int32_t price) const;
    // Buys or sells the goods at `index` on the current tab; false (nothing written) when the
    // trade cannot be made.
    bool trade(std::size_t index, ModeContext& ctx) const;

    std::int32_t tab() const { return tab_; }
    std::int64_t page() const { return page_; }
    std::int64_t cursor() const { return cursor_; }
    bool dialog_open() const { return dialog_open_; }
    std::size_t dialog_index() const { return dialog_index_; }
    std::int32_t sell_percent() const { return sell_percent_; }
    std::optional<std::uint32_t> money_variable() const { return money_variable_; }

private:
    StepResult choose_row(const Listed& row, std::int64_t r, bool by_click, ModeContext& ctx);
    StepResult close_and_trade(ModeContext& ctx);

    std::optional<std::uint32_t> money_variable_;
    std::optional<std::uint32_t> result_variable_;
    ConfirmButtons confirm_;
    bool dialog_open_ = false;
    std::size_t dialog_index_ = 0;
    std::int32_t tab_ = kBuy;
    std::int64_t page_ = 0;
    std::int64_t cursor_ = 0;
    std::int32_t sell_percent_ = 50;
    bool can_select_limit_ = false;
    bool can_select_no_point_ = false;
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
