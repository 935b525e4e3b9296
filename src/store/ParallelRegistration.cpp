/*
 * Registers messages on several threads, each with its own store attachment, and still reports the
 * results in the order the messages came in. add numbers a message and queues it on a lane,
 * TLane::run works the queue off and files each result in TShared under that number, and deliver
 * passes on the unbroken run of results from FDelivered upwards. The reporter and the counters run
 * on the calling thread, so add, refuse and finish belong to one thread. finish drains and joins
 * the lanes; no add may follow it, because nothing would empty the queue.
 */
#include "store/ParallelRegistration.h"

#include "store/DmLdb.h"
#include "store/StoreHost.h"

#include <QHash>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {
// A lane that is this far behind makes the reader wait: the queue holds
// message texts, and memory should not grow with the size of the import.
constexpr size_t kQueueLimit = 64;
// How often an idle lane looks whether its batch is due.
constexpr auto kIdleCheck = std::chrono::milliseconds(200);
} // namespace

// Held through a shared_ptr by the set and each lane thread. Delivered results are erased, so the
// map holds only those still waiting for delivery.
struct TParallelRegistration::TShared {
    std::mutex mutex;
    std::condition_variable decided;
    std::map<int, TResult> results;  // decided, by sequence number
    QString lastError;
};

// One worker thread and its queue. The mutex guards queue, stop and done; changed serves both
// directions, telling the lane of new work and the caller of free room.
struct TParallelRegistration::TLane {
    struct TItem {
        int seq;
        QString name;
        TRegistrationInput in;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TItem> queue;
    bool stop = false;
    bool done = false;  // the thread has committed and let go of its store
    std::thread thread;

    void run(TStoreAttachmentParams params, Dialogs& dialogs, std::shared_ptr<TShared> shared)
    {
        // The connection belongs to the thread that makes it: made here.
        TPlainStoreHost host;
        std::unique_ptr<TDm_Ldb> store;
        QString attachError;
        try {
            store = std::make_unique<TDm_Ldb>(params.fields, host, dialogs);
            store->setDatabaseUser(params.user);
            store->setDatabaseRole(params.role);
            store->setLockTimeout(params.lockTimeout);
            store->setIndexBodies(params.indexBodies);
            // No dialog from a worker thread: the session has logged in already.
            store->setMayAskPassword(false);
            store->SetConnectionTarget();
            store->useLogin(params.login);
            store->open();
        } catch (const std::exception& e) {
            attachError = QString::fromStdString(e.what());
            store.reset();  // a lane without its attachment refuses every message and says why
        }
        std::deque<int> pending;  // this lane's messages, in the order its run reports them
        // A result carries no sequence number, so it is matched by position: the run must report
        // each added message once, in the order of adding. Results may come long after add, when a
        // batch is committed.
        auto report = [&](const TResult& r) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->results[pending.front()] = r;
            pending.pop_front();
            shared->decided.notify_all();
        };
        std::unique_ptr<TRegistrationRun> reg;
        if (store) {
            reg = std::make_unique<TRegistrationRun>(*store, report);
            reg->setCommitLimits(params.commitEvery, TRegistrationRun::kBulkMilliseconds);
        }
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            // The timeout lets an idle lane commit a partly filled batch even if no further
            // message arrives.
            changed.wait_for(lock, kIdleCheck, [&] { return stop || !queue.empty(); });
            // stop alone does not end the loop: with 10 messages still queued, those 10 are
            // registered first.
            if (queue.empty() && stop) break;
            if (queue.empty()) {
                lock.unlock();
                if (reg) reg->commitIfDue();
                continue;
            }
            TItem item = std::move(queue.front());
            queue.pop_front();
            changed.notify_all();
            lock.unlock();
            pending.push_back(item.seq);
            if (!reg) {
                // The number was pushed to pending just before, since report takes its front;
                // without a result for it, deliver would stop at this message for good.
                report({item.name, TRegisterResult::IndexFailed, IndexFailureText(attachError).simplified()});
                continue;
            }
            reg->add(item.name, item.in);
            reg->commitIfDue();
        }
        if (reg) {
            if (!reg->finish()) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->lastError = reg->lastCommitError();
            }
            // The run works on *store, so it goes before the store is closed. Both end on this
            // thread because a Qt SQL connection may only be used by the thread that created it.
            reg.reset();
        } else if (!attachError.isEmpty()) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->lastError = attachError;
        }
        if (store) store->close();
        store.reset();
        // Set last and under the lane's mutex, where finish reads it: once it is seen, all results
        // of this lane are in TShared.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
};

