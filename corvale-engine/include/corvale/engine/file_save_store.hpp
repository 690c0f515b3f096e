#pragma once

// The save storage over one folder on disk. Names are split at "\" and "/", with empty, "." and
// ".." components dropped, so nothing above the save folder can be reached; each component is
// matched against the disk ignoring ASCII letter case. A write is durable: the bytes go to a
// temporary file of its own beside the target, which is synced, renamed onto the target, and
// the folder synced, so a crash at any moment leaves the old file or the new one, never half.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvale/save/save_storage.hpp"

namespace corvale {

// The file-system calls of a write, one step each, so that a test can fail any of them. Each
// returns 0 (or a descriptor) on success and -errno on failure.
class SaveFileCalls {
public:
    virtual ~SaveFileCalls() = default;
    virtual int make_folder(const std::string& path);
    // Creates a new file, failing when it exists.
    virtual int create_exclusive(const std::string& path);
    virtual int write_all(int fd, const std::uint8_t* data, std::size_t size);
    virtual int sync(int fd);
    virtual int close_file(int fd);
    virtual int rename_file(const std::string& from, const std::string& to);
    virtual int sync_folder(const std::string& path);
    virtual int remove_file(const std::string& path);

    // The calls the store makes unless it is given others.
    static SaveFileCalls& system();
};

class FileSaveStore final : public SaveStorage {
public:
    explicit FileSaveStore(std::filesystem::path folder, SaveFileCalls& calls = SaveFileCalls::system())
        : folder_(std::move(folder)), calls_(&calls) {}

    Result<Bytes> read(std::string_view name) const override;
    Status write(std::string_view name, ByteView bytes) const override;
    bool exists(std::string_view name) const override;
    Status remove(std::string_view name) const override;

    const std::filesystem::path& folder() const { return folder_; }
    // The components of a name: split at "\" and "/", without empty, "." and "..".
    static std::vector<std::string> components(std::string_view name);
    // The regular file a name resolves to (letter case ignored; "sav/x" also finds "x" in the
    // save folder itself); none when there is none.
    std::optional<std::filesystem::path> resolve_existing(std::string_view name) const;
    // Where a write of the name goes; none for a name without components.
    std::optional<std::filesystem::path> write_target(std::string_view name) const;

private:
    std::filesystem::path folder_;
    SaveFileCalls* calls_;
};

}  // namespace corvale
