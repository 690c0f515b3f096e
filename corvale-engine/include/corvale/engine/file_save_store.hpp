#pragma once

#include <filesystem>
#include <optional>

#include "corvale/save/save_storage.hpp"

namespace corvale {

// The save storage over one folder. Names are split at "\" and "/", with empty, "." and ".."
// components dropped, so nothing above the save folder can be reached. A write goes to a
// temporary file beside the target and is renamed onto it.
class FileSaveStore final : public SaveStorage {
public:
    explicit FileSaveStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    Result<Bytes> read(std::string_view name) const override;
    Status write(std::string_view name, ByteView bytes) const override;
    bool exists(std::string_view name) const override;
    Status remove(std::string_view name) const override;

    const std::filesystem::path& folder() const { return folder_; }
    // The path a name denotes inside the folder; none for a name without components.
    std::optional<std::filesystem::path> path_for(std::string_view name) const;

private:
    std::filesystem::path folder_;
};

}  // namespace corvale
