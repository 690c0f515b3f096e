// Font discovery and registration: which files exist on the device and in the game folder, in
// which order they reach the text renderer, and the runtime entries that add or replace fonts.

#include "fonts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>

#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/text/font.hpp"
#include "launch.hpp"
#include "runtime.hpp"
#include "text_util.hpp"

namespace corvale::capi {

namespace {

// Fonts reach the renderer in two stages. Registration at creation walks the option, game,
// translation and fixed candidate paths, and a file that passes the registry's duplicate check
// goes through pvcorvale_add_font into rt->font_paths. Loading at start then feeds the engine's
// renderer with game files, those stored paths, the custom font and device fonts. The exported
// calls take rt->lock themselves, so registration calls them without holding it. Failures travel
// as optional message strings, where an empty optional means success.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Links and relative parts resolved; the path itself when that fails.
std::string canonical_text(const fs::path& path) {
    std::error_code ec;
    // Resolving needs an existing file, so two spellings of a missing path stay two different
    // keys. The error_code form reports failure here instead of throwing.
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path.string() : resolved.string();
}

// The name must already be lowercased by the caller: "notosanscjk-regular.ttc" matches through
// "cjk", while the original "NotoSansCJK-Regular.ttc" would not.
bool is_fallback_name(const std::string& lower_name) {
    return lower_name.find("cjk") != std::string::npos || lower_name.find("droidsansfallback") != std::string::npos;
}

void count_warning(RuntimeContext& rt, const std::string& message) {
    // The counter stops at its maximum rather than wrapping back to zero.
    if (rt.warning_count != std::numeric_limits<std::uint64_t>::max()) ++rt.warning_count;
    log(rt, 1, message);
}

// The order matters: find_bundled_fonts tries these names first, so they are registered ahead of
// the other files in the same folder.
constexpr std::string_view kBundledNames[] = {
    "Konatu.ttf", "KonatuTohaba.ttf", "ume-pmo3.ttf", "ume-tmo3.ttf", "NotoSansCJKjp-Regular.otf",
    "NotoSansCJKsc-Regular.otf",
};

}  // namespace

const FontCandidates& FontCandidates::defaults() {
    // Built once on the first call, and the returned reference stays valid until exit. The closing
    // 8 splits the device list after NotoSansJP-Regular.otf, so adding or removing an entry above
    // that point means changing the number too. NotoSansCJK-Regular.ttc under /system/fonts stands
    // on both sides of the split and is therefore tried whether or not fonts are loaded already.
    static const FontCandidates kDefaults{
        {"/system/fonts/NotoSansCJK-Regular.ttc", "/system/fonts/NotoSerifCJK-Regular.ttc",
         "/system/fonts/DroidSansFallback.ttf"},
        {"/system/fonts/NotoSansCJK-Regular.ttc", "/system/fonts/NotoSans-Regular.ttf",
         "/system/fonts/Roboto-VF.ttf", "/system/fonts/Roboto-Regular.ttf"},
        {
            "/System/Library/Fonts/\xE3\x83\x92\xE3\x83\xA9\xE3\x82\xAE\xE3\x83\x8E\xE8\xA7\x92\xE3\x82\xB4"
            "\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF W3.ttc",
            "/System/Library/Fonts/Hiragino Sans GB.ttc",
            "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
            "/Library/Fonts/Arial Unicode.ttf",
            "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
            "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
            "/system/fonts/NotoSansCJK-Regular.ttc",
            "/system/fonts/NotoSansJP-Regular.otf",
            "/System/Library/Fonts/AppleSDGothicNeo.ttc",
            "/System/Library/Fonts/Core/AppleSDGothicNeo.ttc",
            "/System/Library/Fonts/Helvetica.ttc",
            "/System/Library/Fonts/Core/Helvetica.ttc",
            "/System/Library/Fonts/Supplemental/Arial.ttf",
            "/Library/Fonts/Arial.ttf",
            "/system/fonts/NotoSansCJK-Regular.ttc",
            "/system/fonts/Roboto-VF.ttf",
            "/system/fonts/Roboto-Regular.ttf",
            "/system/fonts/NotoSans-Regular.ttf",
            "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        },
        8,
    };
    return kDefaults;
}

std::optional<std::string_view> file_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    // ".ttf" has no extension, "a.b.ttf" has "ttf", and "name." has an empty one, which differs
    // from none.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // The result points into the caller's characters and must not outlive them.
    return name.substr(dot + 1);
}

// The number is also the sort rank in font_scan, and load_fonts picks the MFT parser by class 0,
// so renumbering changes both loading order and parsing.
int font_class(std::string_view name) {
    const auto ext = file_extension(name);
    if (!ext) return 4;
    if (ascii::iequals(*ext, "mft")) return 0;
    if (ascii::iequals(*ext, "ttf")) return 1;
    if (ascii::iequals(*ext, "ttc")) return 2;
    if (ascii::iequals(*ext, "otf")) return 3;
    return 4;
}

std::optional<fs::path> find_entry_nocase(const fs::path& folder, std::string_view name, EntryKind kind) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    // This form of increment reports a listing error through ec instead of throwing; the search
    // then ends with whatever was seen so far.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string entry_name = it->path().filename().string();
        if (!utf8::is_valid(entry_name) || !ascii::iequals(entry_name, name)) continue;
        std::error_code kind_ec;
        // The kind test has its own error code so that one unreadable entry or dangling link is
        // passed over without ending the listing.
        const bool wanted = kind == EntryKind::Folder ? it->is_directory(kind_ec) : it->is_regular_file(kind_ec);
        if (wanted) return it->path();
    }
    return std::nullopt;
}

