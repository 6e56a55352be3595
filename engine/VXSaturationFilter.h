#pragma once
// Turns an image into grey by luma.

#include <memory>

class VXImage;

class VXSaturationFilter {
public:
    // Every lane of each output pixel (alpha too) becomes the input's
    // 0.299 R + 0.587 G + 0.114 B. The output must be at least the input's size.
    static void grayscaleImage(const VXImage& input, VXImage& output);
};
