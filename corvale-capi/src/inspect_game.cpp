// Whether a folder holds a game this engine can run, and how it would start: the document of
// entry-table slot 0. Nothing is kept and nothing on disk changes.

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime.hpp"
#include "text_util.hpp"

namespace corvale::capi {

namespace {

namespace fs = std::filesystem;

enum class EntryKind { Folder, File };

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The text after the last '.'; none for names without one, whose only '.' leads, or "..".
std::optional<std::string> extension_of(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
    return name.substr(dot + 1);
}

bool is_kind(const fs::directory_entry& entry, EntryKind kind) {
    std::error_code ec;  // links are followed
    return kind == EntryKind::Folder ? entry.is_directory(ec) : entry.is_regular_file(ec);
}

// The first entry, in listing order, named `name` ignoring ASCII case and of the wanted kind.
std::optional<fs::path> find_entry_nocase(const fs::path& folder, std::string_view name, EntryKind kind) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const std::string entry_name = it->path().filename().string();
        if (!is_valid_utf8(entry_name) || !ascii_iequals(entry_name, name)) continue;
        if (is_kind(*it, kind)) return it->path();
    }
    return std::nullopt;
}

bool has_file_with_extension(const fs::path& folder, std::initializer_list<const char*> extensions) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (!is_kind(*it, EntryKind::File)) continue;
        const auto ext = extension_of(it->path().filename().string());
        if (!ext) continue;
        for (const char* wanted : extensions) {
            if (ascii_iequals(*ext, wanted)) return true;
        }
    }
    return false;
}

}  // namespace

}  // namespace corvale::capi

using namespace corvale;
using namespace corvale::capi;

extern "C" std::int32_t pvcorvale_inspect_game(const char* game_root, char* out, std::size_t capacity) {
    const auto root_text = utf8_arg(game_root);
    if (!root_text || root_text->empty()) {
        set_thread_error("pvcorvale_inspect_game received NULL or empty game_root.");
        return -1;
    }
    const fs::path root{std::string(*root_text)};
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        set_thread_error("Game root is not a directory: " + std::string(*root_text));
        return -1;
    }

    const bool has_pack = find_entry_nocase(root, "iospack.yub", EntryKind::File).has_value();
    const auto spt = find_entry_nocase(root, "spt", EntryKind::Folder);
    const auto dwq = find_entry_nocase(root, "dwq", EntryKind::Folder);
    auto init = find_entry_nocase(root, "init", EntryKind::Folder);
    if (!init) init = find_entry_nocase(root, "init2", EntryKind::Folder);
    const bool has_sav = find_entry_nocase(root, "sav", EntryKind::Folder).has_value();

    bool has_sys = false;
    bool has_start = false;
    bool script_like = false;
    if (spt) {
        has_sys = find_entry_nocase(*spt, "sys.spt", EntryKind::File).has_value();
        has_start = find_entry_nocase(*spt, "start.spt", EntryKind::File).has_value();
        script_like = has_file_with_extension(*spt, {"spt", "fxf", "xtx"});
    }
    const bool picture_like = dwq && has_file_with_extension(*dwq, {"dwq", "gpk", "gtb"});

    auto vfs = Vfs::open(root);
    if (!vfs) return 0;

    const bool is_game = has_sys || has_start || has_pack ||
                         (spt && (init || dwq || script_like)) || (init && picture_like);
    if (!is_game) return 0;

    const auto [width, height] = probe_screen_size(*vfs);
    const nlohmann::json doc = {
        {"default_height", height},   {"default_width", width},
        {"engine", "corvale"},        {"has_dwq", dwq.has_value()},
        {"has_init", init.has_value()}, {"has_iospack_yub", has_pack},
        {"has_sav", has_sav},         {"has_spt", spt.has_value()},
        {"has_start_spt", has_start}, {"has_sys_spt", has_sys},
        {"start_script", find_start_script(*vfs)},
    };
    const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (out == nullptr) return 1;
    if (capacity == 0 || capacity < text.size() + 1) return -2;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}
