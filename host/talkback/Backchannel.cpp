/*
 * Opens an RTSP session to a camera with GStreamer's rtspsrc and sends G.711 audio back to it as
 * RTP packets. Connect builds the pipeline and waits on its bus until the camera plays, while the
 * select-stream callback notes which offered stream can take the audio. Send then cuts the audio
 * into packets and pushes them into that stream, so it needs a Connect that returned kExitOk.
 * Watch reads the bus, both during Connect and afterwards, and turns errors and the session's end
 * into an exit status and a line of text. The offer fields are shared with the callback under
 * offerMutex_.
 */
#include "Backchannel.h"

#include <gst/rtp/gstrtpbuffer.h>
#include <gst/rtsp/gstrtspdefs.h>

#include <algorithm>
#include <cstring>

#include "FeedLoop.h"
#include "Interrupt.h"
#include "RYDisplay.h"

namespace {

// G.711 takes one byte per sample, so Send uses this number both as a length in bytes and as a
// step of the RTP clock: 160 / 8000 is 0.02 s.
constexpr size_t kPacketSamples = 160;  // 20 ms at 8 kHz, as G.711 is sent
constexpr guint kLatencyMs = 200;       // the camera's own streams go nowhere
// In microseconds, so 10 seconds.
constexpr guint64 kTcpTimeoutUs = 10'000'000;

// The last line of a GStreamer debug text (the first names its source).
std::string LastLine(const gchar *debug) {
    std::string text = debug != nullptr ? debug : "";
    // "a\nb" gives "b", and a text without a newline comes back whole. A null pointer or a text
    // ending in a newline gives an empty string, which Failure checks for before adding its
    // brackets.
    const size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace

// Connect can return at several points, so each member is tested on its own. The pipeline goes to
// NULL before it is released, because GStreamer elements must not be freed while running and the
// callbacks still hold a pointer to this object.
Backchannel::~Backchannel() {
    if (pipeline_ != nullptr) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);  // sends TEARDOWN
        gst_object_unref(pipeline_);
    }
    if (bus_ != nullptr)
        gst_object_unref(bus_);
    if (caps_ != nullptr)
        gst_caps_unref(caps_);
}

int Backchannel::Connect(const std::string &location, const std::string &user,
                         const std::string &password, std::string &line) {
    pipeline_ = gst_pipeline_new("talk-to");
    source_ = gst_element_factory_make("rtspsrc", nullptr);
    if (source_ == nullptr) {
        line = "GStreamer's rtspsrc is missing (gstreamer1.0-plugins-good)";
        return kExitLibrary;
    }
    // The bin takes over the source's floating reference, so source_ is a borrowed pointer, good
    // as long as pipeline_ lives and not released separately.
    gst_bin_add(GST_BIN(pipeline_), source_);
    g_object_set(source_, "location", location.c_str(), "latency", kLatencyMs, "tcp-timeout",
                 kTcpTimeoutUs, nullptr);
    gst_util_set_object_arg(G_OBJECT(source_), "backchannel", "onvif");
    // RTP inside the RTSP connection: through NAT and firewalls as far as
    // the connection itself goes.
    gst_util_set_object_arg(G_OBJECT(source_), "protocols", "tcp");
    withUser_ = !user.empty();
    if (withUser_)
        g_object_set(source_, "user-id", user.c_str(), "user-pw", password.c_str(), nullptr);
    // Both handlers are connected before the state change, since the streams are offered while the
    // session opens. They get the bare this pointer, so the object must stay at its address while
    // the pipeline runs.
    g_signal_connect(source_, "select-stream", G_CALLBACK(&Backchannel::OnSelectStream), this);
    g_signal_connect(source_, "pad-added", G_CALLBACK(&Backchannel::OnPadAdded), this);
    bus_ = gst_element_get_bus(pipeline_);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The reason for a failed start is usually waiting on the bus already. Watch with 0 picks
        // it up without waiting, and the general line below serves only when there is none.
        const int status = Watch(0, line);
        if (status != kExitOk)
            return status;
        line = "the RTSP session cannot start";
        return kExitLibrary;
    }
    // Waits in slices of 50 ms so that an interrupt is noticed soon. The loop has no deadline of
    // its own: it ends when playing_ is set, on an interrupt, or when Watch reports an error or
    // the session's end.
    while (!playing_) {
        if (Interrupted()) {
            line = "interrupted while connecting";
            return kExitInterrupted;
        }
        const int status = Watch(50, line);
        if (status != kExitOk)
            return status;
    }
    std::lock_guard<std::mutex> lock(offerMutex_);
    if (backchannelId_ < 0) {
        line = otherBackchannel_.empty()
                   ? "the camera offers no audio backchannel (no sendonly audio stream in its "
                     "session description)"
                   : "the camera's audio backchannel takes " + otherBackchannel_ +
                         ", not G.711 at 8000 Hz";
        return kExitNoBackchannel;
    }
    caps_ = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio",
                                "encoding-name", G_TYPE_STRING,
                                coder_ == RY_AUDIO_CODER_G711U ? "PCMU" : "PCMA", "clock-rate",
                                G_TYPE_INT, 8000, "payload", G_TYPE_INT, payloadType_, nullptr);
    // RTP asks for random starting values here, and Send counts on from them. The cast keeps the
    // low 16 bits, the width of an RTP sequence number.
    sequence_ = static_cast<uint16_t>(g_random_int());
    timestamp_ = g_random_int();
    ssrc_ = g_random_int();
    return kExitOk;
}

