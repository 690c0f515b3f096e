#pragma once

// Pieces of the engine-state document shared with the host side, which builds a document of the
// same shape when no engine runs.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "corvale/script/vm.hpp"

namespace corvale::state_json {

inline constexpr std::string_view kSchema = "plumvane.engine_state.v1";
inline constexpr std::string_view kEngineId = "corvale";
inline constexpr std::string_view kEngineVersion = "0.1.0";
inline constexpr std::size_t kCallStackLimit = 32;
inline constexpr std::size_t kSampleLimit = 64;
inline constexpr std::size_t kLayerLimit = 32;
inline constexpr std::size_t kTextLimit = 512;

// Milliseconds since 1970 from the real-time clock; 0 before 1970.
std::uint64_t timestamp_ms();
// At most `max_bytes` of the text, ending on a UTF-8 character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);
// The last path component of a script name ("folder/start" shows as "start"), or the whole name
// when there is no such component or it is "..", ".", the root or not valid UTF-8.
std::string script_name_as_shown(std::string_view name);
// One trace entry object per statement, appended to `out`.
void recent_ops(nlohmann::json& out, std::span<const vm::TraceEntry> entries, const std::string& script);
// FNV-1a 64 of the values, each as its four bytes least significant first.
std::uint64_t fnv1a64(std::span<const std::int32_t> values);
// "0x" and 16 lower-case hexadecimal digits.
std::string hex64(std::uint64_t value);
// "EffectId(12)".
std::string effect_id_text(std::int32_t kind);

}  // namespace corvale::state_json
