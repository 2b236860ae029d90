/*
 * Cuts received bytes into checked frames and marks those that must stay out of dumps. Push stores
 * bytes with their secret flags in the ring, Drain passes them singly to ParseOne, and ParseOne
 * calls the sink once a checksum matches. Fail puts the bytes of a broken frame into a replay
 * queue, which Drain empties before the ring, so stream order holds. MarkSecrets scans raw reports
 * with its own carried state, independent of the parser's.
 */
#include "link/FrameParser.h"

#include <algorithm>

#include "link/Frame.h"

namespace {
constexpr std::uint8_t kSync1 = 0xAA;
constexpr std::uint8_t kSync2 = 0x55;
constexpr std::size_t kReplaySize = 256;  // a failed frame gives back at most 63 bytes
}  // namespace

void FrameParser::Push(const std::uint8_t* bytes, std::size_t n, std::uint64_t secretMask) {
    for (std::size_t i = 0; i < n; ++i) {
        mRing[mWrite] = bytes[i];
        mRingSecret[mWrite] = i < 64 && (secretMask >> i & 1);
        // The mask wraps correctly because kRingSize is a power of two. Equal indexes mean empty,
        // so at most 1023 bytes may be unread.
        mWrite = (mWrite + 1) & (kRingSize - 1);
    }
}

void FrameParser::Drain(const Sink& sink, const ByteTrace& trace, const SumTrace& sum,
                        const std::function<bool()>& stop) {
    for (;;) {
        // Asked before a byte is taken, so stopping loses nothing and a later Drain resumes there.
        if (stop && stop()) return;
        Byte b;
        if (mReplayCount) {
            b = mReplay[mReplayHead];
            mReplayHead = (mReplayHead + 1) % kReplaySize;
            --mReplayCount;
        } else if (mRead != mWrite) {
            b = {mRing[mRead], mRingSecret[mRead]};
            mRead = (mRead + 1) & (kRingSize - 1);
        } else {
            return;
        }
        ParseOne(b, sink, trace, sum);
    }
}

void FrameParser::Feed(const std::uint8_t* bytes, std::size_t n, const Sink& sink, std::uint64_t secretMask) {
    Push(bytes, n, secretMask);
    Drain(sink);
}

bool FrameParser::Flush(const Sink& sink, const ByteTrace& trace, const SumTrace& sum) {
    bool any = false;
    // A false start found inside the bytes given back is given up in turn.
    while (mState >= 2) {
        // Each round drops the AA 55, which Fail does not give back, so the loop ends.
        Fail();
        Drain([&](std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload, bool secret) {
            any = true;
            if (sink) sink(len, cmd, payload, secret);
        }, trace, sum);
    }
    return any;
}

void FrameParser::Reset() { *this = FrameParser(); }

// Bytes already in the replay queue or a partly collected frame stay.
void FrameParser::ResetRing() {
    mWrite = mRead = 0;
}

void FrameParser::Fail() {
    // Everything after the failed AA 55 is scanned again, ahead of what is still waiting.
    for (std::size_t i = mCollectedCount; i-- > 0;) {
        // Walking from the newest byte while stepping the head back leaves the oldest in front.
        mReplayHead = (mReplayHead + kReplaySize - 1) % kReplaySize;
        mReplay[mReplayHead] = mCollected[i];
        ++mReplayCount;
    }
    mCollectedCount = 0;
    mSecretSeen = false;
    mState = 0;
}

void FrameParser::ParseOne(Byte b, const Sink& sink, const ByteTrace& trace, const SumTrace& sum) {
    switch (mState) {
        case 0:
            mState = b.value == kSync1 ? 1 : 0;
            return;
        case 1:
            mState = b.value == kSync2 ? 2 : 1;  // bytes between the sync bytes are skipped
            if (mState == 2) {
                mCollectedCount = 0;
                mSecretSeen = false;
            }
            return;
        default:
            break;
    }
    // Stored before it is judged, so a failing byte is scanned again too: in AA 55 AA 55 the
    // second AA is refused as LEN, then starts a new frame.
    if (mCollectedCount < sizeof(mCollected) / sizeof(mCollected[0])) mCollected[mCollectedCount++] = b;
    mSecretSeen = mSecretSeen || b.secret;
    if (mState == 2) {
        mLen = b.value;
        // A LEN outside 3..61 cannot make a frame.
        if (b.value < kLenMin || b.value > kLenMax) return Fail();
        mState = 3;
        return;
    }
    if (mState == 3) {
        mCmd = b.value;
        mState = 4;
        return;
    }
    // Before SUB is stored at position 4, mPayload[0] may still hold the previous frame's.
    const bool secretByte = b.secret || (mState >= 6 && wire::IsSecretFrame(mCmd, mPayload[0], false));
    if (trace) trace(mState, static_cast<std::uint8_t>(mLen + 3), b.value, secretByte);
    if (mState == mLen + 3) {
        const bool secret = mSecretSeen || wire::IsSecretFrame(mCmd, mPayload[0], false);
        const std::uint8_t want = wire::FrameChecksum(mLen, mCmd, mPayload);
        if (sum) sum(want, secret);
        if (want != b.value) return Fail();
        mState = 0;
        mCollectedCount = 0;
        mSecretSeen = false;
        // The sink gets the parser's own buffer, which the next frame overwrites.
        if (sink) sink(mLen, mCmd, mPayload, secret);
        return;
    }
    mPayload[mState - 4] = b.value;  // mState <= LEN + 2 <= 63 here
    ++mState;
}

// Reports must come in stream order, once each, as the tail and the owed count carry over.
std::uint64_t FrameParser::MarkSecrets(const std::uint8_t* report, std::size_t n) {
    n = std::min<std::size_t>(n, 64);
    std::uint64_t mask = 0;
    auto mark = [&](std::size_t from, std::size_t to) {  // report positions, end exclusive
        for (std::size_t i = from; i < to && i < n; ++i) mask |= std::uint64_t{1} << i;
    };
    mark(0, mSecretOwed);
    std::uint32_t owed = mSecretOwed > n ? static_cast<std::uint32_t>(mSecretOwed - n) : 0;

    std::uint8_t window[6 + 64];
    const std::size_t tail = mTailCount;
    std::copy(mTail, mTail + tail, window);
    std::copy(report, report + n, window + tail);
    const std::size_t total = tail + n;
    for (std::size_t j = 0; j + 4 < total; ++j) {
        if (window[j] != kSync1 || window[j + 1] != kSync2) continue;
        if (!wire::IsSecretFrame(window[j + 3], window[j + 4], false)) continue;
        // Data and CHK: window positions j + 6 .. j + 2 + LEN. A LEN no frame can have is
        // taken as the longest, as the bytes after it may still be the secret.
        std::size_t len = window[j + 2];
        if (len < kLenMin || len > kLenMax) len = kLenMax;
        // With LEN 61 at the start of a 64-byte report and no tail, from is 6 and to is 65: bits 6
        // to 63 are set and one byte, CHK, is owed.
        const std::size_t from = j + 6, to = j + 4 + len;
        if (to <= tail) continue;
        mark(from > tail ? from - tail : 0, to - tail);
        // The larger count, not the sum: a header kept in the tail is found again, and its bytes
        // would count twice.
        if (to > total) owed = std::max<std::uint32_t>(owed, static_cast<std::uint32_t>(to - total));
    }
    mSecretOwed = owed;
    // Taken from the window, not the report, so a header spread over several short reports is
    // still found.
    mTailCount = static_cast<std::uint8_t>(std::min<std::size_t>(5, total));
    std::copy(window + total - mTailCount, window + total, mTail);
    return mask;
}
