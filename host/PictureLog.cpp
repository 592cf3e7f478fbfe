/*
 * Writes a line for each drawn picture, pairing the position last passed to Shown with a hash of
 * the pixels passed to Drawn. Shown must therefore come before Drawn for a picture to be logged
 * under its own position. BothWatchers passes the same calls on to two watchers, either of which
 * may be null.
 */
#include "PictureLog.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "VEDAVizozuDefs.h"

std::unique_ptr<PictureLog> PictureLog::Create(const std::string &path, std::string &error) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<PictureLog>(new PictureLog(file));
}

PictureLog::~PictureLog() { std::fclose(file_); }

void PictureLog::Shown(uint32_t position) {
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = position;
}

void PictureLog::Drawn(const void *value) {
    const auto &picture = *static_cast<const RyDrawPicture *>(value);
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0)
        return;
    // Hashed before the lock is taken, so a call to Shown never waits for the pixel loop.
    const uint64_t hash = HashPixels(picture.pixels, picture.width, picture.height, picture.stride);
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(file_, "%" PRIu32 " %016" PRIx64 "\n", position_, hash);
    // Flushed per line, so the lines so far survive if the process dies.
    std::fflush(file_);
}

uint64_t PictureLog::HashPixels(const uint8_t *pixels, int width, int height, int stride) {
    uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < height; ++y) {
        // Rows are stride bytes apart, which may exceed width * 4; the product is taken in
        // ptrdiff_t to avoid int overflow.
        const uint8_t *row = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {  // B, G, R; the fourth byte is padding
                hash ^= row[x * 4 + c];
                hash *= 1099511628211ull;
            }
        }
    }
    return hash;
}

void BothWatchers::Shown(uint32_t position) {
    if (first_)
        first_->Shown(position);
    if (second_)
        second_->Shown(position);
}

bool BothWatchers::WantsPixels() const {
    return (first_ && first_->WantsPixels()) || (second_ && second_->WantsPixels());
}

void BothWatchers::Drawn(const void *picture) {
    // Asked per watcher, because the combined WantsPixels is true when just one wants them.
    if (first_ && first_->WantsPixels())
        first_->Drawn(picture);
    if (second_ && second_->WantsPixels())
        second_->Drawn(picture);
}
