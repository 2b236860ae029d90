/*
 * Saves and loads scene files and whole-configuration files through ProfileFile, and checks that a
 * refused load leaves its target as it was. Profiles are compared by the text they serialize to,
 * so members outside the file need checks of their own. The damage tests take valid text, alter
 * one thing, mostly through the JSON tree, load the result into a target holding other values and
 * compare the target's text before and after. Whole bundles what a whole-configuration load
 * writes: the live profile, the scenes and their names.
 */
#include "model/ProfileFile.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/ModelCfg.h"
#include "model/Profile.h"
#include "platform/Text.h"
#include "../ScrambledProfile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The default scene text with one change made through the JSON tree.
std::string Edited(const std::string& text, const std::function<void(cJSON*)>& edit) {
    // The text has to parse, as the edit receives the tree unchecked. The printed string is a
    // separate allocation owned here, copied into the result before it and the tree are freed.
    cJSON* root = cJSON_Parse(text.c_str());
    edit(root);
    char* printed = cJSON_PrintUnformatted(root);
    std::string out(printed);
    cJSON_free(printed);
    cJSON_Delete(root);
    return out;
}

// The result still belongs to the tree, and is null when the key or the index does not exist.
cJSON* Channel(cJSON* root, int ch) { return cJSON_GetArrayItem(cJSON_GetObjectItem(root, "channels"), ch); }
// The tree takes over the value and frees the item it replaces. Only an existing key can be
// replaced: a misspelt one leaves the text as it was, and a damage case would then load without
// error.
void Set(cJSON* obj, const char* key, cJSON* value) { cJSON_ReplaceItemInObjectCaseSensitive(obj, key, value); }
void SetNum(cJSON* obj, const char* key, double v) { Set(obj, key, cJSON_CreateNumber(v)); }
void SetEntry(cJSON* root, const char* key, int index, double v) {
    cJSON_ReplaceItemInArray(cJSON_GetObjectItem(root, key), index, cJSON_CreateNumber(v));
}

std::string Fixture(const char* name) {
    // The environment variable wins over the path compiled in. With neither set the result is
    // empty text, which the caller has to tell apart from a real fixture.
    const char* root = std::getenv("KORVEL_SOURCE_DIR");
#ifdef KORVEL_TEST_SOURCE_DIR
    if (!root) root = KORVEL_TEST_SOURCE_DIR;
#endif
    return root ? ReadFile(fs::path(root) / "tests/model/files" / name) : std::string();
}

// The fixture comes from the documented defaults, checked against an independent
// generator (README.md and make_default_scene.py beside it), never from this code.
TEST(ProfileFile, DefaultSceneMatchesFixture) {
    TempDir dir;
    Profile p;
    ProfileFile file;
    const fs::path path = dir.Path() / "default.spf";
    const ProfileFileResult r = file.SaveSceneFile(p, path, true);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "${profile_save_ok}");
    const std::string fixture = Fixture("default_scene.spf");
    // Stops here when the fixture was not found, rather than reporting a mismatch against empty
    // text.
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(ReadFile(path), fixture);
    // The save leaves nothing beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(ProfileFile, SceneRoundTripRestoresSavedMembersOnly) {
    TempDir dir;
    ProfileFile file;
    auto saved = std::make_unique<Profile>();
    Scramble(*saved, 1);
    const fs::path path = dir.Path() / "scene.spf";
    ASSERT_TRUE(file.SaveSceneFile(*saved, path, false).ok);

    auto loaded = std::make_unique<Profile>();
    // Two members the file does not hold, set before the load so that the checks at the end can
    // tell whether it left them alone.
    loaded->mChannels[2].compressorOn = false;
    loaded->mEqBands[2][4].type = 1;
    const ProfileFileResult r = file.LoadSceneFile(path, *loaded, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "");
    // Equal text covers the saved members together, but would also hold if a member were missing
    // from the file altogether. The direct comparisons below catch that for a gain, a Q and a
    // cross-source gain.
    EXPECT_EQ(file.SceneText(*loaded), file.SceneText(*saved));
    EXPECT_EQ(loaded->mChannels[3].gain, saved->mChannels[3].gain);
    EXPECT_EQ(loaded->mEqBands[1][7].Q, saved->mEqBands[1][7].Q);
    EXPECT_EQ(loaded->mCsmViceGain[4][3], saved->mCsmViceGain[4][3]);
    // Neither the compressor switch nor the band type is in the file.
    EXPECT_FALSE(loaded->mChannels[2].compressorOn);
    EXPECT_EQ(loaded->mEqBands[2][4].type, 1);
}

