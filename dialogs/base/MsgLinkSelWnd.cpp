/*
 * InitDialog finds a partner for the outputs by speaker type and link stage, BuildPairs turns the
 * partners into a list of ordered pairs, and the option controls show the first entries, so option
 * i stands for mPairs[i]. Choosing the other direction rebuilds the list and rewrites the
 * captions. Confirm copies the pairs of the selected options to the caller. SetInputs has to run
 * before the dialog is created, because InitDialog works from the profile.
 */
#include "dialogs/base/MsgLinkSelWnd.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Types.h"
#include "kit/controls/Button.h"
#include "model/SpeakerType.h"

CMsgLinkSelWnd::CMsgLinkSelWnd() : DialogFrame(SysClosePolicy::CloseDialog) {
    // Partner answers -1 until InitDialog has run, and stays at -1 for channels past the model's
    // outputs.
    std::fill(std::begin(mPartner), std::end(mPartner), -1);
}

void CMsgLinkSelWnd::SetInputs(const Profile* profile, std::int32_t* resultCount,
                               LinkSelPair (*resultPairs)[kMaxLinkPairs]) {
    mProfile = profile;
    mResultCount = resultCount;
    mResultPairs = resultPairs;
}

std::int32_t CMsgLinkSelWnd::Partner(std::int32_t output) const {
    return output >= 0 && output < kProfileChannels ? mPartner[output] : -1;
}

std::int32_t CMsgLinkSelWnd::OutputCount() const {
    // Only the model's outputs, and never past the link table (32) or the output records.
    return std::clamp<std::int32_t>(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs);
}

std::int32_t CMsgLinkSelWnd::Type(std::int32_t output) const { return mProfile->mOutputs[output]; }

// Several outputs of one type can share a partner, so there may be more pairs than half the
// outputs. With 6 outputs, four of them lefts sharing one right, mPairCount is 4 but 6 / 2 = 3
// options are shown.
bool CMsgLinkSelWnd::IsShown(int option) const {
    return option < OutputCount() / 2 && option < mPairCount;
}

// The lower type number counts as left. With types 1 and 2 on outputs 0 and 1, partnered with each
// other, leftFirst keeps {0, 1} and the other direction keeps {1, 0}; the type test drops the
// mirrored entry, so a pair is not listed twice.
void CMsgLinkSelWnd::BuildPairs(bool leftFirst) {
    mPairCount = 0;
    for (std::int32_t o = 0; o < OutputCount() && mPairCount < kMaxLinkPairs; ++o) {
        const std::int32_t p = mPartner[o];
        if (p < 0) continue;
        if (leftFirst ? Type(o) < Type(p) : Type(p) < Type(o)) mPairs[mPairCount++] = {o, p};
    }
}

void CMsgLinkSelWnd::InitDialog() {
    char name[24];
    for (int i = 0; i < kLinkPairOptions; ++i) {
        std::snprintf(name, sizeof name, "check_box_%d", i);
        mOptions[i] = dynamic_cast<kit::Option*>(FindControl(name));
    }
    // Type reads through mProfile, so nothing below may run without one.
    if (!mProfile) return;
    const std::int32_t n = OutputCount();
    for (std::int32_t o = 0; o < n; ++o) {
        mPartner[o] = -1;
        if (Type(o) == 0) continue;
        const std::int32_t wanted = SpeakerTypePartner(Type(o));
        if (wanted < 0) continue;
        for (std::int32_t k = 0; k < n; ++k) {
            if (k != o && Type(k) == wanted && mProfile->SameLinkStage(o, k)) {
                mPartner[o] = k;
                break;
            }
        }
    }
    std::vector<LinkSelPair> linked;
    if (mProfile->mLinkMode) {
        for (std::int32_t o = 0; o < n; ++o) {
            const std::int32_t p = mProfile->mLinkPartner[o];
            // Stored links are collected lower type first, the order BuildPairs(true) uses,
            // because the search below compares both members in order: {1, 0} would not match {0,
            // 1}.
            if (p >= 0 && p < n && Type(o) < Type(p)) linked.push_back({o, p});
        }
    }
    BuildPairs(true);
    for (int i = 0; i < kLinkPairOptions; ++i) {
        kit::Option* option = mOptions[i];
        if (!option) continue;
        if (!IsShown(i)) {
            option->SetVisible(false);
            option->Selected(false);
            continue;
        }
        char caption[32];
        // Channels are counted from 1 on screen: the pair {0, 1} reads "CH1 -> CH2".
        std::snprintf(caption, sizeof caption, "CH%d -> CH%d", mPairs[i].first + 1, mPairs[i].second + 1);
        option->SetText(caption);
        option->SetVisible(true);
        option->Selected(false);
        if (std::find(linked.begin(), linked.end(), mPairs[i]) != linked.end()) option->Selected(true);
    }
}

void CMsgLinkSelWnd::Notify(kit::NotifyMsg& msg) {
    if (msg.type == "selectchanged") OnSelectChanged(msg);
    DialogFrame::Notify(msg);
}

void CMsgLinkSelWnd::OnSelectChanged(kit::NotifyMsg& msg) {
    DebugLog(L"OnSelectChanged\n");
    if (!msg.sender || !mProfile) return;
    const std::string& name = msg.sender->GetName();
    const bool left = kit::EqualsNoCase(name, "check_box_left");
    const bool right = kit::EqualsNoCase(name, "check_box_right");
    if (!left && !right) return;
    // The group also reports the option it deselected; only the chosen one counts, or
    // the direction would flip back.
    auto* option = dynamic_cast<kit::Option*>(msg.sender);
    if (option && !option->IsSelected()) return;
    BuildPairs(left);
    for (int i = 0; i < kLinkPairOptions; ++i) {
        kit::Option* o = mOptions[i];
        if (!o) continue;
        if (IsShown(i)) {
            char caption[32];
            std::snprintf(caption, sizeof caption, "CH%d -> CH%d", mPairs[i].first + 1, mPairs[i].second + 1);
            o->SetText(caption);
            o->SetVisible(true);
        } else {
            o->SetVisible(false);
            o->Selected(false);
        }
    }
}

void CMsgLinkSelWnd::OnClick(kit::NotifyMsg& msg) {
    if (msg.sender && kit::EqualsNoCase(msg.sender->GetName(), "confirm_btn")) {
        std::int32_t count = 0;
        // At most kLinkPairOptions (4) pairs are collected, so neither this array nor the caller's
        // 16 entries can overflow.
        LinkSelPair chosen[kMaxLinkPairs];
        for (int i = 0; i < kLinkPairOptions; ++i)
            if (IsShown(i) && mOptions[i] && mOptions[i]->IsSelected()) chosen[count++] = mPairs[i];
        if (mResultCount && mResultPairs) {
            *mResultCount = count;
            std::copy(chosen, chosen + count, *mResultPairs);
        }
        Close(kDlgConfirm);
        return;
    }
    DialogFrame::OnClick(msg);
}

int ShowMsgLinkSelWnd(kit::WindowHandle owner, const Profile& profile, std::int32_t& count,
                      LinkSelPair (&pairs)[kMaxLinkPairs]) {
    CMsgLinkSelWnd window;
    // No setup callback is needed here, since InitDialog fills the controls from these inputs.
    window.SetInputs(&profile, &count, &pairs);
    return RunModal(window, owner, CMsgLinkSelWnd::kWindowName);
}
