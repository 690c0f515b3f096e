// Whether a folder holds a game this engine can run, and how it would start: the document of
// entry-table slot 0. Nothing is kept and nothing on disk changes.

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fonts.hpp"
#include "runtime.hpp"
#include "text_util.hpp"

using namespace corvale;
using namespace corvale::capi;

// Answers 1 for a game, 0 for a folder that is none, -1 with the thread's error text set when the
// root does not read or is no directory, and -2 when the document does not fit.
extern "C" std::int32_t pvcorvale_inspect_game(const char* game_root, char* out, std::size_t capacity) {
    const auto root_text = utf8_arg(game_root);
    if (!root_text || root_text->empty()) {
        set_thread_error("pvcorvale_inspect_game received NULL or empty game_root.");
        return -1;
    }
    const fs::path root{std::string(*root_text)};
    std::error_code ec;
    // With the error code passed, a path that cannot be looked at gives false instead of an
    // exception, which must not leave a C function.
    if (!fs::is_directory(root, ec)) {
        set_thread_error("Game root is not a directory: " + std::string(*root_text));
        return -1;
    }

    const bool has_pack = find_entry_nocase(root, "iospack.yub", EntryKind::File).has_value();
    const auto spt = find_entry_nocase(root, "spt", EntryKind::Folder);
    const auto dwq = find_entry_nocase(root, "dwq", EntryKind::Folder);
    auto init = find_entry_nocase(root, "init", EntryKind::Folder);
    // The second name counts only when the first is missing; either one sets has_init.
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

    // A start script or the pack is enough alone. An spt folder needs support: empty and by itself
    // it gives 0, beside an empty dwq folder it gives 1. Without spt, init needs a dwq folder that
    // holds pictures.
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
    // Bytes that are not UTF-8 are replaced; the default handler would throw on them.
    const std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (out == nullptr) return 1;
    // The closing zero needs room too: a text of 200 bytes takes a capacity of 201. On -2 nothing
    // is written to out.
    if (capacity == 0 || capacity < text.size() + 1) return -2;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}