// A six- or eight-output layout writes that many channel objects whatever the model's
// output count; such a file reads back into a Profile of the same layout, and a
// Profile of the model's own layout still wants one object per output.
TEST(ProfileFile, LayoutOfOtherOutputCountReadsBack) {
    ProfileFile file;
    for (bool six : {true, false}) {
        auto saved = std::make_unique<Profile>();
        saved->SetChannelCount(six);
        Scramble(*saved, 2);
        const std::string text = file.SceneText(*saved);

        auto loaded = std::make_unique<Profile>();
        // The layout has to be set before loading, because the reader expects as many channel
        // objects as the target's own layout has.
        loaded->SetChannelCount(six);
        ASSERT_TRUE(file.LoadSceneText(text, *loaded, false).ok) << six;
        EXPECT_EQ(file.SceneText(*loaded), text) << six;

        // Keeps the model's own layout, so the same text that loaded above has to be refused here
        // without changing anything.
        auto full = std::make_unique<Profile>();
        const std::string before = file.SceneText(*full);
        EXPECT_FALSE(file.LoadSceneText(text, *full, false).ok) << six;
        EXPECT_EQ(file.SceneText(*full), before) << six;
    }
}
// One way to spoil a valid scene: make turns the good text into the damaged one, and message is
// what an interactive load then reports.
struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> make;
    const char* message;  // when interactive
};

