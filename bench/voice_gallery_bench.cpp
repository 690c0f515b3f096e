// The voice gallery's entry over a large voice-flag table: 30,000 records, 2,000 lines. The
// table in name order (every probe lands on its name, and the names are never indexed) is the
// baseline; the same records shuffled pay once for an index of the names, at the first probe that
// misses, and for a lookup in it at every miss after. And the table alone at the file's cap, in
// the shapes that cost it the most a byte.

#include <algorithm>
#include <random>

#include "corvale/engine/modes/gallery_records.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "paired_ratio.hpp"
#include "parse_per_byte.hpp"

namespace corvale {
namespace {

constexpr int kRecords = 30000;
constexpr int kLines = 2000;

struct VoiceGame {
    Bytes sorted_table;
    Bytes shuffled_table;
    std::vector<std::string> lines;
    std::vector<std::int32_t> flags = std::vector<std::int32_t>(16384, 0);

    VoiceGame() {
        std::vector<fixtures::FixtureVoiceFlag> records;
        for (int i = 0; i < kRecords; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "v%06d", i);
            records.push_back({name, static_cast<std::int16_t>(i % 8), static_cast<std::uint32_t>(i * 17 % 524288)});
        }
        sorted_table = fixtures::voice_flag_table(records);
        std::mt19937 random(11);
        std::shuffle(records.begin(), records.end(), random);
        shuffled_table = fixtures::voice_flag_table(records);
        for (int i = 0; i < kLines; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "v%06d", static_cast<int>(random() % kRecords));
            lines.insert(lines.end(), {"1", name, "line"});
        }
        for (std::size_t i = 0; i < flags.size(); i += 3) flags[i] = 0x01010101;
    }
};

// What entering the screen does with the files: read the table, build and decide the lines.
std::size_t enter(const Bytes& table_bytes, const VoiceGame& game, const Vars& vars) {
    const VoiceFlagTable table = VoiceFlagTable::parse(table_bytes);
    const CharaVoiceLines lines = voice_gallery::read_lines(TokenList(game.lines), table, game.flags, vars);
    std::size_t heard = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) heard += lines.heard(i) ? 1 : 0;
    return heard;
}

void BM_VoiceGalleryEntry(benchmark::State& state) {
    static const VoiceGame game;
    Vars vars(1024);
    std::size_t heard_shuffled = 0, heard_sorted = 0;
    bench::paired(
        state, "voice gallery entry: shuffled table / sorted table", 1.2,
        [&] { benchmark::DoNotOptimize(heard_shuffled = enter(game.shuffled_table, game, vars)); },
        [&] { benchmark::DoNotOptimize(heard_sorted = enter(game.sorted_table, game, vars)); });
    state.counters["heard"] = static_cast<double>(heard_shuffled);
    state.counters["heard_sorted"] = static_cast<double>(heard_sorted);
}
BENCHMARK(BM_VoiceGalleryEntry)->Unit(benchmark::kMillisecond);

// 64 MiB of records, each a ten-byte name of its own (ASCII, or half-width katakana that decodes
// to three bytes a byte), read and then asked for a name the ordered probe misses, which indexes
// every name.
void BM_VoiceFlagTableAtCap(benchmark::State& state) {
    const bool half_width = state.range(0) != 0;
    const std::size_t records = ((std::size_t{64} << 20) - 32) / 16;
    Bytes file(32 + records * 16, 0);
    for (int k = 0; k < 4; ++k) file[16 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(records >> (8 * k));
    for (std::size_t i = 0; i < records; ++i) {
        std::uint8_t* r = file.data() + 32 + i * 16;
        std::size_t n = i;
        for (int k = 0; k < 10; ++k, n /= half_width ? 63 : 26)
            r[k] = static_cast<std::uint8_t>(half_width ? 0xA1 + n % 63 : 'a' + n % 26);
        r[10] = static_cast<std::uint8_t>(i % 2);
    }
    bench::parse_per_byte(state, file, [](Bytes&& bytes) {
        VoiceFlagTable table = VoiceFlagTable::parse(std::move(bytes));
        benchmark::DoNotOptimize(table.find("absent"));
        return table;
    });
    state.SetLabel(half_width ? "half-width katakana names" : "ASCII names");
}
BENCHMARK(BM_VoiceFlagTableAtCap)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

// A character's list at its costliest shape, one-letter cells: tokenized and decided as the
// screen keeps it (the tokens and a heard bit a line).
void BM_VoiceListOneLetterCells(benchmark::State& state) {
    static const VoiceGame game;
    static const VoiceFlagTable table = VoiceFlagTable::parse(game.shuffled_table);
    static const Bytes file = [] {
        const std::string lines[] = {"1,a,x,", "1,b,y,", "q,c,z,"};
        Bytes bytes;
        for (std::size_t i = 0; bytes.size() < (std::size_t{16} << 20); ++i) {
            bytes.insert(bytes.end(), lines[i % 3].begin(), lines[i % 3].end());
        }
        return bytes;
    }();
    Vars vars(1024);
    bench::parse_per_byte(state, file, [&](Bytes&& bytes) {
        return voice_gallery::read_lines(TokenList::parse(std::move(bytes), false), table, game.flags, vars);
    });
}
BENCHMARK(BM_VoiceListOneLetterCells)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace corvale

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
