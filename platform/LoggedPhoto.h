#pragma once
// While it lives, the notices said on this thread name the photo's file
// (Log.h): set where a photo is read or written for a batch, an export, a
// plug-in run or the photo editing extension, around the reading and the
// writing. Scopes nest; the one before comes back when this one ends. An
// empty name names nothing.

#include <string>

namespace vx {

class LoggedPhoto {
public:
    explicit LoggedPhoto(std::string file);
    ~LoggedPhoto();
    LoggedPhoto(const LoggedPhoto&) = delete;
    LoggedPhoto& operator=(const LoggedPhoto&) = delete;

private:
    std::string previous_;
};

}  // namespace vx
