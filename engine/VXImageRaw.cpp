// The camera RAW road of VXImage: decoding through the RAW decoder and the
// camera record that describes the result to the rest of the engine.

#include "engine/ColorTemperature.h"
#include "engine/RawLoader.h"
#include "engine/VXImage.h"

#include "platform/DecoderProcess.h"
#include "platform/Log.h"

#include <libraw/libraw.h>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

using vx::Value;

namespace {

bool allZero(const float (*rows)[3], int count) {
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < 3; ++j)
            if (rows[i][j] != 0) return false;
    return true;
}

// The decoder's XYZ-to-camera matrix. This decoder version keeps a DNG's
// matrix only in its DNG colour records, so that is where it is read for them.
const float (*cameraXYZ(const libraw_data_t* raw))[3] {
    if (!allZero(raw->color.cam_xyz, 3)) return raw->color.cam_xyz;
    // The second DNG record is tried before the first. If neither holds a matrix, the all-zero
    // cam_xyz is returned, so the result is never null.
    for (int i = 1; i >= 0; --i)
        if (!allZero(raw->color.dng_color[i].colormatrix, 3)) return raw->color.dng_color[i].colormatrix;
    return raw->color.cam_xyz;
}

}  // namespace

// A path wins over data. NotOpened means no decoder handle came back for the input; Failed means
// it was opened but could not be finished. The handle releases the decoder's structure on every
// return.
VXImage::RawLoad VXImage::loadWithRawDecoderHere(const std::string* path, const std::uint8_t* data, std::size_t size,
                                                 vx::Size overridenSize, vx::Error* error) {
    RawLoader::Handle raw;
    if (path)
        raw.reset(RawLoader::loadDataFromPath(*path));
    else if (data && size)
        raw.reset(RawLoader::loadDataFromData(data, size));
    if (!raw) return RawLoad::NotOpened;
    if (!initWithLibrawData(raw.get(), overridenSize, error)) {
        VX_LOG_ERROR("Cannot load the camera RAW image%s%s", path ? " " : " from its data", path ? path->c_str() : "");
        return RawLoad::Failed;
    }
    return RawLoad::Loaded;
}

