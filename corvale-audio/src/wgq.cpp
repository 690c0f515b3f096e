/*
 * Turns the bytes of a music file into stereo float frames that a caller pulls block by block. The
 * header parse settles the codec, where the payload begins and where playback must stop for a
 * loop. Opening then either decodes PCM whole into pcm_, or keeps an Ogg decoder together with the
 * file bytes it reads. read_frames pulls single frames through next_frame, which reads pcm_ or a
 * queue refilled by decode_packet, and resamples them when the rates differ. Once ended_ is set,
 * later reads yield nothing.
 */
#include "corvale/audio/wgq.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "corvale/audio/sound.hpp"
#include "corvale/core/le.hpp"
#include "ogg_source.hpp"

namespace corvale {

namespace {

// The array reference admits four-character literals, whose closing zero is not compared. A view
// that is too short counts as a mismatch, so callers may probe without a length check.
bool tag_at(ByteView bytes, std::size_t at, const char (&tag)[5]) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

char fold(std::uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b); }

// Without LOOPSTART there is no loop, whatever else is tagged. LOOPLENGTH wins over LOOPEND: start
// 1000 with length 500 gives the end 1500. The start itself is not returned.
std::pair<LoopKind, std::uint64_t> loop_from_tags(ByteView window) {
    const auto start = wgq::find_tag_value(window, "LOOPSTART=");
    if (!start) return {LoopKind::None, 0};
    if (const auto length = wgq::find_tag_value(window, "LOOPLENGTH=")) {
        const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        // Comparing against max - start avoids the wrap that the sum itself could have. A wrapped
        // end would be small and make next_frame stop far too early.
        return {LoopKind::StartAndEnd, *length > max - *start ? max : *start + *length};
    }
    if (const auto end = wgq::find_tag_value(window, "LOOPEND=")) return {LoopKind::StartAndEnd, *end};
    return {LoopKind::StartOnly, 0};
}

EngineError too_small(std::size_t n) {
    return EngineError::invalid_format("WGQ", "file too small: " + std::to_string(n) + " bytes");
}

}  // namespace

namespace wgq {

// Compares without regard to ASCII case. The first occurrence of the tag decides: if no digit
// follows it, the result is empty even when a later occurrence has a number.
std::optional<std::uint64_t> find_tag_value(ByteView window, std::string_view tag) {
    const std::size_t w = window.size();
    const std::size_t t = tag.size();
    if (t > w) return std::nullopt;
    for (std::size_t p = 0; p + t <= w; ++p) {
        bool equal = true;
        for (std::size_t i = 0; i < t && equal; ++i) equal = fold(window[p + i]) == fold(static_cast<std::uint8_t>(tag[i]));
        if (!equal) continue;
        std::size_t at = p + t;
        if (at >= w || window[at] < '0' || window[at] > '9') return std::nullopt;
        std::uint64_t value = 0;
        for (; at < w && window[at] >= '0' && window[at] <= '9'; ++at) {
            const std::uint64_t digit = window[at] - '0';
            // Tests for overflow before multiplying. With value 1844674407370955161, digit 5 still
            // fits as the largest 64-bit number, while 6 lowers the bound by one and is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
        return value;
    }
    return std::nullopt;
}

// Walks the RIFF chunks from byte 12, past the tag, size and form type, to the first smpl chunk
// that holds a loop. An end not above the start yields StartOnly, for which next_frame ignores the
// returned end.
std::pair<LoopKind, std::uint64_t> parse_smpl_loop(ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n < 20 || !tag_at(bytes, 0, "RIFF")) return {LoopKind::None, 0};
    std::size_t at = 12;
    // The padding step below can leave at one past n, so at <= n has to be tested first; otherwise
    // n - at would wrap to a huge value.
    while (at <= n && n - at >= 8) {
        const std::uint64_t size = le::load_u32(bytes.data() + at + 4);
        const std::size_t body = at + 8;
        // A chunk that claims more than the file holds is cut at the file's end, so the reads
        // below stay inside the view and the walk still finishes.
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(body + size, n));
        // The first loop record ends at byte 60 of the body, so this size test covers the reads at
        // 28, 44 and 48.
        if (tag_at(bytes, at, "smpl") && end - body >= 60 && le::load_u32(bytes.data() + body + 28) != 0) {
            const std::uint32_t start = le::load_u32(bytes.data() + body + 44);
            const std::uint32_t loop_end = le::load_u32(bytes.data() + body + 48);
            return {loop_end > start ? LoopKind::StartAndEnd : LoopKind::StartOnly, loop_end};
        }
        // Chunks are aligned to even sizes: a body of 5 bytes starting at 20 ends at 25, and the
        // next chunk starts at 26.
        at = end + ((size & 1) != 0 ? 1 : 0);
    }
    return {LoopKind::None, 0};
}

