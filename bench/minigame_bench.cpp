// Mini-game frames at 1280x720 beside the frame floor: a full-screen fill plus a full-screen
// opaque copy, which every frame of the mini-game screen costs at least. Each kind is stepped and
// drawn from a typical position of play (as the screen does it, after its own full-screen fill);
// the tile games' worst frames, the pair search and the hint marks over a full board that holds
// no pair, are measured on their own. After the runs a table prints each time over the floor.
// Targets: every kind at most 2x, the tile searches at most 1x.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "corvale/core/picture.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/minigame/host.hpp"
#include "run_table.hpp"

namespace {

using namespace corvale;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

InputSnapshot at(std::int32_t x, std::int32_t y, std::uint8_t pressed = 0, std::uint8_t down = 0) {
    InputSnapshot in;
    in.pointer_x = x;
    in.pointer_y = y;
    in.buttons_pressed = pressed;
    in.buttons_down = static_cast<std::uint8_t>(down | pressed);
    return in;
}

void floor_frame(benchmark::State& state) {
    Framebuffer fb(kWidth, kHeight);
    Picture picture = Picture::blank(kWidth, kHeight);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    for (auto _ : state) {
        fb.fill_rect(0, 0, static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight), 0x101820);
        blitter::copy(fb, 0, 0, 0, 0, static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight),
                      blitter::pixels_of(picture), picture.width);
        benchmark::DoNotOptimize(fb.pixels.data());
        benchmark::ClobberMemory();
    }
}

// Brings a fresh game of each kind into ordinary play and gives the input of one frame of it.
struct Position {
    MinigameHost host;
    std::vector<InputSnapshot> frames;  // cycled through, one per iteration
};

void prepare(Position& p, MinigameKind kind) {
    p.host.set_screen_size(static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight));
    p.host.start(kind);
    const std::uint8_t left = InputSnapshot::kButtonLeft;
    // Two clicks end any opening animation (a click counts from the second frame on).
    auto skip_opening = [&] {
        p.host.step(at(-50, -50, left));
        p.host.step(at(-50, -50, left));
    };
    switch (kind) {
        case MinigameKind::SwapPuzzle:
            p.host.step(at(10, 10, left));  // a value in the hand, drawn under the pointer
            for (std::int32_t i = 0; i < 64; ++i) p.frames.push_back(at(100 + 10 * i, 300));
            break;
        case MinigameKind::ScratchCard:
            for (std::int32_t i = 0; i < 64; ++i) p.frames.push_back(at(200 + 12 * i, 200 + 4 * i, 0, left));
            break;
        case MinigameKind::PairPatience:
        case MinigameKind::PyramidPatience:
        case MinigameKind::GolfPatience:
            skip_opening();
            for (std::int32_t i = 0; i < 64; ++i) p.frames.push_back(at(20 + 15 * i, 100 + 3 * i));
            break;
        case MinigameKind::TileConnect:
        case MinigameKind::TileLine:
            skip_opening();
            p.host.step(at(40, 50, left));  // one tile selected
            for (std::int32_t i = 0; i < 64; ++i) p.frames.push_back(at(40 + 9 * i, 60 + 5 * i));
            break;
        default:
            for (std::int32_t i = 0; i < 64; ++i) p.frames.push_back(at(30 + 17 * i, 20 + 9 * i));
            break;
    }
}

void kind_frame(benchmark::State& state, MinigameKind kind) {
    Framebuffer fb(kWidth, kHeight);
    Position p;
    prepare(p, kind);
    std::size_t n = 0;
    for (auto _ : state) {
        // The screen's own draw: background, whole screen changed, then the game.
        fb.fill_rect(0, 0, static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight), 0x101820);
        fb.dirty.set_full();
        p.host.step(p.frames[n++ % p.frames.size()]);
        p.host.draw(fb);
        benchmark::DoNotOptimize(fb.pixels.data());
        benchmark::ClobberMemory();
    }
    const MinigameStep s = p.host.step(at(-50, -50));
    if (s.status != MinigameStep::kRunning) state.SkipWithError("the position ended during the run");
}

