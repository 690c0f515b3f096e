// Whole sound files: VAW, RIFF/WAVE (integer PCM by hand, other encodings through libsndfile)
// and Ogg Vorbis, decoded into memory.
#include <cstddef>
#include <cstdint>

#include "corvale/audio/sound.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto sound = corvale::vaw::decode_sound(corvale::ByteView(data, size));
    if (sound) {
        check(sound->channels >= 1 && sound->sample_rate >= 1);
        check(sound->samples.size() <= corvale::vaw::kMaxDecodedSamples);
    }
    return 0;
}
