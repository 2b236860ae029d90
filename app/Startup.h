#pragma once
// The program's start-up, build loop and shutdown.
//
// Start-up: the debug log when "savelog.ini" is in the working folder, the carried fonts
// when the model needs them, then one build of the main window per model: the kit is
// pointed at the current model's skin, CMainWnd is created (1230 x 650, centred) and the
// message loop runs until the window is gone. A model change with another skin folder
// (gNeedReload) builds it again for the new model; otherwise the program ends.
//
// Exit codes: 0 for a normal close (also after rebuilds); 1 when the main window cannot
// be created; 2 when there is no display to open it on. Failures are said on standard
// error and in the log.
#include <filesystem>
#include <functional>
#include <memory>

#include "frame/Screen.h"
#include "platform/HotPlug.h"

class CMainWnd;

namespace app {

struct StartupOptions {
    // Folder of the flag files and of "save.log"; empty: the current directory.
    std::filesystem::path workDir;
    // Called once per build with the shown main window, before its message loop runs
    // (build 1, 2, ... after reloads). Tests drive the window from here.
    std::function<void(CMainWnd& window, int build)> onMainWindowShown;
    // Where the main window's hot-plug notices come from. Empty: the preloaded device
    // simulator's channel when there is one (scripts/run-sim.sh), else the system's udev.
    std::function<std::unique_ptr<platform::HidEventSource>()> hotPlugSource;
    // Replaces the start of a new copy after a display change (tests); empty: the real one.
    std::function<void()> restartProgram;
    // Replaces the survey of the attached screens, which decides the interface DPI (tests);
    // empty: the screens the display system reports.
    DisplaySurvey displaySurvey;
};

// The whole program (the entry's steps). Makes the application object unless one exists.
int RunProgram(int argc, char** argv, const StartupOptions& options = {});

// Points the window kit at the current model's skin: its folder and its archive, the
// program resource of type "ZIPRES" named by mSkinZipIDR. A missing or empty resource
// is said on standard error and in the log and leaves the kit without a skin (the
// windows still open, empty). Returns false in that case.
bool SetupSkinResources();

// The program version written to the log and shown in the about box.
inline constexpr const wchar_t* kProgramVersion = L"v6.8.16";

}  // namespace app
