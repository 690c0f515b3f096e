#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace corvale::capi {

// What the launch JSON gave; absent options stay empty.
struct LaunchOptions {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t target_frame_ms = 50;
    std::uint64_t seed = 0;
    std::optional<std::int32_t> bgm_volume;
    std::optional<std::int32_t> se_volume;
    std::optional<std::int32_t> voice_volume;
    std::optional<std::int32_t> skip_unread;  // 1 or 0
    std::optional<std::int32_t> mouse_mode;   // 1 on, -1 off
    std::optional<std::string> translation_font_path;
    std::optional<std::string> custom_font_path;
    std::optional<std::string> custom_font_policy;
    std::optional<std::string> translation_fonts_dir;
};

// Never fails: anything that does not read gives the defaults.
LaunchOptions read_launch_json(const char* text);

// The value readings, shared with the options.
std::optional<std::int64_t> read_json_integer(const nlohmann::json& value);
std::optional<std::int32_t> read_json_volume(const nlohmann::json& value);
std::optional<bool> read_json_flag(const nlohmann::json& value);
std::optional<std::int32_t> read_volume_text(std::string_view text);
std::optional<bool> read_flag_text(std::string_view text);

}  // namespace corvale::capi
