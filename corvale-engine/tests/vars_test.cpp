/*
 * Exercises a store of numbered integer variables, some of which become live system values once
 * their names are bound. Names go in first, through load_names or register_name; get then returns
 * the stored number, while read_system answers from a SystemSnapshot for a bound variable and
 * otherwise gives the stored value. The script's own date lives in two such variables, year and
 * date, which the week and holiday reads consult and adjust_date corrects in place. The free
 * functions for dates, clock time and mode numbers are also tested alone.
 */
#include "corvale/engine/vars.hpp"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Builds the list load_names takes, where the index is the variable number. The list grows to fit
// and gaps stay empty strings: {17, "RND"} gives 18 entries with 0 to 16 empty. The pairs may come
// in any order.
std::vector<std::string> names_with(std::initializer_list<std::pair<std::uint32_t, std::string>> at) {
    std::vector<std::string> names;
    for (const auto& [number, name] : at) {
        if (names.size() <= number) names.resize(number + 1);
        names[number] = name;
    }
    return names;
}

TEST(Vars, PlainReadsWritesAndTheLiteralRule) {
    Vars vars(2224);
    EXPECT_EQ(vars.values().size(), 2224u);
    // A smaller request is raised to 1024 variables.
    EXPECT_EQ(Vars(10).values().size(), 1024u);
    vars.set(5, 77);
    vars.set(2224, 9);  // outside: dropped
    SystemSnapshot snapshot;
    struct Case {
        std::uint32_t number;
        std::int32_t value;
    };
    // Bit 15 marks a literal: the low 15 bits are the value itself, so 0x8005 reads 5 and 0xFFFF
    // reads 32767. Without that bit the number is an index, and 0x0900 (2304) lies past the last
    // variable, 2223, and reads 0. With no names bound, both readers must agree.
    for (const Case c : {Case{5, 77}, Case{0x8005, 5}, Case{0x0900, 0}, Case{0x8000, 0},
                         Case{0xFFFF, 32767}, Case{2223, 0}}) {
        EXPECT_EQ(vars.get(c.number), c.value) << c.number;
        EXPECT_EQ(vars.read_system(c.number, snapshot), c.value) << c.number;
    }
}

TEST(Vars, NamesAreCaseInsensitiveAndLaterDuplicatesWin) {
    Vars vars(2224);
    // Numbers 2 and 3 differ only in case, so they compete for one lookup key. The later number
    // wins the lookup, yet names() still lists both.
    vars.load_names(std::vector<std::string>{"Flag_A", "", "hp", "HP"});
    EXPECT_EQ(vars.number_by_name("flag_a"), std::optional<std::uint32_t>(0));
    EXPECT_EQ(vars.number_by_name("FLAG_A"), std::optional<std::uint32_t>(0));
    EXPECT_EQ(vars.number_by_name("hp"), std::optional<std::uint32_t>(3));
    EXPECT_EQ(vars.number_by_name("mp"), std::nullopt);
    EXPECT_EQ(vars.names()[0], "Flag_A");  // kept as spelled
    EXPECT_EQ(vars.names()[2], "hp");

    vars.register_name(10, "rnd");
    // Loading a new list replaces the name lookup completely, but the binding of a system variable
    // made earlier outlives it.
    vars.load_names(std::vector<std::string>{"x"});
    EXPECT_EQ(vars.number_by_name("hp"), std::nullopt);
    EXPECT_EQ(vars.binding(SystemVar::Rnd), std::optional<std::uint32_t>(10));  // bindings stay
}

TEST(Vars, RandomVariableDrawsFromTheEngineState) {
    Vars vars(2224);
    vars.load_names(names_with({{17, "RND"}}));
    vars.set(17, 4242);
    std::uint64_t state = 0;
    SystemSnapshot snapshot;
    // The snapshot points at the caller's state, so each draw moves that state on.
    snapshot.random_state = &state;
    EXPECT_EQ(vars.read_system(17, snapshot), 1033);  // first SplitMix64 output from 0
    // Copying the state after the first draw predicts the second. Equal values and equal end
    // states together show that a read uses next_random and advances the state exactly once.
    std::uint64_t replay = state;
    const std::int32_t expected = vars::next_random(replay);
    const std::int32_t second = vars.read_system(17, snapshot);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(state, replay);
    for (int i = 0; i < 100; ++i) {
        const std::int32_t v = vars.read_system(17, snapshot);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 10000);
    }
    EXPECT_EQ(vars.get(17), 4242);  // the stored value is untouched
}