// Interleaves the decoder's separate channel arrays. Mono is doubled and channels past the second
// are dropped, so the queue holds exactly two floats per frame, as next_frame's indexing requires.
void append_frames(std::vector<float>& queue, const float* const* channels, int channel_count, std::size_t frames) {
    if (channel_count < 1) return;
    const float* left = channels[0];
    const float* right = channel_count >= 2 ? channels[1] : channels[0];
    // As the whole-file decode converts them: an infinity is full scale, NaN silence. Either
    // would otherwise spread through the resampler's interpolation into every later frame.
    const auto ordered = [](float v) { return std::isnan(v) ? 0.0f : std::isinf(v) ? std::copysign(1.0f, v) : v; };
    for (std::size_t i = 0; i < frames; ++i) {
        queue.push_back(ordered(left[i]));
        queue.push_back(ordered(right[i]));
    }
}

Result<WgqHeader> parse_header(ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n < 4) return fail(too_small(n));
    WgqHeader header;
    if (tag_at(bytes, 0, "OggS")) {
        std::tie(header.loop_kind, header.loop_end) = loop_from_tags(bytes.first(std::min(n, kTagWindow)));
        header.codec = MusicCodec::Vorbis;
        return header;
    }
    if (tag_at(bytes, 0, "RIFF")) {
        std::tie(header.loop_kind, header.loop_end) = parse_smpl_loop(bytes);
        return header;
    }
    // From here on the file must carry a 64-byte header, since byte 57 is read and the payload is
    // looked for from byte 64.
    if (n < 64) return fail(too_small(n));
    const char codec = static_cast<char>(bytes[57]);
    if (codec == '1') return fail(EngineError::unsupported("WGQ codec '1' (legacy Huffman) is not supported"));
    // The payload can overrule the codec byte: '0' means PCM unless OggS stands at byte 64. Values
    // other than '0' and '1' are taken as Ogg.
    const bool ogg = codec != '0' || (n > 67 && tag_at(bytes, 64, "OggS"));
    std::size_t search = 64;
    // When a RIFF wrapper precedes the Ogg data, the search for OggS starts after the format body:
    // a size of 18 gives 102. A size reaching past the file leaves the search at 64.
    if (n >= 84 && tag_at(bytes, 64, "RIFF")) {
        const std::uint64_t format_size = le::load_u32(bytes.data() + 80);
        if (84 + format_size <= n) {
            search = static_cast<std::size_t>(84 + format_size);
            if (format_size >= 16) {
                const std::uint8_t* p = bytes.data() + 84;
                header.format = WaveFormatEx{le::load_u16(p), le::load_u16(p + 2), le::load_u32(p + 4),
                                             le::load_u32(p + 8), le::load_u16(p + 12), le::load_u16(p + 14)};
            }
        }
    }
    if (!ogg) {
        std::tie(header.loop_kind, header.loop_end) = parse_smpl_loop(bytes.subspan(64));
        header.payload_offset = 64;
        return header;
    }
    const auto stream = vaw::find_ogg_start(bytes.subspan(search));
    if (!stream) return fail(EngineError::invalid_format("WGQ", "OggS magic not found in WGQ Ogg stream"));
    // This relies on the found view running to the end of the file: 900 bytes left of 1000 means
    // offset 100.
    header.payload_offset = n - stream->size();
    std::tie(header.loop_kind, header.loop_end) = loop_from_tags(stream->first(std::min(stream->size(), kTagWindow)));
    header.codec = MusicCodec::Vorbis;
    return header;
}

}  // namespace wgq

