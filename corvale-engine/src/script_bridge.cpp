#include "corvale/engine/script_bridge.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/audio/sound.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/modes/adventure_modes/chart_data.hpp"
#include "corvale/engine/picture_path.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

std::int32_t ScriptBridge::get_var(std::uint16_t number) { return parts_.vars.read_system(number, parts_.snapshot); }

void ScriptBridge::set_var(std::uint16_t number, std::int32_t value) { parts_.vars.set(number, value); }

std::int32_t ScriptBridge::get_operand_var(std::uint16_t number) {
    return parts_.vars.read_system(number, parts_.snapshot);
}

vm::DirectVariables ScriptBridge::direct_variables() {
    const std::span<std::int32_t> values = parts_.vars.values();
    const std::span<const std::uint64_t> live = parts_.vars.live_mask();
    return {values.data(), std::min(values.size(), live.size() * 64), live.data()};
}

namespace {

// The named system functions in code order; a function's place in this list is its position.
constexpr std::uint32_t kSystemCodes[] = {
    0x07, 0x08, 0x09,                                                  // MUSIC VOICE SOUND
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,  // PREPAREOVERRAP .. STARTMESSAGE
    0x1C, 0x1D, 0x1E, 0x1F,                                            // STARTKOMA .. PRELOADDWQ
    0x28, 0x29, 0x42,                                                  // FRAMECONTROL SETDEFAULTFRAME DEBUG
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
};
static_assert(std::size(kSystemCodes) == 53);

enum SystemFunction : std::uint8_t {
    kMusic, kVoice, kSound,
    kPrepareOverrap, kClearAllEffect, kSetEffect, kClearEffectLayer, kLoadDwq, kSetEffectRect, kNoMessageWindow,
    kSetCg, kSetScene, kSetFilm, kStartMessage, kStartKoma, kStartFilm, kSetDemoFlag, kPreloadDwq,
    kFrameControl, kSetDefaultFrame, kDebug,
    kFilmName, kStoryName, kFilmTypeTime, kConfigMask, kWindowNumber, kMouseNumber, kCursorNumber, kAutoMessage,
    kCannotClick, kCannotSkip, kOptionOff, kCutIn, kMessageExpStatus, kFilmEndEnable, kFilmExpStatus,
    kChangeMessageFontSizeType, kRenameLayer, kSetCgByVar, kSetVar, kVarControlLayer, kFace, kMustFace,
    kNextFadeSe, kNextFadeVoice, kVolumeOnlySe, kVolumeOnlyVoice, kMusicVolumeOnly, kSetAchievement,
    kSetVoiceFlag, kSetTerm, kMessageEffect, kMessageEffectTime,
};
static_assert(kMessageEffectTime == 52);

constexpr std::uint32_t kFirstCode = 0x33330007;
constexpr std::uint8_t kNoFunction = 0xFF;

// Code - kFirstCode to position, kNoFunction for the gaps.
constexpr std::array<std::uint8_t, 105> kDispatch = [] {
    std::array<std::uint8_t, 105> table{};
    table.fill(kNoFunction);
    for (std::size_t i = 0; i < std::size(kSystemCodes); ++i)
        table[kSystemCodes[i] - 0x07] = static_cast<std::uint8_t>(i);
    return table;
}();

std::int32_t arg(const std::vector<std::int32_t>& args, std::size_t k, std::int32_t otherwise) {
    return k < args.size() ? args[k] : otherwise;
}

bool skip_gate(const StoryState& story) {
    return story.flags[StoryState::kSkipOn] != 0 && story.flags[StoryState::kSkipping] != 0;
}

// What the name a script hands to a lookup is taken as. A name within the lookup limit is
// decoded whole. A longer one is never found, so only its start is decoded and kept: a few bytes
// past the limit, so that a lookup of the kept start misses as the name's own does, and enough
// for each of its records (which keep a path's first bytes and its length).
struct ScriptName {
    std::string text;
    std::uint64_t length = 0;  // of the whole name
};

constexpr std::size_t kKeptNameBytes = vfs::kMaxNameBytes + 16;

ScriptName script_name(const std::optional<ByteView>& raw) {
    if (!raw) return {};
    encoding::DecodedStart start = encoding::decode_auto_start(*raw, vfs::kMaxNameBytes, kKeptNameBytes);
    const std::uint64_t length = start.longer ? std::max<std::uint64_t>(start.length, vfs::kMaxNameBytes + 1)
                                              : start.text.size();
    return {std::move(start.text), length};
}

// A film or story name: its first kNameChars characters, of at most four bytes each, come from a
// start of the text however long it is.
std::string shown_name(const std::optional<ByteView>& raw) {
    if (!raw) return {};
    constexpr std::size_t kBytes = 4 * StoryState::kNameChars + 16;
    return encoding::decode_auto_start(*raw, kBytes, kBytes).text;
}

// A layer back to its reset state, keeping the kind it had before; a number outside the stack
// resets nothing but is still reported as cleared.
void reset_layer(EffectStack& effects, StoryState& story, std::int32_t layer) {
    if (layer >= 0 && static_cast<std::size_t>(layer) < effects.layer_count()) effects.set_layer_picture(layer, -1);
    StoryState::keep_newest(story.cleared_layers, layer);
}

constexpr std::uint8_t kKeepRectsFlag = 2;

bool flag(const StoryState& story, std::size_t index) { return story.flags[index] != 0; }

// A setting plus a script's offset, taken wide so that no offset wraps.
std::int32_t offset_volume(std::int32_t setting, std::int64_t offset, std::int32_t low) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{setting} + offset, low, 100));
}

