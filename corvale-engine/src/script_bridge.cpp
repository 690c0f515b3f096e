#include "corvale/engine/script_bridge.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/encoding.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/picture_path.hpp"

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

std::string decoded(const std::optional<Bytes>& text) {
    return text ? encoding::decode_auto(*text) : std::string();
}

// A layer back to its reset state, keeping the kind it had before; a number outside the stack
// resets nothing but is still reported as cleared.
void reset_layer(EffectStack& effects, StoryState& story, std::int32_t layer) {
    if (layer >= 0 && static_cast<std::size_t>(layer) < effects.layer_count()) effects.set_layer_picture(layer, -1);
    StoryState::keep_newest(story.cleared_layers, layer);
}

constexpr std::uint8_t kKeepRectsFlag = 2;

}  // namespace

Status ScriptBridge::call_system_function(vm::SystemCall call) {
    const std::uint32_t index = call.code - kFirstCode;  // codes below the first wrap far above
    if (call.code < kFirstCode || index >= kDispatch.size()) return {};
    const std::uint8_t function = kDispatch[index];
    if (function == kNoFunction) return {};
    const std::vector<std::int32_t>& args = call.arguments;
    StoryState& story = parts_.story;
    EffectStack& effects = parts_.effects;

    switch (function) {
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
            script_bridge::load_picture(parts_.vfs, effects, story, parts_.vars, std::max(arg(args, 0, 0), 0),
                                        decoded(call.text), true);
            break;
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
            std::string name = decoded(call.text);
            script_bridge::load_picture(parts_.vfs, effects, story, parts_.vars, number, name, false);
            StoryState::keep_newest(story.preload_list, std::pair{number, std::move(name)});
            break;
        }
        case kDebug: {
            if (story.flags[StoryState::kDebugOutput] == 0) break;
            std::string text = decoded(call.text);
            parts_.debug.push(text);
            parts_.events.push_back(PlatformEvent{PlatformEvent::Kind::Log, std::move(text), {}});
            break;
        }
        case kMusicVolumeOnly: {
            // Never down to 0: a silent track would read as stopped.
            const std::int64_t volume = std::int64_t{parts_.system_data.music_volume()} + arg(args, 0, 0);
            parts_.mixer.music.fade_volume(static_cast<std::int32_t>(std::clamp<std::int64_t>(volume, 1, 100)),
                                           arg(args, 1, 0));
            break;
        }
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
    const auto number = parts_.functions.function_number(static_cast<std::int32_t>(code));
    if (!number) return {};
    if (*number == kAdjustDate) parts_.vars.adjust_date();
    else if (*number == kStopF5) parts_.story.clear_fast_forward();
    else if (*number == kLayer) show_layer(args);
    return {};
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

std::optional<Picture> read_picture(const Vfs& vfs, const std::string& path) {
    auto bytes = vfs.read(path, dwq::kMaxFileBytes);
    if (!bytes) return std::nullopt;
    auto picture = dwq::decode(*bytes);
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

constexpr std::uint8_t kLoadRefused = 1;
constexpr std::uint8_t kKeepRects = 2;
constexpr std::size_t kMoveFrom = 3;
constexpr std::size_t kCurrent = 1;
constexpr std::size_t kMoveTo = 5;

}  // namespace

void load_picture(const Vfs& vfs, EffectStack& effects, StoryState& story, const Vars& vars, std::int32_t layer,
                  std::string_view name, bool put) {
    if (layer < 0 || static_cast<std::size_t>(layer) >= effects.pictures.size()) return;
    const auto n = static_cast<std::size_t>(layer);
    const std::uint8_t flags = n < story.layer_bytes.size() ? story.layer_bytes[n] : 0;
    if ((flags & kLoadRefused) != 0) return;
    story.last_picture_layer = layer;

    const std::string variation = resolve_picture_variation(story, layer, name, vars);
    if (n < effects.layer_names.size()) effects.layer_names[n] = std::string(name);
    std::optional<Picture> picture = read_picture(vfs, variation);
    if (!picture) {
        const std::string plain = resolve_picture_path(name);
        if (plain != variation) picture = read_picture(vfs, plain);
    }
    if (picture) {
        effects.pictures[n] = std::move(*picture);
        ++effects.picture_serial;  // a redraw of the layers must not take the new picture for the old
    }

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
