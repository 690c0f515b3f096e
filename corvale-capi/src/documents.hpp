#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime.hpp"

extern "C" {

// 7,000 bytes; every text UTF-8, cut at a character boundary, the rest of its field zero.
typedef struct DebugSnapshot {
    char script_name[256];
    std::int32_t mode;
    char mode_name[64];
    char message_text[2048];
    char last_error[512];
    char recent_logs[4096];
    std::uint64_t engine_frames;
    std::uint64_t audio_frames;
} DebugSnapshot;

std::int32_t pvcorvale_debug_snapshot(RuntimeContext* rt, DebugSnapshot* out);
}

static_assert(sizeof(DebugSnapshot) == 7000);

namespace corvale::capi {

// At most `max_bytes` of the text, ending on a UTF-8 character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);
// The last path component of a script name, or the whole name when there is none to show.
std::string script_name_as_shown(std::string_view name);

nlohmann::json engine_state_json(RuntimeContext& rt);
// Compact, keys sorted; cut down once when longer than 256 KiB.
std::string capture_json(nlohmann::json document);
// The debug document of slot 25; -1 for a null runtime.
std::int32_t debug_json_text(RuntimeContext* rt, std::string* text);

}  // namespace corvale::capi
