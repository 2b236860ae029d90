/*
 * Turns a user name and password into a protected settings entry and back, and derives the login
 * value the device link uses. Saving chains BuildCredentialRecord, ProtectToBase64 and a profile
 * write; loading runs UnprotectFromBase64 and ParseCredentialRecord, then checks the age and
 * computes the value from the restored texts. Each of those four stages empties its output before
 * working and reports failure as false, so the chains stop at the first failure and the caller
 * then clears the stored entry. The two entry points at the end test gLoginFeatureOn first and
 * read the settings file afresh on each call.
 */
#include "controller/Login.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <limits>

#include "controller/EqualizerManager.h"
#include "model/Base64.h"
#include "platform/Clock.h"
#include "platform/DataProtect.h"
#include "platform/Settings.h"
#include "platform/Text.h"

std::atomic<bool> gLoginFeatureOn{true};

namespace {

constexpr const char* kSection = "auth";
constexpr const char* kBlobKey = "auth_blob";
constexpr const char* const kLegacyKeys[] = {"remember", "username", "password", "auth_crc"};
// A value no settings line can hold (control characters are cleaned on write).
constexpr const char* kAbsent = "\x01";

// Low byte first on any host: 0x01020304 is appended as 04 03 02 01, which GetLe folds back
// starting from the highest byte.
void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutLe64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint64_t GetLe(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Malformed UTF-8 comes back with U+FFFD for each bad sequence, as the record's readers
// always took it.
std::string CleanUtf8(const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return {};
    std::u16string wide = platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), n));
    std::string out = platform::Utf16ToUtf8(wide);
    std::fill(wide.begin(), wide.end(), u'\0');
    return out;
}

// Probing with kAbsent instead of an empty default finds a key that is present but empty too, and
// a file without these keys gets no delete calls.
void DeleteLegacyKeysIfPresent(const std::string& path) {
    for (const char* key : kLegacyKeys)
        if (platform::ReadProfileString(path, kSection, key, kAbsent) != kAbsent)
            platform::DeleteProfileKey(path, kSection, key);
}

}  // namespace

