#include "KitTestUtil.h"

namespace kittest {

std::vector<std::uint8_t> TestSkinZip() {
    auto res = kit::FindResource("ZIPRES", "IDR_KitTest");
    return {res.begin(), res.end()};
}

const char* TestSkinPassword() { return KIT_TEST_SKIN_PASSWORD; }

}  // namespace kittest
