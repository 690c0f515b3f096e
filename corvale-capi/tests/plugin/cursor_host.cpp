// The game's cursor picture as a host receives it through the exported entry table: the
// "cursor_appearance" event carries the current cell, and a new event comes only when the cell
// changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

// Boots a small game through the exported entry table and checks the cursor events its host
// receives. prepare writes the game's files, start creates and starts the instance with Events as
// its callback target, and each frame is one tick that may report a cursor. Events gathers the
// reports under a lock. take_cursor empties the whole list, other events included, so every
// expectation covers just the frames since the previous call.
struct Events {
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> list;

    static void on_event(void* self, const char* name, const char* payload) {
        auto* e = static_cast<Events*>(self);
        std::lock_guard guard(e->lock);
        e->list.emplace_back(name, payload);
    }
    // The payloads of the cursor events since the last call.
    std::vector<std::string> take_cursor() {
        std::lock_guard guard(lock);
        std::vector<std::string> out;
        for (const auto& [name, payload] : list)
            if (name == "cursor_appearance") out.push_back(payload);
        list.clear();
        return out;
    }
};

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes. Missing bytes count as 0
// and their characters become '='. The single byte 0x61 gives indexes 24 and 16, so "YQ==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// Payloads are compared as exact text, so the order of the keys matters. The size is fixed at 2x2,
// which takes 16 bytes of rgba.
std::string image_payload(const std::vector<std::uint8_t>& rgba, int hot_x, int hot_y) {
    return R"({"visible":true,"rgba_base64":")" + base64(rgba) + R"(","width":2,"height":2,"hotspot_x":)" +
           std::to_string(hot_x) + R"(,"hotspot_y":)" + std::to_string(hot_y) + "}";
}

class CursorHost : public PluginTest {
protected:
    void prepare() override {
        // The settings and the sheet below must agree: cells of 2x2 in a picture of 2x4. hotPointY
        // is 9 on purpose, past the last row, to show that it is brought back to 1.
        write_quick_boot(game);
        // One column of two 2x2 cells: up on top, held below. The top-left pixel is the key.
        game.write_file("init/mouse.xtx", corvale::fixtures::settings_file({{"filenameMouse", "arrow"},
                                                                            {"sizeX", "2"},
                                                                            {"sizeY", "2"},
                                                                            {"hotPointX", "1"},
                                                                            {"hotPointY", "9"}}));
        // The rows are listed from the top, so the first four colours form the upper cell and the
        // last four the lower one.
        game.write_file("dwq/sys/arrow.dwq",
                        corvale::fixtures::dwq_container(
                            corvale::fixtures::DwqHeader{2, 4, '4'},
                            corvale::fixtures::dwq_bmp_rgb(2, 4, {0xFF00FF, 0x112233, 0x445566, 0x778899, 0x0A0B0C,
                                                                  0x0D0E0F, 0x101112, 0x131415})));
    }
    // A failed ASSERT leaves only this helper, not the test that called it. It does keep a null
    // instance from being started.
    void start() {
        PvLaunchConfig cfg{};
        // A named string, because game_root points into its buffer; the pointer from a temporary
        // would dangle before create reads it.
        const std::string root = game.path().string();
        cfg.game_root = root.c_str();
        // The 20 ms frame time matches the 0.02 s that frame() passes to tick.
        cfg.launch_json = R"({"width":64,"height":48,"target_frame_ms":20})";
        PvHostCallbacks cb{};
        cb.user_data = &events;
        cb.event = Events::on_event;
        inst = t->create(&cfg, &cb);
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    }
    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    void button(int down) { host::pointer(t, inst, 40, 40, down != 0); }

    Events events;
};

// The RGBA bytes of the upper cell. Its first pixel matches the key colour, so its alpha is 0, but
// the colour bytes FF 00 FF are kept and must match too.
const std::vector<std::uint8_t> kUp = {0xFF, 0x00, 0xFF, 0,    0x11, 0x22, 0x33, 255,
                                       0x44, 0x55, 0x66, 255,  0x77, 0x88, 0x99, 255};
const std::vector<std::uint8_t> kHeld = {0x0A, 0x0B, 0x0C, 255, 0x0D, 0x0E, 0x0F, 255,
                                         0x10, 0x11, 0x12, 255, 0x13, 0x14, 0x15, 255};

TEST_F(CursorHost, TheEventCarriesTheCellOfTheButtonState) {
    start();
    frame();
    // The hot point's y lies past the cell: its last row.
    EXPECT_EQ(events.take_cursor(), std::vector<std::string>{image_payload(kUp, 1, 1)});
    frame();
    EXPECT_TRUE(events.take_cursor().empty()) << "the same cell is not sent again";

    button(1);
    frame();
    // Pressing switches to the lower cell, and the release further down brings the upper one back.
    // Each change is reported once.
    EXPECT_EQ(events.take_cursor(), std::vector<std::string>{image_payload(kHeld, 1, 1)});
    frame();
    EXPECT_TRUE(events.take_cursor().empty());
    button(0);
    frame();
    EXPECT_EQ(events.take_cursor(), std::vector<std::string>{image_payload(kUp, 1, 1)});
}

TEST_F(CursorHost, TheMouseModeCommandHidesAndShowsTheCursor) {
    start();
    frame();
    ASSERT_EQ(events.take_cursor(), std::vector<std::string>{image_payload(kUp, 1, 1)});
    // Command 21 with 0 hides the cursor, and the event then has no picture in it.
    ASSERT_EQ(t->command(inst, 21, 0, nullptr), 0);
    frame();
    EXPECT_EQ(events.take_cursor(), std::vector<std::string>{R"({"visible":false})"});
    // A negative mode leaves the engine's cursor as it was: still hidden.
    ASSERT_EQ(t->command(inst, 21, -1, nullptr), 0);
    frame();
    EXPECT_TRUE(events.take_cursor().empty());
    ASSERT_EQ(t->command(inst, 21, 1, nullptr), 0);
    frame();
    // Showing the cursor again sends the full picture, although the cell is the same as before it
    // was hidden.
    EXPECT_EQ(events.take_cursor(), std::vector<std::string>{image_payload(kUp, 1, 1)});
}

TEST_F(CursorHost, ASheetThatDoesNotDecodeLeavesThePlainCursor) {
    // Replaces the sheet that prepare wrote. This has to come before start, while the game has not
    // yet been loaded.
    game.write_file("dwq/sys/arrow.dwq", "not a picture");
    start();
    frame();
    frame();
    // Two frames and a list of exactly one event: the plain cursor is not reported again either.
    EXPECT_EQ(events.take_cursor(), std::vector<std::string>{R"({"visible":true,"clearImage":true})"});
}

}  // namespace
