#pragma once
// The traditional zip encryption ("ZipCrypto", the form `zip -P` writes). Debian's
// minizip is built without it, so the kit reads entries raw and decrypts them here, and
// the build's packer encrypts with the same code. It only keeps the skin from being
// unpacked casually; it is not strong encryption.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit::zipcrypto {

inline const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

class Keys {
public:
    explicit Keys(std::string_view password) {
        for (char c : password) Update(static_cast<std::uint8_t>(c));
    }
    std::uint8_t Decrypt(std::uint8_t c) {
        const std::uint8_t p = static_cast<std::uint8_t>(c ^ Stream());
        Update(p);
        return p;
    }
    std::uint8_t Encrypt(std::uint8_t p) {
        const std::uint8_t c = static_cast<std::uint8_t>(p ^ Stream());
        Update(p);
        return c;
    }

private:
    static std::uint32_t Crc(std::uint32_t crc, std::uint8_t b) { return CrcTable()[(crc ^ b) & 0xFF] ^ (crc >> 8); }
    std::uint8_t Stream() const {
        const std::uint32_t t = (mK2 | 2) & 0xFFFF;
        return static_cast<std::uint8_t>(((t * (t ^ 1)) >> 8) & 0xFF);
    }
    void Update(std::uint8_t p) {
        mK0 = Crc(mK0, p);
        mK1 = (mK1 + (mK0 & 0xFF)) * 134775813u + 1;
        mK2 = Crc(mK2, static_cast<std::uint8_t>(mK1 >> 24));
    }
    std::uint32_t mK0 = 0x12345678u, mK1 = 0x23456789u, mK2 = 0x34567890u;
};

constexpr std::size_t kHeaderSize = 12;

}  // namespace kit::zipcrypto
