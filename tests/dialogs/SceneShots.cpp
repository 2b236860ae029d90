/*
 * Builds four scene slots, one of them empty, and passes them with a mode number to a scene window
 * made anew for each picture. Each Shoot that returns false adds one to the count handed back to
 * the caller.
 */
#include "SceneShots.h"

#include <algorithm>

#include "DeviceShots.h"
#include "controller/EqualizerManager.h"
#include "dialogs/LoginWnd.h"
#include "dialogs/SceneWnd.h"
#include "kit/controls/Button.h"
#include "kit/controls/List.h"

int ShootSceneWindows(const std::string& lang, int dpi, const std::string& out) {
    auto name = [&](const char* what) { return out + "/" + what + "_" + lang + "_" + std::to_string(dpi) + ".png"; };
    int failures = 0;
    EqualizerManager manager;
    const std::u16string names[] = {u"Road", u"", u"Club", u"Abend 7"};
    // No terminator is copied, so the rest of a slot stays as the manager constructed it; the
    // empty name leaves slot 1 untouched.
    for (int i = 0; i < 4; ++i) std::copy(names[i].begin(), names[i].end(), manager.mSceneNames[i]);
    const char* what[] = {"scene_load", "scene_save", "scene_delete"};
    // The mode is also the index into what: mode 1 goes to the scene_save picture.
    for (int mode = 0; mode < 3; ++mode) {
        CSceneWnd w(manager, mode);
        failures += !Shoot(w, name(what[mode]), dpi, [&] {
            w.Prepare();
            w.UpdateCurrentScene(2);
            if (auto* list = dynamic_cast<kit::List*>(w.FindControl("listview"))) list->SelectItem(0, false, false);
        });
    }
    CLoginWnd login;
    failures += !Shoot(login, name("login"), dpi, [&] {
        if (kit::Control* e = login.FindControl("username_edit")) e->SetText("admin");
        if (kit::Control* e = login.FindControl("password_edit")) e->SetText("1234");
        if (auto* o = dynamic_cast<kit::Option*>(login.FindControl("remember_opt"))) o->Selected(true, false);
    });
    return failures;
}
