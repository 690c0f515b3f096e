#pragma once

// Music files and the stream a music player pulls its frames from. A ".wgq" file is a 64-byte
// header (codec character at 57) before an embedded RIFF/WAVE file or an Ogg Vorbis stream; a
// plain Ogg or RIFF file under the same name is accepted too. Loop points come from the Ogg
// comments "LOOPSTART=", "LOOPLENGTH=", "LOOPEND=" or a RIFF "smpl" chunk; a track plays from
// frame 0 to its loop end, and a repeat is its player opening it again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

enum class LoopKind : std::uint8_t { StartOnly = 0, StartAndEnd = 1, None = 2 };

struct WaveFormatEx {
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samples_per_second = 0;
    std::uint32_t average_bytes_per_second = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits_per_sample = 0;
};

enum class MusicCodec : std::uint8_t { Pcm = 0, Vorbis = 2 };

struct WgqHeader {
    LoopKind loop_kind = LoopKind::None;
    std::uint64_t loop_end = 0;  // in frames from the first; meaningful for StartAndEnd
    std::uint64_t payload_offset = 0;
    std::optional<WaveFormatEx> format;
    MusicCodec codec = MusicCodec::Pcm;
};

namespace wgq {

// The tags are looked for in this much of the Ogg stream, not in its parsed comments.
inline constexpr std::size_t kTagWindow = 16384;

Result<WgqHeader> parse_header(ByteView bytes);
// The decimal digits right after the first case-insensitive occurrence of `tag`.
std::optional<std::uint64_t> find_tag_value(ByteView window, std::string_view tag);
std::pair<LoopKind, std::uint64_t> parse_smpl_loop(ByteView riff);
// One decoded packet appended to a stream's queue as stereo frames (left, right): a mono packet
// gives each sample to both sides, channels past the second are dropped, and, as in a whole
// decode, an infinite sample is full scale (+1 or -1) and a NaN one silence (what a damaged
// stream can decode to).
void append_frames(std::vector<float>& queue, const float* const* channels, int channel_count, std::size_t frames);

}  // namespace wgq

namespace audio {
class OggFile;
}

class WgqStream {
public:
    // Copies the bytes it keeps.
    static Result<WgqStream> open(ByteView bytes);
    // Shares the file's bytes: an Ogg stream decodes from them in place.
    static Result<WgqStream> open(std::shared_ptr<const Bytes> file);

    WgqStream(WgqStream&&) noexcept;
    WgqStream& operator=(WgqStream&&) noexcept;
    ~WgqStream();

    // The next source frame (left, right) in -1..1; none once the stream has ended.
    std::optional<std::pair<float, float>> next_frame();
    // Up to count/2 stereo frames at `output_rate` into out; fewer means the stream ended.
    std::size_t read_frames(float* out, std::size_t count, std::uint32_t output_rate);

    LoopKind loop_kind() const { return loop_kind_; }
    std::uint64_t loop_end() const { return loop_end_; }
    std::uint32_t source_rate() const { return rate_; }
    std::uint16_t channel_count() const { return channels_; }
    std::uint64_t delivered() const { return delivered_; }
    bool ended() const { return ended_; }

private:
    struct OggState;
    WgqStream();
    // Decodes packets into the queue until it holds a frame; false once the Ogg stream ends.
    bool decode_packet();

    LoopKind loop_kind_ = LoopKind::None;
    std::uint64_t loop_end_ = 0;
    // PCM source: the whole payload decoded at open.
    std::vector<std::int16_t> pcm_;
    std::size_t read_index_ = 0;
    // Ogg source, with its queue of decoded stereo frames (left, right interleaved).
    std::unique_ptr<OggState> ogg_;
    std::vector<float> queue_;
    std::size_t queue_head_ = 0;  // in frames
    bool end_of_stream_ = false;

    std::uint32_t rate_ = 44100;
    std::uint16_t channels_ = 2;
    std::uint64_t delivered_ = 0;
    double phase_ = 0.0;
    std::pair<float, float> previous_{};
    std::pair<float, float> next_{};
    bool primed_ = false;
    bool ended_ = false;
};

}  // namespace corvale
