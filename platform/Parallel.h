#pragma once
// Concurrent row loops: one work item per index, returning when all are done.
// Each item must write only its own rows; a row never waits on a serial queue.

#include <cstddef>
#include <functional>

namespace vx {

enum class RowPriority { Default, High };

void parallelRows(std::size_t count, const std::function<void(std::size_t)>& body,
                  RowPriority priority = RowPriority::Default);

// The number of threads a row loop may use at the given priority.
int rowConcurrency(RowPriority priority = RowPriority::Default);

}  // namespace vx
