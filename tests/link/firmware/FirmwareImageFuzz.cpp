// Firmware image names and contents from arbitrary bytes: the name rules, and the single
// and merged image readers on files held in memory (a memfd, read through its path).
// Input: the first byte splits the rest into a file name and the file's bytes; the image
// check is skipped on odd second bytes, so that images of any model reach every check.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/DeviceLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static DeviceLink* link = [] {
        auto* l = new DeviceLink;
        l->SetModelConfig(95, 16, 14, 0, false);
        return l;
    }();
    if (size < 2) return 0;
    const std::size_t nameLen = std::min<std::size_t>(data[0] % 40, size - 2);
    std::wstring name;
    for (std::size_t i = 0; i < nameLen; ++i) name += static_cast<wchar_t>(data[2 + i]);
    (void)DeviceLink::UpgImageKindOf(name);
    (void)DeviceLink::UpgImageKindOf(L"/fw/" + name + L"_UPG_FW.bin");

    const int fd = ::memfd_create("image", MFD_CLOEXEC);
    if (fd < 0) return 0;
    const std::uint8_t* bytes = data + 2 + nameLen;
    const std::size_t n = size - 2 - nameLen;
    if (::write(fd, bytes, n) == static_cast<ssize_t>(n)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const std::wstring wide(path.begin(), path.end());
        link->SetCheckID((data[1] & 1) == 0);
        link->CopyFileToBuffer(wide);
        link->ParsingUpgFWFile(wide);
    }
    ::close(fd);
    return 0;
}
