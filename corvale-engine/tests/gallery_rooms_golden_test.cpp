// Golden images of three gallery screens in their built-in look: the music room with a track
// playing, a locked one and its volume bar; the results page under its dialog; the glossary with
// a term open beside a locked one. Latin labels come from the renderer's built-in cells and the
// full-width question mark of locked entries from a small bitmap font, so the pixels are exact.

#include <gtest/gtest.h>

#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/golden.hpp"
#include "corvale/fixtures/mft_writer.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::ScreenRig;

// The full-width question mark (81 48) as a 16-pixel bitmap glyph.
Bytes question_font() {
    fixtures::MftDescription font;
    font.size = 16;
    font.glyphs = {
        {0x81, 0x48,
         {"................", ".....######.....", "....##....##....", "...........##...", "..........##....",
          ".........##.....", "........##......", "........##......", "................", "........##......",
          "........##......", "................"}},
    };
    return fixtures::mft_file(font);
}

template <typename Screen>
void enter_and_draw(Screen& screen, ScreenRig& rig) {
    ASSERT_TRUE(rig.engine->text().load_mft_font(question_font()));
    ModeContext ctx = rig.ctx();
    screen.enter(ctx);
    screen.draw(ctx);
}

TEST(GalleryScreenGoldens, MusicRoomPlaying) {
    ScreenRig rig;
    rig.game.list("spt/bgmlist.xtx", {"bgm01", "Morning", "bgm02", "Rain", "bgm03", "Night"});
    rig.game.write("wgq/bgm01.wgq", fixtures::pcm16_wav(std::vector<std::int16_t>(800, 300), 2, 22050));
    rig.game.settings("init/ListenBGM.xtx", {{"checklisten", "1"}});
    rig.build();
    rig.system().music_flag[0] = 1;
    rig.system().music_flag[2] = 1;
    rig.system().music_volume() = 70;
    ListenBgmMode& room = rig.engine->modes().galleries.listen_bgm;
    ASSERT_TRUE(rig.engine->text().load_mft_font(question_font()));
    ModeContext ctx = rig.ctx();
    room.enter(ctx);
    ASSERT_TRUE(room.play_track(0, ctx));
    room.draw(ctx);
    golden::expect_matches("gallery-music-room", rig.engine->framebuffer());
}

TEST(GalleryScreenGoldens, ResultsDialog) {
    ScreenRig rig;
    std::vector<std::string> desc(8, "-");
    for (const char* t : {"Dawn", "@", "A", "quiet", "end.", "@", "@", "@"}) desc.push_back(t);
    rig.game.list("yub/resultDesc.xtx", desc);
    rig.build();
    std::vector<std::int32_t>& table = rig.ctx().content.results.file.values;
    table[1] = 1;
    table[2] = 40;
    PrintResultMode& results = rig.engine->modes().galleries.print_result;
    enter_and_draw(results, rig);
    ASSERT_TRUE(results.dialog().has_value());
    golden::expect_matches("gallery-results-dialog", rig.engine->framebuffer());
}

TEST(GalleryScreenGoldens, GlossaryWithATermOpen) {
    ScreenRig rig;
    rig.game.list("spt/termList.xtx", {"Lantern", "0", "0", "lantern", "Bridge", "0", "0", "bridge", "Well", "0", "0", "well"});
    rig.game.list("yub/term/lantern.xtx", {"Light", "for-the", "night-road."});
    rig.build();
    rig.system().terms[0] = 1;
    rig.system().terms[1] = 3;
    PrintTermMode& glossary = rig.engine->modes().galleries.print_term;
    enter_and_draw(glossary, rig);
    // Bridge, Lantern, Well: open the second row.
    ModeContext ctx = rig.ctx(testing::left_click(60, 160));
    glossary.step(ctx);
    ASSERT_EQ(glossary.open_term(), std::optional<std::uint64_t>(0));
    glossary.draw(ctx);
    golden::expect_matches("gallery-glossary-open", rig.engine->framebuffer());
}

}  // namespace
}  // namespace corvale
