// Camera URLs as the tool takes and prints them.
#pragma once

#include <string>

// Whether the text is an rtsp:// (or rtsps://) URL with a host.
bool IsRtspUrl(const std::string &url);

// The URL as it may be printed: a user and password in it become "***".
std::string MaskedUrl(const std::string &url);
