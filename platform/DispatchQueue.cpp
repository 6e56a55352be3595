#include "platform/DispatchQueue.h"

#include "platform/DispatchInternal.h"
#include "platform/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

namespace vx {

namespace {

std::thread::id mainThreadId() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}
// Static initialisers run on the thread that goes on to run main().
[[maybe_unused]] const bool g_mainThreadRecorded = (mainThreadId(), true);

thread_local std::vector<const detail::QueueBase*> t_held;

std::atomic<std::size_t> g_liveThreads{0};

// A worker stays this long after its queue empties, so that a queue fed in
// bursts does not start a thread per block.
constexpr auto kWorkerLinger = std::chrono::milliseconds(20);

class SerialQueue final : public detail::QueueBase, public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(std::string label) : QueueBase(std::move(label)) {}

    void async(Block block) override {
        std::lock_guard lock(mutex_);
        items_.push_back(Entry{std::move(block), nullptr});
        scheduleLocked();
    }

    void sync(const Block& block) override {
        if (detail::holdsQueue(this))
            detail::dispatchFatal("DispatchQueue::sync: this thread already holds queue \"%s\"; "
                                  "a sync onto it would deadlock",
                                  label().c_str());
        // The caller's reference may go while the block runs (another thread
        // dropping the last one once the block's effect is seen).
        auto self = shared_from_this();
        acquire();
        Release release{this};
        detail::HeldScope held(this);
        block();
    }

    DelayedBlockPtr after(double seconds, Block block) override;

    bool isCurrent() const override { return detail::holdsQueue(this); }

private:
    struct SyncWaiter {
        bool granted = false;
    };
    struct Entry {
        Block block;
        SyncWaiter* waiter;  // set for a sync waiting its turn
    };
    struct Release {
        SerialQueue* queue;
        ~Release() { queue->release(); }
    };

    // Waits until every earlier entry has run, then marks the queue busy for the caller.
    void acquire() {
        std::unique_lock lock(mutex_);
        if (!busy_ && items_.empty()) {
            busy_ = true;
            return;
        }
        SyncWaiter waiter;
        items_.push_back(Entry{{}, &waiter});
        scheduleLocked();
        cv_.wait(lock, [&] { return waiter.granted; });
    }

    void release() {
        std::lock_guard lock(mutex_);
        busy_ = false;
        scheduleLocked();
    }

    // Hands a free queue to whoever is first: a waiting sync, or a worker for an async block.
    void scheduleLocked() {
        if (busy_ || items_.empty()) return;
        Entry& front = items_.front();
        if (front.waiter) {
            front.waiter->granted = true;
            busy_ = true;
            items_.pop_front();
            cv_.notify_all();
            return;
        }
        if (workerAlive_) {
            cv_.notify_all();
            return;
        }
        workerAlive_ = true;
        g_liveThreads.fetch_add(1);
        std::thread([self = shared_from_this()]() mutable { runWorker(std::move(self)); }).detach();
    }

    bool asyncBlockFirstLocked() const { return !busy_ && !items_.empty() && !items_.front().waiter; }

    // The worker keeps a reference, so a queue lives while blocks are queued on it.
    static void runWorker(std::shared_ptr<SerialQueue> self) {
        applyBackgroundPriority();
        SerialQueue& q = *self;
        {
            std::unique_lock lock(q.mutex_);
            for (;;) {
                if (q.asyncBlockFirstLocked()) {
                    q.busy_ = true;
                    Block block = std::move(q.items_.front().block);
                    q.items_.pop_front();
                    lock.unlock();
                    {
                        detail::HeldScope held(&q);
                        block();
                    }
                    block = nullptr;  // what it captured goes before the next block starts
                    lock.lock();
                    q.busy_ = false;
                    q.scheduleLocked();
                    continue;
                }
                if (!q.cv_.wait_for(lock, kWorkerLinger, [&] { return q.asyncBlockFirstLocked(); })) {
                    // Whoever next frees the queue with async work waiting starts a new worker.
                    q.workerAlive_ = false;
                    break;
                }
            }
        }
        self.reset();
        g_liveThreads.fetch_sub(1);
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Entry> items_;
    bool busy_ = false;
    bool workerAlive_ = false;
};

// Delayed blocks of serial queues wait on one timer thread, started on demand,
// which hands each due block to its queue.
class TimerService {
public:
    static TimerService& instance() {
        static TimerService* service = new TimerService;  // never destroyed: its thread may outlive main()
        return *service;
    }

