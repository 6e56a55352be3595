// The crop bar's rules on its model: report codes, angle reading and
// writing, typed sizes, ratio and guides choices.
#include "engine/VXCropDescription.h"
#include "ui/canvas/crop/VXCropBarModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vx::ui::VXCropBarModel;
using vx::ui::VXCropRatioItem;

namespace {

constexpr double kPi = 3.141592653589793;

// The model and the test share one description object, so a test can call the model and read the
// result straight from `description`. Each test starts from an unrotated 6000 x 4000 crop covering
// the whole image.
class CropBarModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        description = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({6000, 4000}));
        // Codes are kept as plain numbers so that a whole sequence compares in one line. An edit
        // such as a typed size is bracketed as 1, 0, 2: begin, change, end.
        model.setCallback([this](VXCropBarModel::Code code) { codes.push_back(int(code)); });
        // The two minimums differ so that a mix-up of width and height would show: a typed width
        // of 20 must become 100, a typed height of 10 must become 80.
        model.setMinimumCropSizeCallback([] { return vx::Size{100, 80}; });
        model.setCropDescription(description);
    }
    // Hands over the codes gathered so far and leaves the list empty, so each check sees only what
    // was reported since the last one.
    std::vector<int> takeCodes() { return std::exchange(codes, {}); }
    const VXCropRatioItem& ratioItem(const QString& title) {
        for (const auto& item : model.ratioModel().items())
            if (item->title() == title) return *item;
        // Throwing fails the test on a mistyped title; there is no item a reference could be
        // returned to.
        throw std::runtime_error("no item");
    }

    VXCropBarModel model;
    std::shared_ptr<VXCropDescription> description;
    std::vector<int> codes;
};

TEST_F(CropBarModelTest, FieldsShowTheRoundedSizeAndNothingWithoutADescription) {
    EXPECT_EQ(model.widthText(), "6000");
    EXPECT_EQ(model.heightText(), "4000");
    // Writing to the description directly does not update the model's fields; they change only
    // once the values are read again.
    description->setCropRect({0, 0, 100.5, -2.5});
    model.readCropDescriptionValues();
    EXPECT_EQ(model.widthText(), "101");  // halves away from zero
    EXPECT_EQ(model.heightText(), "-3");

    VXCropBarModel bare;
    bare.readCropDescriptionValues();
    EXPECT_EQ(bare.widthText(), "0");
    EXPECT_EQ(bare.heightText(), "0");
    EXPECT_EQ(bare.angle(), 0);
}

TEST_F(CropBarModelTest, TheSameDescriptionAgainDoesNothing) {
    description->setCropRect({0, 0, 10, 10});
    // The model compares the object, not its values: the same pointer is skipped although its
    // rectangle changed, while a copy with equal values is read.
    model.setCropDescription(description);
    EXPECT_EQ(model.widthText(), "6000") << "not reread";
    model.setCropDescription(description->copy());
    EXPECT_EQ(model.widthText(), "10");
}

TEST_F(CropBarModelTest, AngleReadsInDegreesWrappedThenHeldInTheSliderRange) {
    struct Case {
        double radians;
        double wrapped;
        double shown;
    };
    // Wrapping comes before holding, and the order decides the sign: -200 degrees wraps to 160 and
    // shows 45, where holding it first would give -45. 3 pi is 540 degrees, which wraps to +180,
    // not -180.
    const Case cases[] = {{3 * kPi, 180, 45}, {-200.0 / 180 * kPi, 160, 45}, {10.0 / 180 * kPi, 10, 10},
                          {-30.0 / 180 * kPi, -30, -30}, {-60.0 / 180 * kPi, -60, -45}};
    // A rotation from outside that is far beyond one turn still reads at once.
    EXPECT_LE(std::abs(VXCropBarModel::degreesForRotation(1e300)), 180);
    EXPECT_EQ(VXCropBarModel::degreesForRotation(std::nan("")), 0);
    for (const Case& c : cases) {
        EXPECT_NEAR(VXCropBarModel::degreesForRotation(c.radians), c.wrapped, 1e-9) << c.radians;
        // A fresh copy for each case, because the model would not reread the object it already
        // has.
        auto d = description->copy();
        d->setRotation(c.radians);
        model.setCropDescription(d);
        EXPECT_NEAR(model.angle(), c.shown, 1e-9) << c.radians;
    }
}

