#pragma once
// A plain view whose y coordinate grows downwards, so that rows of buttons are
// laid out from the top. Qt's own space already runs that way: the class only
// names the container the crop popovers lay their buttons into.

#include <QWidget>

namespace vx::ui {

class VXFlippedView : public QWidget {
public:
    explicit VXFlippedView(QWidget* parent = nullptr) : QWidget(parent) {}
    static constexpr bool isFlipped() { return true; }
};

}  // namespace vx::ui
