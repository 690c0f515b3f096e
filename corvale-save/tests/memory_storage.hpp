#pragma once

#include <map>
#include <string>

#include "corvale/save/save_storage.hpp"

namespace corvale {

// Save storage in a map, for tests of the formats; a name set in `failing` refuses writes.
class MemoryStorage final : public SaveStorage {
public:
    mutable std::map<std::string, Bytes> files;
    std::string failing;

    Result<Bytes> read(std::string_view name) const override {
        auto it = files.find(std::string(name));
        if (it == files.end()) return fail(EngineError::not_found(std::string(name)));
        return it->second;
    }
    Status write(std::string_view name, ByteView bytes) const override {
        if (name == failing) return fail(EngineError::io("disk full"));
        files[std::string(name)] = Bytes(bytes.begin(), bytes.end());
        return {};
    }
    bool exists(std::string_view name) const override { return files.count(std::string(name)) != 0; }
    Status remove(std::string_view name) const override {
        files.erase(std::string(name));
        return {};
    }
};

}  // namespace corvale
