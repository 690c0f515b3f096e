// The title's menu step by step: the default and configured menus, keys and pointer, the fades,
// the idle return to the logos and the address button.

#include <gtest/gtest.h>

#include "corvale/fixtures/picture_writer.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::ScreenRig;

// Codes as keys() takes them; one call to step() with such a list is one frame of input.
constexpr std::uint8_t kEnter = 13, kUp = 30, kDown = 31;

// Builds the engine in the constructor, after the settings are written. An empty list writes no
// settings file at all, which is how a test gets the default menu. Pictures may still be added
// after construction, as long as that happens before enter().
struct TitleRig : ScreenRig {
    explicit TitleRig(fixtures::SettingsPairs settings = {}) {
        if (!settings.empty()) game.settings("init/title.xtx", settings);
        build();
    }
    TitleMode& title() { return core().title; }
    void enter() {
        ModeContext c = ctx();
        title().enter(c);
    }
    // Advances the title by exactly one frame with a fresh context, so the tests measure fades and
    // idle time by counting calls. Without an argument the frame carries no keys and no pointer
    // action.
    StepResult step(InputSnapshot input = {}) {
        ModeContext c = ctx(std::move(input));
        return title().step(c);
    }
    // Flattens the menu to its kinds in button order, so one comparison checks both which buttons
    // exist and where each stands.
    std::vector<std::uint8_t> kinds() {
        std::vector<std::uint8_t> out;
        for (const auto& b : title().buttons()) out.push_back(b.kind);
        return out;
    }
};

