// "spt\scene.dat": any bytes parse or fail with a format error, with bounded lists, and the
// completion percents stay within 0..100.
#include <cstddef>
#include <cstdint>

#include "corvale/save/lists.hpp"
#include "corvale/save/sysfile.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = corvale::SceneList::parse(corvale::ByteView(data, size));
    if (!parsed) return 0;
    // All the lists together hold no more entries than the values the file has plus the ones
    // made past its end, however the counts nest.
    const std::size_t bound = corvale::SceneList::kImpliedElements + size / 4;
    std::size_t entries = parsed->characters.size();
    for (const auto& scenes : parsed->characters) {
        entries += scenes.size();
        for (const auto& scene : scenes) entries += scene.films.size();
    }
    check(entries <= bound);
    static corvale::SystemData flags = [] {
        corvale::SystemData d = corvale::SystemData::new_default();
        for (std::size_t i = 0; i < d.film_flag.size(); i += 3) d.film_flag[i] = -1;
        return d;
    }();
    for (std::size_t c = 0; c < parsed->characters.size() && c < 64; ++c) {
        check(corvale::SceneList::chara_percent(*parsed, flags, c) <= 100);
    }
    check(corvale::progression::total_scene_percent(*parsed, flags) <= 100);
    return 0;
}
