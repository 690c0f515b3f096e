// "spt\scene.dat": any bytes parse or fail with a format error, with bounded lists, the
// completion percents stay within 0..100, and the list reads as the plain reader below does (a
// vector of scenes per character, each with its vector of films): the flat arrays must not change
// what a file reads as, nor which error it gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "corvale/save/lists.hpp"
#include "corvale/save/sysfile.hpp"

namespace {

using namespace corvale;

// Stops the run at the first difference, whether or not asserts are compiled in.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// ---- the plain reader, kept as the reference ----

struct RefScene {
    std::vector<std::int32_t> films;
    std::int32_t id = 0;
};
using RefList = std::vector<std::vector<RefScene>>;

// A cursor over little-endian 32-bit values that can be read past the end, where each value is 0.
// position never exceeds the size, so the subtractions below can't wrap.
struct RefReader {
    ByteView bytes;
    std::size_t position = 0;
    // One allowance for the whole parse, shared by characters, scenes and films. If each list had
    // its own, nested counts would multiply the entries made past the end.
    std::size_t implied_left = SceneList::kImpliedElements;

    std::int32_t next() {
        // One to three leftover bytes are dropped, not read as a partial value.
        if (bytes.size() - position < 4) {
            position = bytes.size();
            return 0;
        }
        std::uint32_t v = 0;
        // The lowest byte comes first: 01 02 00 00 reads as 513.
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes[position + k]) << (8 * k);
        position += 4;
        return static_cast<std::int32_t>(v);
    }
    // Says whether a list may gain its element i. While a whole value is left the answer is yes at
    // no cost; past that, i must be below the limit and one unit of the allowance is spent.
    // Callers test their count first, so a list that is already full spends nothing.
    bool may_make(std::size_t i) {
        if ((bytes.size() - position) / 4 > 0) return true;
        if (i >= SceneList::kImpliedElements || implied_left == 0) return false;
        --implied_left;
        return true;
    }
};

// The list, or the error's text.
struct RefResult {
    RefList list;
    std::string error;
};

// Reads depth first, and the first negative count ends the parse with its error, dropping what was
// built. An 8-byte file with a count of 1 still makes one character if the allowance permits, with
// a scene count of 0 read past the end.
RefResult ref_parse(ByteView bytes) {
    if (bytes.size() < 8) return {{}, "file too small: " + std::to_string(bytes.size()) + " bytes"};
    RefReader in{bytes};
    // The first value is read only to step over it.
    in.next();
    const std::int32_t chara_count = in.next();
    // Each count is checked before its cast to size_t, which would turn -1 into a huge number.
    if (chara_count < 0) return {{}, "negative chara count: " + std::to_string(chara_count)};
    RefList list;
    for (std::size_t c = 0; c < static_cast<std::size_t>(chara_count) && in.may_make(c); ++c) {
        const std::int32_t scene_count = in.next();
        if (scene_count < 0) return {{}, "negative scene count: " + std::to_string(scene_count)};
        std::vector<RefScene> scenes;
        for (std::size_t s = 0; s < static_cast<std::size_t>(scene_count) && in.may_make(s); ++s) {
            RefScene scene;
            scene.id = in.next();
            // If the file ends after the id, this reads 0 and the scene is kept with no films.
            const std::int32_t film_count = in.next();
            if (film_count < 0) return {{}, "negative film count: " + std::to_string(film_count)};
            for (std::size_t f = 0; f < static_cast<std::size_t>(film_count) && in.may_make(f); ++f) {
                scene.films.push_back(in.next());
            }
            scenes.push_back(std::move(scene));
        }
        list.push_back(std::move(scenes));
    }
    return {std::move(list), {}};
}

// Index 70 is bit 6 of word 2. A word past the end of the list counts as clear.
bool ref_bit(const std::vector<std::int32_t>& words, std::uint64_t index) {
    const std::uint64_t word = index / 32;
    return word < words.size() && ((static_cast<std::uint32_t>(words[word]) >> (index % 32)) & 1u);
}

