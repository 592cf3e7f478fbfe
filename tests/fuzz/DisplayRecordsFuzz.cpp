// The display library's records, on the player double: a context opened
// from arbitrary descriptor or path bytes, then a run of calls whose records
// are taken from the input: frame headers and their data, record frames,
// control commands, shown parts, snapshot requests, play records, and the
// player's callbacks with arbitrary values. Every record lives in a block of
// exactly its size, so a read past it shows. The data block a FrameHeader
// points at is never shorter than its dataLength (a host's promise).
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "PlayerDouble.h"
#include "RYDisplay.h"
#include "VEDAVizozuDefs.h"

namespace {

constexpr uint32_t kPort = 0x10010001;
constexpr uint32_t kRecord = 0x30010002;

volatile uint32_t sink;

void onMessage(int32_t code, const void *params, intptr_t) {
    sink = static_cast<uint32_t>(code) + (params != nullptr ? 1u : 0u);
}
void onPosition(const void *frame, intptr_t) {
    PositionFrame copy;
    std::memcpy(&copy, frame, sizeof copy);
    sink = copy.position;
}
void onDraw(intptr_t value, intptr_t) { sink = static_cast<uint32_t>(value); }

// A record of type T in a heap block of its exact size, filled from the input
// (zeros where the input ends).
template <class T>
std::unique_ptr<T> record(FuzzedDataProvider &in) {
    auto out = std::make_unique<T>();
    const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(sizeof(T));
    if (!bytes.empty())
        std::memcpy(out.get(), bytes.data(), bytes.size());
    return out;
}

// A frame header whose data and length a host could send: a block of exactly
// the length, or null data, or a length of zero or below.
int32_t feed(FuzzedDataProvider &in, CodecContext *context, bool recordData) {
    auto header = record<FrameHeader>(in);
    const size_t size = in.ConsumeIntegralInRange<size_t>(0, 4096);
    std::vector<uint8_t> payload = in.ConsumeBytes<uint8_t>(size);
    if (in.ConsumeBool() && payload.size() >= 5) {
        // A start code and a parameter set, so the key-frame test passes now and then.
        payload[0] = payload[1] = payload[2] = 0;
        payload[3] = 1;
    }
    std::unique_ptr<uint8_t[]> block(new uint8_t[payload.size() + 1]);
    if (!payload.empty())
        std::memcpy(block.get(), payload.data(), payload.size());
    header->data = payload.empty() ? nullptr : block.get();
    if (header->dataLength > static_cast<int32_t>(payload.size())) {
        header->dataLength = static_cast<int32_t>(payload.size());
    }
    return recordData ? RyInputRecordData(context, header.get())
                      : RyInputData(context, header.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The library writes a trace line per export on standard output.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    playerdouble::reset();
    playerdouble::setRecording(false);
    FuzzedDataProvider in(data, size);

    // The player's answers: any status, so that every branch on one is met.
    playerdouble::setDefaultResult("RY_InputData", in.ConsumeIntegralInRange<int32_t>(-20, 2));
    playerdouble::setDefaultResult("RY_InputRecordData",
                                   in.ConsumeIntegralInRange<int32_t>(-20, 2));
    playerdouble::setDefaultResult("RY_OpenStream", in.ConsumeBool() ? 0 : -15);
    playerdouble::setDefaultResult("RY_SnapshotFromFile",
                                   in.ConsumeIntegralInRange<int32_t>(-12, 1));
    playerdouble::scriptHandle("RY_OpenStream", kPort);
    playerdouble::scriptHandle("RY_OpenRecFile", kPort);
    playerdouble::scriptHandle("RY_OpenStreamRecord", kRecord);

    auto context = std::make_unique<CodecContext>();
    std::memset(context.get(), 0, sizeof *context);
    context->objectType = in.ConsumeBool() ? RY_OBJECT_LIVE_STREAM
                                           : (in.ConsumeBool() ? RY_OBJECT_RECORD_FILE
                                                               : in.ConsumeIntegral<int32_t>());
    const std::vector<uint8_t> descriptor = in.ConsumeBytes<uint8_t>(sizeof context->u);
    if (!descriptor.empty())
        std::memcpy(&context->u, descriptor.data(), descriptor.size());
    const bool open = RyOpenCodecObject(context.get()) == 1;
    if (open) {
        RySetPlayerMessageCallback(context.get(), onMessage, 0);
        RySetPlayerPositionCallback(context.get(), onPosition, 0);
        RySetVideoDrawCallback(context.get(), onDraw, 0);
    }

    auto recordContext = std::make_unique<CodecContext>();
    std::memset(recordContext.get(), 0, sizeof *recordContext);
    bool recordOpen = false;
    if (in.ConsumeBool()) {
        const std::vector<uint8_t> stream = in.ConsumeBytes<uint8_t>(sizeof(StreamDescriptor));
        if (!stream.empty())
            std::memcpy(&recordContext->u.stream, stream.data(), stream.size());
        auto params = record<RecordParams>(in);
        recordOpen = RyCreateRecordObject(recordContext.get(), params.get()) == 1;
    }

    for (int calls = 0; calls < 64 && in.remaining_bytes() > 0; ++calls) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            feed(in, context.get(), false);
            break;
        case 1:
            feed(in, recordContext.get(), true);
            break;
        case 2: {
            auto command = record<PlayerCtrlCommand>(in);
            RyPlayerCtrl(context.get(), command.get());
            break;
        }
        case 3: {
            auto rect = record<DisplayRect>(in);
            RyShowRect(context.get(), in.ConsumeBool() ? rect.get() : nullptr);
            break;
        }
        case 4: {
            auto request = record<SnapshotRequest>(in);
            RySnapshotFromFile(0, in.ConsumeBool() ? request.get() : nullptr);
            break;
        }
        case 5: {
            RySetDisplayMode(context.get(), in.ConsumeIntegral<int32_t>());
            auto play = record<PlayRecord>(in);
            RyStartPlay(context.get(), play.get());
            break;
        }
        case 6: {
            const int32_t code = in.ConsumeIntegral<int32_t>();
            playerdouble::callMessage(kPort, kPort, code, in.ConsumeIntegral<intptr_t>());
            break;
        }
        case 7: {
            auto info = record<RyFrameInfo>(in);
            std::array<intptr_t, 6> values{};
            for (auto &v : values)
                v = in.ConsumeIntegral<intptr_t>();
            playerdouble::callDecode(kPort, info.get(), values);
            break;
        }
        case 8: {
            auto picture = record<RyDrawPicture>(in);
            std::vector<uint8_t> pixels(64 * 64 * 4);
            picture->pixels = pixels.data();
            picture->width = picture->width & 63;
            picture->height = picture->height & 63;
            picture->stride = 64 * 4;
            playerdouble::callDraw(kPort, kPort, reinterpret_cast<intptr_t>(picture.get()));
            break;
        }
        default: {
            int32_t first = 0, second = 0;
            RyGetVideoSize(context.get(), &first, &second);
            RyRefreshWindow(context.get());
            RyStopPlay(context.get(), 0);
            break;
        }
        }
    }
    if (recordOpen) {
        RyCloseRecordObject(recordContext.get());
    }
    if (open) {
        RyCloseCodecObject(context.get());
    }
    return 0;
}