// Sends the work to a separate decoder process and takes over its reply. This image is changed
// only after the whole reply has passed its checks, so NotOpened and Failed leave its members as
// they were.
VXImage::RawLoad VXImage::loadWithRawDecoder(const std::string* path, const std::shared_ptr<const vx::Bytes>* data,
                                             vx::Size overridenSize, vx::Error* error) {
    auto fail = [&](vx::Error e) {
        if (error) *error = std::move(e);
        return RawLoad::Failed;
    };
    vx::Dictionary request;
    request.set("op", Value("raw"));
    request.set("width", Value(overridenSize.width));
    request.set("height", Value(overridenSize.height));
    // The four values known so far, in the order in which the reply hands them back.
    request.set("exif", Value(vx::Array{Value(double(exifData_.iso_speed)), Value(double(exifData_.shutter)),
                                        Value(double(exifData_.FNumber)), Value(double(exifData_.focal_len))}));
    int fd = -1;
    if (path) {
        request.set("path", vx::DecoderChannel::pathValue(*path));
    } else if (data && *data && !(*data)->empty()) {
        auto memory = vx::DecoderChannel::createSharedMemory((*data)->size());
        if (!memory) return fail(vx::DecoderProcess::errorFor(vx::kErrorTooLarge));
        std::memcpy(memory->address, (*data)->data(), (*data)->size());
        ::munmap(memory->address, memory->length);
        // Only the local mapping is gone; the memory itself lives on behind fd, which must now be
        // closed on each way out.
        fd = memory->fd;
        request.set("length", Value(static_cast<long long>((*data)->size())));
        if (!vx::DecoderChannel::seal(fd)) {
            ::close(fd);
            return fail(vx::DecoderProcess::errorFor(vx::kErrorCorruptData));
        }
    } else {
        return RawLoad::NotOpened;
    }
    auto process = vx::DecoderProcess::start();
    if (!process) {
        if (fd >= 0) ::close(fd);
        return fail(process.error());
    }
    auto reply = (*process)->request(request, fd);
    // The local descriptor is done with once the request has returned, whether it worked or not;
    // reply->fd is a separate one.
    if (fd >= 0) ::close(fd);
    if (!reply) return fail(reply.error());
    // Closes the reply's descriptor on each return below, success included. The pixel mapping made
    // from it stays valid, as a mapping outlives its descriptor.
    struct FdGuard {
        int fd;
        ~FdGuard() {
            if (fd >= 0) ::close(fd);
        }
    } guard{reply->fd};
    const vx::Dictionary& d = reply->body;
    // Only an explicit false counts as not opened; a reply without the key goes on to the checks
    // below.
    if (const Value* opened = d.find("opened"); opened && !opened->toBool()) return RawLoad::NotOpened;
    // A failure the user has words for (a file whose picture data are cut short).
    if (const Value* reason = d.find("reason"); reason && reason->string()) {
        const Value* code = d.find("code");
        return fail(vx::Error(vx::kVXErrorDomain, code && code->isNumber() ? code->toInt64() : vx::kErrorCorruptData,
                              *reason->string()));
    }

    auto malformed = [&] {
        VX_LOG_ERROR("The image decoder described the camera RAW image inconsistently");
        return fail(vx::DecoderProcess::errorFor(vx::kErrorCorruptData));
    };
    const Value* w = d.find("width");
    const Value* h = d.find("height");
    const Value* cam = d.find("camData");
    const Value* exif = d.find("exif");
    const Value* mode = d.find("mode");
    if (!w || !h || !cam || !cam->data() || cam->data()->size() != sizeof(CamData) || !exif || !exif->array() ||
        exif->array()->size() != 4 || !mode || reply->fd < 0)
        return malformed();
    const std::int64_t width = w->toInt64(), height = h->toInt64();
    if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > vx::kMaxDecodedPixels)
        return malformed();
    // Four floats a pixel: 6000 × 4000 gives 384000000 bytes.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 16;
    auto mapped = vx::DecoderChannel::mapReceived(reply->fd, bytes, true);
    if (!mapped) {
        VX_LOG_ERROR("%s", mapped.error().localizedDescription().c_str());
        return fail(vx::DecoderProcess::errorFor(vx::kErrorTooLarge));
    }

    // No failure return follows from here on, so the members change together. They are the same
    // ones initWithLibrawData sets when decoding in this process.
    originalBitsPerComponent_ = 16;
    exportDepth_ = 16;
    const vx::Array& e = *exif->array();
    exifData_.iso_speed = float(e[0].toDouble());
    exifData_.shutter = float(e[1].toDouble());
    exifData_.FNumber = float(e[2].toDouble());
    exifData_.focal_len = float(e[3].toDouble());
    std::memcpy(&camData_, cam->data()->data(), sizeof(CamData));
    colorSpace_ = vx::ColorSpace::workingSpace();
    originalColorSpace_.reset();
    originalAlphaInfo_ = 0;
    colorSpaceType_ = VXExportColorSpace::Working;
    type_.reset();
    // The received mapping becomes the pixel buffer without a copy; the deleter is given its
    // length in bytes.
    data_ = Pixels(static_cast<float*>(*mapped), FreePixels{bytes});
    setSize(std::uint64_t(width), std::uint64_t(height));
    // The reply says which mode its pixels are in, so no conversion is made here.
    mode_ = std::int32_t(mode->toInt64());
    return RawLoad::Loaded;
}

