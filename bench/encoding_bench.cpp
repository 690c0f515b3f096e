// Decode throughput of the legacy text decoders against ICU's converter on the same bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include "corvale/core/encoding.hpp"
#include "run_table.hpp"

namespace {

using corvale::Bytes;
using corvale::TextEncoding;

// About 1 MB of game-like Japanese: narration, dialogue with ASCII names and numbers,
// half-width katakana sound effects and full-width punctuation.
const Bytes& japanese_text() {
    static const Bytes text = [] {
        const char* lines[] = {
            "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。",
            "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
            "【Yuki】「おはようございます、先輩！今日は一緒に図書館へ行きませんか？」",
            "彼女は少し驚いた顔をして、それから静かに笑った。「うん、行こう。」",
            "ｶﾞﾀｶﾞﾀｯ！　窓の外で何かが揺れた。時計は午後3時15分を指している。",
            "Chapter 12: The Festival / 第十二章　夏祭りの夜",
            "「ＨＰが５０％を下回りました。回復アイテムを使いますか？」",
            "その日、僕たちは初めて本当の意味で言葉を交わしたのだと思う。",
        };
        std::string utf8;
        for (std::size_t i = 0; utf8.size() < 1536 * 1024; ++i) {
            utf8 += lines[(i * 7 + i / 8) % 8];
            utf8 += (i % 5 == 4) ? "\r\n" : "";
        }
        Bytes sjis = corvale::encoding::encode_sjis(utf8);
        sjis.resize(1 << 20);
        // Do not end in the middle of a two-byte character.
        while (sjis.back() >= 0x80) sjis.pop_back();
        return sjis;
    }();
    return text;
}

void BM_DecodeWithShiftJis(benchmark::State& state) {
    const Bytes& text = japanese_text();
    for (auto _ : state) {
        std::string out = corvale::encoding::decode_with(TextEncoding::ShiftJis, text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeWithShiftJis);

void BM_DecodeAuto(benchmark::State& state) {
    const Bytes& text = japanese_text();
    for (auto _ : state) {
        std::string out = corvale::encoding::decode_auto(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeAuto);

// Many short names of unknown encoding, as a voice table of eight-byte names of random high
// bytes has them: every name is scored in each legacy encoding.
void BM_DecodeAutoShortNames(benchmark::State& state) {
    constexpr std::size_t kNames = 1 << 16;
    static const Bytes names = [] {
        Bytes b(8 * kNames);
        std::uint32_t seed = 0x9E3779B9u;
        for (std::uint8_t& c : b) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<std::uint8_t>(0x80 | (seed >> 24));
        }
        return b;
    }();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kNames; ++i) {
            std::string out = corvale::encoding::decode_auto(corvale::ByteView(names).subspan(8 * i, 8));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["ns_per_name"] = benchmark::Counter(static_cast<double>(state.iterations() * kNames),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_DecodeAutoShortNames);

void icu_to_uchars(benchmark::State& state, const char* converter_name) {
    const Bytes& text = japanese_text();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(converter_name, &status);
    if (U_FAILURE(status)) {
        state.SkipWithError(u_errorName(status));
        return;
    }
    // Output sized like ours would be if it allocated per call: one UTF-16 unit per byte.
    std::vector<UChar> out(text.size() + 1);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                       reinterpret_cast<const char*>(text.data()),
                                       static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
        if (U_FAILURE(status)) state.SkipWithError(u_errorName(status));
    }
    ucnv_close(converter);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_IcuToUChars_ShiftJis(benchmark::State& state) { icu_to_uchars(state, "Shift_JIS"); }
BENCHMARK(BM_IcuToUChars_ShiftJis);

void BM_IcuToUChars_Windows31j(benchmark::State& state) { icu_to_uchars(state, "windows-31j"); }
BENCHMARK(BM_IcuToUChars_Windows31j);

// Same as ours: a fresh output buffer per call.
void BM_IcuToUChars_ShiftJisAllocating(benchmark::State& state) {
    const Bytes& text = japanese_text();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("Shift_JIS", &status);
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        std::u16string out(text.size() + 1, u'\0');
        int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                       reinterpret_cast<const char*>(text.data()),
                                       static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
    }
    ucnv_close(converter);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IcuToUChars_ShiftJisAllocating);

}  // namespace

namespace {

// Console output as usual, plus the throughput of each run kept for the closing ratios.
class RatioReporter : public corvale::bench::FigureReporter {
public:
    RatioReporter() : FigureReporter(Repetitions::Median, "bytes_per_second") {}

    void print_ratios() const {
        const double icu = figure("BM_IcuToUChars_ShiftJis");
        if (icu <= 0) return;
        for (const char* ours : {"BM_DecodeWithShiftJis", "BM_DecodeAuto"}) {
            const double value = figure(ours);
            if (value > 0)
                std::printf("%-24s %8.1f MB/s = %.2fx ICU Shift_JIS (%.1f MB/s)\n", ours,
                            value / 1e6, value / icu, icu / 1e6);
        }
    }
};

}  // namespace

int main(int argc, char** argv) { return corvale::bench::run_and_print_table<RatioReporter>(argc, argv); }
