#include "corvale/engine/file_save_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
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
    std::optional<std::filesystem::path> path = resolve_existing(name);
    if (!path) {
        const std::vector<std::string> parts = components(name);
        std::filesystem::path fresh = folder_;
        for (const std::string& part : parts) fresh /= part;
        std::error_code ec;
        if (parts.empty() || !std::filesystem::exists(fresh, ec)) return fail(EngineError::not_found(std::string(name)));
        path = fresh;
    }
    if (!is_regular(*path)) return fail(EngineError::io("not a file: " + std::string(name)));
    std::ifstream in(*path, std::ios::binary);
    if (!in) return fail(EngineError::io_errno(errno));
    // One read of the size the file has now (a byte-by-byte read made listing a slot page slow),
    // then whatever may have been appended since.
    Bytes bytes;
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(*path, size_error);
    if (!size_error && size > 0 && size < (std::uintmax_t{1} << 31)) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (!in.bad() && !in.eof()) bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(EngineError::io("cannot read " + std::string(name)));
    return bytes;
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
