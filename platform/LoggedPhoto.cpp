/*
 * Saves the thread's photo name before replacing it, and the destructor puts it back.
 */
#include "platform/LoggedPhoto.h"

#include "platform/Log.h"

#include <utility>

namespace vx {

LoggedPhoto::LoggedPhoto(std::string file) : previous_(loggedPhotoName()) { setLoggedPhotoName(std::move(file)); }

LoggedPhoto::~LoggedPhoto() { setLoggedPhotoName(std::move(previous_)); }

}  // namespace vx