bool has_file_with_extension(const fs::path& folder, std::initializer_list<std::string_view> extensions) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;
        // Kept in a local because the extension found next is a view into this string.
        const std::string name = it->path().filename().string();
        const auto ext = file_extension(name);
        if (!ext) continue;
        // Wanted extensions are given without the dot: "ttf" matches a file named "A.TTF".
        for (std::string_view wanted : extensions) {
            if (ascii::iequals(*ext, wanted)) return true;
        }
    }
    return false;
}

void font_scan(const fs::path& folder, std::vector<fs::path>& out) {
    std::vector<std::pair<int, fs::path>> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;
        const int cls = font_class(it->path().filename().string());
        // Class 4 is dropped here, so files that are not fonts never reach the sort. Subfolders
        // are not entered.
        if (cls < 4) found.emplace_back(cls, it->path());
    }
    // Pairs compare by class first and path second, which makes the result independent of the
    // listing order. With a.ttf and b.mft in the folder, b.mft comes first because 0 is less than
    // 1.
    std::sort(found.begin(), found.end());
    // Results are appended, so earlier entries in out keep their place; game_font_files relies on
    // this to put one folder after another.
    for (auto& [cls, path] : found) out.push_back(std::move(path));
}

bool names_regular_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<std::string> read_font_file(const fs::path& path, Bytes& out) {
    // Non-blocking, so that a path that names a pipe cannot hang the caller before the type
    // check; the check itself is made on the opened file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::generic_category().message(errno);
    // Closes the descriptor on each return below. The error text for a return is built before this
    // destructor runs, so close cannot disturb the errno it reads.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::generic_category().message(errno);
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    // Checked before the buffer is allocated. A file of exactly 256 MiB passes and one byte more
    // is refused.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFontFileBytes) return std::string("font file too large");
    Bytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            // A signal that interrupts the read is no failure; the same range is asked for again.
            if (errno == EINTR) continue;
            return std::generic_category().message(errno);
        }
        if (n == 0) break;  // the file shrank meanwhile
        filled += static_cast<std::size_t>(n);
    }
    // Cuts off the unread tail after an early end. A file that grows during the read is taken only
    // up to the size seen by fstat.
    bytes.resize(filled);
    // The caller's buffer is replaced only on success; on the failures above it keeps its old
    // content.
    out = std::move(bytes);
    return std::nullopt;
}

std::optional<std::string> load_fonts(TextRenderer& text, const fs::path& path, bool as_game_font) {
    const std::string shown = path.string();
    Bytes bytes;
    if (auto failure = read_font_file(path, bytes)) return "Failed to read font '" + shown + "': " + *failure;
    // The file name alone decides the parser, not the content. MFT files take this branch whatever
    // as_game_font says, and every other name, even one with an unknown extension, goes to the
    // TTF/OTF calls below.
    if (font_class(path.filename().string()) == 0) {
        if (auto loaded = text.load_mft_font(bytes); !loaded) {
            return "Failed to parse MFT font '" + shown + "': " + loaded.error().display();
        }
        return std::nullopt;
    }
    if (as_game_font) {
        if (auto added = text.add_game_font(std::move(bytes)); !added) {
            return "Failed to parse game TTF/OTF font '" + shown + "': " + added.error().display();
        }
    } else if (auto added = text.add_system_font(std::move(bytes)); !added) {
        return "Failed to parse TTF/OTF font '" + shown + "': " + added.error().display();
    }
    return std::nullopt;
}

