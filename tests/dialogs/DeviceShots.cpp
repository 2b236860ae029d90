/*
 * Opens six settings dialogs one after another on a controller filled with fixed values, and saves
 * a picture of each. The constructor sets the values once, and every ShootAll call shows the same
 * state. No device is opened: the values are written straight into the controller and a separate
 * profile used by the about box.
 */
#include "DeviceShots.h"

#include "controller/EqualizerManager.h"
#include "dialogs/AboutWnd.h"
#include "dialogs/CSAutoWnd.h"
#include "dialogs/KtvWnd.h"
#include "dialogs/PowerOffDelayWnd.h"
#include "dialogs/PowerOnDelayWnd.h"
#include "dialogs/PreferenceWnd.h"

struct DeviceShots::State {
    EqualizerManager em;
    Profile device;
};

DeviceShots::DeviceShots() : mState(std::make_unique<State>()) {
    Profile& p = mState->em.mCurProfile;
    p.mAccDelay = 12;
    p.mRemOutDelay = 3;
    p.mPowerOffDelay = 750;
    p.mKtvEchoDelay = 300;
    p.mKtvBassGain = -3;
    p.mKtvHowling = 1;
    mState->em.mLinkPhase = true;
    mState->em.mCsAuto.SetDefaults();
    // Only the third level departs from the defaults, with a value that has three decimals.
    mState->em.mCsAuto.levels[2] = 1.235f;
    mState->device.mDevModelId = 95;
    mState->device.mDevMcuMainVer = 1;
    mState->device.mDevMcuSlaveVer = 29;
}

// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
DeviceShots::~DeviceShots() = default;

int DeviceShots::ShootAll(const std::string& lang, int dpi, const std::string& out) {
    EqualizerManager& em = mState->em;
    // With out "shots", lang "de" and dpi 144, "ktv" gives "shots/ktv_de_144.png".
    auto name = [&](const char* what) { return out + "/" + what + "_" + lang + "_" + std::to_string(dpi) + ".png"; };
    int failures = 0;
    // The screen survey already makes the dialogs choose `dpi` when they open (and size
    // themselves for it); opening at 0 keeps that.
    (void)dpi;
    {
        CPowerOnDelayWnd w;
        w.SetManager(&em, em.GetDeviceLink());
        // A failed shot adds one and the rest still run, so the result lies between 0 and 6. Each
        // block destroys its dialog before the next is built.
        failures += !Shoot(w, name("poweron_delay"), 0, {});
    }
    {
        CPowerOffDelayWnd w;
        w.SetManager(&em);
        failures += !Shoot(w, name("poweroff_delay"), 0, {});
    }
    {
        CPreferenceWnd w;
        w.SetManager(&em);
        failures += !Shoot(w, name("preference"), 0, {});
    }
    {
        CAboutWnd w(mState->device);
        failures += !Shoot(w, name("about"), 0, {});
    }
    {
        CSAutoWnd w(em.mCsAuto, em.mCurProfile);
        w.SetManager(&em, em.GetDeviceLink());
        failures += !Shoot(w, name("cs_auto"), 0, {});
    }
    {
        CKtvWnd w;
        w.SetManager(&em, em.GetDeviceLink());
        failures += !Shoot(w, name("ktv"), 0, {});
    }
    return failures;
}
