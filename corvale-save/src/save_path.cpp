/*
 * Joins a four-part prefix, an optional subfolder and a file name into one relative path with
 * forward slashes. The joining functions all end in normalize(), which trims the separators at
 * both ends of a part, so callers may pass parts with or without them.
 */
#include "corvale/save/save_path.hpp"

#include <array>

namespace corvale::save_path {

namespace {
bool is_separator(char c) { return c == '\\' || c == '/'; }
}  // namespace

// The parts "\save\", "" and "a\b" give "save/a/b". Separators doubled inside a part stay doubled,
// because only the ends are trimmed.
std::string normalize(std::span<const std::string_view> parts) {
    std::string result;
    for (std::string_view part : parts) {
        while (!part.empty() && is_separator(part.front())) part.remove_prefix(1);
        while (!part.empty() && is_separator(part.back())) part.remove_suffix(1);
        // Tested after trimming, so a part made of separators alone adds no stray slash.
        if (part.empty()) continue;
        if (!result.empty()) result += '/';
        for (char c : part) result += c == '\\' ? '/' : c;
    }
    return result;
}

namespace {
std::string base(const SavePathPrefix& prefix) {
    const std::array<std::string_view, 4> parts{prefix.parts[0], prefix.parts[1], prefix.parts[2], prefix.parts[3]};
    return normalize(parts);
}
}  // namespace

std::string join(const SavePathPrefix& prefix, std::string_view name) {
    const std::string b = base(prefix);
    const std::array<std::string_view, 2> parts{b, name};
    return normalize(parts);
}

std::string join_sub(const SavePathPrefix& prefix, std::optional<std::string_view> sub, std::string_view name) {
    if (!sub || sub->empty()) return join(prefix, name);
    const std::string b = base(prefix);
    const std::array<std::string_view, 3> parts{b, *sub, name};
    return normalize(parts);
}

std::string chart_slot(const SavePathPrefix& prefix, std::uint32_t chart, std::uint32_t slot) {
    const std::string folder = "chart" + std::to_string(chart);
    return join_sub(prefix, folder, "slot" + std::to_string(slot) + ".dat");
}

}  // namespace corvale::save_path
