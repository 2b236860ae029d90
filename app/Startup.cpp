/*
 * Runs the program as a loop of window builds, with set-up before the loop and clean-up after it.
 * A pass loads the model, points the kit at the skin named in that model's record, creates the
 * window and blocks in the message loop, so the model must be loaded before the skin step reads
 * it. The reload flag then decides between another pass and the end. Small adapters hand screens,
 * fonts and embedded resources to the frame code in its own types.
 */
#include "app/Startup.h"

#include "app/SimHotPlug.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>

#include "frame/DebugLog.h"
#include "frame/Fonts.h"
#include "frame/ModelCfg.h"
#include "frame/Screen.h"
#include "kit/Application.h"
#include "kit/Resources.h"
#include "kit/Window.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/Screens.h"
#include "platform/Text.h"
#include "ui/MainWnd.h"

namespace app {
namespace {

// First size of the main window; the skin is designed for the model's larger design
// size and the DPI choice scales it to the screen.
constexpr int kMainWidth = 1230;
constexpr int kMainHeight = 650;

void SayFailure(const std::string& text) {
    std::fprintf(stderr, "korvel: %s\n", text.c_str());
    DebugLog(L"%S\n", text);
}

// Qt decides on its platform plugin when the application object is made and aborts the
// process when it cannot reach a display; say so plainly before that happens.
bool DisplayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) {
        const std::string p = platform;
        // These are prefix tests, so "wayland-egl" goes on to the display variables below, while
        // "offscreen" returns true without them.
        if (p.rfind("xcb", 0) != 0 && p.rfind("wayland", 0) != 0) return true;  // offscreen, vnc, ...
    }
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

DisplayLayout SurveyScreens() {
    const platform::ScreenLayout now = platform::CurrentScreens();
    auto conv = [](const platform::ScreenRect& r) { return ScreenRect{r.left, r.top, r.right, r.bottom}; };
    DisplayLayout layout;
    layout.primary = conv(now.primary);
    for (const auto& r : now.others) layout.others.push_back(conv(r));
    return layout;
}

FontSystem CarriedFontSystem() {
    FontSystem sys;
    sys.isFontInstalled = [](std::string_view face) { return platform::IsFontFamilyInstalled(face); };
    sys.resource = [](std::string_view name) -> std::optional<std::span<const std::byte>> {
        // An empty span is turned into nullopt, so the caller gets either a resource with bytes or
        // nothing.
        const auto bytes = kit::FindResource("BIN", name);
        if (bytes.empty()) return std::nullopt;
        return std::as_bytes(bytes);
    };
    sys.install = [](std::string_view fileName, std::span<const std::byte> bytes) {
        // The explicit length keeps zero bytes inside the font from cutting it short.
        return platform::InstallUserFont(
            fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    return sys;
}

// Logs the start-up lines when the flag file is there.
void OpenLogIfAsked(const std::filesystem::path& workDir) {
    if (!OpenDebugLogIfFlagged(workDir)) return;
    const ModelCfg& m = CurModelCfg();
    DebugLog(L"MODEL_NAME: %S\n", m.mModelName);
    DebugLog(L"FW_MODEL_ID: %d\n", m.mFwModelID);
    DebugLog(L"SW_MODEL_ID: %d\n", m.mSwModelID);
    DebugLog(L"VERSION: %s\n", kProgramVersion);
    DebugLog(L"INNER_FW: %d, %d\n", m.mINNER_FW_MAIN_VER, m.mINNER_FW_SLAVE_VER);
}

}  // namespace

bool SetupSkinResources() {
    const ModelCfg& m = CurModelCfg();
    // The skin folder of the record is written with Windows separators.
    std::string folder = platform::Utf16ToUtf8(m.mSkinPath);
    for (char& c : folder)
        if (c == '\\') c = '/';
    kit::Skin::SetResourcePath(kit::GetInstancePath() + folder);
    DebugLog(L"%s\n", m.mSkinZipIDR);
    const std::string name = platform::Utf16ToUtf8(m.mSkinZipIDR);
    const auto zip = kit::FindResource("ZIPRES", name);
    if (zip.empty()) {
        SayFailure("skin resource " + name + " is missing or empty; the windows will be empty");
        return false;
    }
    // The archive's password is a build setting the packer recorded with the resource.
    if (!kit::Skin::SetZip(zip, kit::EmbeddedPassword(name))) {
        SayFailure("skin resource " + name + " is not a zip archive; the windows will be empty");
        return false;
    }
    // The list is read after SetZip has accepted the archive, because it is looked up inside that
    // archive.
    if (!kit::Skin::LoadResourceList("xml\\res.xml")) {
        SayFailure("skin resource " + name + " has no readable xml/res.xml: " + kit::Skin::LastError());
        return false;
    }
    return true;
}

int RunProgram(int argc, char** argv, const StartupOptions& options) {
    std::error_code ec;
    // With the error code, a current folder that cannot be read gives an empty path instead of an
    // exception.
    const std::filesystem::path workDir =
        options.workDir.empty() ? std::filesystem::current_path(ec) : options.workDir;
    OpenLogIfAsked(workDir);

    std::unique_ptr<QApplication> app;
    // An application object made by the caller is reused: app stays null, the display check is
    // skipped and the object is not destroyed here.
    if (!QCoreApplication::instance()) {
        if (!DisplayAvailable()) {
            SayFailure("no display found (DISPLAY and WAYLAND_DISPLAY are unset); start the program from a "
                       "desktop session or under a virtual display: xvfb-run -a bash scripts/run.sh");
            return 2;
        }
        app = kit::CreateApplication(argc, argv);
    }
    SetDisplaySurvey(options.displaySurvey ? options.displaySurvey : DisplaySurvey(SurveyScreens));

    EnsureCarriedFonts(CurModelCfg(), CarriedFontSystem());
    // COM and OLE have no counterpart here: nothing to initialise.

    int build = 0;
    int exitCode = 0;
    for (;;) {
        DebugLog(L"loading... modelIndex = %d\n", modelIndex.load());
        onLoadModel();
        SetupSkinResources();
        auto window = std::make_unique<CMainWnd>();
        if (options.hotPlugSource) {
            window->mHotPlugSource = options.hotPlugSource;
        } else if (const auto channel = FindPreloadedSimulator()) {
            DebugLog(L"hot plug: the preloaded simulator's notices\n");
            // The channel is captured by value because the window keeps this function after the
            // local optional has gone out of scope.
            window->mHotPlugSource = [c = *channel] { return MakeSimHotPlugSource(c); };
        }
        if (options.restartProgram) window->mRestartProgram = options.restartProgram;
        const std::string title = platform::Utf16ToUtf8(CurModelCfg().mProgramTitle);
        if (!window->Create(nullptr, title, kit::kStyleOverlapped | kit::kStyleVisible, 0, 0, kMainWidth,
                            kMainHeight)) {
            SayFailure("the main window cannot be created");
            // Leaves through the common clean-up below; the window object is destroyed as the loop
            // body is left.
            exitCode = 1;
            break;
        }
        SetMainWindowHandle(window->GetHandle());
        window->CenterWindow();
        // Counted after a successful Create, so the callback sees 1 for the first window and 2
        // after one reload.
        ++build;
        if (options.onMainWindowShown) options.onMainWindowShown(*window, build);
        kit::RunMessageLoop();
        // The published handle is cleared before the window object goes, and the object goes
        // before Skin::Term and the next pass's skin set-up.
        SetMainWindowHandle(0);
        window.reset();
        kit::Skin::Term();
        // Reads and clears the flag in one step, so one request causes one rebuild and the next
        // pass ends unless the flag is set again.
        if (gNeedReload.exchange(false)) continue;
        DebugLog(L"Not reloading, quiting...\n");
        break;
    }

    kit::Skin::Reset();
    SetDisplaySurvey(nullptr);
    return exitCode;
}

}  // namespace app