TParallelRegistration::TParallelRegistration(int lanes, const TStoreAttachmentParams& params, Dialogs& dialogs,
                                             TRegistrationRun::Reporter reporter)
    : FShared(std::make_shared<TShared>()), FReporter(std::move(reporter))
{
    // At least one lane, which also keeps the modulus in add from being zero.
    for (int i = 0; i < qMax(1, lanes); ++i) {
        auto lane = std::make_unique<TLane>();
        TLane* l = lane.get();
        // The thread copies params but refers to dialogs, which must outlive the set. The pointer
        // l stays valid when FLanes grows, as only the unique_ptr moves, not the lane.
        l->thread = std::thread([l, params, &dialogs, shared = FShared] { l->run(params, dialogs, shared); });
        FLanes.push_back(std::move(lane));
    }
}

TParallelRegistration::~TParallelRegistration()
{
    finish();
}

void TParallelRegistration::add(const QString& name, const TRegistrationInput& in)
{
    // Messages with the same trimmed Message-Id share a lane, so copies are handled one after the
    // other on one attachment instead of competing in two transactions. Messages without an id all
    // share one lane too.
    const size_t index = qHash(in.header.MessageId.trimmed()) % FLanes.size();
    TLane& lane = *FLanes[index];
    for (;;) {
        // While the lane is behind, what the others commit still goes out.
        std::unique_lock<std::mutex> lock(lane.mutex);
        if (lane.changed.wait_for(lock, kIdleCheck, [&] { return lane.queue.size() < kQueueLimit; })) {
            // The number is taken only once there is room, so each number drawn belongs to a
            // message that will get a result.
            lane.queue.push_back({FNext++, name, in});
            break;
        }
        lock.unlock();
        deliver();
    }
    lane.changed.notify_all();
    deliver();
}

void TParallelRegistration::refuse(const QString& name, const QString& reason)
{
    {
        std::lock_guard<std::mutex> lock(FShared->mutex);
        // A refusal needs no lane but draws from the same counter, so it is reported in its place
        // among the added messages.
        FShared->results[FNext++] = {name, TRegisterResult::FileError, reason};
    }
    deliver();
}

void TParallelRegistration::deliver()
{
    std::vector<TResult> ready;
    {
        std::lock_guard<std::mutex> lock(FShared->mutex);
        // With FDelivered at 5 and results for 5, 6 and 8, this takes 5 and 6 and leaves 8 until 7
        // is decided.
        for (auto it = FShared->results.begin(); it != FShared->results.end() && it->first == FDelivered;
             it = FShared->results.erase(it), ++FDelivered)
            ready.push_back(std::move(it->second));
    }
    // The reporter runs after the lock is released, so a slow one does not hold up the lanes.
    for (const TResult& r : ready) {
        if (r.result == TRegisterResult::Inserted) ++FInserted;
        else if (r.result == TRegisterResult::Updated) ++FUpdated;
        else ++FRefused;
        if (FReporter) FReporter(r);
    }
}

bool TParallelRegistration::finish(QString* error)
{
    // A later call, such as the destructor's, skips the joining and returns the same error state.
    if (!FFinished) {
        FFinished = true;
        for (auto& lane : FLanes) {
            {
                std::lock_guard<std::mutex> lock(lane->mutex);
                lane->stop = true;
            }
            lane->changed.notify_all();
        }
        // Each commit's results go out as it is decided, not all at the end.
        for (auto& lane : FLanes) {
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(lane->mutex);
                    if (lane->done) break;
                }
                {
                    std::unique_lock<std::mutex> lock(FShared->mutex);
                    // No predicate is needed: a lane may end without a notification, and then done
                    // is seen after at most 200 ms.
                    FShared->decided.wait_for(lock, kIdleCheck);
                }
                deliver();
            }
            lane->thread.join();
        }
    }
    // Picks up results filed between the last deliver in the loop and the end of a lane.
    deliver();
    std::lock_guard<std::mutex> lock(FShared->mutex);
    if (error) *error = FShared->lastError;
    return FShared->lastError.isEmpty();
}
