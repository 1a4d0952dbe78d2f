// The test kit hands out loopback ports no other simulator of this machine is
// given meanwhile: under wine it could not tell their listeners apart.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "testkit/ports.h"

namespace {
using norvane::testkit::PortReservation;

TEST(PortReservationTest, HeldReservationsAreNeverHandedOutTwice) {
    // Enough that ports the kernel picks at random would meet: binding to
    // port 0 draws from about 14000, so 500 draws all differ once in 7000.
    std::vector<PortReservation> held;
    std::set<int> ports;
    for (int i = 0; i < 500; ++i) {
        held.push_back(PortReservation::Take());
        ASSERT_NE(held.back().Port(), 0);
        ports.insert(held.back().Port());
    }
    EXPECT_EQ(ports.size(), held.size());
}

}  // namespace
