// Save files from the host or a damaged disk: the chunk walk, the system file, the slot's full
// and short reads (the short one also from the head a listing reads), and a write of whatever
// was read reading back.
#include <cstddef>
#include <cstdint>

#include "corvale/save/chunk.hpp"
#include "corvale/save/slot.hpp"
#include "corvale/save/sysfile.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvale::ByteView bytes(data, size);
    const auto chunks = corvale::chunk::read_all(bytes);
    if (chunks) {
        std::size_t total = 0;
        for (const corvale::Chunk& c : *chunks) {
            check(c.size >= 32 && c.payload.size() == static_cast<std::size_t>(c.size) - 32);
            total += static_cast<std::size_t>(c.size);
            (void)corvale::chunk::name_text(c.name);
        }
        check(total == size);
    }
    // The system file reads only the chunks its count names, so bytes after them may be anything.
    if (auto system = corvale::SystemData::read(bytes)) {
        const auto again = corvale::SystemData::read(corvale::SystemData::write(*system));
        check(again.has_value() && again->system_vars == system->system_vars);
        (void)system->summary_counts();
    }
    if (auto save = corvale::GameSave::read(bytes)) {
        check(chunks.has_value());
        const auto again = corvale::GameSave::read(corvale::GameSave::write(*save));
        check(again.has_value() && again->extensions == save->extensions);
    }
    // A listing reads only a slot's head; its short read must be the short read of the whole.
    const auto whole = corvale::GameSave::read_header(bytes);
    const auto head =
        corvale::GameSave::read_header(bytes.first(corvale::head_length(bytes, corvale::GameSave::header_length)));
    check(whole.has_value() == head.has_value());
    if (whole) {
        check(head->identifier == whole->identifier && head->info == whole->info && head->status == whole->status &&
              head->thumbnail == whole->thumbnail);
    } else {
        check(head.error().display() == whole.error().display());
    }
    return 0;
}
