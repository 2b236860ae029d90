/*
 * Stands in for the platform's message delivery in tests: the constructor registers the recorder
 * as the poster, and from then on a post made through it is turned into text and kept until Take
 * collects it. Post hands the payload to Describe, which finds the record type by trying PayloadAs
 * on one type after another and prints the fields through Fmt, Array and Value32. Only text is
 * stored, so a payload does not outlive the Post that brought it. A lock guards the list, so posts
 * may come from another thread while a test collects.
 */
#pragma once
// A MessagePoster double that records every post as one line of text: target, message,
// wParam and the payload's fields, so that tables of expected posts read plainly.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "link/Messages.h"
#include "link/ReplyRecords.h"
#include "platform/Post.h"

namespace linkdsp {

// The arguments pass on to C varargs, so their types must match the format, and class types such
// as std::string cannot be given. Text past 511 characters is cut.
inline std::string Fmt(const char* format, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Both ends count, and the loop also stops at the array's size, so too large an end is cut to it.
// Converting to double lets one format serve bytes and floats: 35 prints as 35 and -39.5 as -39.5.
template <class T, std::size_t N>
std::string Array(const T (&a)[N], int from, int to) {
    std::string s = "[";
    for (int i = from; i <= to && i < static_cast<int>(N); ++i) s += Fmt(i == from ? "%g" : " %g", static_cast<double>(a[i]));
    return s + "]";
}

// A 32-bit record value: the byte received, or the bits of a float (delay, trim).
inline std::string Value32(std::uint32_t bits, float f) {
    // The bit pattern decides: 1.25 has the bits 3FA00000 hex, far above FF, so it prints as a
    // float. 0.0 has all bits clear and prints as byte 0.
    return bits <= 0xFF ? Fmt("byte %u", bits) : Fmt("float %g", static_cast<double>(f));
}

// The pointer is only borrowed. A record type needs a branch here before a table can expect its
// fields; without one its posts read "unknown payload".
inline std::string Describe(platform::Payload* p) {
    using platform::PayloadAs;
    if (!p) return "-";
    if (auto* v = PayloadAs<LParamValue>(p)) return Fmt("value %ld", static_cast<long>(v->value));
    if (auto* r = PayloadAs<DspFilterRecord>(p))
        return Fmt("Filter s%d c%d hp(%d %d %d) lp(%d %d %d)", r->scene, r->channel, r->hpType, r->hpFreq, r->hpSlope,
                   r->lpType, r->lpFreq, r->lpSlope);
    if (auto* r = PayloadAs<DspEqBandRecord>(p))
        return Fmt("EqBand s%d c%d b%d f%d q%g g%g t%d", r->scene, r->channel, r->band, r->freq, r->q, r->gain, r->type);
    if (auto* r = PayloadAs<DspChannelValueRecord>(p))
        return Fmt("ChValue s%d c%d ", r->scene, r->channel) + Value32(r->value, r->AsFloat());
    if (auto* r = PayloadAs<DspMixRecord>(p))
        return Fmt("Mix s%d src%d out%d mask 0x%x", r->scene, r->source, r->output, r->inputMask);
    if (auto* r = PayloadAs<DspLinkRecord>(p))
        return Fmt("Link s%d flag%d ", r->scene, r->linkFlag) + Array(r->pairs, 0, kReplyMaxLinkBytes - 1);
    if (auto* r = PayloadAs<DspLockRecord>(p)) return Fmt("Lock s%d %d", r->scene, r->lock);
    // Prints eight slots from 0 and not just first to last, so a value in the wrong slot shows:
    // the range 1~2 in the input phase row gives [0 1 1 0 0 0 0 0].
    if (auto* r = PayloadAs<DspInputByteRecord>(p))
        return Fmt("InputBytes s%d src%d %d~%d ", r->scene, r->source, r->first, r->last) + Array(r->values, 0, 7);
    if (auto* r = PayloadAs<DspInputMixTrimRecord>(p))
        return Fmt("InputMixTrim s%d src%d in%d %d~%d ", r->scene, r->source, r->input, r->first, r->last) +
               Array(r->trims, 0, 3);
    if (auto* r = PayloadAs<DspNoiseRecord>(p))
        return Fmt("Noise %d~%d ", r->first, r->last) + Array(r->levels, 0, 3);
    if (auto* r = PayloadAs<DspQFactRecord>(p))
        return Fmt("QFact s%d src%d %d~%d ", r->scene, r->source, r->first, r->last) + Array(r->modes, 0, 3);
    if (auto* r = PayloadAs<DspCompressorRecord>(p))
        return Fmt("Comp s%d c%d byp%d thr%g ratio%g att%d rel%d knee%g", r->scene, r->channel, r->bypass,
                   r->threshold, r->ratio, r->attack, r->release, r->knee);
    if (auto* r = PayloadAs<DspInDistortRecord>(p))
        return Fmt("InDistort src%d %d~%d ", r->source, r->first, r->last) + Array(r->flags, 0, 3);
    if (auto* r = PayloadAs<DspOutDistortRecord>(p))
        return Fmt("OutDistort %d src%d %d~%d ", r->reserved, r->source, r->first, r->last) + Array(r->flags, 0, 3);
    if (auto* r = PayloadAs<DspSpkDistRecord>(p))
        return Fmt("SpkDist s%d src%d %d~%d ", r->scene, r->source, r->first, r->last) + Array(r->distances, 0, 3);
    if (auto* r = PayloadAs<DspBytePairRecord>(p)) return Fmt("Pair %d %d", r->first, r->second);
    if (auto* r = PayloadAs<DspCrossSourceRecord>(p))
        return Fmt("Cross s%d src%d c%d src2 %d c2 %d g%d", r->scene, r->source, r->channel, r->source2, r->channel2,
                   r->gain2);
    if (auto* r = PayloadAs<DspBridgeRecord>(p))
        return Fmt("Bridge s%d src%d n%d ", r->scene, r->source, r->count) + Array(r->flags, 0, 7);
    if (auto* r = PayloadAs<DspMixTypeRecord>(p)) return Fmt("MixType s%d src%d %d", r->scene, r->source, r->mixType);
    if (auto* r = PayloadAs<DspSpkConfigRecord>(p)) return Fmt("SpkConfig %d", r->config);
    if (auto* r = PayloadAs<IrcValueRecord>(p)) return Fmt("IrcValue c%d ", r->channel) + Value32(r->value, r->AsFloat());
    if (auto* r = PayloadAs<IrcDistanceRecord>(p)) return Fmt("IrcDistance c%d %g", r->channel, r->distance);
    if (auto* r = PayloadAs<IrcEqBandRecord>(p))
        return Fmt("IrcEq c%d b%d f%d q%g g%g", r->channel, r->band, r->freq, r->q, r->gain);
    if (auto* r = PayloadAs<IrcSpectrumRecord>(p))
        return Fmt("IrcSpectrum c%d p%d f%g l%g", r->channel, r->point, r->freq, r->level);
    if (auto* r = PayloadAs<DspMemDataRecord>(p)) return Fmt("Mem 0x%08x 0x%08x", r->address, r->data);
    if (auto* r = PayloadAs<McuVersionRecord>(p))
        return Fmt("Version %d model%d %d.%d", r->reserved, r->deviceModel, r->mainVersion, r->subVersion);
    if (auto* r = PayloadAs<McuFlashVersionRecord>(p))
        return Fmt("FlashVersion %d %d %d %d", r->version[0], r->version[1], r->version[2], r->version[3]);
    // The precisions bound the read, so a password or note that fills its limit needs no
    // terminator to print.
    if (auto* r = PayloadAs<McuPasswordRecord>(p))
        return Fmt("Password %d '%.12s' %d '%.20s'", r->passwordLength, reinterpret_cast<const char*>(r->password),
                   r->noteLength, reinterpret_cast<const char*>(r->note));
    if (auto* r = PayloadAs<Mcu41Record>(p)) return Fmt("Mcu41 n%d ", r->length) + Array(r->bytes, 0, 3);
    if (auto* r = PayloadAs<SceneNameRecord>(p))
        return Fmt("SceneName %d i%d '%.16s'", r->reserved, r->index, reinterpret_cast<const char*>(r->name));
    if (auto* r = PayloadAs<SceneValidRecord>(p)) return Fmt("SceneValid 0x%04x", r->mask);
    return "unknown payload";
}

// "<target> <message - WM_USER> <wParam hex>: <payload>"
class PostRecorder final : public platform::MessagePoster {
public:
    PostRecorder() { platform::SetPoster(this); }
    // Registers null whatever was registered before, so one recorder should be gone before the
    // next is built.
    ~PostRecorder() override { platform::SetPoster(nullptr); }

    bool Post(platform::WindowHandle target, std::uint32_t message, std::uintptr_t wParam,
              std::unique_ptr<platform::Payload> payload) override {
        std::lock_guard<std::mutex> g(mLock);
        mPosts.push_back(Fmt("%d +%u 0x%02x: ", static_cast<int>(target), message - platform::WM_USER,
                             static_cast<unsigned>(wParam)) +
                         Describe(payload.get()));
        // A target of 0 reports failure, but its line is already recorded by now, so a test can
        // tell a post to handle 0 from no post.
        return target != 0;
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> g(mLock);
        // Returns the old list and leaves an empty one while the lock is held, so no post is lost
        // or returned twice.
        return std::exchange(mPosts, {});
    }

private:
    std::mutex mLock;
    std::vector<std::string> mPosts;
};

}  // namespace linkdsp
