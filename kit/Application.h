#pragma once
// The user-interface thread's message loop, the posting API and the application bootstrap.
//
//  - One FIFO for the whole user-interface thread. Post from any thread; the message is
//    resolved against its handle when it is taken from the queue: a message for a window
//    that is gone is dropped and its payload freed.
//  - Program timers are checked against platform::NowMs() whenever the loop runs (a Qt
//    timer only wakes the loop in real runs), so a FakeClock drives them in tests.
//    Posted messages are dispatched before timer ticks.
//  - Quit is sticky: PostQuitMessage ends every running modal loop and the main loop,
//    and a quit requested before RunMessageLoop makes it return at once. RunMessageLoop
//    consumes the request when it returns, so the next build pass can run a new loop.
//
// A program's start, in brief:
//     auto app = kit::CreateApplication(argc, argv);
//     auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");            // Resources.h
//     if (!zip.empty() && kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")))
//         kit::Skin::LoadResourceList("xml\\res.xml");
//     MainWindow w;  w.Create(nullptr, title, kit::kStyleOverlapped | kit::kStyleVisible,
//                             0, 0, 1230, 650);
//     w.CenterWindow();
//     kit::RunMessageLoop();   // until the main window posts its quit
//     kit::Skin::Term();       // shared images, before the next build pass
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Post.h"

class QApplication;

namespace kit {

class Control;

// Sets QT_ENABLE_HIGHDPI_SCALING=0 and clears QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS
// and QT_AUTO_SCREEN_SCALE_FACTOR (the kit scales by the window's DPI itself), and makes
// the QApplication. Call once, on the user-interface thread, before any window. It also
// installs the kit as platform::SetPoster; the poster is removed when the object goes.
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv);
// Only the environment part (for code that makes its own QApplication).
void PrepareEnvironment();
// Installs / removes the kit's poster (CreateApplication does this).
void InstallPoster();
void UninstallPoster();
platform::MessagePoster& GetKitPoster();

// Runs the main loop until a quit is requested; returns its exit code and clears it.
int RunMessageLoop();
void PostQuitMessage(int exitCode);
bool IsQuitRequested();
int QuitCode();
// Clears a pending quit (test set-up between cases).
void ResetQuit();

// Any thread. False (payload freed) when the target is 0 or gone.
bool PostMessage(platform::WindowHandle target, std::uint32_t msg, std::uintptr_t wParam = 0,
                 std::unique_ptr<platform::Payload> payload = nullptr, std::intptr_t lParam = 0);
// Any thread: runs `work` on the user-interface thread in posting order with the other
// messages, through the window's HandleMessage (message WM_KIT_CALL); dropped when the
// window is gone.
bool PostCall(platform::WindowHandle target, std::function<void()> work);

// Deletes a control (detached from any tree) when a loop next runs below the dispatch
// that removed it: a modal loop opened by a handler of the removed control keeps it.
void DeferDelete(Control* control);
// Controls waiting for that deletion (tests).
std::size_t PendingDeleteCount();

// Dispatches what is queued or due now without waiting. Returns true when anything ran.
// (The test driver pumps with this; nested loops use it too.)
bool PumpOnce();
// Runs a loop until `done()` or a quit; used by ShowModal.
void RunLoopUntil(const std::function<bool()>& done);
// Milliseconds until the next program or kit timer is due, -1 when none.
std::int64_t NextTimerDueInMs();
// Number of messages waiting (tests).
std::size_t PendingMessageCount();

}  // namespace kit
