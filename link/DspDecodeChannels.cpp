// Replies of the per-channel and level commands: source and volumes, crossover, EQ, delay, trim,
// channel flags, mixer, links and locks, modes.
#include "link/DspDecode.h"

namespace dspdecode {

// DSP_SOURCE_CONFIG: logged only
void DecodeSourceConfig(const DspReply& r) {
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    if (!update || r.n < 1) return;
    // The count in the reply is capped by the bytes that follow it. A count of 8 in a 5-byte reply
    // lists 4 sources, and a lone count byte lists none.
    const int total = std::min<int>(d[0], r.n - 1);
    DebugLog(L"DSP_SOURCE_CONFIG update total source=%d -->\n", d[0]);
    for (int i = 0; i < total; ++i) DebugLog(L"source%d = %d\n", i, d[1 + i]);
}

// Posts the first byte, read as unsigned 0 to 255, as a plain value rather than a record. The
// sub-command travels with it, which is how the receiver separates the many settings sharing this
// decoder. An empty reply is ignored without a log line.
void DecodeSourceSwitch(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    if (!update || r.n < 1) return;
    DebugLog(L"DSP 0x%02x value = %d\n", sub, d[0]);
    PostValue(notify, WM_READ_DSP_VALUE, sub, d[0]);
}

void DecodeVolume(const DspReply& r) {
    const std::uint8_t op = r.op;
    // The acknowledgement is tested before the update flag, so it is logged and never posted as a
    // volume.
    if (op == OP_ACK) {
        DebugLog(L"DSP_VOLUME OP_ACK\n");
        return;
    }
    // The same reply is passed on, so the message still carries DSP_VOLUME as its sub-command.
    return DecodeSubwooferVolume(r);
}

// Differs from DecodeSourceSwitch in reading the byte as signed: 0xF6 is posted as -10, not 246.
// DecodeVolume ends here too once it has filtered out acknowledgements.
void DecodeSubwooferVolume(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    if (!update || r.n < 1) return;
    DebugLog(L"DSP 0x%02x value = %d\n", sub, S8(d[0]));
    PostValue(notify, WM_READ_DSP_VALUE, sub, S8(d[0]));
}

// Crossover: per channel HP type, HP freq (2), HP slope, LP type, LP freq (2), LP slope
void DecodeFilterSet(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    // Four header bytes come first: scene, source, first and last channel. With 8 bytes per
    // channel, a reply for channels 1 to 2 needs 4 + 16 = 20 bytes.
    if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 8, outputs, &f, &l)) return LogDropped(L"DSP_FILTER_SET", sub);
    for (int c = f; c <= l; ++c) {
        // Entries are counted from the first channel of the range, not from channel 0. For the
        // range 1 to 2, channel 2 is at d + 12.
        const std::uint8_t* p = d + 4 + 8 * (c - f);
        DspFilterRecord rec{};
        rec.scene = d[0];
        rec.channel = c;
        rec.hpType = p[0];
        rec.hpFreq = U16(p + 1);
        rec.hpSlope = p[3];
        rec.lpType = p[4];
        rec.lpFreq = U16(p + 5);
        rec.lpSlope = p[7];
        DebugLog(L"ch(%d), hp(%d, %d, %d), lp(%d, %d, %d)\n", c, rec.hpType, rec.hpFreq, rec.hpSlope, rec.lpType,
                 rec.lpFreq, rec.lpSlope);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// EQ: scene, source, channel, first band, last band, per band 6 (7 with Q16) bytes
void DecodeEqCh(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t op = r.op;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    // The width must agree with the branch on eqQ16 in the loop, or bands after the first would be
    // read from the wrong offset.
    const int width = r.eqQ16 ? 7 : 6;
    // The header is one byte longer than in the channel replies because the output is named at
    // d[2], ahead of the band range. The length is tested before d[2] is read.
    if (!sceneSourceOk(false) || r.n < 5 || d[2] >= outputs || !RangeFits(r, 5, 3, width, kMaxBands, &f, &l))
        return LogDropped(L"DSP_EQ_CH", sub);
    DebugLog(L"DSP_EQ_CH OP=0x%x, scene =%d, source = %d, ch= %d, band=%d, band_end = %d\n", op, d[0], d[1], d[2],
             f, l);
    for (int b = f; b <= l; ++b) {
        const std::uint8_t* p = d + 5 + width * (b - f);
        DspEqBandRecord rec{};
        rec.scene = d[0];
        rec.channel = d[2];
        rec.band = b;
        rec.freq = U16(p);
        const std::uint8_t* g;
        // The wider form has a two-byte fraction in thousandths, so 0 and 707 give a Q of 0.707.
        // The narrow form has one byte of hundredths. The extra byte moves the gain along, hence
        // the pointer g.
        if (r.eqQ16) {
            rec.q = static_cast<float>(p[2]) + static_cast<float>(U16(p + 3)) / 1000.0f;
            g = p + 5;
        } else {
            rec.q = static_cast<float>(p[2]) + static_cast<float>(p[3]) / 100.0f;
            g = p + 4;
        }
        // One byte packs two fields: the low five bits hold the whole gain plus 18, the top three
        // the filter type. With g[0] = 52 and g[1] = 5, 52 % 32 - 18 is 2, so the gain is 2.5 and
        // the type is 1. The whole part can run from -18 to 13.
        rec.gain = static_cast<float>((g[0] % 32) - 18) + static_cast<float>(g[1]) / 10.0f;
        rec.type = g[0] / 32;
        DebugLog(L"band(%d), freq(%d), Q(%1.2f), Gain(%.2f) type(%d)\n", b, rec.freq, rec.q, rec.gain, rec.type);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// Delay: whole ms, thousandths (2)
void DecodeDelayCh(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 3, outputs, &f, &l)) return LogDropped(L"DSP_DELAY_CH", sub);
    for (int c = f; c <= l; ++c) {
        const std::uint8_t* p = d + 4 + 3 * (c - f);
        DspChannelValueRecord rec{};
        rec.scene = d[0];
        rec.channel = c;
        // The fraction is a 16-bit count of thousandths: 12 and 500 give 12.5 ms.
        rec.SetFloat(static_cast<float>(p[0]) + static_cast<float>(U16(p + 1)) / 1000.0f);
        DebugLog(L"ch(%d), delay(%.3f)\n", c, rec.AsFloat());
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// Trim: a signed byte, or whole dB and hundredths of attenuation
void DecodeTrimCh(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    // The same flag picks the entry size here and the conversion in the loop; the two have to
    // change together.
    const int width = r.trimFraction ? 2 : 1;
    if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, width, outputs, &f, &l)) return LogDropped(L"DSP_TRIM_CH", sub);
    for (int c = f; c <= l; ++c) {
        const std::uint8_t* p = d + 4 + width * (c - f);
        DspChannelValueRecord rec{};
        rec.scene = d[0];
        rec.channel = c;
        // The fractional form sends a magnitude that is negated, so 6 and 25 give -6.25 and no
        // positive trim can be expressed. The one-byte form carries its sign: 0xFA gives -6.
        if (r.trimFraction)
            rec.SetFloat(-(static_cast<float>(p[0]) + static_cast<float>(p[1]) / 100.0f));
        else
            rec.SetFloat(static_cast<float>(S8(p[0])));
        DebugLog(L"ch(%d), trim(%.2f)\n", c, rec.AsFloat());
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// Serves the replies that hold one byte per channel. The byte is passed on unscaled, one record
// per channel, and the sub-command in the message says which flag or type it is.
void DecodeMuteCh(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t op = r.op;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    // Only the channel type has its acknowledgement caught here, ahead of the update test; the
    // other sub-commands depend on the update flag alone.
    if (sub == DSP_CH_TYPE && op == OP_ACK) {
        DebugLog(L"DSP_CH_TYPE OP_ACK\n");
        return;
    }
    if (!update) return;
    if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 1, outputs, &f, &l)) return LogDropped(L"DSP channel", sub);
    for (int c = f; c <= l; ++c) {
        DspChannelValueRecord rec{};
        rec.scene = d[0];
        rec.channel = c;
        // The data follows the range order: for channels 2 to 4, d[4] belongs to channel 2 and
        // d[6] to channel 4.
        rec.value = d[4 + (c - f)];
        DebugLog(L"ch(%d), value(%d)\n", c, rec.value);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// Mixer: one input mask per output, 1..4 bytes by the mixer's input count
void DecodeMixCh(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    const int width = dspwire::MixMaskWidth(r.mixInputCount);
    // The source is checked here, unlike in the crossover, EQ, delay and trim replies, because it
    // is part of the posted record.
    if (!sceneSourceOk(true) || !RangeFits(r, 4, 2, width, outputs, &f, &l)) return LogDropped(L"DSP_MIX_CH", sub);
    for (int c = f; c <= l; ++c) {
        const std::uint8_t* p = d + 4 + width * (c - f);
        std::uint32_t mask = 0;
        // The mask arrives with its highest byte first: 0x01, 0x02 becomes 0x0102. It is built in
        // an unsigned variable so that shifting a four-byte mask cannot overflow a signed one.
        for (int i = 0; i < width; ++i) mask = (mask << 8) | p[i];
        DspMixRecord rec{};
        rec.scene = d[0];
        rec.source = d[1];
        rec.output = c;
        // A four-byte mask with its top bit set shows as a negative number after this cast; the
        // receiver should treat it as bits.
        rec.inputMask = static_cast<std::int32_t>(mask);
        DebugLog(L"source(%d) ch(%d), mix(%d)\n", rec.source, c, rec.inputMask);
        PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
    }
}

// Links: scene, flag, one byte per output pair
void DecodeChLink(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    if (!update) return;
    // There is no channel range in this reply, so the number of pair bytes comes from the output
    // count: 9 outputs give 4. The cap also bounds the copy below.
    const int bytes = std::min(outputs / 2, kReplyMaxLinkBytes);
    // The length test guarantees the two header bytes, so d[0] is read only when present.
    // kMaxScene itself is a valid scene.
    if (r.n < 2 + bytes || d[0] > kMaxScene) return LogDropped(L"DSP_CH_LINK", sub);
    // Zeroed first, so that pairs beyond the copied bytes read as 0.
    DspLinkRecord rec{};
    rec.scene = d[0];
    rec.linkFlag = d[1];
    std::memcpy(rec.pairs, d + 2, static_cast<std::size_t>(bytes));
    DebugLog(L"DSP link 0x%02x scene(%d), flag(%d)\n", sub, rec.scene, rec.linkFlag);
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// The lock applies to a scene as a whole, so one record is posted and no channel range is
// expected. The scene is validated before it is passed on, and a short or out-of-range reply is
// logged as dropped.
void DecodeChLock(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    if (!update) return;
    if (r.n < 2 || d[0] > kMaxScene) return LogDropped(L"DSP_CH_LOCK", sub);
    DspLockRecord rec{};
    rec.scene = d[0];
    rec.lock = d[1];
    DebugLog(L"DSP_CH_LOCK scene(%d), lock(%d)\n", rec.scene, rec.lock);
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// Writes the scene to the log and posts nothing, so a window that needs to know about the reset is
// not told from here.
void DecodeEqReset(const DspReply& r) {
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    if (!update || r.n < 1) return;
    DebugLog(L"DSP_EQ_RESET scene(%d)\n", d[0]);
}

// Joins the first two bytes into one 16-bit number and posts it as a plain value. Fewer than two
// bytes are ignored without a log line.
void DecodeSelRemoteCh(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    if (!update || r.n < 2) return;
    PostValue(notify, WM_READ_DSP_VALUE, sub, U16(d));
}

// Carries a single byte, yet posts it inside a record and not as a plain value. The receiver must
// therefore handle this sub-command as a record.
void DecodeSpkChConfig(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    if (!update || r.n < 1) return;
    DspSpkConfigRecord rec{};
    rec.config = d[0];
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// Expects scene, source and mix type in three bytes. Both mix type sub-commands arrive here and
// stay distinguishable through the sub-command in the message.
void DecodeMixType(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    // The length goes first so that scene, source and type are known to be present. The source is
    // checked because it is posted.
    if (r.n < 3 || !sceneSourceOk(true)) return LogDropped(L"DSP_MIX_TYPE", sub);
    DspMixTypeRecord rec{};
    rec.scene = d[0];
    rec.source = d[1];
    rec.mixType = d[2];
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

// Collects the whole range into one record, where the trim and delay decoders post one per
// channel. It serves the high-pass and the low-pass reply alike; the sub-command tells the
// receiver which filter the modes belong to.
void DecodeHpfQFactMode(const DspReply& r) {
    const std::uint8_t sub = r.sub;
    const std::uint8_t* d = r.d;
    const bool update = r.update;
    const platform::WindowHandle notify = r.notify;
    const int outputs = r.outputs;
    int f = 0, l = 0;
    auto sceneSourceOk = [&](bool checkSource) { return SceneSourceOk(r, checkSource); };
    if (!update) return;
    if (!sceneSourceOk(false) || !RangeFits(r, 4, 2, 1, outputs, &f, &l)) return LogDropped(L"DSP_Q_FACT", sub);
    DspQFactRecord rec{};
    rec.scene = d[0];
    rec.source = d[1];
    rec.first = static_cast<std::uint8_t>(f);
    rec.last = static_cast<std::uint8_t>(l);
    // The modes are indexed by absolute channel: for the range 2 to 3, d[4] goes to modes[2] and
    // d[5] to modes[3]. Other entries stay 0, so the reader needs first and last to know which
    // ones were sent.
    for (int c = f; c <= l; ++c) rec.modes[c] = d[4 + (c - f)];
    PostRecord(notify, WM_READ_DSP_VALUE, sub, rec);
}

}  // namespace dspdecode
