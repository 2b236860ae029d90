#pragma once
// Opens the debug log in a fresh temporary folder and collects what it echoes, so a test
// can see the lines a piece of code logged.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "frame/DebugLog.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

using testsupport::ReadFile;
using testsupport::TempDir;
// The UTF-16LE bytes of `text`, as the log file holds them.
inline std::string Utf16LeBytes(std::u16string_view text) {
    const std::vector<std::uint8_t> bytes = platform::Utf16ToLeBytes(text);
    return std::string(bytes.begin(), bytes.end());
}

class LogCapture {
public:
    explicit LogCapture(bool withFlag = true) {
        SetConsoleSinkForTest([this](std::u16string_view t) {
            std::lock_guard<std::mutex> g(mLock);
            mEcho.append(t);
        });
        if (withFlag) dir.Touch("savelog.ini");
        opened = OpenDebugLogIfFlagged(dir.Path());
    }
    ~LogCapture() {
        CloseDebugLogForTest();
        SetConsoleSinkForTest(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::u16string Echo() {
        std::lock_guard<std::mutex> g(mLock);
        return mEcho;
    }
    // The echoed lines (UTF-8) with their "[hh:mm:ss.mmm] " stamps taken off.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        std::string all = platform::Utf16ToUtf8(Echo());
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            if (line.size() >= 15 && line[0] == '[' && line[13] == ']') line = line.substr(15);
            out.push_back(line);
            start = end + 1;
        }
        return out;
    }
    std::filesystem::path LogPath() const { return dir.Path() / "save.log"; }

    TempDir dir;
    bool opened = false;

private:
    std::mutex mLock;
    std::u16string mEcho;
};
