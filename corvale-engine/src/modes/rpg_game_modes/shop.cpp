/*
 * Runs a shop screen where goods are bought or sold one piece at a time. Entering binds the script
 * variables for money and for the trade's result. While no dialog is open, a step rebuilds the
 * list of goods for the current tab and turns input into paging, cursor moves or an open dialog.
 * Confirming the dialog passes the remembered goods index to the trade, which checks its
 * conditions again before it writes variables. Stepping and drawing build the list through the
 * same function and share page, cursor and tab, so both work on the same rows.
 */
#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/geo.hpp"
#include "modes/rpg_game_modes/shared.hpp"

namespace corvale {

using namespace rpg_game_modes;

namespace {

// Rows are 38 high but 44 apart, so the 6 pixels between two rows belong to neither and a click
// there picks nothing.
constexpr RowList kShopRows{40, 88, 370, 38, 44};

constexpr Rect kBuyTab{40, 44, 110, 28};
constexpr Rect kSellTab{158, 44, 110, 28};
// These two rectangles serve both the confirm buttons and their drawing, so a change here moves
// the picture and the clickable area together.
constexpr Rect kOk{250, 320, 120, 36};
constexpr Rect kCancel{430, 320, 120, 36};

bool fits_i32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Whether the goods pass their condition: a condition variable, by number or by a name other than
// empty or "@", must hold 1 or more.
bool offered(const GoodsEntry& goods, const Vars& vars) {
    // A number of 0 or more wins over the name. A name that resolves to no variable leaves the
    // condition empty, and the goods then count as offered.
    std::optional<std::uint32_t> condition;
    if (goods.condition_variable >= 0) condition = static_cast<std::uint32_t>(goods.condition_variable);
    else if (!goods.condition_name.empty() && goods.condition_name != "@") condition = vars.number_by_name(goods.condition_name);
    return !condition || vars.get(*condition) >= 1;
}

}  // namespace

ShopMode::ShopMode() : confirm_(kOk, kCancel) {}

// Page, cursor and dialog start afresh, while the tab stays as the last visit left it.
void ShopMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "shop");
    if (base_.settings) {
        const KeyValueList& s = *base_.settings;
        // The second key is read only when the first is absent. If no binding results, the names
        // "money" and then "gold" are tried below; with none found, money reads 0 and trades fail.
        if (!bind_variable(s, "pointVarName", ctx.vars, money_variable_)) bind_variable(s, "goldVarName", ctx.vars, money_variable_);
        bind_variable(s, "resultVarName", ctx.vars, result_variable_);
        sell_percent_ = std::clamp(s.get_int("sellPricePercent", sell_percent_), 0, 100);
        can_select_limit_ = s.get_int("canSelectLimit", 0) != 0;
        can_select_no_point_ = s.get_int("canSelectNoPoint", 0) != 0;
    }
    if (!money_variable_) {
        money_variable_ = ctx.vars.number_by_name("money");
        if (!money_variable_) money_variable_ = ctx.vars.number_by_name("gold");
    }
    page_ = 0;
    cursor_ = 0;
    dialog_open_ = false;
    confirm_.reset();
    base_.begin_fade_in();
}

// Buying shows the price as it stands. Selling takes the percentage and rounds down: 99 at 50
// percent gives 49.
std::int32_t ShopMode::shown_price(std::int32_t price) const {
    if (tab_ == kBuy) return price;
    if (price < 1) return 0;
    // Wide: a large price times the percentage does not fit 32 bits.
    return static_cast<std::int32_t>(std::int64_t{price} * std::clamp(sell_percent_, 0, 100) / 100);
}

// Each row carries its index in the content's goods, because filtering shifts the rows: if goods 0
// fails its condition, row 0 can stand for goods 1. Buying also lists goods that can't be bought
// now; selling leaves out goods the player has none of.
std::vector<ShopMode::Listed> ShopMode::listed_goods(const ModeContext& ctx) const {
    std::vector<Listed> out;
    const std::int32_t money = read_variable(ctx.vars, money_variable_);
    const auto& goods = ctx.content.goods;
    for (std::size_t i = 0; i < goods.size(); ++i) {
        const GoodsEntry& g = goods[i];
        if (!offered(g, ctx.vars)) continue;
        const auto owned_variable = entry_variable(ctx.vars, g.owned_variable, g.owned_name);
        const std::int32_t owned = owned_variable ? ctx.vars.get(*owned_variable) : 0;
        if (tab_ == kBuy) {
            // A limit below 1 means no limit. With a limit of 3, owning 2 leaves the row
            // selectable and owning 3 does not.
            out.push_back(Listed{i, owned, money >= g.price && (g.limit < 1 || owned < g.limit)});
        } else if (owned >= 1) {
            out.push_back(Listed{i, owned, true});
        }
    }
    return out;
}

