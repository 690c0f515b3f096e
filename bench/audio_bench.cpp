// The audio path against plain baselines in the same run:
// - a 10 ms block at 48 kHz with 18 channels playing 44.1 kHz sounds and both music players
//   cross-fading, beside a plain loop that interpolates and sums the same 20 sources into 16 bits;
// - a real .oga decoded whole by vaw::decode_sound, beside libvorbisfile alone;
// - the same file streamed by WgqStream::read_frames, beside ov_read_float, at the file's own
//   rate and resampled to another.
// The table after the run prints each case's ratio to its baseline in CPU time (the machine is
// shared, so wall time says more about the neighbours than about the code).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/audio/vorbis_memory.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "run_table.hpp"

namespace {

using namespace corvale;

// Times the mixer, the sound decoder and the music stream, each against a hand-written loop or
// direct libvorbisfile calls doing comparable work. The mixer and its baseline run on generated
// samples and keep their play positions from block to block, while the decoding cases all read one
// in-memory file that is loaded once. Each benchmark function builds its inputs before its timed
// loop, and failed opens or decodes abort the program. RatioReporter gathers the CPU times by
// benchmark name as runs are reported, and divides them pairwise when the table is printed.
constexpr std::uint32_t kOutRate = 48000;
constexpr std::size_t kBlock = 480;  // 10 ms
constexpr std::uint32_t kSourceRate = 44100;

// Takes the mixer's output and drops it, so that no device or host player adds to the time. The
// rate it reports is the one the mixer is built with.
struct NullSink : AudioSink {
    std::uint32_t sample_rate() const override { return kOutRate; }
    // Passing the pointer to DoNotOptimize makes the samples count as used, so the work behind
    // them cannot be optimised away.
    void write_samples(std::span<const std::int16_t> samples) override { benchmark::DoNotOptimize(samples.data()); }
    void host_music_play(const std::string&, std::int32_t) override {}
    void host_music_stop() override {}
    void host_music_set(std::int32_t) override {}
    void host_music_stop_alt() override {}
};

// Interleaved stereo that repeats exactly from run to run: a ramp wrapped into -8000 to 7999,
// about a quarter of full scale. With seed 1 the first value is 98 - 8000 = -7902. Different seeds
// give different slopes.
std::vector<std::int16_t> source_samples(std::size_t frames, int seed) {
    std::vector<std::int16_t> out(2 * frames);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int16_t>(((i + 1) * (97 + seed)) % 16000 - 8000);
    return out;
}

// The members are destroyed in reverse order: the mixer goes first, then the Vfs, then the folder
// on disk.
struct MixWorld {
    fixtures::TempDir dir;
    std::unique_ptr<Vfs> vfs;
    std::unique_ptr<Mixer> mixer;

