/*
 * Turns Profile records into JSON text and back with cJSON, and moves that text to and from disk.
 * A save builds a tree with a header and one or more bodies, prints it and replaces the target
 * file. A load reads the file, parses it into mTree, checks the model id, fills heap copies of the
 * targets and assigns them only once the last value has passed. The writers and readers share the
 * counts clamped in the constructor and the model's feature switches, so a key or dimension
 * changed on one side must be changed on the other. mTree is the state that passes between
 * parsing, reading and FreeParse, so one object handles one load at a time.
 */
#include "model/ProfileFile.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include "frame/DebugLog.h"
#include "model/Base64.h"
#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaveOk = "${profile_save_ok}";
constexpr const char* kCreateError = "${profile_create_error}";
constexpr const char* kLoadError = "${profile_load_error}";
constexpr const char* kNotMatch = "${software_not_match}";

// Array bounds of the Profile record.
constexpr int kSources = kInputSources;
constexpr int kMaxChannels = kEqOutputs;  // outputs with EQ bands and link, bridge and show entries
constexpr int kMaxMixInputs = kMixInputs;
constexpr int kMaxBands = kEqBandsPerOutput;
// Highest value ReadBody accepts in "outputs" and "outputs_bk"; the range starts at 0, so 28
// passes and 29 fails the load.
constexpr int kMaxSpeakerType = 28;
// Upper clamp for both EQ band and crossover filter frequencies; the lower one comes from the
// model.
constexpr double kMaxBandHz = 20000.0;

// Deletes a whole tree through its root. Items added to an array or object belong to that parent,
// so the writers hand their results over as raw pointers and only the root is held in a JsonPtr.
struct JsonDeleter {
    void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// ---- numbers -----------------------------------------------------------------------

// The finite number under `key`, or none (missing, not a number, or 1e999 and alike).
const cJSON* NumberItem(const cJSON* obj, const char* key) {
    // The lookup yields null for an absent key and cJSON_IsNumber(nullptr) is false, so absent and
    // mistyped values take the same path.
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsNumber(item) && std::isfinite(item->valuedouble) ? item : nullptr;
}

// The same test for an item already in hand, such as an array element, where there is no key to
// look up.
bool FiniteNumber(const cJSON* item) { return cJSON_IsNumber(item) && std::isfinite(item->valuedouble); }

// The integer part, saturated to the int32 range.
std::int32_t SaturatedInt(double d) {
    // The limits are tested before the cast because converting a double outside the int32 range is
    // undefined behaviour. 3e9 gives 2147483647, while 3.9 gives 3 and -3.9 gives -3, since the
    // cast drops the fraction towards zero.
    if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

// Clamps while still a double, so the value is already inside lo..hi when it is narrowed to float.
// The caller must pass lo <= hi, as std::clamp requires.
float ClampedFloat(double d, double lo, double hi) { return static_cast<float>(std::clamp(d, lo, hi)); }

void AddNumber(cJSON* obj, const char* key, double value) { cJSON_AddItemToObject(obj, key, cJSON_CreateNumber(value)); }

// ---- files -------------------------------------------------------------------------

// The process's file-creation mask, read without changing it (umask() would, for a
// moment, for every thread).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is octal text after the six characters of "Umask:"; strtoul skips the blank
        // before it. A line reading 0022 gives octal 022.
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    // Reached when the status file cannot be opened or has no such line; 022 takes write
    // permission from group and others.
    return 022;
}

// Replaces `path` with `data` in one step (see platform::WriteFileAtomically): the old
// file stays whole when anything fails. A new file gets the usual permissions, a
// replaced one keeps its own.
bool ReplaceFile(const fs::path& path, std::string_view data) {
    std::error_code ec;
    fs::path target = path;
    // Saving through a link replaces the file it names, as writing in place would.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        // The atomic write renames a temporary file over its target, which would replace the link
        // itself, so the link is resolved first. weakly_canonical also accepts a path whose last
        // parts do not exist yet; if it fails, the path is used as given.
        const fs::path real = fs::weakly_canonical(target, ec);
        if (!ec) target = real;
    }
    struct stat old {};
    // An existing file passes on its permission bits, with 07777 masking off the file type. A new
    // one gets 0666 less the umask: with 022 that is 0644. The mode is worked out here because the
    // rename puts a new file in place of the old one, whose mode would otherwise be lost.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    return platform::WriteFileAtomically(target.string(), data, mode);
}

}  // namespace

std::optional<std::string> ReadFileToBuffer(const fs::path& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal. Such files are then turned down by
    // the S_ISREG test.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    // The checks use fstat on the open descriptor, so they describe the very file that is read
    // even if the path is replaced meanwhile. The size limit is applied before the buffer is
    // allocated.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<std::uintmax_t>(st.st_size) <= kMaxProfileFileBytes) {
        std::string buffer(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        // read may return fewer bytes than asked, so the loop goes on from `got` until the buffer
        // is full.
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file ended before the size fstat gave, and a negative value is a real
            // error; both leave got short of the buffer size.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Only a complete read counts. An empty regular file passes with an empty string, which
        // ParseText then rejects because it holds no JSON value.
        if (got == buffer.size()) text = std::move(buffer);
    }
    ::close(fd);
    return text;
}

