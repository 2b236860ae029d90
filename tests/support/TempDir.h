#pragma once
// Scratch space for one test: a fresh folder under $TMPDIR (or /tmp), removed with
// everything in it at the end, also where the test took its own rights away.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path operator/(std::string_view name) const { return mPath / name; }
    // Writes `bytes` to `name` in the folder and returns its path.
    std::filesystem::path Write(std::string_view name, std::string_view bytes) const;
    std::filesystem::path Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
    // An empty line in `name` (flag files).
    std::filesystem::path Touch(std::string_view name) const { return Write(name, "\n"); }

private:
    std::filesystem::path mPath;
};

// The whole file, "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file with `bytes`.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Sets an environment variable for the lifetime of the guard (nullptr: unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName, mOld;
    bool mHad = false;
};

}  // namespace testsupport
