#include "corvale/engine/script_bridge.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/encoding.hpp"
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

Status ScriptBridge::call_system_function(vm::SystemCall call) {
    if (call.code == kDebugCall) {
        if (parts_.story.flags[StoryState::kDebugOutput] == 0) return {};
        std::string text = call.text ? encoding::decode_auto(*call.text) : std::string();
        parts_.debug.push(text);
        parts_.events.push_back(PlatformEvent{PlatformEvent::Kind::Log, std::move(text), {}});
    }
    return {};
}

Status ScriptBridge::call_user_function(std::uint32_t code, std::span<const std::int32_t>) {
    // The numbers are fixed; looking them up by name would lower-case and scan on every call.
    static const std::int32_t kAdjustDate = system_command_number("adjustdate");
    static const std::int32_t kStopF5 = system_command_number("stopf5");
    const auto number = parts_.functions.function_number(static_cast<std::int32_t>(code));
    if (!number) return {};
    if (*number == kAdjustDate) parts_.vars.adjust_date();
    else if (*number == kStopF5) parts_.story.clear_fast_forward();
    return {};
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
    if (picture) effects.pictures[n] = std::move(*picture);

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
