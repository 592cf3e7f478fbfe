/*
 * Takes one input through its life: a feed thread pulls frames from the source, opens the port
 * with the first one, offers each frame until the port takes it, and at the end waits for the last
 * pictures. Meanwhile the wall's thread asks for the state and paints labels; one mutex keeps the
 * calls on the port apart, and atomics carry the flags between the threads. The state is worked
 * out at each question from the source's word and the count of pictures shown. A stop must be
 * requested before closing, since closing joins the feed thread.
 */
#include "WallPort.h"

#include <algorithm>
#include <cstring>

#include "StatusText.h"
#include "VEDAVizozuDefs.h"

namespace {

// No picture for this long while the source plays: the tile is stalled.
constexpr int64_t kStallMs = 2000;
// How long one frame may be refused as busy before it is dropped.
constexpr auto kBusyLimit = std::chrono::seconds(5);

// The end of an input: every picture came, or none for a while (a decoder
// may hold its last few), or the hard limit.
constexpr auto kDrainQuiet = std::chrono::milliseconds(600);
constexpr auto kDrainLimit = std::chrono::seconds(10);

// Shape ids of the label.
constexpr intptr_t kBoxId = 1;
constexpr intptr_t kMarkId = 2;
constexpr intptr_t kTextId = 3;

uint32_t MarkColour(WallState state) {
    switch (state) {
    case WallState::Playing:
        return 0xff20d020u;
    case WallState::Stalled:
        return 0xffe02020u;
    case WallState::Ended:
        return 0xff909090u;
    default:
        return 0xffe0a000u;  // connecting, reconnecting
    }
}

RyShape Rectangle(float left, float top, float right, float bottom, uint32_t colour) {
    RyShape shape{};
    shape.size = sizeof shape;
    shape.kind = RY_SHAPE_RECTANGLE;
    shape.flags = RY_SHAPE_FILLED;
    shape.color = colour;
    shape.pointCount = 2;
    shape.points[0] = {left, top};
    shape.points[1] = {right, bottom};
    return shape;
}

}  // namespace

WallPort::WallPort(int number, std::string name, std::unique_ptr<WallSource> source,
                   uint32_t window, int displayMode)
    : number_(number),
      name_(std::move(name)),
      source_(std::move(source)),
      window_(window),
      displayMode_(displayMode) {}

WallPort::~WallPort() {
    // After an explicit Close this closes a second time: the join is skipped, but the session's
    // Stop and Close are called again and have to bear that.
    RequestStop();
    Close();
}

void WallPort::Start() {
    thread_ = std::thread([this] { Run(); });
}

void WallPort::RequestStop() {
    // Set before the source is stopped, so that Run sees it as soon as Next gives up, and skips
    // the drain.
    stop_ = true;
    source_->Stop();
}

void WallPort::Close() {
    // Joined before the lock is taken: the feed thread needs context_ to finish its frame, and
    // joining under the lock could deadlock.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(context_);
    // Cleared under the lock, so a Label that comes later returns before it touches the closed
    // session.
    opened_ = false;
    session_.Stop();
    session_.Close();
}

std::string WallPort::Problem() const {
    std::lock_guard<std::mutex> lock(context_);
    // The port's own failure comes first; otherwise the source tells why it ended.
    return problem_.empty() ? source_->Problem() : problem_;
}

WallState WallPort::State() const {
    if (failed_)
        return WallState::Ended;
    WallState state = source_->State();
    // An input that ended still plays while its port shows its last pictures.
    if (state == WallState::Ended && opened_ && !drained_)
        state = WallState::Playing;
    if (state != WallState::Playing)
        return state;
    // A source may play before the decoder has shown anything; until the first picture the tile
    // counts as connecting.
    const uint64_t shown = PicturesShown();
    if (shown == 0)
        return WallState::Connecting;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
    // The count is sampled here, from the wall's thread, every few ms.
    if (lastShown_.exchange(shown) != shown)
        lastPictureMs_ = now;
    // With the last change seen at 5000 ms, the tile still plays at 7000 and is stalled at 7001.
    // The result depends on State being called regularly, as a change is dated when it is noticed.
    return now - lastPictureMs_.load() > kStallMs ? WallState::Stalled : WallState::Playing;
}

std::string WallPort::LabelText(WallState state) const {
    std::string text = std::to_string(number_) + " " + name_ + ": " + WallStateName(state);
    if (text.size() >= RY_SHAPE_TEXT_BYTES) {
        // The name gives way, the state stays; never cut inside a UTF-8 sequence.
        const std::string tail = std::string("~: ") + WallStateName(state);
        // One byte is kept for the closing zero. Were the limit 64 bytes, the 10 bytes of "~:
        // playing" would leave a cut at 53, and 53 + 10 + 1 fills it exactly. The loop below moves
        // the cut back while the first dropped byte continues a character.
        size_t cut = RY_SHAPE_TEXT_BYTES - 1 - tail.size();
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
            --cut;
        text = text.substr(0, cut) + tail;
    }
    return text;
}

