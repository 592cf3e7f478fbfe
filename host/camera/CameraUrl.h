// The parts of a camera's URL the client needs apart: the credentials it
// carries never go into a printed line nor to the RTSP client's location.
#pragma once

#include <string>

namespace camera {

struct CameraUrl {
    std::string location;  // the URL without user:password@
    std::string user;      // percent-decoded; empty when the URL has none
    std::string password;
    bool hasCredentials = false;
};

// Splits an rtsp:// or rtsps:// URL; nothing is checked beyond the scheme.
CameraUrl SplitCameraUrl(const std::string &url);

}  // namespace camera
