#pragma once
// Concurrent row loops: one work item per index, returning when all are done.
// Each item must write only its own rows; a row never waits on a serial queue.

#include <cstddef>
#include <functional>

namespace vx {

enum class RowPriority { Default, High };

void parallelRows(std::size_t count, const std::function<void(std::size_t)>& body,
                  RowPriority priority = RowPriority::Default);

// The number of threads a row loop may use at the given priority (1 while
// this thread's loops stay on it).
int rowConcurrency(RowPriority priority = RowPriority::Default);

// While one exists, the row loops this thread starts run their items on it,
// in order. For work that already gives every thread a share of its own (a
// tile per thread): spreading each share's rows again would hand its data
// from core to core and make every thread wait for the slowest of each loop.
// Nestable; other threads are not affected.
class RowsOnThisThread {
public:
    RowsOnThisThread();
    ~RowsOnThisThread();
    RowsOnThisThread(const RowsOnThisThread&) = delete;
    RowsOnThisThread& operator=(const RowsOnThisThread&) = delete;
};

// True while a RowsOnThisThread of this thread exists.
bool rowsStayOnThisThread();

}  // namespace vx
