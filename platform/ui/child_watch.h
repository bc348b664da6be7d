// The end of child processes, reported on the GUI thread: a window that started a child (an
// exporter, a builder, an evaluator) learns that it is gone even when it ended without its
// closing record.
#pragma once

#include "platform/os/process.h"
#include "platform/ui/platform_ui.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace qvui
{

// How a watched child finished.
struct ChildEnd {
    pid_t pid = 0;
    // The window's record handler reported it (Finish): the child may still run then; it is
    // reaped when it ends, without a second report.
    bool byRecord = false;
    // Reported by the watch: the exit code when it ended normally, else the signal.
    std::optional<int> exitCode;
    std::optional<int> termSignal;
};

// Watches the children that one window started. Each child has one "child finished" routine,
// run once on the GUI thread: by the window's record handler through Finish (the child's
// closing record came first), or by the watch when the child ends, after the records the
// child posted to the window were dispatched. Children are reaped by their own pid (a pidfd
// in the event loop; never waitpid(-1)), so none is left a zombie. A destroyed watch runs no
// routine any more; children still running then are reaped when they end.
class ChildWatch : public QObject
{
    Q_OBJECT
  public:
    using Finished = std::function<void(const ChildEnd&)>;

    // `window`: the watching window, whose waiting records are dispatched before an end is
    // reported (none: reported at once). Lives on the GUI thread.
    explicit ChildWatch(WindowPort* window, QObject* parent = nullptr);
    ~ChildWatch() override;

    // Takes a started child and its routine; returns its pid (0 for no child).
    pid_t Watch(std::unique_ptr<qvos::Process> child, Finished finished);
    // The record handler's side (the child's pid is the record's qvos::Message::senderPid):
    // runs the child's routine now unless it has run. True when it ran.
    bool Finish(pid_t child);
    // True while the child's routine has not run.
    bool Watching(pid_t child) const;
    // Signals a child that has not been reaped yet (so the pid is still that child's); false
    // when it is not watched or has ended.
    bool Kill(pid_t child, int signal = 15);

  private:
    struct Child;
    void Ended(pid_t pid);
    void Arm(pid_t pid);

    QPointer<WindowPort> window_;
    std::map<pid_t, std::unique_ptr<Child>> children_;
};

} // namespace qvui
