#include "corvale/audio/sound.hpp"
#include "corvale/audio/sndfile_memory.hpp"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "corvale/archive/vfs.hpp"
#include "corvale/archive/voice_table.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/large_pages.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/utf8.hpp"
#include "ogg_source.hpp"

namespace corvale::vaw {

namespace {

bool starts_with(ByteView bytes, std::size_t at, const char (&tag)[5]) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

constexpr std::string_view kTooLarge = "decoded sound exceeds ";

EngineError too_large(std::size_t max_samples) {
    return EngineError::audio(std::string(kTooLarge) + std::to_string(max_samples) + " samples");
}

// Float samples as 16-bit ones: clamp to -1..1, scale by 32768, clamp, truncate. Infinities are
// ordered like any other value and clamp to full scale; NaN, which a damaged stream can decode
// to and which has no place in that order (a clamp would hand it on to an undefined conversion),
// becomes silence. Written without calls or branches, so that the compiler converts several
// samples an instruction: for a float file the conversion is most of the decode.
inline std::int16_t float_to_i16(float v) {
    const float ordered = v == v ? v : 0.0f;
    const float clamped = std::min(std::max(ordered, -1.0f), 1.0f);
    return static_cast<std::int16_t>(static_cast<std::int32_t>(std::min(clamped * 32768.0f, 32767.0f)));
}

void floats_to_i16(const float* in, std::int16_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = float_to_i16(in[i]);
}

// Samples converted a block at a time, which a whole decode copies onto the end of its result.
constexpr std::size_t kBlockSamples = 4096;

// The result of a whole decode holds its samples once: it is reserved for the frame count the
// decoder states before the first block, so a truthful count costs one allocation and no copy,
// and more samples than stated grow it as usual. A header can state far more than its body
// holds (an Ogg stream's last granule position is any number): the reservation is bounded by the
// decode's limit, pages of it that no sample reaches are never touched, and what stays unused is
// given back at the end.
class SampleSink {
public:
    SampleSink(std::uint64_t stated_samples, std::size_t max_samples) : max_(max_samples) {
        large_pages::reserve(samples_, static_cast<std::size_t>(std::min<std::uint64_t>(stated_samples, max_samples)));
    }

