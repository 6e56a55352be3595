/*
 * Keeps the number of run reports in memory, so it starts from zero in each process.
 */
#include "ui/toolkit/services/VXServiceUtils.h"

namespace vx::ui {

namespace {
int runReports = 0;
}

void VXServiceUtils::reportAsRun() { ++runReports; }

int VXServiceUtils::runReportCount() { return runReports; }

void VXServiceUtils::resetForTesting() { runReports = 0; }

}  // namespace vx::ui
