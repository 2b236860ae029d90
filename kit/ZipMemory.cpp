/*
 * Serves minizip's file callbacks from a byte vector instead of a disk file. OpenZipInMemory
 * passes the vector as the opaque pointer, ZOpen wraps it in a MemStream with its own position,
 * and the read, tell and seek callbacks work on that stream until ZClose frees it. The bytes are
 * borrowed throughout and never changed.
 */
#include "kit/ZipMemory.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

struct MemStream {
    const std::vector<std::uint8_t>* data;
    std::uint64_t pos = 0;
};

voidpf ZOpen(voidpf opaque, const void*, int) {
    return new MemStream{static_cast<const std::vector<std::uint8_t>*>(opaque), 0};
}
// Near the end the read is cut short: with 100 bytes and pos at 90, a request for 20 copies 10 and
// returns 10.
uLong ZRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<MemStream*>(stream);
    const std::uint64_t left = s->data->size() > s->pos ? s->data->size() - s->pos : 0;
    const uLong n = static_cast<uLong>(std::min<std::uint64_t>(left, size));
    if (n) std::memcpy(buf, s->data->data() + s->pos, n);
    s->pos += n;
    return n;
}
uLong ZWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZTell(voidpf, voidpf stream) { return static_cast<MemStream*>(stream)->pos; }
long ZSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<MemStream*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->data->size(); break;
    default: return -1;
    }
    // The position just past the last byte is allowed, so a seek to the end followed by a tell
    // gives the archive's size. A refused seek leaves pos as it was.
    if (base + offset > s->data->size()) return -1;
    s->pos = base + offset;
    return 0;
}
int ZClose(voidpf, voidpf stream) {
    delete static_cast<MemStream*>(stream);
    return 0;
}
int ZError(voidpf, voidpf) { return 0; }

}  // namespace

unzFile OpenZipInMemory(const std::vector<std::uint8_t>* bytes, const char* name) {
    zlib_filefunc64_def f{};
    f.zopen64_file = ZOpen;
    f.zread_file = ZRead;
    f.zwrite_file = ZWrite;
    f.ztell64_file = ZTell;
    f.zseek64_file = ZSeek;
    f.zclose_file = ZClose;
    f.zerror_file = ZError;
    f.opaque = const_cast<std::vector<std::uint8_t>*>(bytes);
    return unzOpen2_64(name, &f);
}

}  // namespace kit