TEST(ProfileFile, DamagedScenesAreRefusedAndLeaveTheTargetAlone) {
    TempDir dir;
    ProfileFile file;
    Profile clean;
    const std::string good = file.SceneText(clean);
    // Wraps a change to the tree as a function from text to text, so tree edits and raw text cuts
    // fit the same table. The inner lambda holds fn by value, since it outlives this call.
    auto edit = [](std::function<void(cJSON*)> fn) {
        return [fn](const std::string& t) { return Edited(t, fn); };
    };
    const char* load = "${profile_load_error}";
    const Damage cases[] = {
        {"empty", [](const std::string&) { return std::string(); }, load},
        {"not json", [](const std::string&) { return std::string("scene"); }, load},
        {"truncated", [](const std::string& t) { return t.substr(0, t.size() / 2); }, load},
        {"trailing bytes", [](const std::string& t) { return t + "}"; }, load},
        {"other model", edit([](cJSON* r) { SetNum(r, "model", 96); }), "${software_not_match}"},
        {"model missing", edit([](cJSON* r) { cJSON_DeleteItemFromObject(r, "model"); }), load},
        {"model as text", edit([](cJSON* r) { Set(r, "model", cJSON_CreateString("95")); }), load},
        {"source 10", edit([](cJSON* r) { SetNum(r, "source", 10); }), load},
        {"source as text", edit([](cJSON* r) { Set(r, "source", cJSON_CreateString("0")); }), load},
        {"bool as true", edit([](cJSON* r) { Set(Channel(r, 0), "mute", cJSON_CreateTrue()); }), load},
        {"null gain", edit([](cJSON* r) { Set(Channel(r, 0), "gain", cJSON_CreateNull()); }), load},
        {"infinite gain", [](const std::string& t) {
             std::string s = t;
             // Done on the text because cJSON prints an infinite number as null, so the tree
             // cannot carry one. The 8 characters replaced are the quoted key, the colon and the
             // 0; the opening quote keeps eqGain from matching. 1e999 is beyond a double and reads
             // as infinity.
             const std::size_t at = s.find("\"gain\":0");
             return s.replace(at, 8, "\"gain\":1e999");
         }, load},
        {"15 channels", edit([](cJSON* r) { cJSON_DeleteItemFromArray(cJSON_GetObjectItem(r, "channels"), 15); }), load},
        {"eqArray shorter than eqSize",
         edit([](cJSON* r) { cJSON_DeleteItemFromArray(cJSON_GetObjectItem(Channel(r, 3), "eqArray"), 0); }), load},
        {"eqSize 40", edit([](cJSON* r) { SetNum(Channel(r, 0), "eqSize", 40); }), load},
        {"currOutChannel 16", edit([](cJSON* r) { SetNum(r, "currOutChannel", 16); }), load},
        {"outputs entry 29", edit([](cJSON* r) { SetEntry(r, "outputs", 2, 29); }), load},
        {"linkOutputs entry 16", edit([](cJSON* r) { SetEntry(r, "linkOutputs", 0, 16); }), load},
        {"bpType 4", edit([](cJSON* r) { SetNum(cJSON_GetObjectItem(Channel(r, 1), "crossover"), "bpType", 4); }), load},
        {"filter type 0",
         edit([](cJSON* r) { SetNum(cJSON_GetObjectItem(cJSON_GetObjectItem(Channel(r, 1), "crossover"), "hp"), "type", 0); }),
         load},
        {"slope 9",
         edit([](cJSON* r) { SetNum(cJSON_GetObjectItem(cJSON_GetObjectItem(Channel(r, 1), "crossover"), "lp"), "slope", 9); }),
         load},
        {"inputs row short", edit([](cJSON* r) {
             // Only the last of the ten rows is one entry short, so checking the first row alone
             // would not find it.
             cJSON_DeleteItemFromArray(cJSON_GetArrayItem(cJSON_GetObjectItem(r, "inputs"), 9), 0);
         }), load},
        {"mix volume missing", edit([](cJSON* r) { cJSON_DeleteItemFromObject(r, "inputMixVolume"); }), load},
        {"band without gain", edit([](cJSON* r) {
             // A single key missing from a single band, the sixth of channel 0, is enough to
             // refuse the whole scene.
             cJSON_DeleteItemFromObject(cJSON_GetArrayItem(cJSON_GetObjectItem(Channel(r, 0), "eqArray"), 5), "eqGain");
         }), load},
    };
    for (const Damage& d : cases) {
        for (bool interactive : {true, false}) {
            SCOPED_TRACE(std::string(d.name) + (interactive ? " (interactive)" : ""));
            auto target = std::make_unique<Profile>();
            // The damaged text comes from a default Profile, so a target with other values shows
            // it if part of the file was copied before the refusal.
            Scramble(*target, 2);
            // Not part of the text compared below, so it is checked on its own.
            target->mChannels[0].compressorOn = false;
            const std::string before = file.SceneText(*target);
            const fs::path path = dir.Path() / "damaged.spf";
            WriteFile(path, d.make(good));
            const ProfileFileResult r = file.LoadSceneFile(path, *target, interactive);
            EXPECT_FALSE(r.ok);
            // A load that is not interactive fails with an empty message, except for a file of
            // another model, which is reported either way.
            const bool alwaysShown = std::string(d.message) == "${software_not_match}";
            EXPECT_EQ(r.message, interactive || alwaysShown ? d.message : "");
            EXPECT_EQ(file.SceneText(*target), before);
            EXPECT_FALSE(target->mChannels[0].compressorOn);
        }
    }
}

