#include "corvale/engine/file_save_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale {

namespace {

int result_of(int rc) { return rc < 0 ? -errno : rc; }

// An owned descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

enum class Kind { Missing, File, Folder, Link, Other };

Kind kind_at(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
    if (S_ISLNK(info.st_mode)) return Kind::Link;
    if (S_ISREG(info.st_mode)) return Kind::File;
    if (S_ISDIR(info.st_mode)) return Kind::Folder;
    return Kind::Other;
}

// A folder below the save folder: never through a link (ELOOP then).
Fd open_folder(int parent, const std::string& name) {
    return Fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

EngineError io_error(int negative_errno, const std::string& what) {
    return EngineError::io(what + ": " + std::strerror(-negative_errno));
}

EngineError link_refused(std::string_view name) {
    return EngineError::io("symbolic link refused: " + std::string(name));
}

EngineError too_large(std::string_view name, std::uint64_t size, std::uint64_t max_bytes) {
    return EngineError::io("file too large: " + std::string(name) + " (" + std::to_string(size) + " bytes, at most " +
                           std::to_string(max_bytes) + ")");
}

std::atomic<std::uint64_t> g_temp_serial{0};

// A component the file system could not name as given (an embedded NUL would cut it short).
bool nameable(const std::string& component) { return component.find('\0') == std::string::npos; }

}  // namespace

// One folder's listing, indexed by lower-cased name with the entries in listing order, kept
// while the folder's identity and modification time stay as they were.
struct FileSaveStore::Listings {
    struct Folder {
        dev_t device = 0;
        ino_t inode = 0;
        struct timespec modified {};
        std::unordered_map<std::string, std::vector<std::string>> by_lower;
    };
    int depth = 0;
    std::vector<Folder> folders;
};

namespace {

struct Found {
    std::string name;  // as on disk
    Kind kind = Kind::Missing;
};

enum class Outcome { Found, Missing, Link, NotAFile, Failed };

struct Resolved {
    Outcome outcome = Outcome::Missing;
    Fd folder;         // the folder holding the file, when found
    std::string name;  // the file's name in it, as on disk
    int error = 0;     // -errno when failed
};

class Lookup {
public:
    Lookup(SaveFileCalls& calls, FileSaveStore::Listings* held) : calls_(calls), held_(held) {}

    // The entry of `folder` matching `component`: the exact name when it exists (as a folder,
    // or as anything when not `folders_only`), else the first listed entry equal ignoring ASCII
    // case (names that are not UTF-8 never match). Links count as entries, so that the caller
    // refuses them instead of passing them over.
    std::optional<Found> find_entry(int folder, const std::string& component, bool folders_only) {
        if (!nameable(component)) return std::nullopt;
        const Kind exact = kind_at(folder, component);
        if (exact != Kind::Missing && (!folders_only || exact == Kind::Folder || exact == Kind::Link)) {
            return Found{component, exact};
        }
        const std::vector<std::string>* candidates = matches(folder, component);
        if (candidates == nullptr) return std::nullopt;
        for (const std::string& name : *candidates) {
            const Kind kind = kind_at(folder, name);
            if (kind == Kind::Missing) continue;
            if (folders_only && kind != Kind::Folder && kind != Kind::Link) continue;
            return Found{name, kind};
        }
        return std::nullopt;
    }

    // Walks parts[first..] from `root` to an existing regular file.
    Resolved walk(int root, const std::vector<std::string>& parts, std::size_t first) {
        Resolved r;
        Fd owned;
        int current = root;
        for (std::size_t i = first; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            auto found = find_entry(current, parts[i], false);
            if (!found) return r;
            if (found->kind == Kind::Link) {
                r.outcome = Outcome::Link;
                return r;
            }
            if (last) {
                if (found->kind != Kind::File) {
                    r.outcome = Outcome::NotAFile;
                    return r;
                }
                r.outcome = Outcome::Found;
                r.folder = owned ? std::move(owned) : Fd(::fcntl(current, F_DUPFD_CLOEXEC, 0));
                r.name = std::move(found->name);
                if (!r.folder) {
                    r.outcome = Outcome::Failed;
                    r.error = -errno;
                }
                return r;
            }
            if (found->kind != Kind::Folder) return r;
            Fd next = open_folder(current, found->name);
            if (!next) {
                r.outcome = errno == ELOOP ? Outcome::Link : errno == ENOENT ? Outcome::Missing : Outcome::Failed;
                r.error = -errno;
                return r;
            }
            owned = std::move(next);
            current = owned.get();
        }
        return r;
    }