// Sets bit `bit` of a bit set held in 32-bit words; a bit past the words is dropped.
void set_bit(std::vector<std::int32_t>& words, std::uint64_t bit) {
    if (bit / 32 >= words.size()) return;
    auto& word = words[static_cast<std::size_t>(bit / 32)];
    word = static_cast<std::int32_t>(static_cast<std::uint32_t>(word) | (std::uint32_t{1} << (bit % 32)));
}

std::uint64_t current_script(const StoryState& story) {
    return story.script_numbers[std::min<std::size_t>(story.suspended_scripts, 3)];
}

// The picture flag (list - 1, entry - 1), both counted from 1, inside the lists and their width.
void set_picture_flag(SystemData& data, std::int64_t list, std::int64_t entry) {
    const std::int64_t lists = data.sizes[3];
    const std::int64_t width = data.sizes[4];
    if (list < 1 || entry < 1 || list - 1 >= lists || entry - 1 >= width) return;
    set_bit(data.cg_flag, static_cast<std::uint64_t>((list - 1) * width + entry - 1));
}

// The system functions' picture mark (SETCG, SETCGBYVAR): refused to the background script unless
// it may mark, while skipping unless skipping may mark, and for a hidden layer when marks follow
// the layers.
void mark_picture(const StoryState& story, const Vars& vars, SystemData& data, std::int32_t list, std::int32_t entry,
                  std::int32_t layer) {
    bool allowed = flag(story, StoryState::kBackgroundRun) ? flag(story, StoryState::kBackgroundMayMark) : true;
    if (flag(story, StoryState::kSkipOn)) allowed = allowed && flag(story, StoryState::kSkipMayMarkPictures);
    if (layer >= 0 && flag(story, StoryState::kPictureMarksFollowLayers) && layer < 32 &&
        ((vars.layer_off_mask() >> layer) & 1u) != 0)
        return;
    if (!allowed) return;
    set_picture_flag(data, list, entry);
}