TEST(ProfileFile, MissingOversizedAndSpecialFilesAreRefused) {
    TempDir dir;
    ProfileFile file;
    auto target = std::make_unique<Profile>();
    Scramble(*target, 3);
    const std::string before = file.SceneText(*target);

    const fs::path big = dir.Path() / "big.spf";
    WriteFile(big, file.SceneText(*target));
    // Grows a valid scene to one byte over the limit; the added part is zero bytes.
    fs::resize_file(big, kMaxProfileFileBytes + 1);
    EXPECT_EQ(file.LoadSceneFile(big, *target, true).message, "${profile_load_error}");
    EXPECT_EQ(file.LoadSceneFile(dir.Path() / "missing.spf", *target, true).message, "${profile_load_error}");
    // The path names the folder itself, which exists but is not a regular file.
    EXPECT_EQ(file.LoadSceneFile(dir.Path(), *target, true).message, "${profile_load_error}");
    EXPECT_EQ(file.SceneText(*target), before);
}

TEST(ProfileFile, OutOfRangeNumbersAreClampedOrSaturated) {
    ProfileFile file;
    Profile clean;
    // Quantities outside their range are pulled to the nearest limit and the load succeeds, unlike
    // selectors such as slope 9 or bpType 4, which refuse the file. Several numbers here fit
    // neither a float nor a 32-bit int, so the limit has to be applied before the value is
    // narrowed: converting 1e12 to such an int first would be undefined.
    const std::string text = Edited(file.SceneText(clean), [](cJSON* r) {
        cJSON* band = cJSON_GetArrayItem(cJSON_GetObjectItem(Channel(r, 0), "eqArray"), 0);
        SetNum(band, "eqGain", 1e6);
        SetNum(band, "eqFactor", 0);
        SetNum(band, "freq", -5);
        SetNum(Channel(r, 0), "delay", 1e30);
        SetNum(Channel(r, 0), "gain", 1e300);
        SetNum(Channel(r, 1), "gain", -1e300);
        SetNum(cJSON_GetObjectItem(cJSON_GetObjectItem(Channel(r, 0), "crossover"), "lp"), "fs", 1e12);
        SetNum(r, "mainVolume", -1e20);
        SetNum(r, "source", 1.7);
        cJSON* mix = cJSON_GetArrayItem(cJSON_GetArrayItem(cJSON_GetObjectItem(r, "inputMixVolume"), 0), 0);
        cJSON_ReplaceItemInArray(mix, 0, cJSON_CreateNumber(150));
    });
    auto p = std::make_unique<Profile>();
    ASSERT_TRUE(file.LoadSceneText(text, *p, false).ok);
    EXPECT_EQ(p->mEqBands[0][0].gain, 12.0f);
    // A factor of 0 is raised to the smallest Q allowed, so it never reaches the band as 0.
    EXPECT_EQ(p->mEqBands[0][0].Q, 0.5f);
    EXPECT_EQ(p->mEqBands[0][0].freq, CurModelCfg().mEQ_FREQ_MIN);
    EXPECT_EQ(p->mChannels[0].delay, CurModelCfg().mMAX_DELAY_MS);
    EXPECT_EQ(p->mChannels[0].gain, 0.0f);    // the channel volume's range, -60..0 dB
    EXPECT_EQ(p->mChannels[1].gain, -60.0f);
    EXPECT_EQ(p->mChannels[0].crossover.lp.fs, 20000);
    EXPECT_EQ(p->mMainVolume, CurModelCfg().mMAIN_VOLUME_MIN);
    // The fraction is cut off, not rounded: 1.7 becomes 1, a valid source.
    EXPECT_EQ(p->mInputSource, 1);
    EXPECT_EQ(p->mInputMixVolume[0][0][0], 100);
}

