#pragma once

// libvorbisfile's callbacks over bytes in memory. The sound decoder and the music stream open
// their Ogg Vorbis files through them, and so does code that must drive libvorbisfile alone over
// the same bytes the same way (the audio benchmarks' reference sides).
// For code that uses libvorbisfile itself: the audio component keeps it a private dependency.

#include <vorbis/vorbisfile.h>

#include <cstddef>

#include "corvale/core/bytes.hpp"

namespace corvale::audio {

// The bytes must outlive every decoder opened over them: libvorbisfile keeps a pointer to this.
struct VorbisMemory {
    ByteView bytes;
    std::size_t pos = 0;
};

// The callbacks for ov_open_callbacks with a VorbisMemory as its data source. A seek outside the
// bytes fails; the decoder frees nothing through them.
ov_callbacks vorbis_memory_callbacks();

}  // namespace corvale::audio
