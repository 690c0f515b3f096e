/*
 * Turns blocks of audio samples into band levels from 0 to 100, with the bands spaced
 * logarithmically in frequency. The constructor prepares the transform tables, window and band
 * edges once, and later calls reuse them. Stereo input is averaged to mono and then takes the same
 * path: window, in-place FFT, magnitudes, decibel average per band. Each call overwrites the
 * analyzer's own buffers, so two threads must not analyze on one instance at once.
 */
#include "corvale/audio/spectrum.hpp"

#include <algorithm>
#include <cmath>

namespace corvale {

// The size must be a power of two: the bit reversal and the doubling stages of forward both depend
// on it.
Fft::Fft(std::size_t size) : size_(size), reversed_(size), twiddles_(size / 2) {
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < size) ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t r = 0;
        // Mirrors the index bits: with size 8, index 1 (001) maps to 4 (100).
        for (std::size_t b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        reversed_[i] = static_cast<std::uint32_t>(r);
    }
    for (std::size_t k = 0; k < size / 2; ++k) {
        const double angle = -2.0 * 3.14159265358979323846 * static_cast<double>(k) / static_cast<double>(size);
        twiddles_[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
}

// Works in place and unscaled; data must hold at least size_ values.
void Fft::forward(std::span<std::complex<float>> data) const {
    for (std::size_t i = 0; i < size_; ++i) {
        // Swapping only when the partner is higher handles each pair once; a second swap would
        // undo the first.
        if (reversed_[i] > i) std::swap(data[i], data[reversed_[i]]);
    }
    for (std::size_t half = 1; half < size_; half *= 2) {
        // Smaller stages step through the one twiddle table faster: with size 8 and half 2 the
        // stride is 2, so entries 0 and 2 are used.
        const std::size_t stride = size_ / (2 * half);
        for (std::size_t start = 0; start < size_; start += 2 * half) {
            for (std::size_t j = 0; j < half; ++j) {
                const std::complex<float> t = twiddles_[j * stride] * data[start + j + half];
                data[start + j + half] = data[start + j] - t;
                data[start + j] += t;
            }
        }
    }
}

namespace {

// Rounds up to a power of two from 64 to 4096, so 100 becomes 128.
std::size_t fft_size(std::size_t requested) {
    const std::size_t clamped = std::clamp<std::size_t>(requested, 64, 4096);
    std::size_t n = 64;
    while (n < clamped) n *= 2;
    return n;
}

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer(std::size_t size, std::uint32_t rate, std::size_t bands, float lowest, float highest)
    : size_(fft_size(size)),
      rate_(std::max<std::uint32_t>(rate, 1)),
      fft_(size_),
      window_(size_),
      edges_(std::max<std::size_t>(bands, 1)),
      buffer_(size_),
      magnitudes_(size_ / 2),
      levels_(edges_.size(), 0) {
    for (std::size_t i = 0; i < size_; ++i) {
        // Hann window: fading the block's ends towards zero reduces leakage between bins.
        window_[i] = (1.0f - std::cos(6.2831855f * static_cast<float>(i) / static_cast<float>(size_))) * 0.5f;
    }
    const float nyquist = static_cast<float>(rate_) * 0.5f;
    const float lo = std::log(std::max(lowest, 1.0f));
    const float hi = std::log(std::min(std::max(highest, lowest + 1.0f), nyquist));
    const std::size_t b = edges_.size();
    const float d = static_cast<float>(std::max<std::size_t>(b - 1, 1));
    const std::size_t last_bin = size_ / 2 - 1;
    for (std::size_t k = 0; k < b; ++k) {
        // Equal steps in the logarithm give equal frequency ratios: three bands from 100 to 10000
        // Hz start near 100, 1000 and 10000.
        const float f = std::exp(lo + static_cast<float>(k) * (hi - lo) / d);
        const float bin = f * static_cast<float>(last_bin) / nyquist;
        const std::size_t index = bin > 0.0f ? static_cast<std::size_t>(bin) : 0;
        // Bin 0 holds the constant offset of the signal, so no band starts there.
        edges_[k] = index == 0 ? 1 : std::min(index, last_bin);
    }
    mono_.reserve(size_);
}

void SpectrumAnalyzer::analyze(std::span<const float> values) {
    for (std::size_t i = 0; i < size_; ++i) {
        // Input shorter than the transform is padded with zeros; values past size_ are ignored.
        buffer_[i] = {i < values.size() ? values[i] * window_[i] : 0.0f, 0.0f};
    }
    fft_.forward(buffer_);
    const float scale = 1.0f / static_cast<float>(size_);
    for (std::size_t k = 0; k < size_ / 2; ++k) {
        const float re = buffer_[k].real(), im = buffer_[k].imag();
        magnitudes_[k] = std::sqrt(re * re + im * im) * scale;
    }
    const std::size_t half = size_ / 2;
    for (std::size_t b = 0; b < edges_.size(); ++b) {
        const std::size_t start = std::min(edges_[b], half - 1);
        const std::size_t end = b + 1 < edges_.size() ? std::min(edges_[b + 1], half) : half;
        // Low bands can share a starting bin, so a band always averages at least one.
        const std::size_t bins = std::max<std::size_t>(end > start ? end - start : 0, 1);
        float sum = 0.0f;
        for (std::size_t i = 0; i < bins; ++i) {
            const float magnitude = magnitudes_[std::min(start + i, half - 1)];
            // The small addend keeps the logarithm finite: silence gives -100 dB, which becomes
            // level 0 below.
            sum += std::max(20.0f * std::log10(magnitude + 0.00001f), -100.0f);
        }
        const float level = sum / static_cast<float>(bins) + 100.0f;
        // NaN passes through clamp, and converting it to an integer is undefined, so it is caught
        // first.
        levels_[b] = std::isnan(level) ? 0 : static_cast<std::int32_t>(std::clamp(level, 0.0f, 100.0f));
    }
}

void SpectrumAnalyzer::analyze_stereo(std::span<const float> samples) {
    const std::size_t frames = samples.size() / 2;
    const std::size_t n = std::min(size_, frames);
    mono_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Takes the newest frames: with 1500 frames and a size of 1024, reading starts at frame
        // 476.
        const std::size_t f = frames - n + i;
        mono_[i] = (samples[2 * f] + samples[2 * f + 1]) * 0.5f;
    }
    analyze(mono_);
}

}  // namespace corvale