TEST(TitleScreen, WithoutSettingsSixPlainBoxesAndEnterStartsANewGame) {
    TitleRig r;
    r.enter();
    ASSERT_EQ(r.title().buttons().size(), 6u);
    // Position and kind differ: the sixth button has kind 6, because kind 5, the address button,
    // is missing from the default menu.
    EXPECT_EQ(r.kinds(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(r.title().buttons()[5].y, 480);
    EXPECT_EQ(r.title().cursor(), 0u);
    // No fade-out is configured, so the decision comes back in the same step as the key, together
    // with its sound 0.
    const StepResult result = r.step(keys({kEnter}));
    EXPECT_EQ(result.code, StepCode::Restart);
    EXPECT_EQ(result.system_sound, 0);
}

TEST(TitleScreen, ButtonResults) {
    struct Case {
        std::uint8_t kind;
        StepCode code;
        std::int32_t mode;
    };
    const Case cases[] = {
        {TitleMode::kLoadGame, StepCode::ChangeMode, mode_numbers::kLoad},
        {TitleMode::kExtras, StepCode::ChangeMode, mode_numbers::kExtras},
        {TitleMode::kConfigure, StepCode::ChangeMode, mode_numbers::kConfig},
        {TitleMode::kQuit, StepCode::Quit, 0},
    };
    TitleRig r;
    r.enter();
    // Asking button_result directly keeps cursor, pointer and fades out of the check; only the
    // mapping from kind to result is under test.
    for (const Case& c : cases) {
        ModeContext ctx = r.ctx();
        const StepResult result = r.title().button_result(c.kind, ctx);
        EXPECT_EQ(result.code, c.code) << int{c.kind};
        EXPECT_EQ(result.target.mode, c.mode) << int{c.kind};
        EXPECT_EQ(result.system_sound, 0);
    }
    // The slot is written through the returned reference after enter(), so continuing has to read
    // it at decision time and not keep a copy from entry.
    r.system().last_saved_slot() = 7;
    ModeContext ctx = r.ctx();
    const StepResult resume = r.title().button_result(TitleMode::kContinue, ctx);
    EXPECT_EQ(resume.code, StepCode::Load);
    EXPECT_EQ(resume.slot, 7u);
}

TEST(TitleScreen, KeysWrapOverEveryButtonAndThePointerHighlights) {
    // Three boxes: the first covers 50 x 20 at the origin, the second starts at x 900 on a screen
    // 800 wide, and the third starts at (0, 100) with no size given, so its size comes from the
    // defaults.
    TitleRig r({{"menu1Button1PrintX", "0"}, {"menu1Button1PrintY", "0"}, {"menu1Button1SizeX", "50"},
                {"menu1Button1SizeY", "20"}, {"menu1Button2PrintX", "900"}, {"menu1Button2PrintY", "0"},
                {"menu1Button3PrintX", "0"}, {"menu1Button3PrintY", "100"}});
    r.enter();
    ASSERT_EQ(r.title().buttons().size(), 3u);
    EXPECT_FALSE(r.title().buttons()[1].enabled) << "entirely off the screen";
    EXPECT_EQ(r.step(keys({kDown})).system_sound, 2);
    EXPECT_EQ(r.title().cursor(), 1u) << "up and down stop on a disabled button";
    EXPECT_EQ(r.step(keys({kEnter})).code, StepCode::Stay) << "but it cannot be decided";
    // The point (905, 5) would fall inside the second box if it took clicks, so this tests the
    // disabled state and not a miss.
    EXPECT_EQ(r.step(left_click(905, 5)).code, StepCode::Stay) << "nor clicked";
    // The cursor stands on 1: the first Up moves it to 0, the second wraps it to 2, the last
    // button.
    r.step(keys({kUp}));
    r.step(keys({kUp}));
    EXPECT_EQ(r.title().cursor(), 2u);
    r.step(pointer_at(10, 10));
    EXPECT_EQ(r.title().cursor(), 0u);
    // The pointer moves from the first box to the third and decides in a single frame; no separate
    // hover step is needed. Slot 0 is what continuing yields when nothing has been saved.
    const StepResult picked = r.step(left_click(10, 105));
    EXPECT_EQ(picked.code, StepCode::Load) << "the third of three continues";
    EXPECT_EQ(picked.slot, 0u);
}

TEST(TitleScreen, KindsOfConfiguredButtons) {
    // The kinds depend on how many buttons there are, not on position alone: the third is kind 4
    // in a menu of five but kind 2 in a menu of seven, and with seven the address button (5) comes
    // after quit (6).
    for (int count : {5, 7}) {
        fixtures::SettingsPairs settings;
        for (int n = 1; n <= count; ++n) settings.push_back({"menu1Button" + std::to_string(n) + "PrintX", "10"});
        settings.push_back({"menu1Button01PrintX", "10"});  // not a number the keys are built with
        TitleRig r(settings);
        r.enter();
        if (count == 5) EXPECT_EQ(r.kinds(), (std::vector<std::uint8_t>{0, 1, 4, 3, 6}));
        else EXPECT_EQ(r.kinds(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 6, 5}));
    }
}

TEST(TitleScreen, AGridPictureHoldsEveryButton) {
    // The 400 x 200 picture is cut into two columns and, by menuNumberY, five rows, which gives
    // images of 200 x 40. The row count also sets the number of buttons, as no button keys are
    // given.
    TitleRig r({{"filenamebutton", "grid"}, {"menuNumberY", "5"}});
    std::vector<std::uint32_t> pixels(400 * 200);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 400) < 200 ? 0x102030 : 0x405060;
    // A colour of its own for the first pixel keeps the key apart from 0x102030 and 0x405060, so
    // neither half's flat colour is left out when drawn.
    pixels[0] = 0xFF00FF;  // the colour key
    r.game.write("dwq/sys/grid.dwq", fixtures::dwq_container(fixtures::DwqHeader{400, 200, '4'},
                                                            fixtures::dwq_bmp_rgb(400, 200, pixels)));
    r.enter();
    ASSERT_EQ(r.title().buttons().size(), 5u);
    EXPECT_EQ(r.kinds(), (std::vector<std::uint8_t>{0, 1, 4, 3, 6}));
    const auto& b = r.title().buttons();
    EXPECT_EQ(b[0].width, 200);
    EXPECT_EQ(b[0].height, 40);
    EXPECT_EQ(b[1].y, 300 + 48);
    ModeContext c = r.ctx();
    r.title().draw(c);
    EXPECT_EQ(r.engine->framebuffer().pixels[300 * 800 + 300], 0x405060u) << "the cursor's image from the right half";
    // Row 350 lies in the second button, which spans rows 348 to 387; the cursor is still on the
    // first, so this one shows its left image.
    EXPECT_EQ(r.engine->framebuffer().pixels[350 * 800 + 300], 0x102030u) << "the others' from the left";
}