    MixWorld() {
        const std::vector<std::int16_t> track = source_samples(kSourceRate * 30, 1);
        dir.write_file("wgq/a.wgq", fixtures::pcm16_wav(track, 2, kSourceRate));
        dir.write_file("wgq/b.wgq", fixtures::pcm16_wav(track, 2, kSourceRate));
        vfs = std::make_unique<Vfs>(std::move(*Vfs::open(dir.path())));
        mixer = std::make_unique<Mixer>(static_cast<std::int32_t>(kOutRate));
        DecodedSound sound;
        sound.samples = source_samples(kSourceRate * 2, 2);
        sound.sample_rate = kSourceRate;
        sound.channels = 2;
        // Eight effect and eight voice channels, which with the two system channels below make 18;
        // the two music tracks bring the sources to 20.
        for (std::int32_t c = 0; c < 8; ++c) {
            (void)mixer->se.set_sound(c, sound);
            mixer->se.start(c, true, 0);
            (void)mixer->voice.set_sound(c, "ab", sound);
            mixer->voice.start(c, true, 0);
        }
        mixer->system_sounds.overlap = true;
        mixer->system_sounds.set(0, sound);
        mixer->system_sounds.play_number(0, 100);
        // Channel 0 is given the sound that channel 1 holds and is marked playing by hand. Channel
        // 1 only has its looping flag set here, so it counts on play_number having started it.
        mixer->system_sounds.channels[0].install(mixer->system_sounds.channels[1].sound);
        mixer->system_sounds.channels[0].playing = mixer->system_sounds.channels[0].looping = true;
        mixer->system_sounds.channels[1].looping = true;
        // A cross-fade that lasts the whole run: a fades out over an hour while b fades in.
        (void)mixer->music.play(*vfs, "a", 0, 100, 0, 0);
        (void)mixer->music.play(*vfs, "b", 0, 100, 36000, 36000);
    }
};

void BM_mixer_block(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the world is built once, outside the timed loop, and the fade carries on.
    static MixWorld world;
    NullSink sink;
    for (auto _ : state) {
        // The 10 ms must match kBlock: 480 frames / 48000 Hz = 10 ms. Otherwise time-based fades
        // would run at another pace than the samples.
        world.mixer->tick(10);
        world.mixer->render(kBlock, sink, world.vfs.get());
    }
}

// The same 20 stereo sources, interpolated from 44.1 kHz and summed into 16 bits.
void BM_plain_block(benchmark::State& state) {
    struct Source {
        std::vector<std::int16_t> samples;
        double position = 0.0;
    };
    std::vector<Source> sources;
    for (int i = 0; i < 20; ++i) sources.push_back({source_samples(kSourceRate * 2, i), 0.0});
    std::vector<float> mix(2 * kBlock);
    std::vector<std::int16_t> out(2 * kBlock);
    // Source frames per output frame: 44100 / 48000 = 0.91875, so a block of 480 uses 441 source
    // frames.
    const double step = static_cast<double>(kSourceRate) / kOutRate;
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (Source& s : sources) {
            const std::size_t frames = s.samples.size() / 2;
            for (std::size_t i = 0; i < kBlock; ++i) {
                // One subtraction is enough, since a step is shorter than one frame. Keeping the
                // fraction lets the loop join without a jump in phase.
                if (s.position >= static_cast<double>(frames)) s.position -= static_cast<double>(frames);
                const std::size_t k = static_cast<std::size_t>(s.position);
                // The last frame interpolates towards the first. Of 88200 frames, position 88199.5
                // gives k = 88199, n = 0 and t = 0.5.
                const std::size_t n = k + 1 < frames ? k + 1 : 0;
                const float t = static_cast<float>(s.position - static_cast<double>(k));
                for (int c = 0; c < 2; ++c) {
                    const float a = s.samples[2 * k + c] / 32768.0f, b = s.samples[2 * n + c] / 32768.0f;
                    mix[2 * i + c] += (a + t * (b - a)) * 0.5f;
                }
                s.position += step;
            }
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The sum of 20 sources can pass full scale, so it is clamped before the conversion;
            // an unclamped value might not fit in 16 bits.
            out[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767.0f));
        }
        benchmark::DoNotOptimize(out.data());
    }
}

const Bytes& oga() {
    static const Bytes bytes = fixtures::read_media(fixtures::kFreedesktopSounds / "phone-incoming-call.oga");
    return bytes;
}

// libvorbisfile over the bytes, read with ov_read_float to the end; `per_call` frames at most.
template <typename Sink>
void vorbisfile_read(Sink&& sink) {
    // The decoder keeps a pointer to this cursor, so it must outlive ov_clear. A new one per call
    // starts each read at the first byte.
    audio::VorbisMemory memory{oga(), 0};
    const ov_callbacks callbacks = audio::vorbis_memory_callbacks();
    OggVorbis_File vf;
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) std::abort();
    const int channels = ov_info(&vf, -1)->channels;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &link);
        // A hole is a gap in the data, not the end, so reading goes on. Zero is the end, and other
        // negative values are errors that also stop the loop.
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        // pcm holds one array per channel, owned by libvorbisfile and valid only until the next
        // read, so the sink must copy what it keeps.
        sink(pcm, n, channels);
    }
    ov_clear(&vf);
}