gboolean Backchannel::OnSelectStream(GstElement *, guint id, GstCaps *caps, gpointer self) {
    auto *channel = static_cast<Backchannel *>(self);
    const GstStructure *offer =
        caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    if (offer == nullptr || !gst_structure_has_field(offer, "a-sendonly"))
        return TRUE;  // the camera's own streams play too, as its session expects
    const gchar *media = gst_structure_get_string(offer, "media");
    const gchar *encoding = gst_structure_get_string(offer, "encoding-name");
    gint rate = 0;
    gint payload = -1;
    gst_structure_get_int(offer, "clock-rate", &rate);
    gst_structure_get_int(offer, "payload", &payload);
    if (media == nullptr || std::strcmp(media, "audio") != 0)
        return TRUE;
    const std::string name = encoding != nullptr ? encoding : "";
    const bool mulaw = g_ascii_strcasecmp(name.c_str(), "PCMU") == 0;
    const bool alaw = g_ascii_strcasecmp(name.c_str(), "PCMA") == 0;
    std::lock_guard<std::mutex> lock(channel->offerMutex_);
    // RTP payload types have 7 bits, hence the limit of 128. The first usable offer is kept: with
    // PCMU as stream 2 and PCMA as stream 3, stream 2 stays chosen.
    if ((mulaw || alaw) && rate == 8000 && payload >= 0 && payload < 128) {
        if (channel->backchannelId_ < 0) {
            channel->backchannelId_ = static_cast<int>(id);
            channel->coder_ = mulaw ? RY_AUDIO_CODER_G711U : RY_AUDIO_CODER_G711A;
            channel->payloadType_ = payload;
        }
    } else if (channel->otherBackchannel_.empty()) {
        // Only the first unusable offer is kept, for Connect's message when no usable one turns
        // up. G.711 at another rate lands here too, for example as "PCMU at 16000 Hz".
        channel->otherBackchannel_ = (name.empty() ? std::string("an unnamed coding") : name) +
                                     " at " + std::to_string(rate) + " Hz";
    }
    return TRUE;
}

void Backchannel::OnPadAdded(GstElement *, GstPad *pad, gpointer self) {
    auto *channel = static_cast<Backchannel *>(self);
    // Each incoming stream needs somewhere to go, because pushing into an unlinked pad gives a
    // flow error that can stop the source. The sink throws the data away without waiting for its
    // time, and with async off it does not hold up the pipeline's state change.
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (sink == nullptr)
        return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(channel->pipeline_), sink);
    // A new element starts in the NULL state and the pipeline has already moved on, so the sink
    // has to catch up before data reaches it.
    gst_element_sync_state_with_parent(sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

void Backchannel::Send(const uint8_t *data, size_t size) {
    for (size_t at = 0; at < size; at += kPacketSamples) {
        // The last packet takes what is left: 400 bytes go out as 160, 160 and 80.
        const size_t count = std::min(kPacketSamples, size - at);
        GstBuffer *buffer = gst_rtp_buffer_new_allocate(static_cast<guint>(count), 0, 0);
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        if (!gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp)) {
            gst_buffer_unref(buffer);
            // A packet that cannot be mapped counts as refused, and its audio is skipped without
            // using up a sequence number or moving the timestamp.
            refused_.fetch_add(1);
            continue;
        }
        gst_rtp_buffer_set_payload_type(&rtp, static_cast<guint8>(payloadType_));
        gst_rtp_buffer_set_seq(&rtp, sequence_++);
        gst_rtp_buffer_set_timestamp(&rtp, timestamp_);
        gst_rtp_buffer_set_ssrc(&rtp, ssrc_);
        gst_rtp_buffer_set_marker(&rtp, first_);  // the start of the talk
        std::memcpy(gst_rtp_buffer_get_payload(&rtp), data + at, count);
        gst_rtp_buffer_unmap(&rtp);
        first_ = false;
        // Moves by the samples actually packed, so a short last packet of 80 adds 80. It moves
        // before the push, whether or not the packet is then accepted.
        timestamp_ += static_cast<uint32_t>(count);

        GstSample *sample = gst_sample_new(buffer, caps_, nullptr, nullptr);
        // The sample holds its own reference to the buffer, so this one is given up here.
        gst_buffer_unref(buffer);
        GstFlowReturn flow = GST_FLOW_OK;
        // This action takes the sample over in every GStreamer version (the
        // newer "push-backchannel-sample" does too in 1.22.0, not later).
        g_signal_emit_by_name(source_, "push-backchannel-buffer",
                              static_cast<guint>(backchannelId_), sample, &flow);
        (flow == GST_FLOW_OK ? sent_ : refused_).fetch_add(1);
    }
}