// ---- ProfileFile -------------------------------------------------------------------

ProfileFile::ProfileFile(const ModelCfg& model)
    : mModel(model),
      mOutputs(std::clamp<int>(model.mOUT_CHANNEL_NUMBER, 0, kMaxChannels)),
      mMixInputs(std::clamp<int>(model.mMIXER_MAX_INPUT_CH + model.mSPLIT_CROSS_SOURCE_MIX_CH, 0, kMaxMixInputs)),
      mInputCount(std::clamp<int>(model.mMAX_INPUT_CHANNEL_NUMBER, 0, kMaxMixInputs)) {}

ProfileFile::~ProfileFile() { FreeParse(); }

// ---- writing -----------------------------------------------------------------------

cJSON* ProfileFile::WriteIntArray(const std::int32_t* values, int n) {
    // cJSON keeps numbers as doubles, which hold every int32 exactly, so these values survive a
    // save and a load unchanged.
    cJSON* arr = cJSON_CreateArray();
    for (int i = 0; i < n; ++i) cJSON_AddItemToArray(arr, cJSON_CreateNumber(values[i]));
    return arr;
}

// Writes the top left rows x cols part of a larger fixed array. The bounds are not checked here,
// so callers must keep rows <= R and cols <= C; the clamped member counts serve that purpose.
template <std::size_t R, std::size_t C>
cJSON* ProfileFile::WriteIntMatrix(const std::int32_t (&values)[R][C], int rows, int cols) {
    cJSON* arr = cJSON_CreateArray();
    for (int r = 0; r < rows; ++r) cJSON_AddItemToArray(arr, WriteIntArray(values[r], cols));
    return arr;
}

cJSON* ProfileFile::WriteInputs(const Profile& p) { return WriteIntMatrix(p.mInputs, kSources, mOutputs); }

// Three levels deep: source, then mix input, then output. ReadInputMixVolume walks the same
// nesting and demands the same sizes.
cJSON* ProfileFile::WriteInputMixVolume(const Profile& p) {
    cJSON* arr = cJSON_CreateArray();
    for (int s = 0; s < kSources; ++s)
        cJSON_AddItemToArray(arr, WriteIntMatrix(p.mInputMixVolume[s], mMixInputs, mOutputs));
    return arr;
}

cJSON* ProfileFile::WriteInMixPhase(const Profile& p) {
    return WriteIntMatrix(p.mInMixPhase, kSources, mInputCount);
}

cJSON* ProfileFile::WriteFilter(const CrossoverFilter& f) {
    cJSON* obj = cJSON_CreateObject();
    AddNumber(obj, "fs", f.fs);
    AddNumber(obj, "type", f.type);
    AddNumber(obj, "slope", f.slope);
    // Flags are stored as the numbers 1 and 0, not as JSON true and false; ReadBool takes numbers
    // only and would refuse a JSON boolean.
    AddNumber(obj, "bypass", f.bypass ? 1 : 0);
    return obj;
}

cJSON* ProfileFile::WriteCrossover(const Crossover& c) {
    cJSON* obj = cJSON_CreateObject();
    AddNumber(obj, "bpType", c.bpType);
    cJSON_AddItemToObject(obj, "hp", WriteFilter(c.hp));
    cJSON_AddItemToObject(obj, "lp", WriteFilter(c.lp));
    return obj;
}

cJSON* ProfileFile::WriteEqArray(const Profile& p, int ch) {
    cJSON* arr = cJSON_CreateArray();
    // Limits the band index to the row of mEqBands. On loading, the length of this array must
    // equal the channel's "eqSize", so the two have to agree in the file.
    const int count = std::clamp<int>(p.mChannels[ch].eqSize, 0, kMaxBands);
    for (int b = 0; b < count; ++b) {
        const EqBand& band = p.mEqBands[ch][b];
        cJSON* obj = cJSON_CreateObject();
        AddNumber(obj, "freq", band.freq);
        AddNumber(obj, "eqFactor", static_cast<double>(band.Q));
        AddNumber(obj, "eqGain", static_cast<double>(band.gain));
        AddNumber(obj, "enable", band.enable ? 1 : 0);
        cJSON_AddItemToArray(arr, obj);
    }
    return arr;
}

cJSON* ProfileFile::WriteChannel(const Profile& p, int ch) {
    const OutputChannel& c = p.mChannels[ch];
    cJSON* obj = cJSON_CreateObject();
    AddNumber(obj, "eqSize", c.eqSize);
    AddNumber(obj, "gain", static_cast<double>(c.gain));
    AddNumber(obj, "mute", c.mute ? 1 : 0);
    AddNumber(obj, "delay", static_cast<double>(c.delay));
    AddNumber(obj, "solo", c.solo);
    AddNumber(obj, "phase", c.phase ? 1 : 0);
    AddNumber(obj, "bypass", c.bypass ? 1 : 0);
    cJSON_AddItemToObject(obj, "crossover", WriteCrossover(c.crossover));
    cJSON_AddItemToObject(obj, "eqArray", WriteEqArray(p, ch));
    return obj;
}

