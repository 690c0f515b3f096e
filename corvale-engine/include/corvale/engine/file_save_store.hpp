#pragma once

// The save storage over one folder on disk. Names are split at "\" and "/", with empty, "." and
// ".." components dropped, so nothing above the save folder can be reached; each component is
// matched against the disk ignoring ASCII letter case. A write is durable: the bytes go to a
// temporary file of its own beside the target, which is synced, renamed onto the target, and
// the folder synced, so a crash at any moment leaves the old file or the new one, never half.
//
// The save folder itself is opened as the host gives it, symbolic links included (on a phone it
// often lies behind one). Everything below it is opened from the folder's descriptor without
// following links: a link there could lead a write or a read anywhere on the device, so it is
// refused ("symbolic link refused: ...") and never counts as an existing file.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvale/save/save_storage.hpp"

namespace corvale {

// The file-system calls of a write, one step each, so that a test can fail or count any of
// them. Names are single components relative to the folder descriptor given. Each returns 0 (or
// a descriptor) on success and -errno on failure.
class SaveFileCalls {
public:
    virtual ~SaveFileCalls() = default;
    virtual int make_folder(int folder, const std::string& name);
    // Creates a new file, failing when the name exists (a link included).
    virtual int create_exclusive(int folder, const std::string& name);
    virtual int write_all(int fd, const std::uint8_t* data, std::size_t size);
    virtual int sync(int fd);
    virtual int close_file(int fd);
    virtual int rename_file(int folder, const std::string& from, const std::string& to);
    virtual int sync_folder(int folder);
    virtual int remove_file(int folder, const std::string& name);
    // The names in a folder, in listing order, for the lookups that ignore letter case.
    virtual int list_folder(int folder, std::vector<std::string>& names);

    // The calls the store makes unless it is given others.
    static SaveFileCalls& system();
};

class FileSaveStore final : public SaveStorage {
public:
    explicit FileSaveStore(std::filesystem::path folder, SaveFileCalls& calls = SaveFileCalls::system());
    ~FileSaveStore() override;
    FileSaveStore(FileSaveStore&&) noexcept;
    FileSaveStore& operator=(FileSaveStore&&) noexcept;

    using SaveStorage::read;
    Result<Bytes> read(std::string_view name, std::uint64_t max_bytes) const override;
    // Reads no further than the head asked for.
    Result<Bytes> read_head(std::string_view name, std::uint64_t max_bytes, const HeadLength& length) const override;
    Status write(std::string_view name, ByteView bytes) const override;
    bool exists(std::string_view name) const override;
    Status remove(std::string_view name) const override;
    Status rename(std::string_view name, std::string_view new_file_name) const override;
    // Any entry counts, matched as lookups match (the exact name, else ignoring case).
    bool name_taken(std::string_view name, std::string_view file_name) const override;
    void hold_listings(bool hold) const override;

    const std::filesystem::path& folder() const { return folder_; }
    // The components of a name: split at "\" and "/", without empty, "." and "..".
    static std::vector<std::string> components(std::string_view name);

    struct Listings;

private:
    std::filesystem::path folder_;
    SaveFileCalls* calls_;
    // Folder listings kept while held (see `SaveStorage::hold_listings`).
    std::unique_ptr<Listings> listings_;
};

}  // namespace corvale
