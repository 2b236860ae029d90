// Journey: whole scenes as a user moves them. The live scene goes into device slot 3 under a
// name and comes back after changes; a scene file and a whole-configuration file are
// written and loaded; the auto-save ring fills over minutes of fake time and a slot of it
// is loaded again. All of it from the main window: the scene button's menu, the scene
// slots dialog, the name entry, the busy window, the Open and Save dialogs and the auto-save
// switch and labels. Each step is checked on the simulated device (live set, flash slots,
// names, trace), on the live profile, on the window and on the files on disk.
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "frame/ModelCfg.h"
#include "kit/Container.h"
#include "kit/controls/Menu.h"
#include "kit/controls/Slider.h"
#include "platform/Text.h"
#include "tests/journeys/Journey.h"

namespace {

using journeys::Journey;

// Windows the journey itself answers, or the program must close; the fixture's closer
// confirms every other modal window (the questions and notices) and keeps its text.
bool Operated(const std::string& name) { return name == "scenewnd" || name == "namemsgwnd" || name == "loadingwnd"; }

// Acts in the program's modal windows as a user would. Each step waits for a modal window
// of its name (and its condition), then runs once from a posted call, so that the nested
// loops it opens (a question, the name entry, the busy window) keep this operator going.
// While a window above the main one is modal and work is under way, fake time is pushed on
// in 10 ms steps whenever it stands still; a modal window that stays up with nothing to do,
// or work that never ends, fails the journey and is closed.
class Operator {
public:
    using Act = std::function<void(kit::WindowBase&, kit::TestDriver&)>;

    Operator(platform::FakeClock& clock, CMainWnd& wnd) : mClock(clock), mWnd(wnd), mWatch(*this) {
        mTimer.setInterval(0);
        QObject::connect(&mTimer, &QTimer::timeout, [this] { Tick(); });
        mTimer.start();
        QCoreApplication::instance()->installEventFilter(&mWatch);
    }

    void Then(std::string window, Act act, std::function<bool()> when = {}) {
        mSteps.push_back({std::move(window), std::move(act), std::move(when), {}});
    }
    // The platform's Open or Save dialog (a Qt dialog, not one of the kit's windows).
    void ThenFileDialog(std::function<void(QFileDialog&)> act) { mSteps.push_back({{}, {}, {}, std::move(act)}); }
    bool Done() const { return mSteps.empty() && mPosted == 0; }
    std::size_t Left() const { return mSteps.size(); }

    // The dialogs, questions, notices and busy windows as they came up, by creation name.
    std::vector<std::string> shown;

    // Nothing modal above the main window, no transfer, no queued command, nothing posted.
    bool Idle() const {
        for (kit::WindowBase* w : kit::AllWindows())
            if (w != &mWnd && w->IsWindow() && w->GetCreationName() != "scenewnd" && w->IsModalRunning()) return false;
        EqualizerManager& m = mWnd.Manager();
        return !m.IsWorkerRunning() && m.GetDeviceLink()->WaitQueueIdle(0) && kit::PendingMessageCount() == 0;
    }

private:
    struct Step {
        std::string window;
        Act act;
        std::function<bool()> when;
        std::function<void(QFileDialog&)> fileAct;
    };
    // Notes each window of the journey's kinds the moment it is shown, so that a busy
    // window that comes and goes between two ticks is seen too.
    class ShowWatch : public QObject {
    public:
        explicit ShowWatch(Operator& op) : mOp(op) {}
        bool eventFilter(QObject* obj, QEvent* event) override {
            if (event->type() != QEvent::Show) return false;
            for (kit::WindowBase* w : kit::AllWindows()) {
                if (static_cast<QObject*>(w->GetWidget()) != obj || !mSeen.insert(w->GetHandle()).second) continue;
                const std::string& name = w->GetCreationName();
                if (Operated(name) || name == "msgwnd") mOp.shown.push_back(name);
            }
            return false;
        }

    private:
        Operator& mOp;
        std::set<kit::WindowHandle> mSeen;
    };

