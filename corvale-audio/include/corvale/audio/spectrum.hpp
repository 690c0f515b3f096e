#pragma once

// Band levels 0..100 of the last mixed block for the music room's spectrum display.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvale {

// A forward complex FFT of one power-of-two size, unscaled, in place; tables prepared once.
class Fft {
public:
    explicit Fft(std::size_t size);
    std::size_t size() const { return size_; }
    void forward(std::span<std::complex<float>> data) const;

private:
    std::size_t size_;
    std::vector<std::uint32_t> reversed_;
    std::vector<std::complex<float>> twiddles_;  // e^(-2 pi i k / N), k < N/2
};

class SpectrumAnalyzer {
public:
    // size is rounded up to a power of two within 64..4096; band edges spread logarithmically
    // from `lowest` to `highest` Hz at `rate`.
    SpectrumAnalyzer(std::size_t size, std::uint32_t rate, std::size_t bands, float lowest, float highest);

    void analyze(std::span<const float> values);
    // The mono mix of the last N frames of an interleaved stereo block.
    void analyze_stereo(std::span<const float> samples);

    std::size_t size() const { return size_; }
    const std::vector<std::size_t>& band_edges() const { return edges_; }
    const std::vector<float>& magnitudes() const { return magnitudes_; }
    const std::vector<std::int32_t>& band_levels() const { return levels_; }

private:
    std::size_t size_;
    std::uint32_t rate_;
    Fft fft_;
    std::vector<float> window_;
    std::vector<std::size_t> edges_;
    std::vector<std::complex<float>> buffer_;
    std::vector<float> magnitudes_;
    std::vector<float> mono_;
    std::vector<std::int32_t> levels_;
};

}  // namespace corvale
