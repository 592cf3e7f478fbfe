/*
 * Runs one talk session from start to end: the URL is split into a bare location and its
 * credentials, the backchannel is connected, and only then is the capture opened, because it has
 * to use the coder the camera asked for. Captured blocks go straight from the capture's callback
 * into the channel, while the calling thread handles the session's messages in waits of at most 20
 * ms. A failure, an interrupt or the time limit ends that loop, and the capture is closed before
 * the totals are printed.
 */
#include "TalkToCommand.h"

#include <gst/gst.h>
#include <gst/rtsp/gstrtspurl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Backchannel.h"
#include "FeedLoop.h"
#include "Interrupt.h"
#include "TalkCapture.h"
#include "UrlText.h"

namespace {

// The URL's parts: a location without user and password, and those apart.
struct Camera {
    std::string location;
    std::string user;
    std::string password;
};

// GStreamer's parser wants "user:@" for a user without a password.
std::string WithPasswordMark(const std::string &url) {
    const size_t begin = url.find("://");
    if (begin == std::string::npos)
        return url;
    // The search for '@' stops at the end of the host part, so one in the path or query is not
    // taken for the end of a user name.
    const size_t end = url.find_first_of("/?#", begin + 3);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < begin + 3 || url.find(':', begin + 3) < at)
        return url;
    return url.substr(0, at) + ":" + url.substr(at);
}

bool ParseCamera(const std::string &url, Camera &camera) {
    GstRTSPUrl *parsed = nullptr;
    if (gst_rtsp_url_parse(WithPasswordMark(url).c_str(), &parsed) != GST_RTSP_OK ||
        parsed == nullptr || parsed->host == nullptr || parsed->host[0] == '\0') {
        if (parsed != nullptr)
            gst_rtsp_url_free(parsed);
        return false;
    }
    gchar *location = gst_rtsp_url_get_request_uri(parsed);
    camera.location = location != nullptr ? location : "";
    g_free(location);
    camera.user = parsed->user != nullptr ? parsed->user : "";
    camera.password = parsed->passwd != nullptr ? parsed->passwd : "";
    gst_rtsp_url_free(parsed);
    // A password kept off the command line, where other users see it.
    const char *fromEnvironment = std::getenv("RYPLAY_PASSWORD");
    // The environment fills in only for a URL that names a user and leaves the password empty; a
    // password in the URL wins.
    if (!camera.user.empty() && camera.password.empty() && fromEnvironment != nullptr)
        camera.password = fromEnvironment;
    return !camera.location.empty();
}

const char *CoderName(int coder) {
    return coder == RY_AUDIO_CODER_G711U ? "G.711 mu-law" : "G.711 A-law";
}

int Talk(const Options &options, const std::string &shown) {
    Camera camera;
    if (!ParseCamera(options.talkTo, camera)) {
        std::fprintf(stderr, "ryplay: --talk-to %s: not a URL GStreamer can use\n", shown.c_str());
        return kExitUsage;
    }
    InstallInterruptHandler();
    Backchannel channel;
    std::string line;
    int status = channel.Connect(camera.location, camera.user, camera.password, line);
    if (status != kExitOk) {
        std::fprintf(stderr, "ryplay: --talk-to %s: %s\n", shown.c_str(), line.c_str());
        return status;
    }
    std::fprintf(stderr, "ryplay: talking to %s: backchannel %s, RTP payload type %d\n",
                 shown.c_str(), CoderName(channel.Coder()), channel.PayloadType());

    std::atomic<uint64_t> blocks{0};
    std::atomic<uint64_t> bytes{0};
    // The callback holds references to channel, blocks and bytes. They are declared before
    // capture, so they outlive it on every return path.
    TalkCapture capture([&](const uint8_t *data, size_t size) {
        channel.Send(data, size);
        blocks.fetch_add(1);
        bytes.fetch_add(size);
    });
    if (!capture.Open(channel.Coder())) {
        std::fprintf(stderr,
                     "ryplay: RyOpenTalk failed: no capture device, or a coder it cannot use\n");
        return kExitLibrary;
    }
    const auto started = std::chrono::steady_clock::now();
    // Zero or less means no time limit: the loop then compares with the latest time the clock can
    // express.
    const auto until = options.talkToSeconds > 0
                           ? started + std::chrono::seconds(options.talkToSeconds)
                           : std::chrono::steady_clock::time_point::max();
    while (status == kExitOk && !Interrupted() && std::chrono::steady_clock::now() < until)
        status = channel.Watch(20, line);
    capture.Close();
    std::fflush(stdout);  // the library's trace lines
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (status != kExitOk)
        std::fprintf(stderr, "ryplay: --talk-to %s: %s\n", shown.c_str(), line.c_str());
    // G.711 has one byte per sample at 8000 samples a second, so 24000 bytes are printed as 3.00
    // s.
    std::fprintf(stderr,
                 "ryplay: talk-to: %llu blocks, %llu bytes (%.2f s of sound) in %.2f s, %llu RTP "
                 "packets sent, %llu refused\n",
                 static_cast<unsigned long long>(blocks.load()),
                 static_cast<unsigned long long>(bytes.load()),
                 static_cast<double>(bytes.load()) / 8000, seconds,
                 static_cast<unsigned long long>(channel.PacketsSent()),
                 static_cast<unsigned long long>(channel.PacketsRefused()));
    // Some refused packets among sent ones are only counted. A session in which packets were
    // refused and none got through is reported as a failure, although Watch saw no error.
    if (status == kExitOk && channel.PacketsRefused() > 0 && channel.PacketsSent() == 0) {
        std::fprintf(stderr, "ryplay: --talk-to %s: the backchannel took no packet\n",
                     shown.c_str());
        status = kExitNoBackchannel;
    }
    // An interrupt takes precedence over the status found above.
    return Interrupted() ? kExitInterrupted : status;
}

}  // namespace

// The channel is a local of Talk, so it is torn down before gst_deinit runs. GStreamer cannot be
// initialised again after that, which makes this a call for once per process.
int RunTalkTo(const Options &options) {
    gst_init(nullptr, nullptr);
    const int status = Talk(options, MaskedUrl(options.talkTo));
    gst_deinit();
    return status;
}
