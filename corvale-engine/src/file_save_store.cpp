#include "corvale/engine/file_save_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "corvale/core/ascii.hpp"
#include "corvale/core/utf8.hpp"

namespace corvale {

namespace {

int result_of(int rc) { return rc < 0 ? -errno : rc; }

bool equal_ignoring_case(std::string_view a, std::string_view b) { return ascii::iequals(a, b); }

// The entry of `folder` matching `component`: the exact name when it exists, else the first
// listed entry equal ignoring ASCII case (entries that are not UTF-8 never match).
std::optional<std::filesystem::path> find_entry(const std::filesystem::path& folder, const std::string& component,
                                                bool folders_only) {
    std::error_code ec;
    const std::filesystem::path exact = folder / component;
    const auto status = std::filesystem::status(exact, ec);
    if (!ec && std::filesystem::exists(status) && (!folders_only || std::filesystem::is_directory(status))) {
        return exact;
    }
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        const std::string name = it->path().filename().string();
        if (!utf8::is_valid(as_bytes(name)) || !equal_ignoring_case(name, component)) continue;
        if (folders_only) {
            std::error_code type_ec;
            if (!it->is_directory(type_ec)) continue;
        }
        return it->path();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> walk(const std::filesystem::path& start, const std::vector<std::string>& parts,
                                          std::size_t first) {
    std::filesystem::path current = start;
    for (std::size_t i = first; i < parts.size(); ++i) {
        auto next = find_entry(current, parts[i], false);
        if (!next) return std::nullopt;
        current = std::move(*next);
    }
    return current;
}

bool is_regular(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

EngineError io_error(int negative_errno, const std::string& what) {
    return EngineError::io(what + ": " + std::strerror(-negative_errno));
}

std::atomic<std::uint64_t> g_temp_serial{0};

// Opens `path` and, when it is a regular file, reads it whole into `bytes` (left empty on a read
// error) and returns true; false, with errno set, when it cannot be opened or is no regular file.
// The size the file has when opened is read in one go, then whatever was appended since.
// O_NONBLOCK keeps a pipe under the save folder from stalling the open.
bool read_regular(const std::filesystem::path& path, std::optional<Bytes>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    Bytes out;
    if (info.st_size > 0 && info.st_size < (off_t{1} << 31)) out.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    bool failed = false;
    while (filled < out.size()) {
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    if (!failed) {
        std::uint8_t chunk[8192];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    if (!failed) bytes = std::move(out);
    return true;
}

}  // namespace

int SaveFileCalls::make_folder(const std::string& path) { return result_of(::mkdir(path.c_str(), 0777)); }

int SaveFileCalls::create_exclusive(const std::string& path) {
    return result_of(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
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

int SaveFileCalls::rename_file(const std::string& from, const std::string& to) {
    return result_of(::rename(from.c_str(), to.c_str()));
}

int SaveFileCalls::sync_folder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int synced = result_of(::fsync(fd));
    ::close(fd);
    return synced;
}

int SaveFileCalls::remove_file(const std::string& path) { return result_of(::unlink(path.c_str())); }

SaveFileCalls& SaveFileCalls::system() {
    static SaveFileCalls calls;
    return calls;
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

std::optional<std::filesystem::path> FileSaveStore::resolve_existing(std::string_view name) const {
    const std::vector<std::string> parts = components(name);
    if (parts.empty()) return std::nullopt;
    if (auto path = walk(folder_, parts, 0); path && is_regular(*path)) return path;
    if (parts.size() >= 2 && equal_ignoring_case(parts[0], "sav")) {
        if (auto path = walk(folder_, parts, 1); path && is_regular(*path)) return path;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> FileSaveStore::write_target(std::string_view name) const {
    const std::vector<std::string> parts = components(name);
    if (parts.empty()) return std::nullopt;
    if (auto path = walk(folder_, parts, 0); path && is_regular(*path)) return path;
    std::filesystem::path current = folder_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (auto found = find_entry(current, parts[i], true)) {
            current = std::move(*found);
        } else {
            current /= parts[i];
        }
    }
    return current / parts.back();
}

Result<Bytes> FileSaveStore::read(std::string_view name) const {
    const std::vector<std::string> parts = components(name);
    if (parts.empty()) return fail(EngineError::not_found(std::string(name)));
    std::filesystem::path exact = folder_;
    for (const std::string& part : parts) exact /= part;
    // A name spelled as on disk is opened straight away; only when that is not a regular file are
    // the folders walked ignoring case, which lists each folder on the way (a slot page would
    // otherwise list the save folder once per slot). The walk would find this same file, since
    // an exact component always wins over one differing in case.
    if (std::optional<Bytes> bytes; read_regular(exact, bytes)) {
        if (!bytes) return fail(EngineError::io("cannot read " + std::string(name)));
        return std::move(*bytes);
    }
    std::optional<std::filesystem::path> path = resolve_existing(name);
    if (!path) {
        std::error_code ec;
        if (!std::filesystem::exists(exact, ec)) return fail(EngineError::not_found(std::string(name)));
        path = std::move(exact);
    }
    if (!is_regular(*path)) return fail(EngineError::io("not a file: " + std::string(name)));
    std::optional<Bytes> bytes;
    if (!read_regular(*path, bytes)) return fail(EngineError::io_errno(errno));
    if (!bytes) return fail(EngineError::io("cannot read " + std::string(name)));
    return std::move(*bytes);
}

Status FileSaveStore::write(std::string_view name, ByteView bytes) const {
    const auto target = write_target(name);
    // A name without components would be the save folder itself, which is never a file.
    if (!target) return fail(EngineError::io("no file name"));
    const std::filesystem::path folder = target->parent_path();

    // The missing folders, outermost first; each new one is made durable in its parent.
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const int made = calls_->make_folder(it->string());
        if (made < 0 && made != -EEXIST) return fail(io_error(made, "cannot create " + it->string()));
        const int synced = calls_->sync_folder(it->parent_path().string());
        if (synced < 0) return fail(io_error(synced, "cannot sync " + it->parent_path().string()));
    }

    std::string file_name = target->filename().string();
    if (file_name.empty() || !utf8::is_valid(as_bytes(file_name))) file_name = "save";
    const std::string temp = (folder / ("." + file_name + ".tmp." + std::to_string(::getpid()) + "." +
                                        std::to_string(g_temp_serial.fetch_add(1))))
                                 .string();
    const int fd = calls_->create_exclusive(temp);
    if (fd < 0) return fail(io_error(fd, "cannot create " + temp));
    auto give_up = [&](int error, const std::string& what, bool open) -> Status {
        if (open) (void)calls_->close_file(fd);
        (void)calls_->remove_file(temp);
        return fail(io_error(error, what));
    };
    if (const int w = calls_->write_all(fd, bytes.data(), bytes.size()); w < 0) return give_up(w, "cannot write " + temp, true);
    if (const int s = calls_->sync(fd); s < 0) return give_up(s, "cannot sync " + temp, true);
    if (const int c = calls_->close_file(fd); c < 0) return give_up(c, "cannot close " + temp, false);
    if (const int r = calls_->rename_file(temp, target->string()); r < 0) {
        return give_up(r, "cannot replace " + target->string(), false);
    }
    // Until the folder is synced the rename itself may not survive a power loss.
    if (const int s = calls_->sync_folder(folder.string()); s < 0) {
        return fail(io_error(s, "cannot sync " + folder.string()));
    }
    return {};
}

bool FileSaveStore::exists(std::string_view name) const { return resolve_existing(name).has_value(); }

Status FileSaveStore::remove(std::string_view name) const {
    const auto path = resolve_existing(name);
    if (!path) return {};
    const int removed = calls_->remove_file(path->string());
    if (removed < 0) return fail(io_error(removed, "cannot remove " + path->string()));
    return {};
}

}  // namespace corvale
