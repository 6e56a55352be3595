#pragma once
// Skins for widget tests: solid images of chosen sizes and colours, so a test
// knows exactly what a view draws where. Names not set are missing (null).

#include "ui/toolkit/artwork/SkinProvider.h"

#include <QColor>
#include <QSizeF>

#include <map>
#include <string>

namespace vx::test {

class TestSkinProvider final : public ui::SkinProvider {
public:
    void setImage(const std::string& name, QSizeF points, QColor color);
    void remove(const std::string& name);
    void clear() { images_.clear(); }
    QImage image(std::string_view name, double scale = 1.0) const override;
    int requests() const { return requests_; }

private:
    struct Spec {
        QSizeF points;
        QColor color;
    };
    std::map<std::string, Spec, std::less<>> images_;
    mutable int requests_ = 0;
};

}  // namespace vx::test