    void schedule(double seconds, DispatchQueuePtr queue, std::shared_ptr<detail::DelayedTask> task) {
        auto due = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(std::max(seconds, 0.0)));
        std::lock_guard lock(mutex_);
        timers_.emplace(Key{due, nextSeq_++}, Timer{std::move(queue), std::move(task)});
        if (threadAlive_) {
            cv_.notify_all();
            return;
        }
        threadAlive_ = true;
        g_liveThreads.fetch_add(1);
        std::thread([this] { run(); }).detach();
    }

    void wake() {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }

private:
    using Key = std::pair<std::chrono::steady_clock::time_point, std::uint64_t>;
    struct Timer {
        DispatchQueuePtr queue;
        std::shared_ptr<detail::DelayedTask> task;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::erase_if(timers_, [](const auto& entry) { return entry.second.task->isCancelled(); });
            if (timers_.empty()) break;
            auto first = timers_.begin();
            if (first->first.first > std::chrono::steady_clock::now()) {
                cv_.wait_until(lock, first->first.first);
                continue;
            }
            Timer timer = std::move(first->second);
            timers_.erase(first);
            lock.unlock();
            timer.queue->async([task = timer.task] {
                if (Block block = task->take()) block();
            });
            timer = {};
            lock.lock();
        }
        threadAlive_ = false;
        lock.unlock();
        g_liveThreads.fetch_sub(1);
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<Key, Timer> timers_;
    std::uint64_t nextSeq_ = 0;
    bool threadAlive_ = false;
};

DelayedBlockPtr SerialQueue::after(double seconds, Block block) {
    auto task = std::make_shared<detail::DelayedTask>(std::move(block), [] { TimerService::instance().wake(); });
    TimerService::instance().schedule(seconds, shared_from_this(), task);
    return task;
}

}  // namespace

namespace detail {

void QueueBase::setSpecific(const void* key, std::shared_ptr<void> value) {
    std::shared_ptr<void> old;
    std::lock_guard lock(specificsMutex_);
    auto& slot = specifics_[key];
    old = std::move(slot);  // released after the lock, in case its destructor touches the queue
    if (value)
        slot = std::move(value);
    else
        specifics_.erase(key);
}

void* QueueBase::specific(const void* key) const {
    std::lock_guard lock(specificsMutex_);
    auto it = specifics_.find(key);
    return it == specifics_.end() ? nullptr : it->second.get();
}

HeldScope::HeldScope(const QueueBase* queue) { t_held.push_back(queue); }
HeldScope::~HeldScope() { t_held.pop_back(); }

const QueueBase* innermostHeldQueue() { return t_held.empty() ? nullptr : t_held.back(); }

bool holdsQueue(const QueueBase* queue) {
    return std::find(t_held.begin(), t_held.end(), queue) != t_held.end();
}

void dispatchFatal(const char* format, ...) {
    std::fputs("fatal: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void DelayedTask::cancel() {
    Block dropped;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        dropped = std::move(block_);
    }
    if (onCancel_) onCancel_();
}

bool DelayedTask::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

Block DelayedTask::take() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return {};
    Block block = std::move(block_);
    block_ = nullptr;
    return block;
}

std::size_t liveThreadCount() { return g_liveThreads.load(); }

}  // namespace detail

DispatchQueuePtr DispatchQueue::serial(std::string label) { return std::make_shared<SerialQueue>(std::move(label)); }

void* DispatchQueue::getSpecific(const void* key) {
    if (const detail::QueueBase* queue = detail::innermostHeldQueue()) return queue->specific(key);
    // Plain main-thread code runs on the main queue even between its blocks.
    if (isMainThread()) return detail::mainQueueBase().specific(key);
    return nullptr;
}

bool isMainThread() { return std::this_thread::get_id() == mainThreadId(); }

}  // namespace vx
