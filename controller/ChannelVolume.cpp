// Channel volume, the partner channel and link groups.
#include "controller/EqualizerManager.h"
#include "frame/ModelCfg.h"

void EqualizerManager::UpdatePartnerChannel(int ch) {
    mPartnerValid = false;
    mPartnerCh = -1;
    if (ch < 0 || ch >= kEqOutputs || ch >= CurModelCfg().mOUT_CHANNEL_NUMBER) return;
    const int linked = mCurProfile.mLinkPartner[ch];
    if (mCurProfile.mLinkMode && linked != -1) {
        // A stored partner outside the outputs (a damaged file) ties nothing.
        if (linked < 0 || linked >= CurModelCfg().mOUT_CHANNEL_NUMBER || linked == ch) return;
        mPartnerCh = linked;
        mPartnerValid = true;
    } else if (ch / 2 < kBridgePairs && mCurProfile.mBridge[ch / 2] != 0) {
        mPartnerCh = ch ^ 1;
        mPartnerValid = true;
    }
}
