// The camera source on GStreamer's RTSP client: rtspsrc, then per stream its
// depayloader (video as byte-stream access units, pushed at the RTP marker
// bit) into an appsink. A probe on each depayloader's input notes every RTP
// packet's timestamp and arrival, so an access unit carries the camera's RTP
// time and the arrival of its last packet.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "CameraSource.h"
#include "CameraUrl.h"
#include "RYDisplay.h"

namespace camera {

namespace {

// Units waiting for the host beyond this: the host fell behind, the source
// drops up to the next key frame.
constexpr size_t kQueueLimit = 300;
// Packets remembered per stream to find an access unit's RTP time by its PTS.
constexpr size_t kRecentPackets = 512;
// How long Run waits on the bus at a time. Between waits it looks for a stop, a stream without
// video and a stall, so this is roughly the delay in noticing them.
constexpr auto kPoll = std::chrono::milliseconds(20);
// The least time a connect gets for its first packet, whatever the stall limit.
constexpr int kConnectMinMs = 5000;

int64_t MsSince(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// The size and frame rate a key frame's parameter sets give.
void ReadPictureFormat(rycodec::Coding codec, const std::vector<uint8_t> &data,
                       CameraStreamInfo &info) {
    const AVCodecID id = codec == rycodec::Coding::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    AVCodecParserContext *parser = av_parser_init(id);
    AVCodecContext *context = avcodec_alloc_context3(nullptr);
    if (parser && context) {
        context->codec_id = id;
        // H.264 counts fields: two ticks a frame.
        context->ticks_per_frame = codec == rycodec::Coding::H264 ? 2 : 1;
        // The data is one whole access unit, so the parser can read its headers at once instead of
        // looking for the next unit's start to find the end of this one.
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        uint8_t *out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, context, &out, &outSize, data.data(),
                         static_cast<int>(data.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        info.width = std::max(parser->width, 0);
        info.height = std::max(parser->height, 0);
        if (context->framerate.num > 0 && context->framerate.den > 0) {
            const double rate = av_q2d(context->framerate);
            // A missing or implausible rate leaves the default in info. A rate of 30000/1001 is
            // rounded to 30.
            if (rate >= 1 && rate <= 240)
                info.frameRate = static_cast<int>(std::lround(rate));
        }
    }
    avcodec_free_context(&context);
    if (parser)
        av_parser_close(parser);
}

// The ADTS header of one AAC frame, from the stream's AudioSpecificConfig.
struct AdtsHeader {
    bool valid = false;
    unsigned profile = 0, rateIndex = 0, channels = 0;

    // Takes 5 bits of object type, 4 of rate index and 4 of channels from the first two bytes:
    // 0x14 0x08 gives type 2, index 8 and one channel. ADTS keeps the type less one in two bits,
    // hence types 1 to 4, and the channels in three bits, hence at most 7.
    static AdtsHeader FromConfig(const uint8_t *config, size_t size) {
        AdtsHeader header;
        if (size < 2)
            return header;
        const unsigned objectType = config[0] >> 3;
        header.rateIndex = ((config[0] & 7u) << 1) | (config[1] >> 7);
        header.channels = (config[1] >> 3) & 15u;
        header.profile = objectType - 1;
        header.valid = objectType >= 1 && objectType <= 4 && header.rateIndex < 13 &&
                       header.channels >= 1 && header.channels <= 7;
        return header;
    }

    // Needs a valid header. The length field counts the 7 header bytes too and is spread over
    // three bytes as 2, 8 and 3 bits: a frame of 200 bytes gives 207, so out[4] is 25 and the top
    // three bits of out[5] are 7. 0xF1 says that no checksum follows, which is why the header has
    // 7 bytes and not 9.
    void Prepend(const uint8_t *frame, size_t size, std::vector<uint8_t> &out) const {
        const size_t length = size + 7;
        out.resize(length);
        out[0] = 0xFF;
        out[1] = 0xF1;
        out[2] = static_cast<uint8_t>((profile << 6) | (rateIndex << 2) | (channels >> 2));
        out[3] = static_cast<uint8_t>(((channels & 3u) << 6) | ((length >> 11) & 3u));
        out[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
        out[5] = static_cast<uint8_t>(((length & 7u) << 5) | 0x1F);
        out[6] = 0xFC;
        std::memcpy(out.data() + 7, frame, size);
    }
};

struct AudioKind {
    const char *encoding;  // the SDP's encoding name
    const char *depayloader;
    int coder;
};

constexpr AudioKind kAudioKinds[] = {
    {"PCMU", "rtppcmudepay", RY_AUDIO_CODER_G711U},
    {"PCMA", "rtppcmadepay", RY_AUDIO_CODER_G711A},
    {"MPEG4-GENERIC", "rtpmp4gdepay", RY_AUDIO_CODER_AAC},
    {"MP4A-LATM", "rtpmp4adepay", RY_AUDIO_CODER_AAC},
    {"L16", "rtpL16depay", RY_AUDIO_CODER_PCM},
};

std::string CapsText(const GstStructure *s, const char *field) {
    const char *value = gst_structure_get_string(s, field);
    return value ? value : "";
}

int CapsInt(const GstStructure *s, const char *field, int otherwise) {
    int value = 0;
    return gst_structure_get_int(s, field, &value) ? value : otherwise;
}

// Asked once when the stream is offered and again when its pad appears. Both calls must agree, so
// the answer rests on the caps alone; null means that the stream is not taken.
const AudioKind *AudioKindOf(const GstStructure *s) {
    const std::string encoding = CapsText(s, "encoding-name");
    for (const AudioKind &kind : kAudioKinds) {
        if (encoding != kind.encoding)
            continue;
        if (kind.coder == RY_AUDIO_CODER_AAC)
            return &kind;
        // The telephone coders and PCM: 8 kHz mono only.
        const std::string channels = CapsText(s, "encoding-params");
        // encoding-params holds the channel count and may be left out for mono. L16 at 44100 Hz,
        // for one, fails here, and the loop ends with null.
        if (CapsInt(s, "clock-rate", 0) == 8000 && (channels.empty() || channels == "1"))
            return &kind;
    }
    return nullptr;
}

bool IsVideoEncoding(const std::string &encoding) {
    return encoding == "H264" || encoding == "H265";
}

class GstCameraSource;

// One RTSP session, from the connect to its end.
class Connection {
public:
    Connection(GstCameraSource &owner, uint64_t number) : owner_(owner), number_(number) {}
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Plays until the session fails or the source stops; text says why in
    // words. Returns None when it stopped.
    CameraFailure Run(std::string &text);
    bool Played() const { return played_.load(); }
    Clock::time_point LastUnit() const { return lastUnit_; }

private:
    // What the callbacks of one stream work on. The probe and the appsink hold its plain address,
    // so it must neither move nor go away while the pipeline runs: branches_ holds it by pointer,
    // and ~Connection stops the pipeline before the members are destroyed.
    struct Branch {
        Connection *connection = nullptr;
        bool audio = false;
        rycodec::Coding codec = rycodec::Coding::H264;
        int clockRate = 90000;
        AdtsHeader adts;
        int audioCoder = 0;
        std::mutex mutex;  // the probe and the sink may run on different threads
        // One entry stands for a run of packets with the same PTS, not for a single packet;
        // OnPacket folds them together.
        struct Packet {
            GstClockTime pts;
            uint64_t rtp;
            Clock::time_point arrival;
        };
        std::deque<Packet> recent;
        // All bits set tells gst_rtp_buffer_ext_timestamp that no timestamp came before.
        guint64 extended = static_cast<guint64>(-1);
        bool gotConfig = false;
    };

    static gboolean OnSelectStream(GstElement *, guint, GstCaps *caps, gpointer self);
    static void OnPadAdded(GstElement *, GstPad *pad, gpointer self);
    static void OnNoMorePads(GstElement *, gpointer self);
    static GstPadProbeReturn OnPacket(GstPad *, GstPadProbeInfo *info, gpointer branch);
    static GstFlowReturn OnSample(GstAppSink *sink, gpointer branch);
    void AddBranch(GstPad *pad);
    void TakeSample(Branch &branch, GstSample *sample);
    CameraFailure Classify(GError *error, std::string &text) const;

    GstCameraSource &owner_;
    uint64_t number_;
    GstElement *pipeline_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Branch>> branches_;
    // Atomic because GStreamer's threads set it while Run's thread reads it in Classify.
    std::atomic<bool> videoChosen_{false};
    std::atomic<bool> noVideo_{false};  // every stream set up, none of them video
    bool audioChosen_ = false;          // select-stream's
    int audioCoder_ = 0;
    std::string audioName_;
    // Written by the probes of both streams and read by Run, which measures the stall from it.
    std::atomic<int64_t> lastPacketNs_{0};  // since the epoch of Clock; 0 none yet
    std::atomic<bool> played_{false};
    // The stream's time origin: the first key frame (under mutex_).
    bool started_ = false;
    uint64_t videoBaseRtp_ = 0;
    GstClockTime videoBasePts_ = 0;
    bool audioStarted_ = false;
    uint64_t audioBaseRtp_ = 0;
    int64_t audioOffsetMs_ = 0;
    Clock::time_point lastUnit_;
};

// Joins three sides: a worker thread that makes one Connection after another, GStreamer's threads
// that push units, and the host that takes events with Next. mutex_ guards the queue, its flags
// and lostAt_. The settings and credentials are fixed in the constructor, so connections read them
// without a lock.
class GstCameraSource : public CameraSource {
public:
    explicit GstCameraSource(const CameraSettings &settings) : settings_(settings) {
        const CameraUrl url = SplitCameraUrl(settings.url);
        location_ = url.location;
        // User and password are overridden separately: a password given alone goes with the URL's
        // user.
        user_ = settings.user.empty() ? url.user : settings.user;
        password_ = settings.password.empty() ? url.password : settings.password;
        masked_ = MaskedUrl(settings.url);
    }
    ~GstCameraSource() override { Stop(); }

    void Start() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // One run per object: a second Start does nothing, and neither does one after Stop,
        // because stopping_ is not cleared again.
        if (worker_.joinable() || stopping_)
            return;
        worker_ = std::thread([this] { Work(); });
    }

    bool Next(CameraEvent &event, std::chrono::milliseconds timeout) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return !events_.empty(); }))
            return false;
        event = std::move(events_.front());
        events_.pop_front();
        // The count covers units alone, as states do not use up the queue's limit.
        if (event.kind == CameraEvent::kUnit)
            --queuedUnits_;
        return true;
    }

