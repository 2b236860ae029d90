// The skin archive reader on arbitrary bytes: setting the archive, reading its resource
// list and an entry either works or fails with a reason, never out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kit/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kit::Skin::Reset();
    if (kit::Skin::SetZip(std::span<const std::uint8_t>(data, size), "fuzz-pass")) {
        kit::Skin::LoadResourceList();
        (void)kit::Skin::ReadFile("xml\\res.xml");
        (void)kit::Skin::ReadFile("img/dot.png");
        (void)kit::Skin::LastError();
    }
    return 0;
}
