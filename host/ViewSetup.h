// ryplay's fisheye view (--fisheye) and test shape (--shape): the texts the
// options take, and the calls that set them on a playing stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "RYDisplay.h"

// The RySetFishEyeMode value of "LAYOUT[:MOUNT]": LAYOUT single, panorama,
// dual or quad, MOUNT ceiling (the default), wall or table. Snapshots then
// show the dewarped picture. Nothing for another text.
std::optional<intptr_t> FisheyeModeValue(const std::string &text);

// True for the shapes --shape knows: "rect" (a green frame around the
// middle of the picture) and "label" (a yellow text at its top left).
bool IsTestShape(const std::string &text);

// RySetFishEyeMode with the mode's value, then RyPaintShape with the test
// shape for a width x height picture; empty texts are skipped.
void ApplyView(CodecContext *context, const std::string &fisheye, const std::string &shape,
               int width, int height);
