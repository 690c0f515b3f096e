#pragma once

#include <string>
#include <string_view>

namespace corvale {
class ReplaceStrings;
}

namespace corvale::capi {

struct HostMessage {
    std::string speaker;
    std::string body;
};

// Markup removed, names and strings filled in, readings cut by their digit; a leading
// "【speaker】" becomes the speaker.
HostMessage message_text_for_host(std::string_view message, const ReplaceStrings* strings);

}  // namespace corvale::capi
