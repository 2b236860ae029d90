/*
 * Checks the Base64 encoder and decoder against known texts, then the decoder's handling of
 * foreign characters, incomplete groups and short buffers. The length argument of the buffer
 * functions works both ways: it goes in as the capacity and comes back as the count written, so it
 * has to be set again before each call.
 */
#include "model/Base64.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string Decoded(std::string_view text, std::size_t capacity, bool* ok = nullptr) {
    std::vector<std::uint8_t> out(capacity);
    std::size_t len = capacity;
    const bool r = Base64Decode(text, out.data(), len);
    if (ok) *ok = r;
    // Cut to the length the decoder reports, also after a refusal, so a failed call shows which
    // bytes it kept.
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len));
}

// RFC 4648 section 10 test vectors, both ways.
TEST(Base64, RfcVectorsRoundTrip) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : cases) {
        const auto in = Bytes(plain);
        EXPECT_EQ(Base64Encode(in.data(), in.size()), coded) << plain;
        EXPECT_EQ(Decoded(coded, 16), plain) << coded;
    }
}

TEST(Base64, EncodeReplacesPreviousTextAndCoversEveryByteValue) {
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    std::string text = "left over";
    Base64Encode(all.data(), all.size(), text);
    // 256 bytes are 85 full groups and one byte more, so 86 groups of 4 characters.
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    std::vector<std::uint8_t> back(256);
    std::size_t len = back.size();
    ASSERT_TRUE(Base64Decode(text, back.data(), len));
    EXPECT_EQ(len, 256u);
    EXPECT_EQ(back, all);
}

TEST(Base64, DecoderSkipsForeignCharactersAndIgnoresLeftovers) {
    EXPECT_EQ(Decoded(" Zm9v\r\nYmFy\t", 16), "foobar");
    // The literal is split because the 9 would otherwise be read as a further digit of the hex
    // escape.
    EXPECT_EQ(Decoded("Zm\xC3\xA9" "9v*", 16), "foo");  // bytes of 0x80 and above are skipped
    EXPECT_EQ(Decoded("Zm9vYm", 16), "foo");           // 2 characters short of a group
    EXPECT_EQ(Decoded("Zm8=", 16), "fo");
    EXPECT_EQ(Decoded("Zg==", 16), "f");
}

TEST(Base64, DecoderRefusesAGroupThatDoesNotFit) {
    bool ok = true;
    EXPECT_EQ(Decoded("Zm9v", 2, &ok), "");
    EXPECT_FALSE(ok);
    // Room is measured in decoded bytes, not 3 for each group: this padded group yields 2 and fits
    // a capacity of 2.
    EXPECT_EQ(Decoded("Zm8=", 2, &ok), "fo");
    EXPECT_TRUE(ok);
    // The groups before the one that overflows stay written.
    EXPECT_EQ(Decoded("Zm9vYmFy", 4, &ok), "foo");
    EXPECT_FALSE(ok);
    std::size_t len = 0;
    // One byte into no room fails, while the empty text below needs neither room nor a pointer.
    EXPECT_FALSE(Base64Decode("Zg==", nullptr, len));
    len = 0;
    EXPECT_TRUE(Base64Decode("", nullptr, len));
    EXPECT_EQ(len, 0u);
}

TEST(Base64, EncodeToBufferChecksTheSize) {
    std::array<std::uint8_t, 16> name{'S', 0, 'c', 0, 'e', 0, 'n', 0, 'e', 0};
    std::array<char, 32> buf{};
    // 16 bytes encode to 6 groups, 24 characters, and the terminator needs one more. So 24 is
    // refused, 25 is enough, and the size returned is 24, without the terminator.
    std::size_t size = 24;
    EXPECT_FALSE(Base64EncodeToBuffer(name.data(), name.size(), buf.data(), size));
    size = 0;
    EXPECT_FALSE(Base64EncodeToBuffer(name.data(), name.size(), buf.data(), size));
    size = 25;
    EXPECT_FALSE(Base64EncodeToBuffer(name.data(), name.size(), nullptr, size));
    ASSERT_TRUE(Base64EncodeToBuffer(name.data(), name.size(), buf.data(), size));
    EXPECT_EQ(size, 24u);
    EXPECT_STREQ(buf.data(), "UwBjAGUAbgBlAAAAAAAAAA==");
    // No input still needs room for the terminator.
    size = 1;
    ASSERT_TRUE(Base64EncodeToBuffer(name.data(), 0, buf.data(), size));
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(buf.data(), "");
}

}  // namespace
