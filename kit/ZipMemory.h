#pragma once
// Opening a zip archive held in memory through minizip's I/O hooks (kit-internal: the skin
// archive and the archives the zip reader opens from bytes share it).
#include <minizip/unzip.h>

#include <cstdint>
#include <vector>

namespace kit {

// Opens `bytes` as a zip archive; the vector must outlive the returned handle (unzClose).
// Null when the bytes are no archive.
unzFile OpenZipInMemory(const std::vector<std::uint8_t>* bytes, const char* name);

}  // namespace kit