    // Wakes a back-off at once, while a running connection notices the flag at its next poll. The
    // join returns after the worker has destroyed its connection. Calling it again is harmless, so
    // the destructor can follow an explicit Stop.
    void Stop() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        // Next and Wait sleep on the same condition, so waking just one thread could pick the host
        // and leave the back-off asleep.
        changed_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    bool Stopping() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

    void PushState(CameraEvent event) {
        event.kind = CameraEvent::kState;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // States are queued whatever the length of the queue, so a host that fell behind loses
            // units but still learns of each change.
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    // A unit of the playing connection; false when it was dropped because
    // the host fell behind (the source then waits for a key frame).
    void PushUnit(CameraUnit unit) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // With 300 units queued, the next one sets waitForKey_. Even after the host has caught
            // up, pictures and sound are dropped until a key frame finds room, because pictures
            // after a gap would refer to ones the host never got.
            if (queuedUnits_ >= kQueueLimit)
                waitForKey_ = true;
            if (waitForKey_ && (unit.audio || !unit.keyFrame || queuedUnits_ >= kQueueLimit))
                return;
            waitForKey_ = false;
            CameraEvent event;
            event.kind = CameraEvent::kUnit;
            event.connection = connection_;
            event.unit = std::move(unit);
            events_.push_back(std::move(event));
            ++queuedUnits_;
        }
        changed_.notify_all();
    }

    // Called by TakeSample at the first key frame, before that unit is pushed. connection_ labels
    // the units queued from here on. A wait for a key frame left over from the last connection is
    // lifted, as this one starts with a key frame anyway.
    void PushPlaying(const CameraStreamInfo &info, uint64_t connection) {
        CameraEvent event;
        event.state = CameraState::Playing;
        event.info = info;
        event.connection = connection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Empty when the first connection plays at once, which leaves outageMs at 0.
            if (lostAt_)
                event.outageMs = static_cast<int>(MsSince(*lostAt_));
            connection_ = connection;
            waitForKey_ = false;
        }
        PushState(std::move(event));
    }

    const CameraSettings &Settings() const { return settings_; }
    const std::string &Location() const { return location_; }
    const std::string &User() const { return user_; }
    const std::string &Password() const { return password_; }

