// The routines every adventure screen shares: picture search, clamped part drawing, the framed
// box, variable-name settings, leaving through the exit fade and the fade overlay.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "modes/adventure_modes/shared.hpp"

namespace corvale {
namespace {

namespace am = adventure_modes;

// A one-colour 2 x 2 picture.
Bytes solid(std::uint32_t colour) {
    return fixtures::dwq_container(fixtures::DwqHeader{2, 2, '4'},
                                   fixtures::dwq_bmp_rgb(2, 2, std::vector<std::uint32_t>(4, colour)));
}

TEST(AdventurePictureSearch, NamesAreTrimmedAndStrippedAndPathsTriedInOrder) {
    fixtures::TempDir dir;
    dir.write_file("dwq/sys/pic.dwq", solid(0x000001));
    dir.write_file("dwq/pic.dwq", solid(0x000002));
    dir.write_file("dwq/bg/back.dwq", solid(0x000003));
    dir.write_file("dwq/sys/broken.dwq", "not a picture");
    dir.write_file("dwq/ta/broken.dwq", solid(0x000004));
    dir.write_file("root.dwq", solid(0x000005));
    dir.write_file("dwq/sys/mixed.Dwq.dwq", solid(0x000006));
    auto vfs = Vfs::open(dir.path());
    ASSERT_TRUE(vfs);
    const struct {
        const char* name;
        std::optional<std::uint32_t> first_pixel;
    } cases[] = {
        {"  pic.dwq\t", 0x000001},     // blanks and the extension go; "dwq\sys" before "dwq"
        {"pic.dwq.dwq", 0x000001},     // both extensions go
        {"pic.DWQ", 0x000001},         // the capital form goes too
        {".dwq", std::nullopt},        // nothing is left of the name
        {"back", 0x000003},            // "dwq\bg"
        {"broken", 0x000004},          // an undecodable file is passed over
        {"root", 0x000005},            // the game root last
        {"mixed.Dwq", 0x000006},       // a mixed-case extension stays part of the name
        {"absent", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = am::load_picture(*vfs, c.name);
        ASSERT_EQ(picture.has_value(), c.first_pixel.has_value());
        if (picture) {
            EXPECT_EQ(picture->pixels.front(), *c.first_pixel);
        }
    }
}

TEST(AdventurePicturePart, SourceCornerIsClampedIntoThePicture) {
    Picture picture;
    picture.width = 3;
    picture.height = 1;
    picture.pixels = {0x000000, 0x111111, 0x222222};  // the first pixel is the key
    picture.visible = Rect{0, 0, 3, 1};
    {
        Framebuffer fb(4, 1);
        fb.fill_rect(0, 0, 4, 1, 0xABCDEF);
        am::draw_picture_part(fb, picture, 0, 0, 9, 0, 4, 1);  // beyond the width: the last column only
        EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{0x222222, 0xABCDEF, 0xABCDEF, 0xABCDEF}));
    }
    {
        Framebuffer fb(4, 1);
        fb.fill_rect(0, 0, 4, 1, 0xABCDEF);
        am::draw_picture_part(fb, picture, 0, 0, -5, 0, 4, 1);  // negative: from column 0, the key left out
        EXPECT_EQ(fb.pixels, (std::vector<std::uint32_t>{0xABCDEF, 0x111111, 0x222222, 0xABCDEF}));
    }
}

TEST(AdventureFrameBox, ColoursAreSwappedAndTheFrameDrawnLast) {
    Framebuffer fb(4, 4);
    am::draw_frame_box(fb, Rect{0, 0, 0, 3}, 0x0000FF, 0x00FF00);  // width 0: nothing at all
    EXPECT_EQ(fb.pixels, std::vector<std::uint32_t>(16, 0));
    am::draw_frame_box(fb, Rect{0, 0, 1, 1}, 0x0000FF, 0x00FF00);
    EXPECT_EQ(fb.pixels[0], 0x00FF00u);  // a single pixel ends in the frame colour
    am::draw_frame_box(fb, Rect{0, 0, 4, 3}, 0x0000FF, 0xFF0000);
    EXPECT_EQ(fb.pixels[5], 0xFF0000u);   // fill 0x0000FF: pure red inside
    EXPECT_EQ(fb.pixels[0], 0x0000FFu);   // frame 0xFF0000: pure blue on the edges
    EXPECT_EQ(fb.pixels[11], 0x0000FFu);  // right edge
    EXPECT_EQ(fb.pixels[9], 0x0000FFu);   // bottom row
    EXPECT_EQ(fb.pixels[13], 0u);         // below the box
}

TEST(AdventureVarSettings, ValuesResolveToVariableNumbers) {
    Vars vars(2224);
    vars.register_name(40, "Heroine");
    vars.register_name(41, "12");
    const KeyValueList settings = KeyValueList::parse(
        fixtures::settings_file({{"aVarName", "12"}, {"bVarName", "+13"}, {"cVarName", "-5"}, {"dVarName", "-1"},
                                 {"eVarName", "hEROINE"}, {"fVarName", "+"}, {"gVarName", "1a"},
                                 {"hVarName", "18446744073709551616"}, {"iVarName", "18446744073709551615"}}),
        false);
    const struct {
        const char* key;
        std::optional<std::uint64_t> number;
    } cases[] = {
        {"AVARNAME", 41},  // a variable named "12" wins over the number
        {"bVarName", 13},
        {"cVarName", std::nullopt},
        {"dVarName", std::nullopt},
        {"eVarName", 40},
        {"fVarName", std::nullopt},
        {"gVarName", std::nullopt},
        {"hVarName", std::nullopt},  // one past 64 bits
        {"iVarName", UINT64_MAX},
        {"missingVarName", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(am::var_from_config(settings, c.key, vars), c.number);
    }
    // Without the name "12" the value is the number itself.
    Vars plain(2224);
    EXPECT_EQ(am::var_from_config(settings, "aVarName", plain), 12u);
    // A number beyond 32 bits is never stored and reads by the literal rule.
    am::set_var(plain, UINT64_MAX, 5);
    EXPECT_EQ(am::get_var(plain, (std::uint64_t{1} << 32) | 0x8005), 5);
    EXPECT_EQ(am::get_var(plain, std::uint64_t{1} << 32), 0);
}

TEST(AdventureLeaving, ExitFadeHoldsTheResultForItsFrames) {
    ModeBase base;
    base.fade_out_time = 10;
    base.called_from_script = true;
    const StepResult backing = am::leave_with(base, am::kCancelSound);
    EXPECT_EQ(backing.code, StepCode::Stay);
    EXPECT_EQ(backing.system_sound, am::kCancelSound);
    for (int held = 1; held <= 9; ++held) {
        const auto during = am::step_preamble(base);
        ASSERT_TRUE(during);
        EXPECT_EQ(during->code, StepCode::Stay) << "held step " << held;
    }
    const auto last = am::step_preamble(base);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->code, StepCode::ResumeScript);
    EXPECT_EQ(last->system_sound, kNoSystemSound);
    EXPECT_FALSE(am::step_preamble(base));  // idle again: the screen handles its input

    // Without a fade the result comes at once, to the return target when the story did not open it.
    ModeBase plain;
    plain.return_target = ModeId{12, 3};
    const StepResult at_once = am::leave_with(plain, am::kDecideSound);
    EXPECT_EQ(at_once.code, StepCode::ChangeMode);
    EXPECT_EQ(at_once.target, (ModeId{12, 3}));
    EXPECT_EQ(at_once.system_sound, am::kDecideSound);
}

TEST(AdventureFadeOverlay, EntryFadeStartsAtTheFadeColourAndClears) {
    ModeBase base;
    base.fade_in_time = 5;
    base.fade_colour = {255, 0, 0};
    am::entry_fade(base);
    Framebuffer fb(2, 1);
    fb.fill_rect(0, 0, 2, 1, 0x0000FF);
    fb.dirty.clear();
    am::finish_draw(base, fb);  // p = 100: the fade colour alone
    EXPECT_EQ(fb.pixels[0], 0xFF0000u);
    EXPECT_TRUE(fb.dirty.is_full());
    ASSERT_TRUE(am::step_preamble(base));  // one step of the entry fade: p = 80
    fb.fill_rect(0, 0, 2, 1, 0x0000FF);
    am::finish_draw(base, fb);
    // a = floor(80 * 256 / 100) = 204, b = floor(20 * 256 / 100) = 51
    EXPECT_EQ(fb.pixels[0], ((255u * 204 >> 8) << 16) | (255u * 51 >> 8));
    for (int i = 0; i < 4; ++i) am::step_preamble(base);
    EXPECT_FALSE(am::step_preamble(base));
    fb.fill_rect(0, 0, 2, 1, 0x0000FF);
    am::finish_draw(base, fb);  // idle: untouched
    EXPECT_EQ(fb.pixels[0], 0x0000FFu);
}

}  // namespace
}  // namespace corvale