// The text cut to its first `count` characters.
std::string first_chars(std::string text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (chars++ == count) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// decode_auto judges a long text's encoding on its first 16 KiB (and the byte after): a start of
// a text that holds them and the characters kept decodes those characters as the whole text does.
constexpr std::size_t kJudgedBytes = (std::size_t{16} << 10) + 1;

// A DEBUG line goes to the host's log and the engine's records at most this long: every record
// that shows one shows its first 512 bytes, and a script may log a message of megabytes on every
// frame.
constexpr std::size_t kMaxDebugLineBytes = 4096;

// The line's first kMaxDebugLineBytes, cut at a character, as decode_auto reads the whole text.
std::string debug_line(const std::optional<ByteView>& text) {
    if (!text) return {};
    const ByteView bytes = text->first(std::min(text->size(), kJudgedBytes + kMaxDebugLineBytes));
    std::string line = encoding::decode_auto(bytes);
    if (line.size() > kMaxDebugLineBytes) {
        std::size_t cut = kMaxDebugLineBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
    }
    return line;
}

// AUTOMESSAGE and CANNOTSKIP: a positive value also ends the host's skip when the story asks so.
void store_with_host_skip(StoryState& story, std::int32_t& value, std::size_t clears_flag,
                          const std::vector<std::int32_t>& args) {
    if (!args.empty() && args[0] != -1) {
        value = args[0];
        if (value > 0 && flag(story, clears_flag)) story.flags[StoryState::kHostSkip] = 0;
    } else {
        value = 0;
    }
}

void play_music(BridgeParts& p, const std::vector<std::int32_t>& args) {
    StoryState& story = p.story;
    const std::int32_t n = arg(args, 0, -1);
    const bool audible = !skip_gate(story);
    if (n >= 1 && flag(story, StoryState::kMusicRepeatGuard) && n - 1 == story.last_music) return;
    if (n == -2) {
        if (audible && args.size() >= 2) p.mixer.music.set_volume(offset_volume(p.system_data.music_volume(), args[1], 1));
        return;
    }
    if (n == -1) {
        if (!audible) return;
        story.last_music = -1;
        if (p.system_data.music_switch() != 0) p.mixer.music.stop(arg(args, 1, -1));
        return;
    }
    if (n < 1) return;
    const auto track = static_cast<std::size_t>(n - 1);
    story.last_music = n - 1;
    // Only a track the counts already hold is counted: the number comes from the script.
    std::vector<std::int32_t>& counts = p.system_data.music_play_counts();
    if (track < counts.size() && counts[track] < 9999) ++counts[track];
    if (!audible || track >= story.music_names.size()) return;
    const std::int32_t setting = p.system_data.music_volume();
    const bool offset = args.size() > 2 && args[2] != -9999;
    const std::int32_t volume = offset ? offset_volume(setting, args[2], 0) : setting;
    std::string scratch;
    (void)p.mixer.music.play(p.vfs, story.music_names.text(track, scratch), arg(args, 1, 0), volume, arg(args, 3, -1),
                             arg(args, 4, -1));
}

std::int32_t voice_setting(SystemData& data, std::int32_t channel) {
    return channel <= 1 ? data.voice_volume() : data.settings.system_voice_volume;
}

void play_voice(BridgeParts& p, const std::vector<std::int32_t>& args, const ScriptName& name) {
    const std::string& text = name.text;
    StoryState& story = p.story;
    VoicePlayer& voice = p.mixer.voice;
    const std::int32_t number = arg(args, 0, -1);
    const std::int32_t channel = std::clamp(arg(args, 1, 0), 0, 7);
    const auto c = static_cast<std::size_t>(channel);
    if (args.empty() || number == -1) {
        voice.stop(channel, story.next_voice_fade);
        voice.channels[c].params[ScriptChannel::kLoopSlot] = 0;
    } else {
        if (c < story.voice_names.size()) {
            story.voice_names[c] = text;
            story.message_countdowns[c] = 1;
        }
        voice.set_params(channel, number, 0, args);
        if ((flag(story, StoryState::kSkipOn) || flag(story, StoryState::kHostSkip)) && story.auto_message == 0) {
            voice.stop_if_looping(channel);
            voice.channels[c].params[ScriptChannel::kActiveSlot] = 0;
        } else if (!text.empty()) {
            const std::int32_t volume = offset_volume(voice_setting(p.system_data, channel), arg(args, 2, 0), 0);
            if (voice.load_file(channel, p.vfs, text, name.length)) {
                voice.set_volume(channel, volume, 0);
                voice.start(channel, arg(args, 3, 0) != 0, story.next_voice_fade);
            } else {
                voice.stop(channel, 0);
            }
        }
    }
    story.next_voice_fade = 0;
}

void play_sound(BridgeParts& p, const std::vector<std::int32_t>& args) {
    StoryState& story = p.story;
    SePlayer& se = p.mixer.se;
    const std::int32_t number = arg(args, 0, -1);
    const std::int32_t channel = std::clamp(arg(args, 1, 0), 0, 7);
    const auto c = static_cast<std::size_t>(channel);
    if (args.empty() || number == -1) {
        se.stop(channel, story.next_se_fade);
        se.channels[c].params[ScriptChannel::kLoopSlot] = 0;
    } else if ((flag(story, StoryState::kSkipOn) || flag(story, StoryState::kHostSkip)) && story.auto_message == 0 &&
               !flag(story, StoryState::kSoundWhileSkipping)) {
        se.stop_if_looping(channel);
        se.channels[c].params[ScriptChannel::kActiveSlot] = 0;
    } else {
        se.set_params(channel, number, args);
        const std::int32_t volume = offset_volume(p.system_data.se_volume(), arg(args, 2, 0), 0);
        const bool named = number >= 0 && static_cast<std::size_t>(number) < story.se_names.size();
        std::string scratch;
        std::string_view name;
        std::uint64_t length = 0;
        if (named) {
            const auto i = static_cast<std::size_t>(number);
            const std::string_view raw = story.se_names.raw(i);
            if (raw.size() <= 2 * vfs::kMaxNameBytes + 3) {
                name = story.se_names.text(i, scratch);
                length = name.size();
            } else {
                // Past the lookup limit however it decodes (not a byte of it is looked at to
                // tell): only the start its report shows.
                scratch = encoding::decode_auto_start(as_bytes(raw), vfs::kMaxNameBytes, kKeptNameBytes).text;
                name = scratch;
                length = raw.size();
            }
        }
        // "muon" is the games' silent sound: it names no file.
        if (!name.empty() && !ascii::iequals(name, "muon")) {
            if (auto sound = script_bridge::load_system_wave(p.vfs, p.mixer.sound_effects, name, &p.mixer.reports, length)) {
                (void)se.set_sound(channel, std::move(sound));
                se.set_volume(channel, volume, 0);
                se.start(channel, arg(args, 3, 0) != 0, story.next_se_fade);
            }
        }
    }
    story.next_se_fade = 0;
}

// VOLUMEONLY_SE and VOLUMEONLY_VOICE: -101 is the quietest audible volume.
void volume_only(BridgeParts& p, const std::vector<std::int32_t>& args, bool voice) {
    StoryState& story = p.story;
    const std::int32_t channel = std::clamp(arg(args, 0, 0), 0, 7);
    const auto c = static_cast<std::size_t>(channel);
    const std::int32_t v = arg(args, 1, 0);
    ScriptChannel& sc = voice ? p.mixer.voice.channels[c] : p.mixer.se.channels[c];
    if (!flag(story, StoryState::kSkipOn) && sc.params[ScriptChannel::kActiveSlot] != 0) {
        const std::int32_t setting = voice ? voice_setting(p.system_data, channel) : p.system_data.se_volume();
        const std::int32_t target = v == -101 ? 1 : offset_volume(setting, v, 0);
        if (voice) p.mixer.voice.set_volume(channel, target, story.next_voice_fade);
        else p.mixer.se.set_volume(channel, target, story.next_se_fade);
        sc.params[2] = v;
    }
    (voice ? story.next_voice_fade : story.next_se_fade) = 0;
}

// Whether message n of the running script is marked read, by the message window's own rule.
bool message_read(const BridgeParts& p, std::int32_t n) {
    return core_modes::message_read_bit(p.system_data, current_script(p.story), n);
}

// The chart functions load up to this many charts of this many numbers each.
constexpr std::uint32_t kChartCount = 16;
constexpr std::int32_t kChartBlock = 1000;

// Writes a variable the game's list names; a game without it has nothing written.
void set_named(Vars& vars, std::string_view name, std::int32_t value) {
    if (const auto number = vars.number_by_name(name)) vars.set(*number, value);
}

// The progress bits of node n, at least 1; 1 without such a node.
std::int32_t node_bits(const ContentLists& content, std::int32_t n) {
    const auto place = adventure_modes::locate_node(content.charts, n);
    return place ? std::max(content.charts[place->chart].records.flag_bits(place->index), 1) : 1;
}

// The plain read of a variable, or none for a number past the array that is not a literal.
std::optional<std::int32_t> plain_value(const Vars& vars, std::uint32_t number) {
    if (number < vars.values().size() || (number & 0x8000u) != 0) return vars.get(number);
    return std::nullopt;
}

}  // namespace

