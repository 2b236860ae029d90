// Opening data-protection blobs from arbitrary bytes: a blob either opens to what was
// sealed or fails cleanly. Half the inputs get the blob's magic in front, so that most
// reach the authentication itself; one in eight is a real blob with one byte changed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/DataProtect.h"

namespace {
const std::string& KeyPath() {
    static const std::string path = [] {
        char dir[] = "/tmp/korvel-dp-fuzz-XXXXXX";
        const char* made = ::mkdtemp(dir);
        return std::string(made ? made : "/tmp") + "/korvel.key";
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::Bytes entropy = {'m', '1'};
    static const platform::Bytes sealed = *platform::ProtectData(platform::Bytes{'s', 'e', 'c', 'r', 'e', 't'}, entropy, KeyPath());
    platform::Bytes blob(data, data + size);
    if (size > 0 && (data[0] & 7) == 0) {
        blob = sealed;
        if (size > 2) blob[data[1] % blob.size()] ^= static_cast<std::uint8_t>(data[2] | 1);
    } else if (size > 0 && (data[0] & 1)) {
        blob.insert(blob.begin(), {'K', 'D', 'P', '1'});
    }
    const auto opened = platform::UnprotectData(blob, entropy, KeyPath());
    if (opened && blob != sealed) std::abort();  // only the real blob may open
    return 0;
}