void BM_decode_sound(benchmark::State& state) {
    for (auto _ : state) {
        auto sound = vaw::decode_sound(oga());
        if (!sound) std::abort();
        benchmark::DoNotOptimize(sound->samples.data());
    }
}

// libvorbisfile alone, keeping the samples as 16 bits the same way.
void BM_vorbisfile_decode(benchmark::State& state) {
    for (auto _ : state) {
        // Starts empty with nothing reserved, so the cost of growing it is part of the baseline.
        std::vector<std::int16_t> samples;
        vorbisfile_read([&samples](float** pcm, long n, int channels) {
            for (long i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    samples.push_back(static_cast<std::int16_t>(std::clamp(pcm[c][i], -1.0f, 1.0f) * 32767.0f));
                }
            }
        });
        benchmark::DoNotOptimize(samples.data());
    }
}

// Opens and drains the stream once per iteration, so opening is timed, as it is in
// vorbisfile_read. A rate of 0 means the file's own.
void stream_at(benchmark::State& state, std::uint32_t rate) {
    std::vector<float> block(2 * 1024);
    for (auto _ : state) {
        auto stream = WgqStream::open(oga());
        if (!stream) std::abort();
        const std::uint32_t out_rate = rate == 0 ? stream->source_rate() : rate;
        // The size passed counts floats but the result counts frames: a full read of 2048 floats
        // returns 1024. Anything shorter ends the loop.
        while (stream->read_frames(block.data(), block.size(), out_rate) == block.size() / 2) {
        }
        benchmark::DoNotOptimize(block.data());
    }
}

void BM_stream_frames(benchmark::State& state) { stream_at(state, 0); }
void BM_stream_resampled(benchmark::State& state) { stream_at(state, 22050); }

// ov_read_float with the frames copied out as stereo pairs.
void BM_vorbisfile_stream(benchmark::State& state) {
    std::vector<float> block;
    // Room for the 4096 frames that one read returns at most, so no allocation happens inside the
    // timed loop.
    block.reserve(2 * 4096);
    for (auto _ : state) {
        vorbisfile_read([&block](float** pcm, long n, int channels) {
            block.clear();
            // A mono file has no pcm[1], so its one channel fills both sides; channels past the
            // second are ignored.
            const float* right = channels > 1 ? pcm[1] : pcm[0];
            for (long i = 0; i < n; ++i) {
                block.push_back(pcm[0][i]);
                block.push_back(right[i]);
            }
            benchmark::DoNotOptimize(block.data());
        });
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Averages and other aggregates are left out, as are failed runs. With repetitions,
            // the last one reported under a name replaces the earlier ones.
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) times_[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
    }
    void print_ratios() const {
        struct Row {
            const char* ours;
            const char* base;
            double target;
        };
        // The names must equal the reported run names. Registering a benchmark with arguments adds
        // them to its name, and its row would then vanish from the table.
        const Row rows[] = {{"BM_mixer_block", "BM_plain_block", 1.5},
                            {"BM_decode_sound", "BM_vorbisfile_decode", 1.1},
                            {"BM_stream_frames", "BM_vorbisfile_stream", 1.2},
                            {"BM_stream_resampled", "BM_vorbisfile_stream", 1.5}};
        std::printf("\n%-22s %-22s %8s %8s\n", "case", "baseline", "ratio", "target");
        for (const Row& row : rows) {
            const auto ours = times_.find(row.ours), base = times_.find(row.base);
            // A filtered run may lack either side; that row is skipped. The target is only
            // printed, never enforced.
            if (ours == times_.end() || base == times_.end() || base->second <= 0) continue;
            std::printf("%-22s %-22s %8.2f %8.2f\n", row.ours, row.base, ours->second / base->second, row.target);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

// Both benchmarks of a pair need the same unit, because the stored times are already scaled to it:
// 1.2 ms over 1000 us would print as 0.00.
BENCHMARK(BM_mixer_block)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_block)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_decode_sound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vorbisfile_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_resampled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vorbisfile_stream)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return corvale::bench::run_and_print_table<RatioReporter>(argc, argv); }
