/*
 * Plays scripted input into the card battle and party screens, then checks the fades of five
 * system screens, comparing step codes, sounds, script variables and screen state. CardRig and
 * PartyRig hand GameSystemRig a list of variable names in the order of a matching enum, so an
 * enumerator doubles as the index for vars(). A test sets variables and tables first and then
 * calls enter, where the screens read them; a later change waits for the next entry. After that it
 * feeds one input per step, either directly or through run_steps, whose rows hold a label, the
 * input, and the expected code, sound and variable values.
 */
#include <gtest/gtest.h>

#include "game_system_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::GameSystemRig;
using testing::keys;
using testing::left_click;
using testing::right_click;
using testing::run_steps;
using testing::ScriptedStep;

using namespace testing::key_codes;
// The system_sound value of a step that asks for no sound. Zero cannot serve for this, because 0
// is a sound of its own here.
constexpr std::uint8_t kNone = 255;
constexpr StepCode kStay = StepCode::Stay;

// ---- Card battle ----

enum CardVar : std::uint32_t { kResult, kAppear, kEnable, kThird, kLimit };

// The index counts from 0 while the test labels count cards from 1, so card(4) clicks card 5, at x
// = 80 + 480 + 40 = 600.
InputSnapshot card(std::int32_t i) { return left_click(80 + 120 * i + 40, 400); }
const InputSnapshot kBattle = left_click(680, 280);

// The name list passed to the base must keep the order of CardVar, or kResult and the others would
// address the wrong variable. "limit" exists as a variable but stays unbound unless a test's
// settings name it.
struct CardRig : GameSystemRig {
    explicit CardRig(const fixtures::SettingsPairs& settings = {{"resultVarName", "result"},
                                                                  {"appearVar", "appear"},
                                                                  {"enableVarName", "enable"},
                                                                  {"noserareruVarName", "third"}})
        : GameSystemRig({"result", "appear", "enable", "third", "limit"}, "cardsystem", settings) {
        // A battle writes -1, 0 or 1, so -9 still being there proves that nothing was written.
        vars().set(kResult, -9);
    }
    CardSystemMode& cards() { return screens().card_system; }
    // Hands over the arguments as a script call would, the first being the enemy power. The tests
    // do this before enter, and the value survives the entry.
    void call(std::vector<std::int32_t> args) {
        ModeContext c = rig.ctx();
        cards().call_with_args(args, c);
    }
    void command(std::int32_t kind, std::vector<std::int32_t> args) {
        ModeContext c = rig.ctx();
        cards().apply_command(kind, args, c);
    }
};

// The picks show card 5 worth 50, card 3 worth 30 and card 4 worth 40. Their sum of 120 is cut to
// 100, and deselecting card 5 subtracts from that cut value, giving 50. Adding card 1, worth 10,
// then makes the 60 that beats 55.
TEST(CardScreen, ClampedSelectionThenDeselectKeepsThePowerAsComputed) {
    CardRig g;
    g.call({55});
    g.enter(g.cards());
    CardSystemMode& s = g.cards();
    const std::pair<InputSnapshot, std::int32_t> picks[] = {
        {card(4), 50}, {card(2), 80},
        {card(3), 100},  // 120 clamped to the limit
        {card(4), 50},   // 100 - 50: below the 70 the cards still selected add up to
    };
    for (const auto& [input, power] : picks) {
        const StepResult r = g.step(s, input);
        EXPECT_EQ(r.system_sound, 0);
        EXPECT_EQ(s.player_power(), power);
    }
    // The last click left the cursor on card 5, which is why Right wraps. Once the battle is
    // decided, a click on a card leaves the screen instead of toggling the card.
    run_steps(g, s, {
        {"Right from card 5 wraps to card 1", keys({kRight}), kStay, 2, {}},
        {"Enter selects card 1", keys({kEnter}), kStay, 0, {}},
        {"BATTLE: 60 against 55", kBattle, kStay, 0, {{kResult, 1}}},
        {"cards cannot change after the battle", card(0), StepCode::ChangeMode, 0, {}},
    });
    EXPECT_EQ(s.player_power(), 60);
    // The battle marks the selected cards as used; card 5 was deselected before it and so stays
    // free.
    EXPECT_EQ(s.cards()[0].state, BattleCard::kUsed);
    EXPECT_EQ(s.cards()[2].state, BattleCard::kUsed);
    EXPECT_EQ(s.cards()[4].state, BattleCard::kFree);
}

