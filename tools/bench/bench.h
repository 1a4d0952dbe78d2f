// The benchmark's figures, each measured beside its limit in the same run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/sim_process.h"

namespace norvane::bench {

using Clock = std::chrono::steady_clock;
using testkit::Ms;

// One row of the table.
struct Figure {
    std::string name;
    std::string plugin;  // what the plug-in reached
    std::string limit;   // the limit or baseline measured beside it, if any
    std::string ratio;   // plug-in against limit, if any
    std::string goal;    // empty: a figure without a goal
    bool met = true;
    std::string how;  // what the limit is, how it was measured: rounds, pinning, tools
};

// Every step runs alone: no measurement overlaps another.
std::vector<Figure> MeasureRoundTrip(int runs, int blocks, int roundTrips);
std::vector<Figure> MeasureFanOut(int rounds, bool quick);
std::vector<Figure> MeasureStalledCommander(int threads, int eventsPerThread);
std::vector<Figure> MeasureInstructions();
std::vector<Figure> MeasureIdleAndLifecycle(int runs);
std::vector<Figure> MeasureAcceptToGreeting(int rounds);

// --- helpers shared by the measurements ---

// The CPUs this process may run on, in order.
std::vector<int> AllowedCpus();
// Pins the calling thread to the CPU, or to the CPUs.
void PinThisThread(int cpu);
void PinThisThread(const std::vector<int>& cpus);
// "0,1,11" as taskset takes them.
std::string CpuList(const std::vector<int>& cpus);

// The world of the benchmarks: channel 12 "Main Lobby" where connects land,
// own client 7, and clients 101 .. 100+others in the channel, each with a
// unique identifier as the voice client gives them (UniqueIdOf) and a
// nickname of two words.
std::vector<std::string> BenchWorld(int others);
// A unique identifier as the voice client gives one: the base64 of a 20-byte
// hash with its "=", 28 bytes; the same for a client in every run.
std::string UniqueIdOf(int client);
// text caret-escaped as the link sends a text value.
std::string CaretEscaped(const std::string& text);
// A blocking TCP connection to 127.0.0.1:port with TCP_NODELAY (and a fixed
// receive buffer of that many bytes, if given); -1 on failure.
int ConnectLoopback(int port, int receiveBuffer = 0);
// Reads exactly n bytes (blocking); false on close or error.
bool ReadFully(int fd, char* data, std::size_t n);
// Reads exactly n bytes within bound; false on close, error or the bound.
bool ReadWithin(int fd, char* data, std::size_t n, Ms bound);
bool SendFully(int fd, const char* data, std::size_t n);
// A connected Commander that got its greeting; -1 on failure.
int ConnectCommander(int port, int receiveBuffer = 0);
// A connection that takes the fan-out's raw limit library's lines (it greets
// as the link does and sends to the newest connection), once the handler is
// established there and one talk event of talker's showed its line; -1 when
// none came within a bound.
int ConnectRawLimit(testkit::SimProcess& sim, int handler, int talker);
// GW_CONNECT on the simulator's next handler (2), waiting until the host
// reported it established and its lines arrived; the handler, or 0.
int OpenControlledConnection(testkit::SimProcess& sim, int fd);
// Drops what arrives during the period.
void Drain(int fd, Ms period);

double Median(std::vector<double> values);
double Percentile(std::vector<double> values, double p);
std::string Fixed(double value, int decimals);
// "median (lowest..highest)" of the values; "none" when there are none.
std::string Spread(const std::vector<double>& values, int decimals);

}  // namespace norvane::bench