// Order matters: settings and crop box go in before extractData decodes, the final geometry is
// read after it, and the decoder is recycled once all of it is copied. On failure, camData_ and
// the pixels keep their old values.
bool VXImage::initWithLibrawData(void* librawData, vx::Size overridenSize, vx::Error* error) {
    auto* raw = static_cast<libraw_data_t*>(librawData);
    originalBitsPerComponent_ = 16;
    exportDepth_ = 16;
    RawLoader::applyDecoderSettings(raw);

    // Values already known are kept; the decoder's fill only those that are 0.
    if (exifData_.shutter == 0) exifData_.shutter = raw->other.shutter;
    if (exifData_.FNumber == 0) exifData_.FNumber = raw->other.aperture;
    if (exifData_.iso_speed == 0) exifData_.iso_speed = raw->other.iso_speed;
    if (exifData_.focal_len == 0) exifData_.focal_len = raw->other.focal_len;

    // Made from zeroed memory: records compare byte for byte, padding included.
    CamData cam;
    std::memset(&cam, 0, sizeof cam);
    if (!RawLoader::invertCameraMatrix(raw->color.rgb_cam, cam.cam_rgb))
        VX_LOG_WARNING("The camera's colour matrix has no inverse; its white balance uses the identity");

    // Tested before extractData, so a file without a usable saturation level is refused before its
    // pixels are decoded.
    const std::optional<std::int32_t> rgbMax = RawLoader::rgbMaxForMaximum(raw->color.maximum);
    if (!rgbMax) {
        VX_LOG_ERROR("Camera RAW decoding failed: the file gives a saturation level of 0");
        return false;
    }
    cam.rgbMax = *rgbMax;
    cam.colors = raw->idata.colors;

    const float (*xyz)[3] = cameraXYZ(raw);
    // The decoder's matrix may have a fourth row; the record keeps the first three, the same rows
    // allZero tested.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cam.cam_xyz[i][j] = xyz[i][j];
    RawLoader::prophotoFromCamera(raw->color.rgb_cam, cam.rgb_cam);

    for (int c = 0; c < 4; ++c) cam.pre_mul[c] = raw->color.pre_mul[c];
    const std::array<double, 3> white = RawLoader::asShotWhite(raw->color.rgb_cam, raw->color.pre_mul, raw->color.cam_mul);
    double temperature = 0, green = 0;
    RGB_to_Temperature(white[0], white[1], white[2], &temperature, &green);
    cam.default_temperature = float(temperature);
    cam.default_green = float(green);

    // 0 × 0 asks for no crop. A single nonzero side is enough to demand a box, and a size that
    // cropBox rejects fails the load.
    if (overridenSize.width != 0 || overridenSize.height != 0) {
        const auto box = RawLoader::cropBox(overridenSize, raw->sizes.width, raw->sizes.height);
        if (!box) {
            VX_LOG_ERROR("Camera RAW decoding failed: the size %g x %g does not fit the decoder's %u x %u",
                         overridenSize.width, overridenSize.height, unsigned(raw->sizes.width),
                         unsigned(raw->sizes.height));
            return false;
        }
        // Must be set before extractData, as the decoder reads its crop box while processing.
        for (int i = 0; i < 4; ++i) raw->params.cropbox[i] = (*box)[std::size_t(i)];
    }

    std::size_t width = 0, height = 0;
    Pixels pixels;
    if (!RawLoader::extractData(raw, &width, &height, &pixels, error)) return false;

    cam.filters = raw->idata.filters;
    std::memcpy(cam.cdesc, raw->idata.cdesc, sizeof cam.cdesc);
    cam.raw_height = raw->sizes.raw_height;
    cam.raw_width = raw->sizes.raw_width;
    cam.height = raw->sizes.height;
    cam.width = raw->sizes.width;
    cam.top_margin = raw->sizes.top_margin;
    cam.left_margin = raw->sizes.left_margin;
    cam.iheight = raw->sizes.iheight;
    cam.iwidth = raw->sizes.iwidth;
    cam.raw_pitch = raw->sizes.raw_pitch;
    cam.flip = raw->sizes.flip;
    // The raw buffer belongs to the decoder and goes with libraw_recycle below, so no pointer to
    // it is kept.
    cam.raw_image = 0;
    RawLoader::fillCFAPattern(cam.filters, cam.cdesc, cam.flip, cam.CFAPattern);
    // Everything needed from raw has been copied by now, and its fields must not be read after
    // this. The structure itself is still owned by the caller's handle.
    libraw_recycle(raw);

    camData_ = cam;
    colorSpace_ = vx::ColorSpace::workingSpace();
    originalColorSpace_.reset();
    originalAlphaInfo_ = 0;
    colorSpaceType_ = VXExportColorSpace::Working;
    type_.reset();
    data_ = std::move(pixels);
    setSize(width, height);
    // The pixels come in as mode 0; data_ and the size have to be in place before the conversion
    // works on them.
    mode_ = 0;
    convertToPreviewMode();
    return true;
}