namespace script_bridge {

void set_achievement(SystemData& data, AchievementSink& sink, std::span<const std::int32_t> args) {
    const std::int32_t index = args.empty() ? 0 : args[0];
    const std::int32_t percent = args.size() > 1 ? args[1] : 100;
    if (index == -1) {
        std::fill(data.achievements.begin(), data.achievements.end(), 0);
        return;
    }
    if (index < -1) return;
    if (static_cast<std::size_t>(index) < data.achievements.size()) data.achievements[static_cast<std::size_t>(index)] = percent;
    sink.set_progress(index, std::clamp(percent, 0, 100));
    sink.flush();
}

std::shared_ptr<const DecodedSound> load_system_wave(const Vfs& vfs, SoundCache& cache, std::string_view name,
                                                     SoundReports* reports, std::optional<std::uint64_t> length) {
    const std::uint64_t whole = std::max<std::uint64_t>(length.value_or(name.size()), name.size());
    if (whole > vfs::kMaxNameBytes) {
        // Never found in any folder: reported under its "se" path by that path's start and length.
        if (reports) {
            const std::string_view start = name.substr(0, vfs::kCutNameBytes + 8);
            std::string path = "vaw/se/";
            path.append(start).append(".vaw");
            vfs.note_long_missing(path, path.size() - start.size() + whole);
        }
        return nullptr;
    }
    bool found_any = false;
    for (const std::string_view folder : {std::string_view("se"), std::string_view(), std::string_view("sys")}) {
        std::string found;
        auto sound = cache.load(vfs, folder, name, &found);
        if (sound) return std::move(*sound);
        if (found.empty()) continue;
        found_any = true;
        if (reports) reports->damaged("Sound effect", found, sound.error());
    }
    if (reports && !found_any) vaw::report_missing(vfs, vaw::first_candidate("se", name));
    return nullptr;
}

}  // namespace script_bridge

