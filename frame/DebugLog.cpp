#include "frame/DebugLog.h"

std::atomic<bool> gLogTimeStamp{true};

namespace frame::logdetail {
bool LogOpen() { return false; }
int DebugLogArgs(std::wstring_view, std::span<const LogArg>) { return 0; }
}  // namespace frame::logdetail

void InitConsoleWindow(const std::filesystem::path&) {}
void ConsolePrint(std::u16string_view) {}
bool OpenDebugLogIfFlagged(const std::filesystem::path&) { return false; }
void SetConsoleSinkForTest(std::function<void(std::u16string_view)>) {}
void CloseDebugLogForTest() {}
