// The profile-file readers fed arbitrary bytes, as a scene file and as a
// whole-configuration file: a load either succeeds or leaves its targets alone, and
// never reads or writes out of bounds. Besides the raw bytes, each input is also spliced
// into a valid scene (the first two bytes pick the offset), and one input in sixteen into
// a valid whole file (0.4 MB, slow to parse), so a run that starts from an empty corpus
// still reaches the deeper readers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/ProfileFile.h"

namespace {

struct Targets {
    Profile scene, live;
    std::vector<Profile> scenes = std::vector<Profile>(kProfileSceneCount);
    std::array<SceneNameSlot, kProfileSceneCount> names{};
    std::string sceneText, wholeText;
    Targets() {
        ProfileFile file;
        sceneText = file.SceneText(scene);
        wholeText = file.WholeText(live, std::span<const Profile, kProfileSceneCount>(scenes.data(), kProfileSceneCount), names);
    }
    std::span<Profile, kProfileSceneCount> sceneSpan() {
        return std::span<Profile, kProfileSceneCount>(scenes.data(), kProfileSceneCount);
    }
};

std::string Spliced(const std::string& base, std::string_view bytes) {
    if (bytes.size() < 2) return base;
    const std::size_t at = (static_cast<std::uint8_t>(bytes[0]) << 8 | static_cast<std::uint8_t>(bytes[1])) * base.size() / 65536;
    std::string out = base;
    return out.replace(at, std::min(bytes.size() - 2, out.size() - at), bytes.substr(2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto t = std::make_unique<Targets>();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ProfileFile file;
    file.LoadSceneText(bytes, t->scene, true);
    file.LoadWholeText(bytes, t->live, t->names, t->sceneSpan());
    file.LoadSceneText(Spliced(t->sceneText, bytes), t->scene, false);
    if (size > 2 && (data[2] & 15) == 0)
        file.LoadWholeText(Spliced(t->wholeText, bytes), t->live, t->names, t->sceneSpan());
    return 0;
}