TEST(TitleScreen, IdleReturnToTheLogos) {
    TitleRig r(fixtures::SettingsPairs{{"autoRestartTime", "600"}});
    r.enter();
    // Runs 299 idle frames, half the limit less one, before the key restarts the count.
    for (int i = 1; i < 300; ++i) ASSERT_EQ(r.step().code, StepCode::Stay);
    r.step(keys({kDown}));
    // Another 599 idle frames pass, 899 frames since entry in all. A count that the key had not
    // reset would have ended at the 600th. The step after this loop is the 600th since the key and
    // goes back to the logos.
    for (int i = 1; i < 600; ++i) ASSERT_EQ(r.step().code, StepCode::Stay) << "moving the cursor restarts the count";
    const StepResult back = r.step();
    EXPECT_EQ(back.code, StepCode::ChangeMode);
    EXPECT_EQ(back.target.mode, mode_numbers::kLogo);
}

TEST(TitleScreen, FadesHoldTheDecision) {
    TitleRig r({{"fadeInTime", "3"}, {"fadeOutTime", "10"}});
    r.enter();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.step(keys({kEnter})).code, StepCode::Stay) << "input ignored in the fade-in";
    // The fourth frame is the first whose input counts. Up from button 0 wraps to 5, the quit
    // button, which also shows that the three Enter presses before it were not kept for later.
    r.step(keys({kUp}));
    EXPECT_EQ(r.title().cursor(), 5u);
    const StepResult decided = r.step(keys({kEnter}));
    EXPECT_EQ(decided.code, StepCode::Stay);
    // Nine frames of fade-out, with Down pressed in each: the decision was fixed when Enter came,
    // so moving now must not change the result.
    for (int i = 0; i < 9; ++i) ASSERT_EQ(r.step(keys({kDown})).code, StepCode::Stay);
    const StepResult quit = r.step();
    EXPECT_EQ(quit.code, StepCode::Quit);
    // The tenth frame after Enter delivers the result without a sound, unlike an undelayed
    // decision, which carries sound 0.
    EXPECT_EQ(quit.system_sound, kNoSystemSound);
}

TEST(TitleScreen, FadeOverlayDarkensByItsPercent) {
    TitleRig r(fixtures::SettingsPairs{{"fadeInTime", "4"}});
    r.enter();
    r.step();  // 1 of 4: 75 percent black
    ModeContext c = r.ctx();
    r.title().draw(c);
    // The plain fill 0x181C30 blended with black: channel * floor(25 * 256 / 100) >> 8.
    const std::uint32_t b = 64;
    // Worked through: 0x18 is 24 and 24 * 64 >> 8 = 6, 0x1C gives 7 and 0x30 gives 12, so the
    // pixel is 0x06070C.
    EXPECT_EQ(r.engine->framebuffer().pixels[0], ((0x18 * b) >> 8) << 16 | ((0x1C * b) >> 8) << 8 | ((0x30 * b) >> 8));
}