TEST(CardScreen, BattleOutcomeAgainstTheEnemyPower) {
    // (enemy power argument, cards clicked, result, sound)
    struct Case {
        std::int32_t enemy;
        std::vector<std::int32_t> picks;
        std::int32_t result;
        std::uint8_t sound;
    };
    // The picks are zero-based: index 1 is worth 20 and draws against 20, while index 2 is worth
    // 30 and wins. A defeat has sound 1, a draw or a win sound 0.
    const Case cases[] = {
        {0, {}, 0, 0},       // no card against 0: a draw
        {25, {}, -1, 1},     // no card against the default: a defeat
        {-3, {}, 0, 0},      // negative arguments count as 0
        {20, {1}, 0, 0},
        {20, {2}, 1, 0},
    };
    for (const Case& c : cases) {
        CardRig g;
        g.call({c.enemy});
        g.enter(g.cards());
        for (std::int32_t i : c.picks) g.step(g.cards(), card(i));
        const StepResult r = g.step(g.cards(), kBattle);
        EXPECT_EQ(r.system_sound, c.sound) << c.enemy;
        EXPECT_EQ(g.cards().result(), c.result) << c.enemy;
        EXPECT_EQ(g.vars().get(kResult), c.result) << c.enemy;
        // State 2 means the battle has been decided; before the BATTLE button it is 0.
        EXPECT_EQ(g.cards().battle_state(), 2);
    }
}

// Bit n - 1 belongs to card n, and a set bit turns the flag off. A variable left at 0 therefore
// means that the cards appear and are enabled.
TEST(CardScreen, FlagVariablesHoldTheFlagsInverted) {
    CardRig g;
    g.vars().set(kAppear, 0b1);    // card 1 hidden
    g.vars().set(kEnable, 0b100);  // card 3 disabled
    // -1 has every bit set, so the inverted flag must come out false for each card.
    g.vars().set(kThird, -1);
    g.enter(g.cards());
    const auto& cards = g.cards().cards();
    EXPECT_FALSE(cards[0].appear);
    EXPECT_TRUE(cards[0].enable);
    EXPECT_TRUE(cards[1].appear);
    EXPECT_FALSE(cards[2].enable);
    for (const BattleCard& c : cards) EXPECT_FALSE(c.noserareru);
    run_steps(g, g.cards(), {
        {"hidden card 1's place", card(0), kStay, 1, {}},
        {"disabled card 3", card(2), kStay, 1, {}},
        {"Enter on card 3", keys({kEnter}), kStay, 1, {}},
    });
    // The click on disabled card 3 is refused but still puts the cursor there, which is what makes
    // the following Enter act on the same card.
    EXPECT_EQ(g.cards().cursor(), 2u);
    EXPECT_EQ(g.cards().player_power(), 0);
}