Status ScriptBridge::call_system_function(vm::SystemCall call) {
    const std::uint32_t index = call.code - kFirstCode;  // codes below the first wrap far above
    if (call.code < kFirstCode || index >= kDispatch.size()) return {};
    const std::uint8_t function = kDispatch[index];
    if (function == kNoFunction) return {};
    const std::vector<std::int32_t>& args = call.arguments;
    StoryState& story = parts_.story;
    EffectStack& effects = parts_.effects;

    const bool background = flag(story, StoryState::kBackgroundRun);
    const auto single = [&args] { return arg(args, 0, 0); };

    switch (function) {
        case kMusic:
            play_music(parts_, args);
            break;
        case kVoice:
            play_voice(parts_, args, script_name(call.text));
            break;
        case kSound:
            play_sound(parts_, args);
            break;
        case kVolumeOnlySe:
        case kVolumeOnlyVoice:
            volume_only(parts_, args, function == kVolumeOnlyVoice);
            break;
        case kNoMessageWindow:
            if (!background) story.flags[StoryState::kWindowShown] = 1;
            break;
        case kSetCg:
            if (args.size() >= 2)
                mark_picture(story, parts_.vars, parts_.system_data, args[0], args[1], arg(args, 2, -1));
            break;
        case kSetCgByVar: {
            if (args.size() < 5) break;
            const std::int32_t value = parts_.vars.get(static_cast<std::uint32_t>(std::max(args[3], 0)));
            const std::int32_t expected = args[4];
            const bool holds = expected == 0 || expected == 1 ? value == 0 || value == 1 : value == expected;
            if (holds) mark_picture(story, parts_.vars, parts_.system_data, args[0], args[1], args[2]);
            break;
        }
        case kSetFilm: {
            if (args.empty()) break;
            const std::int64_t v = args[0];
            if (background && !flag(story, StoryState::kBackgroundMayMark)) break;
            if (v <= 0) break;
            if (flag(story, StoryState::kSkipOn) && !flag(story, StoryState::kSkipMayMarkFilms)) break;
            // Only inside the film rows and the row's width: both numbers come from the script.
            SystemData& data = parts_.system_data;
            const std::uint64_t script = current_script(story);
            const auto rows = static_cast<std::uint64_t>(std::max(data.sizes[0], 0));
            const auto width = static_cast<std::uint64_t>(std::max(data.sizes[1], 0));
            if (script >= rows || static_cast<std::uint64_t>(v - 1) >= width) break;
            set_bit(data.film_flag, script * width + static_cast<std::uint64_t>(v - 1));
            break;
        }
        case kStartMessage: {
            if (background) break;
            if (args.empty()) {
                story.window_mode = -1;
                break;
            }
            const std::int32_t n = args[0];
            if (n >= 0) story.current_message = n;
            if (n != -1 && flag(story, StoryState::kSkipOn) && flag(story, StoryState::kReadOnlySkip) &&
                !message_read(parts_, n)) {
                story.flags[StoryState::kSkipOn] = 0;
                story.flags[StoryState::kSkipping] = 0;
            }
            const std::int32_t window = arg(args, 1, 0);
            if (window == 0) story.window_mode = -1;
            else if (window == 1) story.window_mode = 0;
            else if (window == 2) story.window_mode = 1;
            break;
        }
        case kStartKoma: {
            if (background) break;
            story.face = -1;
            if (!args.empty() && args[0] != -1 && flag(story, StoryState::kSkipOn) &&
                flag(story, StoryState::kReadOnlySkip) && flag(story, StoryState::kSkipping) &&
                !message_read(parts_, args[0]))
                story.flags[StoryState::kSkipping] = 0;
            bool shown = false;
            if (args.size() <= 1) {
                story.window_mode = -1;
                story.koma_mode = 3;
            } else if (args.size() == 2) {
                story.window_mode = -1;
                story.koma_mode = args[1];
                shown = args[1] == 0;
            } else {
                story.window_mode = args[2];
                story.koma_mode = args[1];
                shown = args[2] != 1 && (args[2] == 2 || args[1] == 0);
            }
            story.flags[StoryState::kWindowShown] = shown ? 1 : 0;
            break;
        }
        case kSetDemoFlag:
            if (!background) story.demo_flag = single() == 2 ? 0 : single();
            break;
        case kFrameControl:
            if (args.empty() || args[0] == 0) story.frame_times[1] = story.frame_times[0];
            else if (args[0] > 0) story.frame_times[1] = args[0];
            break;
        case kSetDefaultFrame:
            story.frame_times[1] = story.frame_times[0];
            break;
        case kFilmName:
            story.film_name = first_chars(shown_name(call.text), StoryState::kNameChars);
            break;
        case kStoryName:
            story.story_name = first_chars(shown_name(call.text), StoryState::kNameChars);
            break;
        case kConfigMask:
            if (background || args.empty()) break;
            if (args[0] > 0) story.config_mask = args[0];
            else if (args[0] < 0) story.config_mask = 0;
            break;
        case kAutoMessage:
            if (!background) store_with_host_skip(story, story.auto_message, StoryState::kAutoClearsHostSkip, args);
            break;
        case kCannotSkip:
            if (!background)
                store_with_host_skip(story, story.cannot_skip, StoryState::kCannotSkipClearsHostSkip, args);
            break;
        case kCannotClick:
        case kOptionOff:
            if (!background) {
                std::int32_t& value = function == kCannotClick ? story.cannot_click : story.option_off;
                value = args.empty() || args[0] == -1 ? 0 : args[0];
            }
            break;
        case kFilmTypeTime: story.film_type_time = single(); break;
        case kWindowNumber: story.numbers[StoryState::kWindowNumber] = single(); break;
        case kMouseNumber: story.numbers[StoryState::kMouseNumber] = single(); break;
        case kCursorNumber: story.numbers[StoryState::kCursorNumber] = single(); break;
        case kCutIn: story.numbers[StoryState::kCutIn] = single(); break;
        case kMessageExpStatus: story.message_exp_status = single(); break;
        case kChangeMessageFontSizeType: story.message_font_size_type = single(); break;
        case kRenameLayer: story.rename_layer = single(); break;
        case kMustFace: story.must_face = single(); break;
        case kNextFadeSe: story.next_se_fade = single(); break;
        case kNextFadeVoice: story.next_voice_fade = single(); break;
        case kMessageEffect: story.message_effect = single(); break;
        case kMessageEffectTime: story.message_effect_time = single(); break;
        case kFilmEndEnable:
            if (single() == 1) story.flags[StoryState::kFilmEndEnabled] = 1;
            break;
        case kFilmExpStatus:
            StoryState::keep_newest(story.film_explanations, single());
            break;
        case kSetVar:
            if (args.size() >= 2 && args[0] >= 0) parts_.vars.set(static_cast<std::uint32_t>(args[0]), args[1]);
            break;
        case kVarControlLayer:
            if (args.size() >= 2 && args[0] <= 31)
                story.layer_variation_vars[static_cast<std::size_t>(std::max(args[0], 0))] =
                    static_cast<std::int16_t>(static_cast<std::uint16_t>(args[1] & 0xFFFF));
            break;
        case kFace:
            if (args.empty()) break;
            story.face = args[0];
            story.face_option = args.size() >= 2 ? std::max(args[1], 0) : 0;
            break;
        case kSetAchievement:
            script_bridge::set_achievement(parts_.system_data, parts_.achievements, args);
            break;
        case kSetVoiceFlag:
            // The character voice flags: the voice gallery reads them, and the bound 0x7FFFF is
            // their last bit.
            if (!args.empty() && args[0] >= 0 && args[0] <= 0x7FFFF)
                set_bit(parts_.system_data.chara_voice_flag, static_cast<std::uint64_t>(args[0]));
            break;
        case kSetTerm:
            if (!args.empty() && args[0] >= 0 && static_cast<std::size_t>(args[0]) < parts_.system_data.terms.size())
                parts_.system_data.terms[static_cast<std::size_t>(args[0])] |= 1;
            break;
        case kPrepareOverrap:
            if (skip_gate(story)) break;
            effects.transition_old = stack::grab(parts_.framebuffer);
            effects.transition_prepared = true;
            break;
        case kClearAllEffect:
            effects.reset_all();
            story.layer_variation_vars.fill(0);
            story.effects_cleared = true;
            break;
        case kSetEffect: {
            if (skip_gate(story) || args.size() < 2) break;
            const std::int32_t kind = args[1];
            if (kind == -1) reset_layer(effects, story, args[0]);
            else if (kind >= 0 && kind <= EffectStack::kMaxKind)
                effects.set_effect(args[0], kind, args.data() + 2, args.size() - 2);
            break;
        }
        case kClearEffectLayer:
            if (!args.empty()) reset_layer(effects, story, args[0]);
            break;
        case kLoadDwq:
            if (skip_gate(story)) break;
        {
            const ScriptName name = script_name(call.text);
            script_bridge::load_picture(parts_.vfs, effects, story, parts_.vars, std::max(arg(args, 0, 0), 0),
                                        name.text, true, name.length);
            break;
        }
        case kSetEffectRect: {
            if (args.size() < 9 || args[0] > 31) break;
            const auto layer = static_cast<std::size_t>(std::max(args[0], 0));
            if ((story.layer_bytes[layer] & kKeepRectsFlag) != 0 || layer >= effects.layer_count()) break;
            effects.set_rects(static_cast<std::int32_t>(layer), args[1], args[2], args[3], args[4], args[5], args[6],
                              args[7], args[8]);
            break;
        }
        case kPreloadDwq: {
            if (skip_gate(story)) break;
            const std::int32_t number = std::max(arg(args, 0, 0), 0);
            ScriptName name = script_name(call.text);
            script_bridge::load_picture(parts_.vfs, effects, story, parts_.vars, number, name.text, false, name.length);
            StoryState::keep_newest(story.preload_list, std::pair{number, std::move(name.text)});
            break;
        }
        case kDebug: {
            if (story.flags[StoryState::kDebugOutput] == 0) break;
            std::string text = debug_line(call.text);
            parts_.debug.push(text);
            parts_.events.push_back(PlatformEvent{PlatformEvent::Kind::Log, std::move(text), {}});
            break;
        }
        case kMusicVolumeOnly:
            // Never down to 0: a silent track would read as stopped.
            parts_.mixer.music.fade_volume(offset_volume(parts_.system_data.music_volume(), arg(args, 0, 0), 1),
                                           arg(args, 1, 0));
            break;
        default:
            break;
    }
    return {};
}

