// The player double: libVEDAVizozu.so for the unit tests.
#include "PlayerDouble.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "VEDAVizozu.h"

namespace playerdouble {
namespace {

using Registrations = std::map<uint32_t, Registration>;

// Single store behind the control functions and the player entry points. The fields are read and
// written with mutex held, and record, writeHandle and lookup each take that lock themselves, so
// none of them may be called while it is held.
struct State {
    std::mutex mutex;
    bool recording = true;
    std::vector<Call> calls;
    // Queues are consumed from the front. An emptied queue stays in the map, so readers test
    // empty() as well as the key. std::less<> lets find take a string_view without building a
    // string.
    std::map<std::string, std::deque<int32_t>, std::less<>> results;
    std::map<std::string, int32_t, std::less<>> defaults;
    // A std::nullopt element means "write no handle" and uses up its turn; it differs from an
    // empty queue, which falls back to nextHandle.
    std::map<std::string, std::deque<std::optional<uint32_t>>, std::less<>> handles;
    std::map<std::string, std::function<void(const Call &)>, std::less<>> hooks;
    uint32_t nextHandle = 0x100;
    int32_t pictureFirst = 0;
    int32_t pictureSecond = 0;
    // Kept apart because a port and a capture handle may have the same number, and because each
    // map holds bridges of one function type, which the call functions cast back to.
    Registrations message, draw, decode, capture;
    std::vector<LogCall> logs;
};

// The local static is built on first use, with thread-safe initialisation, so it does not depend
// on the order in which other globals are constructed.
State &state() {
    static State instance;
    return instance;
}

// Copies the bytes so a test can still compare them after the caller has changed or freed its
// buffer. A non-null p must have n readable bytes.
std::vector<uint8_t> bytes(const void *p, size_t n) {
    if (p == nullptr) {
        return {};
    }
    const auto *b = static_cast<const uint8_t *>(p);
    return {b, b + n};
}

// The length comes from strlen, so the terminating zero is left out. A null pointer and an empty
// string both give an empty copy; the address in args tells them apart.
std::vector<uint8_t> text(const char *s) {
    return s == nullptr ? std::vector<uint8_t>{} : bytes(s, std::strlen(s));
}

// The sign is tested before the cast, since a length of -1 turned into size_t would ask for a huge
// copy.
std::vector<uint8_t> block(const void *data, int32_t length) {
    return length > 0 ? bytes(data, static_cast<size_t>(length)) : std::vector<uint8_t>{};
}

template <class... Words>
std::vector<intptr_t> words(Words... w) {
    // The casts are needed because braces refuse narrowing. The source type decides the extension:
    // with a 64-bit intptr_t, a uint32_t of 0xFFFFFFFF becomes 4294967295, while an int32_t of -1
    // stays -1.
    return {static_cast<intptr_t>(w)...};
}

intptr_t addr(const void *p) { return reinterpret_cast<intptr_t>(p); }

// Records the call, runs its hook and answers its scripted result.
int32_t record(Call call) {
    State &s = state();
    // The hook is copied out under the lock and run after it is released. A hook that calls
    // calls() or setHook() would otherwise block on the same non-recursive mutex, and one that
    // replaces itself would destroy the function being run.
    std::function<void(const Call &)> hook;
    int32_t result = 0;
    {
        std::lock_guard lock(s.mutex);
        if (auto h = s.hooks.find(call.function); h != s.hooks.end()) {
            hook = h->second;
        }
        // A queued result wins over the default, and 0 is left when neither exists. With -1
        // scripted and a default of 5, the first call answers -1 and later ones 5.
        if (auto q = s.results.find(call.function); q != s.results.end() && !q->second.empty()) {
            result = q->second.front();
            q->second.pop_front();
        } else if (auto d = s.defaults.find(call.function); d != s.defaults.end()) {
            result = d->second;
        }
        if (s.recording) {
            // Copied, not moved, because the hook below still needs the call.
            s.calls.push_back(call);
        }
    }
    if (hook) {
        // The result is already chosen here, so a result scripted inside the hook applies to the
        // next call of the function, not to this one.
        hook(call);
    }
    return result;
}

// The open functions call this after record, so a hook can still script the handle of the very
// call it observes, and sees the out variable before it is written.
void writeHandle(std::string_view function, uint32_t *out) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The counter advances even when a scripted handle replaces the fresh one: after a reset, an
    // open scripted with 0x40 followed by an unscripted open gives 0x40, then 0x101.
    std::optional<uint32_t> handle = s.nextHandle++;
    if (auto q = s.handles.find(function); q != s.handles.end() && !q->second.empty()) {
        handle = q->second.front();
        q->second.pop_front();
    }
    // The test comes after the queue was popped, so a null out pointer still uses up a scripted
    // handle.
    if (handle && out != nullptr) {
        *out = *handle;
    }
}

// Shared path of the four callback setters; the member pointer selects the map. A non-zero
// scripted result leaves an earlier registration of the handle in place, while a result of 0
// overwrites it.
int32_t registerBridge(Registrations State::*which, Call call, uint32_t handle, void *bridge,
                       void *user) {
    const int32_t result = record(std::move(call));
    if (result == 0) {
        // The lock is taken only after record has returned, because record locks the same mutex. A
        // hook on a setter therefore still sees the previous registration.
        State &s = state();
        std::lock_guard lock(s.mutex);
        (s.*which)[handle] = Registration{bridge, user};
    }
    return result;
}

// Returns a copy, so the caller can run the bridge with the lock released and the bridge may call
// the player again.
std::optional<Registration> lookup(Registrations State::*which, uint32_t handle) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto it = (s.*which).find(handle);
    if (it == (s.*which).end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace

// Also drops hooks, zeroes the picture size, switches recording back on and restarts handles at
// 0x100, so a test sees the same fresh handles whatever ran before it.
void reset() {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.recording = true;
    s.calls.clear();
    s.results.clear();
    s.defaults.clear();
    s.handles.clear();
    s.hooks.clear();
    s.nextHandle = 0x100;
    s.pictureFirst = s.pictureSecond = 0;
    s.message.clear();
    s.draw.clear();
    s.decode.clear();
    s.capture.clear();
    s.logs.clear();
}

std::vector<Call> calls() {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.calls;
}

std::vector<Call> calls(std::string_view function) {
    std::vector<Call> out;
    // The loop walks the temporary snapshot made by calls(), so moving elements out of it leaves
    // the stored calls intact.
    for (Call &c : calls()) {
        if (c.function == function) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::vector<std::string> callNames() {
    std::vector<std::string> out;
    for (Call &c : calls()) {
        out.push_back(std::move(c.function));
    }
    return out;
}

// Counts recorded calls only; calls made while recording is off do not appear here.
size_t callCount(std::string_view function) { return calls(function).size(); }

// Checked in record just before the call is stored, so with recording off hooks still run and
// scripted results are still used up.
void setRecording(bool on) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.recording = on;
}

void scriptResult(std::string_view function, int32_t result) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.results[std::string(function)].push_back(result);
}

void setDefaultResult(std::string_view function, int32_t result) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.defaults[std::string(function)] = result;
}

// One entry is taken per open, including opens whose scripted result is a failure, so tests should
// queue one handle for each open in the sequence.
void scriptHandle(std::string_view function, std::optional<uint32_t> handle) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.handles[std::string(function)].push_back(handle);
}

