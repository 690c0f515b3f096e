// Mount-time scans: the loose index over the picture and overlay folders, and the discovery of
// the picture packs. Nothing here fails: what cannot be listed or examined is left out.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale::vfs {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> kPictureExtensions = {"mai", "png", "jpg", "bmp", "dwq", "jpeg"};

// A name's extension: text after the last '.', none when there is no '.' or it is the first
// character.
std::optional<std::string_view> extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

struct Listed {
    fs::path path;
    std::string name;  // as listed, raw bytes
};

// Entries of a folder, sorted by the bytes of their names. Listing counts against the scan's
// limit, and stops there.
std::vector<Listed> sorted_entries(const fs::path& folder, LooseIndex* counted = nullptr) {
    std::vector<Listed> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (counted) {
            if (counted->scanned_entries >= counted->scan_entry_limit) {
                counted->scan_stopped = true;
                break;
            }
            ++counted->scanned_entries;
        }
        entries.push_back({it->path(), it->path().filename().native()});
    }
    std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return entries;
}

std::string_view trim_slashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

// The names of a folder, listed in the order of their bytes, in blocks that are filled and never
// grown (a block that moved as it grew would hold the names twice for a moment). Listing counts
// against the scan's limit, and stops there.
struct Listing {
    enum class Kind : std::uint8_t { other, folder, file };
    struct Span {
        std::uint32_t block = 0;
        std::uint32_t at = 0;
        std::uint32_t length = 0;  // a folder entry's name is far shorter
        Kind kind = Kind::other;
    };
    std::vector<std::string> blocks;
    std::size_t bytes = 0;
    std::vector<Span> spans;  // sorted

    std::string_view name(const Span& span) const { return std::string_view(blocks[span.block]).substr(span.at, span.length); }
    std::string_view name(std::size_t i) const { return name(spans[i]); }

    void add(std::string_view name, Kind kind) {
        if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < name.size()) {
            const std::size_t room = std::clamp<std::size_t>(bytes / 8, std::size_t{16} << 10, std::size_t{4} << 20);
            blocks.emplace_back().reserve(std::max(room, name.size()));
        }
        std::string& block = blocks.back();
        spans.push_back({static_cast<std::uint32_t>(blocks.size() - 1), static_cast<std::uint32_t>(block.size()),
                         static_cast<std::uint32_t>(name.size()), kind});
        block += name;
        bytes += name.size();
    }
};

Listing list_folder(const fs::path& folder, LooseIndex& counted) {
    Listing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return listing;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (counted.scanned_entries >= counted.scan_entry_limit) {
            counted.scan_stopped = true;
            break;
        }
        ++counted.scanned_entries;
        // The listing knows most entries' types already; only links and the types it could not tell
        // cost a status call, which follows links as a lookup by path does.
        std::error_code type_ec;
        Listing::Kind kind = Listing::Kind::other;
        if (it->is_directory(type_ec)) {
            kind = Listing::Kind::folder;
        } else if (!type_ec && it->is_regular_file(type_ec)) {
            kind = Listing::Kind::file;
        }
        if (type_ec) continue;
        const fs::path file_name = it->path().filename();
        listing.add(file_name.native(), kind);
    }
    std::sort(listing.spans.begin(), listing.spans.end(),
              [&listing](const Listing::Span& a, const Listing::Span& b) { return listing.name(a) < listing.name(b); });
    return listing;
}

// A file found by a walk, as it is kept: its path below the walk's base and its key text (the
// path with invalid UTF-8 replaced, '\' made '/', A-Z lowered).
struct FoundFile {
    std::uint32_t id = 0;
    std::string_view key;  // valid until the next file
};

void insert_key(LooseIndex::Map& map, const FoundFile& file, std::string_view part) {
    map.add({file.id, static_cast<std::uint32_t>(part.data() - file.key.data()), static_cast<std::uint32_t>(part.size())});
}

void insert_picture(LooseIndex& index, const FoundFile& file, std::string_view key) {
    if (key.empty()) return;
    insert_key(index.picture_keys, file, key);
    const std::size_t slash = key.rfind('/');
    const std::string_view stem = slash == std::string_view::npos ? key : key.substr(slash + 1);
    if (!stem.empty()) insert_key(index.picture_stems, file, stem);
}

// The relative text of an entry as a key: invalid UTF-8 replaced, '\' made '/', A-Z lowered.
std::string key_text(std::string_view relative) {
    std::string text = utf8::lossy(relative);
    for (char& c : text) c = c == '\\' ? '/' : ascii::lower(c);
    return text;
}

loose_detail::Files& files_of(LooseIndex& index) {
    if (!index.files) {
        index.files = std::make_shared<loose_detail::Files>();
        index.picture_keys.attach(index.files);
        index.picture_stems.attach(index.files);
        index.overlay_files.attach(index.files);
    }
    return *index.files;
}

void settle(LooseIndex& index) {
    index.picture_keys.settle();
    index.picture_stems.settle();
    index.overlay_files.settle();
}