    bool fits(std::size_t add) const { return add <= max_ && samples_.size() <= max_ - add; }
    void append(const std::int16_t* block, std::size_t n) { samples_.insert(samples_.end(), block, block + n); }
    // Interleaved floats.
    void append_floats(const float* in, std::size_t n) {
        std::int16_t block[kBlockSamples];
        for (std::size_t done = 0; done < n;) {
            const std::size_t m = std::min(kBlockSamples, n - done);
            floats_to_i16(in + done, block, m);
            append(block, m);
            done += m;
        }
    }
    // One buffer of floats a channel, interleaved here: each channel's run is converted on its
    // own (where the conversion is quick), then put in its places.
    void append_planar(const float* const* in, std::size_t channels, std::size_t frames) {
        if (channels == 1) return append_floats(in[0], frames);
        if (channels == 2) return append_stereo(in[0], in[1], frames);
        std::int16_t run[kBlockSamples];
        std::int16_t block[kBlockSamples];
        const std::size_t per_block = std::max<std::size_t>(kBlockSamples / channels, 1);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t m = std::min(per_block, frames - done);
            if (m * channels > kBlockSamples) {  // more channels than a block holds: a frame at a time
                for (std::size_t c = 0; c < channels; ++c) {
                    floats_to_i16(in[c] + done, run, 1);
                    append(run, 1);
                }
                ++done;
                continue;
            }
            for (std::size_t c = 0; c < channels; ++c) {
                floats_to_i16(in[c] + done, run, m);
                for (std::size_t i = 0; i < m; ++i) block[i * channels + c] = run[i];
            }
            append(block, m * channels);
            done += m;
        }
    }
    // Two channels, the usual case, interleaved as they are converted.
    void append_stereo(const float* left, const float* right, std::size_t frames) {
        std::int16_t block[kBlockSamples];
        for (std::size_t done = 0; done < frames;) {
            const std::size_t m = std::min(kBlockSamples / 2, frames - done);
            for (std::size_t i = 0; i < m; ++i) {
                block[2 * i] = float_to_i16(left[done + i]);
                block[2 * i + 1] = float_to_i16(right[done + i]);
            }
            append(block, 2 * m);
            done += m;
        }
    }
    std::vector<std::int16_t> take() {
        if (samples_.capacity() / 2 > samples_.size()) samples_.shrink_to_fit();
        return std::move(samples_);
    }

private:
    std::vector<std::int16_t> samples_;
    std::size_t max_;
};

// The packets that begin or end in an Ogg stream's pages at most: every lacing value below 255
// ends one. Each "OggS" in the bytes is taken for a page, so the pages the decoder accepts (whose
// checksums hold) are among them however the stream is damaged, and the count is never too low.
std::uint64_t packets_at_most(ByteView bytes) {
    std::uint64_t packets = 0;
    const std::uint8_t* const end = bytes.data() + bytes.size();
    for (const std::uint8_t* at = bytes.data(); end - at >= 27;) {
        const auto* found = static_cast<const std::uint8_t*>(std::memchr(at, 'O', static_cast<std::size_t>(end - at - 26)));
        if (found == nullptr) break;
        at = found + 1;
        if (std::memcmp(found, "OggS", 4) != 0) continue;
        const std::size_t segments = found[26];
        if (static_cast<std::size_t>(end - found) < 27 + segments) continue;
        for (std::size_t i = 0; i < segments; ++i) packets += found[27 + i] < 255 ? 1 : 0;
    }
    return packets;
}

// The samples an Ogg Vorbis stream states: every link's length from its last granule position,
// times its channels. A granule position is any number the file puts there, so the statement is
// held to what the packets can give: a packet decodes to at most half the long block of its link.
std::uint64_t stated_ogg_samples(ByteView bytes, OggVorbis_File& vf, std::size_t max_samples) {
    std::uint64_t stated = 0;
    std::uint64_t widest = 1;  // samples a packet gives at most, over every link
    for (long link = 0; link < ov_streams(&vf) && stated < max_samples; ++link) {
        vorbis_info* info = ov_info(&vf, static_cast<int>(link));
        if (info == nullptr) continue;
        const auto channels = static_cast<std::uint64_t>(std::max(info->channels, 1));
        const auto block = static_cast<std::uint64_t>(std::max(vorbis_info_blocksize(info, 1), 0));
        widest = std::max(widest, block / 2 * channels);
        const ogg_int64_t frames = ov_pcm_total(&vf, static_cast<int>(link));
        if (frames > 0) stated += std::min<std::uint64_t>(static_cast<std::uint64_t>(frames), max_samples) * channels;
    }
    if (stated == 0) return 0;
    const std::uint64_t packets = packets_at_most(bytes);
    return packets > stated / widest ? stated : packets * widest;
}

Result<DecodedSound> decode_ogg(ByteView bytes, std::size_t max_samples) {
    audio::OggFile file;
    if (const int code = file.open(bytes); code != 0) {
        return fail(EngineError::audio("audio probe failed: " + audio::vorbis_error_text(code)));
    }
    const vorbis_info* info = ov_info(&file.vf, -1);
    if (info == nullptr) return fail(EngineError::audio("no decodable audio track found"));
    DecodedSound sound;
    sound.channels = static_cast<std::uint16_t>(std::clamp(info->channels, 1, 65535));
    sound.sample_rate = info->rate > 0 ? static_cast<std::uint32_t>(std::min<long>(info->rate, UINT32_MAX)) : 1;
    if (sound.sample_rate > kMaxSampleRate) return fail(rate_too_high("Ogg", sound.sample_rate));
    SampleSink sink(stated_ogg_samples(bytes, file.vf, max_samples), max_samples);
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long frames = ov_read_float(&file.vf, &pcm, 4096, &link);
        if (frames == 0) break;
        if (frames == OV_HOLE) continue;  // damaged or missing data: skip the packet
        if (frames < 0) return fail(EngineError::audio("audio decode error: " + audio::vorbis_error_text(static_cast<int>(frames))));
        const vorbis_info* now = ov_info(&file.vf, link);
        const int channels = now != nullptr ? std::max(now->channels, 1) : 1;
        const std::size_t add = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
        if (!sink.fits(add)) return fail(too_large(max_samples));
        sound.channels = static_cast<std::uint16_t>(std::min(channels, 65535));
        sink.append_planar(pcm, static_cast<std::size_t>(channels), static_cast<std::size_t>(frames));
    }
    sound.samples = sink.take();
    return sound;
}

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<SndfileMemory*>(user)->bytes.size()); }
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<SndfileMemory*>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t base = whence == SEEK_CUR ? file->pos : whence == SEEK_END ? size : 0;
    file->pos = std::clamp<sf_count_t>(base + offset, 0, size);
    return file->pos;
}
sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
    auto* file = static_cast<SndfileMemory*>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    const sf_count_t n = std::clamp<sf_count_t>(size - file->pos, 0, std::max<sf_count_t>(count, 0));
    if (n > 0) std::memcpy(ptr, file->bytes.data() + file->pos, static_cast<std::size_t>(n));
    file->pos += n;
    return n;
}
sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* user) { return static_cast<SndfileMemory*>(user)->pos; }

