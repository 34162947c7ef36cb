#pragma once

// A message box as a test records it instead of showing it: what it said and what it offered.

#include <QString>

namespace kt70::test {

struct ShownMessage {
    QString text;
    int buttons = 0;
    int icon = 0;
};

} // namespace kt70::test
