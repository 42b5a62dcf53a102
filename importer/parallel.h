// Work split in two, the halves run on two cores where there are two. The
// split never depends on the number of cores, so the result is the same
// bytes on any machine.
#pragma once

#include <functional>

namespace importer {

// Runs first and second, at the same time when threads are allowed; they
// must not touch what the other writes.
void bothHalves(const std::function<void()>& first, const std::function<void()>& second);

// At most this many threads (1: everything on the calling thread).
void setThreads(int threads);

} // namespace importer