private:
    // Waits out a back-off; false when the source stopped meanwhile.
    bool Wait(std::chrono::milliseconds duration) {
        // The predicate looks at stopping_ and not at the wake-up itself, since pushed events
        // signal the same condition. The result is true when the full time went by.
        std::unique_lock<std::mutex> lock(mutex_);
        return !changed_.wait_for(lock, duration, [&] { return stopping_; });
    }

    void Work() {
        CameraEvent connecting;
        connecting.state = CameraState::Connecting;
        PushState(connecting);
        int failures = 0;
        int backoff = settings_.backoffMs;
        // The number counts attempts, including those that never played: if the first two fail,
        // the first Playing carries 3.
        for (uint64_t number = 1; !Stopping(); ++number) {
            std::string text;
            CameraFailure failure;
            {
                // This scope ends the connection before its end is reported. The destructor stops
                // the pipeline, so no late unit can follow the state events below, and the old
                // session is not kept open during the back-off.
                Connection connection(*this, number);
                failure = connection.Run(text);
                // The retry limit is for failures in a row, so a connection that showed a picture
                // resets both the count and the wait.
                if (connection.Played()) {
                    failures = 0;
                    backoff = settings_.backoffMs;
                    std::lock_guard<std::mutex> lock(mutex_);
                    lostAt_ = connection.LastUnit();
                }
            }
            if (failure == CameraFailure::None || Stopping())
                break;
            // A stall is reported as a state of its own, ahead of the Reconnecting or Failed event
            // that follows for the same failure.
            if (failure == CameraFailure::Stalled) {
                CameraEvent stalled;
                stalled.state = CameraState::Stalled;
                stalled.failure = failure;
                PushState(stalled);
            }
            ++failures;
            CameraEvent next;
            next.failure = failure;
            next.text = text;
            next.retries = settings_.retries;
            // With retries 3, failures one to three each lead to a reconnect, and the fourth gives
            // Failed with retry 3. With 0 the first failure is final, and a negative limit skips
            // this branch.
            if (settings_.retries >= 0 && failures > settings_.retries) {
                next.state = CameraState::Failed;
                next.retry = failures - 1;
                PushState(next);
                break;
            }
            next.state = CameraState::Reconnecting;
            next.retry = failures;
            next.retryInMs = backoff;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // When nothing has played yet, the outage is counted from the first failure; later
                // failures must not move that time.
                if (!lostAt_)
                    lostAt_ = Clock::now();
            }
            PushState(next);
            if (!Wait(std::chrono::milliseconds(backoff)))
                break;
            // With the defaults the waits are 500, 1000, 2000, 4000 and then 8000 ms. The limit
            // applies from the second wait on; the first is taken as set.
            backoff = std::min(backoff * 2, settings_.backoffMaxMs);
        }
    }

    CameraSettings settings_;
    std::string location_, user_, password_, masked_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CameraEvent> events_;
    size_t queuedUnits_ = 0;
    bool waitForKey_ = false;
    bool stopping_ = false;
    uint64_t connection_ = 0;
    std::optional<Clock::time_point> lostAt_;  // the end of the last connection that played
};