// Depth first from base: the files of a folder first, in name order, then its sub-folders in
// descending name order. Folders are visited once, so links that loop back end the walk; the
// scan's limits (counted in `index`) end it too. The folders waiting their turn keep their paths
// in one block, taken back from its end as they are visited.
template <typename OnFile>
void walk(const fs::path& base, LooseIndex& index, OnFile&& on_file) {
    struct Pending {
        std::size_t at = 0;  // of the relative path in `waiting`
        std::size_t depth = 0;
    };
    loose_detail::Files& files = files_of(index);
    const auto base_id = static_cast<std::uint32_t>(files.bases.size());
    files.bases.push_back(base);
    std::string waiting;
    std::vector<Pending> stack{{0, 0}};
    std::set<std::pair<dev_t, ino_t>> seen;
    std::string relative;
    std::string key;
    while (!stack.empty() && !index.scan_stopped) {
        const Pending folder = stack.back();
        stack.pop_back();
        const std::string folder_relative = waiting.substr(folder.at);
        waiting.resize(folder.at);
        const fs::path folder_path = folder_relative.empty() ? base : base / folder_relative;
        struct stat info {};
        if (::stat(folder_path.c_str(), &info) != 0) continue;
        if (!seen.insert({info.st_dev, info.st_ino}).second) continue;
        const Listing listing = list_folder(folder_path, index);
        for (std::size_t i = 0; i < listing.spans.size(); ++i) {
            const std::string_view name = listing.name(i);
            const Listing::Kind kind = listing.spans[i].kind;
            if (kind == Listing::Kind::folder) {
                if (folder.depth + 1 > kLooseScanMaxDepth) {
                    index.scan_stopped = true;  // this folder's files are still taken
                    continue;
                }
                stack.push_back({waiting.size(), folder.depth + 1});
                waiting += folder_relative;
                if (!folder_relative.empty()) waiting += '/';
                waiting += name;
            } else if (kind == Listing::Kind::file) {
                relative = folder_relative;
                if (!relative.empty()) relative += '/';
                relative += name;
                key = key_text(relative);
                const FoundFile found{static_cast<std::uint32_t>(files.files.size()), key};
                files.add(base_id, relative, key);
                on_file(name, found);
            }
        }
    }
    settle(index);
}
// Trailing digits of a pack stem as a number; none when empty or beyond 32 bits.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    const std::size_t nonzero = digits.find_first_not_of('0');
    digits = nonzero == std::string_view::npos ? std::string_view() : digits.substr(nonzero);
    if (digits.size() > 10) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : digits) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

}  // namespace

namespace {

bool accept_name(std::string_view name, bool allow_no_extension) {
    const auto ext = extension_of(name);
    if (!ext || !utf8::is_valid(*ext)) return allow_no_extension;
    if (ext->empty()) return false;
    return std::any_of(kPictureExtensions.begin(), kPictureExtensions.end(),
                       [&](std::string_view known) { return ascii::iequals(*ext, known); });
}

}  // namespace

bool accept_extension(const fs::path& path, bool allow_no_extension) {
    const std::string name = path.filename().native();
    return accept_name(name, allow_no_extension);
}

namespace {

// The key text without its picture extension: a prefix of it.
std::string_view without_picture_extension(std::string_view text) {
    for (std::string_view ext : kPictureExtensions) {
        const std::size_t ending = ext.size() + 1;
        if (text.size() > ending && text[text.size() - ending] == '.' && ascii::ends_with_icase(text, ext)) {
            return text.substr(0, text.size() - ending);
        }
    }
    return text;
}

}  // namespace

std::string strip_picture_extension(std::string_view text) { return std::string(without_picture_extension(text)); }

void walk_folder(const fs::path& base, bool allow_no_extension, bool include_dwq, LooseIndex& index) {
    walk(base, index, [&](std::string_view name, const FoundFile& file) {
        if (!include_dwq) {
            const auto ext = extension_of(name);
            if (ext && utf8::is_valid(*ext) && ascii::iequals(*ext, "dwq")) return;
        }
        if (!accept_name(name, allow_no_extension)) return;
        insert_picture(index, file, trim_slashes(without_picture_extension(file.key)));
    });
}

void walk_overlay(const fs::path& base, LooseIndex& index) {
    walk(base, index, [&](std::string_view name, const FoundFile& file) {
        insert_key(index.overlay_files, file, file.key);
        if (file.key.starts_with("dwq/") && accept_name(name, false)) {
            insert_picture(index, file, trim_slashes(without_picture_extension(file.key.substr(4))));
        }
    });
}

std::vector<std::pair<std::string, fs::path>> subfolders(const fs::path& folder) {
    std::vector<std::pair<std::string, fs::path>> result;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return result;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code status_ec;
        if (!fs::is_directory(fs::status(it->path(), status_ec)) || status_ec) continue;
        result.emplace_back(ascii::lower(utf8::lossy(it->path().filename().native())), it->path());
    }
    return result;
}

