#pragma once
// Peak resident memory of the process, for the benchmarks' memory figures.

#include <sys/resource.h>

inline double peakResidentMB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}