void ProfileFile::WriteHeader(cJSON* obj, const Profile& p) {
    AddNumber(obj, "model", mModel.mFwModelID);
    // strnlen stops at the end of the buffer, so a name that fills it without a terminator is
    // still read within bounds; the std::string then supplies the terminator cJSON needs.
    const std::size_t nameLen = strnlen(mModel.mModelName, sizeof mModel.mModelName);
    cJSON_AddItemToObject(obj, "model_name", cJSON_CreateString(std::string(mModel.mModelName, nameLen).c_str()));
    AddNumber(obj, "source", p.mInputSource);
    AddNumber(obj, "mainVolume", p.mMainVolume);
    AddNumber(obj, "acc", p.mAccDelay);
    AddNumber(obj, "subVolume", p.mSubVolume);
    AddNumber(obj, "mainVolumeMute", p.mMainMute ? 1 : 0);
}

void ProfileFile::WriteBody(cJSON* obj, const Profile& p) {
    cJSON* channels = cJSON_CreateArray();
    // The channel count follows the profile's own layout, while the arrays further down use the
    // model's mOutputs. With a model of 8 outputs and a profile of 6, "channels" has 6 entries and
    // "outputs" has 8.
    const int count = std::clamp<int>(p.mOutChannelCount, 0, kMaxChannels);
    for (int ch = 0; ch < count; ++ch) cJSON_AddItemToArray(channels, WriteChannel(p, ch));
    cJSON_AddItemToObject(obj, "channels", channels);
    cJSON_AddItemToObject(obj, "inputs", WriteInputs(p));
    // ReadBody requires this key under the same switch, so the condition has to stay equal on both
    // sides or the program's own files would fail to load.
    if (mModel.mENABLE_INPUT_MIXER) cJSON_AddItemToObject(obj, "inputMixVolume", WriteInputMixVolume(p));
    cJSON_AddItemToObject(obj, "inMixPhase", WriteInMixPhase(p));
    // The same condition guards ReadCrossSource, though there an absent key is tolerated.
    if (mModel.mENABLE_CROSS_SOURCE_MIX || mModel.mMXIER_CMD_FORMAT_CS47048) {
        cJSON_AddItemToObject(obj, "csmViceSource", WriteIntMatrix(p.mCsmViceSource, kSources, mMixInputs));
        cJSON_AddItemToObject(obj, "csmViceCh", WriteIntMatrix(p.mCsmViceCh, kSources, mMixInputs));
        cJSON_AddItemToObject(obj, "csmViceGain", WriteIntMatrix(p.mCsmViceGain, kSources, mMixInputs));
    }
    cJSON_AddItemToObject(obj, "outputs", WriteIntArray(p.mOutputs, mOutputs));
    cJSON_AddItemToObject(obj, "outputs_bk", WriteIntArray(p.mOutputsBk, mOutputs));
    cJSON_AddItemToObject(obj, "linkOutputs", WriteIntArray(p.mLinkPartner, mOutputs));
    // Half as many entries as outputs, by integer division: 8 outputs give 4. ReadBody expects the
    // same mOutputs / 2.
    cJSON_AddItemToObject(obj, "bridgeOutputs", WriteIntArray(p.mBridge, mOutputs / 2));
    cJSON* show = cJSON_CreateArray();
    for (int ch = 0; ch < mOutputs; ++ch) cJSON_AddItemToArray(show, cJSON_CreateNumber(p.mShowOutChEqualizer[ch] ? 1 : 0));
    cJSON_AddItemToObject(obj, "showOutChEqualizer", show);
    AddNumber(obj, "currOutChannel", p.mCurChannel);
    AddNumber(obj, "linkMode", p.mLinkMode ? 1 : 0);
    AddNumber(obj, "lockMode", p.mLockMode ? 1 : 0);
    // These two numbers are written only for models with the switch, and are required by ReadBody
    // for just those models.
    if (mModel.mENABLE_NOISE_THRESHOLD) AddNumber(obj, "inputThreshold", p.mInputThreshold);
    if (mModel.mENABLE_POWEROFF_DELAY) AddNumber(obj, "powerOffDelay", p.mPowerOffDelay);
}

namespace {

std::string Print(cJSON* tree) {
    // Printing gives null when memory runs out. The empty string returned then is the failure sign
    // that both save paths test before they touch the disk.
    char* printed = tree ? cJSON_PrintUnformatted(tree) : nullptr;
    if (!printed) return {};
    std::string text(printed);
    // The text was allocated by cJSON, so it goes back through cJSON's own free function.
    cJSON_free(printed);
    return text;
}

}  // namespace

std::string ProfileFile::SceneText(const Profile& profile) {
    JsonPtr tree(cJSON_CreateObject());
    WriteHeader(tree.get(), profile);
    WriteBody(tree.get(), profile);
    return Print(tree.get());
}

