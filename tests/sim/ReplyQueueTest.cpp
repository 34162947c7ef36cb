#include "sim/ReplyQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kt70 {
namespace {

std::vector<QueuedPiece> Reply(std::initializer_list<std::string> pieces) {
    std::vector<QueuedPiece> reply;
    for (const std::string& bytes : pieces) {
        reply.push_back({bytes});
    }
    return reply;
}

// A program that never reads: replies pile up to the capacity, and every one after that is
// refused whole while those already waiting stay as they were.
TEST(ReplyQueue, RefusesWhatDoesNotFitAndKeepsWhatWaits) {
    ReplyQueue queue(30);
    ASSERT_TRUE(queue.Add(Reply({"<02$WD09\r"})));
    ASSERT_TRUE(queue.Add(Reply({"<02$RD", "000", "00C\r"})));
    EXPECT_EQ(queue.Bytes(), 22u);

    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(queue.Add(Reply({"<02$WD09\r"})));
        EXPECT_LE(queue.Bytes(), queue.Capacity());
    }
    EXPECT_FALSE(queue.Add(Reply({"<02$RD", "0000", "0C\r"})))
        << "no piece of a reply that does not fit";
    EXPECT_EQ(queue.Bytes(), 22u);
    EXPECT_EQ(queue.Refused(), 1001u);

    // The front reply leaves intact, even when it went out in parts, and makes room.
    queue.Consume(4);
    EXPECT_EQ(queue.Front().bytes, "WD09\r");
    EXPECT_TRUE(queue.Front().started);
    queue.Consume(5);
    EXPECT_EQ(queue.Front().bytes, "<02$RD");
    EXPECT_TRUE(queue.Add(Reply({"<02$WD09\r"})));
    EXPECT_EQ(queue.Bytes(), 22u);

    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Bytes(), 0u);
}

} // namespace
} // namespace kt70
