// Work split in two, the halves run on two cores where there are two. The
// split never depends on the number of cores, so the result is the same
// bytes on any machine.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace importer {

// Runs first and second, at the same time when threads are allowed; they
// must not touch what the other writes. A split within a half runs its
// halves in turn.
void bothHalves(const std::function<void()>& first, const std::function<void()>& second);

// At most this many threads (1: everything on the calling thread).
void setThreads(int threads);

// How far each row of a wavefront has got, in steps: a row may need the
// row above to be some steps ahead of it.
class RowProgress {
public:
    explicit RowProgress(int rows);
    // Returns once the row above row has finished its first `steps` steps.
    void awaitAbove(int row, int steps) const;
    // Row has finished its first `steps` steps.
    void finished(int row, int steps);

private:
    // Each row's count on a cache line of its own: the two cores write
    // neighbouring rows at every step.
    struct alignas(64) Count {
        std::atomic<int> steps{0};
    };
    std::unique_ptr<Count[]> done_;
};

// Rows that each depend on the row above, a few steps ahead of their own
// (error diffusion): the two cores take them in turn, one the even rows,
// the other the odd, each waiting at a step until the row above is far
// enough (RowProgress). The result is that of one core taking row after
// row, to the bit.
void rowsInTurn(int rows, const std::function<void(int row, RowProgress& progress)>& work);

} // namespace importer