// The header is written once, from the live profile, at the top level. The live body and the scene
// bodies are nested objects without a header, so source and main volume are stored for the live
// profile alone.
std::string ProfileFile::WholeText(const Profile& live, std::span<const Profile, kProfileSceneCount> scenes,
                                   std::span<const SceneNameSlot, kProfileSceneCount> names) {
    JsonPtr tree(cJSON_CreateObject());
    WriteHeader(tree.get(), live);
    cJSON* nameArray = cJSON_CreateArray();
    for (const SceneNameSlot& slot : names) {
        SceneNameSlot raw{};
        std::copy(slot.begin(), slot.end(), raw.begin());
        // Base64 turns each 3 bytes into 4 characters, so the 16-byte slot takes 6 groups or 24
        // characters, plus one for the terminator. A change of slot size needs a new buffer size
        // here.
        char text[25];
        std::size_t size = sizeof text;
        Base64EncodeToBuffer(raw.data(), raw.size(), text, size);
        cJSON_AddItemToArray(nameArray, cJSON_CreateString(text));
    }
    cJSON_AddItemToObject(tree.get(), "sceneName", nameArray);
    cJSON* current = cJSON_CreateObject();
    WriteBody(current, live);
    cJSON_AddItemToObject(tree.get(), "currentProfile", current);
    cJSON* sceneArray = cJSON_CreateArray();
    for (const Profile& scene : scenes) {
        cJSON* body = cJSON_CreateObject();
        WriteBody(body, scene);
        cJSON_AddItemToArray(sceneArray, body);
    }
    cJSON_AddItemToObject(tree.get(), "sceneArray", sceneArray);
    return Print(tree.get());
}

bool ProfileFile::WriteJsonFile(cJSON* tree, const fs::path& path, bool interactive, const char* okMessage,
                                const char* errorMessage, ProfileFileResult& result) {
    // Nothing is written when there is no text, so a tree that cannot be printed does not replace
    // a good file with an empty one.
    const std::string text = Print(tree);
    if (text.empty()) return false;
    result.ok = ReplaceFile(path, text);
    if (interactive) result.message = result.ok ? okMessage : errorMessage;
    return result.ok;
}

ProfileFileResult ProfileFile::SaveSceneFile(const Profile& profile, const fs::path& path, bool interactive) {
    ProfileFileResult result;
    JsonPtr tree(cJSON_CreateObject());
    WriteHeader(tree.get(), profile);
    WriteBody(tree.get(), profile);
    WriteJsonFile(tree.get(), path, interactive, kSaveOk, kCreateError, result);
    return result;
}

ProfileFileResult ProfileFile::SaveWholeFile(const Profile& live, std::span<const Profile, kProfileSceneCount> scenes,
                                             std::span<const SceneNameSlot, kProfileSceneCount> names,
                                             const fs::path& path) {
    ProfileFileResult result;
    const std::string text = WholeText(live, scenes, names);
    // The result keeps its default ok = false when the text is empty, and the old file is not
    // touched.
    if (!text.empty()) result.ok = ReplaceFile(path, text);
    return result;
}

// ---- reading -----------------------------------------------------------------------

bool ProfileFile::ParseText(std::string_view text) {
    // Drops the tree of an earlier parse first; overwriting mTree would leak it.
    FreeParse();
    // The whole text must be one JSON value: a file with anything after it is damaged.
    const char* end = nullptr;
    // The last argument is false because a string_view need not end in a NUL. That also lets the
    // parser stop after the first value, and `end` tells where it stopped for the check below.
    mTree = cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false);
    if (mTree && end) {
        const char* stop = text.data() + text.size();
        while (end < stop && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')) ++end;
        // Anything but JSON whitespace after the value rejects the text: "{} \n" passes and "{} x"
        // does not.
        if (end != stop) FreeParse();
    }
    return mTree != nullptr;
}

void ProfileFile::FreeParse() {
    // cJSON_Delete accepts null, so calling this twice, or with nothing parsed, does no harm.
    // Clearing the pointer keeps the destructor from deleting the tree again.
    cJSON_Delete(mTree);
    mTree = nullptr;
}

// Leaves `out` alone on failure, as do ReadIndex, ReadDouble and ReadBool, which is why they read
// into a local or test the item first.
bool ProfileFile::ReadInt(const cJSON* obj, const char* key, std::int32_t& out) {
    const cJSON* item = NumberItem(obj, key);
    if (!item) return false;
    out = SaturatedInt(item->valuedouble);
    return true;
}