    // The existing regular file a name resolves to, "sav/x" also finding "x" in the save
    // folder itself. When neither walk finds one, the first walk's outcome says why, except
    // that a link met on either walk is what is reported.
    Resolved resolve(int root, const std::vector<std::string>& parts) {
        Resolved r = walk(root, parts, 0);
        if (r.outcome == Outcome::Found || parts.size() < 2 || !ascii::iequals(parts[0], "sav")) return r;
        Resolved retry = walk(root, parts, 1);
        if (retry.outcome == Outcome::Found || retry.outcome == Outcome::Link) return retry;
        return r;
    }

private:
    const std::vector<std::string>* matches(int folder, const std::string& component) {
        struct stat info {};
        if (::fstat(folder, &info) != 0) return nullptr;
        FileSaveStore::Listings::Folder* listing = nullptr;
        if (held_ != nullptr) {
            for (auto& kept : held_->folders) {
                if (kept.device == info.st_dev && kept.inode == info.st_ino &&
                    kept.modified.tv_sec == info.st_mtim.tv_sec && kept.modified.tv_nsec == info.st_mtim.tv_nsec) {
                    listing = &kept;
                    break;
                }
            }
        }
        if (listing == nullptr) {
            std::vector<std::string> names;
            if (calls_.list_folder(folder, names) < 0) return nullptr;
            FileSaveStore::Listings::Folder made;
            made.device = info.st_dev;
            made.inode = info.st_ino;
            made.modified = info.st_mtim;
            for (std::string& name : names) {
                if (!utf8::is_valid(as_bytes(name))) continue;
                std::string key = ascii::lower(name);
                made.by_lower[std::move(key)].push_back(std::move(name));
            }
            if (held_ != nullptr) {
                // A folder changed since it was listed is listed afresh.
                std::erase_if(held_->folders, [&](const auto& kept) {
                    return kept.device == made.device && kept.inode == made.inode;
                });
                held_->folders.push_back(std::move(made));
                listing = &held_->folders.back();
            } else {
                scratch_ = std::move(made);
                listing = &scratch_;
            }
        }
        const auto at = listing->by_lower.find(ascii::lower(component));
        return at == listing->by_lower.end() ? nullptr : &at->second;
    }