Status ScriptBridge::call_user_function(std::uint32_t code, std::span<const std::int32_t> args) {
    // The numbers are fixed; looking them up by name would lower-case and scan on every call.
    static const std::int32_t kAdjustDate = system_command_number("adjustdate");
    static const std::int32_t kStopF5 = system_command_number("stopf5");
    static const std::int32_t kLayer = system_command_number("layer");
    static const std::int32_t kSaveSystemFile = system_command_number("savesystemfile");
    static const std::int32_t kNotice = system_command_number("notice");
    static const std::int32_t kSetAchievement = system_command_number("setachievement");
    static const std::int32_t kSetCg = system_command_number("setcg");
    static const std::int32_t kSetResult = system_command_number("setresult");
    const auto number = parts_.functions.function_number(static_cast<std::int32_t>(code));
    if (!number) return {};
    if (*number == kAdjustDate) parts_.vars.adjust_date();
    else if (*number == kStopF5) parts_.story.clear_fast_forward();
    else if (*number == kLayer) show_layer(args);
    else if (*number == kSaveSystemFile) return save_system_file();
    else if (*number == kNotice) {
        if (!args.empty() && args[0] > 0) StoryState::keep_newest(parts_.story.notices, args[0] - 1);
    } else if (*number == kSetAchievement) script_bridge::set_achievement(parts_.system_data, parts_.achievements, args);
    else if (*number == kSetCg) mark_picture_unconditionally(args);
    else if (*number == kSetResult) set_result(args);
    else if (*number >= kFirstChartFunction) chart_function(*number, args);
    return {};
}

