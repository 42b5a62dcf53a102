#include "parallel.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace importer {

namespace {

int allowed = 2;

// One thread that stays, so that a split costs a wake-up, not a thread.
class Worker {
public:
    Worker() : thread_([this] { serve(); }) {}
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start(const std::function<void()>* task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = task;
            done_ = false;
        }
        wake_.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || task_ != nullptr; });
            if (stopping_)
                return;
            const std::function<void()>* task = task_;
            task_ = nullptr;
            lock.unlock();
            (*task)();
            lock.lock();
            done_ = true;
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void()>* task_ = nullptr;
    bool done_ = true;
    bool stopping_ = false;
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
    if (allowed < 2) {
        for (int row = 0; row < rows; ++row)
            work(row, progress);
        return;
    }
    bothHalves([&] { every(0); }, [&] { every(1); });
}

void bothHalves(const std::function<void()>& first, const std::function<void()>& second)
{
    if (allowed < 2) {
        first();
        second();
        return;
    }
    static Worker worker;
    worker.start(&second);
    first();
    worker.wait();
}

} // namespace importer