// Going to NULL ends the streaming threads, and with them the callbacks that use this object and
// its branches. It has to happen here in the body, before the members are destroyed.
Connection::~Connection() {
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

// rtspsrc asks this for each stream the server describes, and FALSE keeps the stream from being
// set up. The first H.264 or H.265 stream and the first audio stream of a known kind are taken.
// The audio's coder and name are stored now, since the Playing event announces them before any
// sound needs to have come.
gboolean Connection::OnSelectStream(GstElement *, guint, GstCaps *caps, gpointer data) {
    auto &self = *static_cast<Connection *>(data);
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const std::string media = CapsText(s, "media");
    if (media == "video" && !self.videoChosen_ && IsVideoEncoding(CapsText(s, "encoding-name"))) {
        self.videoChosen_ = true;
        return TRUE;
    }
    if (media == "audio" && !self.audioChosen_) {
        if (const AudioKind *kind = AudioKindOf(s)) {
            std::lock_guard<std::mutex> lock(self.mutex_);
            self.audioChosen_ = true;
            self.audioCoder_ = kind->coder;
            self.audioName_ = kind->encoding;
            return TRUE;
        }
    }
    return FALSE;
}

void Connection::OnPadAdded(GstElement *, GstPad *pad, gpointer data) {
    static_cast<Connection *>(data)->AddBranch(pad);
}

// rtspsrc signals this when it has added its last pad. If no video was chosen by then, none will
// come, and Run ends the connection without waiting for a stall.
void Connection::OnNoMorePads(GstElement *, gpointer data) {
    auto &self = *static_cast<Connection *>(data);
    if (!self.videoChosen_)
        self.noVideo_ = true;
}

// Builds the depayloader and appsink for one new pad while the pipeline is already running. Each
// early return leaves the pad unlinked and has to release what was made so far, because the bin
// owns the elements only after gst_bin_add_many.
void Connection::AddBranch(GstPad *pad) {
    // A new pad may not have its caps set yet; the query then tells what it can produce. Either
    // way the reference is ours to release.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    auto branch = std::make_unique<Branch>();
    branch->connection = this;
    branch->clockRate = CapsInt(s, "clock-rate", 90000);
    const std::string encoding = CapsText(s, "encoding-name");
    const char *depayName = nullptr;
    GstCaps *filter = nullptr;
    if (IsVideoEncoding(encoding)) {
        const bool h265 = encoding == "H265";
        branch->codec = h265 ? rycodec::Coding::H265 : rycodec::Coding::H264;
        depayName = h265 ? "rtph265depay" : "rtph264depay";
        filter = gst_caps_from_string(h265 ? "video/x-h265,stream-format=byte-stream,alignment=au"
                                           : "video/x-h264,stream-format=byte-stream,alignment=au");
    } else if (const AudioKind *kind = AudioKindOf(s)) {
        branch->audio = true;
        branch->audioCoder = kind->coder;
        depayName = kind->depayloader;
    }
    gst_caps_unref(caps);
    if (!depayName)
        return;  // not chosen: rtspsrc leaves it unlinked
    GstElement *depay = gst_element_factory_make(depayName, nullptr);
    GstElement *sink = gst_element_factory_make("appsink", nullptr);
    if (!depay || !sink) {
        if (depay)
            gst_object_unref(depay);
        if (sink)
            gst_object_unref(sink);
        if (filter)
            gst_caps_unref(filter);
        return;
    }
    // Setting a property that the installed depayloader does not have would draw a GLib warning,
    // so the class is asked first.
    if (!branch->audio &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(depay), "request-keyframe"))
        g_object_set(depay, "request-keyframe", TRUE, nullptr);
    // Units are handed over as soon as they are complete, not at their clock time, and the
    // late-added sink does not hold up the pipeline's state change. The appsink itself neither
    // limits nor drops; that is left to PushUnit, which knows about key frames.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 0u, "drop", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    if (filter) {
        // These caps make the depayloader put out Annex B with one whole access unit per buffer,
        // which TakeSample relies on.
        gst_app_sink_set_caps(GST_APP_SINK(sink), filter);
        gst_caps_unref(filter);
    }
    Branch *raw = branch.get();
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Connection::OnSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, raw, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        branches_.push_back(std::move(branch));
    }
    GstPad *depaySink = gst_element_get_static_pad(depay, "sink");
    gst_pad_add_probe(depaySink, GST_PAD_PROBE_TYPE_BUFFER, &Connection::OnPacket, raw, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), depay, sink, nullptr);
    gst_element_link(depay, sink);
    // The elements are brought to the pipeline's state from the sink upwards, and the source pad
    // is linked last. Otherwise the first packets could reach an element that does not accept data
    // yet.
    gst_element_sync_state_with_parent(sink);
    gst_element_sync_state_with_parent(depay);
    gst_pad_link(pad, depaySink);
    gst_object_unref(depaySink);
}

