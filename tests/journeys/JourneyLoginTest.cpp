// Journey: a device locked with a login. The start-up login window, a wrong password the
// device refuses (said, nothing but the handshake sent), the right one (read back and shown),
// the credential remembered across a restart of the program in the same settings folder and
// lapsed fifteen days later, and the password, the login value and their bytes nowhere in the
// log, the settings file or the masked trace.
#include "tests/journeys/Journey.h"

#include <QTimer>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "frame/DebugLog.h"
#include "kit/Container.h"
#include "kit/controls/Edit.h"
#include "platform/Settings.h"

namespace {

using journeys::Journey;

constexpr char kUser[] = "installer7";
constexpr char kRight[] = "Qx7!vantage-Plum";
constexpr char kWrong[] = "Zk4?wrongful-Fig";

// One answer a user gives in a login window: what is typed, whether "remember" is ticked,
// and what is checked once "ok_btn" has been clicked (the window may have closed or stayed).
struct Attempt {
    std::string user, password;
    bool remember = true;
    std::function<void(kit::WindowBase& window, bool stillOpen)> after;
};

// Answers the program's login windows as a user does, from a timer that also runs inside
// the windows' modal loops: each window shown takes the next script of attempts, made one
// after the other while it stays open; a window with no script left is cancelled.
class LoginAnswerer {
public:
    struct Seen {
        std::string user;        // the user name the window opened with
        bool passwordFilled;     // whether it opened with a password in its field
        bool remember;           // whether "remember_opt" was ticked at opening
        bool masked;             // whether the password field hides what it holds
        bool scripted;
    };

    LoginAnswerer() {
        mTimer.setInterval(0);
        QObject::connect(&mTimer, &QTimer::timeout, [this] { Sweep(); });
        mTimer.start();
    }

    std::vector<std::vector<Attempt>> scripts;
    std::vector<Seen> seen;

private:
    static bool IsSelected(kit::Control* c) { return c && (c->GetState() & kit::kStateSelected) != 0; }

    static void TypeInto(kit::TestDriver& d, kit::WindowBase& w, const char* edit, const std::string& text) {
        d.Click(edit);
        d.Key(kit::VK_END);
        const std::size_t had = w.FindControl(edit) ? w.FindControl(edit)->GetText().size() : 0;
        for (std::size_t i = 0; i < had + 2; ++i) d.Key(kit::VK_BACK);
        d.Type(text);
    }

    void Sweep() {
        for (kit::WindowBase* w : kit::FindWindowsByName("loginwnd")) {
            if (!w->IsWindow() || !w->IsModalRunning() || mHandled.count(w->GetHandle())) continue;
            mHandled.insert(w->GetHandle());
            Answer(*w);
        }
    }

    void Answer(kit::WindowBase& w) {
        kit::Control* user = w.FindControl("username_edit");
        kit::Control* password = w.FindControl("password_edit");
        const bool scripted = !scripts.empty();
        auto* edit = dynamic_cast<kit::Edit*>(password);
        seen.push_back({user ? user->GetText() : std::string(), password && !password->GetText().empty(),
                        IsSelected(w.FindControl("remember_opt")), edit && edit->IsPasswordMode(), scripted});
        kit::TestDriver d(w);
        d.Open();
        if (!scripted) {
            d.Click("cancel_btn");
            return;
        }
        const std::vector<Attempt> script = std::move(scripts.front());
        scripts.erase(scripts.begin());
        const kit::WindowHandle handle = w.GetHandle();
        for (const Attempt& a : script) {
            TypeInto(d, w, "username_edit", a.user);
            TypeInto(d, w, "password_edit", a.password);
            if (IsSelected(w.FindControl("remember_opt")) != a.remember) d.Click("remember_opt");
            d.Click("ok_btn");
            d.Pump();
            const bool open = kit::WindowFromHandle(handle) != nullptr;
            if (a.after) a.after(w, open);
            if (!open) return;
        }
        if (w.IsWindow()) d.Click("cancel_btn");
    }

