/*
 * Lets libvorbisfile read a byte view as if it were a file: the callbacks move one shared position
 * through the view, and open hands them to the decoder along with the source's address. After a
 * successful open, reads and seeks on vf come back through these callbacks. Result codes pass
 * through as they are and become text only on request.
 */
#include "ogg_source.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace corvale::audio {

OggFile::~OggFile() {
    if (open_) ov_clear(&vf);
}

ov_callbacks vorbis_memory_callbacks() {
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* ptr, std::size_t size, std::size_t count, void* user) -> std::size_t {
        auto* source = static_cast<VorbisMemory*>(user);
        if (size == 0) return 0;
        const std::size_t left = source->bytes.size() - source->pos;
        // Whole items only: with size 4, count 10 and 11 bytes left, 2 items are copied and 3
        // bytes stay unread.
        const std::size_t items = std::min(count, left / size);
        std::memcpy(ptr, source->bytes.data() + source->pos, items * size);
        source->pos += items * size;
        return items;
    };
    callbacks.seek_func = [](void* user, ogg_int64_t offset, int whence) -> int {
        auto* source = static_cast<VorbisMemory*>(user);
        const auto size = static_cast<ogg_int64_t>(source->bytes.size());
        const ogg_int64_t base = whence == SEEK_CUR ? static_cast<ogg_int64_t>(source->pos) : whence == SEEK_END ? size : 0;
        const ogg_int64_t target = base + offset;
        // The end itself is a valid target, as the library seeks there to learn the length. A
        // refused seek leaves pos alone, so the subtraction in the read callback cannot wrap.
        if (target < 0 || target > size) return -1;
        source->pos = static_cast<std::size_t>(target);
        return 0;
    };
    callbacks.tell_func = [](void* user) -> long { return static_cast<long>(static_cast<VorbisMemory*>(user)->pos); };
    callbacks.close_func = nullptr;
    return callbacks;
}

int OggFile::open(ByteView bytes) {
    source_ = VorbisMemory{bytes, 0};
    const int code = ov_open_callbacks(&source_, &vf, nullptr, 0, vorbis_memory_callbacks());
    open_ = code == 0;
    return code;
}

std::string vorbis_error_text(int code) {
    switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not Vorbis data";
    case OV_EVERSION: return "Vorbis version mismatch";
    case OV_EBADHEADER: return "invalid Vorbis header";
    case OV_EFAULT: return "internal decoder fault";
    case OV_EBADLINK: return "invalid stream section";
    case OV_EINVAL: return "invalid argument";
    case OV_EIMPL: return "feature not implemented";
    case OV_ENOSEEK: return "stream not seekable";
    default: return "error " + std::to_string(code);
    }
}

}  // namespace corvale::audio