TEST(ProfileFile, CrossSourceKeysAreOptionalEach) {
    ProfileFile file;
    Profile clean;
    const std::string good = file.SceneText(clean);
    auto p = std::make_unique<Profile>();
    // Values that differ from the file's, to show for each of the three keys whether it was
    // applied or skipped.
    p->mCsmViceSource[1][1] = 7;
    p->mCsmViceCh[1][1] = 3;
    p->mCsmViceGain[1][1] = -9;
    const std::string text = Edited(good, [](cJSON* r) {
        cJSON_DeleteItemFromObject(r, "csmViceSource");
        // A source of 11 does not exist: this key is skipped whole.
        cJSON_ReplaceItemInArray(cJSON_GetArrayItem(cJSON_GetObjectItem(r, "csmViceCh"), 0), 0, cJSON_CreateNumber(99));
        // A valid change, so this key is applied although its two neighbours are not.
        cJSON_ReplaceItemInArray(cJSON_GetArrayItem(cJSON_GetObjectItem(r, "csmViceGain"), 0), 0, cJSON_CreateNumber(-4));
    });
    ASSERT_TRUE(file.LoadSceneText(text, *p, true).ok);
    EXPECT_EQ(p->mCsmViceSource[1][1], 7);
    // The entry at [0][0] is out of range, yet the valid one at [1][1] is not taken either: one
    // bad entry drops the whole key, while the load still succeeds.
    EXPECT_EQ(p->mCsmViceCh[1][1], 3);
    // The file's 0 replaces the -9 set above.
    EXPECT_EQ(p->mCsmViceGain[1][1], 0);
    EXPECT_EQ(p->mCsmViceGain[0][0], -4);
}

// The targets of one whole-configuration load. The span has a fixed extent, so scenes must keep
// exactly kProfileSceneCount elements.
struct Whole {
    std::unique_ptr<Profile> live = std::make_unique<Profile>();
    std::vector<Profile> scenes = std::vector<Profile>(kProfileSceneCount);
    std::array<SceneNameSlot, kProfileSceneCount> names{};
    std::span<Profile, kProfileSceneCount> sceneSpan() { return std::span<Profile, kProfileSceneCount>(scenes.data(), kProfileSceneCount); }
};

void Fill(Whole& w) {
    Scramble(*w.live, 4);
    for (int i = 0; i < kProfileSceneCount; ++i) {
        // Each scene gets its own seed, 10 to 19, and the live profile 4, so scenes stored in the
        // wrong order would change the text.
        Scramble(w.scenes[i], 10 + i);
        // Scenes 0 to 8 get names of 7 units, such as Scene 0; the last gets 8 units, which take
        // 16 bytes and leave no terminator.
        const std::u16string name = i == 9 ? u"Eightchr" : u"Scene " + std::u16string(1, char16_t(u'0' + i));
        const std::vector<std::uint8_t> bytes = platform::Utf16ToLeBytes(platform::Utf16Prefix(name, 8));
        // A shorter name fills 14 bytes, and the rest stays zero from the slot's initialization.
        std::copy(bytes.begin(), bytes.end(), w.names[i].begin());
    }
    w.names[3][0] = 0xE9;  // a non-ASCII unit
}

std::string WholeText(ProfileFile& f, Whole& w) {
    return f.WholeText(*w.live, std::span<const Profile, kProfileSceneCount>(w.scenes.data(), kProfileSceneCount), w.names);
}

TEST(ProfileFile, WholeConfigurationRoundTrip) {
    TempDir dir;
    ProfileFile file;
    Whole saved;
    Fill(saved);
    const fs::path path = dir.Path() / "all.wpf";
    const ProfileFileResult s = file.SaveWholeFile(
        *saved.live, std::span<const Profile, kProfileSceneCount>(saved.scenes.data(), kProfileSceneCount), saved.names, path);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.message, "");
    Whole loaded;
    const ProfileFileResult r = file.LoadWholeFile(path, *loaded.live, loaded.names, loaded.sceneSpan());
    ASSERT_TRUE(r.ok);
    // Compared as raw bytes, so the full-length name and the changed first byte of slot 3 have to
    // survive exactly.
    EXPECT_EQ(loaded.names, saved.names);
    EXPECT_EQ(WholeText(file, loaded), WholeText(file, saved));
    // The file holds the same bytes as the text, so what the tests on text show also applies to
    // files.
    EXPECT_EQ(ReadFile(path), WholeText(file, saved));
}

