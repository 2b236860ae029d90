/*
 * Gives tests a private folder, whole-file reads and writes, and environment changes, with the
 * folder and the environment restored by destructors.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace platform_test {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six trailing X characters in
        // place, so they must stay last and the string writable.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/korvel-platform-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        mPath = templ;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(mPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// A file that cannot be opened reads as an empty string.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Sets an environment variable for the lifetime of the guard (nullptr: unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name) {
        // The old value is copied because setenv may invalidate getenv's pointer; mHad tells an
        // empty value from an unset one.
        if (const char* old = std::getenv(name)) mOld = old, mHad = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (mHad) ::setenv(mName.c_str(), mOld.c_str(), 1);
        else ::unsetenv(mName.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName, mOld;
    bool mHad = false;
};

}  // namespace platform_test