TEST(CardScreen, CommandsSetFlagsAndTheirVariableBits) {
    // (kind, arguments, appear variable afterwards); the appear variable starts with every bit set.
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> args;
        std::uint32_t appear_bits;
        bool card1_appears;
    };
    // The arguments are a card number from 1 and the new flag value. Switching the flag on clears
    // bit number - 1: card 7 clears bit 6 even though there is no such card. Card 33 would need
    // bit 32, which a 32-bit variable does not have, so it changes nothing.
    const Case cases[] = {
        {0, {7, 1}, ~(1u << 6), false},  // no card 7, but its bit is cleared
        {0, {1, 1}, ~1u, true},
        {0, {1, 0}, ~0u, false},
        {0, {0, 1}, ~0u, false},   // card number 0: ignored
        {0, {1}, ~0u, false},      // too few arguments
        {0, {33, 1}, ~0u, false},  // beyond the variable's bits and the cards
        {1, {1, 1}, ~0u, false},   // the enable flag's variable, not the appear one
        {9, {1, 1}, ~0u, false},
    };
    for (const Case& c : cases) {
        CardRig g;
        // With every bit set, card 1 starts hidden, so a true card1_appears can come from nothing
        // but the command.
        g.vars().set(kAppear, -1);
        g.enter(g.cards());
        g.command(c.kind, c.args);
        EXPECT_EQ(static_cast<std::uint32_t>(g.vars().get(kAppear)), c.appear_bits) << c.kind << " " << c.args[0];
        EXPECT_EQ(g.cards().cards()[0].appear, c.card1_appears) << c.kind << " " << c.args[0];
    }
    // Kind 3 sets the enemy power from a single argument, with negatives raised to 0. It works
    // before the screen has been entered.
    CardRig g;
    g.command(3, {-5});
    EXPECT_EQ(g.cards().enemy_power(), 0);
    g.command(3, {70});
    EXPECT_EQ(g.cards().enemy_power(), 70);
    // The enemy power outlives entries.
    g.enter(g.cards());
    EXPECT_EQ(g.cards().enemy_power(), 70);
}

TEST(CardScreen, PowerLimitFromSettingsOrItsVariable) {
    // No variable is called "nosuch", so the limit falls back to powerMax. Card 5, worth 50, is
    // then cut to 30 by the first click.
    CardRig g({{"powerMax", "30"}, {"powerMaxVarName", "nosuch"}});
    g.enter(g.cards());
    EXPECT_EQ(g.cards().power_limit(), 30);
    g.step(g.cards(), card(4));
    EXPECT_EQ(g.cards().player_power(), 30);

    // The short key wins over the long one; a bound variable replaces the setting on every entry.
    CardRig v({{"powerMax", "30"}, {"powerMaxVarName", "nosuch"}, {"POWERMAXVAR", "limit"}});
    // A limit below 1 is raised to 1, so -4 does not give a negative or zero limit.
    v.vars().set(kLimit, -4);
    v.enter(v.cards());
    EXPECT_EQ(v.cards().power_limit(), 1);
    v.vars().set(kLimit, 45);
    v.enter(v.cards());
    EXPECT_EQ(v.cards().power_limit(), 45);
}

TEST(CardScreen, EscapeLeavesBeforeTheBattleWithoutWriting) {
    CardRig g;
    g.cards().set_return(ModeId{3, 0});
    g.enter(g.cards());
    g.step(g.cards(), card(1));
    const StepResult r = g.step(g.cards(), keys({kEsc}));
    EXPECT_EQ(r.code, StepCode::ChangeMode);
    EXPECT_EQ(r.system_sound, 1);
    // The sentinel is intact although a card was selected: leaving before the battle writes no
    // result.
    EXPECT_EQ(g.vars().get(kResult), -9);
    // Nothing but the BATTLE button starts a battle: Left and other keys only move the cursor.
    g.enter(g.cards());
    // Sound 2 goes with a cursor move. Up does nothing on this single row of cards, so it has no
    // sound.
    EXPECT_EQ(g.step(g.cards(), keys({kLeft})).system_sound, 2);
    EXPECT_EQ(g.step(g.cards(), keys({kUp})).system_sound, kNone);
    EXPECT_EQ(g.cards().battle_state(), 0);
}

// ---- Party ----

enum PartyVar : std::uint32_t { kSlot1, kSlot2, kSlot3, kHp, kGold };

// Sets the name and leaves the other fields at their defaults; the party screen looks up the
// variable and fills in the value on entry.
PartyValue named(std::string name) {
    PartyValue v;
    v.name = std::move(name);
    return v;
}

