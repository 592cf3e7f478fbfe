// A camera's audio backchannel over RTSP: GStreamer's rtspsrc asks for the
// ONVIF backchannel, plays the camera's own streams into nothing, and takes
// G.711 blocks for the backchannel stream as RTP packets.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class Backchannel {
public:
    Backchannel() = default;
    ~Backchannel();  // tears the session down
    Backchannel(const Backchannel &) = delete;
    Backchannel &operator=(const Backchannel &) = delete;

    // Connects to the location (an rtsp:// URL without user and password:
    // those go only into the RTSP authentication) and waits until the
    // camera plays. Returns kExitOk with Coder() set, or the exit status
    // with the reason in words in line; Interrupted() ends the wait.
    int Connect(const std::string &location, const std::string &user, const std::string &password,
                std::string &line);

    // RY_AUDIO_CODER_G711U or RY_AUDIO_CODER_G711A, as the camera asks.
    int Coder() const { return coder_; }
    int PayloadType() const { return payloadType_; }

    // Sends a block of G.711 bytes in RTP packets of at most 20 ms. Called
    // from one thread at a time, any thread, while connected.
    void Send(const uint8_t *data, size_t size);

    // Handles the session's messages for up to ms milliseconds: kExitOk
    // while it goes on, else the exit status with the reason in line.
    int Watch(int ms, std::string &line);

    uint64_t PacketsSent() const { return sent_.load(); }
    uint64_t PacketsRefused() const { return refused_.load(); }

private:
    static gboolean OnSelectStream(GstElement *source, guint id, GstCaps *caps, gpointer self);
    static void OnPadAdded(GstElement *source, GstPad *pad, gpointer self);
    // The outcome of one bus message: kExitOk, or a status with line.
    int Handle(GstMessage *message, std::string &line);
    int Failure(GstMessage *message, std::string &line) const;

    GstElement *pipeline_ = nullptr;
    GstElement *source_ = nullptr;
    GstBus *bus_ = nullptr;
    GstCaps *caps_ = nullptr;  // of the RTP packets sent
    bool withUser_ = false;
    bool playing_ = false;

    // What the SDP offered, as rtspsrc selects its streams.
    std::mutex offerMutex_;
    int backchannelId_ = -1;        // the G.711 backchannel stream, -1: none
    std::string otherBackchannel_;  // a backchannel of another coding, for the message

    int coder_ = 0;
    int payloadType_ = 0;
    uint16_t sequence_ = 0;
    uint32_t timestamp_ = 0;
    uint32_t ssrc_ = 0;
    bool first_ = true;
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> refused_{0};
};
