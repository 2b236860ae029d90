/*
 * Tests the Qt side of the platform layer against a live QApplication, which App() builds on first
 * use. For hot-plug, a test queues notices in an InjectedSource, whose pipe wakes the monitor;
 * ProcessUntil then runs the event loop so that the monitor can collect them and post them to a
 * RecordingPoster. The screen, font, dialog and link tests work on real Qt objects and compare
 * what the platform functions did with them.
 */
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/qt/FileDialogs.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/HotPlugMonitor.h"
#include "platform/qt/OpenUrl.h"
#include "platform/qt/Screens.h"
#include "tests/platform/RecordingPoster.h"
#include "tests/support/TempDir.h"

using namespace platform;
using platform_test::RecordingPoster;
using testsupport::TempDir;

namespace {

// QApplication keeps referring to argc and argv for as long as it lives, so both are static here,
// and the name is a writable array because argv holds non-const pointers.
QApplication& App() {
    static int argc = 1;
    static char name[] = "platform_qt_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down in the exit handlers crashes its font cache.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Notices fed by the test from any thread; each one wakes the monitor through a pipe.
class InjectedSource final : public HidEventSource {
public:
    // O_NONBLOCK is what ends the read loop in Receive: on a blocking pipe the read after the last
    // byte would stall the event loop.
    InjectedSource() {
        if (::pipe2(mPipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    }
    ~InjectedSource() override {
        ::close(mPipe[0]);
        ::close(mPipe[1]);
    }
    int Fd() const override { return mPipe[0]; }
    // Empties the pipe before it takes the queue, while Inject queues before it writes. A notice
    // that arrives between the two steps is then either taken now or leaves a byte that wakes the
    // monitor again. Taking the queue first could swallow the wake byte of a notice that is still
    // waiting. A wake that finds the queue empty returns an empty list.
    std::vector<HidDeviceChange> Receive() override {
        char buf[64];
        while (::read(mPipe[0], buf, sizeof buf) > 0) {
        }
        std::lock_guard<std::mutex> g(mLock);
        std::vector<HidDeviceChange> out(mQueue.begin(), mQueue.end());
        mQueue.clear();
        return out;
    }
    void Inject(HidDeviceChange change) {
        {
            // The inner scope releases the lock before the pipe is written, so the woken reader
            // need not wait for it. The result of the write can be ignored: if the pipe is full,
            // the bytes already in it wake the reader.
            std::lock_guard<std::mutex> g(mLock);
            mQueue.push_back(std::move(change));
        }
        (void)!::write(mPipe[1], "x", 1);
    }

private:
    int mPipe[2];
    std::mutex mLock;
    std::deque<HidDeviceChange> mQueue;
};

// Runs the event loop until `done` holds, waiting for events rather than for time.
template <class Pred>
bool ProcessUntil(Pred done) {
    // The cap of 200 rounds ends the loop when the condition never comes true; asking done() once
    // more afterwards counts what the last round delivered.
    for (int i = 0; i < 200 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

TEST(HotPlugMonitor, InjectedNoticesReachTheRegisteredWindowOnTheUiThread) {
    App();
    RecordingPoster poster;
    auto owned = std::make_unique<InjectedSource>();
    // Start takes the ownership, so this plain pointer is kept for feeding notices and is valid
    // only while the monitor holds the source.
    InjectedSource* source = owned.get();
    HotPlugMonitor monitor;
    ASSERT_TRUE(monitor.Start(42, std::move(owned)));
    const HidDeviceChange arrival{true, "/dev/hidraw5", 0x0483, 0x5750};
    const HidDeviceChange removal{false, "/dev/hidraw5", 0x0483, 0x5750};
    std::thread feeder([&] {
        source->Inject(arrival);
        source->Inject(removal);
    });
    // Both notices are queued before the event loop runs, so they may arrive in one Receive call
    // and must still be posted in the order they were injected.
    feeder.join();
    ASSERT_TRUE(ProcessUntil([&] { return poster.Posts().size() >= 2; }));
    const auto posts = poster.Posts();
    ASSERT_EQ(posts.size(), 2u);
    for (const auto& p : posts) {
        EXPECT_EQ(p.target, 42u);
        EXPECT_EQ(p.message, WM_DEVICECHANGE);
        // The notices came from the feeder thread, so an equal id here shows that the monitor
        // moved them to the thread running the event loop.
        EXPECT_EQ(p.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(posts[0].wParam, DBT_DEVICEARRIVAL);
    EXPECT_EQ(posts[0].change, arrival);
    EXPECT_EQ(posts[1].wParam, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(posts[1].change, removal);

    monitor.Stop();
    EXPECT_FALSE(monitor.Running());
}

TEST(HotPlugMonitor, RestartMovesNoticesToTheNewWindow) {
    App();
    RecordingPoster poster;
    HotPlugMonitor monitor;
    ASSERT_TRUE(monitor.Start(1, std::make_unique<InjectedSource>()));
    auto owned = std::make_unique<InjectedSource>();
    InjectedSource* source = owned.get();
    // Starts again without Stop: the second call has to replace both the source and the target
    // window.
    ASSERT_TRUE(monitor.Start(2, std::move(owned)));
    source->Inject({true, "/dev/hidraw1", 1, 2});
    ASSERT_TRUE(ProcessUntil([&] { return !poster.Posts().empty(); }));
    EXPECT_EQ(poster.Posts().front().target, 2u);
}

class BrokenSource final : public HidEventSource {
public:
    int Fd() const override { return -1; }
    std::vector<HidDeviceChange> Receive() override { return {}; }
};

// A descriptor of -1 gives the event loop nothing to watch. Such a source, like a null one, must
// leave the monitor not running.
TEST(HotPlugMonitor, SourceWithoutDescriptorIsRefused) {
    App();
    HotPlugMonitor monitor;
    EXPECT_FALSE(monitor.Start(1, std::make_unique<BrokenSource>()));
    EXPECT_FALSE(monitor.Start(1, std::unique_ptr<HidEventSource>()));
    EXPECT_FALSE(monitor.Running());
}

TEST(Screens, PrimaryScreenInDevicePixels) {
    App();
    const ScreenLayout layout = CurrentScreens();
    const QScreen* s = QGuiApplication::primaryScreen();
    ASSERT_NE(s, nullptr);
    // The right and bottom edges are exclusive, so a plain difference gives the size;
    // QRect::right() would be one less.
    EXPECT_EQ(layout.primary.right - layout.primary.left, s->geometry().width());
    EXPECT_EQ(layout.primary.bottom - layout.primary.top, s->geometry().height());
    // The primary screen is not repeated in others, hence the minus one.
    EXPECT_EQ(layout.others.size(), static_cast<std::size_t>(QGuiApplication::screens().size() - 1));
    EXPECT_EQ(layout.virtualScreen, layout.primary);
}

TEST(Screens, DisplayChangeFiresOncePerBurstUntilRearmed) {
    App();
    int calls = 0;
    DisplayChangeWatcher watcher([&] { ++calls; });
    QScreen* s = QGuiApplication::primaryScreen();
    ASSERT_NE(s, nullptr);
    // Emits Qt's own signals by hand, since a test cannot change the real display. Two signals of
    // different kinds count as one burst, and the callback stays silent until Rearm.
    emit s->geometryChanged(QRect(0, 0, 1920, 1080));
    emit qApp->screenRemoved(s);
    EXPECT_EQ(calls, 1);
    watcher.Rearm();
    emit qApp->screenAdded(s);
    EXPECT_EQ(calls, 2);
}

TEST(Fonts, FamilyLookupIgnoresCase) {
    App();
    EXPECT_TRUE(IsFontFamilyInstalled("DejaVu Sans"));
    EXPECT_TRUE(IsFontFamilyInstalled("dejavu sans"));
    EXPECT_FALSE(IsFontFamilyInstalled("NimbusSanExt-not-here"));
    EXPECT_FALSE(IsFontFamilyInstalled(""));
}

TEST(Fonts, InstallsIntoTheUserFontFolder) {
    App();
    TempDir dir;
    // Points the data folder at the temporary one, so the user's own fonts are not touched.
    testsupport::ScopedEnv data("XDG_DATA_HOME", dir.Path().c_str());
    EXPECT_EQ(UserFontFolder(), dir / "fonts");
    // InstallUserFont refuses data that is not a font, so a real one is needed. The TrueType data
    // is accepted under an .otf name.
    const std::string font = testsupport::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    EXPECT_TRUE(InstallUserFont("nimbus-sans-regular.otf", font));
    const std::string installed = dir / "fonts/nimbus-sans-regular.otf";
    EXPECT_EQ(testsupport::ReadFile(installed), font);
    struct stat st {};
    ASSERT_EQ(::stat(installed.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    EXPECT_FALSE(InstallUserFont("not-a-font.otf", "garbage"));
    // Joined to the font folder, this name would lead to escape.otf one level up, the path checked
    // at the end.
    EXPECT_FALSE(InstallUserFont("../escape.otf", font));
    EXPECT_FALSE(InstallUserFont("", font));
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.otf"));
}

TEST(FileDialogs, FiltersInQtForm) {
    // Qt wants the patterns in parentheses with spaces between them, so "a.bin;b.bin" becomes
    // "(a.bin b.bin)". "*.*" turns into "*" because in Qt it would hide names without a dot, and
    // an empty pattern also becomes "*".
    const QStringList filters = QtNameFilters({{"Scene Profile(*.spf)", "*.spf"},
                                               {"a.bin,b.bin", "a.bin;b.bin"},
                                               {"All Files(*.*)", "*.*"},
                                               {"Nothing", ""}});
    EXPECT_EQ(filters, (QStringList{"Scene Profile(*.spf) (*.spf)", "a.bin,b.bin (a.bin b.bin)",
                                    "All Files(*.*) (*)", "Nothing (*)"}));
}

TEST(FileDialogs, OpenAndSaveAreSetUpAsAsked) {
    App();
    FileDialogOptions options;
    options.title = "Save";
    options.filters = {{"Whole Config Profile(*.wpf)", "*.wpf"}, {"All Files(*.*)", "*.*"}};
    options.defaultExtension = "wpf";
    QFileDialog save;
    ConfigureFileDialog(save, options, true);
    EXPECT_EQ(save.windowTitle(), "Save");
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save.fileMode(), QFileDialog::AnyFile);
    // With this option off, the dialog asks before an existing file is chosen.
    EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(save.defaultSuffix(), "wpf");
    EXPECT_TRUE(save.selectedNameFilter().startsWith("Whole Config Profile(*.wpf)"));
    // No initial folder was given, so the dialog starts in the current directory.
    EXPECT_EQ(save.directory().absolutePath(), QDir::currentPath());

    QFileDialog open;
    // The second dialog has no title of its own, and the last check expects that it still shows
    // one.
    options.title.clear();
    options.initialFolder = "/tmp";
    ConfigureFileDialog(open, options, false);
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open.directory().absolutePath(), "/tmp");
    EXPECT_FALSE(open.windowTitle().isEmpty());
}

TEST(FileDialogs, SaveAddsTheDefaultExtensionToANewName) {
    App();
    TempDir dir;
    FileDialogOptions options;
    options.filters = {{"Whole Config Profile(*.wpf)", "*.wpf"}};
    options.defaultExtension = "wpf";
    options.initialFolder = dir.Path();
    // ShowSaveFileDialog does not return until the dialog closes, so the answer is queued
    // beforehand. The timer fires once an event loop runs and finds the dialog as the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->selectFile("mycar");
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    const auto chosen = ShowSaveFileDialog(options);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, dir / "mycar.wpf");
}

TEST(OpenUrl, OnlyWebAndMailLinksAreOpened) {
    struct Case {
        const char* text;
        const char* url;  // nullptr: refused
    } cases[] = {
        {"https://example.com/support", "https://example.com/support"},
        {"http://example.com", "http://example.com"},
        {" www.example.com ", "http://www.example.com"},
        {"mailto:service@example.com", "mailto:service@example.com"},
        {"file:///etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://host/share", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = LinkUrl(c.text);
        if (!c.url) {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->toString().toStdString(), c.url);
    }
    App();
    EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
}

}  // namespace
