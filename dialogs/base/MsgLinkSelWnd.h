#pragma once
// CMsgLinkSelWnd: which left/right output pairs to link, and in which direction.
//
// Each output's partner is the first other output, in ascending order, whose speaker type
// is its type's mirror and that sits on the same link stage. The pairs are listed left
// output first ("check_box_left") or right output first ("check_box_right"); at most
// four are offered, and no more than half the model's outputs. With link mode on, the
// pairs already linked open selected. Confirm hands the selected pairs to the caller in
// the order shown and answers 1; cancel, close and the system close answer 0 and leave
// the caller's values as they were.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"
#include "model/Profile.h"

namespace kit {
class Option;
}

struct LinkSelPair {
    std::int32_t first = 0;   // output index, 0-based
    std::int32_t second = 0;
    bool operator==(const LinkSelPair&) const = default;
};

constexpr int kMaxLinkPairs = 16;
constexpr int kLinkPairOptions = 4;

class CMsgLinkSelWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "CMsgLinkSelWnd";
    static constexpr const char* kWindowName = "msgcbwnd";

    CMsgLinkSelWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_LINK_SEL"; }

    // Before Create. The Profile is only read.
    void SetInputs(const Profile* profile, std::int32_t* resultCount, LinkSelPair (*resultPairs)[kMaxLinkPairs]);

    // The working state (tests look at it).
    std::int32_t Partner(std::int32_t output) const;
    std::int32_t PairCount() const { return mPairCount; }
    const LinkSelPair& Pair(int i) const { return mPairs[i]; }

    void Notify(kit::NotifyMsg& msg) override;

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void OnSelectChanged(kit::NotifyMsg& msg);
    std::int32_t OutputCount() const;
    std::int32_t Type(std::int32_t output) const;
    void BuildPairs(bool leftFirst);
    bool IsShown(int option) const;

    kit::Option* mOptions[kLinkPairOptions] = {};
    const Profile* mProfile = nullptr;
    std::int32_t mPartner[kProfileChannels];
    std::int32_t mPairCount = 0;
    LinkSelPair mPairs[kMaxLinkPairs] = {};
    std::int32_t* mResultCount = nullptr;
    LinkSelPair (*mResultPairs)[kMaxLinkPairs] = nullptr;
};

// Returns 1 with the chosen pairs in `count` and `pairs`, or 0 with both untouched.
int ShowMsgLinkSelWnd(kit::WindowHandle owner, const Profile& profile, std::int32_t& count,
                      LinkSelPair (&pairs)[kMaxLinkPairs]);
