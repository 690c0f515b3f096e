// Whole sound decodes at their costliest shapes, each paired with its library alone on the same
// bytes: WAV encodings through libsndfile (the compressed ones at their highest ratio of samples
// to bytes, GSM 6.10 first) against sf_readf_short to the end, and Ogg Vorbis (silence, the most
// samples a byte, and a real recording) against ov_read_float to the end. libsndfile alone makes
// 16-bit samples, as the engine keeps them (of a float file, with its own conversion).
// Each case prints the ratio of the medians beside its target, ns a byte of the file and the peak
// heap of one decode a byte of the file and a decoded sample (one copy of the samples is 2).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvale/audio/sndfile_memory.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/audio/vorbis_memory.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/heap_meter.hpp"
#include "paired_ratio.hpp"

namespace {

using namespace corvale;
using fixtures::WavCodec;

constexpr double kTarget = 1.3;
// Long enough that opening the file is lost in the decode, short enough for a quick run.
constexpr std::uint64_t kFrames = std::uint64_t{4} << 20;

std::vector<std::int16_t> noise() {
    std::vector<std::int16_t> out(48000);
    std::uint32_t state = 7;
    for (std::int16_t& s : out) {
        state = state * 1103515245u + 12345u;
        s = static_cast<std::int16_t>(static_cast<int>((state >> 16) % 8192) - 4096);
    }
    return out;
}

// libsndfile alone: the whole file read in blocks of 4096 16-bit samples.
void sndfile_alone(ByteView bytes) {
    SF_VIRTUAL_IO io = vaw::sndfile_memory_io();
    vaw::SndfileMemory memory{bytes, 0};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr) std::abort();
    static std::vector<short> block(4096);
    const sf_count_t chunk = 4096 / info.channels;
    while (sf_readf_short(file, block.data(), chunk) > 0) benchmark::DoNotOptimize(block.data());
    sf_close(file);
}

// libvorbisfile alone: ov_read_float to the end.
void vorbisfile_alone(ByteView bytes) {
    audio::VorbisMemory memory{bytes, 0};
    const ov_callbacks callbacks = audio::vorbis_memory_callbacks();
    OggVorbis_File vf;
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) std::abort();
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &link);
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        benchmark::DoNotOptimize(pcm);
    }
    ov_clear(&vf);
}

// The paired ratio, then ns a byte and the peak heap of one more decode of ours.
void decode_case(benchmark::State& state, const std::string& name, const Bytes& bytes,
                 const std::function<void()>& library) {
    std::size_t samples = 0;
    bench::paired(
        state, name.c_str(), kTarget,
        [&] {
            auto sound = vaw::decode_sound(bytes);
            if (!sound) std::abort();
            samples = sound->samples.size();
            benchmark::DoNotOptimize(sound->samples.data());
        },
        library);
    fixtures::HeapMeter meter;
    const auto sound = vaw::decode_sound(bytes);
    const auto peak = static_cast<double>(meter.peak_bytes());
    const double ours_ns = bench::ratios()[name].ours_ns;
    state.counters["ns_per_byte"] = ours_ns / static_cast<double>(bytes.size());
    state.counters["peak_heap_per_byte"] = peak / static_cast<double>(bytes.size());
    state.counters["peak_heap_per_sample"] = peak / static_cast<double>(std::max<std::size_t>(samples, 1));
}

void wav_case(benchmark::State& state, const char* name, WavCodec codec) {
    const std::vector<std::int16_t> pattern = noise();
    const Bytes bytes = fixtures::encoded_wav(codec, pattern, kFrames, 1, 8000);
    decode_case(state, name, bytes, [&] { sndfile_alone(bytes); });
}

void BM_wav_gsm(benchmark::State& state) { wav_case(state, "GSM 6.10 WAV / libsndfile", WavCodec::Gsm610); }
void BM_wav_ima(benchmark::State& state) { wav_case(state, "IMA ADPCM WAV / libsndfile", WavCodec::ImaAdpcm); }
void BM_wav_ms(benchmark::State& state) { wav_case(state, "MS ADPCM WAV / libsndfile", WavCodec::MsAdpcm); }
void BM_wav_g721(benchmark::State& state) { wav_case(state, "G.721 WAV / libsndfile", WavCodec::G721); }
void BM_wav_ulaw(benchmark::State& state) { wav_case(state, "u-law WAV / libsndfile", WavCodec::Ulaw); }
void BM_wav_float(benchmark::State& state) { wav_case(state, "float WAV / libsndfile", WavCodec::Float); }

void BM_vorbis_silence(benchmark::State& state) {
    const std::vector<float> silence(kFrames * 2, 0.0f);
    const Bytes bytes = fixtures::vorbis_stream(silence, 2, 8000, {}, -0.1f);
    decode_case(state, "Vorbis silence / libvorbisfile", bytes, [&] { vorbisfile_alone(bytes); });
}

void BM_vorbis_recording(benchmark::State& state) {
    const Bytes bytes = fixtures::read_media(fixtures::kFreedesktopSounds / "phone-incoming-call.oga");
    decode_case(state, "Vorbis recording / libvorbisfile", bytes, [&] { vorbisfile_alone(bytes); });
}

}  // namespace

BENCHMARK(BM_wav_gsm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wav_ima)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wav_ms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wav_g721)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wav_ulaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wav_float)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vorbis_silence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vorbis_recording)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return corvale::bench::run_and_print_ratios(argc, argv); }