void ScriptBridge::chart_function(std::int32_t number, std::span<const std::int32_t> args) {
    static const std::int32_t kMita = system_command_number("mita");
    static const std::int32_t kEraberu = system_command_number("eraberu");
    static const std::int32_t kSlotComplete = system_command_number("slotcomplete");
    static const std::int32_t kSlotOnOff = system_command_number("slotonoff");
    static const std::int32_t kSlotEvent = system_command_number("slotevent");
    static const std::int32_t kGenzaichi = system_command_number("genzaichi");
    static const std::int32_t kCheckAllComp = system_command_number("checkallcomp");
    ContentLists& content = parts_.content;
    Vars& vars = parts_.vars;
    const auto load = [this, &content] { adventure_modes::load_charts(content, parts_.vfs, kChartCount, kChartBlock); };
    // Progress files are written as the functions go; a failed write leaves the flags in memory.
    const auto save_progress = [this, &content] {
        (void)ProgressFlags::save(content.progress, parts_.save_storage, parts_.save_naming);
    };
    const std::int32_t first = args.empty() ? -1 : args[0];

    if (number == kMita) {
        if (first < 0) return;
        load();
        // Flag numbers at or past the progress flags' bound are dropped there: a script's huge
        // number must not grow the flags or the file written from them.
        ProgressFlags::set_seen(content.progress, static_cast<std::uint64_t>(first), node_bits(content, first),
                                std::max(args.size() > 1 ? args[1] : 1, 1));
        save_progress();
    } else if (number == kEraberu) {
        if (first < 0) return;
        content.node_states[first] = args.size() == 1 || args[1] != 0 ? 1 : 0;
    } else if (number == kSlotComplete || number == kSlotEvent) {
        load();
        std::int32_t value = 0;
        if (first >= 0) {
            const std::int32_t bits = std::min(node_bits(content, first), 8);
            const std::uint32_t wanted = (1u << bits) - 1u;
            const std::uint32_t seen = adventure_modes::seen_byte(content.progress, first) & wanted;
            value = (number == kSlotComplete ? seen == wanted : seen != 0) ? 1 : 0;
        }
        set_named(vars, number == kSlotComplete ? "スロット・コンプリート" : "スロット・ＥＶＥＮＴ", value);
    } else if (number == kSlotOnOff) {
        const auto found = content.node_states.find(first);
        set_named(vars, "スロット・ＯＮＯＦＦ", found == content.node_states.end() ? 1 : found->second);
    } else if (number == kGenzaichi) {
        if (first < 0) return;
        load();
        content.last_chart_node = first;
        set_named(vars, "現在地", first);
        set_named(vars, "スロット番号", first);
        set_named(vars, "今表示しているマップ", first / 1000);
        set_named(vars, "現在のマップ", first / 1000);
        ProgressFlags::set_seen(content.progress, static_cast<std::uint64_t>(first), node_bits(content, first), 1);
        if (const auto chosen = vars.number_by_name("最終選択地")) {
            const std::optional<std::int32_t> from = plain_value(vars, *chosen);
            const auto node = from && *from >= 1 && *from <= 9999 ? adventure_modes::locate_node(content.charts, *from)
                                                                 : std::nullopt;
            if (node) {
                const auto index = content.charts[node->chart].records.link_position(node->index, first);
                if (index && *index <= 7)
                    ProgressFlags::set_used(content.progress, static_cast<std::uint64_t>(*from),
                                            static_cast<std::uint8_t>(*index));
            }
        }
        save_progress();
    } else if (number == kCheckAllComp) {
        load();
        // "コンプ・ＭＡＰ" and a full-width digit 1 to 9.
        // A percent walks every node of its charts: none is made for a variable the game lacks.
        std::string name = "コンプ・ＭＡＰ１";
        for (std::int32_t i = 1; i <= 9; ++i) {
            name.back() = static_cast<char>(0x90 + i);
            if (const auto v = vars.number_by_name(name)) {
                vars.set(*v, static_cast<std::int32_t>(adventure_modes::chart_percent(content, static_cast<std::size_t>(i - 1))));
            }
        }
        const std::int32_t basic = content.basic_chart_number;
        if (const auto v = vars.number_by_name("コンプ・ＭＡＰＴＯＴＡＬ")) {
            vars.set(*v, static_cast<std::int32_t>(adventure_modes::all_charts_percent(
                             content, basic > 0 ? static_cast<std::size_t>(basic) : 1)));
        }
    }
}

Status ScriptBridge::save_system_file() {
    const DateTime& now = parts_.snapshot.now;
    return parts_.write_system_file(LocalTime{now.year, now.month, now.day, now.week, now.hour, now.minute, now.second, 0});
}