// The overlay works the screen eight pixels at a time, then byte by byte in runs; every pixel,
// the pixels after the last group of eight included, must come out as the per-channel rule says.
TEST(TitleScreen, FadeOverlayFollowsTheRuleOnEveryPixel) {
    struct Case {
        std::array<std::uint8_t, 3> colour;
        std::int64_t percent;
    };
    // The percents beyond 0..100 check the clamp: 150 must paint the solid colour as 100 does, and
    // -20 must leave the screen alone as 0 does.
    const Case cases[] = {{{0, 0, 0}, 75}, {{255, 255, 255}, 1}, {{240, 12, 130}, 37}, {{9, 200, 77}, 100},
                          {{255, 0, 255}, 150}, {{1, 2, 3}, 0}, {{1, 2, 3}, -20}};
    // 1 and 3 pixels (no group of eight), 8 x 2 (groups only), 15 x 1 (one group and seven more)
    // and 37 x 5 (23 groups and one more).
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 1}, {8, 2}, {15, 1}, {37, 5}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Framebuffer fb(width, height);
        std::uint32_t seed = 12345;
        // A fixed seed repeats the same pixels on each run. The multiplication wraps in 32 bits,
        // and taking bits 8 to 31 leaves the top byte 0.
        for (std::uint32_t& p : fb.pixels) p = (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFFFF;
        for (const Case& c : cases) {
            // The cases run on one framebuffer in turn, so each starts from what the last one
            // drew; the copy is needed because the overlay blends in place.
            const std::vector<std::uint32_t> before = fb.pixels;
            core_modes::draw_fade_overlay(fb, c.colour, c.percent);
            const std::uint32_t p = static_cast<std::uint32_t>(std::clamp<std::int64_t>(c.percent, 0, 100));
            // Both weights are floored separately and may add up to less than 256: 37 percent
            // gives a = 94 and b = 161. White at 1 percent over white therefore darkens a little,
            // (255 * 2 + 255 * 253) >> 8 = 254.
            const std::uint32_t a = p * 256 / 100, b = (100 - p) * 256 / 100;
            for (std::size_t i = 0; i < before.size(); ++i) {
                std::uint32_t expected = 0;
                for (int channel = 0; channel < 3; ++channel) {
                    const std::uint32_t shift = 16 - 8 * channel;
                    const std::uint32_t v = std::min<std::uint32_t>(255, (c.colour[channel] * a + (before[i] >> shift & 0xFF) * b) >> 8);
                    expected |= v << shift;
                }
                ASSERT_EQ(fb.pixels[i], expected) << "percent " << c.percent << " pixel " << i;
            }
        }
    }
}

TEST(TitleScreen, TheAddressButtonTellsTheHost) {
    fixtures::SettingsPairs settings;
    // Seven buttons are needed because the address kind is given to the seventh, placed here at y
    // 280.
    for (int n = 1; n <= 7; ++n) {
        settings.push_back({"menu1Button" + std::to_string(n) + "PrintX", "0"});
        settings.push_back({"menu1Button" + std::to_string(n) + "PrintY", std::to_string(n * 40)});
    }
    settings.push_back({"htmladdr", "https://example.org/"});
    // A fade-out is configured so the last check means something: this button acts at once and
    // starts no fade, where another decision would be held for five frames.
    settings.push_back({"fadeOutTime", "5"});
    TitleRig r(settings);
    r.enter();
    ASSERT_EQ(r.title().buttons()[6].kind, TitleMode::kAddress);
    // The click is on the box's own top-left corner, so the left and top edges count as inside.
    const StepResult result = r.step(left_click(0, 7 * 40));
    EXPECT_EQ(result.code, StepCode::Stay);
    EXPECT_EQ(result.system_sound, 0);
    ASSERT_EQ(r.platform.events.size(), 1u);
    EXPECT_EQ(r.platform.events[0].kind, PlatformEvent::Kind::Text5);
    EXPECT_EQ(r.platform.events[0].text, "https://example.org/");
    EXPECT_EQ(r.step().code, StepCode::Stay) << "no fade-out holds anything";
}

}  // namespace
}  // namespace corvale