std::optional<std::string> apply_custom_font(TextRenderer& text, const std::optional<fs::path>& path, bool force) {
    // Set before the file is touched, so the flag takes effect even when reading or parsing then
    // fails.
    text.set_force_custom_font(force);
    if (!path) {
        if (auto cleared = text.set_custom_font(std::nullopt); !cleared) {
            return "Failed to clear custom font: " + cleared.error().display();
        }
        return std::nullopt;
    }
    const std::string shown = path->string();
    Bytes bytes;
    // A read failure returns before set_custom_font is called, so the renderer is not asked to
    // drop the custom font it has.
    if (auto failure = read_font_file(*path, bytes)) return "Failed to read custom font '" + shown + "': " + *failure;
    if (auto set = text.set_custom_font(std::move(bytes)); !set) {
        return "Failed to parse custom font '" + shown + "': " + set.error().display();
    }
    return std::nullopt;
}

void register_fonts(RuntimeContext* rt, const fs::path& path, FontRegistry& registry, bool check_fallback) {
    if (!names_regular_file(path)) return;
    std::string canonical = canonical_text(path);
    std::string lower_name = ascii::lower(path.filename().string());
    // Either match is enough. A font in the game folder thus blocks a different file of the same
    // name under /system/fonts, and a link to a registered file is blocked by its resolved path
    // even when its name differs.
    if (registry.canonical_paths.count(canonical) != 0 || registry.lower_names.count(lower_name) != 0) return;
    const std::string text = lossy_utf8(path.string());
    // A refused file leaves no trace in the registry, so a later candidate with the same name
    // still gets its chance.
    if (pvcorvale_add_font(rt, text.c_str()) != 0) return;
    registry.canonical_paths.insert(std::move(canonical));
    // Must come before the next line, which moves lower_name away.
    if (check_fallback && is_fallback_name(lower_name)) registry.fallback_registered = true;
    registry.lower_names.insert(std::move(lower_name));
}

void find_bundled_fonts(RuntimeContext* rt, const fs::path& folder, FontRegistry& registry, bool check_fallback) {
    for (std::string_view name : kBundledNames) register_fonts(rt, folder / name, registry, check_fallback);
    std::vector<fs::path> files;
    font_scan(folder, files);
    // Sorting again by path alone discards the class order of font_scan: here a.ttf is registered
    // before b.mft.
    std::sort(files.begin(), files.end());
    // The bundled names turn up again in this listing and are dropped by the registry. A bundled
    // font spelled in another case, missed by the exact lookup above, is picked up here.
    for (const fs::path& file : files) register_fonts(rt, file, registry, check_fallback);
}

