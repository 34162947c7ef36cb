// Where a window opens beside the main window, and which remembered places still count: the
// arithmetic on frames, by tables.

#include "WindowPlacement.h"

#include <gtest/gtest.h>

namespace kt70::ui {
namespace {

const QRect kWide(0, 0, 1920, 1080);
const QRect kSmall(0, 0, 1366, 768);

// PlaceBeside takes frames, not client rectangles, so a window placed on the right starts exactly
// where the main frame ends: 0 + 475 = 475.
TEST(WindowPlacement, BesideTheMainWindowRightLeftOrBelowElseCoveringLeast) {
    struct Case {
        const char* name;
        QRect main;
        QSize size;
        // The least size the window may be narrowed to; a side offering less room than this is
        // passed over.
        QSize minimum;
        QRect available;
        QRect placed;
    };
    // In "right, narrowed" the main frame ends at 40 + 505 = 545, leaving 1366 - 545 = 821 of the
    // 902 wanted, still above the minimum of 500. In "nowhere clear" the bottom right corner, at
    // 1366 - 800 = 566 and 768 - 500 = 268, covers 209 × 332 of the main window, less than any
    // other corner.
    const Case cases[] = {
        {"right", QRect(0, 0, 475, 600), QSize(800, 500), QSize(300, 200), kWide,
         QRect(475, 0, 800, 500)},
        {"right, moved up to stay on the screen", QRect(0, 400, 475, 600), QSize(800, 700),
         QSize(300, 200), kWide, QRect(475, 380, 800, 700)},
        {"right, narrowed to the room", QRect(40, 30, 505, 600), QSize(902, 665), QSize(500, 400),
         kSmall, QRect(545, 30, 821, 665)},
        {"left: no room on the right", QRect(1445, 0, 475, 600), QSize(800, 500), QSize(800, 500),
         kWide, QRect(645, 0, 800, 500)},
        {"left, narrowed to the room", QRect(700, 30, 505, 600), QSize(902, 665), QSize(500, 400),
         kSmall, QRect(0, 30, 700, 665)},
        {"below: no room on either side", QRect(0, 0, 1000, 300), QSize(800, 400), QSize(800, 400),
         kSmall, QRect(0, 300, 800, 400)},
        {"nowhere clear: the corner that covers least", QRect(300, 0, 475, 600), QSize(800, 500),
         QSize(800, 500), kSmall, QRect(566, 268, 800, 500)},
        {"larger than the screen: the screen", QRect(0, 0, 475, 600), QSize(2000, 1200),
         QSize(2000, 1200), kWide, kWide},
        {"a second screen beside the first", QRect(1920, 0, 475, 600), QSize(600, 400),
         QSize(600, 400), QRect(1920, 0, 1366, 768), QRect(2395, 0, 600, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = PlaceBeside(c.main, c.size, c.minimum, c.available);
        EXPECT_EQ(placed, c.placed);
        // Holds for the oversized row too: staying on the screen outranks the minimum size.
        EXPECT_TRUE(c.available.contains(placed));
    }
}

TEST(WindowPlacement, KeepWithinMovesAndShrinksOntoTheArea) {
    struct Case {
        QRect frame;
        QRect kept;
    };
    // A frame is moved before it is shrunk: 1920 - 300 = 1620 and 1080 - 200 = 880 keep the size,
    // and only a frame larger than the area loses some of it.
    const Case cases[] = {
        {QRect(10, 10, 300, 200), QRect(10, 10, 300, 200)},
        {QRect(1800, 900, 300, 200), QRect(1620, 880, 300, 200)},
        {QRect(-50, -20, 300, 200), QRect(0, 0, 300, 200)},
        {QRect(100, 100, 3000, 2000), kWide},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepWithin(c.frame, kWide), c.kept);
    }
}

TEST(WindowPlacement, ARememberedPlaceCountsOnlyWhereItCanBeReached) {
    const QList<QRect> screens = {kWide, QRect(1920, 0, 1366, 768)};
    struct Case {
        const char* name;
        QRect frame;
        bool shows;
    };
    // Half off leaves -200 + 400 = 200 columns in view, the sliver only 10. The place below the
    // second screen has y = 900, which the taller first screen would hold, so each screen counts
    // by itself and not the rectangle around both.
    const Case cases[] = {
        {"on the first screen", QRect(100, 100, 400, 300), true},
        {"on the second screen", QRect(2000, 100, 400, 300), true},
        {"half off a screen", QRect(-200, 100, 400, 300), true},
        {"below the second screen", QRect(2000, 900, 400, 300), false},
        {"a sliver left on the screen", QRect(-390, 100, 400, 300), false},
        {"far away", QRect(9000, 9000, 400, 300), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowsOnAScreen(c.frame, screens), c.shows) << c.name;
    }
}

} // namespace
} // namespace kt70::ui
