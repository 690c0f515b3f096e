#include "modes/picture_files.hpp"

#include <algorithm>

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/picture_path.hpp"

namespace corvale::picture_files {

namespace {

// How much of a long stem's start and end its stand-in keeps. A path's head (a folder or two,
// with the sub-folder of the name's first characters) is a few tens of bytes at most, so the
// start covers all that a missing-name record keeps of a path; the end covers a ".dwq" in any
// case and the last character that trimming looks at.
constexpr std::size_t kKeptStart = 256;
constexpr std::size_t kKeptEnd = 16;
constexpr std::size_t kKeptSpace = 64;
static_assert(kKeptStart >= vfs::kCutNameBytes + 4 + 64);
static_assert(kKeptStart + kKeptEnd + kKeptSpace < vfs::kMaxNameBytes);

bool has_separator(std::string_view text) {
    return text.find('\\') != std::string_view::npos || text.find('/') != std::string_view::npos;
}

// See visit_paths; a template here, so that the searches below call their visit directly.
template <typename Visit>
void for_each_path(const Folders& folders, std::string_view stem, Visit&& visit) {
    if (stem.empty()) return;
    std::string path;
    path.reserve(stem.size() + 32);  // the longest head and tail: no growth copies the name
    for (const PathShape& shape : has_separator(stem) ? folders.nested : folders.bare) {
        if (shape.resolved) {
            path.clear();
            append_picture_path(path, stem);
        } else {
            path.assign(shape.head).append(stem).append(shape.tail);
        }
        if (visit(static_cast<const std::string&>(path))) return;
    }
}

// The picture at `path`, or none when no file is there or it is no picture this engine decodes.
// The header's size is checked first: a picture past the decoder's limits costs a small read.
std::optional<Picture> read(const Vfs& vfs, std::string_view path) {
    auto bytes = vfs.read(path, dwq::kMaxFileBytes, ReadGate{dwq::kHeadBytes, &dwq::check_head});
    if (!bytes) return std::nullopt;
    auto picture = dwq::decode(*bytes);
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

// The same read into `target`, which is released once the file's bytes are read and before they
// are decoded, so that an old picture and its replacement never take memory together. False
// with `target` untouched when there is no file; false with `target` empty when it did not decode.
bool read_into(const Vfs& vfs, std::string_view path, Picture& target) {
    auto bytes = vfs.read(path, dwq::kMaxFileBytes, ReadGate{dwq::kHeadBytes, &dwq::check_head});
    if (!bytes) return false;
    target = Picture{};
    auto picture = dwq::decode(*bytes);
    if (!picture) return false;
    target = std::move(*picture);
    return true;
}

// A stem longer than the Vfs's name limit stands in every path built around it, so none of them
// can be found; all a search for it leaves is a missing-name record of each path's start and
// length. `text` is the stem's start and end with what lies between dropped (a separator kept if
// only that part had one): the paths built from it the same way start as the real ones do, have
// a separator exactly when they do, and are `dropped` bytes shorter.
struct ShortStandIn {
    std::string text;
    std::size_t dropped = 0;
};
// None for a stem within the limit, or one that ends in more than a little white space: those
// are looked up as they are.
std::optional<ShortStandIn> stand_in(std::string_view stem) {
    if (stem.size() <= vfs::kMaxNameBytes) return std::nullopt;
    // A stem can still end in white space (before the ".dwq" it lost), which one of the paths
    // trims again: the stand-in keeps all of it, so that it trims the same bytes. A name that is
    // mostly such space is looked up as it is.
    const std::string_view trimmed = utf8::trim_space(stem);
    const std::size_t space = stem.size() - trimmed.size();
    if (trimmed.data() != stem.data() || space > kKeptSpace) return std::nullopt;
    const std::string_view start = stem.substr(0, kKeptStart);
    const std::string_view end = stem.substr(trimmed.size() - kKeptEnd);
    ShortStandIn name;
    name.text.reserve(start.size() + 1 + end.size());
    name.text.append(start);
    if (!has_separator(start) && !has_separator(end) && has_separator(stem)) name.text += '\\';
    name.text.append(end);
    name.dropped = stem.size() - name.text.size();
    return name;
}

// Calls read(path) with each candidate of a raw name that leads to no file an earlier one led
// to, until it returns true. Several candidates often lead to one file (the loose index answers
// by stem): a file that did not decode under one name will not under another. A name too long
// to be found under any path only leaves its missing-name records, and is not copied into each
// path to be reported.
template <typename Read>
void search(const Vfs& vfs, const Folders& folders, std::string_view raw, Read&& read) {
    const std::string_view name = stem(raw);
    if (const auto long_name = stand_in(name)) {
        // Each path built from the stand-in is recorded missing as a read of the real path would be.
        for_each_path(folders, long_name->text, [&](const std::string& path) {
            vfs.note_long_missing(path, path.size() + long_name->dropped);
            return false;
        });
        return;
    }
    std::vector<std::string> sources;
    for_each_path(folders, name, [&](const std::string& path) {
        if (auto source = vfs.locate(path)) {
            if (std::find(sources.begin(), sources.end(), *source) != sources.end()) return false;
            sources.push_back(std::move(*source));
        }
        return read(path);
    });
}

}  // namespace

std::string_view stem(std::string_view raw) {
    std::string_view name = utf8::trim_space(raw);
    while (name.ends_with(".dwq")) name.remove_suffix(4);
    while (name.ends_with(".DWQ")) name.remove_suffix(4);
    return name;
}

void visit_paths(const Folders& folders, std::string_view raw, const std::function<bool(const std::string&)>& visit) {
    for_each_path(folders, stem(raw), visit);
}

std::vector<std::string> paths(const Folders& folders, std::string_view raw) {
    std::vector<std::string> found;
    for_each_path(folders, stem(raw), [&](const std::string& path) {
        found.push_back(path);
        return false;
    });
    return found;
}

std::vector<std::string> reads(const Vfs& vfs, const Folders& folders, std::string_view raw) {
    std::vector<std::string> read_paths;
    search(vfs, folders, raw, [&](const std::string& path) {
        read_paths.push_back(path);
        return false;
    });
    return read_paths;
}

std::optional<Picture> load(const Vfs& vfs, const Folders& folders, std::string_view raw) {
    std::optional<Picture> found;
    search(vfs, folders, raw, [&](const std::string& path) {
        found = read(vfs, path);
        return found.has_value();
    });
    return found;
}

bool load_into(const Vfs& vfs, const Folders& folders, std::string_view raw, Picture& target) {
    bool loaded = false;
    search(vfs, folders, raw, [&](const std::string& path) {
        loaded = read_into(vfs, path, target);
        return loaded;
    });
    return loaded;
}

}  // namespace corvale::picture_files
