/*
 * Plays voices on a fixed set of channels and keeps a level meter for each, plus one for the whole
 * mix. A sound is installed by load_file or set_sound, which also records the tag, the first two
 * letters of the name; start, stop and the volume calls then act on that channel. Tag and
 * character settings can mute a channel or shift its volume. Time moves fades forward through
 * tick, while mix produces the audio and refreshes the meters. Calls that name an invalid channel
 * either return an error or do nothing.
 */
#include "corvale/audio/voice.hpp"

#include <algorithm>
#include <cmath>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/reports.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/core/ascii.hpp"

namespace corvale {

namespace {

// Rises faster than it falls: from 0, an rms of 0.5 lifts the level to 0.35, and a following rms
// of 0 lowers it to about 0.23.
void smooth(VoicePlayer::Meter& meter, float rms) {
    const float rate = rms > meter.level ? 0.70f : 0.35f;
    meter.level = std::clamp(meter.level + (rms - meter.level) * rate, 0.0f, 1.0f);
}

void decay(VoicePlayer::Meter& meter) {
    meter.peak = 0.0f;
    meter.rms = 0.0f;
    // Same fall as smooth gives for an rms of 0, since 1 - 0.35 is 0.65; the cutoff below ends the
    // endless shrinking at exactly 0.
    meter.level *= 0.65f;
    if (meter.level < 0.0001f) meter.level = 0.0f;
}

}  // namespace

Status VoicePlayer::set_sound(std::int32_t channel, std::string_view name, DecodedSound sound) {
    if (!valid_channel(channel)) return fail(EngineError::audio("invalid voice channel " + std::to_string(channel)));
    return set_sound(channel, name, std::make_shared<const DecodedSound>(std::move(sound)));
}

// The channel is checked before the cast, because a negative number would turn into a huge index.
// The sound is shared, so a cached one can be installed without copying its samples.
Status VoicePlayer::set_sound(std::int32_t channel, std::string_view name, std::shared_ptr<const DecodedSound> sound) {
    if (!valid_channel(channel)) return fail(EngineError::audio("invalid voice channel " + std::to_string(channel)));
    const auto c = static_cast<std::size_t>(channel);
    channels[c].channel.install(std::move(sound));
    file_names[c] = std::string(name);
    if (name.size() >= 2) tags[c] = ascii::lower(name.substr(0, 2));
    return {};
}

Status VoicePlayer::load_file(std::int32_t channel, const Vfs& vfs, std::string_view name) {
    return load_file(channel, vfs, name, name.size());
}

// The length may exceed name.size() when the caller passes a shortened name; either one over the
// limit refuses the load before any lookup.
Status VoicePlayer::load_file(std::int32_t channel, const Vfs& vfs, std::string_view name, std::uint64_t length) {
    if (length > vfs::kMaxNameBytes || name.size() > vfs::kMaxNameBytes) {
        // The loose path is the one a missing voice is reported under.
        std::string path = directory + "/" + std::string(name.substr(0, 2)) + "/";
        path.append(name.substr(0, vfs::kCutNameBytes + 8)).append(".vaw");
        const std::uint64_t whole = std::max<std::uint64_t>(length, name.size());
        // Swaps the part of the name kept in path for the full length: with a 5-byte directory, a
        // 2-byte tag and a 1000-byte name, the result is 1013.
        const std::uint64_t path_length = path.size() - std::min(name.size(), vfs::kCutNameBytes + 8) + whole;
        if (reports) vfs.note_long_missing(path, path_length);
        return fail(EngineError::not_found("voice name of " + std::to_string(whole) + " bytes"));
    }
    std::string found;
    auto sound = files.load_voice(vfs, name, directory, &found);
    if (!sound) {
        // A filled found means a source was reached but gave no sound, so it is reported as
        // damaged. With it empty, a not-found error is reported under the loose path, which needs
        // a name of two letters or more for its tag folder.
        if (reports && !found.empty()) {
            reports->damaged("Voice", found, sound.error());
        } else if (reports && sound.error().kind() == EngineError::Kind::NotFound && name.size() >= 2) {
            vaw::report_missing(vfs, directory + "/" + std::string(name.substr(0, 2)) + "/" + std::string(name) + ".vaw");
        }
        return fail(std::move(sound.error()));
    }
    return set_sound(channel, name, std::move(*sound));
}

void VoicePlayer::set_params(std::int32_t channel, std::int32_t number, std::int32_t base,
                             std::span<const std::int32_t> args) {
    if (!valid_channel(channel)) return;
    ScriptChannel& c = channels[static_cast<std::size_t>(channel)];
    c.set_params(number, args);
    // The sum is taken in 64 bits so that extreme script values cannot overflow before the clamp.
    // A base of 90 and an argument of 30 give 100; without a third argument the base stands alone.
    // It is written after c.set_params so that this value is the one that remains.
    const std::int64_t offset = args.size() >= 3 ? static_cast<std::int64_t>(base) + args[2] : base;
    c.params[2] = static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, -100, 100));
}

