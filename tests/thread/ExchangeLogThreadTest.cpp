/*
 * Records the exchanges of a link over a scripted port on one thread while the test's own thread
 * drains the log, once with the default capacity and once with room for 8. The number in each
 * request identifies it, so order and repeats show in what was taken. Together with the dropped
 * count, the records taken must add up to all 3000.
 */
#include "comm/ExchangeLog.h"

#include "ScriptedPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kt70 {
namespace {

std::string Frame(int n) {
    return "<01#WRD" + std::to_string(n) + "\r";
}

// The serial line's thread records while another takes, as the console's window does. Every
// exchange is either taken exactly once, in the order it happened, or counted as dropped.
TEST(ExchangeLogThreads, OneThreadRecordsWhileAnotherTakes) {
    constexpr int kExchanges = 3000;
    for (const size_t capacity : {ExchangeLog::kDefaultCapacity, size_t{8}}) {
        SCOPED_TRACE(capacity);
        test::ScriptedPort port;
        for (int n = 0; n < kExchanges; ++n) {
            port.Chunk("<02$WD7A\r");
        }
        SerialLink link(port);
        ExchangeLog log(capacity);
        log.Attach(link);
        ASSERT_EQ(link.OpenLink(), 0);

        std::atomic<bool> done{false};
        std::thread line([&] {
            for (int n = 0; n < kExchanges; ++n) {
                link.Transact(Frame(n));
            }
            done = true;
        });

        std::vector<ExchangeRecord> taken;
        for (bool last = false; !last;) {
            // The flag is read before the take, so the round that sees it set still collects
            // everything recorded by then. Read afterwards, records arriving between the two would
            // be missed.
            last = done;
            for (ExchangeRecord& record : log.TakeNew()) {
                taken.push_back(std::move(record));
            }
        }
        line.join();

        EXPECT_EQ(taken.size() + log.Dropped(), static_cast<size_t>(kExchanges));
        if (capacity >= kExchanges) {
            EXPECT_EQ(log.Dropped(), 0u);
        }
        int previous = -1;
        for (const ExchangeRecord& record : taken) {
            // The prefix is 7 characters long: "<01#WRD42\r" leaves "42\r", and stoi stops at the
            // CR.
            const int n = std::stoi(record.request.substr(7));
            EXPECT_GT(n, previous) << "out of order or taken twice";
            previous = n;
            EXPECT_EQ(record.outcome, ExchangeOutcome::Ok);
        }
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken.back().request, Frame(kExchanges - 1)) << "the last one is never lost";
    }
}

} // namespace
} // namespace kt70