    SaveFileCalls& calls_;
    FileSaveStore::Listings* held_;
    FileSaveStore::Listings::Folder scratch_;
};

// Reads the regular file `name` of `folder` from its start: all of it, or with `length` the head
// that asks for. A file of more than `max_bytes` is refused before any of it is read, and should
// it grow while read, as soon as the read passes them. O_NONBLOCK keeps a pipe that appears there
// meanwhile from stalling the open.
Result<Bytes> read_regular(int folder, const std::string& name, std::string_view caller_name, std::uint64_t max_bytes,
                           const HeadLength* length) {
    Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        if (errno == ELOOP) return fail(link_refused(caller_name));
        if (errno == ENOENT) return fail(EngineError::not_found(std::string(caller_name)));
        return fail(EngineError::io_errno(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(EngineError::io_errno(errno));
    if (!S_ISREG(info.st_mode)) return fail(EngineError::io("not a file: " + std::string(caller_name)));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > max_bytes) return fail(too_large(caller_name, size, max_bytes));
    const std::uint64_t ceiling = max_bytes < UINT64_MAX ? max_bytes + 1 : max_bytes;
    Bytes out;
    std::size_t filled = 0;
    for (;;) {
        if (filled > max_bytes) return fail(too_large(caller_name, filled, max_bytes));
        std::uint64_t wanted = ceiling;
        if (length != nullptr) {
            wanted = std::min(wanted, (*length)(ByteView(out.data(), filled)));
            if (wanted <= filled) {
                out.resize(static_cast<std::size_t>(wanted));
                return out;
            }
        }
        if (filled == out.size()) {
            // Up to the size found at the open in one go; past it (the file grew meanwhile) in
            // steps. A head that asks for more than the file holds is never allocated for it.
            const std::uint64_t step_end = filled < size ? size : std::uint64_t{filled} + 8192;
            out.resize(static_cast<std::size_t>(std::min(wanted, step_end)));
        }
        const ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(EngineError::io("cannot read " + std::string(caller_name) + ": " + std::strerror(errno)));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > max_bytes) return fail(too_large(caller_name, filled, max_bytes));
    out.resize(filled);
    return out;
}

}  // namespace

int SaveFileCalls::make_folder(int folder, const std::string& name) {
    return result_of(::mkdirat(folder, name.c_str(), 0777));
}

int SaveFileCalls::create_exclusive(int folder, const std::string& name) {
    return result_of(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

int SaveFileCalls::write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int SaveFileCalls::sync(int fd) { return result_of(::fsync(fd)); }

int SaveFileCalls::close_file(int fd) { return result_of(::close(fd)); }

int SaveFileCalls::rename_file(int folder, const std::string& from, const std::string& to) {
    return result_of(::renameat(folder, from.c_str(), folder, to.c_str()));
}

int SaveFileCalls::sync_folder(int folder) { return result_of(::fsync(folder)); }

int SaveFileCalls::remove_file(int folder, const std::string& name) {
    return result_of(::unlinkat(folder, name.c_str(), 0));
}

int SaveFileCalls::list_folder(int folder, std::vector<std::string>& names) {
    // The listing reads through a descriptor of its own, so the caller's keeps its position.
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return -errno;
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        const int saved = errno;
        ::close(own);
        return -saved;
    }
    names.clear();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return 0;
}

SaveFileCalls& SaveFileCalls::system() {
    static SaveFileCalls calls;
    return calls;
}

FileSaveStore::FileSaveStore(std::filesystem::path folder, SaveFileCalls& calls)
    : folder_(std::move(folder)), calls_(&calls), listings_(std::make_unique<Listings>()) {}
FileSaveStore::~FileSaveStore() = default;
FileSaveStore::FileSaveStore(FileSaveStore&&) noexcept = default;
FileSaveStore& FileSaveStore::operator=(FileSaveStore&&) noexcept = default;

void FileSaveStore::hold_listings(bool hold) const {
    if (hold) {
        ++listings_->depth;
    } else if (listings_->depth > 0 && --listings_->depth == 0) {
        listings_->folders.clear();
    }
}

std::vector<std::string> FileSaveStore::components(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

namespace {

// The save folder as the host gave it, links followed.
Fd open_root(const std::filesystem::path& folder) {
    return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A read of the file `name` of the save folder `folder`, whole or its head (see `read_regular`).
Result<Bytes> read_named(const std::filesystem::path& folder, SaveFileCalls& calls, FileSaveStore::Listings* held,
                         std::string_view name, std::uint64_t max_bytes, const HeadLength* length) {
    const std::vector<std::string> parts = FileSaveStore::components(name);
    if (parts.empty()) return fail(EngineError::not_found(std::string(name)));
    const Fd root = open_root(folder);
    if (!root) {
        if (errno == ENOENT) return fail(EngineError::not_found(std::string(name)));
        return fail(EngineError::io_errno(errno));
    }
    Lookup lookup(calls, held);
    Resolved r = lookup.resolve(root.get(), parts);
    switch (r.outcome) {
        case Outcome::Found: return read_regular(r.folder.get(), r.name, name, max_bytes, length);
        case Outcome::Missing: return fail(EngineError::not_found(std::string(name)));
        case Outcome::Link: return fail(link_refused(name));
        case Outcome::NotAFile: return fail(EngineError::io("not a file: " + std::string(name)));
        case Outcome::Failed: return fail(io_error(r.error, "cannot open " + std::string(name)));
    }
    return fail(EngineError::not_found(std::string(name)));
}

}  // namespace

Result<Bytes> FileSaveStore::read(std::string_view name, std::uint64_t max_bytes) const {
    return read_named(folder_, *calls_, listings_->depth > 0 ? listings_.get() : nullptr, name, max_bytes, nullptr);
}

Result<Bytes> FileSaveStore::read_head(std::string_view name, std::uint64_t max_bytes, const HeadLength& length) const {
    return read_named(folder_, *calls_, listings_->depth > 0 ? listings_.get() : nullptr, name, max_bytes, &length);
}

Status FileSaveStore::write(std::string_view name, ByteView bytes) const {
    const std::vector<std::string> parts = components(name);
    // A name without components would be the save folder itself, which is never a file.
    if (parts.empty()) return fail(EngineError::io("no file name"));
    for (const std::string& part : parts) {
        if (!nameable(part)) return fail(EngineError::io("no such file name: " + std::string(name)));
    }
    // Whatever this write changes, a listing kept from before it no longer shows.
    listings_->folders.clear();

    // The save folder and any missing folder above it, made outermost first, each durable in
    // its parent. Above the save folder links are followed: the host chose that path.
    Fd root = open_root(folder_);
    if (!root) {
        std::vector<std::filesystem::path> missing;
        std::error_code ec;
        for (std::filesystem::path p = folder_; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const std::filesystem::path parent_path = it->parent_path().empty() ? "." : it->parent_path();
            const Fd parent = open_root(parent_path);
            if (!parent) return fail(io_error(-errno, "cannot open " + parent_path.string()));
            const int made = calls_->make_folder(parent.get(), it->filename().string());
            if (made < 0 && made != -EEXIST) return fail(io_error(made, "cannot create " + it->string()));
            const int synced = calls_->sync_folder(parent.get());
            if (synced < 0) return fail(io_error(synced, "cannot sync " + parent_path.string()));
        }
        root = open_root(folder_);
        if (!root) return fail(io_error(-errno, "cannot open " + folder_.string()));
    }

    // The target: an existing file matched ignoring case is replaced under its own name; else a
    // new file under folders matched the same way, made when missing. No "sav" retry here.
    Lookup lookup(*calls_, nullptr);
    Resolved existing = lookup.walk(root.get(), parts, 0);
    if (existing.outcome == Outcome::Link) return fail(link_refused(name));
    Fd folder_fd;
    std::string file_name;
    std::string shown = folder_.string();
    if (existing.outcome == Outcome::Found) {
        folder_fd = std::move(existing.folder);
        file_name = std::move(existing.name);
    } else {
        Fd owned;
        int current = root.get();
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            std::string component = parts[i];
            if (auto found = lookup.find_entry(current, parts[i], true)) {
                if (found->kind == Kind::Link) return fail(link_refused(name));
                component = std::move(found->name);
            }
            shown += "/" + component;
            Fd next = open_folder(current, component);
            if (!next && errno == ENOENT) {
                const int made = calls_->make_folder(current, component);
                // The file being written is named too: a folder that fails is no use to the
                // reader without the save it stopped.
                if (made < 0 && made != -EEXIST) {
                    return fail(io_error(made, "cannot create " + shown + " for " + std::string(name)));
                }
                const int synced = calls_->sync_folder(current);
                if (synced < 0) return fail(io_error(synced, "cannot sync the folder of " + shown));
                next = open_folder(current, component);
            }
            if (!next) {
                if (errno == ELOOP) return fail(link_refused(name));
                return fail(io_error(-errno, "cannot open " + shown + " for " + std::string(name)));
            }
            owned = std::move(next);
            current = owned.get();
        }
        folder_fd = owned ? std::move(owned) : std::move(root);
        file_name = parts.back();
        if (kind_at(folder_fd.get(), file_name) == Kind::Link) return fail(link_refused(name));
    }
    shown += "/" + file_name;

    std::string temp_base = file_name;
    if (!utf8::is_valid(as_bytes(temp_base))) temp_base = "save";
    const std::string temp = "." + temp_base + ".tmp." + std::to_string(::getpid()) + "." +
                             std::to_string(g_temp_serial.fetch_add(1));
    const int fd = calls_->create_exclusive(folder_fd.get(), temp);
    if (fd < 0) return fail(io_error(fd, "cannot create a temporary file for " + shown));
    auto give_up = [&](int error, const std::string& what, bool open) -> Status {
        if (open) (void)calls_->close_file(fd);
        (void)calls_->remove_file(folder_fd.get(), temp);
        return fail(io_error(error, what));
    };
    if (const int w = calls_->write_all(fd, bytes.data(), bytes.size()); w < 0) return give_up(w, "cannot write " + shown, true);
    if (const int s = calls_->sync(fd); s < 0) return give_up(s, "cannot sync " + shown, true);
    if (const int c = calls_->close_file(fd); c < 0) return give_up(c, "cannot close " + shown, false);
    if (const int r = calls_->rename_file(folder_fd.get(), temp, file_name); r < 0) {
        return give_up(r, "cannot replace " + shown, false);
    }
    // Until the folder is synced the rename itself may not survive a power loss.
    if (const int s = calls_->sync_folder(folder_fd.get()); s < 0) {
        return fail(io_error(s, "cannot sync the folder of " + shown));
    }
    return {};
}

bool FileSaveStore::exists(std::string_view name) const {
    const std::vector<std::string> parts = components(name);
    if (parts.empty()) return false;
    const Fd root = open_root(folder_);
    if (!root) return false;
    Lookup lookup(*calls_, listings_->depth > 0 ? listings_.get() : nullptr);
    return lookup.resolve(root.get(), parts).outcome == Outcome::Found;
}

Status FileSaveStore::remove(std::string_view name) const {
    const std::vector<std::string> parts = components(name);
    if (parts.empty()) return {};
    const Fd root = open_root(folder_);
    if (!root) return {};
    listings_->folders.clear();
    Lookup lookup(*calls_, nullptr);
    Resolved r = lookup.resolve(root.get(), parts);
    if (r.outcome == Outcome::Link) return fail(link_refused(name));
    if (r.outcome != Outcome::Found) return {};
    const int removed = calls_->remove_file(r.folder.get(), r.name);
    if (removed < 0) return fail(io_error(removed, "cannot remove " + std::string(name)));
    return {};
}

bool FileSaveStore::name_taken(std::string_view name, std::string_view file_name) const {
    const std::vector<std::string> target = components(file_name);
    if (target.size() != 1 || target[0] != file_name) return false;
    const std::vector<std::string> parts = components(name);
    const Fd root = parts.empty() ? Fd() : open_root(folder_);
    if (!root) return false;
    Lookup lookup(*calls_, listings_->depth > 0 ? listings_.get() : nullptr);
    const Resolved r = lookup.resolve(root.get(), parts);
    if (r.outcome != Outcome::Found) return false;
    return lookup.find_entry(r.folder.get(), target[0], false).has_value();
}

Status FileSaveStore::rename(std::string_view name, std::string_view new_file_name) const {
    const std::vector<std::string> target = components(new_file_name);
    if (target.size() != 1 || target[0] != new_file_name || !nameable(target[0])) {
        return fail(EngineError::io("not a file name: " + std::string(new_file_name)));
    }
    const std::vector<std::string> parts = components(name);
    const Fd root = parts.empty() ? Fd() : open_root(folder_);
    if (!root) return fail(EngineError::not_found(std::string(name)));
    listings_->folders.clear();
    Lookup lookup(*calls_, nullptr);
    Resolved r = lookup.resolve(root.get(), parts);
    if (r.outcome == Outcome::Link) return fail(link_refused(name));
    if (r.outcome != Outcome::Found) return fail(EngineError::not_found(std::string(name)));
    if (kind_at(r.folder.get(), target[0]) != Kind::Missing) {
        return fail(EngineError::io("cannot rename " + std::string(name) + ": " + target[0] + " exists"));
    }
    if (const int moved = calls_->rename_file(r.folder.get(), r.name, target[0]); moved < 0) {
        return fail(io_error(moved, "cannot rename " + std::string(name)));
    }
    if (const int s = calls_->sync_folder(r.folder.get()); s < 0) {
        return fail(io_error(s, "cannot sync the folder of " + std::string(name)));
    }
    return {};
}

}  // namespace corvale
