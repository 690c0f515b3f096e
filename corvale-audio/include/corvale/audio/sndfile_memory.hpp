#pragma once

// libsndfile's virtual I/O over bytes in memory. The WAV decoder opens its files through it, and
// so does code that must drive libsndfile alone over the same bytes the same way (the decode
// benchmark's reference side), so that the two differ only in what they do with the samples.
// For code that uses libsndfile itself: the audio component keeps it a private dependency.

#include <sndfile.h>

#include "corvale/core/bytes.hpp"

namespace corvale::vaw {

struct SndfileMemory {
    ByteView bytes;
    sf_count_t pos = 0;
};

// The callbacks for sf_open_virtual with an SndfileMemory as its user data. Reads past the end
// give nothing; a seek stops at either end.
SF_VIRTUAL_IO sndfile_memory_io();

}  // namespace corvale::vaw
