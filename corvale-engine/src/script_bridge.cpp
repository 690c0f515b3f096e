#include "corvale/engine/script_bridge.hpp"

#include <algorithm>

#include "corvale/core/encoding.hpp"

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

}  // namespace corvale
