/*
 * Keeps the loaded language tables and replaces "${key}" placeholders with texts from the current
 * one. Loading parses XML into a table, makes it current and then asks the windows to lay out and
 * repaint, which is how a switch becomes visible. One mutex guards the tables and the current
 * index, and look-ups return copies, so results outlive the lock. The formatter at the end is
 * independent of the tables: it checks a printf-style text against typed arguments and hands the
 * text back unformatted on any mismatch.
 */
#include "kit/Language.h"

#include <tinyxml2.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include "kit/PaintManager.h"
#include "kit/Resources.h"
#include "kit/Types.h"
#include "kit/Window.h"

namespace kit {

namespace {

// Limits distinct names; reloading a name already present works even when the list is full.
constexpr std::size_t kMaxLanguages = 4;

struct Table {
    std::string name;
    // The transparent comparator lets find take a string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> texts;
};

// Loading and selecting happen on the user-interface thread; look-ups may come from any.
struct LanguageState {
    std::mutex lock;
    std::vector<Table> tables;
    // Index into tables, or -1 when nothing is loaded. It must be reset whenever the tables are
    // emptied.
    int current = -1;
};

LanguageState& L() {
    static auto* s = new LanguageState;
    return *s;
}

// Call this with the lock released: resolving a text takes the same mutex, which one thread must
// not lock twice. A relayout is requested as well as a repaint because texts can change size.
void RefreshWindows() {
    for (WindowBase* w : AllWindows()) {
        w->GetPaintManager().NeedUpdate();
        w->GetPaintManager().Invalidate();
    }
}

// Caller holds the lock.
std::optional<std::string> Lookup(std::string_view key) {
    LanguageState& s = L();
    if (s.current < 0) return std::nullopt;
    const auto& t = s.tables[static_cast<std::size_t>(s.current)].texts;
    auto it = t.find(key);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

}  // namespace

bool Language::LoadFromText(std::string_view xml, std::string_view name) {
    LanguageState& s = L();
    std::unique_lock<std::mutex> g(s.lock);
    int slot = -1;
    for (std::size_t i = 0; i < s.tables.size(); ++i)
        if (s.tables[i].name == name) slot = static_cast<int>(i);
    if (slot < 0 && s.tables.size() >= kMaxLanguages) return false;
    tinyxml2::XMLDocument doc;
    // Failure here, which includes empty input, leaves the existing tables and the selection
    // untouched.
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) return false;
    Table t;
    t.name = name;
    for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* key = e->Attribute("key");
        const char* value = e->Attribute("value");
        // Element names are not checked, and children lacking either attribute are skipped. If a
        // key occurs twice, the later value wins.
        if (key && value) t.texts[key] = value;
    }
    if (slot < 0) {
        s.tables.push_back(std::move(t));
        slot = static_cast<int>(s.tables.size() - 1);
    } else {
        // A reload replaces the table as a whole, so keys absent from the new XML are gone rather
        // than merged.
        s.tables[static_cast<std::size_t>(slot)] = std::move(t);
    }
    s.current = slot;  // the last loaded is current until one is selected
    g.unlock();
    RefreshWindows();
    return true;
}

// The skin's files are tried first, then the name is opened as an ordinary path on disk.
bool Language::Load(std::string_view file, std::string_view name) {
    auto bytes = Skin::ReadFile(file);
    if (!bytes) {
        std::ifstream in{std::string(file), std::ios::binary};
        if (!in) return false;
        bytes.emplace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return LoadFromText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), name);
}

// Names are matched exactly, including case. An unknown name keeps the current language and
// refreshes nothing.
bool Language::Select(std::string_view name) {
    LanguageState& s = L();
    std::unique_lock<std::mutex> g(s.lock);
    for (std::size_t i = 0; i < s.tables.size(); ++i) {
        if (s.tables[i].name == name) {
            s.current = static_cast<int>(i);
            g.unlock();
            RefreshWindows();
            return true;
        }
    }
    return false;
}

std::string Language::CurrentName() {
    LanguageState& s = L();
    std::lock_guard<std::mutex> g(s.lock);
    return s.current < 0 ? std::string() : s.tables[static_cast<std::size_t>(s.current)].name;
}