    void Tick() {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            if (mPosted != 0 || mSteps.empty() || !mSteps.front().fileAct) {
                if (++mStalledTicks > 20000) {
                    ADD_FAILURE() << "a file dialog nobody answers";
                    dialog->reject();
                    mStalledTicks = 0;
                }
                return;
            }
            auto act = mSteps.front().fileAct;
            mSteps.pop_front();
            ++mPosted;
            mStalledTicks = 0;
            QTimer::singleShot(0, dialog, [this, dialog, act] {
                --mPosted;
                act(*dialog);
            });
            return;
        }
        std::vector<kit::WindowBase*> modal;
        for (kit::WindowBase* w : kit::AllWindows())
            if (w != &mWnd && w->IsWindow() && w->IsModalRunning()) modal.push_back(w);
        if (modal.empty()) {
            mStalledTicks = 0;
            mPushedMs = 0;
            return;
        }
        EqualizerManager& m = mWnd.Manager();
        const bool work = m.IsWorkerRunning() || !m.GetDeviceLink()->WaitQueueIdle(0);
        if (work) {
            // The transfer threads' own waits move the fake clock; time is pushed on only
            // when it has stood still for a while, so that on a loaded machine it does not
            // race ahead of a thread that simply has not run yet.
            const std::uint64_t now = mClock.NowMs();
            mStillTicks = now == mLastNow ? mStillTicks + 1 : 0;
            if (mStillTicks >= 100) {
                mClock.Advance(10);
                mPushedMs += 10;
                mStillTicks = 0;
            }
            mLastNow = mClock.NowMs();
            std::this_thread::yield();
        }
        if (mPosted == 0 && !mSteps.empty()) {
            const Step& s = mSteps.front();
            for (kit::WindowBase* w : kit::FindWindowsByName(s.window)) {
                if (!w->IsWindow() || !w->IsModalRunning() || (s.when && !s.when())) continue;
                const kit::WindowHandle h = w->GetHandle();
                Act act = s.act;
                mSteps.pop_front();
                ++mPosted;
                mStalledTicks = 0;
                QTimer::singleShot(0, &mTimer, [this, h, act] {
                    --mPosted;
                    kit::WindowBase* target = kit::WindowFromHandle(h);
                    if (!target) {
                        ADD_FAILURE() << "the window closed before the journey acted in it";
                        return;
                    }
                    kit::TestDriver d(*target);
                    act(*target, d);
                });
                return;
            }
        }
        // A window the journey keeps open that nobody acts in, or work that never ends.
        const bool waiting = !work && kit::PendingMessageCount() == 0 && mPosted == 0;
        mStalledTicks = waiting ? mStalledTicks + 1 : 0;
        if (mStalledTicks > 20000 || mPushedMs > 120000) {
            ADD_FAILURE() << "stuck in " << modal.front()->GetCreationName() << " (" << mSteps.size()
                          << " steps left, " << mPushedMs << " ms of fake time pushed)";
            for (kit::WindowBase* w : modal) w->Close(0);
            mStalledTicks = 0;
            mPushedMs = 0;
        }
    }

    platform::FakeClock& mClock;
    CMainWnd& mWnd;
    QTimer mTimer;
    std::deque<Step> mSteps;
    int mPosted = 0;
    int mStalledTicks = 0;
    std::uint64_t mPushedMs = 0;  // fake time this operator added while one modal window ran
    std::uint64_t mLastNow = 0;
    int mStillTicks = 0;
    ShowWatch mWatch;
};

// The data bytes of the host's set frames of one packet type and sub-command.
std::vector<std::vector<std::uint8_t>> SetData(const std::vector<sim::TraceEntry>& frames, std::uint8_t cmd, std::uint8_t sub) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& f : frames)
        if (f.bytes.size() > 6 && f.bytes[3] == cmd && f.bytes[4] == sub && f.bytes[5] == sim::kOpSet)
            out.emplace_back(f.bytes.begin() + 6, f.bytes.end() - 1);
    return out;
}

std::vector<std::uint8_t> NameBytes(const std::string& name) {
    std::vector<std::uint8_t> b(16, 0);
    std::copy(name.begin(), name.end(), b.begin());
    return b;
}

QJsonObject ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << file << ": " << error.errorString().toStdString();
    return doc.object();
}

// A name typed into an Open or Save dialog's file name field, then its accept button.
void TypeFileName(QFileDialog& d, const char* name) {
    auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    static_cast<QDialog&>(d).accept();
    EXPECT_FALSE(d.isVisible()) << name << " not taken";
    if (d.isVisible()) d.reject();
}

// A body's output channel as the file holds it.
QJsonObject Channel(const QJsonObject& body, int ch) { return body.value("channels").toArray().at(ch).toObject(); }

class ScenesJourney : public Journey {
protected:
    // The scene button's menu, and one of its items clicked; the program then runs what
    // the item opens (dialogs included) before this returns.
    void Menu(const char* item) {
        driver->Click("btn_scene");
        Settle();
        kit::MenuWnd* menu = wnd->Manager().m_pMenuWnd.get();
        ASSERT_TRUE(menu && menu->IsOpen()) << item;
        kit::MenuElement* e = menu->FindItem(item);
        ASSERT_NE(e, nullptr) << item;
        EXPECT_TRUE(e->IsEnabled()) << item;
        kit::TestDriver(*menu).Click(e);
        Settle();
        EXPECT_TRUE(op->Done()) << item << ": " << op->Left() << " steps not reached";
    }

