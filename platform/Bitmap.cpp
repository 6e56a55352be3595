/*
 * Returns bitmap pixels to malloc, or unmaps them when mappedLength is nonzero.
 */
#include "platform/Bitmap.h"

#include <sys/mman.h>

namespace vx {

void BitmapFree::operator()(void* p) const {
    if (!p) return;
    if (mappedLength)
        ::munmap(p, mappedLength);
    else
        std::free(p);
}

}  // namespace vx