TEST_F(CropBarModelTest, AngleDragReportsBeginStepsAndEndButPressAlone) {
    model.changeCropAngle(0, VXSliderGestureState::Pressed);  // pressed: nothing
    EXPECT_TRUE(takeCodes().empty());
    model.changeCropAngle(1, VXSliderGestureState::ChangeBegins);
    model.changeCropAngle(2, VXSliderGestureState::ChangeContinues);
    model.changeCropAngle(2.25, VXSliderGestureState::ChangeContinues);
    model.changeCropAngle(2.25, VXSliderGestureState::Ended);
    model.changeCropAngle(2.25, VXSliderGestureState::Idle);
    // Pressed adds no code, ChangeBegins gives the 1 and each ChangeContinues a 0.
    EXPECT_EQ(takeCodes(), (std::vector<int>{1, 0, 0, 2, 0}));
    EXPECT_DOUBLE_EQ(description->rotation(), 2.25 / 180 * kPi);
}

TEST_F(CropBarModelTest, AngleWithoutCallbackIsNotWrittenAndOutOfRangeIsHeld) {
    model.changeCropAngle(60, VXSliderGestureState::ChangeContinues);
    EXPECT_DOUBLE_EQ(description->rotation(), 45.0 / 180 * kPi) << "held at the slider's end";
    // A dragged angle is held without being wrapped first: -1e9 degrees would wrap to 80 and end
    // at +45.
    model.changeCropAngle(-1e9, VXSliderGestureState::ChangeContinues);
    EXPECT_DOUBLE_EQ(description->rotation(), -45.0 / 180 * kPi);
    model.changeCropAngle(std::nan(""), VXSliderGestureState::ChangeContinues);
    EXPECT_DOUBLE_EQ(description->rotation(), -45.0 / 180 * kPi) << "NaN refused";

    // 5 degrees is within the range, so the unchanged -45 can only come from the missing callback.
    model.setCallback(nullptr);
    model.changeCropAngle(5, VXSliderGestureState::ChangeContinues);
    EXPECT_DOUBLE_EQ(description->rotation(), -45.0 / 180 * kPi);
}

TEST_F(CropBarModelTest, TypedSizesAreHeldBetweenTheMinimumAndTheImage) {
    struct Case {
        // The centre of the full image is x = 3000, so a width of 250 starts at 3000 - 125 = 2875
        // and the minimum of 100 at 2950. The height is never touched.
        const char* width;
        vx::Rect expected;
    };
    // The rectangle grows about its centre and is pushed into the image.
    const Case cases[] = {
        {"3000", {1500, 0, 3000, 4000}},
        {"20", {2950, 0, 100, 4000}},      // below the minimum: exactly the minimum
        {"9000", {0, 0, 6000, 4000}},      // past the image: the image
        {"1e300", {0, 0, 6000, 4000}},     // held before the arithmetic
        {"-5", {2950, 0, 100, 4000}},
        {"abc", {2950, 0, 100, 4000}},     // no number reads as 0
        {"", {2950, 0, 100, 4000}},
        {"250px", {2875, 0, 250, 4000}},   // the leading number
    };
    for (const Case& c : cases) {
        // A new description for each case, so that every width starts from the full image and not
        // from the previous result.
        auto d = std::make_shared<VXCropDescription>(VXCropDescription::descriptionForImageSize({6000, 4000}));
        model.setCropDescription(d);
        takeCodes();
        model.widthChange(c.width);
        const vx::Rect r = d->cropRect();
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-6) << c.width;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-6) << c.width;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-6) << c.width;
        // The field shows the size that was kept, not the text typed: "20" becomes "100".
        EXPECT_EQ(model.widthText(), VXCropBarModel::sizeText(c.expected.width())) << c.width;
        // The three codes come even when the rectangle ends as it was, as with "9000".
        EXPECT_EQ(takeCodes(), (std::vector<int>{1, 0, 2})) << c.width;
    }
    model.heightChange("10");
    EXPECT_NEAR(model.cropDescription()->cropRect().height(), 80, 1e-6);
}

TEST_F(CropBarModelTest, NonFiniteTypedSizesChangeNothing) {
    // "1e999" is too large for a double and counts as infinite, so it is refused, while the finite
    // "1e300" above is held to the image's width.
    for (const char* text : {"inf", "-inf", "nan", "NaN", "infinity", "1e999"}) {
        model.widthChange(text);
        EXPECT_EQ(description->cropRect(), vx::Rect(0, 0, 6000, 4000)) << text;
        EXPECT_TRUE(takeCodes().empty()) << text;
        EXPECT_EQ(model.widthText(), "6000") << text;
    }
}