struct PartyRig : GameSystemRig {
    PartyRig() : GameSystemRig({"slot1", "slot2", "slot3", "hp", "gold"}, "printparty", {}) {
        PartyTables& p = content().party;
        // "SLOT1" must find the variable registered as "slot1", which makes the lookup independent
        // of case.
        p.slots = {named("SLOT1"), named("slot2"), named("slot3")};
        // There are two descriptors for three stats. "hp" has kind 1 and is read, "gold" has kind
        // 0 and is skipped, and the unnamed third stat lies beyond the list.
        p.stat_kinds = {1, 0};
        for (int m = 0; m < 3; ++m) {
            PartyValue unnamed;
            unnamed.value = 7;
            p.members.push_back({named("hp"), named("gold"), unnamed});
        }
        // The second info line names an unknown variable, so its index must end up as -1.
        p.info = {named("gold"), named("nosuch")};
        vars().set(kSlot1, 1);
        vars().set(kSlot2, 2);
        vars().set(kSlot3, 3);
        vars().set(kHp, 40);
        vars().set(kGold, 500);
    }
    PrintPartyMode& party() { return screens().print_party; }
};

// Rows start at y = 72 and are 92 apart; the extra 40 aims inside the row, so row 2 is clicked at
// y = 296.
InputSnapshot party_row(std::int32_t r) { return left_click(100, 72 + 92 * r + 40); }

TEST(PartyScreen, ReadsItsVariablesOnceOnEntry) {
    PartyRig g;
    g.enter(g.party());
    const PartyTables& p = g.content().party;
    EXPECT_EQ(p.slots[0].variable, static_cast<std::int32_t>(kSlot1));
    EXPECT_EQ(p.slots[2].value, 3);
    EXPECT_EQ(p.members[1][0].value, 40);
    // A stat whose descriptor is not kind 1 is not read; a stat beyond the descriptors is, but
    // without a name it keeps its value.
    EXPECT_EQ(p.members[1][1].variable, -1);
    EXPECT_EQ(p.members[1][1].value, 0);
    EXPECT_EQ(p.members[1][2].value, 7);
    EXPECT_EQ(p.info[0].value, 500);
    EXPECT_EQ(p.info[1].variable, -1);
    // Changed after the entry, so the old 40 in the table shows that a step does not read the
    // variable again.
    g.vars().set(kHp, 41);
    g.step(g.party());
    EXPECT_EQ(p.members[1][0].value, 40);
}

TEST(PartyScreen, PickAndSwap) {
    PartyRig g;
    g.enter(g.party());
    // The first pick is remembered and the second one swaps. Esc with a pick pending drops the
    // pick and stays, while the right click at the end finds no pick and leaves. The rows depend
    // on one another, as each starts from the cursor and pick the previous one left.
    run_steps(g, g.party(), {
        {"pick slot 1", party_row(0), kStay, 2, {}},
        {"then slot 3 swaps", party_row(2), kStay, 0, {{kSlot1, 3}, {kSlot3, 1}, {kSlot2, 2}}},
        {"Down from the last row wraps to the first", keys({kDown}), kStay, 2, {}},
        {"Enter picks it", keys({kEnter}), kStay, 2, {}},
        {"Enter on the same slot drops the pick", keys({kEnter}), kStay, 1, {{kSlot1, 3}}},
        {"pick again", keys({kEnter}), kStay, 2, {}},
        {"Esc drops the pick", keys({kEsc}), kStay, 1, {}},
        {"Up from the first row wraps to the last", keys({kUp}), kStay, 2, {}},
        {"nothing", {}, kStay, kNone, {}},
        {"right click leaves", right_click(), StepCode::ChangeMode, 1, {}},
    });
    EXPECT_EQ(g.party().cursor(), 2u);
}

