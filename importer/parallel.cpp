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
