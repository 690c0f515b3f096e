#pragma once

// Which font files the text renderer gets, and in which order. Creation registers candidate
// files in the runtime (before any engine exists); start loads the game's own fonts, then the
// registered ones, then the custom font, then device fonts as a last resort.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/core/bytes.hpp"

namespace corvale {
class TextRenderer;
class RuntimeEngine;
}

namespace corvale::capi {

struct RuntimeContext;
struct LaunchOptions;

namespace fs = std::filesystem;

// What creation-time registration has seen; it lives only during creation.
struct FontRegistry {
    std::set<std::string> canonical_paths;
    std::set<std::string> lower_names;
    bool fallback_registered = false;
};

// The fixed candidate lists. Tests hand in their own; everything else uses the defaults.
struct FontCandidates {
    std::vector<std::string> fallback_trio;
    std::vector<std::string> base_set;
    // Tried at start; the first `first_only_when_empty` only when the renderer has no font.
    std::vector<std::string> device;
    std::size_t first_only_when_empty = 0;

    static const FontCandidates& defaults();
};

// The text after the last '.', unless that '.' leads the name; none otherwise.
std::optional<std::string_view> file_extension(std::string_view name);
// 0 mft, 1 ttf, 2 ttc, 3 otf, 4 not a font file.
int font_class(std::string_view name);

enum class EntryKind { Folder, File };
// The first entry, in listing order, named `name` ignoring ASCII case, of the wanted kind (links
// followed); none when the folder cannot be listed.
std::optional<fs::path> find_entry_nocase(const fs::path& folder, std::string_view name, EntryKind kind);
// Whether some regular file of the folder has one of the extensions (ASCII case ignored).
bool has_file_with_extension(const fs::path& folder, std::initializer_list<std::string_view> extensions);
// Appends the folder's font files, by class and then by path.
void font_scan(const fs::path& folder, std::vector<fs::path>& out);

// Reads a font file whole. Only regular files are read, and at most kMaxFontFileBytes; the
// failure is the system's error text.
inline constexpr std::uint64_t kMaxFontFileBytes = 256ull * 1024 * 1024;
std::optional<std::string> read_font_file(const fs::path& path, Bytes& out);
// True when the path names an existing regular file (links followed).
bool names_regular_file(const fs::path& path);

// Loads one file into the renderer; the failure is the message for the log or last error.
std::optional<std::string> load_fonts(TextRenderer& text, const fs::path& path, bool as_game_font);
std::optional<std::string> apply_custom_font(TextRenderer& text, const std::optional<fs::path>& path, bool force);

// Creation-time registration.
void register_fonts(RuntimeContext* rt, const fs::path& path, FontRegistry& registry, bool check_fallback);
void find_bundled_fonts(RuntimeContext* rt, const fs::path& folder, FontRegistry& registry, bool check_fallback);
void register_fonts_at_create(RuntimeContext* rt, const char* translation_font_path, const LaunchOptions& options,
                              float text_scale, const FontCandidates& candidates = FontCandidates::defaults());

// The game's own font files in loading order: the "font" and "fonts" folders directly inside the
// game folder (ASCII case ignored, by path), then the game folder itself, each as font_scan lists.
std::vector<fs::path> game_font_files(const fs::path& game_root);

// Start-time loading, under the runtime lock, with the engine built but not yet installed.
// Returns the canonical paths loaded, in order.
std::vector<std::string> load_fonts_at_start(RuntimeContext& rt, RuntimeEngine& engine,
                         const FontCandidates& candidates = FontCandidates::defaults());

}  // namespace corvale::capi

extern "C" {
std::int32_t pvcorvale_add_font(corvale::capi::RuntimeContext* rt, const char* path);
std::int32_t pvcorvale_set_custom_font(corvale::capi::RuntimeContext* rt, const char* path);
std::int32_t pvcorvale_set_custom_font_policy(corvale::capi::RuntimeContext* rt, const char* name);
}
