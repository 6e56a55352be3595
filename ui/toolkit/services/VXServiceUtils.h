#pragma once
// The services layer's small reports to the maker. This platform has no
// service to send them to and asks no consent for it, so nothing leaves the
// machine: each report is only counted, which is what tests read.
//
// Main thread only.

namespace vx::ui {

class VXServiceUtils {
public:
    // The program reports that it has run (the extension does so at launch).
    static void reportAsRun();
    static int runReportCount();
    static void resetForTesting();
};

}  // namespace vx::ui
