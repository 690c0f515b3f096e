#include "corvale/audio/mixer.hpp"

#include <algorithm>

namespace corvale {

namespace vaw {

Result<DecodedSound> load_sound(std::string_view folder, std::string_view name, const Vfs& vfs) {
    const std::string infix = folder.empty() ? std::string() : std::string(folder) + "\\";
    const std::string candidates[2] = {"vaw\\" + infix + std::string(name) + ".vaw",
                                       "wav\\" + infix + std::string(name) + ".wav"};
    for (const std::string& path : candidates) {
        if (!vfs.exists(path)) continue;
        auto bytes = vfs.read(path);
        if (!bytes) return fail(std::move(bytes.error()));
        DecodedSound sound;
        sound.path = path;
        sound.source = std::move(*bytes);
        return sound;
    }
    return fail(EngineError::not_found(candidates[0]));
}

}  // namespace vaw

void SystemSounds::set(std::size_t number, DecodedSound sound) {
    if (number >= kCount) return;
    sounds_[number] = std::make_shared<const DecodedSound>(std::move(sound));
}

bool SystemSounds::has(std::size_t number) const { return sounds_.count(number) != 0; }

Status SystemSounds::play_number(std::uint32_t number, std::int32_t) {
    if (!has(number)) return fail(EngineError::audio("no system sound " + std::to_string(number)));
    if (plays_ != UINT32_MAX) ++plays_;
    return {};
}

void MusicSystem::stop(std::int32_t fade) {
    (void)fade;
    players[active].playing = false;
    players[active].paused = false;
}

void MusicSystem::switch_out(std::int32_t fade) {
    stop(fade);
    active = 1 - active;
}

Status MusicSystem::play(const Vfs& vfs, std::string_view name, std::int32_t, std::int32_t, std::int32_t) {
    const std::string playlist = "wgq/" + std::string(name) + ".mml";
    const std::string track = "wgq/" + std::string(name) + ".wgq";
    if (!vfs.exists(playlist) && !vfs.exists(track)) return fail(EngineError::not_found(track));
    players[active] = MusicPlayer{true, false, std::string(name)};
    return {};
}

Mixer::Mixer(std::int32_t rate) : output_rate(rate) {}

void Mixer::tick(std::uint32_t) {}

void Mixer::render(std::uint64_t frames, AudioSink& sink, const Vfs*) {
    scratch_.assign(static_cast<std::size_t>(frames) * 2, 0);
    sink.write_samples(scratch_);
}

}  // namespace corvale