// The encodings of a WAV file whose decoder makes 16-bit samples (or fewer bits, placed high) and
// hands floats on as those samples times 2^-15: read as 16 bits, they give exactly what the float
// rule makes of the floats, without the two conversions. The others (24- and 32-bit integers,
// floats, MPEG) go through the float rule.
bool decodes_to_16_bits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_G721_32:
        return true;
    default:
        return false;
    }
}

Result<DecodedSound> decode_wav(ByteView bytes, std::size_t max_samples) {
    SF_VIRTUAL_IO io = sndfile_memory_io();
    SndfileMemory file{bytes, 0};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sf == nullptr) return fail(EngineError::audio(std::string("audio probe failed: ") + sf_strerror(nullptr)));
    struct Closer {
        SNDFILE* sf;
        ~Closer() { sf_close(sf); }
    } closer{sf};
    if (info.channels < 1) return fail(EngineError::audio("no decodable audio track found"));
    DecodedSound sound;
    sound.channels = static_cast<std::uint16_t>(std::min(info.channels, 65535));
    sound.sample_rate = info.samplerate > 0 ? static_cast<std::uint32_t>(info.samplerate) : 1;
    if (sound.sample_rate > kMaxSampleRate) return fail(rate_too_high("WAV", sound.sample_rate));
    const auto channels = static_cast<std::size_t>(info.channels);
    const sf_count_t chunk = static_cast<sf_count_t>(kBlockSamples / channels);
    if (chunk == 0) return fail(EngineError::audio("audio decoder init failed: too many channels"));
    // libsndfile states the frames its data chunk holds, as far as the file reaches.
    const std::uint64_t frames_stated = info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0;
    SampleSink sink(std::min<std::uint64_t>(frames_stated, max_samples) * channels, max_samples);
    const bool shorts = decodes_to_16_bits(info.format);
    std::int16_t short_block[kBlockSamples];
    float float_block[kBlockSamples];
    for (;;) {
        const sf_count_t frames =
            shorts ? sf_readf_short(sf, short_block, chunk) : sf_readf_float(sf, float_block, chunk);
        if (frames <= 0) break;
        const std::size_t add = static_cast<std::size_t>(frames) * channels;
        if (!sink.fits(add)) return fail(too_large(max_samples));
        if (shorts) {
            sink.append(short_block, add);
        } else {
            sink.append_floats(float_block, add);
        }
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR) return fail(EngineError::audio(std::string("audio decode error: ") + sf_strerror(sf)));
    sound.samples = sink.take();
    return sound;
}

EngineError wave_format_short(std::size_t got) {
    return EngineError::invalid_format("WAVEFORMATEX", "expected at least 16 bytes, got " + std::to_string(got));
}

// Integer PCM as 16-bit samples, refused before converting when it holds more than the limit.
Result<DecodedSound> pcm_sound(ByteView data, std::uint16_t bits, std::uint32_t rate, std::uint16_t channels,
                               const char* format_kind, std::size_t max_samples) {
    if (rate > kMaxSampleRate) return fail(rate_too_high(format_kind, rate));
    const bool known = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (known && data.size() / (bits / 8) > max_samples) return fail(too_large(max_samples));
    DecodedSound sound;
    sound.samples = CORVALE_TRY(pcm_to_i16(data, bits));
    sound.sample_rate = std::max<std::uint32_t>(rate, 1);
    sound.channels = std::max<std::uint16_t>(channels, 1);
    return sound;
}

}  // namespace

