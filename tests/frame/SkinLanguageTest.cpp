// Every language of the skin carries the same keys: a key missing from one language would
// show as its raw "${key}" text to the users of that language.
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::map<std::string, std::string> LanguageEntries(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::map<std::string, std::string> entries;
    static const std::regex entry(R"re(<Text\s+key="([^"]*)"\s+value="([^"]*)"\s*/>)re");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), entry); it != std::sregex_iterator(); ++it)
        entries[(*it)[1].str()] = (*it)[2].str();
    return entries;
}

TEST(SkinLanguages, EveryLanguageHasEveryKeyWithText) {
    const char* root = std::getenv("KORVEL_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string dir = std::string(root) + "/skin/KorvelPralin_skin2_Vantrel/lan/";
    const auto english = LanguageEntries(dir + "lan_en.xml");
    ASSERT_FALSE(english.empty());
    // Keys the scene files and the speaker-type catalogue hand to the message box and labels.
    for (const char* key : {"tips", "confirm", "profile_save_ok", "profile_load_error", "software_not_match",
                            "empty", "front_left_tweeter", "subwoofer_freq"})
        EXPECT_TRUE(english.count(key)) << key;
    for (const char* lang : {"cn", "ru", "de"}) {
        const auto other = LanguageEntries(dir + "lan_" + lang + ".xml");
        std::set<std::string> missing, extra;
        for (const auto& [key, value] : english)
            if (!other.count(key)) missing.insert(key);
        for (const auto& [key, value] : other) {
            if (!english.count(key)) extra.insert(key);
            EXPECT_FALSE(value.empty()) << lang << " " << key;
        }
        EXPECT_TRUE(missing.empty()) << lang << " lacks " << *missing.begin();
        EXPECT_TRUE(extra.empty()) << lang << " has unknown " << *extra.begin();
    }
}

}  // namespace
