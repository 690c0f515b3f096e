#pragma once

// libvorbisfile over bytes held in memory, shared by the whole-sound decoder and the music stream.

#include <vorbis/vorbisfile.h>

#include <string>

#include "corvale/audio/vorbis_memory.hpp"
#include "corvale/core/bytes.hpp"

namespace corvale::audio {

// Owns the decoder state over a view; the bytes must outlive it. Not movable: libvorbisfile
// keeps a pointer to the data source.
class OggFile {
public:
    OggFile() = default;
    OggFile(const OggFile&) = delete;
    OggFile& operator=(const OggFile&) = delete;
    ~OggFile();

    // 0 or a libvorbisfile error code.
    int open(ByteView bytes);

    OggVorbis_File vf{};

private:
    VorbisMemory source_;
    bool open_ = false;
};

std::string vorbis_error_text(int code);

}  // namespace corvale::audio
