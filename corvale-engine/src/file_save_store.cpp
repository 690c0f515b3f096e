#include "corvale/engine/file_save_store.hpp"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace corvale {

std::optional<std::filesystem::path> FileSaveStore::path_for(std::string_view name) const {
    std::filesystem::path path = folder_;
    bool any = false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            path /= std::string(part);
            any = true;
        }
        start = end + 1;
    }
    if (!any) return std::nullopt;
    return path;
}

Result<Bytes> FileSaveStore::read(std::string_view name) const {
    const auto path = path_for(name);
    std::error_code ec;
    if (!path || !std::filesystem::exists(*path, ec)) return fail(EngineError::not_found(std::string(name)));
    if (!std::filesystem::is_regular_file(*path, ec)) return fail(EngineError::io("not a file: " + std::string(name)));
    std::ifstream in(*path, std::ios::binary);
    if (!in) return fail(EngineError::io_errno(errno));
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(EngineError::io("cannot read " + std::string(name)));
    return bytes;
}

Status FileSaveStore::write(std::string_view name, ByteView bytes) const {
    const auto path = path_for(name);
    if (!path) return fail(EngineError::io("no file name"));
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) return fail(EngineError::io(ec.message()));
    std::string temp_name(1, '.');
    temp_name.append(path->filename().string());
    temp_name.append(".tmp.");
    temp_name.append(std::to_string(::getpid()));
    const std::filesystem::path temp = path->parent_path() / temp_name;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail(EngineError::io_errno(errno));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return fail(EngineError::io("cannot write " + temp.string()));
    }
    std::filesystem::rename(temp, *path, ec);
    if (ec) return fail(EngineError::io(ec.message()));
    return {};
}

bool FileSaveStore::exists(std::string_view name) const {
    const auto path = path_for(name);
    std::error_code ec;
    return path && std::filesystem::is_regular_file(*path, ec);
}

Status FileSaveStore::remove(std::string_view name) const {
    if (!exists(name)) return {};
    std::error_code ec;
    std::filesystem::remove(*path_for(name), ec);
    if (ec) return fail(EngineError::io(ec.message()));
    return {};
}

}  // namespace corvale
