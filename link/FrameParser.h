#pragma once
// FrameParser: the receive side of the wire format as a value. It keeps the 1024-byte
// receive ring and the byte-wise parser state, cuts the incoming byte stream into frames
// (AA 55 LEN CMD SUB OP data CHK), checks each frame's checksum and hands every good frame
// to a sink. It also tells which bytes of a report belong to a secret frame, so that no
// dump of them shows a password or a login value.
//
// Resynchronisation: when a frame started by an AA 55 fails (a checksum that does not
// match, a LEN outside 3..61, or the stream going quiet before its end: Flush), scanning
// resumes at the byte after that AA 55, so a stray "AA 55 3D" in front of a real reply
// never swallows the reply.
//
// Not thread-safe: its owner serialises access (DeviceLink holds its transport lock).
#include <cstddef>
#include <cstdint>
#include <functional>

class FrameParser {
public:
    static constexpr std::size_t kRingSize = 1024;
    static constexpr std::size_t kPayloadSize = 60;  // SUB, OP and up to 58 data bytes
    static constexpr std::uint8_t kLenMin = 3;       // SUB, OP, CHK
    static constexpr std::uint8_t kLenMax = 61;

    // A good frame: payload[0] SUB, payload[1] OP, payload[2..] the len - 3 data bytes.
    // `secret` is true when any of its bytes was marked secret.
    using Sink = std::function<void(std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload, bool secret)>;
    // Told of every byte the parser consumes at frame position 4 and beyond (the parser's
    // trace), and of every checksum it computes.
    using ByteTrace = std::function<void(std::uint8_t position, std::uint8_t frameEnd, std::uint8_t byte, bool secret)>;
    using SumTrace = std::function<void(std::uint8_t sum, bool secret)>;

    // Appends bytes to the ring; `secretMask` bit i marks bytes[i] secret (first 64 bytes).
    void Push(const std::uint8_t* bytes, std::size_t n, std::uint64_t secretMask = 0);
    // Feeds every unread ring byte to the parser; stops early when `stop` says so.
    void Drain(const Sink& sink, const ByteTrace& trace = {}, const SumTrace& sum = {},
               const std::function<bool()>& stop = {});
    // Push and Drain in one.
    void Feed(const std::uint8_t* bytes, std::size_t n, const Sink& sink, std::uint64_t secretMask = 0);

    // The stream went quiet inside a frame: a device sends a frame's reports back to back,
    // so the frame being collected is given up and what followed its AA 55 is scanned
    // again (a stray "AA 55 3D" then gives up the reply it swallowed). True when that
    // completed a frame.
    bool Flush(const Sink& sink, const ByteTrace& trace = {}, const SumTrace& sum = {});
    bool Collecting() const { return mState >= 2; }
    // Forgets the ring, a partly collected frame and the secret scanner's carry (a device opened).
    void Reset();
    // Empties the ring only (the upgrade restarts its transfer on a clean stream).
    void ResetRing();

    // Marks the bytes of a report that belong to a secret frame: the data and CHK of every
    // frame whose header (AA 55 LEN CMD SUB) names a secret frame, wherever it stands in the
    // report, after stray sync bytes, across the end of the previous report, and carried
    // into the next one. Bit i of the result is report byte i (first 64 bytes).
    std::uint64_t MarkSecrets(const std::uint8_t* report, std::size_t n);

    // State, for diagnostics and tests.
    std::uint8_t State() const { return mState; }
    std::size_t Unread() const { return (mWrite - mRead) & (kRingSize - 1); }

private:
    struct Byte {
        std::uint8_t value;
        bool secret;
    };
    void ParseOne(Byte b, const Sink& sink, const ByteTrace& trace, const SumTrace& sum);
    void Fail();  // re-scans what followed the failed AA 55

    std::uint32_t mWrite = 0, mRead = 0;
    std::uint8_t mRing[kRingSize] = {};
    bool mRingSecret[kRingSize] = {};

    // Frame being collected: its state is its byte position from the AA (0 while hunting).
    std::uint8_t mState = 0;
    std::uint8_t mLen = 0, mCmd = 0;
    std::uint8_t mPayload[kPayloadSize] = {};
    // Bytes after the AA 55 of the frame being collected (LEN onward), for the re-scan.
    Byte mCollected[64] = {};
    std::uint8_t mCollectedCount = 0;
    bool mSecretSeen = false;
    // Bytes waiting to be parsed again after a failed frame, oldest first.
    Byte mReplay[256] = {};
    std::size_t mReplayHead = 0, mReplayCount = 0;

    // Secret scanner: the last bytes of the previous report and the secret bytes still owed.
    std::uint8_t mTail[6] = {};
    std::uint8_t mTailCount = 0;
    std::uint32_t mSecretOwed = 0;
};
