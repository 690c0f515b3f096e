#pragma once

// Pieces that several benchmark programs build their games, pictures and long texts from, and
// the clock their figures are read from.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/engine_config.hpp"
#include "corvale/fixtures/large_game.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/script/program.hpp"
#include "corvale/text/font.hpp"

namespace corvale::bench {

using Timer = std::chrono::steady_clock;

inline double seconds(Timer::duration d) { return std::chrono::duration<double>(d).count(); }
inline double milliseconds(Timer::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The system font the text benchmarks draw Japanese with (Debian's fonts-ipafont-gothic).
inline constexpr const char* kIpaGothicPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// A whole file; empty where it cannot be read.
inline Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An engine of width x height, everything else as the engine's defaults have it.
inline EngineConfig sized_config(std::uint32_t width, std::uint32_t height) {
    EngineConfig config;
    config.width = width;
    config.height = height;
    return config;
}

// An engine of width x height that starts the game's "start" script, at 16 ms a frame and a fixed
// seed, with the script keys the fixture kit assembles scripts with.
inline EngineConfig story_config(std::uint32_t width, std::uint32_t height) {
    EngineConfig config = sized_config(width, height);
    config.start_script = "start";
    config.frame_ms = 16;
    config.seed = 1;
    const vm::ScriptKeys keys = vm::script_keys();
    config.script_params[0] = static_cast<std::int32_t>(keys.a);
    config.script_params[1] = static_cast<std::int32_t>(keys.b);
    config.script_params[2] = static_cast<std::int32_t>(keys.c);
    return config;
}

// An engine over the game folder `game`, saving into `saves`. A folder that does not mount or an
// engine that does not start ends the program: no figure taken after it would mean anything.
inline std::unique_ptr<Engine> open_engine(const fixtures::TempDir& game, const fixtures::TempDir& saves,
                                           EngineConfig config) {
    auto vfs = Vfs::open(game.path());
    if (!vfs) std::abort();
    auto engine = Engine::create(std::move(*vfs), saves.path(), std::move(config));
    if (!engine) std::abort();
    return engine;
}

// The settings of a 1280 x 720 game at 16 ms a frame whose logo passes in three frames and
// whose title has one button at the top left, which starts the story: the runtime benchmarks
// click it and measure the story's script.
inline void write_one_button_game(const fixtures::TempDir& dir) {
    const std::pair<const char*, fixtures::SettingsPairs> files[] = {
        {"init/game.xtx", {{"screenSizeX", "1280"}, {"screenSizeY", "720"}, {"frameTime", "16"}}},
        {"init/logo.xtx", {{"fadeInTime", "1"}, {"keepTime", "1"}, {"fadeOutTime", "1"}}},
        {"init/title.xtx",
         {{"menu1Button1PrintX", "0"}, {"menu1Button1PrintY", "0"}, {"menu1Button1SizeX", "32"}, {"menu1Button1SizeY", "16"}}},
    };
    for (const auto& [path, pairs] : files) dir.write_file(path, fixtures::settings_file(pairs));
}

// The fixture kit's large game (20,000 loose files, a picture pack of 100,000 entries, the
// settings and lists a start reads, a start script that prints a message) with an empty save
// folder beside it, written once for the whole run: writing it is not what is measured.
struct LargeGame {
    fixtures::TempDir dir;
    fixtures::TempDir saves;

    LargeGame() {
        const vm::ScriptKeys keys = vm::script_keys();
        fixtures::write_large_game(dir, {keys.a, keys.b, keys.c});
    }
};

inline LargeGame& large_game() {
    static LargeGame game;
    return game;
}

// RGBA bytes of a picture that compresses like a real one: smooth gradients with a little noise,
// the edges of a checkerboard of 40-pixel squares, and an alpha border fading in over 32 pixels
// (so that the picture container decodes it with a mask).
inline std::vector<std::uint8_t> soft_border_rgba(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            std::uint8_t* p = rgba.data() + (std::size_t{y} * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / width + (noise >> 28));
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) ? 200 : 60);
            const std::uint32_t edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
            p[3] = static_cast<std::uint8_t>(edge >= 32 ? 255 : edge * 8);
        }
    }
    return rgba;
}

// A unit of text or list, repeated to make a file or a message of the costliest kind.
struct UnitShape {
    const char* label;
    const char* unit;
};

// A shadowed style of `size` pixels on lines `line_height` apart, wrapped at `wrap_width` (0: one
// line): a message window's or a label's text.
inline TextStyle shadowed_style(std::int32_t size, std::int32_t line_height, std::int32_t wrap_width, Rgb colour) {
    return TextStyle{.reveal_fade = std::nullopt, .shadow = true, .shadow_colour = Rgb{}, .size = size, .spacing = 0,
                     .line_height = line_height, .wrap_width = wrap_width, .fit_height = 0, .vertical = false,
                     .no_annotations = false, .colour = colour};
}

// `unit` repeated up to `bytes` bytes exactly, the last copy cut where the size ends.
inline std::string repeated_unit(std::string_view unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes && !unit.empty()) text.push_back(unit[text.size() % unit.size()]);
    return text;
}

}  // namespace corvale::bench
