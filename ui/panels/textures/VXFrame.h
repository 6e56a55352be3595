#pragma once
// A decorative border for the photo: a category, a name and two indexes that
// name its images among the artwork ("frame_%i_g%i" and its preview
// "frame_preview_%i_g%i" of frm_idx and gal_idx). under, simple_frame and scale
// are rendering fields: kept, copied, compared and stored, read by nothing yet.
// The empty frame (both names empty) is the no-frame entry.
//
// A custom-cell parameter stores a frame as its archive dictionary
// (toValue/fromValue).

#include "platform/Value.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::ui {

class VXFrame {
public:
    VXFrame() = default;
    VXFrame(std::string catName, std::string name, std::int32_t galIdx, std::int32_t frmIdx, std::int32_t under,
            std::int32_t simpleFrame, float scale);
    static VXFrame emptyFrame() { return VXFrame(); }

    const std::string& cat_name() const { return cat_name_; }
    void setCat_name(std::string v) { cat_name_ = std::move(v); }
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    std::int32_t gal_idx() const { return gal_idx_; }
    void setGal_idx(std::int32_t v) { gal_idx_ = v; }
    std::int32_t frm_idx() const { return frm_idx_; }
    void setFrm_idx(std::int32_t v) { frm_idx_ = v; }
    std::int32_t under() const { return under_; }
    void setUnder(std::int32_t v) { under_ = v; }
    std::int32_t simple_frame() const { return simple_frame_; }
    void setSimple_frame(std::int32_t v) { simple_frame_ = v; }
    float scale() const { return scale_; }
    void setScale(float v) { scale_ = v; }

    bool isEmpty() const { return cat_name_.empty() && name_.empty(); }
    // Nothing for the empty frame.
    std::optional<std::string> previewImageName() const;
    // "frame_1" for the empty frame.
    std::string frameImageName() const;
    // The no-frame tile for the empty frame, else the named preview (null when missing).
    QImage previewImage() const;
    // previewImage with the accent outline: a 2-point line inset by 1 point.
    QImage selectedPreviewImage() const;
    // 68 × 69 points: a dark tile with "No" and "Frame" on two centred lines.
    static QImage noFrameImage();
    static QColor selectionColor();

    // All seven fields equal (the scale exactly).
    bool operator==(const VXFrame& other) const;
    bool operator!=(const VXFrame& other) const { return !(*this == other); }
    // The stable string hash of the name.
    std::uint64_t hash() const;

    // "_cat_name", "_name", "_gal_idx", "_frm_idx", "_under", "_simple_frame", "_scale".
    vx::Value toValue() const;
    // Every field from its key; missing or mistyped keys keep the defaults.
    static VXFrame fromValue(const vx::Value& value);

    // The built-in list: eleven "Grunge" frames of gallery 4, then the empty frame.
    static std::vector<VXFrame> builtInFrames();

private:
    std::string cat_name_;
    std::string name_;
    std::int32_t gal_idx_ = 0;
    std::int32_t frm_idx_ = 0;
    std::int32_t under_ = 0;
    std::int32_t simple_frame_ = 0;
    float scale_ = 0;
};

}  // namespace vx::ui