// Members are destroyed in reverse order, so the decoder closes while the bytes it reads still
// exist. Keep file after file_bytes.
struct WgqStream::OggState {
    std::shared_ptr<const Bytes> file_bytes;  // the decoder reads the payload inside them
    audio::OggFile file;
};

// These are defaulted after OggState is defined, because destroying ogg_ needs the complete type.
WgqStream::WgqStream() = default;
WgqStream::WgqStream(WgqStream&&) noexcept = default;
WgqStream& WgqStream::operator=(WgqStream&&) noexcept = default;
WgqStream::~WgqStream() = default;

// Copies the bytes, so the stream does not depend on the caller's buffer staying alive.
Result<WgqStream> WgqStream::open(ByteView bytes) {
    return open(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
}

// The pointer must not be null. PCM is decoded here and does not need the file afterwards, while
// Ogg decodes on demand and keeps it.
Result<WgqStream> WgqStream::open(std::shared_ptr<const Bytes> file) {
    const ByteView bytes(*file);
    const WgqHeader header = CORVALE_TRY(wgq::parse_header(bytes));
    const ByteView payload = bytes.subspan(static_cast<std::size_t>(header.payload_offset));
    WgqStream stream;
    if (header.codec == MusicCodec::Pcm) {
        if (tag_at(payload, 0, "RIFF")) {
            DecodedSound sound = CORVALE_TRY(vaw::parse_riff_wave(payload));
            stream.pcm_ = std::move(sound.samples);
            stream.rate_ = sound.sample_rate;
            stream.channels_ = sound.channels;
        } else {
            stream.pcm_ = CORVALE_TRY(vaw::pcm_to_i16(payload, 16));
            stream.rate_ = 44100;
            stream.channels_ = 2;
        }
    } else {
        auto state = std::make_unique<OggState>();
        // Moving the pointer does not move the bytes, so payload stays valid and state now keeps
        // them alive.
        state->file_bytes = std::move(file);
        if (const int code = state->file.open(payload); code != 0) {
            return fail(EngineError::audio("audio Ogg stream probe failed: " + audio::vorbis_error_text(code)));
        }
        const vorbis_info* info = ov_info(&state->file.vf, -1);
        if (info == nullptr) return fail(EngineError::audio("no audio track in WGQ Ogg stream"));
        stream.rate_ = info->rate > 0 ? static_cast<std::uint32_t>(std::min<long>(info->rate, UINT32_MAX)) : 44100;
        // A rate this high makes each open give one frame (the resampler steps past the rest).
        if (stream.rate_ > vaw::kMaxSampleRate) return fail(vaw::rate_too_high("WGQ", stream.rate_));
        stream.channels_ = info->channels > 0 ? static_cast<std::uint16_t>(std::min(info->channels, 65535)) : 2;
        stream.ogg_ = std::move(state);
        // decode_packet asks for at most 4096 frames of two floats, so refilling the queue needs
        // no reallocation.
        stream.queue_.reserve(4096 * 2);
    }
    stream.loop_kind_ = header.loop_kind;
    stream.loop_end_ = header.loop_end;
    // next_frame divides by channels_, and a zero rate_ would give read_frames a step of 0 that
    // never advances.
    stream.rate_ = std::max<std::uint32_t>(stream.rate_, 1);
    stream.channels_ = std::max<std::uint16_t>(stream.channels_, 1);
    return stream;
}

// Replaces the queue with the next decoded run. Decoder errors other than a hole end the stream
// just as its regular end does.
bool WgqStream::decode_packet() {
    queue_.clear();
    queue_head_ = 0;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long frames = ov_read_float(&ogg_->file.vf, &pcm, 4096, &link);
        // A hole is a gap in the data after which decoding can go on, so it does not end the
        // music.
        if (frames == OV_HOLE) continue;
        if (frames <= 0) {
            end_of_stream_ = true;
            return false;
        }
        // Chained Ogg streams may change their channel count from link to link, so it is asked for
        // the link just decoded.
        const vorbis_info* info = ov_info(&ogg_->file.vf, link);
        const int channels = info != nullptr ? info->channels : 1;
        if (channels < 1) continue;
        wgq::append_frames(queue_, pcm, channels, static_cast<std::size_t>(frames));
        if (!queue_.empty()) return true;
    }
}

