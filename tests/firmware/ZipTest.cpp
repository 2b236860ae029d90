// Extraction of an archive into a work folder: bare names only, odd names skipped,
// nothing written through a link or over a file, the current directory untouched, and a
// file that is not an archive refused.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controller/EqualizerManager.h"
#include "kit/ZipReader.h"
#include "platform/Text.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

// Stores names exactly as given and in the given order, including duplicates and "../" paths. It
// returns void because the ASSERT macros need that; a failed one leaves only this function, and
// the calling test goes on.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, body] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        // An empty body leaves an entry without data, as used for the folder entry "fw/".
        if (!body.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zf, body.data(), static_cast<unsigned>(body.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    // Closing writes the central directory, without which the archive can't be opened.
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// A missing file reads as an empty string, so comparing with a non-empty text also proves that the
// file exists.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ZipExtraction : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/korvel-ziptest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // With an error code, a failed removal doesn't throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
};

// The entries cover the cases one by one: "../../escape.bin" and "fw\\sub\\two.bin" are reduced to
// their last part, "fw/.." and "fw/." leave no usable name, and three.txt doesn't match "*.bin".
TEST_F(ZipExtraction, BareNamesOnlyAndNothingThroughALink) {
    const std::string archive = dir + "/a.zip";
    WriteZip(archive, {{"fw/", ""},
                       {"fw/one.bin", "1"},
                       {"../../escape.bin", "2"},
                       {"fw/..", "3"},
                       {"fw/.", "4"},
                       {"fw\\sub\\two.bin", "5"},
                       {"fw/linked.bin", "6"},
                       {"fw/one.bin", "7"},  // a second entry of one bare name: the first stays
                       {"other/three.txt", "8"}});
    // Something planted where an entry would go: a link to a file outside.
    fs::create_directories(dir + "/work/skin");
    // The temporary stream closes at the end of the statement, so "keep" is on disk before the
    // link is made.
    std::ofstream(dir + "/outside.bin") << "keep";
    fs::create_symlink(dir + "/outside.bin", dir + "/work/skin/linked.bin");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    std::u16string folder;
    // Skipped entries don't count as a failure: the call must still return true.
    ASSERT_TRUE(EqualizerManager::UnzipArchiveToTemp(dir + "/work", platform::Utf8ToUtf16(archive), "skin", folder, "",
                                                     "*.bin"));
    EXPECT_EQ(platform::Utf16ToUtf8(folder), dir + "/work/skin");
    std::vector<std::string> names;
    // Directory order is unspecified, hence the sort before comparing.
    for (const auto& e : fs::directory_iterator(dir + "/work/skin")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // linked.bin is in the list because the planted link is still there, not because the entry was
    // extracted.
    EXPECT_EQ(names, (std::vector<std::string>{"escape.bin", "linked.bin", "one.bin", "two.bin"}));
    EXPECT_EQ(Read(dir + "/work/skin/one.bin"), "1");
    EXPECT_EQ(Read(dir + "/work/skin/two.bin"), "5");
    EXPECT_EQ(Read(dir + "/outside.bin"), "keep");
    // This is where the raw name would have led: from <dir>/work/skin, "../../escape.bin" is
    // <dir>/escape.bin.
    EXPECT_FALSE(fs::exists(dir + "/escape.bin"));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    // The current directory belongs to the whole process, so a change would affect later relative
    // paths everywhere.
    EXPECT_STREQ(before, after);

    // Deleting the folder removes the link, not what it points to.
    EqualizerManager::DeleteFolder(dir + "/work");
    EXPECT_FALSE(fs::exists(dir + "/work"));
    EXPECT_EQ(Read(dir + "/outside.bin"), "keep");
}

TEST_F(ZipExtraction, ReaderListsFoldersAndRefusesWhatItCannotRead) {
    const std::string archive = dir + "/b.zip";
    WriteZip(archive, {{"fw/", ""}, {"fw/x.bin", "abc"}});
    kit::ZipReader zip;
    ASSERT_TRUE(zip.Open(archive, ""));
    // Entries keep the archive's order, so index 0 is the folder and index 1 the file.
    ASSERT_EQ(zip.Entries().size(), 2u);
    EXPECT_TRUE(zip.Entries()[0].folder);
    EXPECT_FALSE(zip.Entries()[1].folder);
    std::vector<std::uint8_t> bytes;
    // A folder has no bytes to read and gives the same code as index 7, which is past the end.
    EXPECT_EQ(zip.Read(0, bytes), kit::ZipReader::kNoEntry);
    EXPECT_EQ(zip.Read(1, bytes), kit::ZipReader::kOk);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    EXPECT_EQ(zip.Read(7, bytes), kit::ZipReader::kNoEntry);
    EXPECT_FALSE(kit::ZipReader().Open(dir + "/missing.zip", ""));
    // Unlike missing.zip this file exists, so the refusal has to come from its content.
    std::ofstream(dir + "/not.zip") << "plain text";
    EXPECT_FALSE(kit::ZipReader().Open(dir + "/not.zip", ""));
}

}  // namespace
}  // namespace fwtest
