/*
 * Converts pixels between two RGB profiles that consist of a matrix and tone curves, with Little
 * CMS reading the profiles. create folds both matrices into one and tabulates the source curves
 * and the reversed target curves, or returns null when a profile does not fit this form. apply
 * then takes each pixel through decode, the matrix and encode. The source profile stays open with
 * the transform because its curves are still used; the reversed curves are separate objects, so
 * the target profile can close.
 */
#include "platform/MatrixShaperTransform.h"

#include <lcms2.h>

#include <cmath>

namespace vx {

namespace {

using Matrix = std::array<double, 9>;

std::shared_ptr<void> openProfile(const ColorSpace& space) {
    cmsHPROFILE h = cmsOpenProfileFromMem(space.iccProfile().data(), cmsUInt32Number(space.iccProfile().size()));
    if (!h) return nullptr;
    return std::shared_ptr<void>(h, [](void* p) { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); });
}

bool isRGBMatrixShaper(cmsHPROFILE h) {
    // Profiles with lookup tables are refused, as a matrix and three curves would not reproduce
    // them.
    return cmsGetColorSpace(h) == cmsSigRgbData && cmsGetPCS(h) == cmsSigXYZData && cmsIsMatrixShaper(h) &&
           !cmsIsCLUT(h, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) && !cmsIsCLUT(h, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT);
}

// Columns: the red, green and blue colorants in XYZ.
bool colorants(cmsHPROFILE h, Matrix& m) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, tags[c]));
        if (!xyz) return false;
        m[0 * 3 + c] = xyz->X;
        m[1 * 3 + c] = xyz->Y;
        m[2 * 3 + c] = xyz->Z;
    }
    return true;
}

bool invert(const Matrix& m, Matrix& r) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // Written as a negated test so that a NaN determinant is refused along with a near-zero one.
    if (!(std::fabs(det) > 1e-12)) return false;
    r = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
         (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
         (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
    return true;
}

const cmsToneCurve* trc(cmsHPROFILE h, int channel) {
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    return static_cast<const cmsToneCurve*>(cmsReadTag(h, tags[channel]));
}

std::vector<float> tabulate(const cmsToneCurve* curve) {
    // One entry more than there are steps, because lookUp reads table[i + 1] up to the end of the
    // range.
    std::vector<float> table(MatrixShaperTransform::kSteps + 1);
    for (std::size_t i = 0; i <= MatrixShaperTransform::kSteps; ++i)
        table[i] = cmsEvalToneCurveFloat(curve, float(double(i) / double(MatrixShaperTransform::kSteps)));
    return table;
}

// Below this encode evaluates the curve itself: an encoding curve can be so steep near black that
// straight lines between table entries would be too coarse.
constexpr float kExactBelow = 1.0f / 64.0f;

inline float lookUp(const std::vector<float>& table, float x) {
    const float scaled = x * float(MatrixShaperTransform::kSteps);
    std::size_t i = std::size_t(scaled);
    // At x = 1 the index would be kSteps; lowered by one it gives t = 1 and so exactly the last
    // entry. x must lie in 0..1.
    if (i >= MatrixShaperTransform::kSteps) i = MatrixShaperTransform::kSteps - 1;
    const float t = scaled - float(i);
    return table[i] + t * (table[i + 1] - table[i]);
}

}  // namespace

std::shared_ptr<const MatrixShaperTransform> MatrixShaperTransform::create(const ColorSpace& from,
                                                                           const ColorSpace& to) {
    auto source = openProfile(from), target = openProfile(to);
    if (!source || !target) return nullptr;
    auto* hs = static_cast<cmsHPROFILE>(source.get());
    auto* ht = static_cast<cmsHPROFILE>(target.get());
    if (!isRGBMatrixShaper(hs) || !isRGBMatrixShaper(ht)) return nullptr;
    Matrix in{}, out{}, outInverse{};
    if (!colorants(hs, in) || !colorants(ht, out) || !invert(out, outInverse)) return nullptr;

    std::shared_ptr<MatrixShaperTransform> t(new MatrixShaperTransform);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += outInverse[r * 3 + k] * in[k * 3 + c];
            // Source colorants lead from linear source RGB to XYZ, the inverse from XYZ to linear
            // target RGB. With equal colorants the product is the identity, up to rounding.
            t->matrix_[r * 3 + c] = float(sum);
        }
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* decode = trc(hs, c);
        const cmsToneCurve* encode = trc(ht, c);
        if (!decode || !encode) return nullptr;
        // A profile's curve leads from encoded to linear values; encoding needs the opposite
        // direction.
        cmsToneCurve* inverse = cmsReverseToneCurve(encode);
        if (!inverse) return nullptr;
        t->decodeTable_[c] = tabulate(decode);
        t->encodeTable_[c] = tabulate(inverse);
        t->encodeCurves_[c] = std::shared_ptr<void>(inverse, [](void* p) { cmsFreeToneCurve(static_cast<cmsToneCurve*>(p)); });
        // This curve belongs to the open profile and must not be freed here; profile_ keeps it
        // valid.
        t->decodeCurves_[c] = const_cast<cmsToneCurve*>(decode);
    }
    t->profile_ = std::move(source);
    return t;
}

MatrixShaperTransform::~MatrixShaperTransform() = default;

float MatrixShaperTransform::decode(int channel, float v) const {
    if (v >= 0.0f && v <= 1.0f) return lookUp(decodeTable_[channel], v);
    // NaN fails the range test above and is passed on; encode later turns it into 0.
    if (std::isnan(v)) return v;
    return cmsEvalToneCurveFloat(static_cast<const cmsToneCurve*>(decodeCurves_[channel]), v);
}

float MatrixShaperTransform::encode(int channel, float x) const {
    // The target's curve rises: what lies outside 0..1 is clamped to its ends afterwards anyway.
    if (!(x > 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    const float y = x < kExactBelow ? cmsEvalToneCurveFloat(static_cast<const cmsToneCurve*>(encodeCurves_[channel].get()), x)
                                    : lookUp(encodeTable_[channel], x);
    // A curve's result can fall outside 0..1 or be NaN; the order of the comparisons sends NaN to
    // 0.
    return y > 0.0f ? (y < 1.0f ? y : 1.0f) : 0.0f;
}

// Pixels are four floats with the colour in elements 1 to 3; input element 0 is ignored and output
// element 0 set to 0. Each pixel is read in full before it is written, so in and out may be the
// same buffer.
void MatrixShaperTransform::apply(const float* in, float* out, std::size_t pixels) const {
    const auto& m = matrix_;
    for (std::size_t p = 0; p < pixels; ++p, in += 4, out += 4) {
        const float r = decode(0, in[1]), g = decode(1, in[2]), b = decode(2, in[3]);
        const float x = m[0] * r + m[1] * g + m[2] * b;
        const float y = m[3] * r + m[4] * g + m[5] * b;
        const float z = m[6] * r + m[7] * g + m[8] * b;
        out[0] = 0.0f;
        out[1] = encode(0, x);
        out[2] = encode(1, y);
        out[3] = encode(2, z);
    }
}

}  // namespace vx
