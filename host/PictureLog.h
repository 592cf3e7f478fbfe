// --picture-log: one line per picture shown, "POSITION HASH", the picture's
// timestamp (FrameHeader.wordA) and a hash of its drawn pixels, so that two
// runs can be compared picture by picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "LiveSession.h"

class PictureLog : public PictureWatcher {
public:
    // Null when the file cannot be created (a reason in error).
    static std::unique_ptr<PictureLog> Create(const std::string &path, std::string &error);
    ~PictureLog() override;
    PictureLog(const PictureLog &) = delete;
    PictureLog &operator=(const PictureLog &) = delete;

    void Shown(uint32_t position) override;
    bool WantsPixels() const override { return true; }
    void Drawn(const void *picture) override;

    // FNV-1a over the blue, green and red samples of every pixel, row by row.
    static uint64_t HashPixels(const uint8_t *pixels, int width, int height, int stride);

private:
    explicit PictureLog(std::FILE *file) : file_(file) {}
    std::mutex mutex_;
    std::FILE *file_;
    uint32_t position_ = 0;
};

// Tells two watchers of the same pictures.
class BothWatchers : public PictureWatcher {
public:
    BothWatchers(PictureWatcher *first, PictureWatcher *second) : first_(first), second_(second) {}
    void Shown(uint32_t position) override;
    bool WantsPixels() const override;
    void Drawn(const void *picture) override;

private:
    PictureWatcher *first_;
    PictureWatcher *second_;
};
