/*
 * Pins down the conversions between Windows-1252, UTF-8, UTF-16 and wide text, mostly with tables
 * of input and expected output. Valid text must round-trip, while what cannot be represented turns
 * into U+FFFD in Unicode and '?' in Windows-1252. Further tests cover the variants that write into
 * a fixed buffer, ASCII-only case folding, wildcard matching and file existence checks. The
 * existence test changes the working directory of the whole process and has to put it back.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/TempDir.h"

using namespace platform;

namespace {

TEST(Text, EveryAnsiByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    EXPECT_EQ(Utf16ToUtf8(AnsiToUtf16(all)), AnsiToUtf8(all));
}

TEST(Text, AnsiIsWindows1252) {
    // Bytes 0x80 to 0x9F mostly differ from Latin-1, so 0x80 is the euro sign. 0x81 has no
    // character in the code page and maps to the control code of the same number, which is what
    // lets every byte round-trip.
    EXPECT_EQ(AnsiToUtf16("\x80\x9F\xE9\x81"), u"\u20AC\u0178\u00E9\u0081");
    EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf16ToAnsi(u"\u2122\u0153"), "\x99\x9C");
}

TEST(Text, CharactersOutsideWindows1252BecomeOneQuestionMarkEach) {
    // A Latin letter it lacks, a CJK character and one outside the Basic Multilingual Plane.
    EXPECT_EQ(Utf16ToAnsi(u"A\u0100\u4E2D\U0001F600z"), "A???z");
    EXPECT_EQ(Utf8ToAnsi("A\xC4\x80\xE4\xB8\xAD\xF0\x9F\x98\x80z"), "A???z");
}

TEST(Text, Utf8AndUtf16RoundTrip) {
    const std::u16string text = u"Szene \u00E4\u4E2D\U0001F600 \u20AC";
    const std::string utf8 = Utf16ToUtf8(text);
    EXPECT_EQ(utf8, "Szene \xC3\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80 \xE2\x82\xAC");
    EXPECT_EQ(Utf8ToUtf16(utf8), text);
    EXPECT_EQ(text.size(), 12u);  // the emoji counts two units
    EXPECT_EQ(WideToUtf16(Utf16ToWide(text)), text);
    // wchar_t has 32 bits here, so the emoji is one element and the count is one less than in
    // UTF-16.
    EXPECT_EQ(Utf16ToWide(text).size(), 11u);
    EXPECT_EQ(Utf8ToWide(utf8), Utf16ToWide(text));
    EXPECT_EQ(WideToUtf8(Utf8ToWide(utf8)), utf8);
}

TEST(Text, MalformedInputDecodesToReplacementCharacters) {
    // Each rejected byte gives its own U+FFFD, not each sequence: the cut-off E2 82 yields two and
    // F4 90 80 80 yields four.
    struct Case {
        std::string utf8;
        std::u16string expected;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz"},              // stray continuation byte
        {"a\xC0\x80z", u"a\uFFFD\uFFFDz"},    // overlong NUL
        {"a\xE2\x82", u"a\uFFFD\uFFFD"},      // cut short
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \xBD escape.
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToAnsi(lone), "a?b?");
}

TEST(Text, Utf8OrAnsiReadsBytesThatAreNotUtf8AsWindows1252) {
    // Input that fails strict UTF-8 decoding is read byte by byte instead of getting replacement
    // characters: C0 80 becomes U+00C0 and U+20AC.
    struct Case {
        std::string narrow;
        std::u16string expected;
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", u"Grüße €"},  // valid UTF-8
        {"Caf\xE9", u"Café"},
        {"\xC0\x80", u"\u00C0\u20AC"},  // overlong: two Windows-1252 bytes
        {"\xE2\x82", u"\u00E2\u201A"},  // cut short
        {"\x81\x9F", u"\u0081\u0178"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8OrAnsiToUtf16(c.narrow), c.expected) << c.narrow;
}

TEST(Text, AppendUtf16ReplacesWhatIsNoCodePoint) {
    std::u16string out;
    // 0x1F600 is appended as two units. A surrogate value and one above 0x10FFFF each become
    // U+FFFD.
    for (char32_t cp : {char32_t{0x41}, char32_t{0x1F600}, char32_t{0xD800}, char32_t{0x110000}}) AppendUtf16(out, cp);
    EXPECT_EQ(out, u"A\U0001F600\uFFFD\uFFFD");
}

TEST(Text, AnsiToWideAndBackWithinCapacity) {
    char16_t wide[16];
    // The returned count includes the terminator: seven characters and the NUL make 8.
    EXPECT_EQ(AnsiToWide("Caf\xe9 \x80\x9f", wide, 16), 8u);
    EXPECT_EQ(std::u16string_view(wide), u"Café €Ÿ");
    // Text that does not fit is cut so that the terminator still does: capacity 4 holds "abc" and
    // the NUL. With capacity 0 the result is 0.
    EXPECT_EQ(AnsiToWide("abcdef", wide, 4), 4u);
    EXPECT_EQ(std::u16string_view(wide), u"abc");
    EXPECT_EQ(AnsiToWide("abc", wide, 0), 0u);

    char narrow[16];
    // Six characters convert, the Cyrillic letter and the emoji become one '?' each, and the NUL
    // makes 9.
    EXPECT_EQ(WideToAnsi(u"Café €Ж\U0001F600", narrow, 16), 9u);  // the pair is one '?'
    EXPECT_EQ(std::string_view(narrow), "Caf\xe9 \x80??");
    EXPECT_EQ(WideToAnsi(u"abcdef", narrow, 3), 3u);
    EXPECT_EQ(std::string_view(narrow), "ab");
    // A null source counts as empty text, so just the terminator is written.
    EXPECT_EQ(WideToAnsi(nullptr, narrow, 3), 1u);
    EXPECT_EQ(std::string_view(narrow), "");
}

TEST(Text, Utf16PrefixAndLittleEndianBytes) {
    const std::u16string text = u"1234567\U0001F600";
    // Seven digits and a pair are nine units; a prefix of 8 ends on the pair's first half and is
    // not shortened to 7.
    EXPECT_EQ(Utf16Prefix(text, 8).size(), 8u);  // cut inside the pair, as an 8-unit slot stores it
    EXPECT_EQ(Utf16Prefix(u"ab", 8), u"ab");
    const auto bytes = Utf16ToLeBytes(u"A\u20AC");
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x41, 0x00, 0xAC, 0x20}));
    EXPECT_EQ(Utf16FromLeBytes(bytes.data(), bytes.size()), u"A\u20AC");
    // The odd third byte is half a unit and is dropped.
    EXPECT_EQ(Utf16FromLeBytes(bytes.data(), 3), u"A");
}

// Only A-Z fold: a Windows-1252 or UTF-8 letter outside ASCII keeps its case whatever the
// locale, so a name never matches another one of a different byte length or spelling.
TEST(Text, CaseFoldingIsAsciiOnly) {
    // In the row of neighbours, '@' and '`' differ by 0x20, as do '[' and '{'. Folding by setting
    // that bit without a range check would call them equal.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"SaveLog", "savelog", true},
        {"[Main]", "[MAIN]", true},
        {"\xC4", "\xE4", false},                  // Windows-1252 A and a with diaeresis
        {"\xC3\x84", "\xC3\xA4", false},          // the same in UTF-8
        {"@[`{", "`{@[", false},                  // the neighbours of A-Z and a-z
        {"key", "key ", false},
        {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(AsciiLower("MiXeD-\xC4\xC3\x84Z"), "mixed-\xC4\xC3\x84z");
}

TEST(Text, PathMatchSpec) {
    // The rows fix the rules: case is ignored, '*' also spans '/', ';' separates alternatives with
    // optional spaces after it, "*.*" matches a name without a dot, and an empty spec matches
    // nothing. The last row would take a matcher that retries every split of every '*' a very long
    // time.
    struct Case {
        const char* name;
        const char* spec;
        bool match;
    } cases[] = {
        {"fw/Vantrel_MCU_UPG.bin", "fw/*.bin", true},
        {"FW/upg_fw.BIN", "fw/*.bin", true},
        {"fw/sub/x.bin", "fw/*.bin", true},
        {"fw/x.bin.txt", "fw/*.bin", false},
        {"lan/lan_en.xml", "fw/*.bin", false},
        {"a.bin", "*.spf; *.bin", true},
        {"a.b", "?.?", true},
        {"ab.b", "?.?", false},
        {"README", "*.*", true},
        {"x", "", false},
        {"", "*", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PathMatchSpec(c.name, c.spec), c.match) << c.name << " ~ " << c.spec;
}

TEST(Text, FlagFilesInTheCurrentDirectory) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "savelog.ini", "");
    std::filesystem::create_directory(dir / "debug.ini");
    // The working directory belongs to the process, so it is restored below. The checks in between
    // are EXPECT, as a failed ASSERT would return before that.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    EXPECT_TRUE(FileExistsInCurrentDir("savelog.ini"));
    EXPECT_TRUE(FileExistsInCurrentDir("debug.ini"));  // a folder counts
    EXPECT_FALSE(FileExistsInCurrentDir("noForceUpdate.ini"));
    EXPECT_FALSE(FileExistsInCurrentDir(""));
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(PathExists((dir / "savelog.ini").native()));
    EXPECT_TRUE(PathExists(dir.Path().native()));
    // A path that runs through a regular file as if it were a folder does not exist.
    EXPECT_FALSE(PathExists((dir / "savelog.ini/x").native()));
    EXPECT_FALSE(PathExists(""));
}

}  // namespace