    QTimer mTimer;
    std::set<kit::WindowHandle> mHandled;
};

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `text` as the log file holds it: UTF-16LE (ASCII texts only).
std::string Utf16Le(const std::string& text) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The ways a 32-bit login value could be written out: decimal (both signs), hex, and its
// four big-endian bytes as a frame dump prints them.
std::vector<std::string> ValueForms(std::uint32_t v) {
    char buf[64];
    std::vector<std::string> out;
    std::snprintf(buf, sizeof buf, "%u", v);
    out.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%d", static_cast<std::int32_t>(v));
    out.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%08x", v);
    out.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%08X", v);
    out.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "%02x %02x %02x %02x", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    out.emplace_back(buf);
    return out;
}

class LoginJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        // Every modal window but the login window is closed by the fixture's closer.
        modals->code = [](kit::WindowBase& w) { return kit::EqualsNoCase(w.GetCreationName(), "loginwnd") ? -1 : 1; };
        answers = std::make_unique<LoginAnswerer>();
        std::ofstream(tmp.Path() / "savelog.ini").put('\n');
        SetConsoleSinkForTest([this](std::u16string_view text) { console += Utf8(text); });
    }
    void TearDown() override {
        SetConsoleSinkForTest({});
        CloseDebugLogForTest();
        answers.reset();
        Journey::TearDown();
    }
    // One start of the program to its end; the log of that start is kept.
    void RunOnce(const std::function<void()>& journey) {
        kit::ResetQuit();
        Run(journey);
        CloseDebugLogForTest();
        logFiles.push_back(ReadAll(tmp.Path() / "save.log"));
    }
    // Host frames other than the connect notice (MCU 0x1F) and the handshake (MCU 0x08):
    // what a locked device that refused the login must not be sent.
    static std::size_t BeyondLogin(const std::vector<sim::TraceEntry>& frames) {
        static const std::set<int> allowed = {0x08, 0x1F};
        std::size_t n = 0;
        for (const auto& f : frames)
            if (f.bytes.size() > 5 && !(f.bytes[3] == sim::kCmdMcu && allowed.count(f.bytes[4]))) ++n;
        return n;
    }
    // The login values carried by the host's handshakes, in order.
    static std::vector<std::uint32_t> HandshakeValues(const std::vector<sim::TraceEntry>& frames) {
        std::vector<std::uint32_t> out;
        for (const auto& f : frames)
            if (f.bytes.size() > 9 && f.bytes[3] == sim::kCmdMcu && f.bytes[4] == 0x08)
                out.push_back(std::uint32_t(f.bytes[6]) << 24 | std::uint32_t(f.bytes[7]) << 16 |
                              std::uint32_t(f.bytes[8]) << 8 | f.bytes[9]);
        return out;
    }

    // Moves the trace so far into `kept`: each step checks its own frames, the end all of them.
    void KeepTrace() {
        const auto t = sim::Simulator::Trace();
        kept.insert(kept.end(), t.begin(), t.end());
        sim::Simulator::ClearTrace();
    }

    std::unique_ptr<LoginAnswerer> answers;
    std::vector<sim::TraceEntry> kept;
    std::string console;
    std::vector<std::string> logFiles;
};

