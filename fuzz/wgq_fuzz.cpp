// Music files: the header, then the stream opened over the same bytes and read for a bounded
// number of frames at a rate other than the source's, so the resampler runs too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvale/audio/wgq.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    const auto header = corvale::wgq::parse_header(bytes);
    if (!header) return 0;
    check(header->payload_offset <= size);
    auto stream = corvale::WgqStream::open(bytes);
    if (!stream) return 0;
    std::vector<float> block(2 * 512);
    std::size_t total = 0;
    for (int i = 0; i < 64; ++i) {
        const std::size_t n = stream->read_frames(block.data(), block.size(), 48000);
        check(n <= 512);
        for (std::size_t k = 0; k < 2 * n; ++k) check(block[k] == block[k]);  // no NaN from the decoder path
        total += n;
        if (n < 512) break;
    }
    (void)total;
    return 0;
}
