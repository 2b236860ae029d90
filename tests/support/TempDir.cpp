/*
 * Gives tests a directory of their own, binary-exact file helpers and an environment variable that
 * is put back at scope end. Both classes undo their work in the destructor, so they belong on the
 * stack of the test that needs them.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, hence the writable
    // string.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/korvel-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + templ);
    mPath = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    // A directory gets its permissions back before the increment descends into it, so one a test
    // locked can still be emptied. Symlinks are skipped because the change would reach their
    // target. The error code keeps the destructor from throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(mPath, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(mPath, ec);
}

std::filesystem::path TempDir::Write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path p = mPath / name;
    WriteFile(p, bytes);
    return p;
}

std::filesystem::path TempDir::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : mName(name) {
    // Copied before setenv, which may invalidate the pointer; mHad tells an empty value from an
    // unset one.
    if (const char* old = std::getenv(name)) mOld = old, mHad = true;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (mHad) ::setenv(mName.c_str(), mOld.c_str(), 1);
    else ::unsetenv(mName.c_str());
}

}  // namespace testsupport
