#pragma once

// The file interface of all save data: names are relative to the save folder, "\" and "/" both
// separate folders. The engine owns the one implementation (over the save folder); the save
// formats only ever see this interface.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

class SaveStorage {
public:
    virtual ~SaveStorage() = default;
    // NotFound carrying the name as given when there is no such file; Io otherwise.
    virtual Result<Bytes> read(std::string_view name) const = 0;
    virtual Status write(std::string_view name, ByteView bytes) const = 0;
    virtual bool exists(std::string_view name) const = 0;
    // Succeeds when there is nothing to remove.
    virtual Status remove(std::string_view name) const = 0;
};

// Where the save files live inside the save folder: four path components and a value. The
// engine's are three empty components, then "sav", and 0.
struct SaveNaming {
    std::array<std::string, 4> parts{"", "", "", "sav"};
    std::int32_t value = 0;

    friend bool operator==(const SaveNaming&, const SaveNaming&) = default;
};

}  // namespace corvale