void setPictureSize(int32_t first, int32_t second) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.pictureFirst = first;
    s.pictureSecond = second;
}

void setHook(std::string_view function, std::function<void(const Call &)> hook) {
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (hook) {
        s.hooks[std::string(function)] = std::move(hook);
    } else if (auto it = s.hooks.find(function); it != s.hooks.end()) {
        // The erase goes through the iterator from find, so removing a hook that was never set
        // does nothing.
        s.hooks.erase(it);
    }
}

std::optional<Registration> messageRegistration(uint32_t port) {
    return lookup(&State::message, port);
}
std::optional<Registration> drawRegistration(uint32_t port) { return lookup(&State::draw, port); }
std::optional<Registration> decodeRegistration(uint32_t port) {
    return lookup(&State::decode, port);
}
std::optional<Registration> captureRegistration(uint32_t capture) {
    return lookup(&State::capture, capture);
}

bool callMessage(uint32_t port, intptr_t first, int32_t code, intptr_t third) {
    auto r = messageRegistration(port);
    if (!r) {
        return false;
    }
    // The cast must name the same bridge type that RY_SetMSGCallBack accepted, since the pointer
    // was stored as void*. The bridge runs on the calling thread, without the lock.
    reinterpret_cast<RyPlayerMessageBridge>(r->bridge)(first, code, third, r->user);
    return true;
}

bool callDraw(uint32_t port, intptr_t first, intptr_t drawValue) {
    auto r = drawRegistration(port);
    if (!r) {
        return false;
    }
    reinterpret_cast<RyPlayerDrawBridge>(r->bridge)(first, drawValue, r->user);
    return true;
}

// The six values are passed first, then frameInfo, then the registered user value. Left out by the
// caller, they are all zero.
bool callDecode(uint32_t port, const void *frameInfo, std::array<intptr_t, 6> v) {
    auto r = decodeRegistration(port);
    if (!r) {
        return false;
    }
    reinterpret_cast<RyPlayerDecodeBridge>(r->bridge)(v[0], v[1], v[2], v[3], v[4], v[5], frameInfo,
                                                      r->user);
    return true;
}

