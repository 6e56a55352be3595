#pragma once
// Settings kept in memory only: the store of headless runs and tests.

#include <mutex>

#include "platform/UserDefaults.h"

namespace vx {

class InMemoryUserDefaults : public UserDefaults {
public:
    Value objectForKey(std::string_view key) const override;
    void setObjectForKey(Value value, std::string_view key) override;
    void removeObjectForKey(std::string_view key) override;
    bool synchronize() override;

    // How often synchronize() was called (tests check that writers flush).
    int synchronizeCount() const;

private:
    mutable std::mutex mutex_;
    Dictionary values_;
    int synchronizeCount_ = 0;
};

}  // namespace vx
