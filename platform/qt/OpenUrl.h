#pragma once
// Opening a link in the user's browser or mail program. Only web and mail links are
// opened: a link text comes from the skin, and must not be able to start a program or
// open a local file.
#include <QUrl>
#include <optional>
#include <string_view>

namespace platform {

// The link for a link button's text: http, https or mailto; nothing for any other text.
std::optional<QUrl> LinkUrl(std::string_view text);

// Opens the link; false when the text is not such a link or nothing could open it.
bool OpenUrl(std::string_view text);

}  // namespace platform
