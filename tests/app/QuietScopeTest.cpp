// The flag a page raises while it sets its own controls: it falls on every way out of the
// refresh, and an inner refresh does not lower it for the outer one.

#include "QuietScope.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kt70 {
namespace {

TEST(QuietScopeTest, TheFlagStaysRaisedUntilTheOutermostScopeCloses) {
    QuietFlag flag;
    EXPECT_FALSE(flag.IsRaised());
    {
        const QuietScope outer(flag);
        {
            const QuietScope inner(flag);
            EXPECT_TRUE(flag.IsRaised());
        }
        EXPECT_TRUE(flag.IsRaised()) << "the rest of the outer refresh stays quiet";
    }
    EXPECT_FALSE(flag.IsRaised());
}

TEST(QuietScopeTest, ARefreshThatThrowsLowersTheFlag) {
    QuietFlag flag;
    EXPECT_THROW(
        {
            const QuietScope quiet(flag);
            throw std::runtime_error("refresh failed");
        },
        std::runtime_error);
    EXPECT_FALSE(flag.IsRaised()) << "the reactions run again after a failed refresh";
}

} // namespace
} // namespace kt70
