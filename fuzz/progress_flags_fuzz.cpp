// "mita.dat" and "tsuka.dat": any contents load into bounded lists that save back to the same
// bytes they hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvale/fixtures/memory_storage.hpp"
#include "corvale/save/progression.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using corvale::ProgressFlags;
    const corvale::SavePathPrefix prefix{};
    // The first byte splits the input between the two files.
    const std::size_t split = size == 0 ? 0 : std::min<std::size_t>(data[0], size - 1);
    corvale::fixtures::MemoryStorage storage;
    if (size > 0) {
        storage.files["sav/mita.dat"] = corvale::Bytes(data + 1, data + 1 + split);
        storage.files["sav/tsuka.dat"] = corvale::Bytes(data + 1 + split, data + size);
    }
    ProgressFlags flags;
    ProgressFlags::set_used(flags, 5, 1);
    ProgressFlags::load(flags, storage, prefix);
    check(flags.seen.size() <= ProgressFlags::kFlagBytes / 4 && flags.used.size() <= ProgressFlags::kFlagBytes);
    check(flags.used.size() >= 6);
    ProgressFlags::set_seen(flags, split, 2, 3);
    check(ProgressFlags::seen_bit(flags, split, 2));
    check(ProgressFlags::save(flags, storage, prefix).has_value());
    ProgressFlags again;
    ProgressFlags::load(again, storage, prefix);
    check(again.seen == flags.seen && again.used == flags.used);
    return 0;
}