int Backchannel::Watch(int ms, std::string &line) {
    const GstClockTime timeout = static_cast<GstClockTime>(ms) * GST_MSECOND;
    // Only the first pop waits, for up to ms milliseconds; the rest empty the bus without waiting.
    // The first status other than kExitOk ends the loop, leaving later messages on the bus for the
    // next call.
    for (GstMessage *message = gst_bus_timed_pop(bus_, timeout); message != nullptr;
         message = gst_bus_pop(bus_)) {
        const int status = Handle(message, line);
        gst_message_unref(message);
        if (status != kExitOk)
            return status;
    }
    return kExitOk;
}

int Backchannel::Handle(GstMessage *message, std::string &line) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        return Failure(message, line);
    case GST_MESSAGE_EOS:
        line = "the camera ended the session";
        return kExitClosed;
    case GST_MESSAGE_PROGRESS: {
        // "Sent PLAY request": the camera plays, its backchannel takes packets.
        GstProgressType type;
        gchar *code = nullptr;
        gst_message_parse_progress(message, &type, &code, nullptr);
        if (type == GST_PROGRESS_TYPE_COMPLETE && code != nullptr &&
            std::strcmp(code, "request") == 0)
            playing_ = true;
        g_free(code);
        return kExitOk;
    }
    default:
        return kExitOk;
    }
}

int Backchannel::Failure(GstMessage *message, std::string &line) const {
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // The details belong to the message and are not freed here, unlike error and debug. A code of
    // 0 afterwards means that the error carried no RTSP status.
    const GstStructure *details = nullptr;
    gst_message_parse_error_details(message, &details);
    guint code = 0;
    const gchar *reason = nullptr;
    if (details != nullptr && gst_structure_get_uint(details, "rtsp-status-code", &code))
        reason = gst_structure_get_string(details, "rtsp-status-reason");
    const std::string answer =
        std::to_string(code) + (reason != nullptr ? std::string(" ") + reason : std::string());
    int status = kExitUnreachable;
    // A refused login shows up either as status 401 or, without any status, as GStreamer's
    // not-authorized error. Both must be caught before the general branches, which would report an
    // unreachable camera or a closed session.
    if (code == GST_RTSP_STS_UNAUTHORIZED ||
        (code == 0 && error != nullptr && error->domain == GST_RESOURCE_ERROR &&
         error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)) {
        status = kExitUnauthorized;
        line = withUser_ ? "the camera refused the user and password (401 Unauthorized)"
                         : "the camera needs a user and password (401 Unauthorized)";
    } else if (code == GST_RTSP_STS_OPTION_NOT_SUPPORTED) {
        status = kExitNoBackchannel;
        line = "the camera offers no audio backchannel (it answered " + answer +
               " to the backchannel's Require header)";
    } else if (!playing_ && code == 0 && error != nullptr && error->domain == GST_RESOURCE_ERROR &&
               error->code == GST_RESOURCE_ERROR_SETTINGS) {
        // rtspsrc turns the camera's refusal of the Require header (551) into
        // a DESCRIBE without a session description, and drops the code.
        status = kExitNoBackchannel;
        line = "the camera offers no audio backchannel (no session description with one: " +
               LastLine(debug) + ")";
    } else if (code == GST_RTSP_STS_NOT_FOUND) {
        status = kExitNotFound;
        line = "the camera has no such stream (" + answer + ")";
    } else if (code != 0) {
        // The status stays kExitUnreachable for any other RTSP answer, with the code and reason in
        // the line.
        line = "the camera refused the stream: " + answer;
    } else {
        // With no RTSP status, playing_ tells a session that broke off from one that never came
        // up.
        status = playing_ ? kExitClosed : kExitUnreachable;
        line = std::string(playing_ ? "the camera ended the session: " : "cannot connect: ") +
               (error != nullptr ? error->message : "unknown error");
        const std::string why = LastLine(debug);
        if (!why.empty())
            line += " (" + why + ")";
    }
    g_clear_error(&error);
    g_free(debug);
    return status;
}
