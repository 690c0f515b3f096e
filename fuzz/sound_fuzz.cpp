// Whole sound files: VAW, RIFF/WAVE (integer PCM by hand, other encodings through libsndfile)
// and Ogg Vorbis, decoded into memory. The compressed decodes are compared with a plain reading
// kept here (every sample converted from floats and appended on its own), which the decoder's
// blocks, its 16-bit reads of the encodings that decode to 16 bits and its reservation must
// match sample for sample, error for error.
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "corvale/audio/sound.hpp"

namespace {

using corvale::ByteView;
using corvale::DecodedSound;

// Traps instead of asserting, so a failed check ends the process in builds with NDEBUG too.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

void append_float(std::vector<std::int16_t>& out, float value) {
    // NaN passes through std::clamp unchanged, and casting it to an integer is undefined, so it
    // becomes silence first.
    if (std::isnan(value)) value = 0.0f;
    const float scaled = std::clamp(value, -1.0f, 1.0f) * 32768.0f;
    out.push_back(static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f)));
}

// pos stays within 0..bytes.size(), since reads stop at the end and seeks outside are refused. The
// subtraction in the read callback relies on that.
struct OggMemory {
    ByteView bytes;
    std::size_t pos = 0;
};

// The plain reading of an Ogg Vorbis stream; none where it fails or passes `max` samples.
std::optional<DecodedSound> plain_ogg(ByteView bytes, std::size_t max) {
    OggMemory memory{bytes, 0};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* ptr, std::size_t size, std::size_t count, void* user) -> std::size_t {
        auto* m = static_cast<OggMemory*>(user);
        if (size == 0) return 0;
        // Counts whole items as fread does: with 10 bytes left and a size of 4, two items are
        // copied and 2 bytes stay. A size of 0 has returned above, before this division.
        const std::size_t items = std::min(count, (m->bytes.size() - m->pos) / size);
        std::memcpy(ptr, m->bytes.data() + m->pos, items * size);
        m->pos += items * size;
        return items;
    };
    callbacks.seek_func = [](void* user, ogg_int64_t offset, int whence) -> int {
        auto* m = static_cast<OggMemory*>(user);
        const auto size = static_cast<ogg_int64_t>(m->bytes.size());
        const ogg_int64_t base = whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos) : whence == SEEK_END ? size : 0;
        // The end itself is a valid target, since vorbisfile seeks there to learn the length; a
        // refused seek leaves pos as it was.
        if (base + offset < 0 || base + offset > size) return -1;
        m->pos = static_cast<std::size_t>(base + offset);
        return 0;
    };
    callbacks.tell_func = [](void* user) -> long { return static_cast<long>(static_cast<OggMemory*>(user)->pos); };
    OggVorbis_File vf;
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) return std::nullopt;
    std::optional<DecodedSound> sound;
    if (const vorbis_info* info = ov_info(&vf, -1); info != nullptr) {
        sound.emplace();
        sound->channels = static_cast<std::uint16_t>(std::clamp(info->channels, 1, 65535));
        sound->sample_rate = info->rate > 0 ? static_cast<std::uint32_t>(std::min<long>(info->rate, UINT32_MAX)) : 1;
        if (sound->sample_rate > corvale::vaw::kMaxSampleRate) sound.reset();
    }
    while (sound) {
        float** pcm = nullptr;
        int link = 0;
        const long frames = ov_read_float(&vf, &pcm, 4096, &link);
        if (frames == 0) break;
        // OV_HOLE is negative as well, so it must be tested before the general failure: a gap in
        // the data is skipped and decoding goes on, while other errors drop the whole sound.
        if (frames == OV_HOLE) continue;
        if (frames < 0) {
            sound.reset();
            break;
        }
        // A chained stream can change its channel count between links, so the count comes from the
        // link these frames belong to. The last link read sets the reported channels; the sample
        // rate stays the one read at the start.
        const vorbis_info* now = ov_info(&vf, link);
        const int channels = now != nullptr ? std::max(now->channels, 1) : 1;
        // Tested before appending, and exactly max is still accepted: with 19000 samples held and
        // a max of 20000, 500 stereo frames fit and 501 do not.
        if (sound->samples.size() + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) > max) {
            sound.reset();
            break;
        }
        sound->channels = static_cast<std::uint16_t>(std::min(channels, 65535));
        for (long i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) append_float(sound->samples, pcm[c][i]);
        }
    }
    ov_clear(&vf);
    return sound;
}

