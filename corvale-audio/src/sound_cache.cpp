#include "corvale/audio/sound_cache.hpp"

#include <algorithm>

#include "corvale/archive/vfs.hpp"

namespace corvale {

Result<std::shared_ptr<const DecodedSound>> SoundCache::load(const Vfs& vfs, std::string_view sub_folder,
                                                             std::string_view name, std::string* found,
                                                             const vaw::SoundLimits& limits) {
    const std::array<std::string, 2> candidates = vaw::sound_candidates(sub_folder, name);
    if (found) found->clear();
    for (const std::string& path : candidates) {
        if (!vfs.exists(path)) continue;
        // The same file under other limits may decode otherwise: the limits are part of the key.
        std::string key;
        if (const auto version = vfs.version(path)) {
            key = *version + '\n' + std::to_string(limits.file_bytes) + ',' + std::to_string(limits.samples);
            if (const auto kept = sounds_.find(key); kept != sounds_.end()) {
                if (auto sound = kept->second.lock()) {
                    if (found) *found = path;
                    return sound;
                }
            }
            const auto failed = std::find_if(failures_.begin(), failures_.end(), [&](const auto& f) { return f.first == key; });
            if (failed != failures_.end()) {
                if (found) *found = path;
                return fail(EngineError(failed->second));
            }
        }
        const auto remember_failure = [&](const EngineError& error) {
            if (key.empty()) return;
            if (failures_.size() == kKeptFailures) failures_.pop_front();
            failures_.emplace_back(key, error);
        };
        auto bytes = vfs.read(path, limits.file_bytes);
        if (found) *found = path;
        // As load_sound: a file the limits refuse is this lookup's answer, as a damaged one is;
        // one that cannot be read leaves the lookup to the next path.
        if (!bytes && !vaw::over_limits(bytes.error())) continue;
        if (!bytes) {
            remember_failure(bytes.error());
            return fail(std::move(bytes.error()));
        }
        ++decodes_;
        auto sound = vaw::decode_sound(*bytes, limits.samples);
        if (!sound) {
            remember_failure(sound.error());
            return fail(std::move(sound.error()));
        }
        auto shared = std::make_shared<const DecodedSound>(std::move(*sound));
        if (!key.empty()) {
            std::erase_if(sounds_, [](const auto& entry) { return entry.second.expired(); });
            sounds_[key] = shared;
        }
        return shared;
    }
    if (found) found->clear();
    return fail(EngineError::not_found(candidates[0] + " | " + candidates[1]));
}

}  // namespace corvale
