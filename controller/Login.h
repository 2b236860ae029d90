#pragma once
// The device login: the 32-bit login value the handshake carries, and the remembered
// credential (user name, password and the time it was saved), kept protected in the
// settings file for fifteen days.
//
// Stored form: [auth] "auth_blob" = Base64 of platform::ProtectData over the record below,
// with the machine value as extra entropy. Record (little-endian, packed, no terminators):
//   version u32 (1) | save time u64 (Unix seconds, UTC) | U u32 | P u32 | user (U bytes,
//   UTF-8) | password (P bytes, UTF-8)
// valid only when the lengths are each at most 4096 and the record is exactly 20 + U + P
// bytes. The keys "remember", "username", "password" and "auth_crc" of an older form held
// the password in the clear: they are never read and are deleted wherever they are met.
//
// Nothing here logs a user name, password, record, blob or login value. Every function is
// safe on any thread (the handshake asks for the remembered value on the connection
// thread while the user-interface thread may write the settings file).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t kCredentialVersion = 1;
inline constexpr std::size_t kCredentialHeaderBytes = 20;
inline constexpr std::size_t kCredentialFieldMax = 4096;      // bytes of the user name or the password
inline constexpr std::int64_t kCredentialLifetimeS = 1296000;  // fifteen days
inline constexpr std::size_t kCredentialBlobTextMax = 4095;   // the most a reader takes of "auth_blob"

// Off when the main layout has no "login_status_btn"; on at start.
extern std::atomic<bool> gLoginFeatureOn;

// The standard CRC-32 (zlib's crc32).
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length);
// The CRC-32 of the user name's Windows-1252 bytes followed directly by the password's;
// 0 when either is empty. Both texts are UTF-8.
std::int32_t ComputeAuthValue(std::string_view user, std::string_view password);

// A credential in memory; its texts are wiped when it goes.
struct StoredCredential {
    std::string user;      // UTF-8
    std::string password;  // UTF-8
    std::int32_t loginValue = 0;
    std::int64_t saveTime = 0;
    StoredCredential() = default;
    StoredCredential(const StoredCredential&) = delete;
    StoredCredential& operator=(const StoredCredential&) = delete;
    ~StoredCredential() { Wipe(); }
    void Wipe();
};

// Overwrites the bytes of a secret before it is released.
void WipeSecret(std::string& text);
void WipeSecret(std::vector<std::uint8_t>& bytes);

// The extra entropy: the machine value's bytes; false and nothing when there is none.
bool GetMachineEntropy(std::vector<std::uint8_t>& out);
// The record of `user` and `password` with the save time now; false when either is
// longer than 4096 bytes.
bool BuildCredentialRecord(std::string_view user, std::string_view password, std::vector<std::uint8_t>& out);
// The checks of the record; any failure gives false and empty outputs.
bool ParseCredentialRecord(const std::uint8_t* bytes, std::size_t length, std::string& user, std::string& password,
                           std::int64_t& saveTime);
bool ProtectToBase64(const std::vector<std::uint8_t>& record, std::string& text);
bool UnprotectFromBase64(std::string_view text, std::vector<std::uint8_t>& out);

// Saves a fresh credential (the old one replaced, the legacy keys gone). False, with the
// stored credential cleared, when anything fails or the protected text would be longer
// than a reader takes; nothing when `path` is empty.
bool SaveStoredCredential(const std::string& path, std::string_view user, std::string_view password);
// Reads the credential. A blob that does not open or parse, or one older than fifteen
// days or from the future, is deleted. True when it was read and its login value is not 0.
bool LoadStoredCredential(const std::string& path, StoredCredential& out);
// Deletes "auth_blob" and the legacy keys; nothing when `path` is empty.
void ClearStoredCredential(const std::string& path);
// The remembered login value from the settings file, 0 when none or when login is off.
std::int32_t GetRememberedAuthValue();
