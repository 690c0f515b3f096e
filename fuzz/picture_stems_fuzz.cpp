// Picture names as the system menu judges them missing without a search: a path whose stems no
// source may hold must be one that reading finds nowhere, and a missed path must leave a record
// exactly when it is said to. The reference is the plain search, reading the path on a file
// system with no listing scope. The input is a picture name; its candidate paths and the input
// itself as a path are checked, over game folders made once with a file in every source, some
// under names of odd forms (a file named as the extension alone, one of "." before it).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/fixtures/pack_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Two game folders with a file in every source: the second also holds files named as the
// extension alone and as "." before it, whose stems every path of those forms then may hold (so
// only the first shows a path of such a form whose file lies under the piece before).
const corvale::fixtures::TempDir& game(bool odd_names) {
    const auto make = [](bool odd) {
        corvale::fixtures::TempDir made;
        made.write_file("Sub/Deep/BTN.DWQ", "disk");
        made.write_file("Sp ace/ x .dwq", "white space in the name");
        made.write_file("mai/ui/Mb.dwq", "loose");
        made.write_file("png/bg/Field.png", "loose, another extension");
        made.write_file("patch/x/over.dwq", "overlay");
        made.write_file("patch/dwq/lay.dwq", "overlay picture");
        const corvale::fixtures::GpkPack ev = corvale::fixtures::gpk_pack({{"pk", corvale::Bytes{1}}, {"Ev01", corvale::Bytes{2}}});
        made.write_file("dwq/ev.gtb", ev.gtb);
        made.write_file("dwq/ev.gpk", ev.gpk);
        std::vector<corvale::fixtures::YubFileEntry> yubbed = {{"Yubbed.DWQ", corvale::Bytes{3}}};
        if (odd) {
            made.write_file("ends/.dwq", "the extension alone");
            made.write_file("dots/..dwq", "a dot and the extension");
            yubbed.push_back({".dwq", corvale::Bytes{4}});
        }
        made.write_file("iospack.yub", corvale::fixtures::yub_pack({{"dwq\\sys", yubbed}}));
        return made;
    };
    static const corvale::fixtures::TempDir plain = make(false);
    static const corvale::fixtures::TempDir odd = make(true);
    return odd_names ? odd : plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) return 0;
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths = corvale::core_modes::picture_candidates(name);
    paths.emplace_back(name);
    // The stems gathered for all the paths at once are those of each path, however many ends
    // decided them alone.
    {
        corvale::vfs::PictureStems gathered;
        std::vector<std::string> each;
        bool named = true;
        for (const std::string& path : paths) {
            if (!corvale::vfs::picture_stems_of(path, each)) {
                named = false;
                break;
            }
            check(gathered.add(path));
        }
        if (named) {
            std::vector<std::string> all = gathered.stems();
            std::sort(all.begin(), all.end());
            std::sort(each.begin(), each.end());
            each.erase(std::unique(each.begin(), each.end()), each.end());
            check(all == each);
        }
    }
    std::vector<std::string> stems;
    for (const bool odd : {false, true}) {
        auto scoped = corvale::Vfs::open(game(odd).path());
        auto plain = corvale::Vfs::open(game(odd).path());
        check(scoped.has_value() && plain.has_value());
        const corvale::vfs::ListingScope scope(*scoped);
        for (const std::string& path : paths) {
            stems.clear();
            if (!corvale::vfs::picture_stems_of(path, stems)) continue;
            const bool may_hold = std::any_of(stems.begin(), stems.end(), [&](const std::string& stem) {
                return scoped->may_hold_picture(stem);
            });
            const bool found = plain->read(path).has_value();
            check(may_hold || !found);
            check(may_hold || !plain->exists(path));
            if (found) continue;
            // The miss is recorded (or not) as the name's judgement says; a name reported
            // before is not queued again, so a fresh file system reads it.
            auto fresh = corvale::Vfs::open(game(odd).path());
            check(fresh.has_value());
            check(!fresh->read(path).has_value());
            check(fresh->take_missing().empty() != corvale::Vfs::recorded_if_missed(path));
        }
    }
    return 0;
}