TEST(Vars, LiveSystemVariables) {
    Vars vars(2224);
    vars.load_names(names_with({{1, "systemyear"}, {2, "systemweek"}, {3, "systemmillisecond"},
                                {4, "mousex"}, {5, "mousey"}, {6, "trig1"}, {7, "trig2"},
                                {8, "trig3"}, {9, "click1"}, {10, "click2"}, {11, "click3"},
                                {12, "wheel"}, {13, "mode"}, {14, "direct3d"}, {15, "pixelshader"},
                                {16, "cgpercent"}, {17, "scenepercent"}, {18, "listenbgmmode"},
                                {19, "listenbgmnumber"}, {20, "systemsecond"}}));
    // A marker that no expected result equals, so a read that fell through to the stored value
    // would show.
    for (std::uint32_t n = 1; n <= 20; ++n) vars.set(n, 5555);
    SystemSnapshot s;
    s.now = vars::date_time_from_unix(951831907);
    InputSnapshot input;
    input.pointer_x = 320;
    input.pointer_y = -4;
    // Buttons are bits, lowest first: held buttons 1 and 3 make trig1 and trig3 read 1, and the
    // newly pressed button 2 makes only click2 read 1.
    input.buttons_down = 0b101;
    input.buttons_pressed = 0b010;
    input.wheel = -3;
    s.input = &input;
    // Mode 46 reports its argument, hence 73 for the mode variable.
    s.mode = 46;
    s.mode_argument = 73;
    s.cg_percent = 12;
    s.scene_percent = 34;
    s.listen_bgm_mode = 2;
    s.listen_bgm_number = 9;
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected{
        {1, 2000}, {2, 2}, {3, 0}, {4, 320}, {5, -4}, {6, 1}, {7, 0}, {8, 1}, {9, 0}, {10, 1},
        {11, 0}, {12, -3}, {13, 73}, {14, 2}, {15, 0}, {16, 12}, {17, 34}, {18, 2}, {19, 9}, {20, 7},
    };
    for (const auto& [number, value] : expected) EXPECT_EQ(vars.read_system(number, s), value) << number;

    s.input = nullptr;  // no input this run: pointer, buttons and wheel read 0
    for (std::uint32_t n = 4; n <= 12; ++n) EXPECT_EQ(vars.read_system(n, s), 0) << n;
}

TEST(Vars, ModeNumberMap) {
    // Triples of mode, argument and external number, taken at the ends of each run. The offset is
    // 1 up to mode 17, 2 for 18 to 25, 3 for 26 to 33 and 4 for 34 to 45, so 19, 28 and 37 are
    // skipped. Mode 46 passes its argument through, and modes out of range give 1.
    const std::vector<std::array<std::int32_t, 3>> cases{
        {0, 0, 1}, {1, 0, 2}, {17, 0, 18}, {18, 0, 20}, {19, 0, 21}, {25, 0, 27}, {26, 0, 29},
        {33, 0, 36}, {34, 0, 38}, {45, 0, 49}, {46, 73, 73}, {47, 0, 1}, {-1, 0, 1},
    };
    for (const auto& [mode, argument, external] : cases) {
        EXPECT_EQ(vars::mode_external_number(mode, argument), external) << mode;
    }
}

TEST(Vars, ScriptDateWeekAndHoliday) {
    Vars unbound(2224);
    unbound.load_names(names_with({{30, "week"}, {31, "holiday"}}));
    SystemSnapshot s;
    EXPECT_EQ(unbound.read_system(30, s), 6);  // 1 January 2000: Saturday
    EXPECT_EQ(unbound.read_system(31, s), 1);

    Vars vars(2224);
    vars.load_names(names_with({{30, "week"}, {31, "holiday"}, {40, "year"}, {41, "date"}}));
    struct Case {
        std::int32_t year;
        // A date is month * 100 + day, so 229 is 29 February. Weekdays count from 0 for Sunday.
        std::int32_t date;
        std::int32_t week;
        // A flag that the weekday alone cannot give: 23 November 2023 and 29 February 2024 are
        // both Thursdays, but only the first reads 1.
        std::int32_t holiday;
    };
    const std::vector<Case> cases{
        {2024, 229, 4, 0},   // Thursday
        {2023, 1123, 4, 1},  // a Thursday holiday
        {2024, 1123, 6, 1},
        {2025, 211, 2, 1},
        {2025, 212, 3, 0},
        {0, 101, 6, 1},      // year below 1 reads as 2000
        {2024, 1301, 0, 1},  // month clamped to December for the week: a Sunday
    };
    for (const auto& c : cases) {
        vars.set(40, c.year);
        vars.set(41, c.date);
        EXPECT_EQ(vars.read_system(30, s), c.week) << c.year << "/" << c.date;
        EXPECT_EQ(vars.read_system(31, s), c.holiday) << c.year << "/" << c.date;
    }
}

