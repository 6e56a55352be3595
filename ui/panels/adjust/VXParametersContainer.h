#pragma once
// A tabbed group's parameters split into named tabs (tab separators open a
// tab; other separators end it) and the parameters outside any tab. The
// selected tab decides the tabbed row's height; a tab change that changes it
// tells the target.

#include "platform/Observable.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VXParameter;

namespace vx::ui {

class VXParametersContainer : public vx::Observable {
public:
    using ParameterList = std::vector<std::shared_ptr<VXParameter>>;
    static constexpr const char* kCurrentHeightKey = "currentHeight";
    static constexpr const char* kSelectedTabIndexKey = "selectedTabIndex";
    static constexpr double kTabStripHeight = 50;
    static constexpr double kSeparatorHeight = 24;

    VXParametersContainer(ParameterList parameters, std::function<void(VXParametersContainer*)> heightChanged,
                          bool showAllSection);

    const ParameterList& allParameters() const { return allParameters_; }
    const std::vector<std::string>& tabNames() const { return tabNames_; }
    const std::map<std::string, ParameterList>& tabParameters() const { return tabParameters_; }
    // Empty while the "All" section is selected.
    ParameterList loseParameters() const;
    std::int64_t selectedTabIndex() const { return selectedTabIndex_; }
    void setSelectedTabIndex(std::int64_t index);
    ParameterList currentTabParameters() const;
    double currentHeight() const;
    static std::string allSectionName();

private:
    ParameterList allParameters_;
    std::vector<std::string> tabNames_;
    std::map<std::string, ParameterList> tabParameters_;
    ParameterList loose_;
    std::int64_t selectedTabIndex_ = 0;
    bool hasAllSection_ = false;
    std::function<void(VXParametersContainer*)> heightChanged_;
};

}  // namespace vx::ui
