/*
 * Recognises camera URLs, takes the credentials out of them and puts a connection's states and
 * failures into words. URL handling rests on SchemeLength: a nonzero result both accepts the URL
 * and tells where its authority begins, and the search for credentials starts there.
 * SplitCameraUrl decodes what it cuts out and joins the rest into the location. The functions
 * share no state. Without RYPLAY_CAMERA, a CreateCameraSource that just reports an error is built
 * here, so callers link either way.
 */
#include "CameraSource.h"

#include <cctype>

#include "CameraUrl.h"
#include "UrlText.h"

namespace camera {

namespace {

// Kept in lower case, since SchemeLength lowers the URL's letters but not these.
constexpr const char *kSchemes[] = {"rtsp://", "rtsps://"};

size_t SchemeLength(const std::string &url) {
    for (const char *scheme : kSchemes) {
        const std::string prefix = scheme;
        if (url.size() > prefix.size()) {
            bool same = true;
            for (size_t i = 0; i < prefix.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(url[i])) == prefix[i];
            if (same)
                return prefix.size();
        }
    }
    return 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits behind it stays as it is: "a%40b" becomes "a@b", while
        // "50%" and "%zz" come out unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Where the authority's user:password@ ends (just after the '@'), or 0.
size_t CredentialsEnd(const std::string &url, size_t start) {
    const size_t slash = url.find_first_of("/?#", start);
    const size_t authorityEnd = slash == std::string::npos ? url.size() : slash;
    const size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at == std::string::npos || at < start || at >= authorityEnd)
        return 0;
    return at + 1;
}

}  // namespace

bool IsCameraUrl(const std::string &text) { return SchemeLength(text) != 0; }

CameraUrl SplitCameraUrl(const std::string &url) {
    CameraUrl parts;
    parts.location = url;
    const size_t start = SchemeLength(url);
    if (start == 0)
        return parts;
    const size_t end = CredentialsEnd(url, start);
    if (end == 0)
        return parts;
    const std::string userinfo = url.substr(start, end - 1 - start);
    // Split at the first colon and before decoding, so the password may hold further colons and a
    // "%3A" in the user does not separate.
    const size_t colon = userinfo.find(':');
    parts.user = PercentDecoded(userinfo.substr(0, colon));
    if (colon != std::string::npos)
        parts.password = PercentDecoded(userinfo.substr(colon + 1));
    parts.hasCredentials = true;
    parts.location = url.substr(0, start) + url.substr(end);
    return parts;
}

std::string MaskedUrl(const std::string &url) { return ::MaskedUrl(url); }

const char *StateName(CameraState state) {
    switch (state) {
    case CameraState::Connecting:
        return "connecting";
    case CameraState::Playing:
        return "playing";
    case CameraState::Stalled:
        return "stalled";
    case CameraState::Reconnecting:
        return "reconnecting";
    case CameraState::Failed:
        return "failed";
    }
    return "unknown";
}

const char *FailureText(CameraFailure failure) {
    switch (failure) {
    case CameraFailure::None:
        return "no failure";
    case CameraFailure::Refused:
        return "cannot connect (refused or unreachable)";
    case CameraFailure::NotFound:
        return "no such stream on the server (404)";
    case CameraFailure::Unauthorized:
        return "not authorized: credentials missing or refused (401)";
    case CameraFailure::Stalled:
        return "the stream stalled";
    case CameraFailure::Closed:
        return "the server ended the stream or went away";
    case CameraFailure::Unsupported:
        return "no H.264 or H.265 video in the stream";
    case CameraFailure::Other:
        return "the RTSP session failed";
    }
    return "unknown failure";
}

#ifndef RYPLAY_CAMERA
std::unique_ptr<CameraSource> CreateCameraSource(const CameraSettings &, std::string &error) {
    error = "this build of ryplay has no RTSP client";
    return nullptr;
}
#endif

}  // namespace camera
