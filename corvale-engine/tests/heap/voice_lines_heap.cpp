// The voice gallery over a character list of millions of one-letter cells: the screen keeps the
// list's tokens and a heard bit a line, and takes texts only for the page shown.

#include <gtest/gtest.h>

#include <string>

#include "../gallery_rig.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/sysfile.hpp"

namespace corvale {
namespace {

TEST(VoiceLinesHeap, ScreenCostsAFewTimesItsList) {
    testing::ScreenRig rig;
    rig.game.write("spt/voiceflag.tbl", fixtures::voice_flag_table({{"a", 0, 10}, {"b", 0, 11}}));
    // Lines alternate a heard voice "a" and an unheard "b"; every third a variable's line.
    const std::string lines[] = {"1,a,x,", "1,b,y,", "q,a,z,"};
    std::string list;
    const std::size_t size = std::size_t{1} << 20;
    for (std::size_t i = 0; list.size() < size; ++i) list += lines[i % 3];
    rig.game.write("yub/charaVoiceList1.xtx", std::string_view(list));
    rig.build();
    auto& flags = rig.system().chara_voice_flag;
    flags[0] = static_cast<std::int32_t>(1u << 10);
    ListenVoiceMode& screen = testing::galleries(rig).listen_voice;
    {
        fixtures::HeapMeter meter;
        testing::enter(screen, rig);
        testing::draw(screen, rig);
        testing::step(screen, rig, testing::left_click(425, 525));  // the next page
        testing::draw(screen, rig);
        // An entry of three strings a line took over twenty times the list.
        EXPECT_LE(meter.peak_bytes(), 4 * list.size());
    }
    ASSERT_EQ(screen.characters().size(), 1u);
    const auto& voices = screen.characters()[0];
    const std::size_t count = list.size() / 6;
    ASSERT_EQ(voices.size(), count);
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, count - 3, count - 2, count - 1}) {
        EXPECT_EQ(voices[i].heard, i % 3 == 0) << i;
        EXPECT_EQ(voices[i].text, std::string(1, "xyz"[i % 3])) << i;
    }
}

}  // namespace
}  // namespace corvale