TEST(ProfileFile, OverlongSceneNameKeepsWhatFitsItsSlot) {
    ProfileFile file;
    Whole source;
    Fill(source);
    // 27 characters: six groups of 18 bytes, of which five (15 bytes) fit the slot.
    const std::string text = Edited(WholeText(file, source), [](cJSON* r) {
        cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "sceneName"), 2, cJSON_CreateString("QUFBQUFBQUFBQUFBQUFBQUFBQUFB"));
    });
    Whole target;
    // A name that is too long is cut, not refused: the load still succeeds.
    ASSERT_TRUE(file.LoadWholeText(text, *target.live, target.names, target.sceneSpan()).ok);
    SceneNameSlot expected{};
    // Each QUFB group decodes to three letters A and is stored whole or not at all. Five groups
    // give 15 bytes, a sixth would need 18, so the end of the slot stays zero.
    std::fill_n(expected.begin(), 15, std::uint8_t{'A'});
    EXPECT_EQ(target.names[2], expected);
    // The cut name does not spill into the slot before it or shift the others.
    EXPECT_EQ(target.names[1], source.names[1]);
}

TEST(ProfileFile, DamagedWholeFilesChangeNothing) {
    ProfileFile file;
    Whole source;
    Fill(source);
    const std::string good = WholeText(file, source);
    const std::pair<const char*, std::function<void(cJSON*)>> cases[] = {
        {"nine scenes", [](cJSON* r) { cJSON_DeleteItemFromArray(cJSON_GetObjectItem(r, "sceneArray"), 9); }},
        {"bad last scene", [](cJSON* r) { SetNum(cJSON_GetArrayItem(cJSON_GetObjectItem(r, "sceneArray"), 9), "currOutChannel", 99); }},
        {"name not text", [](cJSON* r) { cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "sceneName"), 0, cJSON_CreateNumber(1)); }},
        {"no current body", [](cJSON* r) { cJSON_DeleteItemFromObject(r, "currentProfile"); }},
        {"other model", [](cJSON* r) { SetNum(r, "model", 1); }},
    };
    for (const auto& [name, fn] : cases) {
        SCOPED_TRACE(name);
        Whole target;
        Fill(target);
        // Fill gives the target the same contents as the source, so the live profile gets seed 7
        // instead of 4 and the first name another letter. A refused load that had already stored
        // either would then show.
        Scramble(*target.live, 7);
        target.names[0][0] = 'X';
        const std::string before = WholeText(file, target);
        const auto names = target.names;
        const ProfileFileResult r = file.LoadWholeText(Edited(good, fn), *target.live, target.names, target.sceneSpan());
        EXPECT_FALSE(r.ok);
        // This load has no interactive switch, so a refusal carries a message in each case, with a
        // separate one for another model.
        EXPECT_EQ(r.message, std::string(name) == "other model" ? "${software_not_match}" : "${profile_load_error}");
        EXPECT_EQ(WholeText(file, target), before);
        EXPECT_EQ(target.names, names);
    }
}

TEST(ProfileFile, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    ProfileFile file;
    Profile p;
    // The target is a folder: the rename fails and nothing is left behind.
    const fs::path folder = dir.Path() / "taken.spf";
    // A file cannot be renamed over a directory, so the save gets as far as its last step and
    // fails there.
    fs::create_directory(folder);
    ProfileFileResult r = file.SaveSceneFile(p, folder, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "${profile_create_error}");
    EXPECT_TRUE(fs::is_directory(folder));
    // The one entry left is the folder itself, so no temporary file remains beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    // Missing parent folders are not created. Without the interactive flag the message stays
    // empty, and ok is the only sign of the failure.
    r = file.SaveSceneFile(p, dir.Path() / "no" / "such" / "folder.spf", false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "");

    // Replacing an existing file keeps its permissions.
    const fs::path existing = dir.Path() / "old.spf";
    WriteFile(existing, "old");
    // Read and write for the owner only, narrower than a new file usually gets, so a replacement
    // with default permissions would be noticed.
    fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(file.SaveSceneFile(p, existing, false).ok);
    EXPECT_EQ(fs::status(existing).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(existing), file.SceneText(p));
}

}  // namespace
