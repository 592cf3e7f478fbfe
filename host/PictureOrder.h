// The presentation order of a raw Annex B stream's frames, from the picture
// order counts the parser reads in their slice headers: a file without
// timestamps is stamped as its pictures are shown, not as they are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class PictureOrder {
public:
    // Frames decoded after a picture that are shown before it: H.264 and
    // H.265 reorder by at most 16.
    static constexpr size_t kLookahead = 16;

    // The next frame in decoding order: its picture order count, and whether
    // it is a key frame (where the count may start over).
    void Add(int poc, bool keyFrame);
    // True when the oldest frame added can be given its place: enough frames
    // came after it, a new run of counts began, or `ended` (no more come).
    bool Ready(bool ended) const;
    // The oldest frame's place in presentation order, from 0; Ready() first.
    int64_t Take();
    bool Empty() const { return window_.empty(); }

private:
    struct Entry {
        int poc;
        int64_t run;  // the run of counts, from one that started over
    };
    std::deque<Entry> window_;  // added, not taken
    std::deque<Entry> recent_;  // the last ones taken, newest last
    int64_t run_ = -1;
    int maxPoc_ = 0;
    int64_t added_ = 0;             // frames added
    int64_t runStart_ = 0;          // frames added before the newest run
    int64_t takenRun_ = -1;         // the run of the last frame taken
    int64_t takenBase_ = 0;         // frames before that run
    int64_t takenInRun_ = 0;        // frames of that run taken
    std::deque<int64_t> runBases_;  // frames before each run still in the window
};
