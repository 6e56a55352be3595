#pragma once
// One tip of the tips window: its title (a line break written as "\n"), its
// text, and the name of its picture.

#include <string>

struct VXTip {
    std::string title;
    std::string detailedText;
    std::string imageName;
};
