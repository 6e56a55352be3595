#pragma once
// The user's settings by key ("VXPresetFavoriteKey", "kShouldOpenCustomOpenDialog",
// ...), as the program has always kept them: one value per key, read and
// written from the main thread, made durable by synchronize(). A value reads
// back at once; a store that writes a file may write it in the background, and
// flush() waits for that write.
//
// The process uses one store, standard(). Until a store is installed with
// setStandard() it is an in-memory one, so headless code and tests never touch
// the user's real settings; the Qt layer installs the persistent one at
// start-up.

#include <memory>
#include <string_view>

#include "platform/Value.h"

namespace vx {

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // Null when the key has no value.
    virtual Value objectForKey(std::string_view key) const = 0;
    // Storing null removes the key.
    virtual void setObjectForKey(Value value, std::string_view key) = 0;
    virtual void removeObjectForKey(std::string_view key) = 0;
    // Hands pending changes to their durable store; false when that store
    // refused the last write.
    virtual bool synchronize() = 0;
    // Hands over what is pending and returns once every change is stored (quit).
    virtual void flush() {}

    // The dictionary under key; empty when the key is missing or holds another type.
    Dictionary dictionaryForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;

    // Held by the caller for the length of a use: setStandard() may replace it.
    static std::shared_ptr<UserDefaults> standard();
    // Replaces the process-wide store (start-up and tests; main thread only).
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
};

}  // namespace vx