struct WavMemory {
    ByteView bytes;
    sf_count_t pos = 0;
};

sf_count_t wav_length(void* user) { return static_cast<sf_count_t>(static_cast<WavMemory*>(user)->bytes.size()); }
sf_count_t wav_seek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<WavMemory*>(user);
    const sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? wav_length(user) : 0;
    // Clamps where the Ogg seek refuses: in 100 bytes, a seek to 150 lands on 100.
    m->pos = std::clamp<sf_count_t>(base + offset, 0, wav_length(user));
    return m->pos;
}
sf_count_t wav_read(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<WavMemory*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(wav_length(user) - m->pos, 0, std::max<sf_count_t>(count, 0));
    if (n > 0) std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t wav_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t wav_tell(void* user) { return static_cast<WavMemory*>(user)->pos; }

// The plain reading of a file through libsndfile, as floats; an Ogg stream is read as one
// whatever the hint, never by libsndfile.
std::optional<DecodedSound> plain_wav(ByteView bytes, std::size_t max) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return plain_ogg(bytes, max);
    SF_VIRTUAL_IO io{wav_length, wav_seek, wav_read, wav_write, wav_tell};
    WavMemory memory{bytes, 0};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (sf == nullptr) return std::nullopt;
    std::optional<DecodedSound> sound;
    // The buffer below holds 4096 floats, so with more channels not even one frame would fit and
    // the read would ask for 0 frames.
    if (info.channels >= 1 && info.channels <= 4096) {
        sound.emplace();
        sound->channels = static_cast<std::uint16_t>(info.channels);
        sound->sample_rate = info.samplerate > 0 ? static_cast<std::uint32_t>(info.samplerate) : 1;
        if (sound->sample_rate > corvale::vaw::kMaxSampleRate) sound.reset();
    }
    std::vector<float> buffer(4096);
    while (sound) {
        // sf_readf_float counts frames, not samples: 6 channels ask for 682 frames, which are 4092
        // floats.
        const sf_count_t frames = sf_readf_float(sf, buffer.data(), 4096 / info.channels);
        if (frames <= 0) break;
        const std::size_t add = static_cast<std::size_t>(frames) * static_cast<std::size_t>(info.channels);
        if (sound->samples.size() + add > max) {
            sound.reset();
            break;
        }
        for (std::size_t i = 0; i < add; ++i) append_float(sound->samples, buffer[i]);
    }
    // A read of 0 frames means the end or a failure; sf_error tells them apart, and a failure
    // discards the samples already read.
    if (sound && sf_error(sf) != SF_ERR_NO_ERROR) sound.reset();
    sf_close(sf);
    return sound;
}

void compare(const corvale::Result<DecodedSound>& ours, const std::optional<DecodedSound>& plain) {
    check(ours.has_value() == plain.has_value());
    if (!ours) return;
    check(ours->channels == plain->channels && ours->sample_rate == plain->sample_rate);
    check(ours->samples == plain->samples);
    // Bounds the spare memory a reservation may leave: 1000 samples may hold room for 2001, and an
    // empty sound for one.
    check(ours->samples.capacity() <= 2 * ours->samples.size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    const auto sound = corvale::vaw::decode_sound(bytes);
    if (sound) {
        check(sound->channels >= 1 && sound->sample_rate >= 1);
        check(sound->samples.size() <= corvale::vaw::kMaxDecodedSamples);
    }
    // A small limit too, so that the refusal of a decode past it is compared on small inputs.
    for (const std::size_t max : {corvale::vaw::kMaxDecodedSamples, std::size_t{20000}}) {
        // Both hints get the same bytes whatever they hold, so a wrong hint must end in the same
        // refusal or the same samples as the plain reading.
        compare(corvale::vaw::decode_whole(bytes, corvale::vaw::DecodeHint::Ogg, max), plain_ogg(bytes, max));
        compare(corvale::vaw::decode_whole(bytes, corvale::vaw::DecodeHint::Wav, max), plain_wav(bytes, max));
    }
    return 0;
}