// A scene is complete when no positive film number in it lacks its flag, so one with no films is
// complete. Row 2, film 5 is bit 2 * 2048 + 4 = 4100, which is bit 4 of word 128.
bool ref_complete(const RefScene& scene, const SystemData& data) {
    if (scene.films.empty()) return true;
    // Takes the magnitude in 64 bits, so -3 gives row 3 and the lowest 32-bit id doesn't overflow.
    const std::uint64_t row = scene.id < 0 ? std::uint64_t{0} - static_cast<std::int64_t>(scene.id)
                                           : static_cast<std::uint64_t>(scene.id);
    for (std::int32_t f : scene.films) {
        if (f <= 0) continue;
        // Tested inside the loop, so a scene with too high a row is still complete if it has no
        // positive film.
        if (row >= 64) return false;
        const std::uint64_t column = static_cast<std::uint64_t>(f) - 1;
        // Without the column limit, a large film number would read a bit of the next row.
        if (column >= 2048 || !ref_bit(data.film_flag, row * 2048 + column)) return false;
    }
    return true;
}

// Rounds down, except that some progress never shows as 0: 1 of 300 gives 1, and 299 of 300 gives
// 99. A total of 0 divides by 1 and gives 0.
std::uint32_t ref_percent(std::uint64_t complete, std::uint64_t total) {
    const std::uint64_t p = std::min<std::uint64_t>(complete * 100 / std::max<std::uint64_t>(total, 1), 100);
    if (complete > 0 && p == 0) return 1;
    return static_cast<std::uint32_t>(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    auto parsed = SceneList::parse(bytes);
    const RefResult ref = ref_parse(bytes);
    if (!parsed) {
        check(parsed.error().format_kind() == "scene.dat");
        // The text includes the offending number, so both readers must stop at the same count.
        check(parsed.error().text() == ref.error);
        return 0;
    }
    check(ref.error.empty());
    // All the lists together hold no more entries than the values the file has plus the ones
    // made past its end, however the counts nest.
    const std::size_t bound = SceneList::kImpliedElements + size / 4;
    // Each character, scene and film entry takes at least one value from the file or one unit of
    // the allowance, which is why their sum is bounded.
    std::size_t entries = parsed->characters.size();
    for (const auto& scenes : parsed->characters) {
        entries += scenes.size();
        for (const auto& scene : scenes) entries += scene.films.size();
    }
    check(entries <= bound);

    const SceneList::Characters& list = parsed->characters;
    check(list.size() == ref.list.size());
    // Counts scenes across all characters, so at the start of each character it is the index that
    // character's first scene must have. A character with no scenes shares it with the next.
    std::size_t flat = 0;
    for (std::size_t c = 0; c < list.size(); ++c) {
        const SceneList::Character chara = list[c];
        check(chara.size() == ref.list[c].size());
        check(chara.first() == flat);
        for (std::size_t s = 0; s < chara.size(); ++s, ++flat) {
            const SceneList::Scene scene = chara[s];
            check(scene.id == ref.list[c][s].id);
            check(scene.films == ref.list[c][s].films);
        }
    }
    check(list.scene_count() == flat);

    // Built once and kept between runs. Every third word is all ones, so in row 0 films 1 to 32
    // are flagged and 33 to 96 are not, which allows both complete and incomplete scenes.
    static SystemData flags = [] {
        SystemData d = SystemData::new_default();
        for (std::size_t i = 0; i < d.film_flag.size(); i += 3) d.film_flag[i] = -1;
        return d;
    }();
    std::uint64_t complete = 0, total = 0;
    for (std::size_t c = 0; c < ref.list.size(); ++c) {
        std::uint64_t chara_complete = 0;
        for (const RefScene& scene : ref.list[c]) chara_complete += ref_complete(scene, flags) ? 1 : 0;
        complete += chara_complete;
        total += ref.list[c].size();
        // The per-character calls are compared for the first 64 characters, while the totals above
        // take in all of them.
        if (c < 64) {
            const std::uint32_t percent = SceneList::chara_percent(*parsed, flags, c);
            check(percent <= 100);
            check(percent == ref_percent(chara_complete, ref.list[c].size()));
            check(SceneList::complete_scenes(*parsed, flags, c) == chara_complete);
        }
    }
    // The total is worked out from summed scenes, not averaged percents: 1 of 1 and 0 of 3 give
    // 25, not 50.
    check(progression::total_scene_percent(*parsed, flags) == ref_percent(complete, total));
    check(progression::total_scene_percent(*parsed, flags) <= 100);
    return 0;
}