// delivered_ counts source frames, independent of the output rate. The loop end is exclusive: an
// end of 1500 delivers frames 0 to 1499 and then ends the stream, with no jump back here.
std::optional<std::pair<float, float>> WgqStream::next_frame() {
    if (ended_) return std::nullopt;
    if (loop_kind_ == LoopKind::StartAndEnd && delivered_ >= loop_end_) {
        ended_ = true;
        return std::nullopt;
    }
    if (!ogg_) {
        // The division drops an incomplete last frame: 5 stereo samples give 2 frames.
        if (read_index_ < pcm_.size() / channels_) {
            const std::size_t at = read_index_ * channels_;
            const float left = pcm_[at] / 32768.0f;
            const float right = channels_ >= 2 ? pcm_[at + 1] / 32768.0f : left;
            ++read_index_;
            ++delivered_;
            return std::pair{left, right};
        }
        ended_ = true;
        return std::nullopt;
    }
    // queue_head_ counts frames but queue_.size() counts floats, hence the doubling.
    if (queue_head_ * 2 >= queue_.size() && !end_of_stream_) decode_packet();
    if (queue_head_ * 2 < queue_.size()) {
        const std::pair frame{queue_[queue_head_ * 2], queue_[queue_head_ * 2 + 1]};
        ++queue_head_;
        ++delivered_;
        return frame;
    }
    ended_ = true;
    return std::nullopt;
}

// count is in floats, the result in frames; fewer than count / 2 means the source ran out. The two
// neighbouring frames and phase_ persist between calls, so consecutive blocks join without a seam.
std::size_t WgqStream::read_frames(float* out, std::size_t count, std::uint32_t output_rate) {
    const std::size_t n = count / 2;
    if (n == 0 || ended_) return 0;
    if (output_rate == rate_) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto frame = next_frame();
            if (!frame) return i;
            out[2 * i] = frame->first;
            out[2 * i + 1] = frame->second;
        }
        return n;
    }
    const double step = static_cast<double>(rate_) / std::max<std::uint32_t>(output_rate, 1);
    if (!primed_) {
        const auto first = next_frame();
        if (!first) return 0;
        previous_ = *first;
        // A one-frame stream blends that frame with itself. ended_ is already set then, but this
        // call goes on until phase_ reaches 1.
        next_ = next_frame().value_or(*first);
        phase_ = 0.0;
        primed_ = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // One output frame may pass several source frames: 48000 to 44100 has a step of about
        // 1.088, so now and then two are taken.
        while (phase_ >= 1.0) {
            phase_ -= 1.0;
            previous_ = next_;
            const auto frame = next_frame();
            if (!frame) return i;
            next_ = *frame;
        }
        const float t = static_cast<float>(phase_);
        out[2 * i] = previous_.first + (next_.first - previous_.first) * t;
        out[2 * i + 1] = previous_.second + (next_.second - previous_.second) * t;
        phase_ += step;
    }
    return n;
}

}  // namespace corvale