void register_fonts_at_create(RuntimeContext* rt, const char* translation_font_path, const LaunchOptions& options,
                              float text_scale, const FontCandidates& candidates) {
    if (rt == nullptr) return;
    FontRegistry registry;
    // Registered first, so its name and path win over any later candidate with the same ones.
    if (options.translation_font_path) register_fonts(rt, *options.translation_font_path, registry, true);
    // The policy goes in ahead of the font because pvcorvale_set_custom_font passes the stored
    // policy on when a renderer exists. A blank value leaves the policy as it is.
    if (options.custom_font_policy && !utf8::trim_space(*options.custom_font_policy).empty()) {
        pvcorvale_set_custom_font_policy(rt, options.custom_font_policy->c_str());
    }
    if (options.custom_font_path && !utf8::trim_space(*options.custom_font_path).empty() &&
        names_regular_file(*options.custom_font_path)) {
        pvcorvale_set_custom_font(rt, options.custom_font_path->c_str());
    }
    // NaN, infinity, zero and negative values leave the runtime's own scale unchanged.
    if (std::isfinite(text_scale) && text_scale > 0) pvcorvale_set_text_scale(rt, text_scale);

    std::string game_root;
    {
        // Copied out in a short scope, since the registration calls below take the same lock.
        std::lock_guard guard(rt->lock);
        game_root = rt->game_root;
    }
    std::optional<fs::path> game_fonts;
    // The exact name is tried first, so where "font" and "Font" both exist the lowercase folder is
    // used.
    if (is_folder(fs::path(game_root) / "font")) {
        game_fonts = fs::path(game_root) / "font";
    } else {
        game_fonts = find_entry_nocase(game_root, "font", EntryKind::Folder);
    }
    // With check_fallback false, a game font with "cjk" in its name does not count as the
    // fallback, and the fallback list is still tried later.
    if (game_fonts) find_bundled_fonts(rt, *game_fonts, registry, false);

    // The launch's own translation path: a folder of fonts, or one font file.
    std::optional<fs::path> launch_path;
    if (const auto text = utf8_arg(translation_font_path); text && !text->empty()) launch_path = fs::path(*text);
    if (launch_path) {
        if (is_folder(*launch_path)) {
            find_bundled_fonts(rt, *launch_path, registry, true);
        } else {
            register_fonts(rt, *launch_path, registry, true);
        }
    }
    // A usable translation folder from the options replaces the "translation" folder beside the
    // launch path. When the option is absent or names no folder, the sibling is tried instead.
    if (options.translation_fonts_dir && is_folder(*options.translation_fonts_dir)) {
        find_bundled_fonts(rt, *options.translation_fonts_dir, registry, true);
    } else if (launch_path) {
        // For "/g/tl/a.ttf" this is "/g/tl/translation"; for a launch folder "/g/tl" it is
        // "/g/translation".
        const fs::path beside = launch_path->parent_path() / "translation";
        if (is_folder(beside)) find_bundled_fonts(rt, beside, registry, true);
    }
    // Skipped once a translation font whose name passes is_fallback_name has been registered.
    if (!registry.fallback_registered) {
        for (const std::string& path : candidates.fallback_trio) register_fonts(rt, path, registry, false);
    }
    // NotoSansCJK-Regular.ttc is also in the default fallback list; if it was registered there,
    // the registry drops it here.
    for (const std::string& path : candidates.base_set) register_fonts(rt, path, registry, false);
}

std::vector<fs::path> game_font_files(const fs::path& game_root) {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(game_root, ec);
    if (!ec) {
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().string();
            std::error_code kind_ec;
            if ((ascii::iequals(name, "font") || ascii::iequals(name, "fonts")) && it->is_directory(kind_ec)) {
                folders.push_back(it->path());
            }
        }
    }
    // Fixes the order when several spellings exist: "Font" sorts before "font" because capitals
    // come first.
    std::sort(folders.begin(), folders.end());
    std::vector<fs::path> files;
    for (const fs::path& folder : folders) font_scan(folder, files);
    font_scan(game_root, files);
    return files;
}

std::vector<std::string> load_fonts_at_start(RuntimeContext& rt, RuntimeEngine& engine,
                                             const FontCandidates& candidates) {
    TextRenderer* text = engine.text_renderer();
    std::vector<std::string> loaded;
    // Loads a file once per resolved path and reports a repeat as success. A game font that
    // creation also registered is therefore loaded as a game font and skipped when rt.font_paths
    // reaches it. A failed file is not recorded, so another candidate that resolves to it is tried
    // again.
    auto load_new = [&](const fs::path& path, bool as_game_font) -> std::optional<std::string> {
        std::string canonical = canonical_text(path);
        if (std::find(loaded.begin(), loaded.end(), canonical) != loaded.end()) return std::nullopt;
        if (auto failure = load_fonts(*text, path, as_game_font)) return failure;
        loaded.push_back(std::move(canonical));
        return std::nullopt;
    };

    if (text != nullptr) {
        for (const fs::path& file : game_font_files(rt.game_root)) {
            if (auto failure = load_new(file, true)) count_warning(rt, *failure);
        }
        for (const std::string& path : rt.font_paths) {
            if (auto failure = load_new(path, false)) count_warning(rt, *failure);
        }
        // The custom font bypasses load_new, so it is neither checked against the loaded paths nor
        // included in the returned list.
        std::optional<fs::path> custom;
        if (rt.custom_font_path) custom = fs::path(*rt.custom_font_path);
        if (auto failure = apply_custom_font(*text, custom, rt.custom_font_policy != 0)) count_warning(rt, *failure);
    }

    // Scale and tracking are set even for an engine without a text renderer, which is why the null
    // check comes after them.
    engine.set_text_scale(rt.text_scale);
    engine.set_layout_tracking(rt.layout_tracking);
    if (text == nullptr) return loaded;

    // Asked only after the game, registered and custom fonts have had their turn, since their
    // outcome decides where the device list starts.
    const bool no_fonts = !text->has_game_fonts() && !text->has_custom_font() && !text->has_system_fonts();
    // With the defaults, a renderer that has fonts starts at entry 8 and an empty one at entry 0.
    // The minimum keeps the start inside a list shorter than the split.
    const std::size_t first = no_fonts ? 0 : std::min(candidates.first_only_when_empty, candidates.device.size());
    for (std::size_t i = first; i < candidates.device.size(); ++i) {
        const fs::path path(candidates.device[i]);
        // Most device paths belong to other systems, so a missing file is skipped without a
        // warning.
        if (!names_regular_file(path)) continue;
        (void)load_new(path, false);  // a device font that does not load is passed over
    }
    return loaded;
}

}  // namespace corvale::capi

