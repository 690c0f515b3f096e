#include "modes/picture_files.hpp"

#include "corvale/archive/dwq.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/utf8.hpp"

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

}  // namespace

std::optional<Picture> read(const Vfs& vfs, std::string_view path) {
    auto bytes = vfs.read(path, dwq::kMaxFileBytes, ReadGate{dwq::kHeadBytes, &dwq::check_head});
    if (!bytes) return std::nullopt;
    auto picture = dwq::decode(*bytes);
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

bool read_into(const Vfs& vfs, std::string_view path, Picture& target) {
    auto bytes = vfs.read(path, dwq::kMaxFileBytes, ReadGate{dwq::kHeadBytes, &dwq::check_head});
    if (!bytes) return false;
    target = Picture{};
    auto picture = dwq::decode(*bytes);
    if (!picture) return false;
    target = std::move(*picture);
    return true;
}

std::string_view stem(std::string_view raw) {
    std::string_view name = utf8::trim_space(raw);
    while (name.ends_with(".dwq")) name.remove_suffix(4);
    while (name.ends_with(".DWQ")) name.remove_suffix(4);
    return name;
}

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

void note_missing(const Vfs& vfs, const ShortStandIn& name, std::string_view path) {
    vfs.note_long_missing(path, path.size() + name.dropped);
}

}  // namespace corvale::picture_files
