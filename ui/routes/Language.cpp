/*
 * Two menu handlers turn a click into a language change. Both compare against the current language
 * name and then hand the main window a language name with its index string.
 */
#include "kit/Language.h"
#include "ui/MainWnd.h"
#include "ui/routes/Routes.h"

namespace routes {

// Chinese to English, anything else to Chinese.
void OnMenuLanguageToggle(Context& c) {
    if (kit::Language::CurrentName() == "cn_zh") c.wnd.ChangeLanguage("en", "0");
    else c.wnd.ChangeLanguage("cn_zh", "1");
}

void OnMenuLanguage(Context& c) {
    struct Choice {
        const char* item;
        const char* language;
        const char* index;
    };
    // The pairs must agree with OnMenuLanguageToggle, which also sends "0" with en and "1" with
    // cn_zh.
    static const Choice choices[] = {{"option_item_language_en", "en", "0"},
                                     {"option_item_language_cn", "cn_zh", "1"},
                                     {"option_item_language_ru", "ru", "2"},
                                     {"option_item_language_de", "de", "3"}};
    for (const Choice& ch : choices) {
        if (!kit::EqualsNoCase(c.name, ch.item)) continue;
        // Picking the language already in use changes nothing.
        if (!kit::EqualsNoCase(kit::Language::CurrentName(), ch.language)) c.wnd.ChangeLanguage(ch.language, ch.index);
        return;
    }
}

}  // namespace routes