void WallPort::Label(WallState state, int width, int height) {
    std::lock_guard<std::mutex> lock(context_);
    if (!opened_ || window_ == 0 || info_.width <= 0 || info_.height <= 0 || width <= 0 ||
        height <= 0)
        return;
    // Shapes are placed in picture pixels; their font size is in window pixels.
    double sx = static_cast<double>(width) / info_.width;
    // The scales are window pixels per picture pixel. A 1920 x 1080 picture in a 640 x 480 tile
    // gives 0.33 and 0.44; unless stretched, both become 0.33, and 10 window pixels are 30 picture
    // pixels. The size checks above keep zero out of the divisions.
    double sy = static_cast<double>(height) / info_.height;
    if ((displayMode_ & RY_DISPLAY_STRETCH) == 0)
        sx = sy = std::min(sx, sy);
    // A tile 240 pixels high gets a font of 17; the limits keep small tiles readable and large
    // ones uncluttered.
    const float font = static_cast<float>(std::clamp(height / 14, 11, 20));
    const std::string text = LabelText(state);
    // An estimate of 0.6 font sizes per byte. Characters of several bytes count more than once,
    // which only makes the box wider, up to the picture's edge.
    const double textWidth = 0.6 * font * static_cast<double>(text.size());
    const auto px = [&](double windowPixels) { return static_cast<float>(windowPixels / sx); };
    const auto py = [&](double windowPixels) { return static_cast<float>(windowPixels / sy); };
    const float right = std::min(px(2.0 * font + textWidth), static_cast<float>(info_.width));
    RyShape box = Rectangle(0, 0, right, py(1.6 * font), 0xff202020u);
    RyShape mark = Rectangle(px(0.3 * font), py(0.3 * font), px(1.3 * font), py(1.3 * font),
                             MarkColour(state));
    RyShape label{};
    label.size = sizeof label;
    label.kind = RY_SHAPE_TEXT;
    label.color = 0xffffffffu;
    label.fontSize = font;
    label.pointCount = 1;
    label.points[0] = {px(1.6 * font), py(1.2 * font)};
    // The closing zero fits because LabelText keeps its text shorter than RY_SHAPE_TEXT_BYTES.
    std::memcpy(label.text, text.c_str(), text.size() + 1);
    CodecContext *context = session_.Context();
    RyPaintShape(context, reinterpret_cast<intptr_t>(&box), kBoxId);
    RyPaintShape(context, reinterpret_cast<intptr_t>(&mark), kMarkId);
    RyPaintShape(context, reinterpret_cast<intptr_t>(&label), kTextId);
}

bool WallPort::Feed(const StreamFrame &frame) {
    const auto since = Clock::now();
    auto wait = std::chrono::microseconds(5);
    for (;;) {
        int32_t rc = 0;
        {
            // Held for the one call and not during the sleep below, so that labels can be painted
            // while the port is busy.
            std::lock_guard<std::mutex> lock(context_);
            rc = session_.Input(frame);
        }
        if (rc != RY_E_BUSY || stop_ || Clock::now() - since > kBusyLimit) {
            // A frame refused with an error, or busy past the limit, is dropped without ending the
            // feed. Only accepted frames count, since Drain waits for as many pictures.
            taken_ += rc >= 0 ? 1 : 0;
            return !stop_;
        }
        std::this_thread::sleep_for(wait);
        // The wait doubles from 5 microseconds to 1280 and then stays at 2000: quick for a short
        // refusal, cheap for a long one.
        wait = std::min(wait * 2, std::chrono::microseconds(2000));
    }
}

void WallPort::Run() {
    StreamFrame frame;
    while (!stop_ && source_->Next(frame) > 0) {
        if (!opened_) {
            // The port opens with the first frame, when a camera's stream is known.
            std::lock_guard<std::mutex> lock(context_);
            info_ = source_->Info();
            int32_t rc = session_.Open(info_);
            if (rc == 1) {
                // A failed Start closes the session it had opened; a negative code from either
                // call then reaches the check below.
                rc = session_.Start(window_, displayMode_);
                if (rc < 0)
                    session_.Close();
            }
            if (rc < 0) {
                problem_ = "the port did not open: " + StatusText(rc);
                failed_ = true;
                break;
            }
            opened_ = true;
        }
        if (!Feed(frame))
            break;
    }
    if (!stop_ && opened_)
        Drain();
    // Set on every way out of the loop. Otherwise State would go on reporting an opened port as
    // playing after its source had ended.
    drained_ = true;
}

void WallPort::Drain() {
    const auto until = Clock::now() + kDrainLimit;
    auto lastChange = Clock::now();
    uint64_t last = PicturesShown();
    // With 100 frames taken and 97 pictures shown, the wait ends 600 ms after the last new
    // picture. taken_ needs no lock, as only the feed thread uses it.
    while (!stop_ && PicturesShown() < taken_ && Clock::now() < until &&
           Clock::now() - lastChange < kDrainQuiet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (PicturesShown() != last) {
            last = PicturesShown();
            lastChange = Clock::now();
        }
    }
}