void ScriptBridge::mark_picture_unconditionally(std::span<const std::int32_t> args) {
    SystemData& data = parts_.system_data;
    if (args.empty() || args[0] < 0) return;
    if (args.size() >= 2 && args[1] >= 0) {
        set_picture_flag(data, std::max(args[0], 1), std::max(args[1], 1));
    } else if (data.sizes[3] >= 1) {
        // One number, or a negative entry: the number is an entry of the first list.
        set_picture_flag(data, 1, std::max(args[0], 1));
    }
}

void ScriptBridge::set_result(std::span<const std::int32_t> args) {
    if (args.empty() || args[0] < 0) return;
    ValueFile& file = parts_.content.results.file;
    const auto row = static_cast<std::size_t>(args[0]);
    // A result already unlocked, announced or scored keeps its value.
    if (row >= file.values.size() || file.values[row] != 0) return;
    file.values[row] = args.size() >= 2 ? args[1] : 1;
    file.changed = true;
}

void ScriptBridge::show_layer(std::span<const std::int32_t> args) {
    if (args.empty() || args[0] < 0) return;
    const auto layer = static_cast<std::uint32_t>(args[0]);
    const bool on = args.size() == 1 || args[1] != 0;
    if (layer < parts_.effects.visible.size()) parts_.effects.visible[layer] = on ? 1 : 0;
    if (layer >= 32) return;
    const std::uint32_t mask = parts_.vars.layer_off_mask();
    const std::uint32_t bit = std::uint32_t{1} << layer;
    parts_.vars.set_layer_off_mask(on ? mask & ~bit : mask | bit);
}

namespace script_bridge {

namespace {

// Below a container's header, a file can only be a small plain picture or none: decoding it
// beside the slot's picture costs nothing worth freeing first.
constexpr std::size_t kSmallPictureFile = 64;

// The picture at `path` into `slot`, whose old picture is let go once the file is read and
// before it is decoded: a large picture loaded over another must not hold both. A path with no
// file, with one whose head states a size past the decoder's limits, or with a small file that
// does not decode leaves the slot as it was; `released` tells whether the slot was let go.
bool read_picture_into(const Vfs& vfs, const std::string& path, Picture& slot, bool& released) {
    auto bytes = vfs.read(path, dwq::kMaxFileBytes, ReadGate{dwq::kHeadBytes, &dwq::check_head});
    if (!bytes) return false;
    if (bytes->size() >= kSmallPictureFile) {
        slot = Picture{};
        released = true;
    }
    auto picture = dwq::decode(*bytes);
    if (!picture) return false;
    slot = std::move(*picture);
    released = true;
    return true;
}

constexpr std::uint8_t kLoadRefused = 1;
constexpr std::uint8_t kKeepRects = 2;
constexpr std::size_t kMoveFrom = 3;
constexpr std::size_t kCurrent = 1;
constexpr std::size_t kMoveTo = 5;

}  // namespace

void load_picture(const Vfs& vfs, EffectStack& effects, StoryState& story, const Vars& vars, std::int32_t layer,
                  std::string_view name, bool put, std::optional<std::uint64_t> length) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= effects.pictures.size()) return;
    const auto n = static_cast<std::size_t>(layer);
    const std::uint8_t flags = n < story.layer_bytes.size() ? story.layer_bytes[n] : 0;
    if ((flags & kLoadRefused) != 0) return;
    story.last_picture_layer = layer;

    if (n < effects.layer_names.size()) effects.layer_names[n] = std::string(name);
    const std::uint64_t whole = length.value_or(name.size());
    bool released = false;
    if (whole > vfs::kMaxNameBytes || name.size() > vfs::kMaxNameBytes) {
        // Never found: each path it would be read by is reported as the read would report it, by
        // the path's start (made from the name's) and its length.
        const std::uint64_t rest = whole > name.size() ? whole - name.size() : 0;
        const std::string variation = resolve_picture_variation(story, layer, name, vars);
        vfs.note_long_missing(variation, variation.size() + rest);
        const std::string plain = resolve_picture_path(name);
        if (plain != variation) vfs.note_long_missing(plain, plain.size() + rest);
    } else {
        const std::string variation = resolve_picture_variation(story, layer, name, vars);
        Picture& slot = effects.pictures[n];
        if (!read_picture_into(vfs, variation, slot, released)) {
            const std::string plain = resolve_picture_path(name);
            if (plain != variation) (void)read_picture_into(vfs, plain, slot, released);
        }
    }
    // A redraw of the layers must not take the new picture (or the emptied slot) for the old.
    if (released) ++effects.picture_serial;

    if (!put) return;
    if ((flags & kKeepRects) != 0) {
        const bool exists = n < effects.layers.size();
        const Rect from = exists ? effects.layers[n].rects[kMoveFrom] : Rect{};
        const Rect to = exists ? effects.layers[n].rects[kMoveTo] : Rect{};
        effects.set_layer_picture(layer, layer);
        if (n < effects.layers.size()) {
            auto& rects = effects.layers[n].rects;
            rects[kMoveFrom] = from;
            rects[kMoveTo] = to;
            rects[kCurrent] = from;
        }
        return;
    }
    effects.set_layer_picture(layer, layer);
}

}  // namespace script_bridge

}  // namespace corvale
