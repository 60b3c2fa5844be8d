/*
 * Reads the process's resident memory now, from /proc/self/statm, and at its peak, from getrusage,
 * both in kilobytes.
 */
#include "tests/support/memory_use.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace velkora_test {

long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    // statm counts pages, so resident is scaled by the page size in KB; 4096-byte pages give 4 KB
    // each.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peak_resident_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace velkora_test
