// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way work leaves the main thread and comes back to it. A job runs on a thread pool
// with copies of its inputs: the global pool, or a pool of its own for work that holds its
// threads long (so the short parallel fills Qt's painting hands the global pool never wait
// behind it). Its result is handed to a receiver on the main thread, queued through the
// application object, and dropped there when the receiver is gone or the job's generation has
// been superseded; a result another thread waits for comes as a future instead. Loops that wait
// for their own items are ParallelFor's. Threads of their own are left to what cannot wait for
// a pool: the module preload, before Qt is there, and the decoders' helpers beside a decode that
// may itself hold the pool's last thread.

#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillet::BackgroundWork {

// Supersedes work: a job started with a ticket of one generation is dropped on its way back
// once a later one has begun (next()) or the generation was reset(), and may ask isStale() to
// stop early. Kept on the main thread; tickets are read on any.
class Generation {
public:
    class Ticket {
    public:
        bool isStale() const { return m_mark.expired(); }

    private:
        friend class Generation;
        std::weak_ptr<const bool> m_mark;
    };

    // Begins a generation, superseding every earlier one, and gives its ticket.
    Ticket next()
    {
        m_mark = std::make_shared<const bool>(true);
        Ticket ticket;
        ticket.m_mark = m_mark;
        return ticket;
    }
    void reset() { m_mark.reset(); }
    // Whether a generation has begun since the last reset().
    bool hasBegun() const { return m_mark != nullptr; }

private:
    std::shared_ptr<const bool> m_mark;
};

struct Options {
    QThreadPool* pool = nullptr; // the global pool unless given
    int priority = 0;            // among the jobs waiting for the pool
    std::optional<Generation::Ticket> ticket;
    // The result is handed over with a null receiver once nobody wants it, rather than dropped:
    // for one that holds something to give back on the main thread.
    bool evenWhenGone = false;

    Options& on(QThreadPool& threads)
    {
        pool = &threads;
        return *this;
    }
    Options& at(int jobPriority)
    {
        priority = jobPriority;
        return *this;
    }
    Options& of(const Generation::Ticket& generation)
    {
        ticket = generation;
        return *this;
    }
    Options& handedBackEvenWhenGone()
    {
        evenWhenGone = true;
        return *this;
    }
};

// Runs job() on the pool. Any thread, also before the application object exists. What the caller
// did before happens before the job, for the thread sanitizer too: Qt's pool is invisible to it.
template <typename Job>
void start(Job job, QThreadPool* pool = nullptr, int priority = 0)
{
    // Qt's pool carries only a pointer, which it copies in code the thread sanitizer does not
    // see; the job itself is reached through it once received.
    auto* held = new Job(std::move(job));
    ThreadHandOff::sent(held);
    (pool ? pool : QThreadPool::globalInstance())->start([held] {
        ThreadHandOff::received(held);
        const std::unique_ptr<Job> owned(held);
        (*owned)();
    }, priority);
}

// Runs job() on the pool for whoever waits for its result. Any thread, also before the
// application object exists.
template <typename Job>
std::shared_future<std::invoke_result_t<Job&>> future(Job job, QThreadPool* pool = nullptr)
{
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Job&>()>>(std::move(job));
    std::shared_future<std::invoke_result_t<Job&>> result = task->get_future().share();
    start([task] { (*task)(); }, pool);
    return result;
}

namespace detail {

// What travels back to the main thread: an event of its own, posted to one object there. Qt's
// event queue is invisible to the thread sanitizer, so the event is marked as handed over once it
// holds everything, before Qt takes it.
class Delivery : public QEvent {
public:
    explicit Delivery(std::function<void()> task)
        : QEvent(kind())
        , m_task(std::move(task))
    {
    }
    static QEvent::Type kind()
    {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    void run() { m_task(); }

private:
    std::function<void()> m_task;
};

class DeliveryReceiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        // Before anything of the event is read.
        ThreadHandOff::received(event);
        if (event->type() != Delivery::kind())
            return QObject::event(event);
        static_cast<Delivery*>(event)->run();
        return true;
    }
};

// The one receiver of deliveries, on the application's thread whichever thread asks first; none
// without an application (before it is made, or once it is gone at exit).
inline QObject* deliveryReceiver()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return nullptr;
    static QObject* const receiver = [application] {
        auto* made = new DeliveryReceiver;
        made->moveToThread(application->thread());
        return made;
    }();
    return receiver;
}

template <typename Receiver, typename Deliver>
void post(QPointer<Receiver> receiver, std::optional<Generation::Ticket> ticket, bool evenWhenGone, Deliver deliver)
{
    // The receiver may be deleted meanwhile: it is looked at only on the main thread.
    auto* delivery = new Delivery(
        [receiver = std::move(receiver), ticket = std::move(ticket), evenWhenGone, deliver = std::move(deliver)]() mutable {
            Receiver* wanting = ticket && ticket->isStale() ? nullptr : receiver.data();
            if (wanting || evenWhenGone)
                deliver(wanting);
        });
    QObject* target = deliveryReceiver();
    if (!target) {
        delete delivery;
        return;
    }
    ThreadHandOff::sent(delivery);
    QCoreApplication::postEvent(target, delivery);
}

} // namespace detail

// Runs task(receiver) on the main thread, after everything posted back before it, unless the
// receiver is gone by then. Any thread; the pointer was made on the main thread.
template <typename Receiver, typename Task>
void toMainThread(QPointer<Receiver> receiver, Task task)
{
    detail::post(std::move(receiver), std::nullopt, false, std::move(task));
}

// Runs job() on the pool, then done(receiver, result) on the main thread (done(receiver) for a
// job without a result). Called on the main thread, where the receiver lives.
template <typename Receiver, typename Job, typename Done>
void run(Receiver* receiver, Job job, Done done, Options options = {})
{
    start(
        [receiver = QPointer<Receiver>(receiver), job = std::move(job), done = std::move(done), ticket = options.ticket,
         evenWhenGone = options.evenWhenGone]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
                job();
                detail::post(std::move(receiver), std::move(ticket), evenWhenGone,
                             [done = std::move(done)](Receiver* wanting) mutable { done(wanting); });
            } else {
                detail::post(std::move(receiver), std::move(ticket), evenWhenGone,
                             [done = std::move(done), result = job()](Receiver* wanting) mutable {
                                 done(wanting, std::move(result));
                             });
            }
        },
        options.pool, options.priority);
}

} // namespace quillet::BackgroundWork
