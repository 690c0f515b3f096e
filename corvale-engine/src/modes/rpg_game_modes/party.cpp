/*
 * Shows the party's slots with their members' stats and lets two slots be exchanged. Entering
 * copies the current script variables into the shared party tables, and draw works from those
 * copies. Choosing a row picks it, and choosing a second one swaps the two slots' values and
 * writes them back to their variables. A change the script makes to a variable while the screen is
 * open is therefore not seen until the next enter.
 */
#include <string>

#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/vars.hpp"
#include "modes/rpg_game_modes/shared.hpp"

namespace corvale {

using namespace rpg_game_modes;

namespace {

constexpr RowList kPartyRows{40, 72, 460, 82, 92};

// Resolves a value's variable once (by its name while the number is negative) and reads it; a
// value without a name or with an unknown one keeps what it held.
void refresh(PartyValue& v, const Vars& vars) {
    if (v.variable < 0) {
        if (!v.name || v.name->empty()) return;
        const auto n = vars.number_by_name(*v.name);
        // A number above INT32_MAX does not fit the signed field: stored there it would turn
        // negative, which means unresolved.
        if (!n || *n > static_cast<std::uint32_t>(INT32_MAX)) return;
        v.variable = static_cast<std::int32_t>(*n);
    }
    v.value = vars.get(static_cast<std::uint32_t>(v.variable));
}

// The clamp keeps a huge row index from wrapping to a position back on the screen; draw stops at
// the first row below the frame.
std::int32_t row_top(std::size_t r) { return clamp_i32(kPartyRows.y + kPartyRows.step * static_cast<std::int64_t>(r)); }

}  // namespace

// Members beyond the slots get rows too, so a row index is not always a valid slot index.
std::size_t PrintPartyMode::row_count(const ContentLists& content) const {
    return std::max(content.party.members.size(), content.party.slots.size());
}

void PrintPartyMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "printparty");
    cursor_ = 0;
    picked_.reset();
    PartyTables& party = ctx.content.party;
    for (auto& member : party.members) {
        for (std::size_t i = 0; i < member.size(); ++i) {
            // Only stats of kind 1 are read from variables; other kinds keep the value in the
            // table. A stat past the end of the kinds list is read as well.
            if (i < party.stat_kinds.size() && party.stat_kinds[i] != 1) continue;
            refresh(member[i], ctx.vars);
        }
    }
    for (PartyValue& slot : party.slots) refresh(slot, ctx.vars);
    for (PartyValue& line : party.info) refresh(line, ctx.vars);
    base_.begin_fade_in();
}

// Exchanges the values of two slots, not their variables: slots holding members 2 and 5 then hold
// 5 and 2, and each variable receives its slot's new value. Choosing the same row twice, or a row
// without a slot, changes nothing and returns false.
bool PrintPartyMode::swap(std::size_t a, std::size_t b, ModeContext& ctx) const {
    auto& slots = ctx.content.party.slots;
    if (a >= slots.size() || b >= slots.size() || a == b) return false;
    std::swap(slots[a].value, slots[b].value);
    // A slot whose variable is still negative gets no write, so its new value lives only in the
    // table.
    for (std::size_t s : {a, b}) write_variable(ctx.vars, table_variable(slots[s].variable), slots[s].value);
    return true;
}

// The first choice stores the row and the second tries the swap. The pick is dropped before the
// swap, so a refused one also ends the selection.
StepResult PrintPartyMode::act(std::size_t row, ModeContext& ctx) {
    if (picked_) {
        const std::size_t first = *picked_;
        picked_.reset();
        return stay(true, swap(first, row, ctx) ? kDecideSound : kCancelSound);
    }
    picked_ = row;
    return stay(true, kCursorSound);
}

StepResult PrintPartyMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (cancel_input(in)) {
        // The first cancel only drops the pick; another one leaves the screen.
        if (picked_) {
            picked_.reset();
            return stay(true, kCancelSound);
        }
        return leave_screen(base_, kCancelSound);
    }
    const std::size_t rows = row_count(ctx.content);
    // Returning here keeps the modulo and rows - 1 below from working with zero rows.
    if (rows == 0) return stay(false);
    if (has_key(in, kUpKey) || has_key(in, kDownKey)) {
        // Adding rows before subtracting keeps the unsigned cursor from passing below zero: up
        // from row 0 of 4 gives 3.
        cursor_ = has_key(in, kUpKey) ? (cursor_ + rows - 1) % rows : (cursor_ + 1) % rows;
        return stay(true, kCursorSound);
    }
    if (left_click(in)) {
        if (const std::int64_t r = row_at(kPartyRows, in, static_cast<std::int64_t>(rows)); r >= 0) {
            cursor_ = static_cast<std::size_t>(r);
            return act(cursor_, ctx);
        }
    }
    // The cursor is held to the last row in case the tables have become shorter since it was set.
    if (has_key(in, kEnterKey)) return act(std::min(cursor_, rows - 1), ctx);
    return stay(false);
}

void PrintPartyMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    const PartyTables& party = ctx.content.party;
    fill_screen(fb, 0x181826);
    label(ctx, 40, 14, "PARTY FORMATION");
    const std::size_t rows = row_count(ctx.content);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::int32_t top = row_top(r);
        if (top >= fb.height) break;  // every later row lies further down
        // The picked row's colour wins over the cursor's. An empty picked_ equals no row.
        const std::uint32_t box = picked_ == r ? 0x966E30u : (cursor_ == r ? 0x465682u : 0x282C42u);
        fb.fill_rect(kPartyRows.x, top, kPartyRows.width, kPartyRows.height, box);
        const std::string slot = "SLOT " + std::to_string(r + 1);
        std::optional<std::size_t> member;
        if (r < party.slots.size()) {
            const std::int32_t v = party.slots[r].value;
            // Slots hold member numbers counted from 1, so a value of 3 shows members[2]; 0 or
            // less is an empty slot.
            if (v >= 1) {
                label(ctx, 52, top + 10, slot + "  MEMBER #" + std::to_string(v));
                member = static_cast<std::size_t>(v) - 1;
            } else {
                label(ctx, 52, top + 10, slot + "  (EMPTY)");
            }
        } else {
            label(ctx, 52, top + 10, slot + "  MEMBER #" + std::to_string(r + 1));
            // A row past the slots shows the member at its own index.
            member = r;
        }
        // A slot can name a member the table does not have; its row then shows the number but no
        // stats.
        if (member && *member < party.members.size()) {
            std::string line;
            for (const PartyValue& stat : party.members[*member]) {
                if (!line.empty()) line += "  ";
                line += (stat.name ? *stat.name : std::string("STAT")) + ":" + std::to_string(stat.value);
            }
            label(ctx, 52, top + 40, line, text_rgb(210, 225, 245));
        }
    }
    fb.fill_rect(530, 72, 230, 280, 0x22263A);
    label(ctx, 546, 88, "PARTY INFO", text_rgb(255, 230, 150));
    for (std::size_t k = 0; k < party.info.size(); ++k) {
        const std::int64_t y = 126 + 28 * static_cast<std::int64_t>(k);
        // This test runs on the 64-bit value, so the cast below is only reached when it fits.
        if (y >= fb.height) break;
        const PartyValue& line = party.info[k];
        label(ctx, 546, static_cast<std::int32_t>(y), (line.name ? *line.name : std::string()) + " : " + std::to_string(line.value));
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
