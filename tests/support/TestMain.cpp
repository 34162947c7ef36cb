// The main of the Qt-free test executables: GoogleTest in a process with its own per-user folders.

#include "PrivateUserFolders.h"

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    const kt70::test::PrivateUserFolders userFolders;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
