#include "UrlText.h"

namespace {

// Where the host part (after any user:password@) begins and ends, or false.
bool Authority(const std::string &url, size_t &begin, size_t &end) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    begin = scheme + 3;
    end = url.find_first_of("/?#", begin);
    if (end == std::string::npos)
        end = url.size();
    return true;
}

}  // namespace

bool IsRtspUrl(const std::string &url) {
    if (url.rfind("rtsp://", 0) != 0 && url.rfind("rtsps://", 0) != 0)
        return false;
    size_t begin = 0;
    size_t end = 0;
    if (!Authority(url, begin, end))
        return false;
    const size_t at = url.rfind('@', end - 1);
    const size_t host = at != std::string::npos && at >= begin ? at + 1 : begin;
    return host < end && url[host] != ':';
}

std::string MaskedUrl(const std::string &url) {
    size_t begin = 0;
    size_t end = 0;
    if (!Authority(url, begin, end))
        return url;
    // The last '@' of all: a password with an unescaped '/' or '@' stays
    // hidden too, at the cost of more of an odd path.
    const size_t at = url.rfind('@');
    if (at == std::string::npos || at < begin)
        return url;
    return url.substr(0, begin) + "***" + url.substr(at);
}