// Works out both new values in 64 bits and writes only after the checks pass, so a refused trade
// changes nothing. With money 500, price 120 and 1 owned, buying leaves 380 and 2.
bool ShopMode::trade(std::size_t index, ModeContext& ctx) const {
    if (index >= ctx.content.goods.size() || !money_variable_) return false;
    const GoodsEntry& g = ctx.content.goods[index];
    const auto owned_variable = entry_variable(ctx.vars, g.owned_variable, g.owned_name);
    if (!owned_variable) return false;
    const std::int64_t money = ctx.vars.get(*money_variable_);
    const std::int64_t owned = ctx.vars.get(*owned_variable);
    std::int64_t new_money = 0;
    std::int64_t new_owned = 0;
    if (tab_ == kBuy) {
        if (money < g.price || (g.limit >= 1 && owned >= g.limit)) return false;
        new_money = money - g.price;
        new_owned = owned + 1;
    } else {
        if (owned < 1) return false;
        new_money = money + shown_price(g.price);
        new_owned = owned - 1;
    }
    // A balance or count that would leave the variables' range fails like any other trade
    // instead of wrapping the player's money.
    if (!fits_i32(new_money) || !fits_i32(new_owned)) return false;
    ctx.vars.set(*money_variable_, static_cast<std::int32_t>(new_money));
    ctx.vars.set(*owned_variable, static_cast<std::int32_t>(new_owned));
    write_variable(ctx.vars, result_variable_, g.result_value);
    return true;
}

// The dialog closes whether or not the trade succeeds; only the sound tells the two apart.
StepResult ShopMode::close_and_trade(ModeContext& ctx) {
    dialog_open_ = false;
    return stay(true, trade(dialog_index_, ctx) ? kDecideSound : kCancelSound);
}

StepResult ShopMode::choose_row(const Listed& row, std::int64_t r, bool by_click, ModeContext& ctx) {
    if (row.selectable) {
        cursor_ = r;
        dialog_open_ = true;
        dialog_index_ = row.index;
        confirm_.reset();
        return stay(true, kCursorSound);
    }
    // Only the Buy tab gets here, since sale rows are listed as selectable. Enter is refused
    // outright, while a click may still move the cursor so that the description shows.
    if (!by_click) return stay(true, kCancelSound);
    const GoodsEntry& g = ctx.content.goods[row.index];
    const bool at_limit = g.limit >= 1 && row.owned >= g.limit;
    const bool too_dear = read_variable(ctx.vars, money_variable_) < g.price;
    // Each obstacle needs its own permission: goods both at their limit and too dear take the
    // cursor only when both flags are set.
    if ((at_limit && !can_select_limit_) || (too_dear && !can_select_no_point_)) return stay(true, kCancelSound);
    cursor_ = r;
    return stay(true, kCursorSound);
}

StepResult ShopMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;

    // An open dialog takes the input first and returns, so the tab, page and cursor can't change
    // under the question.
    if (dialog_open_) {
        if (has_key(in, kEscKey)) {
            dialog_open_ = false;
            return stay(true, kCancelSound);
        }
        if (has_key(in, kEnterKey)) return close_and_trade(ctx);
        if (confirm_.cancel.update(in).state == 3) {
            dialog_open_ = false;
            return stay(true, kCancelSound);
        }
        if (confirm_.ok.update(in).state == 3) return close_and_trade(ctx);
        return stay(false);
    }

    if (cancel_input(in)) return leave_screen(base_, kCancelSound);
    if (left_click(in) && ((tab_ == kSell && hit(in, kBuyTab)) || (tab_ == kBuy && hit(in, kSellTab)))) {
        tab_ = tab_ == kBuy ? kSell : kBuy;
        page_ = 0;
        cursor_ = 0;
        return stay(true, kPageSound);
    }

    const std::vector<Listed> goods = listed_goods(ctx);
    const auto count = static_cast<std::int64_t>(goods.size());
    // This must run before the first row is computed, because it also brings the page back into a
    // list that may have shrunk after a sale.
    if (const ListMove move = move_in_list(in, count, kRowsPerPage, page_, cursor_); move != ListMove::None) {
        return stay(true, move == ListMove::Page ? kPageSound : kCursorSound);
    }
    const std::int64_t first = kRowsPerPage * page_;
    const std::int64_t rows = rows_on_page(count, kRowsPerPage, page_);
    if (left_click(in)) {
        if (const std::int64_t r = row_at(kShopRows, in, rows); r >= 0) {
            return choose_row(goods[static_cast<std::size_t>(first + r)], r, true, ctx);
        }
    }
    // The cursor can lie past the last row once goods drop out of the list, so it is checked
    // before it is used as an index.
    if (has_key(in, kEnterKey) && cursor_ >= 0 && cursor_ < rows) {
        return choose_row(goods[static_cast<std::size_t>(first + cursor_)], cursor_, false, ctx);
    }
    return stay(false);
}

void ShopMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    fill_screen(fb, 0x221A14);
    label(ctx, 40, 14, "SHOP");
    label(ctx, 560, 14, "GOLD: " + std::to_string(read_variable(ctx.vars, money_variable_)), text_rgb(255, 224, 96));
    fb.fill_rect(kBuyTab.x, kBuyTab.y, kBuyTab.width, kBuyTab.height, tab_ == kBuy ? 0xA06E38u : 0x382E26u);
    label(ctx, 68, 50, "BUY");
    fb.fill_rect(kSellTab.x, kSellTab.y, kSellTab.width, kSellTab.height, tab_ == kSell ? 0xA06E38u : 0x382E26u);
    label(ctx, 186, 50, "SELL");

    const std::vector<Listed> goods = listed_goods(ctx);
    const auto count = static_cast<std::int64_t>(goods.size());
    const std::int64_t first = kRowsPerPage * page_;
    const std::int64_t rows = rows_on_page(count, kRowsPerPage, page_);
    for (std::int64_t r = 0; r < rows; ++r) {
        const Listed& row = goods[static_cast<std::size_t>(first + r)];
        const GoodsEntry& g = ctx.content.goods[row.index];
        const auto y = static_cast<std::int32_t>(kShopRows.y + kShopRows.step * r);
        // The cursor's colour wins over the dimmed one; an unselectable row under the cursor still
        // shows by its grey text.
        const std::uint32_t box = r == cursor_ ? 0x6E5234u : (row.selectable ? 0x382E26u : 0x262222u);
        fb.fill_rect(kShopRows.x, y, kShopRows.width, kShopRows.height, box);
        label(ctx, 50, y + 10,
              g.name + "  " + std::to_string(shown_price(g.price)) + "G  (OWN:" + std::to_string(row.owned) + ")",
              row.selectable ? kWhiteText : text_rgb(140, 130, 130));
    }

    fb.fill_rect(430, 88, 330, 260, 0x2C241C);
    if (cursor_ >= 0 && cursor_ < rows) {
        const GoodsEntry& g = ctx.content.goods[goods[static_cast<std::size_t>(first + cursor_)].index];
        label(ctx, 446, 104, g.name, text_rgb(255, 230, 150));
        for (std::size_t i = 0; i < g.descriptions.size(); ++i) {
            // An absent description still takes up its 26 pixels, so the later ones keep their
            // places: index 2 is drawn at 192 either way.
            if (g.descriptions[i]) label(ctx, 446, clamp_i32(140 + 26 * static_cast<std::int64_t>(i)), *g.descriptions[i]);
        }
    }

    if (dialog_open_ && dialog_index_ < ctx.content.goods.size()) {
        const GoodsEntry& g = ctx.content.goods[dialog_index_];
        geo::blend_rect(fb, 180, 220, 440, 170, 10, 14, 24, 92);
        label(ctx, 210, 256,
              std::string(tab_ == kBuy ? "BUY " : "SELL ") + g.name + " FOR " + std::to_string(shown_price(g.price)) + "G?");
        fb.fill_rect(kOk.x, kOk.y, kOk.width, kOk.height, 0x3C8250);
        label(ctx, 286, 330, "OK");
        fb.fill_rect(kCancel.x, kCancel.y, kCancel.width, kCancel.height, 0x823C3C);
        label(ctx, 452, 330, "CANCEL");
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
