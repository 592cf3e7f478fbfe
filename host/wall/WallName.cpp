#include "WallName.h"

std::string WallName(const std::string &input) {
    const size_t scheme = input.find("://");
    if (scheme == std::string::npos) {
        const size_t slash = input.find_last_of('/');
        const std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
        return base.empty() ? input : base;
    }
    std::string rest = input.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    // A password may hold a '/' or an '@' of its own: all up to the last '@'
    // goes, even where that cuts into the path.
    const size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest = rest.substr(at + 1);
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    return rest;
}