// A full board whose kinds never repeat in a row, a column, diagonally next door or along the
// border lines: no two tiles can be removed by either game's rule.
TileBoard full_board_without_pair() {
    TileBoard board;
    for (std::int32_t r = 1; r <= 8; ++r)
        for (std::int32_t c = 1; c <= 18; ++c)
            board.cells[static_cast<std::size_t>(TileBoard::cell(r, c))] = 4 * ((7 * (r - 1) + (c - 1)) % 36) + 1;
    return board;
}

void connect_find_pair(benchmark::State& state) {
    const TileBoard board = full_board_without_pair();
    for (auto _ : state) {
        const bool found = board.find_pair(
            [&](std::int32_t a, std::int32_t b) { return TileConnectGame::find_path(board.cells, a, b).has_value(); });
        benchmark::DoNotOptimize(found);
    }
}

void connect_hint_marks(benchmark::State& state) {
    const TileBoard board = full_board_without_pair();
    TileBoard::Cells marks{};
    for (auto _ : state) {
        board.hint_marks(
            [&](std::int32_t a, std::int32_t b) { return TileConnectGame::find_path(board.cells, a, b).has_value(); },
            marks);
        benchmark::DoNotOptimize(marks.data());
    }
}

void line_find_pair(benchmark::State& state) {
    const TileBoard board = full_board_without_pair();
    for (auto _ : state) {
        const bool found =
            board.find_pair([&](std::int32_t a, std::int32_t b) { return TileLineGame::can_remove(board.cells, a, b); });
        benchmark::DoNotOptimize(found);
    }
}

void line_hint_marks(benchmark::State& state) {
    const TileBoard board = full_board_without_pair();
    TileBoard::Cells marks{};
    for (auto _ : state) {
        board.hint_marks([&](std::int32_t a, std::int32_t b) { return TileLineGame::can_remove(board.cells, a, b); },
                         marks);
        benchmark::DoNotOptimize(marks.data());
    }
}

const char* const kKindNames[] = {"piece",   "swap",    "scratch", "lights_out",   "cycle",     "pair",
                                  "pyramid", "golf",    "tile_connect", "tile_line", "card_cycle"};

// Names in the order they are registered, which the ratio table keeps.
std::vector<std::string> g_names;

void add(const std::string& name, std::function<void(benchmark::State&)> fn) {
    g_names.push_back(name);
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& s) { fn(s); });
}

void register_all() {
    add("floor", floor_frame);
    for (std::int32_t k = 0; k < kMinigameKinds; ++k) {
        const MinigameKind kind = *minigame_kind(k);
        add(std::string("kind/") + kKindNames[k], [kind](benchmark::State& s) { kind_frame(s, kind); });
    }
    add("search/connect_find_pair", connect_find_pair);
    add("search/connect_hint_marks", connect_hint_marks);
    add("search/line_find_pair", line_find_pair);
    add("search/line_hint_marks", line_hint_marks);
}

// Keeps each run's time per iteration in nanoseconds, the default unit (the median with
// repetitions), while printing as usual.
class RatioReporter : public bench::FigureReporter {
public:
    RatioReporter() : FigureReporter(Repetitions::Median) {}

    void print_ratios() const {
        const double floor = figure("floor");
        if (floor <= 0) return;
        std::printf("\n%-28s %12s %10s %8s\n", "frame", "time (us)", "x floor", "target");
        for (const std::string& name : g_names) {
            const double t = figure(name);
            if (t <= 0) continue;
            const char* target = name.rfind("kind/", 0) == 0 ? "2" : (name.rfind("search/", 0) == 0 ? "1" : "-");
            std::printf("%-28s %12.1f %10.2f %8s\n", name.c_str(), t / 1e3, t / floor, target);
        }
    }
};

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_table<RatioReporter>(argc, argv, register_all); }