SF_VIRTUAL_IO sndfile_memory_io() { return {mem_length, mem_seek, mem_read, mem_write, mem_tell}; }

EngineError rate_too_high(const char* format_kind, std::uint64_t rate) {
    return EngineError::invalid_format(format_kind, "sample rate " + std::to_string(rate) + " Hz is above " +
                                                        std::to_string(kMaxSampleRate) + " Hz");
}

bool over_limits(const EngineError& error) {
    if (error.kind() == EngineError::Kind::Audio) return error.text().starts_with(kTooLarge);
    return error.kind() == EngineError::Kind::Io && error.text().starts_with("file too large");
}

Result<std::vector<std::int16_t>> pcm_to_i16(ByteView data, std::uint16_t bits) {
    std::vector<std::int16_t> out;
    const std::uint8_t* p = data.data();
    const std::size_t n = data.size();
    const auto pair = [](std::uint8_t lo, std::uint8_t hi) { return static_cast<std::int16_t>(lo | hi << 8); };
    switch (bits) {
    case 8:
        large_pages::resize(out, n);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>((p[i] - 128) * 256);
        break;
    case 16:
        large_pages::resize(out, n / 2);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = pair(p[2 * i], p[2 * i + 1]);
        break;
    case 24:
        large_pages::resize(out, n / 3);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = pair(p[3 * i + 1], p[3 * i + 2]);
        break;
    case 32:
        large_pages::resize(out, n / 4);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = pair(p[4 * i + 2], p[4 * i + 3]);
        break;
    default:
        return fail(EngineError::unsupported("unsupported PCM bit depth: " + std::to_string(bits)));
    }
    return out;
}

std::optional<ByteView> find_ogg_start(ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n < 4) return std::nullopt;
    if (starts_with(bytes, 0, "OggS")) return bytes;
    if (n >= 12 && starts_with(bytes, 0, "data") && starts_with(bytes, 8, "OggS")) return bytes.subspan(8);
    const std::size_t limit = std::min<std::size_t>(n, 64);
    for (std::size_t k = 0; k + 4 <= limit; ++k) {
        if (starts_with(bytes, k, "OggS")) return bytes.subspan(k);
    }
    return std::nullopt;
}

Result<DecodedSound> decode_whole(ByteView bytes, DecodeHint hint, std::size_t max_samples) {
    // libsndfile tells the container from the bytes and would read an Ogg stream with its own
    // Vorbis code, which leaks the stream's header state when the headers are damaged: an Ogg
    // stream goes to libvorbisfile whatever the hint.
    const bool ogg = hint == DecodeHint::Ogg || starts_with(bytes, 0, "OggS");
    return ogg ? decode_ogg(bytes, max_samples) : decode_wav(bytes, max_samples);
}

Result<DecodedSound> parse_riff_wave(ByteView bytes, std::size_t max_samples) {
    const std::size_t n = bytes.size();
    if (n < 44 || !starts_with(bytes, 0, "RIFF") || !starts_with(bytes, 8, "WAVE")) {
        return fail(EngineError::invalid_format("WAV", "missing RIFF/WAVE header"));
    }
    bool have_format = false;
    std::uint16_t tag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::size_t at = 12;
    while (n - at >= 8) {
        const std::uint64_t size = le::load_u32(bytes.data() + at + 4);
        const std::size_t body = at + 8;
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(body + size, n));
        const ByteView chunk = bytes.subspan(body, end - body);
        if (starts_with(bytes, at, "fmt ")) {
            if (chunk.size() < 16) return fail(wave_format_short(chunk.size()));
            tag = le::load_u16(chunk.data());
            channels = le::load_u16(chunk.data() + 2);
            rate = le::load_u32(chunk.data() + 4);
            bits = le::load_u16(chunk.data() + 14);
            have_format = true;
        } else if (starts_with(bytes, at, "data")) {
            if (!have_format) return fail(EngineError::invalid_format("WAV", "missing fmt chunk"));
            if (tag != 1) return decode_whole(bytes, DecodeHint::Wav, max_samples);
            return pcm_sound(chunk, bits, rate, channels, "WAV", max_samples);
        }
        at = end + ((size & 1) != 0 ? 1 : 0);
        if (at > n) break;
    }
    return fail(EngineError::invalid_format("WAV", have_format ? "missing data chunk" : "missing fmt chunk"));
}

