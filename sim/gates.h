// Several gates on one simulated server: each gate is its own copy of the
// plug-in library with its own host table, working directory, settings file
// and port. Which gate a piece of work belongs to travels with the thread:
// each gate's host table marks its calls, the event thread marks each task,
// and the control reader marks a "gate N ..." line.
#pragma once

namespace sim {

constexpr int kMaxGates = 4;

// The gate (1 to kMaxGates) the running thread works for; 1 by default.
int current_gate();

// Makes a gate the current one for the scope's lifetime.
class GateScope {
public:
    explicit GateScope(int gate);
    ~GateScope();
    GateScope(const GateScope&) = delete;
    GateScope& operator=(const GateScope&) = delete;

private:
    int saved_;
};

// How many gates this run has (set once, before the world file runs).
int gate_count();
void set_gate_count(int count);

// Per-gate state: one T for each gate, the current gate's used.
template <class T>
struct PerGate {
    T each[kMaxGates]{};
    T& here() { return each[current_gate() - 1]; }

    auto begin() { return here().begin(); }
    auto end() { return here().end(); }
    template <class K>
    auto find(const K& key) {
        return here().find(key);
    }
    template <class K>
    auto& operator[](const K& key) {
        return here()[key];
    }
    template <class K>
    auto erase(const K& key) {
        return here().erase(key);
    }
};

}  // namespace sim
