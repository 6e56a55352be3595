#pragma once
// 8-bit RGB drawing surfaces of a given size, 4 bytes a pixel (bytes per row
// = width × 4): without alpha (the fourth byte unused, 0xFF) or with
// premultiplied alpha. QImage's formats hold each pixel as one 32-bit word
// 0xAARRGGBB, so in memory on this little-endian machine the bytes run
// B, G, R, A, not A, R, G, B; index pixels through QImage, not bytes.
// A size that cannot be made prints "Context not created!" to standard error
// and answers a null image.

#include <QImage>

class VXBitmapContext {
public:
    // skip 1: no alpha; 0: premultiplied alpha.
    static QImage CreateARGBBitmapContextAlphaSkip(int width, int height, int skip);
    static QImage CreateARGBBitmapContext(int width, int height) { return CreateARGBBitmapContextAlphaSkip(width, height, 1); }
};