// Character and tag offsets are added up and limited to 100 either way before they shift the
// volume: 80 with offsets of -30 and -10 gives 40. The result is computed at this call, so a later
// change to an offset needs another set_volume to be heard.
void VoicePlayer::set_volume(std::int32_t channel, std::int32_t volume, std::int32_t fade) {
    if (!valid_channel(channel)) return;
    const auto c = static_cast<std::size_t>(channel);
    std::int64_t offset = 0;
    if (character[c] && *character[c] < kCharacters) offset = character_volume_offset[*character[c]];
    if (!tags[c].empty()) offset += tag_volume_offset(tags[c]);
    offset = std::clamp<std::int64_t>(offset, -100, 100);
    const auto v = static_cast<std::int32_t>(std::clamp<std::int64_t>(volume + offset, 0, 100));
    channels[c].set_volume(v, fade);
}

// A mute on either the character or the tag is enough. Both start and mix ask here, so a mute set
// during playback also silences a running voice.
bool VoicePlayer::blocked(std::size_t c) const {
    if (character[c] && *character[c] < kCharacters && character_voice_off[*character[c]]) return true;
    return !tags[c].empty() && tag_muted(tags[c]);
}

void VoicePlayer::start(std::int32_t channel, bool loop, std::int32_t fade) {
    if (!valid_channel(channel)) return;
    const auto c = static_cast<std::size_t>(channel);
    if (blocked(c)) {
        // A refused start still ends whatever the channel was playing.
        channels[c].channel.stop();
        return;
    }
    channels[c].start(loop, fade);
}

void VoicePlayer::stop(std::int32_t channel, std::int32_t fade) {
    if (!valid_channel(channel)) return;
    const auto c = static_cast<std::size_t>(channel);
    channels[c].stop(fade);
    // With a longer fade the voice is still sounding, so the meter is left for tick to clear when
    // the channel reports its end.
    if (fade < 1) clear_meter(c);
}

void VoicePlayer::stop_if_looping(std::int32_t channel) {
    if (!valid_channel(channel)) return;
    const auto c = static_cast<std::size_t>(channel);
    if (channels[c].stop_if_looping()) clear_meter(c);
}

void VoicePlayer::stop_non_looping(bool keep, std::int32_t fade) {
    if (keep) return;
    for (std::size_t c = 0; c < kChannels; ++c) {
        ScriptChannel& sc = channels[c];
        if (!sc.channel.playing || sc.channel.looping) continue;
        // The running fade is settled before its target and timing are overwritten, as it still
        // needs the old values.
        sc.fade.settle();
        sc.fade.to = 0;
        sc.fade.elapsed = 0;
        sc.fade.duration = fade_ms(fade);
        // The active slot is cleared at once, even while the sound is still fading out.
        sc.params[ScriptChannel::kActiveSlot] = 0;
        if (fade < 1) {
            sc.channel.stop();
            clear_meter(c);
        }
    }
}

void VoicePlayer::stop_all() {
    for (ScriptChannel& sc : channels) {
        sc.channel.stop();
        // A zero duration drops any fade in progress.
        sc.fade.duration = 0;
        sc.params[ScriptChannel::kActiveSlot] = 0;
    }
    meters.fill(Meter{});
    overall = Meter{};
}

// Lookups use the lower-case tag, so the keys of tag_mute and tag_volume must be lower case to
// match.
bool VoicePlayer::tag_muted(std::string_view tag) const {
    const auto found = tag_mute.find(ascii::lower(tag));
    return found != tag_mute.end() && found->second;
}

std::int32_t VoicePlayer::tag_volume_offset(std::string_view tag) const {
    const auto found = tag_volume.find(ascii::lower(tag));
    return found == tag_volume.end() ? 0 : found->second;
}

void VoicePlayer::tick(std::int32_t ms) {
    for (std::size_t c = 0; c < kChannels; ++c) {
        if (channels[c].tick(ms)) clear_meter(c);
    }
}

void VoicePlayer::mix(std::span<float> out, std::uint32_t rate, float bus_gain) {
    float total_energy = 0.0f;
    std::uint64_t most_frames = 0;
    float top_peak = 0.0f;
    for (std::size_t c = 0; c < kChannels; ++c) {
        Meter& meter = meters[c];
        if (blocked(c)) {
            // A muted channel is not mixed and adds nothing to the overall meter, but its own
            // level still sinks gradually.
            decay(meter);
            continue;
        }
        const SoundChannel::Report report = channels[c].channel.mix_into(out, rate, bus_gain);
        if (report.frames == 0) {
            decay(meter);
        } else {
            meter.peak = std::clamp(report.peak, 0.0f, 1.0f);
            // Frames are known to be nonzero here, so the division is sound: an energy of 25 over
            // 100 frames gives an rms of 0.5.
            meter.rms = std::min(std::sqrt(report.energy / static_cast<float>(report.frames)), 1.0f);
            smooth(meter, meter.rms);
        }
        total_energy += report.energy;
        most_frames = std::max(most_frames, report.frames);
        top_peak = std::max(top_peak, report.peak);
    }
    if (most_frames > 0) {
        overall.peak = std::min(top_peak, 1.0f);
        // Channels sound together, so their energies add up over the longest run rather than over
        // the sum of frames: two channels with 25 over 100 frames each give about 0.71.
        overall.rms = std::min(std::sqrt(total_energy / static_cast<float>(most_frames)), 1.0f);
        smooth(overall, overall.rms);
    } else {
        decay(overall);
    }
}

// Counts by the playing flag alone, so a muted voice that is still running is included.
std::size_t VoicePlayer::playing_count() const {
    return static_cast<std::size_t>(
        std::count_if(channels.begin(), channels.end(), [](const ScriptChannel& c) { return c.channel.playing; }));
}

}  // namespace corvale
