#include "corvale/archive/vfs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "corvale/archive/voice_table.hpp"
#include "corvale/archive/vpk.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/large_pages.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale {

namespace fs = std::filesystem;

namespace {

// A file descriptor closed on every path out.
class Fd {
public:
    explicit Fd(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

bool pread_all(int fd, std::uint8_t* data, std::uint64_t length, std::uint64_t offset, int& error) {
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, data + done, static_cast<std::size_t>(length - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (got == 0) {
            error = 0;
            return false;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Reads exactly `length` bytes at `offset`; false on any failure or a short file. The length is
// checked against the file's size first, so a hostile size allocates nothing. With a gate, its
// check sees the leading bytes before the whole length is allocated; a refusal lands in
// `refused`.
bool read_range(int fd, std::uint64_t offset, std::uint64_t length, Bytes& out, int& error,
                const ReadGate* gate = nullptr, std::optional<EngineError>* refused = nullptr,
                const Vfs::ReadRoom* room = nullptr) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
        return false;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (offset > size || length > size - offset) {
        error = 0;
        return false;
    }
    std::uint64_t head_length = 0;
    Bytes head;
    if (gate != nullptr && gate->check != nullptr) {
        head_length = std::min<std::uint64_t>(length, gate->head_bytes);
        head.assign(static_cast<std::size_t>(head_length), 0);
        if (!pread_all(fd, head.data(), head_length, offset, error)) return false;
        if (Status checked = gate->check(head); !checked) {
            if (refused != nullptr) *refused = std::move(checked.error());
            error = 0;
            return false;
        }
    }
    std::uint8_t* data = nullptr;
    if (room != nullptr) {
        data = (*room)(length).data();
    } else {
        large_pages::assign(out, static_cast<std::size_t>(length), 0);
        data = out.data();
    }
    std::copy(head.begin(), head.end(), data);
    return pread_all(fd, data + head_length, length - head_length, offset + head_length, error);
}

EngineError too_large(std::uint64_t size, std::uint64_t max_size) {
    return EngineError::io("file too large: " + std::to_string(size) + " bytes, at most " + std::to_string(max_size));
}

// What one read asks of the file or pack entry it finds: all of it, or `part` (offset, length)
// inside it; at most `max_size` bytes; the gate's look at the head first.
struct Request {
    std::uint64_t max_size = 0;
    const ReadGate* gate = nullptr;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> part;
    const Vfs::ReadRoom* room = nullptr;
};

// The bytes a read took, and the size of the whole file or entry they came from.
struct Taken {
    Bytes bytes;
    std::uint64_t whole_size = 0;
};

// Where in a file or entry of `size` bytes the request takes its bytes, as (offset, length); the
// refusals come before anything is read or allocated.
Result<std::pair<std::uint64_t, std::uint64_t>> span_to_take(std::uint64_t size, const Request& request) {
    std::pair<std::uint64_t, std::uint64_t> span{0, size};
    if (request.part) {
        span = *request.part;
        if (span.first > size || span.second > size - span.first) {
            return fail(EngineError::io("part " + std::to_string(span.first) + "+" + std::to_string(span.second) +
                                        " outside " + std::to_string(size) + " bytes"));
        }
    }
    if (span.second > request.max_size) return fail(too_large(span.second, request.max_size));
    return span;
}

enum class FileRead { NotAFile, Ok, Failed };

// A path that is a regular file (links followed) is read as the request asks, which its size at
// opening bounds; anything else is not a file.
FileRead read_if_regular(const fs::path& path, const Request& request, Taken& out, EngineError& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return FileRead::NotAFile;
    const Fd fd(path);
    if (!fd.ok()) {
        error = EngineError::io_errno(errno);
        return FileRead::Failed;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        error = EngineError::io_errno(errno);
        return FileRead::Failed;
    }
    out.whole_size = static_cast<std::uint64_t>(opened.st_size);
    auto span = span_to_take(out.whole_size, request);
    if (!span) {
        error = std::move(span.error());
        return FileRead::Failed;
    }
    int os_error = 0;
    std::optional<EngineError> refused;
    if (!read_range(fd.get(), span->first, span->second, out.bytes, os_error, request.gate, &refused, request.room)) {
        if (refused) {
            error = std::move(*refused);
        } else {
            error = os_error ? EngineError::io_errno(os_error) : EngineError::io("failed to fill whole buffer");
        }
        return FileRead::Failed;
    }
    return FileRead::Ok;
}

bool is_regular_path(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Splits at '/' (after '\' became '/'), dropping empty and "." pieces.
std::vector<std::string_view> pieces_of(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty() && piece != ".") pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

std::string slashes_forward(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = c == '\\' ? '/' : c;
    return out;
}

}  // namespace

// ---- names -----------------------------------------------------------------------------------

namespace vfs {

std::optional<std::pair<std::string_view, std::string_view>> split_dir_file(std::string_view name) {
    const std::size_t sep = name.find_last_of("\\/");
    if (sep == std::string_view::npos) return std::nullopt;
    return std::pair{name.substr(0, sep), name.substr(sep + 1)};
}

std::string lookup_key(std::string_view name) {
    const std::string forward = slashes_forward(name);
    std::string_view key = utf8::trim_space(forward);
    while (!key.empty() && key.front() == '/') key.remove_prefix(1);
    return ascii::lower(key);
}

namespace {

// The start an over-long name keeps, not ending inside a UTF-8 sequence (continuation bytes are
// 10xxxxxx, and a sequence has at most three of them).
std::string_view kept_start(std::string_view name) {
    std::size_t keep = std::min(kCutNameBytes, name.size());
    for (int back = 0; back < 3 && keep > 0 && keep < name.size() &&
                       (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80;
         ++back) {
        --keep;
    }
    return name.substr(0, keep);
}

std::string& append_length(std::string& text, std::size_t length) {
    return text.append("... (").append(std::to_string(length)).append(" bytes)");
}

}  // namespace

std::string cut_name(std::string_view name) {
    if (name.size() <= kMaxNameBytes) return std::string(name);
    std::string text(kept_start(name));
    return append_length(text, name.size());
}

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// utf8::trim_space, with no decoding where both ends are printable ASCII (never white space):
// names are looked at by the million.
std::string_view trim_space(std::string_view text) {
    const auto printable = [](char c) { return c > ' ' && c < 0x7F; };
    if (!text.empty() && printable(text.front()) && printable(text.back())) return text;
    return utf8::trim_space(text);
}

// The part of a name its record is made from: white space around it and leading separators
// dropped ('\' and '/' alike, as the record has '/' for both).
std::string_view recorded_text(std::string_view name) {
    std::string_view text = trim_space(name);
    while (!text.empty() && is_separator(text.front())) text.remove_prefix(1);
    return text;
}

// Whether a name has a record form, without making it: a piece to record, none that is ".." or
// holds a ':', and no NUL byte.
bool has_diagnostic_form(std::string_view name) {
    const std::string_view text = recorded_text(name);
    bool any = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            if (text[i] == '\0' || text[i] == ':') return false;
            if (!is_separator(text[i])) continue;
        }
        const std::string_view piece = text.substr(start, i - start);
        if (piece == "..") return false;
        any = any || (!piece.empty() && piece != ".");
        start = i + 1;
    }
    return any;
}

}  // namespace

std::optional<std::string> diagnostic_form(std::string_view name) {
    if (!has_diagnostic_form(name)) return std::nullopt;
    const std::string forward = slashes_forward(recorded_text(name));
    std::string joined;
    for (std::string_view piece : pieces_of(forward)) {
        if (!joined.empty()) joined += '/';
        joined += piece;
    }
    return joined;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> pack_entry_range(const GtbIndex& index, std::size_t i,
                                                                        std::uint64_t data_size) {
    const std::int64_t offset = index.offsets64 ? static_cast<std::int64_t>((*index.offsets64)[i])
                                                : static_cast<std::int64_t>(index.stored_offset(i) & 0x7FFFFFFFu);
    if (offset < 0 || static_cast<std::uint64_t>(offset) > data_size) return std::nullopt;
    const std::uint64_t rest = data_size - static_cast<std::uint64_t>(offset);
    std::uint64_t length = rest;
    if (const auto size = index.entry_size(i); size && *size >= 0) {
        length = std::min(static_cast<std::uint64_t>(*size), rest);
    }
    return std::pair{static_cast<std::uint64_t>(offset), length};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> voice_clip_range(const VpkIndex& index, std::size_t i,
                                                                        std::uint64_t data_size) {
    const std::int64_t offset = index.records[i].offset;
    if (offset < 0 || static_cast<std::uint64_t>(offset) > data_size) return std::nullopt;
    std::uint64_t length = data_size - static_cast<std::uint64_t>(offset);
    if (i + 1 < index.records.size()) {
        const std::int64_t next = index.records[i + 1].offset;
        if (next >= offset) length = std::min(length, static_cast<std::uint64_t>(next - offset));
    }
    return std::pair{static_cast<std::uint64_t>(offset), length};
}

std::optional<std::vector<std::string_view>> game_path_pieces(std::string_view forward_name) {
    if (forward_name.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> pieces;
    for (std::string_view piece : pieces_of(forward_name)) {
        if (piece != "..") {
            pieces.push_back(piece);
        } else if (pieces.empty()) {
            return std::nullopt;  // above the game folder
        } else {
            pieces.pop_back();
        }
    }
    return pieces;
}

namespace {

// The helpers below read a lookup key (lookup_key's '/', lower case) and equally a name trimmed
// and without leading separators, whose pieces are the key's: '\' counts as '/' and "dwq" is
// matched ignoring ASCII case.

// The last part of a key, after its last separator.
std::string_view last_part(std::string_view key) {
    std::size_t start = key.size();
    while (start > 0 && !is_separator(key[start - 1])) --start;
    return key.substr(start);
}

// What the loose index looks a ".dwq" key up by among its picture keys: the key without its
// extension, a leading "dwq/" and the separators around it.
std::string_view loose_picture_key(std::string_view key) {
    std::string_view s = key.substr(0, key.size() - 4);
    if (key.size() >= 8 && ascii::iequals(s.substr(0, 3), "dwq") && is_separator(s[3])) s.remove_prefix(4);
    while (!s.empty() && is_separator(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_separator(s.back())) s.remove_suffix(1);
    return s;
}

// The entry name the picture packs look a ".dwq" key up by: its last piece (without the
// extension) that is neither empty nor "."; none when there is no such piece. As pieces_of
// splits the key in find_in_packs.
std::optional<std::string_view> pack_stem(std::string_view key) {
    std::string_view rest = key.substr(0, key.size() - 4);
    while (!rest.empty()) {
        const std::string_view piece = last_part(rest);
        if (!piece.empty() && piece != ".") return piece;
        rest.remove_suffix(std::min(rest.size(), piece.size() + 1));
    }
    return std::nullopt;
}

// Whether a text ends in ".dwq" in any case.
bool ends_in_extension(std::string_view text) {
    const std::size_t n = text.size();
    return n >= 4 && text[n - 4] == '.' && ascii::lower(text[n - 3]) == 'd' && ascii::lower(text[n - 2]) == 'w' &&
           ascii::lower(text[n - 1]) == 'q';
}

}  // namespace

namespace {

// picture_stems_of, and where in the path the pieces that decided them start: the index of the
// separator before the first of them, or npos when the path's start (trimmed, its leading
// separators and a leading "dwq" dropped) may have had a part in them.
bool stems_of(std::string_view path, std::vector<std::string>& out, std::size_t& decided_from) {
    decided_from = std::string_view::npos;
    // A name this long is looked up nowhere.
    if (path.size() > kMaxNameBytes) return true;
    // The extension holds no separator: the path ends in it exactly when its last piece does.
    if (!ends_in_extension(path)) return false;
    const std::string_view last = last_part(path);
    const auto add = [&out](std::string_view piece) {
        for (const std::string& stem : out) {
            if (stem.size() == piece.size() && ascii::iequals(stem, piece)) return;
        }
        std::string& stem = out.emplace_back(piece);
        for (char& c : stem) c = ascii::lower(c);
    };
    const auto at = [&path](std::string_view piece) { return static_cast<std::size_t>(piece.data() - path.data()); };
    // The disk and the platform pack match the last piece as given, ASCII case ignored (a folder
    // listing as text lowered in ASCII is one of its listed forms).
    const std::string_view stem = last.substr(0, last.size() - 4);
    add(stem);
    // After a separator, a piece with more than "." before its extension ends every source's key
    // as it is: trimming and the slashes a key drops stop at the separator, and no key drops it.
    if (last.size() < path.size() && !stem.empty() && stem != ".") {
        decided_from = at(last) - 1;
        return true;
    }
    // Otherwise each source's own key, as lookup_key makes it but for case and '\': the
    // overlays' by its last part (the last piece's own after a separator), the loose picture
    // files' by the last part of their key, the picture packs' by its last real piece.
    // (Neither trimming nor the separators a key drops reach the extension.)
    std::string_view key = trim_space(path);
    while (!key.empty() && is_separator(key.front())) key.remove_prefix(1);
    if (last.size() == path.size()) add(key.substr(0, key.size() - 4));
    const std::string_view loose = last_part(loose_picture_key(key));
    add(loose);
    const auto packed = pack_stem(key);
    if (packed) add(*packed);
    // Both pieces found after a separator with something before it that no key drops: what lies
    // before that separator has no part in them.
    if (!loose.empty() && packed && at(loose) > 0 && at(*packed) > 0) {
        const std::size_t first = std::min(at(loose), at(*packed)) - 1;
        const std::string_view before = path.substr(0, first);
        const auto kept = [](char c) { return c > ' ' && c < 0x7F && !is_separator(c); };
        if (is_separator(path[first]) && std::any_of(before.begin(), before.end(), kept)) decided_from = first;
    }
    return true;
}

}  // namespace

bool picture_stems_of(std::string_view path, std::vector<std::string>& out) {
    std::size_t decided_from = 0;
    return stems_of(path, out, decided_from);
}

void PictureStems::clear() {
    stems_.clear();
    decided_.clear();
}

bool PictureStems::add(std::string_view path) {
    // A path that ends as one did whose end alone decided its stems, with something before that
    // end that no key drops, has the same stems.
    if (!decided_.empty() && path.size() > decided_.size() && path.size() <= kMaxNameBytes && path.ends_with(decided_)) {
        const std::string_view before = path.substr(0, path.size() - decided_.size());
        const auto kept = [](char c) { return c > ' ' && c < 0x7F && !is_separator(c); };
        if (std::any_of(before.begin(), before.end(), kept)) return true;
    }
    std::size_t decided_from = 0;
    if (!stems_of(path, stems_, decided_from)) return false;
    if (decided_from != std::string_view::npos) decided_.assign(path.substr(decided_from));
    return true;
}

}  // namespace vfs

std::optional<fs::path> LooseIndex::resolve(std::string_view name) const {
    if (name.size() > vfs::kMaxNameBytes) return std::nullopt;
    const std::string key = vfs::lookup_key(name);
    if (auto it = overlay_files.find(key); it != overlay_files.end()) return it->second;
    if (picture_keys.empty() || key.size() < 4 || !key.ends_with(".dwq")) return std::nullopt;
    const std::string_view s = vfs::loose_picture_key(key);
    if (auto it = picture_keys.find(std::string(s)); it != picture_keys.end()) return it->second;
    if (auto it = picture_stems.find(std::string(vfs::last_part(s))); it != picture_stems.end()) return it->second;
    return std::nullopt;
}

// ---- the file system ------------------------------------------------------------------------

struct Vfs::Shared {
    struct VoicePack {
        VpkIndex index;
        fs::path data_path;
        std::uint64_t data_size = 0;
    };

    // Lock order: voice_packs, reported, recent, pending. Only the cache lock is ever held while
    // another is taken.
    std::mutex voice_mutex;
    std::unordered_map<std::string, std::optional<VoicePack>> voice_packs;
    // The voice lookup's own tables. Held while one is read, so that two threads never parse
    // one table twice at once; no other lock is taken under it but the cache's own.
    std::mutex voice_table_mutex;
    VoiceTableCache voice_tables;
    // The bytes of voice tables by their file's version, while a reading holds them: the file
    // system's reading and the voice lookup's of one table share one copy. Taken last, briefly.
    std::mutex table_bytes_mutex;
    std::unordered_map<std::string, std::weak_ptr<const Bytes>> table_bytes;

    std::shared_ptr<const Bytes> kept_table(const std::optional<std::string>& version) {
        if (!version) return nullptr;
        const std::lock_guard lock(table_bytes_mutex);
        const auto it = table_bytes.find(*version);
        return it == table_bytes.end() ? nullptr : it->second.lock();
    }
    void keep_table(const std::optional<std::string>& version, const std::shared_ptr<const Bytes>& bytes) {
        if (!version) return;
        const std::lock_guard lock(table_bytes_mutex);
        std::erase_if(table_bytes, [](const auto& entry) { return entry.second.expired(); });
        table_bytes[*version] = bytes;
    }

    std::mutex reported_mutex;
    std::unordered_set<std::string> reported;
    std::mutex recent_mutex;
    std::deque<std::string> recent;
    std::mutex pending_mutex;
    std::deque<std::string> pending;
};

Vfs::Vfs() : shared_(std::make_unique<Shared>()) {}
Vfs::Vfs(Vfs&&) noexcept = default;
Vfs& Vfs::operator=(Vfs&&) noexcept = default;
Vfs::~Vfs() = default;

Result<Vfs> Vfs::open(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(fs::status(root, ec)) || ec) return fail(EngineError::invalid_game_root(root.native()));
    Vfs vfs;
    vfs.root_ = root;

    const fs::path pack_path = root / "iospack.yub";
    if (is_regular_path(pack_path)) {
        yub::Reader reader = CORVALE_TRY(yub::Reader::open(pack_path));
        YubIndex index = CORVALE_TRY(YubIndex::read(reader));
        vfs.platform_pack_ = PlatformPack{std::move(index), pack_path};
    }
    vfs.packs_ = vfs::scan_gpk_packs(root);
    vfs.loose_ = vfs::scan_loose_files(root);
    return vfs;
}

namespace vfs_listing {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// One folder as a listing showed it.
struct Listing {
    bool listable = false;
    // Entry names as listed, and whether something is there once links are followed.
    TextMap<bool> exact;
    // Entry names as text (invalid UTF-8 as U+FFFD) lowered in ASCII, to the first entry so named.
    TextMap<std::string> folded;
};

}  // namespace vfs_listing

namespace {
thread_local std::size_t t_folder_listings = 0;
thread_local std::size_t t_source_searches = 0;
}  // namespace

using vfs_listing::Listing;
using vfs_listing::TextMap;

struct vfs::ListingScope::Folders {
    const Vfs* vfs = nullptr;
    Folders* outer = nullptr;
    TextMap<Listing> by_path;
    // The stems of the picture files of the game folder on disk, the overlays and the platform
    // pack, lowered in ASCII; made at the first question.
    bool stems_made = false;
    bool stems_complete = false;
    TextMap<bool> stems;

    // The listing of a folder by its path's text: a name is walked without a path object a step.
    const Listing& listing(const std::string& folder) {
        if (const auto it = by_path.find(std::string_view(folder)); it != by_path.end()) return it->second;
        Listing& listing = by_path[folder];
        ++t_folder_listings;
        std::error_code ec;
        fs::directory_iterator it(fs::path(folder), ec);
        if (ec) return listing;
        listing.listable = true;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().native();
            bool present = true;
            std::error_code link_ec;
            if (it->is_symlink(link_ec)) present = fs::exists(it->path(), link_ec);
            listing.exact.emplace(name, present);
            listing.folded.emplace(ascii::lower(utf8::lossy(name)), name);
        }
        return listing;
    }
};

namespace {

thread_local vfs::ListingScope::Folders* t_listings = nullptr;

vfs::ListingScope::Folders* listings_for(const Vfs* vfs) {
    for (auto* scope = t_listings; scope != nullptr; scope = scope->outer) {
        if (scope->vfs == vfs) return scope;
    }
    return nullptr;
}

// The case-ignoring search of the disk, answered from the scope's listings: the path when
// anything is there, else none (the walk's answer is then the name's direct path). The steps are
// the walk's, with "exists" read from the listing of the folder above: an entry named exactly,
// present once links are followed.
std::optional<fs::path> resolve_listed(vfs::ListingScope::Folders& folders, const fs::path& root,
                                       const std::vector<std::string_view>& pieces) {
    const auto joined = [&root](const std::vector<std::string_view>& names) {
        fs::path path = root;
        for (std::string_view name : names) path /= fs::path(std::string(name));
        return path;
    };
    std::string cur = root.native();
    bool exact = true;
    for (std::size_t i = 0; i < pieces.size() && exact; ++i) {
        const Listing& listing = folders.listing(cur);
        const auto it = listing.exact.find(pieces[i]);
        // A folder on the way must list; the last piece must be there once links are followed.
        exact = listing.listable && it != listing.exact.end() && (i + 1 < pieces.size() || it->second);
        cur.append("/").append(pieces[i]);
    }
    if (exact) return joined(pieces);
    cur = root.native();
    std::vector<std::string_view> names;
    names.reserve(pieces.size());
    std::string lowered;
    for (std::string_view piece : pieces) {
        const Listing& listing = folders.listing(cur);
        if (!listing.listable) return std::nullopt;
        std::string_view name = piece;
        if (const auto it = listing.exact.find(piece); it == listing.exact.end() || !it->second) {
            lowered.assign(piece);
            for (char& c : lowered) c = ascii::lower(c);
            const auto folded = listing.folded.find(std::string_view(lowered));
            if (folded == listing.folded.end()) return std::nullopt;
            name = folded->second;
        }
        names.push_back(name);
        cur.append("/").append(name);
    }
    return joined(names);
}

}  // namespace

vfs::ListingScope::ListingScope(const Vfs& vfs) : folders_(std::make_unique<Folders>()) {
    folders_->vfs = &vfs;
    folders_->outer = t_listings;
    t_listings = folders_.get();
}

vfs::ListingScope::~ListingScope() { t_listings = folders_->outer; }

std::size_t vfs::folder_listings() { return t_folder_listings; }

std::size_t vfs::source_searches() { return t_source_searches; }

namespace {

// "name.dwq" (the extension in any case) lowered in ASCII without its extension; none for other names.
std::optional<std::string> picture_stem(std::string_view name) {
    if (name.size() < 4 || !ascii::iequals(name.substr(name.size() - 4), ".dwq")) return std::nullopt;
    return ascii::lower(name.substr(0, name.size() - 4));
}

// Every file under the game folder, links followed, as the case-ignoring search could name it:
// its name as listed and as text. False when the walk met the loose scan's limits.
bool collect_disk_stems(const fs::path& root, TextMap<bool>& stems) {
    std::error_code ec;
    fs::recursive_directory_iterator it(
        root, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied, ec);
    if (ec) return true;
    ++t_folder_listings;
    std::size_t entries = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (++entries > vfs::kLooseScanMaxEntries || static_cast<std::size_t>(it.depth()) >= vfs::kLooseScanMaxDepth) {
            return false;
        }
        std::error_code type_ec;
        if (it->is_directory(type_ec)) ++t_folder_listings;
        const std::string name = it->path().filename().native();
        if (auto stem = picture_stem(name)) stems.emplace(std::move(*stem), true);
        if (auto stem = picture_stem(utf8::lossy(name))) stems.emplace(std::move(*stem), true);
    }
    return true;
}

}  // namespace

bool Vfs::may_hold_picture(std::string_view stem) const {
    auto* folders = listings_for(this);
    if (folders == nullptr) return true;
    if (!folders->stems_made) {
        folders->stems_made = true;
        TextMap<bool>& stems = folders->stems;
        folders->stems_complete = collect_disk_stems(root_, stems);
        for (const auto& [key, path] : loose_.overlay_files) {
            const std::size_t slash = key.rfind('/');
            if (auto s = picture_stem(slash == std::string::npos ? key : key.substr(slash + 1))) stems.emplace(std::move(*s), true);
        }
        if (platform_pack_) {
            for (const YubDir& dir : platform_pack_->index.chunks) {
                for (const YubFile& file : dir.files) {
                    if (auto s = picture_stem(dir.file_name(file))) stems.emplace(std::move(*s), true);
                }
            }
        }
    }
    if (!folders->stems_complete || folders->stems.contains(stem)) return true;
    // A picture key's last part is always among the stems of the loose index.
    if (loose_.picture_stems.contains(stem)) return true;
    return std::any_of(packs_.begin(), packs_.end(), [&](const PackEntry& pack) { return pack.index.find(stem).has_value(); });
}

std::optional<fs::path> Vfs::disk_file(std::string_view name) const {
    if (auto* folders = listings_for(this)) {
        if (name.size() > vfs::kMaxNameBytes) return std::nullopt;
        const std::string rel = slashes_forward(name);
        const auto pieces = vfs::game_path_pieces(rel);
        if (!pieces) return std::nullopt;
        return resolve_listed(*folders, root_, *pieces);
    }
    return resolve_case_insensitive(name);
}

std::optional<fs::path> Vfs::resolve_case_insensitive(std::string_view name) const {
    if (name.size() > vfs::kMaxNameBytes) return std::nullopt;
    const std::string rel = slashes_forward(name);
    const auto pieces = vfs::game_path_pieces(rel);
    if (!pieces) return std::nullopt;
    // Only the pieces left after ".." is applied are joined, so the path stays under the root,
    // and a leading separator is taken relative to it.
    fs::path direct = root_;
    for (std::string_view piece : *pieces) direct /= fs::path(std::string(piece));
    if (auto* folders = listings_for(this)) return resolve_listed(*folders, root_, *pieces).value_or(direct);
    std::error_code ec;
    if (fs::exists(direct, ec)) return direct;

    fs::path cur = root_;
    for (std::string_view piece : *pieces) {
        fs::path exact = cur / fs::path(std::string(piece));
        if (fs::exists(exact, ec)) {
            cur = std::move(exact);
            continue;
        }
        ++t_folder_listings;
        fs::directory_iterator it(cur, ec);
        if (ec) return direct;
        bool matched = false;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            // Compared as text: an invalid byte counts as the three bytes of U+FFFD.
            if (ascii::iequals(utf8::lossy(it->path().filename().native()), piece)) {
                cur = it->path();
                matched = true;
                break;
            }
        }
        if (!matched) return direct;
    }
    return cur;
}

namespace {

// An entry of the platform pack for a name with a folder part. A pack that cannot be opened is an
// error for every such name; an entry whose size runs past the pack's end is a miss.
std::optional<Taken> read_platform_entry(const Vfs& vfs, std::string_view name, const Request& request,
                                         std::optional<EngineError>& error) {
    const auto& pack = vfs.platform_pack();
    if (!pack) return std::nullopt;
    const auto parts = vfs::split_dir_file(name);
    if (!parts) return std::nullopt;
    const Fd fd(pack->path);
    if (!fd.ok()) {
        error = EngineError::io_errno(errno);
        return std::nullopt;
    }
    const auto entry = pack->index.find(parts->first, parts->second);
    if (!entry) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::nullopt;
    const auto pack_size = static_cast<std::uint64_t>(info.st_size);
    if (entry->first > pack_size || entry->second > pack_size - entry->first) return std::nullopt;
    auto span = span_to_take(entry->second, request);
    if (!span) {
        error = std::move(span.error());
        return std::nullopt;
    }
    Taken taken{{}, entry->second};
    int os_error = 0;
    if (!read_range(fd.get(), entry->first + span->first, span->second, taken.bytes, os_error, request.gate, &error, request.room)) {
        return std::nullopt;
    }
    return taken;
}

// An entry of the picture packs for a ".dwq" name, within the data file's size at mount.
std::optional<Taken> read_pack_entry(const Vfs& vfs, std::string_view name, const Request& request,
                                     std::optional<EngineError>& error) {
    const auto found = vfs.find_in_packs(name);
    if (!found) return std::nullopt;
    const PackEntry& pack = *found->first;
    const auto range = vfs::pack_entry_range(pack.index, found->second, pack.size);
    if (!range) return std::nullopt;
    auto span = span_to_take(range->second, request);
    if (!span) {
        error = std::move(span.error());
        return std::nullopt;
    }
    const Fd fd(pack.path);
    if (!fd.ok()) return std::nullopt;
    Taken taken{{}, range->second};
    int os_error = 0;
    if (!read_range(fd.get(), range->first + span->first, span->second, taken.bytes, os_error, request.gate, &error, request.room)) {
        return std::nullopt;
    }
    return taken;
}

}  // namespace

Result<Bytes> Vfs::read(std::string_view name) const { return read(name, vfs::kMaxFileBytes); }

Result<Bytes> Vfs::read(std::string_view name, std::uint64_t max_size) const {
    return read_source(name, max_size, nullptr, std::nullopt, nullptr);
}

Result<Bytes> Vfs::read(std::string_view name, std::uint64_t max_size, const ReadGate& gate) const {
    return read_source(name, max_size, &gate, std::nullopt, nullptr);
}

Result<std::uint64_t> Vfs::read_into(std::string_view name, std::uint64_t max_size, const ReadRoom& room) const {
    std::uint64_t size = 0;
    CORVALE_TRY_VOID(read_source(name, max_size, nullptr, std::nullopt, &size, &room));
    return size;
}

Result<std::uint64_t> Vfs::size_of(std::string_view name) const {
    // An empty part: the walk, the opening and the errors of a read, without its bytes.
    std::uint64_t size = 0;
    CORVALE_TRY_VOID(read_source(name, 0, nullptr, std::pair<std::uint64_t, std::uint64_t>{0, 0}, &size));
    return size;
}

Result<Bytes> Vfs::read_part(std::string_view name, std::uint64_t offset, std::uint64_t length,
                             std::uint64_t max_size) const {
    return read_source(name, max_size, nullptr, std::pair{offset, length}, nullptr);
}

Result<Bytes> Vfs::read_source(std::string_view name, std::uint64_t max_size, const ReadGate* gate,
                               std::optional<std::pair<std::uint64_t, std::uint64_t>> part,
                               std::uint64_t* found_size, const ReadRoom* room) const {
    ++t_source_searches;
    if (name.size() > vfs::kMaxNameBytes) {
        record_missing(name);
        return fail(EngineError::not_found(vfs::cut_name(name)));
    }
    const Request request{max_size, gate, part, room};
    const auto took = [found_size](Taken& taken) -> Result<Bytes> {
        if (found_size) *found_size = taken.whole_size;
        return std::move(taken.bytes);
    };
    Taken taken;
    EngineError error = EngineError::io("");
    if (const auto path = loose_.resolve(name)) {
        switch (read_if_regular(*path, request, taken, error)) {
            case FileRead::Ok: return took(taken);
            case FileRead::Failed: return fail(std::move(error));
            case FileRead::NotAFile: break;
        }
    }
    if (const auto path = disk_file(name)) {
        switch (read_if_regular(*path, request, taken, error)) {
            case FileRead::Ok: return took(taken);
            case FileRead::Failed: return fail(std::move(error));
            case FileRead::NotAFile: break;
        }
    }
    std::optional<EngineError> pack_error;
    if (auto entry = read_platform_entry(*this, name, request, pack_error)) return took(*entry);
    if (pack_error) return fail(std::move(*pack_error));
    if (auto entry = read_pack_entry(*this, name, request, pack_error)) return took(*entry);
    if (pack_error) return fail(std::move(*pack_error));

    record_missing(name);
    return fail(EngineError::not_found(std::string(name)));
}

bool Vfs::exists(std::string_view name) const {
    ++t_source_searches;
    if (name.size() > vfs::kMaxNameBytes) return false;
    if (const auto path = loose_.resolve(name); path && is_regular_path(*path)) return true;
    if (const auto path = disk_file(name); path && is_regular_path(*path)) return true;
    if (platform_pack_) {
        if (const auto parts = vfs::split_dir_file(name)) {
            if (platform_pack_->index.find(parts->first, parts->second)) return true;
        }
    }
    return find_in_packs(name).has_value();
}

std::optional<std::string> Vfs::locate(std::string_view name) const { return identify(name, false); }

std::optional<std::string> Vfs::version(std::string_view name) const { return identify(name, true); }

std::optional<std::string> Vfs::identify(std::string_view name, bool with_version) const {
    ++t_source_searches;
    if (name.size() > vfs::kMaxNameBytes) return std::nullopt;
    auto file_id = [with_version](const fs::path& path) -> std::optional<std::string> {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        std::string id = "file:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
        if (with_version) {
            id += ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
                  std::to_string(info.st_mtim.tv_nsec);
        }
        return id;
    };
    if (const auto path = loose_.resolve(name)) {
        if (auto id = file_id(*path)) return id;
    }
    if (const auto path = disk_file(name)) {
        if (auto id = file_id(*path)) return id;
    }
    if (platform_pack_) {
        if (const auto parts = vfs::split_dir_file(name)) {
            if (const auto entry = platform_pack_->index.find(parts->first, parts->second)) {
                return "yub:" + std::to_string(entry->first) + ":" + std::to_string(entry->second);
            }
        }
    }
    if (const auto hit = find_in_packs(name)) return "gpk:" + hit->first->name + ":" + std::to_string(hit->second);
    return std::nullopt;
}

std::optional<std::pair<const PackEntry*, std::size_t>> Vfs::find_in_packs(std::string_view name) const {
    if (packs_.empty() || name.size() > vfs::kMaxNameBytes) return std::nullopt;
    const std::string key = vfs::lookup_key(name);
    if (key.size() < 4 || !key.ends_with(".dwq")) return std::nullopt;
    const std::vector<std::string_view> pieces = pieces_of(std::string_view(key).substr(0, key.size() - 4));
    if (pieces.empty()) return std::nullopt;
    const std::string_view stem = pieces.back();
    std::optional<std::string_view> parent;
    if (pieces.size() >= 2 && pieces[pieces.size() - 2] != "dwq") parent = pieces[pieces.size() - 2];

    auto search_group = [&](std::string_view group) -> std::optional<std::pair<const PackEntry*, std::size_t>> {
        for (const PackEntry& pack : packs_) {
            if (pack.group != group) continue;
            if (const auto i = pack.index.find(stem)) return std::pair{&pack, *i};
        }
        return std::nullopt;
    };

    if (parent) {
        if (auto hit = search_group(*parent)) return hit;
    }
    if (stem.size() >= 2) {
        struct Rule {
            std::string_view prefix;
            std::size_t min_length;
        };
        static constexpr Rule kRules[] = {{"bg", 2}, {"ta", 2}, {"ev", 2}, {"sys", 3}, {"sc", 2}, {"sm", 2}};
        for (const Rule& rule : kRules) {
            if (stem.size() < rule.min_length || !stem.starts_with(rule.prefix)) continue;
            if (parent && *parent == rule.prefix) continue;
            if (auto hit = search_group(rule.prefix)) return hit;
        }
    }
    for (const PackEntry& pack : packs_) {
        if (const auto i = pack.index.find(stem)) return std::pair{&pack, *i};
    }
    return std::nullopt;
}

std::optional<std::string> Vfs::missing_form(std::string_view name) {
    if (name.size() <= vfs::kMaxNameBytes) return vfs::diagnostic_form(name);
    // As note_long_missing records it: the start and the length.
    auto form = vfs::diagnostic_form(vfs::kept_start(name));
    if (form) vfs::append_length(*form, name.size());
    return form;
}

bool Vfs::recorded_if_missed(std::string_view name) {
    return vfs::has_diagnostic_form(name.size() <= vfs::kMaxNameBytes ? name : vfs::kept_start(name));
}

void Vfs::record_missed_reads(std::size_t count,
                              const std::function<std::vector<std::string>(std::size_t)>& names_of) const {
    std::size_t k = 0;
    const auto reported_full = [this] {
        const std::lock_guard lock(shared_->reported_mutex);
        return shared_->reported.size() >= vfs::kReportedLimit;
    };
    // While names may still join the reported ones, each is recorded as it comes.
    for (; k < count && !reported_full(); ++k) {
        for (const std::string& name : names_of(k)) record_missing(name);
    }
    if (k == count) return;
    // From here the reported names stay as they are: a name is queued exactly when it is not
    // among them, and the queues keep the last ones queued.
    std::vector<std::string> last;  // newest first
    {
        const std::lock_guard lock(shared_->reported_mutex);
        for (std::size_t run = count; run > k && last.size() < vfs::kMissingQueueLimit; --run) {
            const std::vector<std::string> names = names_of(run - 1);
            for (auto name = names.rbegin(); name != names.rend() && last.size() < vfs::kMissingQueueLimit; ++name) {
                auto form = missing_form(*name);
                if (form && !shared_->reported.contains(ascii::lower(*form))) last.push_back(std::move(*form));
            }
        }
    }
    for (auto form = last.rbegin(); form != last.rend(); ++form) remember_missing(std::move(*form));
}

void Vfs::record_missing(std::string_view name) const {
    if (auto form = missing_form(name)) remember_missing(std::move(*form));
}

void Vfs::note_long_missing(std::string_view start, std::uint64_t length) const {
    // An over-long name is recorded by its start and its length, so a repeat of it is still
    // reported once.
    auto form = vfs::diagnostic_form(vfs::kept_start(start));
    if (!form) return;
    vfs::append_length(*form, static_cast<std::size_t>(length));
    remember_missing(std::move(*form));
}

void Vfs::remember_missing(std::string form) const {
    {
        const std::lock_guard lock(shared_->reported_mutex);
        std::string key = ascii::lower(form);
        if (shared_->reported.contains(key)) return;
        if (shared_->reported.size() < vfs::kReportedLimit) shared_->reported.insert(std::move(key));
    }
    {
        const std::lock_guard lock(shared_->recent_mutex);
        if (shared_->recent.size() >= vfs::kMissingQueueLimit) shared_->recent.pop_front();
        shared_->recent.push_back(form);
    }
    {
        const std::lock_guard lock(shared_->pending_mutex);
        if (shared_->pending.size() >= vfs::kMissingQueueLimit) shared_->pending.pop_front();
        shared_->pending.push_back(std::move(form));
    }
}

std::vector<std::string> Vfs::source_names() const {
    std::vector<std::string> names;
    if (platform_pack_) names.emplace_back("iospack.yub");
    for (const PackEntry& pack : packs_) names.push_back(pack.name);
    names.emplace_back("loose");
    return names;
}

std::vector<std::string> Vfs::recent_missing() const {
    const std::lock_guard lock(shared_->recent_mutex);
    return {shared_->recent.begin(), shared_->recent.end()};
}

std::vector<std::string> Vfs::take_missing() const {
    const std::lock_guard lock(shared_->pending_mutex);
    std::vector<std::string> names(shared_->pending.begin(), shared_->pending.end());
    shared_->pending.clear();
    return names;
}

Result<Bytes> Vfs::read_voice(std::string_view folder, std::string_view base, std::string_view clip) const {
    return read_voice(folder, base, clip, vfs::kMaxFileBytes);
}

Result<Bytes> Vfs::read_voice(std::string_view folder, std::string_view base, std::string_view clip,
                              std::uint64_t max_size) const {
    if (folder.size() > vfs::kMaxNameBytes || base.size() > vfs::kMaxNameBytes) {
        return fail(EngineError::not_found(vfs::cut_name(folder) + "/" + vfs::cut_name(base) + ".vpk"));
    }
    std::string pack_key = slashes_forward(folder);
    {
        std::string_view trimmed = pack_key;
        while (!trimmed.empty() && trimmed.front() == '/') trimmed.remove_prefix(1);
        while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
        pack_key = ascii::lower(trimmed) + "/" + ascii::lower(base);
    }
    const std::string data_name = std::string(folder) + "/" + std::string(base) + ".vpk";

    std::unique_lock lock(shared_->voice_mutex);
    auto it = shared_->voice_packs.find(pack_key);
    if (it == shared_->voice_packs.end()) {
        std::optional<Shared::VoicePack> pack;
        const auto data_path = resolve_case_insensitive(data_name);
        struct stat info {};
        if (data_path && ::stat(data_path->c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            const std::string table_name = std::string(folder) + "/" + std::string(base) + ".vtb";
            const auto table_version = version(table_name);
            auto bytes = shared_->kept_table(table_version);
            if (!bytes) {
                if (auto table = read(table_name, VpkIndex::kMaxFileBytes)) {
                    bytes = std::make_shared<const Bytes>(std::move(*table));
                    shared_->keep_table(table_version, bytes);
                }
            }
            if (bytes) {
                pack = Shared::VoicePack{VpkIndex::parse(std::move(bytes)), *data_path, static_cast<std::uint64_t>(info.st_size)};
            }
        }
        it = shared_->voice_packs.emplace(pack_key, std::move(pack)).first;
    }
    if (!it->second) return fail(EngineError::not_found(data_name));
    const Shared::VoicePack& pack = *it->second;
    if (clip.size() > vfs::kMaxNameBytes) return fail(EngineError::not_found("vpk entry '" + vfs::cut_name(clip) + "'"));
    const auto index = pack.index.find(clip);
    if (!index) return fail(EngineError::not_found("vpk entry '" + std::string(clip) + "'"));
    const auto range = vfs::voice_clip_range(pack.index, *index, pack.data_size);
    if (!range) {
        return fail(EngineError::invalid_format("VPK", "invalid offset " + std::to_string(pack.index.records[*index].offset) +
                                                           " for '" + std::string(clip) + "'"));
    }
    if (range->second > max_size) return fail(too_large(range->second, max_size));
    const fs::path path = pack.data_path;
    lock.unlock();

    const Fd fd(path);
    if (!fd.ok()) return fail(EngineError::io_errno(errno));
    Bytes bytes;
    int os_error = 0;
    if (!read_range(fd.get(), range->first, range->second, bytes, os_error)) {
        return fail(os_error ? EngineError::io_errno(os_error) : EngineError::io("failed to fill whole buffer"));
    }
    return bytes;
}

Result<std::shared_ptr<const VtbTable>> Vfs::voice_table(std::string_view name) const {
    const std::lock_guard lock(shared_->voice_table_mutex);
    const auto current = version(name);
    if (current) {
        if (auto kept = shared_->voice_tables.find(*current)) return kept;
    }
    auto bytes = shared_->kept_table(current);
    if (!bytes) {
        if (current) {
            if (const auto size = size_of(name)) shared_->voice_tables.make_room(*size);
        }
        auto read_bytes = read(name, VpkIndex::kMaxFileBytes);
        if (!read_bytes) return fail(std::move(read_bytes.error()));
        bytes = std::make_shared<const Bytes>(std::move(*read_bytes));
        shared_->keep_table(current, bytes);
    }
    auto table = std::make_shared<const VtbTable>(VtbTable::parse(std::move(bytes)));
    if (current) shared_->voice_tables.insert(*current, table);
    return table;
}

}  // namespace corvale
