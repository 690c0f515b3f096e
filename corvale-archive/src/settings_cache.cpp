#include "corvale/archive/settings_cache.hpp"

#include <algorithm>

#include "corvale/archive/vfs.hpp"
#include "corvale/core/ascii.hpp"

namespace corvale {

SettingsCache::SettingsCache(std::vector<std::string> kept_names) : kept_names_(std::move(kept_names)) {}

Result<std::shared_ptr<const KeyValueList>> SettingsCache::read(const Vfs& vfs, std::string_view name,
                                                                bool inverted) {
    return read(vfs, name, inverted, false);
}

Result<std::shared_ptr<const KeyValueList>> SettingsCache::read_last(const Vfs& vfs, std::string_view name,
                                                                     bool inverted) {
    return read(vfs, name, inverted, true);
}

Result<std::shared_ptr<const KeyValueList>> SettingsCache::read(const Vfs& vfs, std::string_view name,
                                                                bool inverted, bool last) {
    std::optional<std::string> version;
    if (kept_ || (!last && !kept_names_.empty())) version = vfs.version(name);
    if (kept_ && version && *version == kept_version_ && inverted == kept_inverted_) {
        // The last reader takes it: the list then lives only as long as that reader needs it.
        if (last) return std::move(kept_);
        return kept_;
    }

    auto bytes = vfs.read(name, kMaxListFileBytes);
    if (!bytes) return tl::unexpected(std::move(bytes).error());
    ++parses_;
    auto list = std::make_shared<const KeyValueList>(KeyValueList::parse(std::move(*bytes), inverted));
    const bool wanted = !last && std::any_of(kept_names_.begin(), kept_names_.end(), [&](const std::string& kept) {
        return ascii::iequals(kept, name);
    });
    // The version is taken before the read: a file written between the two is never handed out
    // for the newer one, it only misses next time.
    if (!kept_ && wanted && version) {
        kept_version_ = std::move(*version);
        kept_inverted_ = inverted;
        kept_ = list;
    }
    return list;
}

}  // namespace corvale