LooseIndex scan_loose_files(const fs::path& root, std::size_t entry_limit) {
    LooseIndex index;
    index.scan_entry_limit = entry_limit;
    auto folders = subfolders(root);
    if (folders.empty()) return index;
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto first = [&](std::string_view name) -> const fs::path* {
        for (const auto& [lower, path] : folders) {
            if (lower == name) return &path;
        }
        return nullptr;
    };

    if (const fs::path* mai = first("mai")) walk_folder(*mai, true, true, index);
    if (const fs::path* project = first("#project")) {
        std::error_code ec;
        fs::directory_iterator it(*project, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().native();
            std::error_code status_ec;
            if (utf8::is_valid(name) && ascii::iequals(name, "dwq") &&
                fs::is_directory(fs::status(it->path(), status_ec))) {
                walk_folder(it->path(), false, true, index);
            }
        }
    }
    if (const fs::path* png = first("png")) walk_folder(*png, false, false, index);
    for (std::string_view overlay : {"cn", "chs", "patch"}) {
        if (const fs::path* path = first(overlay)) walk_overlay(*path, index);
    }
    if (const fs::path* dwq = first("dwq")) walk_folder(*dwq, false, false, index);
    return index;
}

std::optional<std::pair<std::string, std::uint32_t>> strip_language_suffix(std::string_view stem) {
    static constexpr std::array<std::string_view, 8> kSuffixes = {"_cn", "-cn", "_chs", "-chs",
                                                                  "_zh", "-zh", "_patch", "-patch"};
    for (std::string_view suffix : kSuffixes) {
        if (stem.size() > suffix.size() && stem.ends_with(suffix)) {
            return std::pair{std::string(stem.substr(0, stem.size() - suffix.size())), std::uint32_t{1000}};
        }
    }
    return std::nullopt;
}

std::vector<PackEntry> scan_gpk_packs(const fs::path& root) {
    std::vector<PackEntry> packs;
    std::optional<fs::path> folder;
    {
        std::error_code ec;
        fs::directory_iterator it(root, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().native();
            std::error_code status_ec;
            if (name.size() == 3 && ascii::iequals(name, "dwq") && fs::is_directory(fs::status(it->path(), status_ec))) {
                folder = it->path();
                break;
            }
        }
    }
    if (!folder) return packs;

    const std::vector<Listed> entries = sorted_entries(*folder);
    // An entry's stem when its extension (ignoring ASCII case) is the wanted one and both are
    // valid UTF-8.
    auto stem_if = [](const std::string& name, std::string_view wanted) -> std::optional<std::string_view> {
        const auto ext = extension_of(name);
        if (!ext || !utf8::is_valid(*ext) || !ascii::iequals(*ext, wanted)) return std::nullopt;
        const std::string_view stem = stem_of(name);
        if (!utf8::is_valid(stem)) return std::nullopt;
        return stem;
    };

    for (const Listed& listed : entries) {
        const fs::path& index_path = listed.path;
        const auto stem = stem_if(listed.name, "gtb");
        if (!stem || !is_regular(index_path)) continue;
        const Listed* data = nullptr;
        for (const Listed& candidate : entries) {
            const auto data_stem = stem_if(candidate.name, "gpk");
            if (data_stem && ascii::iequals(*data_stem, *stem) && is_regular(candidate.path)) {
                data = &candidate;
                break;
            }
        }
        if (!data) continue;
        const fs::path* data_path = &data->path;

        // An index past its cap is dropped like one that cannot be read, before it is allocated.
        std::error_code size_ec;
        const std::uintmax_t index_size = fs::file_size(index_path, size_ec);
        if (size_ec || index_size > GtbIndex::kMaxFileBytes) continue;
        std::ifstream in(index_path, std::ios::binary);
        if (!in) continue;
        Bytes bytes(static_cast<std::size_t>(index_size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (in.gcount() != static_cast<std::streamsize>(bytes.size())) continue;
        auto index = GtbIndex::parse(std::move(bytes));
        if (!index) continue;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(*data_path, ec);
        if (ec) continue;

        const std::string lowered = ascii::lower(*stem);
        std::uint32_t bonus = 0;
        std::string rest = lowered;
        if (auto cut = strip_language_suffix(lowered)) {
            rest = std::move(cut->first);
            bonus = cut->second;
        }
        const std::size_t last_non_digit = rest.find_last_not_of("0123456789");
        const std::size_t split = last_non_digit == std::string::npos ? 0 : last_non_digit + 1;
        const std::string_view digits = std::string_view(rest).substr(split);
        std::uint64_t priority = bonus;
        if (const auto number = parse_decimal_u32(digits)) {
            priority = std::min<std::uint64_t>(priority + *number, UINT32_MAX);
        }

        PackEntry entry;
        entry.name = data->name;
        entry.group = rest.substr(0, split);
        entry.index = std::move(*index);
        entry.path = *data_path;
        entry.size = size;
        entry.priority = static_cast<std::uint32_t>(priority);
        packs.push_back(std::move(entry));
    }
    std::stable_sort(packs.begin(), packs.end(), [](const PackEntry& a, const PackEntry& b) {
        if (a.priority != b.priority) return a.priority > b.priority;
        return a.name < b.name;
    });
    return packs;
}

}  // namespace corvale::vfs
