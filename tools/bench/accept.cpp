// Connect to greeting: the time from a Commander's connect to its nine
// greeting bytes, with the check of the connection's user (the link's default)
// beside the same with the check switched off in the settings file,
// interleaved so that the machine's load falls on both alike.
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "bench.h"

namespace norvane::bench {
namespace {

const std::string kGreeting("<HELLO>\r\0", 9);

// One Commander that connects, is greeted and leaves; the microseconds from
// the connect to the greeting, or a negative value when it was refused (the
// link had not seen the previous one leave yet) and is to be repeated.
double OneGreeting(int port) {
    const auto start = Clock::now();
    const int fd = ConnectLoopback(port);
    if (fd < 0) throw std::runtime_error("connect to greeting: no connection");
    char bytes[9];
    const bool read = ReadFully(fd, bytes, sizeof bytes);
    const auto end = Clock::now();
    ::close(fd);
    if (!read || std::memcmp(bytes, kGreeting.data(), sizeof bytes) != 0) return -1;
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double Greeting(int port) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const double us = OneGreeting(port);
        if (us >= 0) return us;
        std::this_thread::sleep_for(Ms(5));
    }
    throw std::runtime_error("connect to greeting: refused every time");
}
}  // namespace

std::vector<Figure> MeasureAcceptToGreeting(int rounds) {
    testkit::SimOptions checked;
    testkit::SimOptions unchecked;
    unchecked.portText = "{port}\r\nALLOW_OTHER_USERS=1";
    testkit::SimProcess withCheck(checked), withoutCheck(unchecked);
    if (!withCheck.Start() || !withoutCheck.Start()) throw std::runtime_error("connect to greeting: no simulator");
    std::vector<double> on, off;
    for (int i = 0; i < rounds; ++i) {
        // Which goes first alternates: the second finds the machine warmed up.
        if (i % 2 == 0) {
            on.push_back(Greeting(withCheck.Port()));
            off.push_back(Greeting(withoutCheck.Port()));
        } else {
            off.push_back(Greeting(withoutCheck.Port()));
            on.push_back(Greeting(withCheck.Port()));
        }
        // Each leaves before the next comes, as a Commander that reconnects.
        std::this_thread::sleep_for(Ms(2));
    }
    const double medianOn = Median(on), medianOff = Median(off);
    return {
        {"connect to greeting, median (us): user check / none", Fixed(medianOn, 1), Fixed(medianOff, 1),
         Fixed(medianOn / medianOff, 2) + "x", "", true,
         "the same connect, greeting read, close against two simulators, one with the check switched off"},
        {"connect to greeting, 99th percentile (us): user check / none", Fixed(Percentile(on, 99), 1),
         Fixed(Percentile(off, 99), 1), Fixed(Percentile(on, 99) / Percentile(off, 99), 2) + "x", "", true, "as above"},
    };
}

}  // namespace norvane::bench