bool callCapture(uint32_t capture, intptr_t first, const void *block, int32_t length,
                 intptr_t fourth) {
    auto r = captureRegistration(capture);
    if (!r) {
        return false;
    }
    reinterpret_cast<RyCaptureDataBridge>(r->bridge)(first, block, length, fourth, r->user);
    return true;
}

std::vector<LogCall> logCalls() {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.logs;
}

// Called by the log double.
PLAYER_DOUBLE_API void recordLog(LogCall call) {
    // The log double declares this function itself instead of taking it from the header, so both
    // signatures must change together. Log calls are kept even when setRecording is off.
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.logs.push_back(std::move(call));
}

}  // namespace playerdouble

using playerdouble::addr;
using playerdouble::block;
using playerdouble::bytes;
using playerdouble::Call;
using playerdouble::record;
using playerdouble::registerBridge;
using playerdouble::State;
using playerdouble::text;
using playerdouble::words;
using playerdouble::writeHandle;

extern "C" {

int32_t RY_OpenStream(const MediaInfo *info, uint32_t *port) {
    const int32_t r =
        record({"RY_OpenStream", words(addr(info), addr(port)), {bytes(info, sizeof(MediaInfo))}});
    // Written whatever r is, so a test can combine a failing open with a handle and check that the
    // caller closes it.
    writeHandle("RY_OpenStream", port);
    return r;
}
int32_t RY_SetStreamInfo(uint32_t port, const MediaInfo *info) {
    return record({"RY_SetStreamInfo", words(port, addr(info)), {bytes(info, sizeof(MediaInfo))}});
}
// Both the raw length and the copied block are kept, so a zero or negative length can be seen in
// args although its record is empty.
int32_t RY_InputData(uint32_t port, const void *data, int32_t length, const MediaInfo *info) {
    return record({"RY_InputData",
                   words(port, addr(data), length, addr(info)),
                   {block(data, length), bytes(info, sizeof(MediaInfo))}});
}
int32_t RY_CloseStream(uint32_t port) { return record({"RY_CloseStream", words(port), {}}); }
int32_t RY_OpenRecFile(const char *path, uint32_t *port) {
    const int32_t r = record({"RY_OpenRecFile", words(addr(path), addr(port)), {text(path)}});
    writeHandle("RY_OpenRecFile", port);
    return r;
}
int32_t RY_CloseRecFile(uint32_t port) { return record({"RY_CloseRecFile", words(port), {}}); }
int32_t RY_Play2(uint32_t port, intptr_t window, int32_t mode) {
    return record({"RY_Play2", words(port, window, mode), {}});
}
int32_t RY_Stop(uint32_t port) { return record({"RY_Stop", words(port), {}}); }
int32_t RY_Pause(uint32_t port, int32_t pause) {
    return record({"RY_Pause", words(port, pause), {}});
}
int32_t RY_SetSpeed(uint32_t port, int32_t step) {
    return record({"RY_SetSpeed", words(port, step), {}});
}
int32_t RY_ResetVideoBuffer(uint32_t port) {
    return record({"RY_ResetVideoBuffer", words(port), {}});
}
int32_t RY_OneByOne(uint32_t port) { return record({"RY_OneByOne", words(port), {}}); }
int32_t RY_GetPictureSize(uint32_t port, int32_t *first, int32_t *second) {
    const int32_t r = record({"RY_GetPictureSize", words(port, addr(first), addr(second)), {}});
    // record has to finish before the lock is taken here. The sizes are written even when the
    // scripted result is a failure.
    State &s = playerdouble::state();
    std::lock_guard lock(s.mutex);
    if (first != nullptr) {
        *first = s.pictureFirst;
    }
    if (second != nullptr) {
        *second = s.pictureSecond;
    }
    return r;
}
// Reads 16 bytes, so a non-null rect must point to at least four 32-bit words.
int32_t RY_ShowRect(uint32_t port, const void *rect) {
    return record({"RY_ShowRect", words(port, addr(rect)), {bytes(rect, 16)}});
}
int32_t RY_Refresh(uint32_t port) { return record({"RY_Refresh", words(port), {}}); }
int32_t RY_SetWindowMode(uint32_t port, intptr_t mode) {
    return record({"RY_SetWindowMode", words(port, mode), {}});
}
int32_t RY_SetLookAtParam(uint32_t port, intptr_t value, const float *five) {
    return record(
        {"RY_SetLookAtParam", words(port, value, addr(five)), {bytes(five, 5 * sizeof(float))}});
}
int32_t RY_PaintShape(uint32_t port, intptr_t first, intptr_t second) {
    return record({"RY_PaintShape", words(port, first, second), {}});
}
int32_t RY_PaintClean(uint32_t port) { return record({"RY_PaintClean", words(port), {}}); }
int32_t RY_OpenSound(uint32_t port) { return record({"RY_OpenSound", words(port), {}}); }
int32_t RY_CloseSound(uint32_t port) { return record({"RY_CloseSound", words(port), {}}); }
// 1036 bytes are 259 32-bit words, read from params whenever it is not null; word257 is recorded
// only as an argument.
int32_t RY_StartRecord(uint32_t port, const void *params, uint32_t word257) {
    return record({"RY_StartRecord", words(port, addr(params), word257), {bytes(params, 1036)}});
}
int32_t RY_StopRecord(uint32_t port) { return record({"RY_StopRecord", words(port), {}}); }
int32_t RY_Snapshot(uint32_t port, intptr_t value, intptr_t zero) {
    return record({"RY_Snapshot", words(port, value, zero), {}});
}
int32_t RY_SnapshotFromFile(const char *src, const char *image, uint32_t a, uint32_t b,
                            uint32_t c) {
    return record(
        {"RY_SnapshotFromFile", words(addr(src), addr(image), a, b, c), {text(src), text(image)}});
}
// The coder sits between the two paths, so the image path is args[2] here but args[1] in
// RY_SnapshotFromFile; the order in records is the same for both.
int32_t RY_SnapshotFromFile2(const char *src, int32_t coder, const char *image, uint32_t a,
                             uint32_t b, uint32_t c) {
    return record({"RY_SnapshotFromFile2",
                   words(addr(src), coder, addr(image), a, b, c),
                   {text(src), text(image)}});
}
// The bridge is recorded as an address in args[1] and the user value in args[2], then both are
// stored under port for callMessage.
int32_t RY_SetMSGCallBack(uint32_t port, RyPlayerMessageBridge bridge, void *user) {
    return registerBridge(
        &State::message,
        {"RY_SetMSGCallBack", words(port, addr(reinterpret_cast<void *>(bridge)), addr(user)), {}},
        port, reinterpret_cast<void *>(bridge), user);
}
int32_t RY_SetDrawCallBack(uint32_t port, RyPlayerDrawBridge bridge, void *user) {
    return registerBridge(
        &State::draw,
        {"RY_SetDrawCallBack", words(port, addr(reinterpret_cast<void *>(bridge)), addr(user)), {}},
        port, reinterpret_cast<void *>(bridge), user);
}
int32_t RY_SetDecodeCallBack(uint32_t port, RyPlayerDecodeBridge bridge, void *user) {
    return registerBridge(&State::decode,
                          {"RY_SetDecodeCallBack",
                           words(port, addr(reinterpret_cast<void *>(bridge)), addr(user)),
                           {}},
                          port, reinterpret_cast<void *>(bridge), user);
}
// The key is a capture handle, not a port, and goes to its own map, which callCapture reads.
int32_t RY_SetAVDataCallBack(uint32_t capture, RyCaptureDataBridge bridge, void *user) {
    return registerBridge(&State::capture,
                          {"RY_SetAVDataCallBack",
                           words(capture, addr(reinterpret_cast<void *>(bridge)), addr(user)),
                           {}},
                          capture, reinterpret_cast<void *>(bridge), user);
}
int32_t RY_OpenStreamRecord(const void *params, const MediaInfo *info, uint32_t *handle) {
    const int32_t r = record({"RY_OpenStreamRecord",
                              words(addr(params), addr(info), addr(handle)),
                              {bytes(params, 1036), bytes(info, sizeof(MediaInfo))}});
    writeHandle("RY_OpenStreamRecord", handle);
    return r;
}
int32_t RY_InputRecordData(uint32_t handle, const void *data, int32_t length,
                           const MediaInfo *info) {
    return record({"RY_InputRecordData",
                   words(handle, addr(data), length, addr(info)),
                   {block(data, length), bytes(info, sizeof(MediaInfo))}});
}
int32_t RY_CloseStreamRecord(uint32_t handle) {
    return record({"RY_CloseStreamRecord", words(handle), {}});
}
// The out pointer is the first argument here, unlike the other opens, so args[0] is its address
// and args[1] that of params.
int32_t RY_OpenCaptureSound2(uint32_t *capture, const void *params) {
    const int32_t r =
        record({"RY_OpenCaptureSound2", words(addr(capture), addr(params)), {bytes(params, 24)}});
    writeHandle("RY_OpenCaptureSound2", capture);
    return r;
}
int32_t RY_StartCaptureSound(uint32_t capture) {
    return record({"RY_StartCaptureSound", words(capture), {}});
}
int32_t RY_StopCaptureSound(uint32_t capture) {
    return record({"RY_StopCaptureSound", words(capture), {}});
}
int32_t RY_CloseCaptureSound(uint32_t capture) {
    return record({"RY_CloseCaptureSound", words(capture), {}});
}

}  // extern "C"
