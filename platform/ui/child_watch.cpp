#include "platform/ui/child_watch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>

namespace qvui
{

namespace
{

// Where the system gives no pidfd the child is looked at this often.
constexpr std::chrono::milliseconds kPollInterval(20);
// A child posts at most this many batches of records that are still dispatched before its end
// is reported; past that the window is taken to be flooded by others.
constexpr int kDrainRounds = 64;

} // namespace

struct ChildWatch::Child {
    std::unique_ptr<qvos::Process> process;
    Finished finished;
    bool reported = false;
    QSocketNotifier* notifier = nullptr;
    QTimer* poll = nullptr;

    // Stops looking at the child; the notifier must be off before the Process closes its
    // pidfd.
    void Disarm()
    {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifier = nullptr;
        }
        if (poll) {
            poll->stop();
            poll->deleteLater();
            poll = nullptr;
        }
    }
};

ChildWatch::ChildWatch(WindowPort* window, QObject* parent) : QObject(parent), window_(window) {}

ChildWatch::~ChildWatch()
{
    // Each Process reaps its child by its pid when it ends.
    for (auto& [pid, child] : children_)
        child->Disarm();
}

pid_t ChildWatch::Watch(std::unique_ptr<qvos::Process> child, Finished finished)
{
    if (!child)
        return 0;
    const pid_t pid = child->pid();
    // The pid can be the system's again only when the child it named was reaped (by Kill, which
    // collects an ended child first) and its end is not handled yet: handle it now.
    if (children_.count(pid)) {
        QPointer<ChildWatch> self(this);
        Ended(pid);
        if (!self)
            return 0; // its routine ended the watch; the new child is reaped when it ends
    }
    auto entry = std::make_unique<Child>();
    entry->process = std::move(child);
    entry->finished = std::move(finished);
    children_[pid] = std::move(entry);
    Arm(pid);
    return pid;
}

void ChildWatch::Arm(pid_t pid)
{
    Child& c = *children_.at(pid);
    const int fd = c.process->pidfd();
    if (fd >= 0) {
        c.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(c.notifier, &QSocketNotifier::activated, this, [this, pid] { Ended(pid); });
    } else {
        c.poll = new QTimer(this);
        connect(c.poll, &QTimer::timeout, this, [this, pid] {
            auto it = children_.find(pid);
            if (it != children_.end() && !it->second->process->Running())
                Ended(pid);
        });
        c.poll->start(kPollInterval);
    }
}

void ChildWatch::Ended(pid_t pid)
{
    auto it = children_.find(pid);
    if (it == children_.end())
        return;
    it->second->Disarm();
    if (it->second->process->Running()) {
        // Readable before the status can be collected: look again shortly.
        QTimer::singleShot(1, this, [this, pid] {
            if (children_.count(pid))
                Arm(pid);
        });
        return;
    }
    if (!it->second->reported) {
        // What the child posted before it ended is in the window's queue now: the window
        // handles it first, so a closing record and the end act in the order they happened.
        QPointer<ChildWatch> self(this);
        // A record's routine may delete this watch: look at it before each round.
        for (int i = 0; i < kDrainRounds && self && window_ && window_->drain() > 0; ++i) {
        }
        if (!self)
            return;
        it = children_.find(pid);
        if (it == children_.end())
            return;
    }
    std::unique_ptr<Child> child = std::move(it->second);
    children_.erase(it);
    if (child->reported)
        return;
    ChildEnd end;
    end.pid = pid;
    end.exitCode = child->process->ExitCode();
    end.termSignal = child->process->TermSignal();
    Finished finished = std::move(child->finished);
    child.reset();
    // Last: the routine may delete the watch.
    if (finished)
        finished(end);
}

bool ChildWatch::Finish(pid_t pid)
{
    auto it = children_.find(pid);
    if (it == children_.end() || it->second->reported)
        return false;
    Child& c = *it->second;
    c.reported = true;
    // The status is left to Ended: a child is reaped only there, so a pid in the map is never
    // one the system may already have given to another process.
    ChildEnd end;
    end.pid = pid;
    end.byRecord = true;
    Finished finished = std::move(c.finished);
    // Last: the routine may delete the watch.
    if (finished)
        finished(end);
    return true;
}

bool ChildWatch::Watching(pid_t pid) const
{
    auto it = children_.find(pid);
    return it != children_.end() && !it->second->reported;
}

bool ChildWatch::Kill(pid_t pid, int signal)
{
    auto it = children_.find(pid);
    return it != children_.end() && it->second->process->Kill(signal);
}

} // namespace qvui
