// The game settings at the start: the screen-size probe and the engine both read them, and a file
// at its size cap takes longer to tokenize than the rest of the start; it is read once.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "corvale/fixtures/read_meter.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "runtime.hpp"

namespace corvale::capi {
namespace {

// Bytes read by the process while the runtime starts on `game` with the real engine; the frame
// time the engine settled on lands in `frame_ms`.
std::uint64_t bytes_read_by_start(const fixtures::TempDir& game, std::uint32_t& frame_ms) {
    const std::string root = game.path().string();
    CreateConfig cfg{};
    cfg.game_root = root.c_str();
    cfg.frame_ms = 50;
    cfg.sample_rate = 0;
    RuntimeContext* rt = pvcorvale_create(&cfg, nullptr, nullptr);
    EXPECT_NE(rt, nullptr);
    if (rt == nullptr) return 0;
    const fixtures::ReadMeter meter;
    EXPECT_EQ(pvcorvale_start(rt), 0);
    const std::uint64_t bytes = meter.bytes();
    frame_ms = rt->frame_time_ms;
    pvcorvale_destroy(rt);
    return bytes;
}

TEST(StartSettings, TheGameSettingsAreReadOnceUnderEveryName) {
    // Large enough that the start's other reads (fonts, the system file) are small beside it.
    constexpr std::size_t kFileBytes = std::size_t{4} << 20;
    const Bytes head = fixtures::text_file("frameTime 20\n");
    for (const char* name : {"init2/game.fxf", "init2/game.xtx", "init/game.fxf", "init/game.xtx"}) {
        SCOPED_TRACE(name);
        fixtures::TempDir game;
        std::uint32_t frame_ms = 0;
        const std::uint64_t without = bytes_read_by_start(game, frame_ms);
        EXPECT_EQ(frame_ms, 50u);

        Bytes plain = head;
        plain.resize(kFileBytes, ',');
        const bool inverted = std::string_view(name).ends_with(".fxf");
        game.write_file(name, fixtures::apply_form(plain, inverted ? fixtures::Form::Fxf : fixtures::Form::Xtx));
        const std::uint64_t with = bytes_read_by_start(game, frame_ms);
        EXPECT_EQ(frame_ms, 20u);  // the engine's reading of the file the probe parsed
        ASSERT_GT(with, without);
        EXPECT_LT(with - without, kFileBytes * 3 / 2);
    }
}

}  // namespace
}  // namespace corvale::capi
