// Picture names too long to be found, as the screens and the gallery search for them: the search
// builds no path of such a name, yet must leave the same missing-name records as the plain search
// it replaced, which reads every candidate path in turn (kept here as the reference). The input
// is a filler byte, a split point, then the name's start and end; between them the filler runs
// past the Vfs's name limit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

const fs::path& game_root() {
    static const fs::path root = [] {
        char pattern[] = "/tmp/corvale-picture-names-fuzz-XXXXXX";
        check(mkdtemp(pattern) != nullptr);
        std::atexit([] { std::error_code ec; fs::remove_all(game_root(), ec); });
        return fs::path(pattern);
    }();
    return root;
}

// The plain search: every candidate path read in turn (a name this long is never located, so no
// path is skipped as leading to a file already tried).
std::vector<std::string> reference_records(const std::vector<std::string>& paths) {
    auto vfs = corvale::Vfs::open(game_root());
    check(vfs.has_value());
    for (const std::string& path : paths) check(!vfs->read(path).has_value());
    return vfs->take_missing();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 4096) return 0;
    const char filler = static_cast<char>(data[0]);
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t split = std::min<std::size_t>(data[1], rest.size());
    const std::string name = std::string(rest.substr(0, split)) +
                             std::string(corvale::vfs::kMaxNameBytes + 64, filler) + std::string(rest.substr(split));

    struct Search {
        std::function<std::optional<corvale::Picture>(const corvale::Vfs&, std::string_view)> load;
        std::function<std::vector<std::string>(std::string_view)> paths;
    };
    const Search searches[] = {
        {[](const corvale::Vfs& v, std::string_view n) { return corvale::core_modes::load_picture(v, n); },
         [](std::string_view n) { return corvale::core_modes::picture_candidates(n); }},
        {[](const corvale::Vfs& v, std::string_view n) { return corvale::gallery_modes::load_picture(v, n); },
         [](std::string_view n) { return corvale::gallery_modes::picture_paths(n); }},
    };
    for (const Search& s : searches) {
        auto vfs = corvale::Vfs::open(game_root());
        check(vfs.has_value());
        check(!s.load(*vfs, name).has_value());
        check(vfs->take_missing() == reference_records(s.paths(name)));
    }
    return 0;
}
