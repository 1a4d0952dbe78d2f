#include "link/controller_handoff.h"

namespace norvane {
namespace {
// How long a newcomer waits for the served connection to show its end before
// it is refused. A Commander that closed and came back at once may find its
// old connection not yet seen to end (a send of a host thread can hold the
// close up inside the system for a moment); this is long for that even on a
// loaded machine, and short for a second Commander to learn its refusal.
constexpr auto kReplacementTrial = std::chrono::milliseconds(100);
}  // namespace

LockRole handoverLocked;

void ControllerHandoff::Begin() {
    const Locked lock(*this);
    stopping_.store(false);
}

void ControllerHandoff::Stop() {
    const Locked lock(*this);
    stopping_.store(true);
    arrived_.notify_all();
}

ControllerHandoff::Take ControllerHandoff::Accept(net::Socket fd) {
    const Locked lock(*this);
    if (stopping_.load()) return Take::Close;
    switch (state_) {
        case State::Idle:
            state_ = State::Serving;
            current_ = fd;
            return Take::Serve;
        case State::WaitingForReplacement:
            if (replacement_ == net::kNoSocket) {
                replacement_ = fd;
                arrived_.notify_all();
                return Take::Kept;
            }
            break;
        case State::Serving:
            // A Commander that closed and came back at once finds the serving
            // thread not yet waiting. Once its old connection shows its end the
            // new one is the replacement; until then it is on trial.
            if (replacement_ == net::kNoSocket && current_ != net::kNoSocket) {
                replacement_ = fd;
                replacementOnTrial_ = !net::PeerHasClosed(current_);
                trialDeadline_ = SteadyNow() + kReplacementTrial;
                return Take::Kept;
            }
            break;
    }
    return Take::Refuse;
}

net::Socket ControllerHandoff::EndTrial(std::optional<SteadyTime>* deadline) {
    deadline->reset();
    const Locked lock(*this);
    if (!replacementOnTrial_ || replacement_ == net::kNoSocket) return net::kNoSocket;
    if (SteadyNow() < trialDeadline_) {
        *deadline = trialDeadline_;
        return net::kNoSocket;
    }
    const net::Socket fd = replacement_;
    replacement_ = net::kNoSocket;
    replacementOnTrial_ = false;
    return fd;
}

net::Socket ControllerHandoff::Served() {
    const Locked lock(*this);
    return state_ == State::Serving ? current_ : net::kNoSocket;
}

void ControllerHandoff::ShutdownServed(net::Socket fd, bool both, net::WakeUp& receiver) {
    const Locked lock(*this);
    if (current_ != fd) return;
    if (both) {
        net::ShutdownBoth(fd);
        receiver.Signal();
    } else {
        net::ShutdownSending(fd);
    }
}

net::Socket ControllerHandoff::CloseAndAwaitNext(net::Socket fd, net::WakeUp& listener) {
    Locked lock(*this);
    net::Close(fd);
    current_ = net::kNoSocket;
    state_ = State::WaitingForReplacement;
    listener.Signal();  // at shutdown it waits for this
    while (replacement_ == net::kNoSocket && !stopping_.load()) arrived_.wait(lock.Native());
    net::Socket next = replacement_;
    replacement_ = net::kNoSocket;
    replacementOnTrial_ = false;
    if (next != net::kNoSocket && stopping_.load()) {
        net::Close(next);  // arrived as the link stops: no greeting for it
        next = net::kNoSocket;
    }
    current_ = next;
    state_ = State::Serving;  // until the thread ends and sets Idle
    return next;
}

void ControllerHandoff::ServingEnded() {
    const Locked lock(*this);
    state_ = State::Idle;
    current_ = net::kNoSocket;
}

}  // namespace norvane
