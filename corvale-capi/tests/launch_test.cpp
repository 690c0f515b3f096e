// Reading the launch JSON and the option value texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "launch.hpp"

namespace corvale::capi {
namespace {

// Checks how launch JSON and option texts turn into typed settings. read_launch_json takes the
// whole text; what it cannot use leaves a default, which is 0 for the screen size and seed, 50 for
// the frame time and an empty optional for the other settings. read_volume_text and read_flag_text
// read single option texts. Each table lists an input beside its result, and the input is printed
// when a row fails.
TEST(LaunchJsonTest, ScreenFrameTimeAndSeed) {
    struct Case {
        const char* json;
        std::int32_t width, height, frame_ms;
        std::uint64_t seed;
    };
    // Fractions round to the nearest whole number with halves going away from zero, so 2.5 gives 3
    // and -2.5 gives -3. Text may have blanks and a plus sign around its number, but "12abc" is
    // refused whole. Large values keep their low 32 bits: 4294967296 is 2^32 and leaves 0, while
    // the 20-digit text saturates at the largest 64-bit value, whose low bits are all ones and
    // read as -1.
    const Case cases[] = {
        {R"({"width":"1280","height":720.4})", 1280, 720, 50, 0},
        {R"({"width":-5,"height":" +600 "})", -5, 600, 50, 0},
        {R"({"width":"12abc","height":true})", 0, 0, 50, 0},
        {R"({"width":2.5,"height":-2.5})", 3, -3, 50, 0},
        {R"({"width":4294967296})", 0, 0, 50, 0},  // low 32 bits
        {R"({"width":"99999999999999999999"})", -1, 0, 50, 0},  // saturates, low 32 bits
        {R"({"target_frame_ms":0})", 0, 0, 50, 0},
        {R"({"target_frame_ms":-16})", 0, 0, 50, 0},
        {R"({"target_frame_ms":"abc"})", 0, 0, 50, 0},
        {R"({"target_frame_ms":16.6})", 0, 0, 17, 0},
        {R"({"target_frame_ms":"1e1"})", 0, 0, 10, 0},
        {R"({"seed":42})", 0, 0, 50, 42},
        {R"({"seed":-42})", 0, 0, 50, 0},
        {R"({"seed":42.0})", 0, 0, 50, 0},
        {R"({"seed":"42"})", 0, 0, 50, 0},
        {R"({"seed":18446744073709551615})", 0, 0, 50, 18446744073709551615ull},
        {R"([1,2])", 0, 0, 50, 0},
        {"not json", 0, 0, 50, 0},
        {"", 0, 0, 50, 0},
        {"{\"width\":\"\xff\"}", 0, 0, 50, 0},
    };
    for (const Case& c : cases) {
        const LaunchOptions o = read_launch_json(c.json);
        EXPECT_EQ(o.width, c.width) << c.json;
        EXPECT_EQ(o.height, c.height) << c.json;
        // A frame time has to be positive: 0, -16 and "abc" all give 50, while 16.6 rounds to 17.
        EXPECT_EQ(o.target_frame_ms, c.frame_ms) << c.json;
        // A seed is taken from a non-negative JSON integer, up to the full 64 bits. 42.0 and "42"
        // leave it at 0.
        EXPECT_EQ(o.seed, c.seed) << c.json;
    }
    // A null pointer is accepted and gives the defaults.
    EXPECT_EQ(read_launch_json(nullptr).target_frame_ms, 50);
}

TEST(LaunchJsonTest, VolumesFlagsAndAliases) {
    struct Case {
        const char* json;
        std::optional<std::int32_t> bgm, skip, mouse;
    };
    // A JSON 0.5 is a fraction and gives 50, but both 1 and 1.0 mean 1. In text the decimal point
    // counts, so "1.0" gives 100. Results are held to 0..100.
    const Case cases[] = {
        {R"({"bgm_volume":0.5})", 50, {}, {}},
        {R"({"bgm_volume":1})", 1, {}, {}},
        {R"({"bgm_volume":1.0})", 1, {}, {}},
        {R"({"bgm_volume":"1.0"})", 100, {}, {}},
        {R"({"bgm_volume":"0.5"})", 50, {}, {}},
        {R"({"bgm_volume":150})", 100, {}, {}},
        {R"({"bgm_volume":-3})", 0, {}, {}},
        {R"({"bgm_volume":"loud"})", {}, {}, {}},
        {R"({"music_volume":30})", 30, {}, {}},
        {R"({"bgm_volume":"x","music_volume":30})", {}, {}, {}},  // the first name wins even unread
        {R"({"skip_unread":true})", {}, 1, {}},
        {R"({"skip_unseen":" NO "})", {}, 0, {}},
        {R"({"skip_unread":1.5})", {}, {}, {}},
        {R"({"mouse_mode":"Off"})", {}, {}, -1},
        {R"({"mouse_mode":2})", {}, {}, 1},
        {R"({"mouse_mode":0.0})", {}, {}, {}},
        {R"({"virtual_mouse":"yes"})", {}, {}, 1},
        {R"({"mouse_mode":18446744073709551615})", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const LaunchOptions o = read_launch_json(c.json);
        // An empty optional differs from 0, so a setting that was not read cannot pass for a
        // volume of 0 or a flag that is off.
        EXPECT_EQ(o.bgm_volume, c.bgm) << c.json;
        EXPECT_EQ(o.skip_unread, c.skip) << c.json;
        // Off is stored as -1 and on as 1, whatever the positive number was; 2 gives 1. A
        // fractional number or one too large leaves the mode unset.
        EXPECT_EQ(o.mouse_mode, c.mouse) << c.json;
    }
}

TEST(LaunchJsonTest, FontTexts) {
    // The key font_path fills translation_font_path; custom_font_path has a key of its own.
    LaunchOptions o = read_launch_json(
        R"({"font_path":" /f.ttf ","custom_font_path":"  /c.otf ","custom_font_policy":"   ","translation_fonts_dir":""})");
    EXPECT_EQ(o.translation_font_path, " /f.ttf ") << "untrimmed";
    EXPECT_EQ(o.custom_font_path, "/c.otf") << "trimmed";
    EXPECT_FALSE(o.custom_font_policy) << "blank counts as absent";
    EXPECT_FALSE(o.translation_fonts_dir) << "empty counts as absent";
}

TEST(OptionTextTest, VolumeText) {
    // A decimal point marks a fraction only up to 1: "0.5" gives 50 and "1.0" gives 100, but
    // "50.0" stays 50. 0.004 scales to 0.4 and rounds to 0, while 0.005 scales to 0.5 and rounds
    // to 1. The bytes E3 80 80 are an ideographic space, trimmed like a blank. Infinity is
    // refused, but an overlong number is capped at 100.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"50", 50},  {"0.5", 50},  {"50.0", 50},   {"1.0", 100}, {"1", 1},   {"250", 100},
        {"-3", 0},   {"abc", {}},  {"  80\xE3\x80\x80", 80},     {"+", {}},  {"", {}},
        {"inf", {}}, {"0.004", 0}, {"0.005", 1},   {"1e1", 10},  {"99999999999999999999", 100},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(read_volume_text(text), expected) << text;
}

TEST(OptionTextTest, FlagText) {
    // Case and outer blanks do not matter. Unknown text such as "2" gives no value rather than
    // false, so a caller can tell the two apart.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"1", true}, {"TRUE", true}, {" yes ", true}, {"On", true}, {"0", false},
        {"false", false}, {"No", false}, {"off", false}, {"2", {}}, {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(read_flag_text(text), expected) << text;
}

}  // namespace
}  // namespace corvale::capi