TEST_F(LoginJourney, WrongThenRightPasswordRememberedAcrossARestartNeverLogged) {
    const std::uint32_t right = sim::Device::LoginValue(kUser, kRight);
    const std::uint32_t wrong = sim::Device::LoginValue(kUser, kWrong);
    sim::DeviceConfig cfg;
    cfg.loginLocked = true;
    cfg.loginValue = right;
    sim::Device& dev = sim::Simulator::Add(cfg);
    // A value of the device's own that the window must show once it is read back.
    dev.SetParam(0, 0x09, 0, 0, 0, {1});
    const std::string settings = (tmp.Path() / "config" / "korvel.ini").string();

    // First start: nothing remembered, so the login window comes up before the device is
    // opened. The wrong password cannot be judged yet; the device judges it at the handshake.
    answers->scripts.push_back({{kUser, kWrong, true, [&](kit::WindowBase&, bool open) {
                                     EXPECT_FALSE(open) << "nothing to try it on yet: the window closes";
                                     EXPECT_TRUE(sim::Simulator::Trace().empty());
                                 }}});
    // The refusal opens the login window again, on the open device: the wrong password is
    // refused there and said, and the window stays open until the user gives up.
    answers->scripts.push_back(
        {{kUser, kWrong, true, [&](kit::WindowBase&, bool open) {
              EXPECT_TRUE(open) << "a refused password keeps the window open";
              // The main window said the refused connection, the login window this refusal.
              EXPECT_EQ(modals->Texts(),
                        (std::vector<std::string>{"${device_auth_failure}", "${device_auth_failure}"}));
              EXPECT_EQ(HandshakeValues(HostFrames()), (std::vector<std::uint32_t>{wrong, wrong}));
          }}});

    RunOnce([&] {
        Settle();
        ASSERT_EQ(answers->seen.size(), 2u);
        EXPECT_EQ(answers->seen[0].user, "");
        EXPECT_FALSE(answers->seen[0].remember);
        // The second window opens with what was typed in the first.
        EXPECT_EQ(answers->seen[1].user, kUser);
        EXPECT_TRUE(answers->seen[1].passwordFilled);
        EXPECT_TRUE(answers->scripts.empty());

        // Given up: the device stays locked, and a user who waits a while sends it nothing
        // beyond the login.
        driver->Advance(clock->clock, 3000);
        Settle();
        EXPECT_NE(Find("btnConnect")->GetText(), "${btn_connected}");
        EXPECT_EQ(BeyondLogin(HostFrames()), 0u) << sim::FormatTrace(HostFrames());
        EXPECT_EQ(Count(HostFrames(), sim::kOpGet, sim::kCmdDsp), 0u);

        // The login button: the right password unlocks the device, which is read back.
        KeepTrace();
        answers->scripts.push_back({{kUser, kRight, true, [&](kit::WindowBase&, bool open) { EXPECT_FALSE(open); }}});
        driver->Click("login_status_btn");
        Settle();
        ASSERT_EQ(answers->seen.size(), 3u);
        EXPECT_TRUE(answers->scripts.empty());
        for (const auto& s : answers->seen) EXPECT_TRUE(s.masked);

        // Logged in: the whole read-back, the device's values shown, the user on the button.
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
        const auto frames = HostFrames();
        EXPECT_EQ(Count(frames, sim::kOpGet), 186u);
        EXPECT_EQ(HandshakeValues(frames).back(), right);
        EXPECT_TRUE(wnd->Manager().mCurProfile.mChannels[0].mute);
        EXPECT_TRUE(Selected("ch_mute_0"));
        EXPECT_NE(Find("login_status_btn")->GetText().find(kUser), std::string::npos);

        // An edit reaches the unlocked device.
        driver->Click("ch_phase_0");
        Settle();
        EXPECT_TRUE(wnd->Manager().mCurProfile.mChannels[0].phase);
        EXPECT_EQ(dev.Param(0, 0x0A, 0, 0), (std::vector<std::uint8_t>{1}));
    });
    const std::string settingsAfterFirst = ReadAll(settings);
    EXPECT_NE(settingsAfterFirst.find("auth_blob"), std::string::npos) << settingsAfterFirst;

    // Second start in the same settings folder: no login window, the remembered credential
    // unlocks the device, and what was set before is read back.
    KeepTrace();
    RunOnce([&] {
        Settle();
        EXPECT_EQ(answers->seen.size(), 3u) << "no login window at the second start";
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
        const auto frames = HostFrames();
        EXPECT_EQ(HandshakeValues(frames), (std::vector<std::uint32_t>{right}));
        EXPECT_EQ(Count(frames, sim::kOpGet), 186u);
        EXPECT_TRUE(wnd->Manager().mCurProfile.mChannels[0].mute);
        EXPECT_TRUE(wnd->Manager().mCurProfile.mChannels[0].phase);
        EXPECT_TRUE(Selected("ch_mute_0"));
        EXPECT_NE(Find("login_status_btn")->GetText().find(kUser), std::string::npos);
    });
    EXPECT_EQ(modals->Texts().size(), 2u) << "no further box at the second start";

    // The secrets are nowhere in the clear: the log files of both starts, the log's console
    // output, the settings file and the trace as written with secrets masked. The plain
    // trace holds the login value, so the search would find it.
    ASSERT_EQ(logFiles.size(), 2u);
    for (const std::string& log : logFiles) ASSERT_GT(log.size(), 1000u);
    const std::string settingsNow = ReadAll(settings);
    KeepTrace();
    const std::string masked = sim::FormatTrace(kept, true);
    const std::string plain = sim::FormatTrace(kept, false);
    ASSERT_FALSE(console.empty());
    struct Place {
        const char* name;
        const std::string* text;
    };
    const Place places[] = {{"save.log, first start", &logFiles[0]},
                            {"save.log, second start", &logFiles[1]},
                            {"log console", &console},
                            {"settings file", &settingsNow},
                            {"settings file after the first start", &settingsAfterFirst},
                            {"masked trace", &masked}};
    std::vector<std::string> secrets = {kRight, kWrong};
    for (std::uint32_t v : {right, wrong})
        for (const std::string& f : ValueForms(v)) secrets.push_back(f);
    for (const Place& p : places) {
        for (const std::string& s : secrets) {
            EXPECT_EQ(p.text->find(s), std::string::npos) << p.name << " holds " << s;
            EXPECT_EQ(p.text->find(Utf16Le(s)), std::string::npos) << p.name << " holds " << s << " (UTF-16)";
        }
    }
    for (std::uint32_t v : {right, wrong}) EXPECT_NE(plain.find(ValueForms(v).back()), std::string::npos);

    // Fifteen days and a second later the remembered login has lapsed: the third start asks
    // again with empty fields (here cancelled), and the stale credential is gone from the file.
    clock->clock.SetUnixSeconds(clock->clock.UnixSeconds() + 1296001);
    sim::Simulator::ClearTrace();
    RunOnce([&] {
        Settle();
        ASSERT_GE(answers->seen.size(), 4u);
        EXPECT_EQ(answers->seen[3].user, "");
        EXPECT_FALSE(answers->seen[3].passwordFilled);
        EXPECT_FALSE(answers->seen[3].remember);
        EXPECT_NE(Find("btnConnect")->GetText(), "${btn_connected}");
        EXPECT_EQ(Count(HostFrames(), sim::kOpGet, sim::kCmdDsp), 0u);
        EXPECT_EQ(HandshakeValues(HostFrames()), (std::vector<std::uint32_t>{0}));
    });
    EXPECT_EQ(ReadAll(settings).find("auth_blob"), std::string::npos);
}

}  // namespace