std::string Language::Resolve(std::string_view text) {
    // Text without a placeholder returns before the lock is taken.
    if (text.find("${") == std::string_view::npos) return std::string(text);
    // Held for the whole text, so a concurrent switch cannot mix two languages in one result.
    std::lock_guard<std::mutex> g(L().lock);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find("${", i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        // An unclosed "${" is no placeholder, so the rest is copied as it stands.
        const std::size_t close = text.find('}', open + 2);
        if (close == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        // For "[${ok}]", open is 1 and close is 5, so the key is the two characters from index 3.
        // The scan then resumes at 6, after the brace. Inserted values are not scanned again, so a
        // text that mentions itself cannot loop.
        const std::string_view key = text.substr(open + 2, close - open - 2);
        if (auto v = Lookup(key)) out.append(*v);
        else out.append(text.substr(open, close - open + 1));  // unknown: stays as written
        i = close + 1;
    }
    return out;
}

std::string Language::GetText(std::string_view key) {
    std::lock_guard<std::mutex> g(L().lock);
    if (auto v = Lookup(key)) return *v;
    // An unknown key comes back in placeholder form, matching what Resolve leaves in the text.
    return "${" + std::string(key) + "}";
}

void Language::Clear() {
    std::lock_guard<std::mutex> g(L().lock);
    L().tables.clear();
    L().current = -1;
}

// ---- checked formatting ----

std::string FormatChecked(std::string_view format, const std::vector<FormatArg>& args) {
    // Returned at each failed check below, so callers get the raw format rather than a half-filled
    // text.
    const std::string unformatted(format);
    std::string out;
    std::size_t argIndex = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        if (ch != '%') {
            out.push_back(ch);
            ++i;
            continue;
        }
        // A doubled percent sign prints one and uses no argument.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        std::string spec = "%";
        std::size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) spec.push_back(format[j++]);
        int digits = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            spec.push_back(format[j++]);
            // At most three digits are accepted, and precision is counted separately below.
            if (++digits > 3) return unformatted;  // widths beyond 999 are not a language text
        }
        if (j < format.size() && format[j] == '.') {
            spec.push_back(format[j++]);
            digits = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                spec.push_back(format[j++]);
                if (++digits > 3) return unformatted;
            }
        }
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h')) ++j;  // length: ours decides
        if (j >= format.size()) return unformatted;
        const char conv = format[j];
        if (argIndex >= args.size()) return unformatted;
        const FormatArg& a = args[argIndex++];
        char buf[1100];
        int n = -1;
        switch (conv) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'c': {
            // The stored type must fit the conversion exactly; an integer is not converted for %f,
            // nor a double for %d.
            const long long* v = std::get_if<long long>(&a);
            if (!v) return unformatted;
            // Integers are held as long long, so the length written in the text was dropped and
            // "ll" is put in. "%05ld" with 42 becomes "%05lld" and prints 00042.
            if (conv == 'c') n = std::snprintf(buf, sizeof buf, (spec + "c").c_str(), static_cast<int>(*v));
            else n = std::snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), *v);
            break;
        }
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': {
            const double* v = std::get_if<double>(&a);
            if (!v) return unformatted;
            n = std::snprintf(buf, sizeof buf, (spec + conv).c_str(), *v);
            break;
        }
        case 's': case 'S': {
            const std::string* v = std::get_if<std::string>(&a);
            if (!v) return unformatted;
            // Strings can exceed the fixed buffer, so a first call measures the result and a
            // second writes it. The extra byte holds the terminator and is cut off again by the
            // resize.
            std::string s = *v;
            // Precision limits the characters; width pads.
            n = std::snprintf(nullptr, 0, (spec + "s").c_str(), s.c_str());
            if (n < 0) return unformatted;
            std::string tmp(static_cast<std::size_t>(n) + 1, '\0');
            std::snprintf(tmp.data(), tmp.size(), (spec + "s").c_str(), s.c_str());
            tmp.resize(static_cast<std::size_t>(n));
            out += tmp;
            i = j + 1;
            continue;
        }
        default:
            return unformatted;  // %n, %p, %*, unknown
        }
        // snprintf returns the length it needed, so a value of sizeof buf or more means
        // truncation. "%.999f" with 1e308 needs 1309 characters and is refused.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) return unformatted;
        out.append(buf, static_cast<std::size_t>(n));
        i = j + 1;
    }
    // Surplus arguments count as a mismatch too: "%s" with two strings returns "%s".
    if (argIndex != args.size()) return unformatted;
    return out;
}

}  // namespace kit
