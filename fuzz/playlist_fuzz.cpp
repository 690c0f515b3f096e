// Playlist texts: every call returns within its bracket budget and names stay within bounds.
#include <cstddef>
#include <cstdint>

#include "corvale/audio/music.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    corvale::Playlist playlist;
    playlist.set_text(corvale::Bytes(data, data + size));
    for (int i = 0; i < 256; ++i) {
        const auto token = playlist.next_token();
        if (!token) {
            playlist.restart();
            if (!playlist.next_token()) break;
            continue;
        }
        // A name of 255 bytes can grow when invalid UTF-8 is replaced (3 bytes per byte).
        check(!token->empty() && token->size() <= 3 * corvale::Playlist::kMaxName);
    }
    return 0;
}
