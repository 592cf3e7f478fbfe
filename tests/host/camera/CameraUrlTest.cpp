// A camera URL's credentials: taken apart for the RTSP client, masked in
// every line printed.
#include <gtest/gtest.h>

#include "CameraSource.h"
#include "CameraUrl.h"

namespace {

TEST(CameraUrl, CredentialsAreTakenOutAndMasked) {
    const struct {
        const char *url;
        const char *location;
        const char *user;
        const char *password;
        const char *masked;
    } cases[] = {
        {"rtsp://10.0.0.2/live", "rtsp://10.0.0.2/live", "", "", "rtsp://10.0.0.2/live"},
        {"rtsp://admin:s3cret@10.0.0.2:554/live", "rtsp://10.0.0.2:554/live", "admin", "s3cret",
         "rtsp://***@10.0.0.2:554/live"},
        {"RTSPS://admin@cam/a", "RTSPS://cam/a", "admin", "", "RTSPS://***@cam/a"},
        // An encoded '@' and ':' belong to the password; the last '@' of the
        // authority ends the credentials.
        {"rtsp://u%40x:p%3Aw@cam/a", "rtsp://cam/a", "u@x", "p:w", "rtsp://***@cam/a"},
        {"rtsp://u:p@w@cam/a", "rtsp://cam/a", "u", "p@w", "rtsp://***@cam/a"},
        // An '@' after the authority is the path's, not credentials; the
        // printed URL hides up to it all the same (a password with an
        // unescaped '/' stays hidden).
        {"rtsp://cam/a@b", "rtsp://cam/a@b", "", "", "rtsp://***@b"},
        {"rtsp://u:p/w@cam/a", "rtsp://u:p/w@cam/a", "", "", "rtsp://***@cam/a"},
        {"rtsp://cam?x=u@v", "rtsp://cam?x=u@v", "", "", "rtsp://***@v"},
        {"http://u:p@cam/a", "http://u:p@cam/a", "", "", "http://***@cam/a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const camera::CameraUrl parts = camera::SplitCameraUrl(c.url);
        EXPECT_EQ(parts.location, c.location);
        EXPECT_EQ(parts.user, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(camera::MaskedUrl(c.url), c.masked);
    }
    EXPECT_TRUE(camera::IsCameraUrl("rtsp://cam/a"));
    EXPECT_TRUE(camera::IsCameraUrl("rtsps://cam/a"));
    EXPECT_FALSE(camera::IsCameraUrl("rtsp://"));
    EXPECT_FALSE(camera::IsCameraUrl("/tmp/rtsp://x"));
}

}  // namespace