using namespace corvale;
using namespace corvale::capi;

namespace {

// The policy words: force or not; none for an unknown word.
std::optional<bool> policy_forces(const std::string& word) {
    // A null or blank name arrives as the empty word and selects the policy that does not force.
    if (word.empty()) return false;
    if (word == "force" || word == "forceall" || word == "force_all") return true;
    if (word == "preserve" || word == "preservespecial" || word == "preserve_special" ||
        word == "preservespecialfonts") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

extern "C" {

std::int32_t pvcorvale_add_font(RuntimeContext* rt, const char* path) {
    if (rt == nullptr) return -1;
    const auto text = utf8_arg(path);
    if (!text || text->empty()) return -1;
    std::lock_guard guard(rt->lock);
    if (!names_regular_file(fs::path(*text))) {
        set_last_error(*rt, "Font file does not exist: " + std::string(*text));
        return -1;
    }
    // With a running renderer the font is loaded at once and must succeed before its path is
    // stored. Without one the path is only stored, and a parse failure shows up as a warning in
    // load_fonts_at_start.
    if (rt->engine) {
        if (TextRenderer* renderer = rt->engine->text_renderer()) {
            if (auto failure = load_fonts(*renderer, fs::path(*text), false)) {
                set_last_error(*rt, *failure);
                return -1;
            }
        }
    }
    // Repeats are not filtered here; load_fonts_at_start skips them by resolved path.
    rt->font_paths.emplace_back(*text);
    return 0;
}

std::int32_t pvcorvale_set_custom_font(RuntimeContext* rt, const char* path) {
    if (rt == nullptr) return -1;
    std::optional<std::string> chosen;
    // A blank path leaves chosen empty, which clears the custom font. Trimming serves only this
    // test; the path itself is kept with its spaces.
    if (const auto text = utf8_arg(path); text && !utf8::trim_space(*text).empty()) chosen = std::string(*text);
    std::lock_guard guard(rt->lock);
    if (chosen && !names_regular_file(fs::path(*chosen))) {
        set_last_error(*rt, "Custom font file does not exist: " + *chosen);
        return -1;
    }
    if (rt->engine) {
        if (TextRenderer* renderer = rt->engine->text_renderer()) {
            std::optional<fs::path> file;
            if (chosen) file = fs::path(*chosen);
            if (auto failure = apply_custom_font(*renderer, file, rt->custom_font_policy != 0)) {
                set_last_error(*rt, *failure);
                return -1;
            }
        }
    }
    // Reached only after any live renderer accepted the change, so a failed call keeps the earlier
    // stored path.
    rt->custom_font_path = std::move(chosen);
    return 0;
}

std::int32_t pvcorvale_set_custom_font_policy(RuntimeContext* rt, const char* name) {
    if (rt == nullptr) return -1;
    std::string word;
    // Case and outer spaces are ignored: " Force " becomes "force" and stores 1.
    if (const auto text = utf8_arg(name)) word = ascii::lower(utf8::trim_space(*text));
    const auto force = policy_forces(word);
    std::lock_guard guard(rt->lock);
    // An unknown word changes neither the stored policy nor the renderer.
    if (!force) {
        set_last_error(*rt, "Unsupported custom font policy: " + word);
        return -1;
    }
    rt->custom_font_policy = *force ? 1 : 0;
    if (rt->engine) {
        if (TextRenderer* renderer = rt->engine->text_renderer()) renderer->set_force_custom_font(*force);
    }
    return 0;
}

}  // extern "C"