bool ProfileFile::ReadIndex(const cJSON* obj, const char* key, std::int32_t lo, std::int32_t hi, std::int32_t& out) {
    std::int32_t v = 0;
    // The range is tested after the fraction is dropped: for 1..5, a value of 5.9 becomes 5 and
    // passes, while 6 fails. Out of range is an error here and not a clamp, because a clamped
    // index would silently select something else.
    if (!ReadInt(obj, key, v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ProfileFile::ReadDouble(const cJSON* obj, const char* key, double lo, double hi, float& out) {
    const cJSON* item = NumberItem(obj, key);
    if (!item) return false;
    // An extreme but finite value is pulled to the nearest limit and still counts as read; only a
    // missing or non-finite number fails.
    out = ClampedFloat(item->valuedouble, lo, hi);
    return true;
}

bool ProfileFile::ReadBool(const cJSON* obj, const char* key, bool& out) {
    std::int32_t v = 0;
    if (!ReadInt(obj, key, v)) return false;
    // Any nonzero integer part is true. 0.5 therefore reads as false, since its integer part is 0.
    out = v != 0;
    return true;
}

namespace {

// Exactly n finite numbers, each lo..hi after saturation.
bool ReadRow(const cJSON* arr, int n, std::int32_t lo, std::int32_t hi, std::int32_t* out) {
    // The exact count is checked before the first store, so `out` needs room for n values and no
    // more. An empty array passes when n is 0.
    if (!cJSON_IsArray(arr) || cJSON_GetArraySize(arr) != n) return false;
    int i = 0;
    for (const cJSON* item = arr->child; item; item = item->next, ++i) {
        if (!FiniteNumber(item)) return false;
        const std::int32_t v = SaturatedInt(item->valuedouble);
        if (v < lo || v > hi) return false;
        // Values are stored as they are checked, so a bad element leaves the earlier ones already
        // written. Callers must pass scratch memory.
        out[i] = v;
    }
    return i == n;
}

// Upper bound for values with no range of their own; the matching lower bound is written -kAnyInt
// - 1, which is -2147483648. Together they span int32, so the range test cannot fail after
// saturation.
constexpr std::int32_t kAnyInt = std::numeric_limits<std::int32_t>::max();

}  // namespace

bool ProfileFile::ReadIntArray(const cJSON* obj, const char* key, int n, std::int32_t lo, std::int32_t hi,
                               std::int32_t* out) {
    return ReadRow(cJSON_GetObjectItemCaseSensitive(obj, key), n, lo, hi, out);
}

template <std::size_t R, std::size_t C>
bool ProfileFile::ReadIntMatrix(const cJSON* obj, const char* key, int rows, int cols, std::int32_t lo, std::int32_t hi,
                                std::int32_t (&out)[R][C]) {
    const cJSON* arr = cJSON_GetObjectItemCaseSensitive(obj, key);
    // Guards the fixed array against counts larger than its dimensions before any row is stored.
    if (rows > static_cast<int>(R) || cols > static_cast<int>(C)) return false;
    if (!cJSON_IsArray(arr) || cJSON_GetArraySize(arr) != rows) return false;
    int r = 0;
    for (const cJSON* row = arr->child; row; row = row->next, ++r)
        if (!ReadRow(row, cols, lo, hi, out[r])) return false;
    return r == rows;
}

bool ProfileFile::ReadInputs(const cJSON* obj, Profile& p) {
    return ReadIntMatrix(obj, "inputs", kSources, mOutputs, -kAnyInt - 1, kAnyInt, p.mInputs);
}

bool ProfileFile::ReadInputMixVolume(const cJSON* obj, Profile& p) {
    const cJSON* arr = cJSON_GetObjectItemCaseSensitive(obj, "inputMixVolume");
    if (!cJSON_IsArray(arr) || cJSON_GetArraySize(arr) != kSources) return false;
    int s = 0;
    for (const cJSON* source = arr->child; source; source = source->next, ++s) {
        // This check bounds i just as the source count above bounds s, so the store below stays
        // within mMixInputs rows.
        if (!cJSON_IsArray(source) || cJSON_GetArraySize(source) != mMixInputs) return false;
        int i = 0;
        for (const cJSON* row = source->child; row; row = row->next, ++i) {
            std::int32_t values[kMaxMixInputs];
            if (!ReadRow(row, mOutputs, -kAnyInt - 1, kAnyInt, values)) return false;
            // Volumes are clamped, not refused: 250 becomes 100 and -3 becomes 0.
            for (int n = 0; n < mOutputs; ++n) p.mInputMixVolume[s][i][n] = std::clamp(values[n], 0, 100);
        }
    }
    return true;
}

bool ProfileFile::ReadInMixPhase(const cJSON* obj, Profile& p) {
    return ReadIntMatrix(obj, "inMixPhase", kSources, mInputCount, -kAnyInt - 1, kAnyInt, p.mInMixPhase);
}

// The three cross-source keys are optional each: a missing or misshapen one is skipped
// whole and leaves its member as it was.
void ProfileFile::ReadCrossSource(const cJSON* obj, Profile& p) {
    DebugLog(L"Load csmViceXxx\n");
    struct Key {
        const char* name;
        std::int32_t lo, hi;
        std::int32_t (&member)[kSources][kMaxMixInputs];
    };
    // Each entry pairs a key with its inclusive range and its destination. The channel range
    // depends on the model: with 8 mix inputs it is 0..7.
    const Key keys[] = {
        {"csmViceSource", 0, kSources, p.mCsmViceSource},  // 10 = no source
        {"csmViceCh", 0, mMixInputs - 1, p.mCsmViceCh},
        {"csmViceGain", -kAnyInt - 1, kAnyInt, p.mCsmViceGain},
    };
    for (const Key& k : keys) {
        // ReadIntMatrix may fail after some rows are stored. Reading into this local array first
        // means a bad key cannot leave its member half replaced, which matters because the load
        // goes on after the failure.
        std::int32_t rows[kSources][kMaxMixInputs];
        if (!ReadIntMatrix(obj, k.name, kSources, mMixInputs, k.lo, k.hi, rows)) continue;
        for (int s = 0; s < kSources; ++s) std::copy_n(rows[s], mMixInputs, k.member[s]);
    }
}

bool ProfileFile::ReadFilter(const cJSON* obj, const char* key, CrossoverFilter& f) {
    const cJSON* filter = cJSON_GetObjectItemCaseSensitive(obj, key);
    if (!cJSON_IsObject(filter)) return false;
    std::int32_t fs = 0;
    if (!ReadInt(filter, "fs", fs)) return false;
    // A frequency outside the range is moved to the limit, so 25000 becomes 20000, whereas type
    // and slope below are selectors and fail when out of range.
    f.fs = std::clamp<std::int32_t>(fs, mModel.mEQ_FREQ_MIN, static_cast<std::int32_t>(kMaxBandHz));
    return ReadIndex(filter, "type", 1, 5, f.type) && ReadIndex(filter, "slope", 0, 8, f.slope) &&
           ReadBool(filter, "bypass", f.bypass);
}

bool ProfileFile::ReadEqBand(const cJSON* obj, EqBand& band) {
    if (!cJSON_IsObject(obj)) return false;
    std::int32_t freq = 0;
    if (!ReadInt(obj, "freq", freq)) return false;
    band.freq = std::clamp<std::int32_t>(freq, mModel.mEQ_FREQ_MIN, static_cast<std::int32_t>(kMaxBandHz));
    // Q is held to 0.5..9 and gain to -18..12, so a stored gain of -30 loads as -18.
    return ReadDouble(obj, "eqFactor", 0.5, 9.0, band.Q) && ReadDouble(obj, "eqGain", -18.0, 12.0, band.gain) &&
           ReadBool(obj, "enable", band.enable);
}

bool ProfileFile::ReadChannels(const cJSON* obj, Profile& p) {
    const cJSON* arr = cJSON_GetObjectItemCaseSensitive(obj, "channels");
    // The writer puts one object per output of the Profile's own layout, which a six- or
    // eight-output layout makes shorter or longer than the model's: that count is read too.
    const int layout = std::clamp<int>(p.mOutChannelCount, 0, kMaxChannels);
    // -1 stands for "not an array" and can equal neither count, as both are clamped to 0 or more.
    const int count = cJSON_IsArray(arr) ? cJSON_GetArraySize(arr) : -1;
    // With 8 model outputs and a layout of 6, arrays of 8 or 6 objects are accepted and 7 is not.
    // Both counts are at most kMaxChannels, which keeps ch inside mChannels. Channels beyond a
    // shorter array keep the values copied from the target.
    if (count != mOutputs && (count != layout || layout == 0)) return false;
    // Keeps the upper limit from falling below the lower one, which std::clamp does not allow, if
    // the model gives a negative delay.
    const double maxDelay = std::max(0.0, static_cast<double>(mModel.mMAX_DELAY_MS));
    int ch = 0;
    for (const cJSON* item = arr->child; item; item = item->next, ++ch) {
        if (!cJSON_IsObject(item)) return false;
        OutputChannel& c = p.mChannels[ch];
        // eqSize is read first and must lie in 0..kMaxBands, because it decides how many bands are
        // expected further down.
        if (!ReadIndex(item, "eqSize", 0, kMaxBands, c.eqSize) ||
            !ReadDouble(item, "gain", kMinChannelGainDb, kMaxChannelGainDb, c.gain) ||
            !ReadBool(item, "mute", c.mute) || !ReadDouble(item, "delay", 0.0, maxDelay, c.delay) ||
            !ReadInt(item, "solo", c.solo) || !ReadBool(item, "phase", c.phase) || !ReadBool(item, "bypass", c.bypass))
            return false;
        const cJSON* cross = cJSON_GetObjectItemCaseSensitive(item, "crossover");
        if (!cJSON_IsObject(cross) || !ReadIndex(cross, "bpType", 0, 3, c.crossover.bpType) ||
            !ReadFilter(cross, "hp", c.crossover.hp) || !ReadFilter(cross, "lp", c.crossover.lp))
            return false;
        const cJSON* bands = cJSON_GetObjectItemCaseSensitive(item, "eqArray");
        // Requiring exactly eqSize bands also keeps b within the kMaxBands entries of the row.
        if (!cJSON_IsArray(bands) || cJSON_GetArraySize(bands) != c.eqSize) return false;
        int b = 0;
        for (const cJSON* band = bands->child; band; band = band->next, ++b)
            if (!ReadEqBand(band, p.mEqBands[ch][b])) return false;
    }
    return ch == count;
}

bool ProfileFile::ReadHeader(const cJSON* obj, Profile& p) {
    if (!ReadIndex(obj, "source", 0, kSources - 1, p.mInputSource) || !ReadInt(obj, "mainVolume", p.mMainVolume) ||
        !ReadInt(obj, "acc", p.mAccDelay) || !ReadInt(obj, "subVolume", p.mSubVolume) ||
        !ReadBool(obj, "mainVolumeMute", p.mMainMute))
        return false;
    // The model's two limits are put in order first, since std::clamp needs lo <= hi whichever way
    // round they are given.
    const std::int32_t lo = std::min(mModel.mMAIN_VOLUME_MIN, mModel.mMAIN_VOLUME_MAX);
    const std::int32_t hi = std::max(mModel.mMAIN_VOLUME_MIN, mModel.mMAIN_VOLUME_MAX);
    p.mMainVolume = std::clamp(p.mMainVolume, lo, hi);
    return true;
}

bool ProfileFile::ReadBody(const cJSON* obj, Profile& p) {
    // Also catches an absent "currentProfile", for which the lookup hands in null.
    if (!cJSON_IsObject(obj)) return false;
    if (!ReadInputs(obj, p)) return false;
    if (mModel.mENABLE_INPUT_MIXER && !ReadInputMixVolume(obj, p)) return false;
    // Has no result to test: damaged cross-source keys do not fail the load, unlike the other keys
    // read here.
    if (mModel.mENABLE_CROSS_SOURCE_MIX || mModel.mMXIER_CMD_FORMAT_CS47048) ReadCrossSource(obj, p);
    // Link partners are checked as output indices, with -1 as the one value outside them: 8
    // outputs allow -1..7. Bridge entries take the full int32 range.
    if (!ReadIntArray(obj, "outputs", mOutputs, 0, kMaxSpeakerType, p.mOutputs) ||
        !ReadIntArray(obj, "outputs_bk", mOutputs, 0, kMaxSpeakerType, p.mOutputsBk) ||
        !ReadIntArray(obj, "linkOutputs", mOutputs, -1, mOutputs - 1, p.mLinkPartner) ||
        !ReadIntArray(obj, "bridgeOutputs", mOutputs / 2, -kAnyInt - 1, kAnyInt, p.mBridge))
        return false;
    // ReadRow stores int32 values, so the flags pass through this array and are reduced to zero or
    // nonzero afterwards.
    std::int32_t show[kMaxChannels];
    if (!ReadIntArray(obj, "showOutChEqualizer", mOutputs, -kAnyInt - 1, kAnyInt, show)) return false;
    for (int ch = 0; ch < mOutputs; ++ch) p.mShowOutChEqualizer[ch] = show[ch] != 0;
    if (!ReadIndex(obj, "currOutChannel", 0, mOutputs - 1, p.mCurChannel) || !ReadBool(obj, "linkMode", p.mLinkMode) ||
        !ReadBool(obj, "lockMode", p.mLockMode))
        return false;
    if (mModel.mENABLE_NOISE_THRESHOLD && !ReadInt(obj, "inputThreshold", p.mInputThreshold)) return false;
    if (mModel.mENABLE_POWEROFF_DELAY && !ReadInt(obj, "powerOffDelay", p.mPowerOffDelay)) return false;
    return ReadInMixPhase(obj, p) && ReadChannels(obj, p);
}

// Three results are needed because BeginLoad treats another model's id differently from an absent
// one: 0 ends the load with its own message, and -1 goes on to the ordinary load error.
int ProfileFile::CheckModel(const cJSON* obj) const {
    const cJSON* model = cJSON_GetObjectItemCaseSensitive(obj, "model");
    if (!FiniteNumber(model)) return -1;
    return SaturatedInt(model->valuedouble) == mModel.mFwModelID ? 1 : 0;
}

bool ProfileFile::BeginLoad(std::string_view text, bool sayLoadError, ProfileFileResult& result, int& model) {
    if (!ParseText(text)) {
        if (sayLoadError) result.message = kLoadError;
        return false;
    }
    // A result of -1 still returns true from here, with the tree kept, so both loaders must test
    // model == 1 before they read on.
    model = CheckModel(mTree);
    if (model == 0) {
        // Another model's file is said whether or not the load is interactive.
        result.message = kNotMatch;
        DebugLog(L"read profile file error! error1\n");
        FreeParse();
        return false;
    }
    return true;
}

ProfileFileResult ProfileFile::LoadFile(const fs::path& path, bool sayLoadError,
                                        const std::function<ProfileFileResult(std::string_view)>& load) {
    // The text lives until this function returns, which covers the whole call to `load`; the
    // string_view passed on must not be kept beyond it.
    const std::optional<std::string> text = ReadFileToBuffer(path);
    if (!text) {
        ProfileFileResult result;
        if (sayLoadError) result.message = kLoadError;
        return result;
    }
    return load(*text);
}

ProfileFileResult ProfileFile::LoadSceneText(std::string_view text, Profile& target, bool interactive) {
    ProfileFileResult result;
    int model = 0;
    if (!BeginLoad(text, interactive, result, model)) return result;
    // Starts as a copy of the target, so values that the file does not carry, such as keys
    // switched off for this model or skipped cross-source keys, keep their present settings. It
    // lives on the heap, which spares the stack a whole Profile.
    auto scratch = std::make_unique<Profile>(target);
    if (model == 1 && cJSON_IsObject(mTree) && ReadHeader(mTree, *scratch) && ReadBody(mTree, *scratch)) {
        // The only write to the target, made after header and body have both been accepted.
        target = *scratch;
        FreeParse();
        DebugLog(L"read profile file ok\n");
        result.ok = true;
        return result;
    }
    DebugLog(L"read profile file error! error\n");
    if (interactive) result.message = kLoadError;
    DebugLog(L"read profile file error! error1\n");
    FreeParse();
    return result;
}

ProfileFileResult ProfileFile::LoadSceneFile(const fs::path& path, Profile& target, bool interactive) {
    // Capturing by reference is sound because LoadFile calls the function before it returns and
    // does not store it.
    return LoadFile(path, interactive, [&](std::string_view text) { return LoadSceneText(text, target, interactive); });
}

ProfileFileResult ProfileFile::LoadWholeText(std::string_view text, Profile& live,
                                             std::span<SceneNameSlot, kProfileSceneCount> names,
                                             std::span<Profile, kProfileSceneCount> scenes) {
    ProfileFileResult result;
    int model = 0;
    if (!BeginLoad(text, true, result, model)) return result;
    auto liveScratch = std::make_unique<Profile>(live);
    std::array<SceneNameSlot, kProfileSceneCount> nameScratch{};
    std::vector<std::unique_ptr<Profile>> sceneScratch;
    // The header goes into the same scratch as "currentProfile" below, so the live profile is put
    // together from two places in the file.
    bool ok = model == 1 && cJSON_IsObject(mTree) && ReadHeader(mTree, *liveScratch);
    if (ok) {
        const cJSON* arr = cJSON_GetObjectItemCaseSensitive(mTree, "sceneName");
        // The exact count keeps i inside nameScratch, so the loop needs no bound of its own.
        ok = cJSON_IsArray(arr) && cJSON_GetArraySize(arr) == kProfileSceneCount;
        int i = 0;
        for (const cJSON* item = ok ? arr->child : nullptr; ok && item; item = item->next, ++i) {
            // A name longer than its 16-byte slot keeps the groups that fit, the rest of the
            // slot zero: the slot can hold no more, and the file is otherwise sound.
            std::size_t len = nameScratch[i].size();
            // `ok` is also the loop condition, so the first entry that is not a string ends the
            // walk and skips the later stages.
            ok = cJSON_IsString(item);
            if (ok) Base64Decode(item->valuestring, nameScratch[i].data(), len);
        }
    }
    ok = ok && ReadBody(cJSON_GetObjectItemCaseSensitive(mTree, "currentProfile"), *liveScratch);
    if (ok) {
        const cJSON* arr = cJSON_GetObjectItemCaseSensitive(mTree, "sceneArray");
        ok = cJSON_IsArray(arr) && cJSON_GetArraySize(arr) == kProfileSceneCount;
        int i = 0;
        for (const cJSON* item = ok ? arr->child : nullptr; ok && item; item = item->next, ++i) {
            // Each scene starts from its own present contents, for the same reason as the live
            // scratch. The count check above keeps scenes[i] in range.
            sceneScratch.push_back(std::make_unique<Profile>(scenes[i]));
            ok = ReadBody(item, *sceneScratch.back());
        }
    }
    // Everything needed is in the scratch copies by now, so the tree can go before the outcome is
    // looked at, and both exits leave nothing parsed.
    FreeParse();
    if (!ok) {
        DebugLog(L"read profile file error! error\n");
        result.message = kLoadError;
        DebugLog(L"read profile file error! error1\n");
        return result;
    }
    // From here on no check can fail, so live profile, names and scenes change together.
    // sceneScratch holds exactly kProfileSceneCount entries, because `ok` needs the full array to
    // have been read.
    live = *liveScratch;
    std::copy(nameScratch.begin(), nameScratch.end(), names.begin());
    for (int i = 0; i < kProfileSceneCount; ++i) scenes[i] = *sceneScratch[i];
    DebugLog(L"read profile file ok\n");
    result.ok = true;
    return result;
}

ProfileFileResult ProfileFile::LoadWholeFile(const fs::path& path, Profile& live,
                                             std::span<SceneNameSlot, kProfileSceneCount> names,
                                             std::span<Profile, kProfileSceneCount> scenes) {
    // Passes true so that an unreadable file gives the load error message, in line with
    // LoadWholeText, which has no silent mode.
    return LoadFile(path, true, [&](std::string_view text) { return LoadWholeText(text, live, names, scenes); });
}
