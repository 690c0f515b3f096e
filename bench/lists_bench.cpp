// The content lists at their costliest shapes near the 64 MiB list cap: one-letter cells ("a,")
// read as the picture list table, the music list, the music room's list (beside a normal music
// list, and a normal room list beside a music list of one-letter names), the movie list and the
// gallery voice lists; one picture name the size of the whole file as a picture list line; and
// the picture candidates of a name the size of a settings file; the scene data of characters
// without scenes and of scenes without films, read and walked for the total percent. Each prints ns per input byte and
// the heap's peak per input byte ("peak_per_byte", temporaries included; the file's own buffer,
// which the caller holds, is not in it). The time is the thread's CPU time.
//
//   build/rel/bench/lists_bench --benchmark_filter=ListTable   (LISTS_BENCH_MIB=16 for a smaller file)

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/fixtures/content_list_shapes.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/save/sysfile.hpp"

namespace {

using namespace corvale;

std::size_t file_bytes() {
    const char* mib = std::getenv("LISTS_BENCH_MIB");
    const std::size_t n = mib ? std::strtoull(mib, nullptr, 10) : 0;
    return (n > 0 ? n : 64) << 20;
}

// `unit` repeated up to `size` bytes.
Bytes repeated(std::string_view unit, std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(unit[i % unit.size()]);
    return bytes;
}

Bytes one_letter_cells() { return repeated("a,", file_bytes()); }

// The time this thread has run: on a shared machine, what a core spends on the work.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs `work` once per iteration and reports its time and heap peak per byte of `input`.
template <typename Work>
void measure(benchmark::State& state, std::size_t input, Work&& work) {
    std::uint64_t peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        fixtures::HeapMeter meter;
        const double start = thread_seconds();
        work();
        seconds += thread_seconds() - start;
        peak = std::max(peak, meter.peak_bytes());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ns_per_byte"] = seconds * 1e9 / runs / static_cast<double>(input);
    state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(input);
}

void BM_Tokenize_OneLetterCells(benchmark::State& state) {
    const Bytes file = one_letter_cells();
    measure(state, file.size(), [&] { benchmark::DoNotOptimize(chunk::tokenize_list(file, false).size()); });
}

void BM_ListTable_OneLetterCells(benchmark::State& state) {
    const std::vector<Bytes> files{one_letter_cells()};
    measure(state, files[0].size(), [&] { benchmark::DoNotOptimize(ListTable::from_lines(files).rows.size()); });
}

void BM_ListTable_OneWholeLine(benchmark::State& state) {
    const std::vector<Bytes> files{repeated("x", file_bytes() - (4 << 20))};
    measure(state, files[0].size(), [&] {
        const ListTable table = ListTable::from_lines(files);
        benchmark::DoNotOptimize(ListTable::cell_name(table, 0, 0)->size());
    });
}

void BM_MusicList_OneLetterCells(benchmark::State& state) {
    const Bytes file = one_letter_cells();
    measure(state, file.size(), [&] { benchmark::DoNotOptimize(NamePairList::parse(file).pairs.size()); });
}

void BM_MusicRoom_OneLetterCells(benchmark::State& state) {
    const Bytes music = repeated("bgm01,Opening,bgm02,Ending,", 27 * 40);
    const Bytes room = one_letter_cells();
    measure(state, room.size(), [&] {
        NamePairList list = NamePairList::parse(music);
        MusicRoomList::parse(list, room);
        benchmark::DoNotOptimize(list.music_room.size());
    });
}

// A normal room list whose rows name their music, over a music list of one-letter names that
// none of them matches: every lookup goes through the whole music list.
void BM_MusicRoom_LargeMusicList(benchmark::State& state) {
    const Bytes music = one_letter_cells();
    std::string rows;
    for (int r = 0; r < 40; ++r) rows += "Title,track" + std::to_string(r) + ",1,30,text,*,@,x,";
    const Bytes room(rows.begin(), rows.end());
    measure(state, music.size(), [&] {
        NamePairList list = NamePairList::parse(music);
        MusicRoomList::parse(list, room);
        benchmark::DoNotOptimize(list.music_room.size());
    });
}

void BM_MovieList_OneLetterCells(benchmark::State& state) {
    const Bytes file = one_letter_cells();
    measure(state, file.size(), [&] { benchmark::DoNotOptimize(MovieList::parse(file).pairs.size()); });
}

void BM_CgVoices_ShortRecords(benchmark::State& state) {
    const Bytes file = repeated("1,1,a,", file_bytes());
    measure(state, file.size(), [&] {
        benchmark::DoNotOptimize(CgVoiceList::read(file).size());
    });
}

// The viewer's lookup when its picture changes: a row no record names walks every record.
void BM_CgVoices_LookupPerPictureChange(benchmark::State& state) {
    const Bytes file = repeated("1,1,a,", file_bytes());
    const CgVoices voices = CgVoiceList::read(file);
    for (auto _ : state) benchmark::DoNotOptimize(voices.voice_at(7, 0).has_value());
}

void BM_SceneVoices_ShortRecords(benchmark::State& state) {
    const Bytes file = repeated("@,", file_bytes());
    measure(state, file.size(), [&] {
        benchmark::DoNotOptimize(SceneVoiceList::parse(chunk::tokenize_list(file, false)).groups.size());
    });
}

void scene_data(benchmark::State& state, fixtures::SceneShape shape) {
    const Bytes file = fixtures::scene_shape(shape, file_bytes());
    measure(state, file.size(), [&] { benchmark::DoNotOptimize(SceneList::parse(file).value().characters.size()); });
}
void BM_SceneList_EmptyCharacters(benchmark::State& state) { scene_data(state, fixtures::SceneShape::EmptyCharacters); }
void BM_SceneList_EmptyScenes(benchmark::State& state) { scene_data(state, fixtures::SceneShape::EmptyScenes); }

// The scene replay's entry: the percent over every scene, one walk of the list.
void BM_SceneList_TotalPercent(benchmark::State& state) {
    const Bytes file = fixtures::scene_shape(fixtures::SceneShape::EmptyScenes, file_bytes());
    const SceneList list = SceneList::parse(file).value();
    const SystemData data = SystemData::new_default();
    measure(state, file.size(), [&] { benchmark::DoNotOptimize(progression::total_scene_percent(list, data)); });
}

void BM_PictureCandidates_WholeFileName(benchmark::State& state) {
    fixtures::TempDir dir;
    const auto vfs = Vfs::open(dir.path());
    if (!vfs) std::abort();
    const std::string name(file_bytes(), 'b');
    measure(state, name.size(), [&] { benchmark::DoNotOptimize(core_modes::load_picture(*vfs, name).has_value()); });
}

}  // namespace

BENCHMARK(BM_Tokenize_OneLetterCells)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTable_OneLetterCells)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListTable_OneWholeLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MusicList_OneLetterCells)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MusicRoom_OneLetterCells)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MusicRoom_LargeMusicList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieList_OneLetterCells)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgVoices_ShortRecords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgVoices_LookupPerPictureChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneVoices_ShortRecords)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneList_EmptyCharacters)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneList_EmptyScenes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneList_TotalPercent)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureCandidates_WholeFileName)->Iterations(1)->Unit(benchmark::kMillisecond);