// Runs before the depayloader sees the packet, so the entry is in place when the finished unit
// reaches TakeSample. The arrival is stored ahead of the RTP check: a buffer that cannot be read
// as RTP still shows that the connection is alive.
GstPadProbeReturn Connection::OnPacket(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto &branch = *static_cast<Branch *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const auto now = Clock::now();
    branch.connection->lastPacketNs_.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count());
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buffer || !gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const guint32 timestamp = gst_rtp_buffer_get_timestamp(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    std::lock_guard<std::mutex> lock(branch.mutex);
    // Carries the 32-bit timestamp on past its wrap: from 0xFFFFFF00 to 0x00000100 the extended
    // value grows by 512, so differences taken later stay right.
    const uint64_t extended = gst_rtp_buffer_ext_timestamp(&branch.extended, timestamp);
    // The packets of one picture share their PTS. Overwriting the entry leaves it with the arrival
    // of the last of them, which is the time a unit has to report.
    if (!branch.recent.empty() && branch.recent.back().pts == GST_BUFFER_PTS(buffer)) {
        branch.recent.back().arrival = now;  // a later packet of the same unit
        branch.recent.back().rtp = extended;
    } else {
        branch.recent.push_back({GST_BUFFER_PTS(buffer), extended, now});
        if (branch.recent.size() > kRecentPackets)
            branch.recent.pop_front();
    }
    return GST_PAD_PROBE_OK;
}