void WipeSecret(std::string& text) {
    // explicit_bzero is not optimised away, as a plain memset just before clear() could be.
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

void WipeSecret(std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

void StoredCredential::Wipe() {
    WipeSecret(user);
    WipeSecret(password);
    loginValue = 0;
    saveTime = 0;
}

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as a uInt, so a longer size_t input goes through in pieces, each
    // continuing the running CRC. Empty input leaves the start value 0.
    while (length > 0) {
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(length, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        length -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::int32_t ComputeAuthValue(std::string_view user, std::string_view password) {
    if (user.empty() || password.empty()) return 0;
    std::string bytes = platform::Utf8ToAnsi(user);
    std::string pass = platform::Utf8ToAnsi(password);
    // The two parts are joined with nothing between them; a separator would change the CRC and so
    // the login value.
    bytes += pass;
    WipeSecret(pass);
    const std::uint32_t crc = Crc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    WipeSecret(bytes);
    // The bit pattern is kept, so a CRC of 0x80000000 or more comes out negative. Test the result
    // against 0, not for being positive.
    return static_cast<std::int32_t>(crc);
}

bool GetMachineEntropy(std::vector<std::uint8_t>& out) {
    out.clear();
    const std::string value = platform::MachineValue();
    if (value.empty()) return false;
    out.assign(value.begin(), value.end());
    return true;
}

bool BuildCredentialRecord(std::string_view user, std::string_view password, std::vector<std::uint8_t>& out) {
    WipeSecret(out);
    // Checked before the casts to 32 bits below. The output is already empty here, so false leaves
    // no part of a record.
    if (user.size() > kCredentialFieldMax || password.size() > kCredentialFieldMax) return false;
    const std::int64_t now = platform::UnixTimeNow();
    // Reserving the full size first keeps the vector from growing later, which would leave
    // password bytes behind in a released buffer.
    out.reserve(kCredentialHeaderBytes + user.size() + password.size());
    PutLe32(out, kCredentialVersion);
    // A clock that gives zero or less is stored as 0, and LoadStoredCredential refuses a save time
    // of 0.
    PutLe64(out, static_cast<std::uint64_t>(now > 0 ? now : 0));
    PutLe32(out, static_cast<std::uint32_t>(user.size()));
    PutLe32(out, static_cast<std::uint32_t>(password.size()));
    out.insert(out.end(), user.begin(), user.end());
    out.insert(out.end(), password.begin(), password.end());
    return true;
}

bool ParseCredentialRecord(const std::uint8_t* bytes, std::size_t length, std::string& user, std::string& password,
                           std::int64_t& saveTime) {
    WipeSecret(user);
    WipeSecret(password);
    saveTime = 0;
    if (bytes == nullptr || length < kCredentialHeaderBytes) return false;
    if (GetLe(bytes, 4) != kCredentialVersion) return false;
    const std::uint64_t time = GetLe(bytes + 4, 8);
    const std::uint64_t u = GetLe(bytes + 12, 4);
    const std::uint64_t p = GetLe(bytes + 16, 4);
    // The lengths are checked alone first, so that their sum cannot wrap.
    if (u > kCredentialFieldMax || p > kCredentialFieldMax) return false;
    // An exact match, so trailing bytes are refused as well: a 3-byte user and a 4-byte password
    // need exactly 27 bytes.
    if (length != kCredentialHeaderBytes + u + p) return false;
    // A larger value would turn negative in the signed save time.
    if (time > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    user = CleanUtf8(bytes + kCredentialHeaderBytes, u);
    password = CleanUtf8(bytes + kCredentialHeaderBytes + u, p);
    saveTime = static_cast<std::int64_t>(time);
    return true;
}

bool ProtectToBase64(const std::vector<std::uint8_t>& record, std::string& text) {
    WipeSecret(text);
    std::vector<std::uint8_t> entropy;
    // The result is not tested: without a machine value the entropy is empty here and in
    // UnprotectFromBase64 alike, and the two must stay the same for a blob to open.
    GetMachineEntropy(entropy);
    const std::optional<platform::Bytes> blob = platform::ProtectData(record, entropy);
    if (!blob || blob->empty()) return false;
    text = Base64Encode(blob->data(), blob->size());
    return !text.empty();
}

bool UnprotectFromBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    WipeSecret(out);
    if (text.empty()) return false;
    // Room for any decoded length: 8 characters hold at most 6 bytes and get 9. Base64Decode takes
    // the capacity in `length` and hands back the size used.
    std::vector<std::uint8_t> blob(text.size() * 3 / 4 + 3);
    std::size_t length = blob.size();
    if (!Base64Decode(text, blob.data(), length) || length == 0) return false;
    blob.resize(length);
    std::vector<std::uint8_t> entropy;
    GetMachineEntropy(entropy);
    std::optional<platform::Bytes> plain = platform::UnprotectData(blob, entropy);
    if (!plain) return false;
    out = std::move(*plain);
    return true;
}

void ClearStoredCredential(const std::string& path) {
    if (path.empty()) return;
    platform::DeleteProfileKey(path, kSection, kBlobKey);
    for (const char* key : kLegacyKeys) platform::DeleteProfileKey(path, kSection, key);
}

bool SaveStoredCredential(const std::string& path, std::string_view user, std::string_view password) {
    if (path.empty()) return false;
    std::vector<std::uint8_t> record;
    std::string text;
    bool ok = BuildCredentialRecord(user, password, record) && ProtectToBase64(record, text);
    WipeSecret(record);
    // A longer text would be read cut short and thrown away: refuse it now.
    ok = ok && text.size() <= kCredentialBlobTextMax && platform::WriteProfileString(path, kSection, kBlobKey, text);
    // Failure also removes an earlier credential, so a failed save does not leave the old login in
    // place. The length test matters for long fields: 3072 protected bytes already give 4096
    // characters, one over the limit.
    if (!ok) {
        ClearStoredCredential(path);
        return false;
    }
    DeleteLegacyKeysIfPresent(path);
    return true;
}

bool LoadStoredCredential(const std::string& path, StoredCredential& out) {
    out.Wipe();
    if (path.empty()) return false;
    DeleteLegacyKeysIfPresent(path);
    const std::string text = platform::ReadProfileString(path, kSection, kBlobKey);
    if (text.empty()) return false;
    std::vector<std::uint8_t> record;
    std::string user, password;
    std::int64_t saved = 0;
    const bool ok = text.size() <= kCredentialBlobTextMax && UnprotectFromBase64(text, record) &&
                    ParseCredentialRecord(record.data(), record.size(), user, password, saved);
    WipeSecret(record);
    const std::int64_t now = platform::UnixTimeNow();
    // The order keeps the subtraction from overflowing, since `now` is at least `saved` by then.
    // An age of exactly 1296000 seconds still passes; 1296001 does not.
    if (!ok || now == 0 || saved == 0 || now < saved || now - saved > kCredentialLifetimeS) {
        WipeSecret(user);
        WipeSecret(password);
        ClearStoredCredential(path);
        return false;
    }
    out.user = std::move(user);
    out.password = std::move(password);
    out.saveTime = saved;
    out.loginValue = ComputeAuthValue(out.user, out.password);
    // With an empty name or password this is false although the record was sound; the entry then
    // stays in the file.
    return out.loginValue != 0;
}

std::int32_t GetRememberedAuthValue() {
    if (!gLoginFeatureOn.load()) return 0;
    StoredCredential stored;
    return LoadStoredCredential(platform::SettingsFilePath(), stored) ? stored.loginValue : 0;
}

bool EqualizerManager::ApplyRememberedLogin() {
    StoredCredential stored;
    // The switch is tested before the load because loading can delete keys from the settings file.
    if (!gLoginFeatureOn.load() || !LoadStoredCredential(platform::SettingsFilePath(), stored)) return false;
    mDeviceLink.SetLogin(platform::Utf8ToWide(stored.user), platform::Utf8ToWide(stored.password));
    mDeviceLink.mLoginValue = static_cast<std::uint32_t>(stored.loginValue);
    return true;
}
