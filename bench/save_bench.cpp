// Save files on disk (the build folder, not tmpfs): a slot encoded and written durably beside
// the same bytes written with the bare open/write/fsync/rename/fsync-folder calls; without the
// syncs beside a bare write and rename; a slot and the system file read from their files through
// the store and decoded, beside the bare open/fstat/read of the same file; a slot's header read
// as a listing reads it, beside the bare read of as many bytes; the system file's encoding on its
// own. Each pair runs in the same program and the closing lines print the ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "corvale/engine/file_save_store.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/save/sysfile.hpp"
#include "run_table.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corvale;

const fs::path& folder() {
    static const fs::path path = [] {
        fs::path p = fs::current_path() / "save_bench_files";
        fs::create_directories(p);
        return p;
    }();
    return path;
}

GameSave sample_slot() {
    GameSave save;
    save.log = SavedLog::new_empty();
    for (std::size_t i = 0; i < 200; ++i) save.log->texts[i] = "A line of the backlog, number " + std::to_string(i);
    save.messages[0] = "The current message.";
    save.cut_in = std::vector<std::int32_t>(256, 0);
    for (std::size_t i = 0; i < save.thumbnail.pixels.size(); ++i) save.thumbnail.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u);
    return save;
}

// Skips the syncs: the same durable sequence without its fsync calls.
class NoSyncCalls final : public SaveFileCalls {
public:
    int sync(int) override { return 0; }
    int sync_folder(int) override { return 0; }
};

void bare_write(const Bytes& bytes, bool durable) {
    const std::string target = (folder() / "bare.sav").string();
    const std::string temp = (folder() / ".bare.sav.tmp").string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    if (durable) ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    if (durable) {
        const int dir = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
}

// The file's bytes, or its first `most`, with the plain calls a reader needs: open, fstat for
// the size, read.
Bytes read_bytes(const fs::path& path, std::size_t most = SIZE_MAX) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) std::abort();
    Bytes bytes(std::min(static_cast<std::size_t>(info.st_size), most));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// Slot 3 and the system file on disk, written once for the read pairs.
FileSaveStore& written_store() {
    static FileSaveStore store = [] {
        FileSaveStore s(folder());
        GameSave save = sample_slot();
        SystemData data;
        if (!GameSave::save_slot(SavePathPrefix{}, s, 3, save, TimeBlock{}) ||
            !SystemData::save(data, s, SavePathPrefix{}, TimeBlock{}, true)) {
            std::abort();
        }
        return s;
    }();
    return store;
}

void BM_SlotSaveDurable(benchmark::State& state) {
    FileSaveStore store(folder());
    GameSave save = sample_slot();
    for (auto _ : state) {
        if (!GameSave::save_slot(SavePathPrefix{}, store, 1, save, TimeBlock{})) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SlotSaveDurable)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareDurableWrite(benchmark::State& state) {
    const Bytes bytes = GameSave::write(sample_slot());
    for (auto _ : state) bare_write(bytes, true);
}
BENCHMARK(BM_BareDurableWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SlotSaveNoSync(benchmark::State& state) {
    NoSyncCalls calls;
    FileSaveStore store(folder(), calls);
    GameSave save = sample_slot();
    for (auto _ : state) {
        if (!GameSave::save_slot(SavePathPrefix{}, store, 2, save, TimeBlock{})) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SlotSaveNoSync)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareWrite(benchmark::State& state) {
    const Bytes bytes = GameSave::write(sample_slot());
    for (auto _ : state) bare_write(bytes, false);
}
BENCHMARK(BM_BareWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SlotRead(benchmark::State& state) {
    const FileSaveStore& store = written_store();
    for (auto _ : state) benchmark::DoNotOptimize(GameSave::load_slot(SavePathPrefix{}, store, 3));
}
BENCHMARK(BM_SlotRead)->Unit(benchmark::kMicrosecond);

// As the save and load pages list a slot: only as far as its header chunks.
void BM_SlotReadHeader(benchmark::State& state) {
    const FileSaveStore& store = written_store();
    SlotSummary summary;
    for (auto _ : state) {
        if (!GameSave::load_header_into(SavePathPrefix{}, store, 3, summary)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(summary);
    }
}
BENCHMARK(BM_SlotReadHeader)->Unit(benchmark::kMicrosecond);

void BM_SlotHeaderBytes(benchmark::State& state) {
    (void)written_store();
    const std::size_t header = static_cast<std::size_t>(GameSave::header_length(GameSave::write(sample_slot())));
    for (auto _ : state) benchmark::DoNotOptimize(read_bytes(folder() / "sav" / GameSave::file_name(3), header));
}
BENCHMARK(BM_SlotHeaderBytes)->Unit(benchmark::kMicrosecond);

void BM_SlotBytes(benchmark::State& state) {
    (void)written_store();
    for (auto _ : state) benchmark::DoNotOptimize(read_bytes(folder() / "sav" / GameSave::file_name(3)));
}
BENCHMARK(BM_SlotBytes)->Unit(benchmark::kMicrosecond);

void BM_SystemRead(benchmark::State& state) {
    const FileSaveStore& store = written_store();
    for (auto _ : state) benchmark::DoNotOptimize(SystemData::load(store, SavePathPrefix{}, SystemData{}.large_variables, true));
}
BENCHMARK(BM_SystemRead)->Unit(benchmark::kMicrosecond);

void BM_SystemWrite(benchmark::State& state) {
    const SystemData data;
    for (auto _ : state) benchmark::DoNotOptimize(SystemData::write(data));
}
BENCHMARK(BM_SystemWrite)->Unit(benchmark::kMicrosecond);

void BM_SystemBytes(benchmark::State& state) {
    (void)written_store();
    for (auto _ : state) benchmark::DoNotOptimize(read_bytes(folder() / "sav" / "sysfile3.sav"));
}
BENCHMARK(BM_SystemBytes)->Unit(benchmark::kMicrosecond);

// The writes are paired in wall time (a sync waits without the CPU); the reads in the thread's
// CPU time, which a busy machine disturbs less. A read pair has no target: the store's read
// plus the decode beside the bare read of the same file shows what decoding adds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            real_[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const {
        const auto find = [](const std::map<std::string, double>& times, const std::string& prefix) {
            for (const auto& [name, t] : times)
                if (name.rfind(prefix, 0) == 0) return t;
            return 0.0;
        };
        const struct {
            const char* ours;
            const char* base;
            bool cpu;
            double target;  // 0: none
        } pairs[] = {{"BM_SlotSaveDurable", "BM_BareDurableWrite", false, 1.1},
                     {"BM_SlotSaveNoSync", "BM_BareWrite", false, 1.5},
                     {"BM_SlotRead", "BM_SlotBytes", true, 0},
                     {"BM_SlotReadHeader", "BM_SlotHeaderBytes", true, 0},
                     {"BM_SystemRead", "BM_SystemBytes", true, 0}};
        for (const auto& p : pairs) {
            const auto& times = p.cpu ? cpu_ : real_;
            const double ours = find(times, p.ours);
            const double base = find(times, p.base);
            if (ours <= 0 || base <= 0) continue;
            std::printf("%-20s %.2fx %s, %s time", p.ours, ours / base, p.base, p.cpu ? "CPU" : "wall");
            if (p.target > 0) std::printf(" (target at most %.1fx)", p.target);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> real_;
    std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    const int status = corvale::bench::run_and_print_table<RatioReporter>(argc, argv);
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return status;
}
