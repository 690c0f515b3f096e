#pragma once

// Whole sound files: the game's VAW container, RIFF/WAVE and plain Ogg Vorbis, decoded into
// memory for the sound-effect, system-sound and voice players; and the voice lookup with its
// own reading of a voice pack's table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

class Vfs;

// A fully decoded sound: interleaved signed 16-bit samples (frame i holds samples
// i*channels .. i*channels+channels-1).
struct DecodedSound {
    std::vector<std::int16_t> samples;
    std::uint32_t sample_rate = 44100;  // at least 1
    std::uint16_t channels = 2;         // at least 1

    std::size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

namespace vaw {

// A whole decode stops here with EngineError::Audio: a few kilobytes of Vorbis can describe
// gigabytes of samples. 2^27 samples are 256 MiB of 16-bit data.
inline constexpr std::size_t kMaxDecodedSamples = std::size_t{1} << 27;
// The largest sound file read, and the longest clip taken from a voice pack (whose data file is
// never read whole, so may be larger): as many bytes as the largest whole decode holds, far above
// a game's longest music track.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} << 20;
// The highest sample rate a sound or music file may state, far above any real recording: at a
// rate of gigahertz the resampler steps over all but one frame of every pass. A WAV rate of 0
// still reads as 1.
inline constexpr std::uint32_t kMaxSampleRate = 1'000'000;
// InvalidFormat of the file's kind: "sample rate {} Hz is above {} Hz".
EngineError rate_too_high(const char* format_kind, std::uint64_t rate);

// How much one load may take: the file's bytes and the decoded samples.
struct SoundLimits {
    std::uint64_t file_bytes = kMaxFileBytes;
    std::size_t samples = kMaxDecodedSamples;
};
// Whether a load failed only because of its limits: the file is larger than they allow
// (the file system's "file too large") or decodes to more samples.
bool over_limits(const EngineError& error);

// "vaw/{sub}/{name}.vaw" then "wav/{sub}/{name}.wav" (without "{sub}/" when empty). A file that
// is found is decoded and its result returned, success or not; NotFound "{} | {}" otherwise.
// `found`, when given, receives the path of the file that was read ("" when none was).
Result<DecodedSound> load_sound(const Vfs& vfs, std::string_view sub_folder, std::string_view name,
                                std::string* found = nullptr, const SoundLimits& limits = {});
// The first path load_sound tries: the name a missing sound is reported by.
std::string first_candidate(std::string_view sub_folder, std::string_view name);
// Both paths load_sound tries, in order.
std::array<std::string, 2> sound_candidates(std::string_view sub_folder, std::string_view name);

// Any whole sound file, told apart by its first bytes: RIFF/WAVE, Ogg, else the VAW container.
// Decoding more than `max_samples` samples fails with EngineError::Audio.
Result<DecodedSound> decode_sound(ByteView bytes, std::size_t max_samples = kMaxDecodedSamples);
Result<DecodedSound> parse_riff_wave(ByteView bytes, std::size_t max_samples = kMaxDecodedSamples);
// 8-, 16-, 24- and 32-bit integer PCM to 16 bits by dropping the low bytes.
Result<std::vector<std::int16_t>> pcm_to_i16(ByteView data, std::uint16_t bits_per_sample);
// The sub-range that begins with "OggS": at 0, behind an 8-byte "data" header, or wholly within
// the first 64 bytes.
std::optional<ByteView> find_ogg_start(ByteView bytes);

enum class DecodeHint : std::uint8_t { Ogg, Wav };
// Compressed audio: Ogg Vorbis through libvorbisfile, WAV encodings other than integer PCM
// through libsndfile. Bytes that begin with "OggS" are an Ogg stream under either hint. Floats
// are clamped to -1..1 (an infinity too; NaN becomes 0), scaled by 32768, clamped to
// -32768..32767 and truncated.
Result<DecodedSound> decode_whole(ByteView bytes, DecodeHint hint, std::size_t max_samples = kMaxDecodedSamples);

// One entry of a voice pack's table: the clip's bytes in the ".vpk" are offset .. offset+length.
struct VtbEntry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
std::vector<VtbEntry> parse_vtb(ByteView vtb);
// The clip of `name` (cut to 8 bytes, ASCII case ignored) inside the ".vpk" bytes. Errors: NotFound
// "vpk entry '{}'"; InvalidFormat "VPK" "entry offset overflow" and "entry '{}' out of bounds
// ({offset}..{end} > {size})".
Result<ByteView> vpk_lookup(ByteView vtb, ByteView vpk, std::string_view name);

// A voice by its file name: the loose "{dir}/{tag}/{name}.vaw", then the file system's voice
// packs, then this component's own reading of "{dir}/{tag}.vtb" + ".vpk"; the tag is the name's
// first two bytes. That last step reads the table whole (once while its file stays the same: the
// file system keeps it, see Vfs::voice_table) but of the ".vpk" only the clip's bytes,
// judged against the data file's size as vpk_lookup judges them and with its errors; a clip longer
// than kMaxFileBytes is not read. `found`, when given, receives what was read: the loose path, or
// "{dir}/{tag}.vpk:{name}" for a clip of a pack ("" when nothing was).
Result<DecodedSound> load_voice(const Vfs& vfs, std::string_view name, std::string_view directory,
                                std::string* found = nullptr);

}  // namespace vaw
}  // namespace corvale
