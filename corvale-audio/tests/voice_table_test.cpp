#include <gtest/gtest.h>

#include <string>

#include "audio_test_support.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/read_meter.hpp"
#include "corvale/fixtures/voice_table_writer.hpp"

namespace corvale {
namespace {

using fixtures::VtbShape;

// Two megabytes of table: far more than any read a play of a missing clip needs.
constexpr std::size_t kRecords = (std::size_t{2} << 20) / 12;

// A voice played every frame reads its table once; a table written again is read again.
TEST(VoiceTableCost, LaterPlaysReadNoTableUntilItChanges) {
    testing::AudioGame game;
    const Bytes table = fixtures::vtb_shape(VtbShape::Distinct, kRecords);
    game.write("cdvaw/zz.vtb", table);
    const Bytes clip = fixtures::pcm16_wav(std::vector<std::int16_t>{3, 4}, 1, 8000);
    game.write("cdvaw/zz.vpk", clip);
    const Vfs vfs = game.vfs();
    ASSERT_FALSE(vaw::load_voice(vfs, "zzmissing", "cdvaw"));
    for (int play = 0; play < 3; ++play) {
        const fixtures::ReadMeter meter;
        const auto sound = vaw::load_voice(vfs, "zzmissing", "cdvaw");
        ASSERT_FALSE(sound);
        EXPECT_EQ(sound.error().text(), "vpk entry 'zzmissin'");
        EXPECT_LT(meter.bytes(), std::uint64_t{64} << 10);
    }

    // The same table with the clip added before the end record: a new size and a new time.
    Bytes changed = fixtures::vtb_table({{"zzmissin", 0}, {"", static_cast<std::int64_t>(clip.size())}});
    changed.insert(changed.end(), table.begin(), table.end());
    game.write("cdvaw/zz.vtb", changed);
    const fixtures::ReadMeter meter;
    const auto sound = vaw::load_voice(vfs, "zzmissing", "cdvaw");
    ASSERT_TRUE(sound) << sound.error().display();
    EXPECT_EQ(sound->samples, (std::vector<std::int16_t>{3, 4}));
    EXPECT_GE(meter.bytes(), changed.size());
}

}  // namespace
}  // namespace corvale
