// The informative overlays: only a zoom-blur radius has one, sized by its value.

#include "engine/VXParameter.h"
#include "ui/toolkit/VXInformativeView.h"
#include "ui/toolkit/VXZoomBlurInfoView.h"
#include "widgets/WidgetPixels.h"

#include <gtest/gtest.h>

using namespace vx::ui;
using vx::test::WidgetPixels;

// Checks which parameters get an overlay and how its size follows the value. A null parameter or a
// radius with another identifier gives no view. The zoom-blur radius gives one view that keeps
// following the parameter through later value changes. The second test checks the circle as a
// computed rectangle, then as painted pixels.
TEST(VXInformativeView, OnlyTheZoomBlurRadiusHasAnOverlaySizedByItsValue) {
    EXPECT_EQ(VXInformativeView::informativeViewForParameter(nullptr), nullptr);
    EXPECT_EQ(VXInformativeView::informativeViewForParameter(
                  VXParameter::parameterWithName("Radius", 0, 100, 0, "VXGaussianBlurEffect_Radius")),
              nullptr);
    auto radius = VXParameter::parameterWithName("Radius", -50, 150, 0, VXInformativeView::kZoomBlurRadiusIdentifier);
    auto view = VXInformativeView::informativeViewForParameter(radius);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->relativePosition(), QPointF(0.5, 0.5));
    // The size is the value's place in the range −50 to 150, not the value itself: 0 gives (0 +
    // 50) / 200 = 0.25.
    for (auto [value, s] : {std::pair{-50.f, 0.0}, {0.f, 0.25}, {100.f, 0.75}, {150.f, 1.0}}) {
        radius->setValue(value);
        EXPECT_DOUBLE_EQ(view->relativeSize().width(), s) << value;
        EXPECT_DOUBLE_EQ(view->relativeSize().height(), s) << value;
    }
}

TEST(VXInformativeView, AWideLayerGetsACircleOfItsHeightCentredOnWholePoints) {
    // The height 40 less one point at each end gives 38. Centring would put x at (101 − 38) / 2 =
    // 31.5, which drops to 31.
    EXPECT_EQ(VXZoomBlurInfoView::circleRect(QRectF(0, 0, 101, 40)), QRectF(31, 1, 38, 38));
    VXZoomBlurInfoView view;
    view.resize(101, 40);
    const QImage image = WidgetPixels::grab(&view);
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {50.5, 0.5 + 1}), Qt::black, 60));  // bottom of the circle
    EXPECT_TRUE(WidgetPixels::near(WidgetPixels::at(image, {31.5, 20}), Qt::black, 60));  // left side
    EXPECT_NE(WidgetPixels::at(image, {10, 20}), QColor(Qt::black));
}