    // The scene slots dialog: the row of `slot` chosen and confirmed (the name entry answered
    // with `name` when given); once the transfer is over, what the dialog shows is kept and
    // the dialog is left with its exit button.
    struct DialogSeen {
        int currentRow = -1;          // the row drawn as the device's current scene
        std::string names[10];        // each row's name
        std::string nameOffered;      // what the name entry held when it came up
    };
    enum class Pick { Confirm, DoubleClick };
    // `name`: typed into the name entry and confirmed; nothing: no name entry expected;
    // kCancelName: the name entry comes up and is cancelled.
    static constexpr const char* kCancelName = "<cancel>";  // longer than any name
    void InSceneDialog(int slot, std::optional<std::string> name, DialogSeen& seen, Pick pick = Pick::Confirm) {
        op->Then("scenewnd", [slot, pick](kit::WindowBase& w, kit::TestDriver& d) {
            const std::string row = "listitem" + std::to_string(slot - 1);
            if (pick == Pick::DoubleClick) {
                d.DoubleClick(w.FindControl(row));
            } else {
                d.Click(row);
                d.Click("confirm_btn");
            }
        });
        if (name) {
            op->Then("namemsgwnd", [name, &seen](kit::WindowBase& w, kit::TestDriver& d) {
                if (kit::Control* edit = w.FindControl("name_edt")) seen.nameOffered = edit->GetText();
                if (*name == kCancelName) {
                    d.Click("cancel_btn");
                    return;
                }
                d.Key(kit::VK_END);
                for (int i = 0; i < 8; ++i) d.Key(kit::VK_BACK);
                d.Type(*name);
                d.Key(kit::VK_RETURN);
            });
        }
        LeaveSceneDialog(seen);
    }

    // Once nothing is under way: what the scene dialog shows is kept, and it is left with
    // its exit button.
    void LeaveSceneDialog(DialogSeen& seen) {
        op->Then(
            "scenewnd",
            [&seen](kit::WindowBase& w, kit::TestDriver& d) {
                seen.currentRow = -1;
                for (int r = 0; r < 10; ++r) {
                    auto* row = dynamic_cast<kit::Container*>(w.FindControl("listitem" + std::to_string(r)));
                    if (!row) continue;
                    if (row->GetBkColor() == 0xFFF6CE1D) seen.currentRow = r;
                    for (int k = 0; k < row->GetCount(); ++k)
                        if (row->GetItemAt(k)->GetName() == "value") seen.names[r] = row->GetItemAt(k)->GetText();
                }
                d.Click("cancel_btn");
            },
            [this] { return op->Idle(); });
    }

    // A value typed into an edit of output 0, as a user changes things.
    void TypeInto(const char* edit, const char* value) {
        driver->Click(edit);
        Clear();
        driver->Type(value);
        driver->Key(kit::VK_RETURN);
        Pause();
    }
    void TypeGain(const char* db) { TypeInto("edit_ch_volume_0", db); }
    void TypeDelay(const char* value) { TypeInto("edit_ch_delay_0", value); }
    void TypeMainVolume(const char* value) { TypeInto("edit_main_volume", value); }
    // The current output's high-pass frequency and its first EQ band's gain.
    void TypeCrossoverAndEq(const char* hz, const char* db) {
        TypeInto("hp_freq", hz);
        TypeInto("eq_gain_0", db);
    }
    // A user's pause: cached values go out on their flush tick.
    void Pause() {
        Settle();
        driver->Advance(clock->clock, 500);
        Settle();
    }