TEST(PartyScreen, SwapNeedsTwoDifferentSlots) {
    PartyRig g;
    // A fourth member adds a row without a slot.
    g.content().party.members.push_back({named("hp")});
    // Renamed before enter, because names are resolved to variables there.
    g.content().party.slots[1].name = "nosuch";
    g.enter(g.party());
    ASSERT_EQ(g.party().row_count(g.content()), 4u);
    ModeContext c = g.rig.ctx();
    // Swapping a slot with itself is refused, and so is row index 3, which has a member but no
    // slot.
    EXPECT_FALSE(g.party().swap(0, 0, c));
    EXPECT_FALSE(g.party().swap(0, 3, c));
    // Slot 2's variable is unknown: it swaps on screen only.
    g.vars().set(kSlot2, 2);
    g.content().party.slots[1].value = 9;
    // Slot 1 holds 1 and slot 2 shows 9. After the swap slot 2 shows 1 and slot 1's variable gets
    // 9, while kSlot2 keeps its 2 because nothing is bound to it.
    EXPECT_TRUE(g.party().swap(0, 1, c));
    EXPECT_EQ(g.content().party.slots[1].value, 1);
    EXPECT_EQ(g.vars().get(kSlot1), 9);
    EXPECT_EQ(g.vars().get(kSlot2), 2);
    // Picking the row without a slot and then slot 1 makes swap refuse, which gives sound 1 rather
    // than the 0 of a completed swap.
    g.step(g.party(), party_row(3));
    EXPECT_EQ(g.step(g.party(), party_row(0)).system_sound, 1);
}

// With no rows there is no cursor to move and nothing to pick, so these inputs must pass silently
// instead of indexing an empty table.
TEST(PartyScreen, EmptyTablesReactOnlyToLeaving) {
    GameSystemRig g({}, "printparty", {});
    PrintPartyMode& party = g.screens().print_party;
    party.set_called_from_script(true);
    g.enter(party);
    run_steps(g, party, {
        {"Enter", keys({kEnter}), kStay, kNone, {}},
        {"Down", keys({kDown}), kStay, kNone, {}},
        {"a click", party_row(0), kStay, kNone, {}},
        {"Esc resumes the script", keys({kEsc}), StepCode::ResumeScript, 1, {}},
    });
}

// ---- Every screen's fades and its way back to the script ----

TEST(GameSystemScreens, FadesHoldTheExitAndTheScriptResumes) {
    struct Case {
        const char* settings_name;
        // A plain function pointer is enough because the lambdas capture nothing. Returning the
        // Mode base lets one loop drive screens of different types.
        Mode* (*screen)(GameSystemModes&);
    };
    const Case cases[] = {
        {"printstatus", [](GameSystemModes& m) -> Mode* { return &m.print_status; }},
        {"printparty", [](GameSystemModes& m) -> Mode* { return &m.print_party; }},
        {"cardsystem", [](GameSystemModes& m) -> Mode* { return &m.card_system; }},
        {"printitem", [](GameSystemModes& m) -> Mode* { return &m.print_item; }},
        {"shop", [](GameSystemModes& m) -> Mode* { return &m.shop; }},
    };
    for (const Case& c : cases) {
        GameSystemRig g({}, c.settings_name, {{"fadeInTime", "2"}, {"fadeOutTime", "2"}});
        Mode& screen = *c.screen(g.screens());
        screen.set_called_from_script(true);
        g.enter(screen);
        // The fade-in swallows input.
        for (int i = 0; i < 2; ++i) {
            // Esc is used on purpose: it would leave at once if the fade-in let it through.
            const StepResult r = g.step(screen, keys({kEsc}));
            EXPECT_EQ(r.code, kStay) << c.settings_name;
            EXPECT_EQ(r.system_sound, kNone) << c.settings_name;
        }
        // The exit is accepted here with its sound, but the code stays Stay until the fade-out of
        // 2 has run: one more Stay, then ResumeScript.
        const StepResult asked = g.step(screen, keys({kEsc}));
        EXPECT_EQ(asked.code, kStay) << c.settings_name;
        EXPECT_EQ(asked.system_sound, 1) << c.settings_name;
        EXPECT_EQ(g.step(screen).code, kStay) << c.settings_name;
        EXPECT_EQ(g.step(screen).code, StepCode::ResumeScript) << c.settings_name;
    }
}

}  // namespace
}  // namespace corvale
