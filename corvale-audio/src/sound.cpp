#include "corvale/audio/sound.hpp"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "corvale/archive/vfs.hpp"
#include "corvale/archive/voice_table.hpp"
#include "corvale/core/ascii.hpp"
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

// Appends floats as 16-bit samples: clamp to -1..1, scale by 32768, clamp, truncate. Infinities
// are ordered like any other value and clamp to full scale; NaN, which a damaged stream can
// decode to and which has no place in that order (std::clamp would hand it on to an undefined
// conversion), becomes silence.
void append_float(std::vector<std::int16_t>& out, float value) {
    if (std::isnan(value)) value = 0.0f;
    const float scaled = std::clamp(value, -1.0f, 1.0f) * 32768.0f;
    out.push_back(static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f)));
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
        if (sound.samples.size() + add > max_samples) return fail(too_large(max_samples));
        sound.channels = static_cast<std::uint16_t>(std::min(channels, 65535));
        for (long i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) append_float(sound.samples, pcm[c][i]);
        }
    }
    return sound;
}

// libsndfile's virtual I/O over bytes in memory.
struct MemoryFile {
    ByteView bytes;
    sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t base = whence == SEEK_CUR ? file->pos : whence == SEEK_END ? size : 0;
    file->pos = std::clamp<sf_count_t>(base + offset, 0, size);
    return file->pos;
}
sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    const sf_count_t n = std::clamp<sf_count_t>(size - file->pos, 0, std::max<sf_count_t>(count, 0));
    if (n > 0) std::memcpy(ptr, file->bytes.data() + file->pos, static_cast<std::size_t>(n));
    file->pos += n;
    return n;
}
sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

Result<DecodedSound> decode_wav(ByteView bytes, std::size_t max_samples) {
    SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
    MemoryFile file{bytes, 0};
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
    float buffer[4096];
    const sf_count_t chunk = static_cast<sf_count_t>(std::size(buffer) / static_cast<std::size_t>(info.channels));
    if (chunk == 0) return fail(EngineError::audio("audio decoder init failed: too many channels"));
    for (;;) {
        const sf_count_t frames = sf_readf_float(sf, buffer, chunk);
        if (frames <= 0) break;
        const std::size_t add = static_cast<std::size_t>(frames) * static_cast<std::size_t>(info.channels);
        if (sound.samples.size() + add > max_samples) return fail(too_large(max_samples));
        for (std::size_t i = 0; i < add; ++i) append_float(sound.samples, buffer[i]);
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR) return fail(EngineError::audio(std::string("audio decode error: ") + sf_strerror(sf)));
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
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>((p[i] - 128) * 256);
        break;
    case 16:
        out.resize(n / 2);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = pair(p[2 * i], p[2 * i + 1]);
        break;
    case 24:
        out.resize(n / 3);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = pair(p[3 * i + 1], p[3 * i + 2]);
        break;
    case 32:
        out.resize(n / 4);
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
    return hint == DecodeHint::Ogg ? decode_ogg(bytes, max_samples) : decode_wav(bytes, max_samples);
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

Result<DecodedSound> load_sound(const Vfs& vfs, std::string_view sub_folder, std::string_view name,
                                std::string* found, const SoundLimits& limits) {
    const std::string sub = sub_folder.empty() ? std::string() : std::string(sub_folder) + "/";
    const std::string candidates[2] = {first_candidate(sub_folder, name), "wav/" + sub + std::string(name) + ".wav"};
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
