#pragma once
// Protecting small secrets at rest (the remembered login). Authenticated encryption
// (libsodium's secretbox, XSalsa20-Poly1305) under a key derived from a random key file
// and the caller's extra entropy. The key file holds 32 random bytes, mode 0600, beside
// the settings file; it is made on first use. A blob opens only with the same key file
// and the same entropy: one from another user or machine, or with a changed byte, fails
// to open, and nothing of it is returned.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// The key file: "korvel.key" in the folder of SettingsFilePath().
std::string DataProtectKeyPath();

// The machine value for the extra entropy: the contents of /etc/machine-id (blanks
// trimmed), else the host name; empty when neither can be had.
std::string MachineValue();

// The blob for `data`, or nothing when the key file cannot be read or made.
std::optional<Bytes> ProtectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy);
// The data inside `blob`, or nothing when it does not open.
std::optional<Bytes> UnprotectData(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy);

// The same with the key file named.
std::optional<Bytes> ProtectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy,
                                 const std::string& keyPath);
std::optional<Bytes> UnprotectData(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy,
                                   const std::string& keyPath);

}  // namespace platform