Result<DecodedSound> decode_sound(ByteView bytes, std::size_t max_samples) {
    const std::size_t n = bytes.size();
    if (starts_with(bytes, 0, "RIFF")) return parse_riff_wave(bytes, max_samples);
    if (starts_with(bytes, 0, "OggS")) return decode_whole(bytes, DecodeHint::Ogg, max_samples);
    if (n < 84) return fail(EngineError::invalid_format("VAW", "file too small: " + std::to_string(n) + " bytes"));
    const char codec = static_cast<char>(bytes[57]);
    if (codec == '1') {
        return fail(EngineError::unsupported("VAW codec '1' (legacy Huffman) is removed in upstream Corvale"));
    }
    const std::uint64_t format_size = le::load_u32(bytes.data() + 80);
    const std::uint64_t need = 84 + format_size;
    if (n < need) {
        return fail(EngineError::invalid_format(
            "VAW", "truncated fmt chunk (need " + std::to_string(need) + ", have " + std::to_string(n) + ")"));
    }
    if (format_size < 16) return fail(wave_format_short(static_cast<std::size_t>(format_size)));
    const std::uint16_t channels = le::load_u16(bytes.data() + 86);
    const std::uint32_t rate = le::load_u32(bytes.data() + 88);
    const std::uint16_t bits = le::load_u16(bytes.data() + 98);
    const ByteView rest = bytes.subspan(static_cast<std::size_t>(need));
    if (codec == '0') {
        if (rest.size() < 8) return fail(EngineError::invalid_format("VAW", "missing PCM data chunk header"));
        const std::uint64_t data_size = le::load_u32(rest.data() + 4);
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(data_size + 8, rest.size()));
        return pcm_sound(rest.subspan(8, end - 8), bits, rate, channels, "VAW", max_samples);
    }
    const auto ogg = find_ogg_start(rest);
    if (!ogg) return fail(EngineError::invalid_format("VAW", "OggS magic not found in VAW type-'2' payload"));
    return decode_whole(*ogg, DecodeHint::Ogg, max_samples);
}

std::string first_candidate(std::string_view sub_folder, std::string_view name) {
    const std::string sub = sub_folder.empty() ? std::string() : std::string(sub_folder) + "/";
    return "vaw/" + sub + std::string(name) + ".vaw";
}

std::array<std::string, 2> sound_candidates(std::string_view sub_folder, std::string_view name) {
    const std::string sub = sub_folder.empty() ? std::string() : std::string(sub_folder) + "/";
    return {first_candidate(sub_folder, name), "wav/" + sub + std::string(name) + ".wav"};
}

Result<DecodedSound> load_sound(const Vfs& vfs, std::string_view sub_folder, std::string_view name,
                                std::string* found, const SoundLimits& limits) {
    const std::array<std::string, 2> candidates = sound_candidates(sub_folder, name);
    if (found) found->clear();
    for (const std::string& path : candidates) {
        if (!vfs.exists(path)) continue;
        auto bytes = vfs.read(path, limits.file_bytes);
        if (found) *found = path;
        // A file the limits refuse is this lookup's answer, as a damaged one is.
        if (!bytes && !over_limits(bytes.error())) continue;
        if (!bytes) return fail(std::move(bytes.error()));
        return decode_sound(*bytes, limits.samples);
    }
    if (found) found->clear();
    return fail(EngineError::not_found(candidates[0] + " | " + candidates[1]));
}