TEST(Vars, AdjustDate) {
    struct Case {
        std::int32_t year;
        std::int32_t date;
        std::int32_t new_year;
        std::int32_t new_date;
    };
    // The month is carried before the day. 1332 is month 13, day 32: January 2024, then 1
    // February, stored as 201. Date 0 is month 0, day 0: December 1999, then one day before its
    // first, 30 November.
    const std::vector<Case> cases{
        {2023, 1332, 2024, 201},
        {2000, 0, 1999, 1130},
        {2024, 230, 2024, 301},
        {2023, 230, 2023, 302},
        {2024, 1231, 2024, 1231},
    };
    for (const auto& c : cases) {
        Vars vars(2224);
        vars.load_names(names_with({{40, "year"}, {41, "date"}}));
        vars.set(40, c.year);
        vars.set(41, c.date);
        vars.adjust_date();
        EXPECT_EQ(vars.get(40), c.new_year) << c.date;
        EXPECT_EQ(vars.get(41), c.new_date) << c.date;
    }

    Vars no_date(2224);
    no_date.load_names(names_with({{40, "year"}}));
    no_date.set(40, 2023);
    no_date.adjust_date();
    EXPECT_EQ(no_date.get(40), 2023);

    // A binding outside the value array stores nothing.
    Vars outside(1024);
    outside.register_name(41, "date");
    outside.register_name(5000, "year");
    outside.set(41, 1332);
    // Variable 5000 has no slot among 1024, so the year cannot be stored. The date then keeps 1332
    // instead of turning into 201 with its year carry lost.
    outside.adjust_date();
    EXPECT_EQ(outside.get(41), 1332);
}

TEST(Vars, NormalizeDate) {
    using vars::Date;
    struct Case {
        Date in;
        Date out;
    };
    // Month 0 is December of the year before, so -11 is January 1999 and -12 is December 1998.
    // 146097 days make 400 Gregorian years: three such spans lead from 2000 to 3200, two backwards
    // to 1200.
    const std::vector<Case> cases{
        {{2023, 13, 32}, {2024, 2, 1}},  {{2000, 0, 0}, {1999, 11, 30}},
        {{2000, 1, 32}, {2000, 2, 1}},   {{2023, 2, 30}, {2023, 3, 2}},
        {{2000, 25, 1}, {2002, 1, 1}},   {{2000, -11, 1}, {1999, 1, 1}},
        {{2000, -12, 1}, {1998, 12, 1}}, {{2000, 3, -365}, {1999, 3, 1}},
        {{2000, 1, 146097 * 3 + 1}, {3200, 1, 1}},
        {{2000, 1, -146097 * 2 + 1}, {1200, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vars::normalize_date(c.in.year, c.in.month, c.in.day), c.out)
            << c.in.year << "-" << c.in.month << "-" << c.in.day;
    }
    // Extreme inputs finish quickly.
    const Date far = vars::normalize_date(2000, 1, 2147483647);
    EXPECT_GE(far.day, 1);
    EXPECT_LE(far.day, 31);
}

TEST(Vars, DateTimeFromTheClock) {
    const DateTime epoch = vars::date_time_from_unix(0);
    EXPECT_EQ(epoch.year, 1970);
    EXPECT_EQ(epoch.week, 4);
    // Times before the epoch are clamped to it. Counting back 100 seconds would give 1969 and
    // second 20.
    const DateTime before = vars::date_time_from_unix(-100);
    EXPECT_EQ(before.year, 1970);
    EXPECT_EQ(before.second, 0);
    const DateTime t = vars::date_time_from_unix(951831907);  // 2000-02-29 13:45:07 UTC
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.week, 2);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 7);
    EXPECT_EQ(t.millisecond, 0);
}

}  // namespace
}  // namespace corvale
