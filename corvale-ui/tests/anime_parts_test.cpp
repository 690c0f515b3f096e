/*
 * Checks how AnimeState turns counted frames into a pattern, the pattern after it, a fade
 * percentage and an end-of-cycle report, then how AnimeParts reads the settings that start it.
 * `run` steps a new state one frame at a time so that whole sequences can be compared; other tests
 * step by larger, zero or negative amounts.
 */
#include "corvale/ui/anime_parts.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "corvale/archive/namelist.hpp"

namespace corvale {
namespace {

struct Frame {
    std::int32_t current, next;
    bool ended;
};

// Steps a fresh state one frame at a time and records what each call reports.
std::vector<Frame> run(std::int32_t type, std::int32_t patterns, std::int32_t speed, int frames) {
    AnimeState state = AnimeState::make(type, patterns, speed);
    std::vector<Frame> out;
    for (int i = 0; i < frames; ++i) {
        const bool ended = state.advance(1);
        out.push_back({state.current, state.next, ended});
    }
    return out;
}

std::vector<std::int32_t> currents(const std::vector<Frame>& frames) {
    std::vector<std::int32_t> out;
    for (const Frame& f : frames) out.push_back(f.current);
    return out;
}

TEST(AnimeState, FreshState) {
    const AnimeState fresh;
    EXPECT_EQ(fresh.type, 1);
    EXPECT_EQ(fresh.patterns, 1);
    EXPECT_EQ(fresh.speed, 1);
    EXPECT_EQ(fresh.percent, 100);
    AnimeState a;
    // One pattern of one frame is a cycle of length 1, so a step of 1 or 57 ends it, while a step
    // of 0 ends nothing.
    EXPECT_FALSE(a.advance(0));
    EXPECT_TRUE(a.advance(1));
    EXPECT_EQ(a.current, 0);
    EXPECT_TRUE(a.advance(57));
    EXPECT_EQ(a.current, 0);
}

TEST(AnimeState, PatternSequencesOfEachType) {
    struct Case {
        const char* what;
        std::int32_t type, patterns, speed;
        std::vector<std::int32_t> currents;  // after each of the first frames
    };
    // With speed 2 a pattern is held for two counts: counts 1, 2, 3, 4, 5, 0 divided by 2 give 0,
    // 1, 1, 2, 2, 0. Back and forth over 3 patterns takes 4 counts, because neither end pattern is
    // repeated: 1, 2, 1, 0.
    const Case cases[] = {
        {"loop, speed 2", 1, 3, 2, {0, 1, 1, 2, 2, 0, 0, 1}},
        {"type 0 loops like 1", 0, 3, 1, {1, 2, 0, 1, 2, 0}},
        {"once", 2, 3, 2, {0, 1, 1, 2, 2, 2, 2, 2}},
        {"back and forth", 3, 3, 1, {1, 2, 1, 0, 1, 2, 1, 0}},
        {"back and forth once", 4, 3, 1, {1, 2, 1, 0, 0, 0}},
        {"unknown type loops", 42, 2, 1, {1, 0, 1, 0}},
        {"zero patterns and speed count as 1", 1, 0, 0, {0, 0, 0}},
        {"two patterns back and forth", 3, 2, 1, {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        // The expected list also sets how many frames are run.
        const auto frames = run(c.type, c.patterns, c.speed, static_cast<int>(c.currents.size()));
        EXPECT_EQ(currents(frames), c.currents) << c.what;
    }
}

TEST(AnimeState, EndOfCycleReports) {
    // Type 1, 3 patterns, speed 2: the sixth frame wraps count from 5 to 0.
    const auto loop = run(1, 3, 2, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(loop[i].ended, i == 5) << i;
    // Type 4 ends once count reaches 4 and keeps reporting it.
    const auto once = run(4, 3, 1, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(once[i].ended, i >= 3) << i;
    // Type 2 stops counting at 6 with current and next on the last pattern.
    AnimeState stop = AnimeState::make(2, 3, 2);
    stop.advance(100);
    EXPECT_EQ(stop.count, 6);
    EXPECT_EQ(stop.current, 2);
    EXPECT_EQ(stop.next, 2);
}

TEST(AnimeState, NextPatternFolds) {
    AnimeState s = AnimeState::make(3, 3, 1);
    // Count 2 of the 4-count cycle is the turning point, so the next pattern is 1 and not a wrap
    // to 0.
    s.advance(2);
    EXPECT_EQ(s.current, 2);
    EXPECT_EQ(s.next, 1);
    s.advance(1);
    EXPECT_EQ(s.current, 1);
    EXPECT_EQ(s.next, 0);
    AnimeState loop = AnimeState::make(1, 3, 1);
    loop.advance(2);
    EXPECT_EQ(loop.next, 0);  // wraps to the first pattern
}

TEST(AnimeState, CrossFadePercent) {
    // At speed 4 each frame takes a quarter off: counts 1, 2 and 3 give 75, 50 and 25, and count 4
    // begins the second pattern at 100 again.
    AnimeState s = AnimeState::make(5, 2, 4);
    std::vector<std::int32_t> percents{s.percent};
    for (int i = 0; i < 5; ++i) {
        s.advance(1);
        percents.push_back(s.percent);
    }
    EXPECT_EQ(percents, (std::vector<std::int32_t>{100, 75, 50, 25, 100, 75}));
    AnimeState plain = AnimeState::make(1, 2, 4);
    plain.advance(1);
    EXPECT_EQ(plain.percent, 100);
}

TEST(AnimeState, HugeSettingsDoNotOverflow) {
    // A back-and-forth cycle is 2 * (patterns - 1) * speed frames, just under 2^63 here, so its
    // length does not fit in 32 bits.
    AnimeState s = AnimeState::make(3, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max());
    // One pattern lasts speed frames: INT32_MAX frames reach exactly the second pattern.
    EXPECT_FALSE(s.advance(std::numeric_limits<std::int32_t>::max()));
    EXPECT_EQ(s.current, 1);
    AnimeState back = AnimeState::make(1, 3, 1);
    // In C++ -1 % 3 is -1, so a backward step needs the remainder brought into 0 to 2.
    back.advance(-1);  // loops backwards onto the last pattern
    EXPECT_EQ(back.current, 2);
    AnimeState once = AnimeState::make(2, 3, 1);
    // A type that plays once does not wrap: stepping back from the start stays at count 0.
    once.advance(-5);
    EXPECT_EQ(once.count, 0);
    EXPECT_EQ(once.current, 0);
}

TEST(AnimeParts, DefaultsWhenNothingIsSet) {
    const KeyValueList none;
    const AnimeParts parts = AnimeParts::from_config(none, "face1");
    EXPECT_EQ(parts.picture_name, "ta_anime");
    EXPECT_FALSE(parts.variable_name.has_value());
    EXPECT_EQ(parts.print_x, 0);
    EXPECT_EQ(parts.print_y, 0);
    EXPECT_EQ(parts.size_x, 16);
    EXPECT_EQ(parts.size_y, 16);
    EXPECT_EQ(parts.anime.type, 1);
    EXPECT_EQ(parts.anime.patterns, 1);
    EXPECT_EQ(parts.anime.speed, 1);
    EXPECT_EQ(parts.user_flag, 1);
    EXPECT_EQ(parts.user_index, -1);
}

TEST(AnimeParts, ReadsPrefixedKeysIgnoringCase) {
    KeyValueList settings;
    // Key case must not matter, and face2PrintX must not leak into face1. SizeX 0 and Pattern -2
    // rise to 1, but type 7 and the negative PrintY are kept as given.
    settings.pairs = {
        {"FILENAMEface1", "kao01"}, {"face1varname", "heroMood"}, {"face1PrintX", "12"}, {"face1PrintY", "-4"},
        {"face1SizeX", "0"},        {"face1SizeY", "48"},         {"face1Type", "7"},    {"face1Pattern", "-2"},
        {"face1Speed", "3"},        {"face2PrintX", "99"},
    };
    const AnimeParts parts = AnimeParts::from_config(settings, "face1");
    EXPECT_EQ(parts.picture_name, "kao01");
    EXPECT_EQ(parts.variable_name, "heroMood");
    EXPECT_EQ(parts.print_x, 12);
    EXPECT_EQ(parts.print_y, -4);
    EXPECT_EQ(parts.size_x, 1);
    EXPECT_EQ(parts.size_y, 48);
    EXPECT_EQ(parts.anime.type, 7);
    EXPECT_EQ(parts.anime.patterns, 1);
    EXPECT_EQ(parts.anime.speed, 3);
    EXPECT_EQ(parts.anime.count, 0);
    EXPECT_EQ(parts.anime.percent, 100);

    // An empty value is still a value: it replaces the default picture name and fills the
    // optional, which stays unset when the key is missing.
    KeyValueList empty_name;
    empty_name.pairs = {{"filenamex", ""}, {"xVarName", ""}};
    const AnimeParts blank = AnimeParts::from_config(empty_name, "x");
    EXPECT_EQ(blank.picture_name, "");
    EXPECT_EQ(blank.variable_name, "");
}

}  // namespace
}  // namespace corvale
