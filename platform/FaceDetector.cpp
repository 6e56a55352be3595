#include "platform/FaceDetector.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <mutex>

namespace vx {
namespace {

// The library's histogram-of-gradients detector finds faces from about 80
// pixels across; thumbnails this small are enlarged once so that a face
// filling a fifth of one still counts.
constexpr std::size_t kUpsampleBelow = 800;
// The detector's scanning window is 80 pixels square: an image that stays
// smaller even enlarged holds no face it could find, and needs no detector.
constexpr std::size_t kWindow = 80;

class FrontalFaceDetector final : public FaceDetector {
public:
    std::vector<Rect> detectFaces(const float* rgba, std::size_t width, std::size_t height) override {
        if (!rgba || width == 0 || height == 0) return {};
        const bool upsample = std::max(width, height) < kUpsampleBelow;
        if (std::min(width, height) * (upsample ? 2 : 1) < kWindow) return {};
        dlib::array2d<unsigned char> grey(static_cast<long>(height), static_cast<long>(width));
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                const float* p = rgba + 4 * (y * width + x);
                const float luma = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
                grey[long(y)][long(x)] = static_cast<unsigned char>(std::clamp(luma, 0.f, 1.f) * 255.f + 0.5f);
            }
        }
        if (upsample) dlib::pyramid_up(grey);
        const double scale = upsample ? 0.5 : 1.0;

        std::vector<dlib::rectangle> found;
        {
            // One detector object, made on first need (it takes a while):
            // its scanning keeps scratch state.
            std::lock_guard lock(mutex_);
            if (!detector_) detector_ = std::make_unique<dlib::frontal_face_detector>(dlib::get_frontal_face_detector());
            found = (*detector_)(grey);
        }
        std::vector<Rect> faces;
        for (const auto& r : found) {
            const double left = double(r.left()) * scale;
            const double top = double(r.top()) * scale;
            const double w = double(r.width()) * scale;
            const double h = double(r.height()) * scale;
            // Rows run top-down here; the engine's origin is bottom-left.
            faces.emplace_back(left, double(height) - top - h, w, h);
        }
        return faces;
    }

private:
    std::mutex mutex_;
    std::unique_ptr<dlib::frontal_face_detector> detector_;
};

}  // namespace

std::shared_ptr<FaceDetector> FaceDetector::defaultDetector() {
    static const auto detector = std::make_shared<FrontalFaceDetector>();
    return detector;
}

}  // namespace vx
