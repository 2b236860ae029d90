/*
 * Fills a Profile with values computed from the seed, the indexes and the current model's sizes,
 * so the same seed gives the same contents again and another seed gives different ones. Members
 * outside the profile file, such as compressorOn and the band type, are not touched, which lets a
 * test set them itself and see whether a load leaves them alone.
 */
#pragma once
// A Profile with every member the profile files save moved away from its default, for the
// file and copy tests.
#include "frame/ModelCfg.h"
#include "model/Profile.h"

inline void Scramble(Profile& p, int seed) {
    const ModelCfg& m = CurModelCfg();
    const int n = m.mOUT_CHANNEL_NUMBER;
    const int mix = m.mMIXER_MAX_INPUT_CH + m.mSPLIT_CROSS_SOURCE_MIX_CH;
    p.mInputSource = (3 + seed) % 10;
    p.mMainVolume = -17 + seed;
    p.mAccDelay = 5 + seed;
    p.mSubVolume = 9 - seed;
    p.mMainMute = seed % 2 == 0;
    for (int ch = 0; ch < n; ++ch) {
        OutputChannel& c = p.mChannels[ch];
        c.gain = -3.7f + 0.1f * static_cast<float>(ch + seed);
        c.mute = (ch + seed) % 3 == 0;
        c.delay = 0.021f * static_cast<float>(ch + 1 + seed);
        c.solo = (ch + seed) % 2;
        c.phase = ch % 2 == 1;
        c.bypass = (ch + seed) % 4 == 0;
        c.crossover.bpType = (ch + seed) % 4;
        // The type runs from 1 to 5 and the slope from 0 to 8, since a load refuses type 0 and
        // slope 9. Channel 7 with seed 1 gets 48, 3, 8.
        c.crossover.hp = CrossoverFilter(40 + ch + seed, 1 + ch % 5, (ch + seed) % 9);
        c.crossover.lp = CrossoverFilter(19000 - 100 * ch, 1 + (ch + 2) % 5, (ch + seed + 3) % 9);
        for (int b = 0; b < c.eqSize; ++b) {
            EqBand& e = p.mEqBands[ch][b];
            // The remainder is at most 28, which gives 10.8 dB and stays under the 12 dB a load
            // clamps to; a clamped value would break the round trip.
            e.gain = -17.5f + static_cast<float>((b * 7 + seed) % 29) + 0.3f;
            e.Q = 0.5f + 0.37f * static_cast<float>((b + ch) % 23);
            e.freq = 21 + 613 * b + ch + seed;
            e.enable = (b + seed) % 5 != 0;
        }
        p.mOutputs[ch] = (ch * 3 + seed) % 29;
        p.mOutputsBk[ch] = (ch * 5 + seed) % 29;
        // Even channels name the next one and odd channels hold -1: 0 names 1, 2 names 3.
        p.mLinkPartner[ch] = ch % 2 == 0 ? ch + 1 : -1;
        p.mShowOutChEqualizer[ch] = (ch + seed) % 3 == 1;
    }
    for (int k = 0; k < n / 2; ++k) p.mBridge[k] = (k + seed) % 2;
    for (int s = 0; s < 10; ++s) {
        for (int ch = 0; ch < n; ++ch) p.mInputs[s][ch] = (s * 37 + ch * 11 + seed) % 4096;
        for (int i = 0; i < mix; ++i) {
            for (int ch = 0; ch < n; ++ch) p.mInputMixVolume[s][i][ch] = (s + i * 3 + ch * 7 + seed) % 101;
            p.mCsmViceSource[s][i] = (s + i + seed) % 11;
            p.mCsmViceCh[s][i] = (s * 2 + i) % mix;
            p.mCsmViceGain[s][i] = -(s + i + seed);
        }
        for (int i = 0; i < m.mMAX_INPUT_CHANNEL_NUMBER; ++i) p.mInMixPhase[s][i] = (s + i + seed) % 2;
    }
    p.mCurChannel = (5 + seed) % n;
    p.mLinkMode = true;
    p.mLockMode = seed % 2 == 1;
    p.mInputThreshold = -42 - seed;
    p.mPowerOffDelay = 3 + seed;
}
