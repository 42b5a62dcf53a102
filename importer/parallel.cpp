#include "parallel.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace importer {

namespace {

int allowed = 2;

// Set on a thread running a half (the worker always): a split within a
// half runs its halves in turn, since the one worker is taken.
thread_local bool inHalf = false;

// True once done() is, looked at for a while before giving up. A browser
// takes a millisecond or more to wake a sleeping thread, longer than the
// smallest halves take: there the look lasts 10 ms, longer than the gaps
// between the halves of a conversion. A native thread wakes in tens of
// microseconds, and a long look would only burn the core.
template <typename Done>
bool soon(Done done)
{
#ifdef __EMSCRIPTEN__
    constexpr auto WHILE = std::chrono::milliseconds(10);
#else
    constexpr auto WHILE = std::chrono::microseconds(200);
#endif
    const auto until = std::chrono::steady_clock::now() + WHILE;
    for (unsigned looks = 1;; ++looks) {
        if (done())
            return true;
        if (looks % 256 == 0 && std::chrono::steady_clock::now() > until)
            return false;
    }
}

// One thread that stays, so that a split costs a wake-up, not a thread; it
// and the caller look out for each other a while before they sleep.
class Worker {
public:
    Worker() : thread_([this] { serve(); }) {}
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_.store(true, std::memory_order_release);
        }
        wake_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start(const std::function<void()>* task)
    {
        done_.store(false, std::memory_order_relaxed);
        {
            // Under the lock, so that a sleeper checks it before or after, never during.
            std::lock_guard<std::mutex> lock(mutex_);
            task_.store(task, std::memory_order_release);
        }
        wake_.notify_all();
    }

    // Returns once the task is done; what it threw, it throws here.
    void wait()
    {
        if (!soon([this] { return done_.load(std::memory_order_acquire); })) {
            std::unique_lock<std::mutex> lock(mutex_);
            finished_.wait(lock, [this] { return done_.load(std::memory_order_acquire); });
        }
        if (thrown_)
            std::rethrow_exception(std::exchange(thrown_, nullptr));
    }

private:
    void serve()
    {
        inHalf = true;
        for (;;) {
            auto called = [this] { return stopping_.load(std::memory_order_acquire) || task_.load(std::memory_order_acquire) != nullptr; };
            if (!soon(called)) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, called);
            }
            if (stopping_.load(std::memory_order_acquire))
                return;
            const std::function<void()>* task = task_.exchange(nullptr, std::memory_order_acq_rel);
            try {
                (*task)();
            } catch (...) {
                thrown_ = std::current_exception();   // read once done_ is
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.store(true, std::memory_order_release);
            }
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::atomic<const std::function<void()>*> task_{nullptr};
    std::atomic<bool> done_{true};
    std::atomic<bool> stopping_{false};
    std::exception_ptr thrown_;
    std::thread thread_;
};

} // namespace

void setThreads(int threads)
{
    allowed = threads;
}

RowProgress::RowProgress(int rows) : done_(new Count[static_cast<size_t>(rows > 0 ? rows : 1)]) {}

void RowProgress::awaitAbove(int row, int steps) const
{
    if (row == 0)
        return;
    // The row above is on the other core and a few steps ahead: the wait is
    // short, a wake-up would cost more than it saves.
    while (done_[static_cast<size_t>(row - 1)].steps.load(std::memory_order_acquire) < steps)
        std::this_thread::yield();
}

void RowProgress::finished(int row, int steps)
{
    done_[static_cast<size_t>(row)].steps.store(steps, std::memory_order_release);
}

void rowsInTurn(int rows, const std::function<void(int row, RowProgress& progress)>& work)
{
    RowProgress progress(rows);
    auto every = [&](int first) {
        for (int row = first; row < rows; row += 2)
            work(row, progress);
    };
    if (allowed < 2 || inHalf) {
        for (int row = 0; row < rows; ++row)
            work(row, progress);
        return;
    }
    bothHalves([&] { every(0); }, [&] { every(1); });
}

void bothHalves(const std::function<void()>& first, const std::function<void()>& second)
{
    if (allowed < 2 || inHalf) {
        first();
        second();
        return;
    }
    static Worker worker;
    worker.start(&second);
    inHalf = true;
    try {
        first();
    } catch (...) {
        // The other half still uses what the caller holds: it ends first.
        inHalf = false;
        worker.wait();
        throw;
    }
    inHalf = false;
    worker.wait();
}

} // namespace importer
