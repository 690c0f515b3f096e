#pragma once

// The game-system screens: status, party formation, card battle, items, shop and the mini-game
// screen. They draw themselves with boxes and upper-case labels and keep what the player owns and
// chooses in script variables, which they bind by name on every entry.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/engine/mode.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/ui/button.hpp"
#include "corvale/ui/card.hpp"
#include "corvale/ui/status.hpp"

namespace corvale {

struct ItemEntry;
struct ContentLists;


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
    // What leaving answers: the script resumes when it opened the screen, else its return target shows.
    StepResult finish(std::uint8_t sound) const;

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

// The play-status graph of the content lists over the character plates of the screen's layout,
// in sets: tabs choose the set, and each set's switch shows or hides the graph and writes its
// state to the set's control variable.
class PrintStatusMode final : public Mode {
public:
    // Sets come from the game's settings; each has a tab 118 pixels from the last, so more than
    // this many could never be shown, and the lists and key look-ups stay bounded.
    static constexpr std::int32_t kMaxSets = 64;
    static constexpr std::int32_t kGraphX = 80;
    static constexpr std::int32_t kGraphY = 110;
    static constexpr std::int32_t kGraphSize = 260;

    PrintStatusMode();
    ModeId number() const override { return ModeId{34, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // The growth of the graph in percent at the current effect counter.
    std::int32_t growth_percent() const;
    std::int32_t set_count() const { return set_count_; }
    std::size_t current_set() const { return current_; }
    std::int32_t effect_time() const { return effect_time_; }
    std::int32_t effect_counter() const { return counter_; }
    const std::vector<std::uint8_t>& flags() const { return flags_; }
    const std::vector<std::optional<std::uint32_t>>& control_variables() const { return control_; }
    const StatusLayout& layout() const { return layout_; }
    // How many pie or radar span tables the draws have built so far.
    std::uint64_t shape_builds() const { return shape_builds_; }

private:
    void select_set(std::size_t set);
    void draw_graph(ModeContext& ctx, const GraphDisplay& graph, std::int32_t percent);
    // The span table of sector or segment i, rebuilt only when its inputs changed.
    const ShapeSpans& shape(std::size_t i, const std::array<std::int32_t, 6>& inputs);

    StatusLayout layout_;
    RadioGroup tabs_;
    std::vector<std::uint8_t> flags_{1};
    std::vector<ToggleButton> switches_;
    std::vector<std::optional<std::uint32_t>> control_{std::nullopt};
    std::size_t current_ = 0;
    std::int32_t set_count_ = 1;
    std::int32_t counter_ = 0;
    std::int32_t effect_time_ = 10;
    std::vector<ShapeSpans> shapes_;
    std::vector<std::array<std::int32_t, 6>> shape_inputs_;
    std::uint64_t shape_builds_ = 0;
};

// The party slots, each holding a member number kept in a script variable; picking two slots
// swaps their members and writes both variables.
class PrintPartyMode final : public Mode {
public:
    ModeId number() const override { return ModeId{45, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;

    // Exchanges the members of two different slots and writes each slot's variable; false when
    // either is not a slot or they are the same.
    bool swap(std::size_t a, std::size_t b, ModeContext& ctx) const;
    std::size_t row_count(const ContentLists& content) const;
    std::size_t cursor() const { return cursor_; }
    std::optional<std::size_t> picked() const { return picked_; }

private:
    StepResult act(std::size_t row, ModeContext& ctx);

    std::optional<std::size_t> picked_;
    std::size_t cursor_ = 0;
};

// One card of the card battle.
struct BattleCard {
    enum State : std::uint8_t { kFree = 0, kSelected = 1, kUsed = 2 };
    std::string name;
    std::int32_t power = 0;
    bool appear = true;
    bool enable = true;
    // Set by the script and its variable like the others; the battle does not consult it.
    bool noserareru = true;
    std::uint8_t state = kFree;
};

// A small card battle: selected cards add up to the player's power (never above the limit),
// BATTLE compares it with the enemy power the script handed in and writes the outcome.
class CardSystemMode final : public Mode {
public:
    CardSystemMode();
    ModeId number() const override { return ModeId{41, 0}; }
    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext& ctx) override;
    // The first argument is the enemy power (negative counts as 0).
    void call_with_args(std::span<const std::int32_t> args, ModeContext& ctx) override;
    // 0, 1, 2: (card number, value) sets a card's appear, enable or third flag and its bit in the
    // flag variable; 3: (power) sets the enemy power.
    void apply_command(std::int32_t kind, std::span<const std::int32_t> args, ModeContext& ctx) override;

    // Selects or deselects card i; false when it cannot be toggled.
    bool toggle(std::size_t i);
    void battle(ModeContext& ctx);

    const std::vector<BattleCard>& cards() const { return cards_; }
    std::size_t cursor() const { return cursor_; }
    std::int32_t player_power() const { return player_; }
    std::int32_t power_limit() const { return limit_; }
    std::int32_t enemy_power() const { return enemy_; }
    std::int32_t result() const { return result_; }
    std::int32_t battle_state() const { return battle_state_; }

private:
    std::vector<BattleCard> cards_;
    std::optional<std::uint32_t> result_variable_;
    std::optional<std::uint32_t> limit_variable_;
    std::optional<std::uint32_t> appear_variable_;
    std::optional<std::uint32_t> enable_variable_;
    std::optional<std::uint32_t> noserareru_variable_;
    std::size_t cursor_ = 0;
    std::int32_t player_ = 0;
    std::int32_t limit_ = 100;
    std::int32_t enemy_ = 25;
    std::int32_t result_ = 0;
    std::int32_t battle_state_ = 0;
    CardBar bar_;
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