std::vector<VtbEntry> parse_vtb(ByteView vtb) {
    std::vector<VtbEntry> entries;
    const std::size_t records = vtb.size() / 12;
    if (vtb.size() < 24) return entries;
    for (std::size_t i = 0; i + 1 < records; ++i) {
        const std::uint8_t* record = vtb.data() + 12 * i;
        const std::uint32_t offset = le::load_u32(record + 8);
        if ((offset & 0x80000000u) != 0) continue;
        const std::int64_t next = le::load_i32(record + 12 + 8);
        if (next < static_cast<std::int64_t>(offset)) continue;
        std::size_t length = 0;
        while (length < 8 && record[length] != 0) ++length;
        if (length == 0) continue;
        entries.push_back(VtbEntry{utf8::lossy(std::string_view(reinterpret_cast<const char*>(record), length)),
                                   offset, static_cast<std::uint64_t>(next) - offset});
    }
    return entries;
}

namespace {

// The table's clip for `name` (cut to 8 bytes, ASCII case ignored), checked to lie inside a data
// file of `data_size` bytes: the one place a clip's range is judged, whether the caller holds the
// data file or only knows its size.
Result<VtbTable::Clip> find_clip(const VtbTable& table, std::uint64_t data_size, std::string_view name) {
    const std::string_view key = name.substr(0, std::min<std::size_t>(name.size(), 8));
    const auto clip = table.find(name);
    if (!clip) return fail(EngineError::not_found("vpk entry '" + std::string(key) + "'"));
    if (clip->length > std::numeric_limits<std::uint64_t>::max() - clip->offset) {
        return fail(EngineError::invalid_format("VPK", "entry offset overflow"));
    }
    const std::uint64_t end = clip->offset + clip->length;
    if (end > data_size) {
        return fail(EngineError::invalid_format(
            "VPK", "entry '" + std::string(key) + "' out of bounds (" + std::to_string(clip->offset) + ".." +
                       std::to_string(end) + " > " + std::to_string(data_size) + ")"));
    }
    return *clip;
}

}  // namespace

Result<ByteView> vpk_lookup(ByteView vtb, ByteView vpk, std::string_view name) {
    const VtbTable::Clip clip = CORVALE_TRY(find_clip(VtbTable::parse(vtb), vpk.size(), name));
    return vpk.subspan(static_cast<std::size_t>(clip.offset), static_cast<std::size_t>(clip.length));
}

Result<DecodedSound> load_voice(const Vfs& vfs, std::string_view name, std::string_view directory,
                                std::string* found) {
    if (found) found->clear();
    if (name.size() < 2) {
        return fail(EngineError::invalid_format("VAW", "voice filename too short for 2-char tag: '" + std::string(name) + "'"));
    }
    const std::string tag(name.substr(0, 2));
    const std::string dir(directory);
    const std::string loose = dir + "/" + tag + "/" + std::string(name) + ".vaw";
    const std::string vtb_path = dir + "/" + tag + ".vtb";
    const std::string vpk_path = dir + "/" + tag + ".vpk";
    if (vfs.exists(loose)) {
        if (auto bytes = vfs.read(loose, kMaxFileBytes)) {
            if (found) *found = loose;
            return decode_sound(*bytes);
        }
    }
    const std::string clip_name = vpk_path + ":" + std::string(name);
    if (auto clip = vfs.read_voice(directory, tag, name, kMaxFileBytes)) {
        if (found) *found = clip_name;
        return decode_sound(*clip);
    }
    // Only the clip's bytes of the data file are read: a voice played once a frame must not read
    // a pack of hundreds of megabytes each time, least of all when its table lacks the clip; and
    // the table is read and parsed once while its file stays the same. A table, data file or clip
    // that cannot be read leaves the lookup to its final NotFound; so does a clip longer than
    // kMaxFileBytes, which read_part refuses before allocating for it.
    if (vfs.exists(vtb_path) && vfs.exists(vpk_path)) {
        if (const auto vtb = vfs.voice_table(vtb_path)) {
            if (const auto vpk_size = vfs.size_of(vpk_path)) {
                const VtbTable::Clip entry = CORVALE_TRY(find_clip(**vtb, *vpk_size, name));
                if (auto clip = vfs.read_part(vpk_path, entry.offset, entry.length, kMaxFileBytes)) {
                    if (found) *found = clip_name;
                    return decode_sound(*clip);
                }
            }
        }
    }
    return fail(EngineError::not_found(loose + " or " + vpk_path));
}

}  // namespace corvale::vaw