    // What the journey compares: output 0's gain and delay, output 1's mute and the main
    // volume, in the live profile, in the window and on the device.
    struct Look {
        float gain = 0, delay = 0;
        bool mute1 = false;
        int mainVolume = 0, hpFs = 0;
        std::string delayText, mainText, hpText, eqText;
        std::vector<std::uint8_t> deviceGain, deviceDelay, deviceMute, deviceMain, deviceFilter, deviceEq;
    };
    Look Now(sim::Device& dev) {
        const Profile& live = wnd->Manager().mCurProfile;
        Look l;
        l.gain = live.mChannels[0].gain;
        l.delay = live.mChannels[0].delay;
        l.mute1 = live.mChannels[1].mute;
        l.mainVolume = live.mMainVolume;
        l.delayText = Find("edit_ch_delay_0")->GetText();
        l.mainText = Find("edit_main_volume")->GetText();
        l.hpFs = live.mChannels[0].crossover.HpFs();
        l.hpText = Find("hp_freq")->GetText();
        l.eqText = Find("eq_gain_0")->GetText();
        l.deviceFilter = dev.Param(0, 0x05, 0, 0);
        l.deviceEq = dev.Param(0, 0x06, 0, 0, 0);
        l.deviceGain = dev.Param(0, 0x08, 0, 0);
        l.deviceDelay = dev.Param(0, 0x07, 0, 0);
        l.deviceMute = dev.Param(0, 0x09, 0, 1);
        l.deviceMain = dev.Setting(sim::kCmdDsp, 0x02);
        return l;
    }
    // The live profile, the window and the device all show `want`.
    void ExpectShown(sim::Device& dev, const Look& want, const std::string& when) {
        SCOPED_TRACE(when);
        const Profile& live = wnd->Manager().mCurProfile;
        EXPECT_EQ(live.mChannels[0].gain, want.gain);
        EXPECT_EQ(live.mChannels[0].delay, want.delay);
        EXPECT_EQ(live.mChannels[1].mute, want.mute1);
        EXPECT_EQ(live.mMainVolume, want.mainVolume);
        EXPECT_EQ(Find("edit_ch_delay_0")->GetText(), want.delayText);
        EXPECT_EQ(Find("edit_main_volume")->GetText(), want.mainText);
        EXPECT_EQ(live.mCurChannel, 0);
        EXPECT_EQ(live.mChannels[0].crossover.HpFs(), want.hpFs);
        EXPECT_EQ(Find("hp_freq")->GetText(), want.hpText);
        EXPECT_EQ(Find("eq_gain_0")->GetText(), want.eqText);
        EXPECT_EQ(std::strtod(Find("edit_ch_volume_0")->GetText().c_str(), nullptr), want.gain)
            << Find("edit_ch_volume_0")->GetText();
        auto* slider = dynamic_cast<kit::Slider*>(Find("slider_ch_volume_0"));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetValue(), static_cast<int>(want.gain * 10));
        EXPECT_EQ(Selected("ch_mute_1"), want.mute1);
        EXPECT_EQ(dev.Param(0, 0x08, 0, 0), want.deviceGain);
        EXPECT_EQ(dev.Param(0, 0x07, 0, 0), want.deviceDelay);
        EXPECT_EQ(dev.Param(0, 0x09, 0, 1), want.deviceMute);
        EXPECT_EQ(dev.Setting(sim::kCmdDsp, 0x02), want.deviceMain);
        EXPECT_EQ(dev.Param(0, 0x05, 0, 0), want.deviceFilter);
        EXPECT_EQ(dev.Param(0, 0x06, 0, 0, 0), want.deviceEq);
    }

    std::unique_ptr<Operator> op;
};

