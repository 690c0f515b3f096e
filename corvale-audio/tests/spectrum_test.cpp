/*
 * Checks the Fft and SpectrumAnalyzer against values that can be worked out by hand. The transform
 * is compared with a plain double-precision sum, while the analyzer is fed silence, sines lying
 * exactly on a bin, and a block shorter than its size. Each analysis goes in through analyze or
 * analyze_stereo and is then read back through magnitudes or band_levels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <random>
#include <vector>

#include "corvale/audio/spectrum.hpp"

namespace corvale {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Fft, MatchesADirectTransform) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (std::size_t n : {64u, 256u, 1024u}) {
        SCOPED_TRACE(n);
        std::vector<std::complex<float>> data(n);
        for (auto& v : data) v = {value(random), value(random)};
        std::vector<std::complex<double>> direct(n);
        for (std::size_t k = 0; k < n; ++k) {
            for (std::size_t t = 0; t < n; ++t) {
                // The factor repeats every n steps, so reducing k * t modulo n in integers keeps
                // the angle within one turn and its cosine and sine precise.
                const double angle = -2.0 * kPi * static_cast<double>(k * t % n) / static_cast<double>(n);
                direct[k] += std::complex<double>(data[t]) * std::complex<double>(std::cos(angle), std::sin(angle));
            }
        }
        // forward works in place, so the direct sums must be finished before this call overwrites
        // their input. They are not divided by n, which makes an unscaled transform the expected
        // one.
        Fft(n).forward(data);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(data[k].real(), direct[k].real(), 1e-3) << k;
            EXPECT_NEAR(data[k].imag(), direct[k].imag(), 1e-3) << k;
        }
    }
}

TEST(SpectrumAnalyzer, SizesAndEdges) {
    EXPECT_EQ(SpectrumAnalyzer(256, 44100, 16, 200, 10000).size(), 256u);
    EXPECT_EQ(SpectrumAnalyzer(100, 44100, 16, 200, 10000).size(), 128u);
    EXPECT_EQ(SpectrumAnalyzer(5000, 44100, 16, 200, 10000).size(), 4096u);
    const SpectrumAnalyzer analyzer(256, 44100, 16, 200, 10000);
    // A bin is 44100 / 256 = 172.27 Hz wide, so 200 Hz lies at 1.16 bins and the first edge is bin
    // 1.
    EXPECT_EQ(analyzer.band_edges().front(), 1u);
    EXPECT_EQ(analyzer.band_edges().back(), 57u);
    EXPECT_TRUE(std::is_sorted(analyzer.band_edges().begin(), analyzer.band_edges().end()));
}

TEST(SpectrumAnalyzer, SilenceAndASine) {
    SpectrumAnalyzer analyzer(256, 44100, 16, 200, 10000);
    analyzer.analyze(std::vector<float>(256, 0.0f));
    for (std::int32_t level : analyzer.band_levels()) EXPECT_EQ(level, 0);

    // A full-scale sine at a bin's centre: magnitude near 0.25 (Hann gain 0.5, one side).
    std::vector<float> sine(256);
    // 57 whole cycles fit in the 256 samples, which puts all the energy around bin 57 with no
    // phase jump at the block's ends.
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(std::sin(2.0 * kPi * 57.0 * i / 256.0));
    analyzer.analyze(sine);
    EXPECT_NEAR(analyzer.magnitudes()[57], 0.25f, 1e-3f);
    // The lowest band is one bin wide (bin 1): -12.04 dB shows as 87.
    SpectrumAnalyzer exact(256, 44100, 16, 200, 10000);
    std::vector<float> at_one(256);
    for (std::size_t i = 0; i < at_one.size(); ++i) at_one[i] = static_cast<float>(std::sin(2.0 * kPi * 1.0 * i / 256.0));
    exact.analyze(at_one);
    EXPECT_EQ(exact.band_levels()[0], 87);
}

TEST(SpectrumAnalyzer, ShortStereoBlocksArePadded) {
    SpectrumAnalyzer analyzer(256, 44100, 16, 200, 10000);
    // Ten stereo frames are 20 floats, far fewer than the 256 frames of one analysis.
    std::vector<float> stereo(2 * 10, 0.0f);
    analyzer.analyze_stereo(stereo);
    for (std::int32_t level : analyzer.band_levels()) EXPECT_EQ(level, 0);
}

}  // namespace
}  // namespace corvale
