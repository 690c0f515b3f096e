#pragma once

// The file interface of all save data: names are relative to the save folder, "\" and "/" both
// separate folders. The engine owns the one implementation (over the save folder); the save
// formats only ever see this interface.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

// The largest save file read for a caller that states no limit of its own kind. The save
// readers state tighter ones beside their formats; a save card or a downloaded folder may hold
// a file of any size, and a read must never try to hold gigabytes.
inline constexpr std::uint64_t kMaxSaveFileBytes = std::uint64_t{64} << 20;

// How many bytes from a file's start a reader of its head needs in all, given the bytes it holds
// so far (always the file's first ones). It is asked again after every read, until it answers
// no more than is held (the head is then cut to its answer) or the file ends.
using HeadLength = std::function<std::uint64_t(ByteView held)>;

// The length of the head that a read by `length` gives of the file `whole`.
std::size_t head_length(ByteView whole, const HeadLength& length);

class SaveStorage {
public:
    virtual ~SaveStorage() = default;
    // NotFound carrying the name as given when there is no such file; Io otherwise, and Io
    // ("file too large: ...") without reading it when the file holds more than `max_bytes`.
    virtual Result<Bytes> read(std::string_view name, std::uint64_t max_bytes) const = 0;
    Result<Bytes> read(std::string_view name) const { return read(name, kMaxSaveFileBytes); }
    // The file's first bytes, as many as `length` asks for (all of a shorter file), for a caller
    // that needs only the head of files that may be large. Refuses what `read` refuses, a file
    // over `max_bytes` included, with the same errors. This one reads the whole file and cuts it;
    // a storage that can stop reading early should.
    virtual Result<Bytes> read_head(std::string_view name, std::uint64_t max_bytes, const HeadLength& length) const;
    virtual Status write(std::string_view name, ByteView bytes) const = 0;
    virtual bool exists(std::string_view name) const = 0;
    // Succeeds when there is nothing to remove.
    virtual Status remove(std::string_view name) const = 0;
    // Gives the existing file `name` the file name `new_file_name` (one component, no folders)
    // in the folder where it lies, without reading it. Fails when that name is taken.
    virtual Status rename(std::string_view name, std::string_view new_file_name) const = 0;
    // Whether the folder where the existing file `name` lies holds an entry `file_name` (one
    // component) of any kind, a folder, a link (dangling too) or a pipe as well as a file: a name
    // `rename` refuses. A storage of files only answers with `exists` of that path.
    virtual bool name_taken(std::string_view name, std::string_view file_name) const;

    // Between `hold_listings(true)` and `hold_listings(false)` the storage may keep the folder
    // listings its lookups make, for an operation that looks up many names in one folder (a page
    // of slots, most of them missing); its own writes still drop them. Nests.
    virtual void hold_listings(bool) const {}
};

// Holds a storage's folder listings for one operation (see `SaveStorage::hold_listings`).
class SaveListingScope {
public:
    explicit SaveListingScope(const SaveStorage& storage) : storage_(storage) { storage_.hold_listings(true); }
    ~SaveListingScope() { storage_.hold_listings(false); }
    SaveListingScope(const SaveListingScope&) = delete;
    SaveListingScope& operator=(const SaveListingScope&) = delete;

private:
    const SaveStorage& storage_;
};

// Where the save files live inside the save folder: four path components and a value. The
// engine's are three empty components, then "sav", and 0.
struct SaveNaming {
    std::array<std::string, 4> parts{"", "", "", "sav"};
    std::int32_t value = 0;

    friend bool operator==(const SaveNaming&, const SaveNaming&) = default;
};

}  // namespace corvale
