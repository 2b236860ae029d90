/*
 * Hands the embedded skin archive out as a fresh byte vector and its password as a lasting
 * pointer.
 */
#include "KitTestUtil.h"

namespace kittest {

std::vector<std::uint8_t> TestSkinZip() {
    auto res = kit::FindResource("ZIPRES", "IDR_KitTest");
    return {res.begin(), res.end()};
}

const char* TestSkinPassword() {
    static const std::string pw = kit::EmbeddedPassword("IDR_KitTest");
    return pw.c_str();
}

}  // namespace kittest