TEST_F(ScenesJourney, DeviceSlotFilesAndAutoSaveRing) {
    Run([&] {
        op = std::make_unique<Operator>(clock->clock, *wnd);
        modals->code = [](kit::WindowBase& w) { return Operated(w.GetCreationName()) ? -1 : 1; };
        // The file dialog answers with the path the journey chose, and says what it was asked.
        std::vector<EqualizerManager::FileDialogRequest> asked;
        std::string answer;
        wnd->Manager().mFileDialog = [&](const EqualizerManager::FileDialogRequest& r) -> std::optional<std::string> {
            asked.push_back(r);
            return answer;
        };
        // Before each user action: a fresh trace, and nothing shown yet.
        const auto fresh = [&] {
            sim::Simulator::ClearTrace();
            modals->shown.clear();
            op->shown.clear();
        };
        using Windows = std::vector<std::string>;
        using Frames = std::vector<std::vector<std::uint8_t>>;

        sim::Device& dev = sim::Simulator::Add({});
        Settle();
        ASSERT_TRUE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EqualizerManager& em = wnd->Manager();
        const auto club = NameBytes("Club");
        const auto cafe = NameBytes("Caf\xE9");  // Windows-1252

        // ---- the live scene into device slot 3, under a name --------------------------------
        TypeGain("-6");
        TypeDelay("1");
        TypeMainVolume("-20");
        TypeCrossoverAndEq("120", "-4");
        const Look clubLook = Now(dev);
        ASSERT_EQ(clubLook.hpFs, 120);
        ASSERT_EQ(std::strtod(clubLook.eqText.c_str(), nullptr), -4.0) << clubLook.eqText;
        ASSERT_EQ(clubLook.mainVolume, -20);
        ASSERT_EQ(clubLook.gain, -6.0f);
        ASSERT_GT(clubLook.delay, 0.0f);
        ASSERT_FALSE(clubLook.mute1);
        fresh();
        DialogSeen seen;
        InSceneDialog(3, "Club", seen);
        Menu("scene_item_saveas_scene");
        {
            SCOPED_TRACE("saved into slot 3");
            // An empty slot: no overwrite question; the device's acknowledgement is said
            // while the busy window is still up.
            EXPECT_EQ(op->shown, (Windows{"scenewnd", "namemsgwnd", "loadingwnd", "msgwnd"}));
            EXPECT_EQ(modals->Texts(), Windows{"${save_scene_ok}"});
            EXPECT_EQ(seen.nameOffered, "");
            const auto sent = HostFrames();
            std::vector<std::uint8_t> nameFrame = {3, 16};
            nameFrame.insert(nameFrame.end(), club.begin(), club.end());
            EXPECT_EQ(SetData(sent, sim::kCmdFlash, 0x0B), Frames{nameFrame});
            EXPECT_EQ(SetData(sent, sim::kCmdFlash, 0x08), (Frames{{3, 0}}));
            EXPECT_EQ(dev.SceneName(3), club);
            EXPECT_TRUE(dev.ValidMask() & (1u << 2));
            EXPECT_TRUE(dev.SlotEqualsLive(3));
            EXPECT_EQ(std::u16string(em.mSceneNames[2]), u"Club");
            EXPECT_EQ(seen.names[2], "Club");
            EXPECT_EQ(seen.currentRow, 2);
            EXPECT_TRUE(kit::FindWindowsByName("loadingwnd").empty());
            EXPECT_TRUE(kit::FindWindowsByName("scenewnd").empty());
        }

        // A save into slot 4 given up in the name entry: nothing stored, nothing renamed.
        const auto slot4 = dev.SceneName(4);
        fresh();
        InSceneDialog(4, kCancelName, seen);
        Menu("scene_item_saveas_scene");
        {
            SCOPED_TRACE("save into slot 4 cancelled");
            EXPECT_EQ(op->shown, (Windows{"scenewnd", "namemsgwnd"}));
            EXPECT_EQ(Count(HostFrames(), sim::kOpSet, sim::kCmdFlash), 0u);
            EXPECT_EQ(dev.SceneName(4), slot4);
            EXPECT_FALSE(dev.ValidMask() & (1u << 3));
            EXPECT_EQ(seen.names[3], "");
            EXPECT_EQ(seen.names[2], "Club");
            EXPECT_EQ(seen.currentRow, 2);
        }

        // ---- change things, then load slot 3 back ------------------------------------------
        TypeGain("-12");
        TypeDelay("3");
        TypeCrossoverAndEq("300", "2");
        driver->Click("ch_mute_1");
        Pause();
        ASSERT_NE(Now(dev).eqText, clubLook.eqText);
        ASSERT_EQ(em.mCurProfile.mChannels[0].gain, -12.0f);
        ASSERT_TRUE(em.mCurProfile.mChannels[1].mute);
        ASSERT_NE(Now(dev).deviceDelay, clubLook.deviceDelay);
        EXPECT_FALSE(dev.SlotEqualsLive(3));
        fresh();
        InSceneDialog(3, std::nullopt, seen, Pick::DoubleClick);
        Menu("scene_item_load_scene");
        {
            SCOPED_TRACE("slot 3 loaded");
            EXPECT_EQ(op->shown, (Windows{"scenewnd", "msgwnd", "loadingwnd"}));
            // The question named the slot and its name.
            const auto texts = modals->Texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find("Club"), std::string::npos) << texts[0];
            EXPECT_NE(texts[0].find('3'), std::string::npos) << texts[0];
            const auto sent = HostFrames();
            EXPECT_EQ(SetData(sent, sim::kCmdFlash, 0x09), (Frames{{3, 0}}));
            EXPECT_EQ(Count(sent, sim::kOpSet, sim::kCmdFlash, 0x08), 0u);  // loading stores nothing
            EXPECT_GE(Count(sent, sim::kOpGet, sim::kCmdDsp), 100u);         // the live scene read back
            ExpectShown(dev, clubLook, "after loading slot 3");
            EXPECT_TRUE(dev.SlotEqualsLive(3));
            EXPECT_EQ(dev.CurrentScene(), 3);
            EXPECT_EQ(seen.currentRow, 2);
            EXPECT_EQ(seen.names[2], "Club");
        }

        // An empty slot asked for: the device refuses, the live scene is read back unchanged,
        // and the failure is said.
        fresh();
        InSceneDialog(5, std::nullopt, seen);
        Menu("scene_item_load_scene");
        {
            SCOPED_TRACE("empty slot 5 asked for");
            EXPECT_EQ(op->shown, (Windows{"scenewnd", "msgwnd", "loadingwnd", "msgwnd"}));
            const auto texts = modals->Texts();
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_NE(texts[0].find('5'), std::string::npos) << texts[0];
            EXPECT_EQ(texts[1], "${load_scene_fail}");
            EXPECT_EQ(SetData(HostFrames(), sim::kCmdFlash, 0x09), (Frames{{5, 0}}));
            ExpectShown(dev, clubLook, "after the refused load");
            EXPECT_EQ(dev.CurrentScene(), 3);
            EXPECT_FALSE(dev.ValidMask() & (1u << 4));
        }

        // ---- a scene file and a whole-configuration file -----------------------------------
        const std::filesystem::path sceneFile = tmp.Path() / "club.spf";
        const std::filesystem::path wholeFile = tmp.Path() / "all.wpf";
        const std::filesystem::path afterDelete = tmp.Path() / "after-delete.wpf";
        // The scene file through the platform's own Save dialog: a name typed without its
        // extension, in the folder the dialog opens on (the current one).
        const auto hook = em.mFileDialog;
        em.mFileDialog = nullptr;
        QStringList filtersOffered;
        bool saveMode = false;
        std::string folder;
        op->ThenFileDialog([&](QFileDialog& d) {
            filtersOffered = d.nameFilters();
            saveMode = d.acceptMode() == QFileDialog::AcceptSave;
            folder = d.directory().absolutePath().toStdString();
            TypeFileName(d, "club");
        });
        fresh();
        Menu("scene_item_save_file");
        em.mFileDialog = hook;
        EXPECT_TRUE(saveMode);
        ASSERT_FALSE(filtersOffered.isEmpty());
        EXPECT_EQ(filtersOffered.front().toStdString(), "Scene Profile(*.spf) (*.spf)");
        EXPECT_TRUE(std::filesystem::equivalent(folder, tmp.Path())) << folder;
        EXPECT_EQ(Count(HostFrames(), sim::kOpSet), 0u);  // a scene file is written from the live profile
        EXPECT_EQ(modals->Texts(), Windows{"${profile_save_ok}"});
        ASSERT_TRUE(std::filesystem::exists(sceneFile));
        {
            const QJsonObject scene = ReadJson(sceneFile);
            EXPECT_EQ(scene.value("model").toInt(), CurModelCfg().mFwModelID);
            EXPECT_EQ(scene.value("mainVolume").toInt(), -20);
            EXPECT_EQ(Channel(scene, 0).value("gain").toDouble(), -6.0);
            EXPECT_EQ(Channel(scene, 1).value("mute").toInt(), 0);
            EXPECT_EQ(Channel(scene, 0).value("delay").toDouble(), static_cast<double>(clubLook.delay));
            EXPECT_EQ(scene.value("channels").toArray().size(), CurModelCfg().mOUT_CHANNEL_NUMBER);
        }

        // Saved over slot 3 under another name, one the device holds in its own code page:
        // asked first, the old name offered.
        fresh();
        InSceneDialog(3, "Café", seen);
        Menu("scene_item_saveas_scene");
        {
            SCOPED_TRACE("saved over slot 3");
            EXPECT_EQ(op->shown, (Windows{"scenewnd", "msgwnd", "namemsgwnd", "loadingwnd", "msgwnd"}));
            const auto texts = modals->Texts();
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_NE(texts[0].find('3'), std::string::npos) << texts[0];
            EXPECT_EQ(texts[1], "${save_scene_ok}");
            EXPECT_EQ(seen.nameOffered, "Club");
            EXPECT_EQ(seen.names[2], "Café");
            EXPECT_EQ(dev.SceneName(3), cafe);
            EXPECT_TRUE(dev.SlotEqualsLive(3));
            EXPECT_EQ(std::u16string(em.mSceneNames[2]), u"Café");
        }


        // The whole file is read from the device: the live scene at -9 dB, slot 3 as saved
        // under the name read back from it.
        TypeGain("-9");
        TypeMainVolume("-30");
        const Look wholeLook = Now(dev);
        ASSERT_EQ(wholeLook.mainVolume, -30);
        answer = wholeFile.string();
        fresh();
        Menu("scene_item_save_whole");
        {
            SCOPED_TRACE("whole file written");
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_TRUE(asked[0].save);
            ASSERT_FALSE(asked[0].filters.empty());
            EXPECT_EQ(asked[0].filters[0], (std::pair<std::string, std::string>{"Whole Config Profile(*.wpf)", "*.wpf"}));
            EXPECT_EQ(asked[0].defaultExtension, "wpf");
            EXPECT_EQ(op->shown, (Windows{"loadingwnd", "msgwnd"}));
            EXPECT_EQ(modals->Texts(), Windows{"${profile_save_ok}"});
            // Each slot read, then the live scene.
            Frames reads;
            for (std::uint8_t s = 1; s <= 10; ++s) reads.push_back({s, 255});
            reads.push_back({0, 0});
            EXPECT_EQ(SetData(HostFrames(), sim::kCmdFlash, 0x09), reads);
            ASSERT_TRUE(std::filesystem::exists(wholeFile));
            const QJsonObject whole = ReadJson(wholeFile);
            const QJsonArray names = whole.value("sceneName").toArray();
            ASSERT_EQ(names.size(), 10);
            EXPECT_EQ(QByteArray::fromBase64(names.at(2).toString().toLatin1()),
                      QByteArray("C\0a\0f\0\xE9\0\0\0\0\0\0\0\0\0", 16));
            EXPECT_EQ(whole.value("mainVolume").toInt(), -30);
            EXPECT_EQ(Channel(whole.value("currentProfile").toObject(), 0).value("gain").toDouble(), -9.0);
            const QJsonArray scenes = whole.value("sceneArray").toArray();
            ASSERT_EQ(scenes.size(), 10);
            EXPECT_EQ(Channel(scenes.at(2).toObject(), 0).value("gain").toDouble(), -6.0);
            // Reading the slots changed nothing live.
            ExpectShown(dev, wholeLook, "after the whole save");
            EXPECT_EQ(std::u16string(em.mSceneNames[2]), u"Café");
        }

        // Changes: -12 dB live, the main volume, and slot 3 deleted in the device (no
        // question asked).
        TypeGain("-12");
        TypeMainVolume("-10");
        fresh();
        InSceneDialog(3, std::nullopt, seen);
        Menu("scene_item_delete_scene");
        {
            SCOPED_TRACE("slot 3 deleted");
            EXPECT_EQ(op->shown, (Windows{"scenewnd", "loadingwnd"}));
            EXPECT_EQ(SetData(HostFrames(), sim::kCmdFlash, 0x0A), (Frames{{3}}));
            EXPECT_EQ(dev.SceneName(3), std::vector<std::uint8_t>(16, 0xFF));
            EXPECT_FALSE(dev.ValidMask() & (1u << 2));
            EXPECT_EQ(seen.names[2], "");
            EXPECT_EQ(em.mSceneNames[2][0], u'\0');
        }
        // The names read back from the device after the delete: the erased slot has none.
        answer = afterDelete.string();
        fresh();
        Menu("scene_item_save_whole");
        {
            SCOPED_TRACE("whole file after the delete");
            EXPECT_EQ(modals->Texts(), Windows{"${profile_save_ok}"});
            EXPECT_EQ(em.mSceneNames[2][0], u'\0') << platform::Utf16ToUtf8(em.mSceneNames[2]);
            const QJsonArray names = ReadJson(afterDelete).value("sceneName").toArray();
            ASSERT_EQ(names.size(), 10);
            EXPECT_EQ(QByteArray::fromBase64(names.at(2).toString().toLatin1()), QByteArray(16, '\0'));
        }

        // The first whole file back: every slot stored in the flash, slot 3 with its name, then
        // the live scene; the window shows the file's live scene.
        answer = wholeFile.string();
        fresh();
        Menu("scene_item_load_whole");
        {
            SCOPED_TRACE("whole file loaded");
            ASSERT_EQ(asked.size(), 3u);
            EXPECT_FALSE(asked[2].save);
            EXPECT_EQ(op->shown, Windows{"loadingwnd"});
            EXPECT_EQ(modals->Texts(), Windows{});
            const auto sent = HostFrames();
            Frames stores;
            for (std::uint8_t s = 1; s <= 10; ++s) stores.push_back({s, 1});
            EXPECT_EQ(SetData(sent, sim::kCmdFlash, 0x08), stores);
            EXPECT_EQ(SetData(sent, sim::kCmdFlash, 0x0B).size(), 10u);
            EXPECT_EQ(dev.SceneName(3), cafe);
            EXPECT_TRUE(dev.ValidMask() & (1u << 2));
            EXPECT_EQ(dev.Param(3, 0x08, 0, 0), clubLook.deviceGain);  // the scene stored as slot 3
            ExpectShown(dev, wholeLook, "after the whole load");
            EXPECT_EQ(std::u16string(em.mSceneNames[2]), u"Café");
        }

        // The dialog opened again highlights the scene the device now says is current (the
        // last one the whole load stored), and lists the names the file brought.
        fresh();
        LeaveSceneDialog(seen);
        Menu("scene_item_load_scene");
        {
            SCOPED_TRACE("the dialog after the whole load");
            EXPECT_EQ(op->shown, Windows{"scenewnd"});
            EXPECT_EQ(Count(HostFrames(), sim::kOpGet, sim::kCmdFlash, 0x0E), 1u);  // the current scene asked
            EXPECT_EQ(dev.CurrentScene(), 10);
            EXPECT_EQ(seen.currentRow, 9);
            EXPECT_EQ(em.mSceneId, 10);
            EXPECT_EQ(seen.names[2], "Café");
            EXPECT_EQ(Count(HostFrames(), sim::kOpSet), 0u);
        }

        // The scene file back: the scene of slot 3's time, sent and shown; the flash untouched.
        TypeGain("-12");
        TypeDelay("3");
        TypeMainVolume("-10");
        TypeCrossoverAndEq("300", "2");
        driver->Click("ch_mute_1");
        Pause();
        // Through the platform's Open dialog again.
        em.mFileDialog = nullptr;
        bool openMode = false;
        op->ThenFileDialog([&](QFileDialog& d) {
            openMode = d.acceptMode() == QFileDialog::AcceptOpen && d.fileMode() == QFileDialog::ExistingFile;
            TypeFileName(d, "club.spf");
        });
        fresh();
        Menu("scene_item_load_file");
        em.mFileDialog = hook;
        {
            SCOPED_TRACE("scene file loaded");
            EXPECT_TRUE(openMode);
            EXPECT_EQ(op->shown, Windows{"loadingwnd"});
            EXPECT_EQ(modals->Texts(), Windows{});
            EXPECT_EQ(Count(HostFrames(), sim::kOpSet, sim::kCmdFlash), 0u);
            ExpectShown(dev, clubLook, "after loading the scene file");
        }

        // ---- the auto-save ring over minutes of fake time ----------------------------------
        const std::filesystem::path ring = tmp.Path() / "autoSave";
        clock->clock.SetLocal({9, 58, 30, 0});
        const std::uint64_t switchedOn = clock->clock.NowMs();
        driver->Click("enableAutoSave");
        Settle();
        EXPECT_TRUE(Selected("enableAutoSave"));
        // To just after the k-th minute's save, in one-second steps. The target is absolute:
        // the fake time the program's own waits take (more on a loaded machine) must not add
        // up to an extra save over the minutes.
        const auto untilSave = [&](int k) {
            const std::uint64_t target = switchedOn + 60000ull * k + 500;
            while (clock->clock.NowMs() < target) {
                driver->Advance(clock->clock, std::min<std::uint64_t>(1000, target - clock->clock.NowMs()));
                Settle();
            }
            ASSERT_LT(clock->clock.NowMs(), switchedOn + 60000ull * (k + 1)) << "past the next save";
        };
        untilSave(1);  // 09:59
        untilSave(2);  // 10:00
        TypeGain("-15");
        driver->Click("ch_mute_1");
        Pause();
        const Look lateLook = Now(dev);
        untilSave(3);  // 10:01
        ExpectShown(dev, lateLook, "after the auto-saves");  // saving changes nothing live
        const char* const labels[] = {"09:58", "09:59", "10:00", "10:01", "--:--"};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Find("autoSave" + std::to_string(i))->GetText(), labels[i]) << i;
        const auto ringFiles = [&] {
            std::set<std::string> files;
            for (const auto& e : std::filesystem::directory_iterator(ring)) files.insert(e.path().filename().string());
            return files;
        };
        EXPECT_EQ(ringFiles(), (std::set<std::string>{"0958.spf", "0959.spf", "1000.spf", "1001.spf"}));
        EXPECT_EQ(Channel(ReadJson(ring / "1000.spf"), 0).value("gain").toDouble(), -6.0);
        const QJsonObject newest = ReadJson(ring / "1001.spf");
        EXPECT_EQ(Channel(newest, 0).value("gain").toDouble(), -15.0);
        EXPECT_EQ(Channel(newest, 1).value("mute").toInt(), 1);

        // A slot never written loads nothing.
        fresh();
        driver->Click("autoSave4");
        Settle();
        EXPECT_TRUE(HostFrames().empty());
        EXPECT_EQ(op->shown, Windows{});
        ExpectShown(dev, lateLook, "after a click on an empty slot");

        // Round the ring: the eleventh save takes the first slot again.
        for (int k = 4; k <= 10; ++k) untilSave(k);  // 10:02 .. 10:08
        const char* const wrapped[] = {"10:08", "09:59", "10:00", "10:01", "10:02",
                                       "10:03", "10:04", "10:05", "10:06", "10:07"};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(Find("autoSave" + std::to_string(i))->GetText(), wrapped[i]) << i;
        EXPECT_EQ(ringFiles().size(), 11u);
        EXPECT_EQ(Channel(ReadJson(ring / "1008.spf"), 0).value("gain").toDouble(), -15.0);

        // An older slot clicked: its scene is sent and shown.
        fresh();
        driver->Click("autoSave1");
        Settle();
        EXPECT_EQ(op->shown, Windows{"loadingwnd"});
        EXPECT_EQ(modals->Texts(), Windows{});
        EXPECT_GE(Count(HostFrames(), sim::kOpSet, sim::kCmdDsp), 1u);
        ExpectShown(dev, clubLook, "after loading the 09:59 auto-save");

        // Switched off: no more files, the labels stay.
        driver->Click("enableAutoSave");
        Settle();
        EXPECT_FALSE(Selected("enableAutoSave"));
        for (int s = 0; s < 120; ++s) {
            driver->Advance(clock->clock, 1000);
            Settle();
        }
        EXPECT_EQ(ringFiles().size(), 11u);
        EXPECT_EQ(Find("autoSave1")->GetText(), "09:59");
        op.reset();
    });
}

}  // namespace
