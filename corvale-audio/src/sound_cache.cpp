#include "corvale/audio/sound_cache.hpp"

#include <algorithm>

#include "corvale/archive/vfs.hpp"

namespace corvale {

std::shared_ptr<const DecodedSound> SoundCache::kept(const std::string& key) const {
    const auto found = sounds_.find(key);
    return found == sounds_.end() ? nullptr : found->second.lock();
}

const EngineError* SoundCache::failed(const std::string& key) const {
    const auto found = std::find_if(failures_.begin(), failures_.end(), [&](const auto& f) { return f.first == key; });
    return found == failures_.end() ? nullptr : &found->second;
}

void SoundCache::keep(const std::string& key, const std::shared_ptr<const DecodedSound>& sound) {
    if (key.empty()) return;
    std::erase_if(sounds_, [](const auto& entry) { return entry.second.expired(); });
    sounds_[key] = sound;
}

void SoundCache::keep_failure(const std::string& key, const EngineError& error) {
    if (key.empty()) return;
    if (failures_.size() == kKeptFailures) failures_.pop_front();
    failures_.emplace_back(key, error);
}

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
            if (auto sound = kept(key)) {
                if (found) *found = path;
                return sound;
            }
            if (const EngineError* error = failed(key)) {
                if (found) *found = path;
                return fail(EngineError(*error));
            }
        }
        auto bytes = vfs.read(path, limits.file_bytes);
        if (found) *found = path;
        // As load_sound: a file the limits refuse is this lookup's answer, as a damaged one is;
        // one that cannot be read leaves the lookup to the next path.
        if (!bytes && !vaw::over_limits(bytes.error())) continue;
        if (!bytes) {
            keep_failure(key, bytes.error());
            return fail(std::move(bytes.error()));
        }
        ++decodes_;
        auto sound = vaw::decode_sound(*bytes, limits.samples);
        if (!sound) {
            keep_failure(key, sound.error());
            return fail(std::move(sound.error()));
        }
        auto shared = std::make_shared<const DecodedSound>(std::move(*sound));
        keep(key, shared);
        return shared;
    }
    if (found) found->clear();
    return fail(EngineError::not_found(candidates[0] + " | " + candidates[1]));
}

Result<std::shared_ptr<const DecodedSound>> SoundCache::load_voice(const Vfs& vfs, std::string_view name,
                                                                   std::string_view directory, std::string* found) {
    // The key names the source load_voice takes first: the loose file when there is one, else
    // the voice pack of the name's tag. Voice keys start with a line of their own, so they never
    // meet a sound effect's. A name the lookup cannot find, or too short for a tag, has no key.
    std::string key;
    std::string source;
    if (name.size() >= 2 && name.size() <= vfs::kMaxNameBytes) {
        const std::string tag(name.substr(0, 2));
        const std::string dir(directory);
        const std::string loose = dir + "/" + tag + "/" + std::string(name) + ".vaw";
        if (vfs.exists(loose)) {
            if (const auto version = vfs.version(loose)) {
                key = "voice\n" + *version;
                source = loose;
            }
        } else {
            const std::string vpk_path = dir + "/" + tag + ".vpk";
            const auto table = vfs.version(dir + "/" + tag + ".vtb");
            const auto data = table ? vfs.version(vpk_path) : std::nullopt;
            if (data) {
                key = "voice\n" + *table + '\n' + *data + '\n' + std::string(name);
                source = vpk_path + ":" + std::string(name);
            }
        }
    }
    if (found) found->clear();
    if (!key.empty()) {
        if (auto sound = kept(key)) {
            if (found) *found = source;
            return sound;
        }
        if (const EngineError* error = failed(key)) {
            if (found) *found = source;
            return fail(EngineError(*error));
        }
    }
    std::string read;
    auto sound = vaw::load_voice(vfs, name, directory, &read);
    if (!read.empty()) ++decodes_;
    // Only what came from the keyed source is kept under its key: a loose file that could not be
    // read leaves the lookup to the pack.
    const bool keyed = !key.empty() && read == source;
    if (found) *found = read;
    if (!sound) {
        if (keyed) keep_failure(key, sound.error());
        return fail(std::move(sound.error()));
    }
    auto shared = std::make_shared<const DecodedSound>(std::move(*sound));
    if (keyed) keep(key, shared);
    return shared;
}

}  // namespace corvale
