/*
 * Turns SIGINT into a flag that a loop polls and clears; the handler itself does nothing but set
 * it.
 */
#include "cli/interrupt.h"

#include <csignal>

namespace norvane::cli {
namespace {
volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }
}  // namespace

void CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }
bool Interrupted() { return interrupted != 0; }
void ClearInterrupt() { interrupted = 0; }

}  // namespace norvane::cli
