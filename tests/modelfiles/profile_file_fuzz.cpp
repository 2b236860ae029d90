// The profile-file readers fed arbitrary bytes: as a scene file and as a
// whole-configuration file. Whatever the input, a load either succeeds or leaves its
// targets alone, and never reads or writes out of bounds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto scene = std::make_unique<Profile>();
    static auto live = std::make_unique<Profile>();
    static std::vector<Profile> scenes(kProfileSceneCount);
    static std::array<SceneNameSlot, kProfileSceneCount> names{};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ProfileFile file;
    file.LoadSceneText(text, *scene, true);
    file.LoadWholeText(text, *live, names, std::span<Profile, kProfileSceneCount>(scenes.data(), kProfileSceneCount));
    return 0;
}