GstFlowReturn Connection::OnSample(GstAppSink *sink, gpointer data) {
    auto &branch = *static_cast<Branch *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    branch.connection->TakeSample(branch, sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Turns one depayloaded buffer into a unit: finds its RTP time and arrival, converts the payload
// to the form the library takes, and puts it on the connection's time scale. Units that come
// before the first key frame are dropped, sound included.
void Connection::TakeSample(Branch &branch, GstSample *sample) {
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!buffer)
        return;
    // The AudioSpecificConfig comes with the caps as codec_data and is read once, at the first
    // sample.
    if (branch.audio && branch.audioCoder == RY_AUDIO_CODER_AAC && !branch.gotConfig) {
        branch.gotConfig = true;
        const GstStructure *s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        const GValue *value = s ? gst_structure_get_value(s, "codec_data") : nullptr;
        GstBuffer *config = value ? gst_value_get_buffer(value) : nullptr;
        GstMapInfo map;
        if (config && gst_buffer_map(config, &map, GST_MAP_READ)) {
            branch.adts = AdtsHeader::FromConfig(map.data, map.size);
            gst_buffer_unmap(config, &map);
        }
    }
    CameraUnit unit;
    unit.audio = branch.audio;
    uint64_t rtp = 0;
    {
        std::lock_guard<std::mutex> lock(branch.mutex);
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        // Searched from the newest entry, as the match is usually near the end. A PTS that is not
        // found takes the newest entry's times instead, so the unit is not lost.
        auto found = std::find_if(branch.recent.rbegin(), branch.recent.rend(),
                                  [&](const Branch::Packet &p) { return p.pts == pts; });
        if (found == branch.recent.rend()) {
            if (branch.recent.empty())
                return;
            found = branch.recent.rbegin();
        }
        rtp = found->rtp;
        unit.arrival = found->arrival;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    if (branch.audio && branch.audioCoder == RY_AUDIO_CODER_AAC) {
        // Without a usable config no header can be written. The data then stays empty, and the
        // packet is dropped below.
        if (branch.adts.valid)
            branch.adts.Prepend(map.data, map.size, unit.data);
    } else if (branch.audio && branch.audioCoder == RY_AUDIO_CODER_PCM) {
        // RTP's L16 is big-endian; the library takes little-endian.
        unit.data.resize(map.size & ~size_t{1});
        // Swaps the bytes of each sample and leaves out an odd last byte: 5 bytes in give 4 out.
        for (size_t i = 0; i + 1 < map.size; i += 2) {
            unit.data[i] = map.data[i + 1];
            unit.data[i + 1] = map.data[i];
        }
    } else {
        unit.data.assign(map.data, map.data + map.size);
    }
    gst_buffer_unmap(buffer, &map);
    if (unit.data.empty())
        return;

    std::unique_lock<std::mutex> lock(mutex_);
    if (!branch.audio) {
        const rycodec::AccessUnitScan scan =
            rycodec::scanAccessUnit(branch.codec, unit.data.data(), unit.data.size());
        // A unit counts as a key frame if it holds a slice and is either a random access point or
        // carries a parameter set that starts a stream. Parameter sets alone, without a slice, are
        // not a picture to begin with.
        unit.keyFrame =
            scan.hasSlice && (scan.randomAccess ||
                              (scan.parameterSets & rycodec::streamStartSet(branch.codec)) != 0);
        if (!started_) {
            if (!unit.keyFrame)
                return;  // a connection begins at a key frame
            started_ = true;
            // Later pictures are measured from this RTP time. The PTS is kept beside it because
            // the sound's RTP clock has an origin of its own, and the PTS is what the two streams
            // have in common.
            videoBaseRtp_ = rtp;
            videoBasePts_ = GST_BUFFER_PTS(buffer);
            CameraStreamInfo info;
            info.codec = branch.codec;
            info.audioCoder = audioCoder_;
            info.audioName = audioName_;
            ReadPictureFormat(branch.codec, unit.data, info);
            played_ = true;
            lock.unlock();
            owner_.PushPlaying(info, number_);
            lock.lock();
        }
        // The signed difference lets a picture from before the base come out negative and be
        // clamped to 0. At 90000 Hz, 180000 ticks give 2000 ms.
        const int64_t ticks = static_cast<int64_t>(rtp - videoBaseRtp_);
        const int64_t ms = ticks * 1000 / std::max(branch.clockRate, 1);
        unit.timestampMs = static_cast<uint32_t>(std::max<int64_t>(ms, 0));
    } else {
        if (!started_)
            return;  // sound from the first picture on
        if (!audioStarted_) {
            audioStarted_ = true;
            audioBaseRtp_ = rtp;
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            // Places the first sound on the picture's scale by the PTS difference, in ms; after
            // that the sound's own RTP clock counts. With a first packet 40 ms after the key frame
            // and a clock of 8000 Hz, a packet 160 ticks later gets 40 + 20 = 60 ms.
            audioOffsetMs_ =
                GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(videoBasePts_)
                    ? (static_cast<int64_t>(pts) - static_cast<int64_t>(videoBasePts_)) / 1000000
                    : 0;
        }
        const int64_t ticks = static_cast<int64_t>(rtp - audioBaseRtp_);
        const int64_t ms = audioOffsetMs_ + ticks * 1000 / std::max(branch.clockRate, 1);
        unit.timestampMs = static_cast<uint32_t>(std::max<int64_t>(ms, 0));
    }
    lastUnit_ = Clock::now();
    lock.unlock();
    // Pushed after the unlock, so this connection's mutex is not held while the owner takes its
    // own.
    owner_.PushUnit(std::move(unit));
}

// Maps a bus error to the host's terms. Resource errors are told apart by their code; an error of
// another domain that comes before a video stream was chosen counts as a stream without usable
// video.
CameraFailure Connection::Classify(GError *error, std::string &text) const {
    CameraFailure failure = CameraFailure::Other;
    if (!videoChosen_ && error->domain == GST_STREAM_ERROR) {
        failure = CameraFailure::Unsupported;
    } else if (error->domain == GST_RESOURCE_ERROR) {
        switch (error->code) {
        case GST_RESOURCE_ERROR_NOT_FOUND:
            failure = CameraFailure::NotFound;
            break;
        case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
            failure = CameraFailure::Unauthorized;
            break;
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_OPEN_WRITE:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
            // The same error reads differently by its time: before the first picture the server
            // was not reached, after it the server went away.
            failure = played_ ? CameraFailure::Closed : CameraFailure::Refused;
            break;
        case GST_RESOURCE_ERROR_READ:
        case GST_RESOURCE_ERROR_WRITE:
        case GST_RESOURCE_ERROR_CLOSE:
            failure = CameraFailure::Closed;
            break;
        default:
            break;
        }
    } else if (!videoChosen_) {
        failure = CameraFailure::Unsupported;
    }
    text = FailureText(failure);
    // Only this case adds GStreamer's own message, as the other failures have a text that says
    // enough. Trailing dots and line ends are cut so that it stays one line.
    if (failure == CameraFailure::Other && error->message) {
        std::string message = error->message;
        while (!message.empty() && (message.back() == '.' || message.back() == '\n'))
            message.pop_back();
        text += ": " + message;
    }
    return failure;
}

// Builds the pipeline, starts it and watches it on the worker's thread, while units travel on
// GStreamer's threads. The pipeline is left running on return; the destructor takes it down.
// Leaving the loop because of a stop keeps failure at None, which Work takes as its end.
CameraFailure Connection::Run(std::string &text) {
    const CameraSettings &settings = owner_.Settings();
    pipeline_ = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("rtspsrc", nullptr);
    if (!pipeline_ || !source) {
        if (source)
            gst_object_unref(source);
        text = "GStreamer's RTSP client (rtspsrc) is not installed";
        return CameraFailure::Other;
    }
    const bool udp = settings.transport == Transport::Udp;
    const int jitter = settings.jitterMs >= 0 ? settings.jitterMs : (udp ? 20 : 0);
    // A camera may take a while to answer and send its first packet; a short
    // stall limit must not fail every connect to it. The client's own wait
    // for an answer is longer, so that the loop below tells a connect that
    // got none.
    const int connectMs = std::max(settings.stallMs, kConnectMinMs);
    // tcp-timeout is in microseconds: with stallMs 3000, connectMs is 5000 and the client gets
    // 7000000, two seconds more than the loop below allows. A timeout of 0 turns off rtspsrc's own
    // change from UDP to TCP, so the transport stays the one in the settings.
    g_object_set(source, "location", owner_.Location().c_str(), "latency",
                 static_cast<guint>(jitter), "tcp-timeout",
                 static_cast<guint64>(connectMs + 2000) * 1000, "timeout", static_cast<guint64>(0),
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "protocols", udp ? "udp" : "tcp");
    // The location has had its credentials removed, so rtspsrc gets them through these properties,
    // already percent-decoded.
    if (!owner_.User().empty())
        g_object_set(source, "user-id", owner_.User().c_str(), nullptr);
    if (!owner_.Password().empty())
        g_object_set(source, "user-pw", owner_.Password().c_str(), nullptr);
    g_signal_connect(source, "select-stream", G_CALLBACK(&Connection::OnSelectStream), this);
    g_signal_connect(source, "pad-added", G_CALLBACK(&Connection::OnPadAdded), this);
    g_signal_connect(source, "no-more-pads", G_CALLBACK(&Connection::OnNoMorePads), this);
    gst_bin_add(GST_BIN(pipeline_), source);

    const auto started = Clock::now();
    // A failure to start posts its reason on the bus, read below.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline_);
    CameraFailure failure = CameraFailure::None;
    while (!owner_.Stopping()) {
        GstMessage *message = gst_bus_timed_pop_filtered(
            bus, std::chrono::duration_cast<std::chrono::nanoseconds>(kPoll).count(),
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        // The bus comes first in each round, so a reason given by GStreamer wins over the missing
        // video or the stall that the same trouble may cause.
        if (message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                failure = Classify(error, text);
                g_error_free(error);
            } else {
                // End of stream is a failure too: a live camera is not expected to finish, and
                // Work reconnects as it does after an error.
                failure = CameraFailure::Closed;
                text = FailureText(failure);
            }
            gst_message_unref(message);
            break;
        }
        if (noVideo_) {
            failure = CameraFailure::Unsupported;
            text = FailureText(failure);
            break;
        }
        const int64_t last = lastPacketNs_.load();
        const auto since = last == 0
                               ? started
                               : Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::nanoseconds(last)));
        // Until the first packet the time runs from the start, with at least 5 s allowed; from
        // then on it runs from the latest packet, with the plain stall limit. With stallMs 1000 a
        // silent connect ends after 5 s, a playing stream after 1 s.
        const int limitMs = last == 0 ? connectMs : settings.stallMs;
        if (MsSince(since) > limitMs) {
            failure = CameraFailure::Stalled;
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", limitMs / 1000.0);
            text = std::string(last == 0 ? "no answer and no packet"
                                         : "the stream stalled: no packet") +
                   " for " + seconds + " s";
            break;
        }
    }
    gst_object_unref(bus);
    return failure;
}

}  // namespace

std::unique_ptr<CameraSource> CreateCameraSource(const CameraSettings &settings,
                                                 std::string &error) {
    if (!IsCameraUrl(settings.url)) {
        error = "not an rtsp:// or rtsps:// URL";
        return nullptr;
    }
    GError *failure = nullptr;
    // May be called for each source, as GStreamer initialises itself once. Unlike gst_init, it
    // returns an error instead of ending the program.
    if (!gst_init_check(nullptr, nullptr, &failure)) {
        error = std::string("GStreamer does not start: ") + (failure ? failure->message : "");
        if (failure)
            g_error_free(failure);
        return nullptr;
    }
    // Looked up before any thread starts, so an incomplete installation gives one clear error and
    // not a row of failed connects. The audio depayloaders are not demanded here, as pictures can
    // play without them.
    for (const char *element : {"rtspsrc", "appsink", "rtph264depay", "rtph265depay"}) {
        GstElementFactory *factory = gst_element_factory_find(element);
        if (!factory) {
            error = std::string("GStreamer's ") + element + " is not installed";
            return nullptr;
        }
        gst_object_unref(factory);
    }
    return std::make_unique<GstCameraSource>(settings);
}

}  // namespace camera
