/*
 * Holds the current gate per thread, so a new thread works for gate 1 until a GateScope changes
 * it.
 */
#include "gates.h"

#include <atomic>

namespace sim {

namespace {
thread_local int t_gate = 1;
std::atomic<int> g_count{1};
}  // namespace

int current_gate() { return t_gate; }

GateScope::GateScope(int gate) : saved_(t_gate) { t_gate = gate; }
GateScope::~GateScope() { t_gate = saved_; }

int gate_count() { return g_count.load(); }
// Clamped to the valid range: 0 becomes 1, 9 becomes 4.
void set_gate_count(int count) { g_count.store(count < 1 ? 1 : count > kMaxGates ? kMaxGates : count); }

}  // namespace sim
