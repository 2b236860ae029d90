#pragma once
// Screenshots of the dialogs that edit device settings (power delays, preferences, about,
// source auto-switching, karaoke), with values filled in, for dialogs_shots.
#include <functional>
#include <memory>
#include <string>

class DialogFrame;

// Opens `w` offscreen at `dpi`, runs `fill`, saves the window to `path`.
bool Shoot(DialogFrame& w, const std::string& path, int dpi, const std::function<void()>& fill);

class DeviceShots {
public:
    DeviceShots();
    ~DeviceShots();
    // The six dialogs as OUT/NAME_LANG_DPI.png; returns the number that failed.
    int ShootAll(const std::string& lang, int dpi, const std::string& out);

private:
    struct State;
    std::unique_ptr<State> mState;
};
