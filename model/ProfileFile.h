#pragma once
// Scene files (".spf", one Profile) and whole-configuration files (".wpf": the live
// Profile, the ten device scene names and the ten scene Profiles), stored as JSON
// printed without formatting.
//
// Contract of the four operations:
//  - They run on the caller's thread, throw nothing and return ok = true on success.
//  - `message`, when not empty, is the language key the caller shows in the program's
//    message box with title "${tips}" and button "${confirm}".
//  - Saves replace the file atomically: a temporary file beside the target is written,
//    flushed and renamed over it, so a failed save leaves the old file as it was.
//  - Loads read into scratch copies and assign only when the whole file was valid: a
//    file that is unreadable, not JSON, of another model, misshapen or out of range
//    leaves every target exactly as it was.
//  - Numbers must be finite JSON numbers; integers are taken with saturation, gains,
//    Q, frequencies, delays and mix volumes are clamped to the model's ranges, and an
//    index out of range fails the read. Files above 16 MiB are refused.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/ModelCfg.h"
#include "model/Profile.h"

struct cJSON;

// One scene-name slot: the name as UTF-16LE, at most 8 units, zero-filled; a full slot
// has no terminator.
using SceneNameSlot = std::array<std::uint8_t, 16>;
inline constexpr int kProfileSceneCount = 10;
// Largest file a load accepts; a whole-configuration file of the largest model is
// about 0.5 MB.
inline constexpr std::uintmax_t kMaxProfileFileBytes = 16u * 1024u * 1024u;

struct ProfileFileResult {
    bool ok = false;
    std::string message;  // language key to show, or empty for no message box
};

// Reads the whole file; none when it cannot be opened, is not a regular file, is larger
// than kMaxProfileFileBytes or cannot be read completely.
std::optional<std::string> ReadFileToBuffer(const std::filesystem::path& path);

class ProfileFile {
public:
    // The layout (counts and switches) and the "model" check follow `model`.
    explicit ProfileFile(const ModelCfg& model = CurModelCfg());
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // Messages when interactive: "${profile_save_ok}" or "${profile_create_error}".
    ProfileFileResult SaveSceneFile(const Profile& profile, const std::filesystem::path& path, bool interactive);
    // Never a message of its own: its caller reports the result.
    ProfileFileResult SaveWholeFile(const Profile& live, std::span<const Profile, kProfileSceneCount> scenes,
                                    std::span<const SceneNameSlot, kProfileSceneCount> names,
                                    const std::filesystem::path& path);
    // "${software_not_match}" for a file of another model (whatever `interactive`),
    // "${profile_load_error}" for any other failure when interactive.
    ProfileFileResult LoadSceneFile(const std::filesystem::path& path, Profile& target, bool interactive);
    // Always interactive.
    ProfileFileResult LoadWholeFile(const std::filesystem::path& path, Profile& live,
                                    std::span<SceneNameSlot, kProfileSceneCount> names,
                                    std::span<Profile, kProfileSceneCount> scenes);

    // The same loads from text already in memory (the file readers feed these).
    ProfileFileResult LoadSceneText(std::string_view text, Profile& target, bool interactive);
    ProfileFileResult LoadWholeText(std::string_view text, Profile& live,
                                    std::span<SceneNameSlot, kProfileSceneCount> names,
                                    std::span<Profile, kProfileSceneCount> scenes);

    // The exact text a save writes; empty when the tree cannot be printed.
    std::string SceneText(const Profile& profile);
    std::string WholeText(const Profile& live, std::span<const Profile, kProfileSceneCount> scenes,
                          std::span<const SceneNameSlot, kProfileSceneCount> names);

private:
    // Writing.
    bool WriteJsonFile(cJSON* tree, const std::filesystem::path& path, bool interactive, const char* okMessage,
                       const char* errorMessage, ProfileFileResult& result);
    void WriteHeader(cJSON* obj, const Profile& p);
    void WriteBody(cJSON* obj, const Profile& p);
    cJSON* WriteChannel(const Profile& p, int ch);
    cJSON* WriteCrossover(const Crossover& c);
    cJSON* WriteFilter(const CrossoverFilter& f);
    cJSON* WriteEqArray(const Profile& p, int ch);
    static cJSON* WriteIntArray(const std::int32_t* values, int n);
    template <std::size_t R, std::size_t C>
    static cJSON* WriteIntMatrix(const std::int32_t (&values)[R][C], int rows, int cols);
    cJSON* WriteInputs(const Profile& p);
    cJSON* WriteInputMixVolume(const Profile& p);
    cJSON* WriteInMixPhase(const Profile& p);

    // Reading: each reader stops at the first missing, mistyped, misshapen or
    // out-of-range value and returns false.
    bool ParseText(std::string_view text);
    void FreeParse();
    static bool ReadInt(const cJSON* obj, const char* key, std::int32_t& out);
    static bool ReadIndex(const cJSON* obj, const char* key, std::int32_t lo, std::int32_t hi, std::int32_t& out);
    static bool ReadDouble(const cJSON* obj, const char* key, double lo, double hi, float& out);
    static bool ReadBool(const cJSON* obj, const char* key, bool& out);
    static bool ReadIntArray(const cJSON* obj, const char* key, int n, std::int32_t lo, std::int32_t hi,
                             std::int32_t* out);
    template <std::size_t R, std::size_t C>
    static bool ReadIntMatrix(const cJSON* obj, const char* key, int rows, int cols, std::int32_t lo,
                              std::int32_t hi, std::int32_t (&out)[R][C]);
    bool ReadInputs(const cJSON* obj, Profile& p);
    bool ReadInputMixVolume(const cJSON* obj, Profile& p);
    bool ReadInMixPhase(const cJSON* obj, Profile& p);
    void ReadCrossSource(const cJSON* obj, Profile& p);
    bool ReadFilter(const cJSON* obj, const char* key, CrossoverFilter& f);
    bool ReadEqBand(const cJSON* obj, EqBand& band);
    bool ReadChannels(const cJSON* obj, Profile& p);
    bool ReadHeader(const cJSON* obj, Profile& p);
    bool ReadBody(const cJSON* obj, Profile& p);
    // 1: "model" is this model's id; 0: it is another model's; -1: missing or no number.
    int CheckModel(const cJSON* obj) const;
    // What both loaders do first: parse the text (a failure is the load error, said when
    // `sayLoadError`) and check its model (another model's file is "not match"). False,
    // with `result` filled and nothing parsed left, when the load ends there.
    bool BeginLoad(std::string_view text, bool sayLoadError, ProfileFileResult& result, int& model);
    // Reads the file whole (the load error when it cannot be had) and hands it to `load`.
    ProfileFileResult LoadFile(const std::filesystem::path& path, bool sayLoadError,
                               const std::function<ProfileFileResult(std::string_view)>& load);

    const ModelCfg& mModel;
    int mOutputs;     // N
    int mMixInputs;   // M
    int mInputCount;  // I
    cJSON* mTree = nullptr;
};