TEST_F(CropBarModelTest, TypedSizeOnARotatedCropStaysInsideTheImage) {
    description->setRotation(20.0 / 180 * kPi);
    description->setCropRect({1000, 1000, 2000, 1000});
    model.readCropDescriptionValues();
    model.widthChange("100000");
    const vx::Rect r = description->cropRect();
    ASSERT_TRUE(std::isfinite(r.width()) && std::isfinite(r.height()));
    EXPECT_TRUE(description->cropRectFitsSize({6000, 4000}));
    // Nothing inside the image can be longer than its diagonal, about 7211, whatever the rotation.
    EXPECT_LT(r.width(), std::hypot(6000.0, 4000.0));
    EXPECT_GE(r.width(), 2000);
}

TEST_F(CropBarModelTest, TypedWidthMakesTheRatioFree) {
    description->setAspectRatio({3, 2});
    model.readCropDescriptionValues();
    EXPECT_EQ(model.ratioTitle(), "3 : 2");
    // A typed width changes one side alone, so 3 : 2 could no longer hold; both the stored ratio
    // and the title go to free.
    model.widthChange("1200");
    EXPECT_EQ(description->aspectRatio(), VXAspectRatioFreeform);
    EXPECT_EQ(model.ratioTitle(), "Free");
}

TEST_F(CropBarModelTest, RatioChoiceResetsTheRectangleExceptForFree) {
    description->setCropRect({10, 20, 300, 200});
    model.ratioChosen(ratioItem("Free"));
    EXPECT_EQ(description->cropRect(), vx::Rect(10, 20, 300, 200));
    EXPECT_EQ(takeCodes(), (std::vector<int>{1, 0, 2}));
    for (const char* title : {"Original", "16 : 9", "1 : 1"}) {
        // Set again on each pass, otherwise the reset by the previous title would hide a missing
        // one.
        description->setCropRect({10, 20, 300, 200});
        model.ratioChosen(ratioItem(title));
        // The model stores the ratio but does not fit the rectangle to it: even "1 : 1" leaves the
        // full 6000 x 4000.
        EXPECT_EQ(description->cropRect(), vx::Rect(0, 0, 6000, 4000)) << title;
        EXPECT_EQ(model.ratioTitle(), title);
        EXPECT_EQ(takeCodes(), (std::vector<int>{1, 0, 2})) << title;
    }
    EXPECT_EQ(description->aspectRatio(), (vx::Size{1, 1}));
}

TEST_F(CropBarModelTest, GuidesApplyAndCancelSendOneCodeEach) {
    const auto& golden = *model.guidesModel().items()[0];
    model.guidesChosen(golden);
    EXPECT_EQ(description->guidesType(), 1);
    EXPECT_EQ(model.guidesTitle(), "Golden Ratio");
    // Choosing guides sends the change code alone, without the begin and end that surround a size
    // or ratio edit.
    EXPECT_EQ(takeCodes(), std::vector<int>{0});
    model.applyCrop();
    EXPECT_EQ(takeCodes(), std::vector<int>{3});
    model.cancelCrop();
    EXPECT_EQ(takeCodes(), std::vector<int>{4});
}

TEST_F(CropBarModelTest, PressingARatioButtonRunsTheWholeChoice) {
    auto& ratio = model.ratioModel();
    int dismissed = 0;
    ratio.setDismissHandler([&] { ++dismissed; });
    // The press goes in through the ratio list only; the new ratio and the codes show that the
    // list passes the choice on to the bar's model.
    ratio.buttonPressed(1);  // 3 : 2
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(description->aspectRatio(), (vx::Size{3, 2}));
    EXPECT_EQ(ratio.selectedItem()->title(), "3 : 2");
    EXPECT_EQ(takeCodes(), (std::vector<int>{1, 0, 2}));
}

TEST_F(CropBarModelTest, WithoutADescriptionEditsStillReport) {
    VXCropBarModel bare;
    std::vector<int> got;
    bare.setCallback([&](VXCropBarModel::Code code) { got.push_back(int(code)); });
    bare.widthChange("100");
    bare.ratioChosen(*bare.ratioModel().items()[0]);
    bare.changeCropAngle(3, VXSliderGestureState::ChangeContinues);
    // Three codes for the width, three for the ratio and a single 0 for the angle step. With no
    // description to hold the typed 100, the width still reads "0".
    EXPECT_EQ(got, (std::vector<int>{1, 0, 2, 1, 0, 2, 0}));
    EXPECT_EQ(bare.widthText(), "0");
}

}  // namespace
