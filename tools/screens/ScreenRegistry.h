#pragma once
// The gallery's list of screens. A screen is a name (its PNG's file name) and
// a function that builds the widget to grab; the gallery shows it offscreen,
// lets the event loop settle, grabs it at the chosen scale and writes
// "<name>.png". Each interface piece adds one file that registers its screens
// with a static ScreenRegistry::Add (file-local object), e.g.
//
//   static ScreenRegistry::Add sliders("slider-states", [] { return makeSliderStates(); });

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx::screens {

class ScreenRegistry {
public:
    using Builder = std::function<std::unique_ptr<QWidget>()>;
    struct Screen {
        std::string name;
        Builder build;
    };

    static std::vector<Screen>& screens();

    struct Add {
        Add(std::string name, Builder build) { screens().push_back({std::move(name), std::move(build)}); }
    };
};

}  // namespace vx::screens
