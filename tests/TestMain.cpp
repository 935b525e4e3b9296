// The main of every test program: the database engine's lock folder is the
// user's own, as in quillbox and quillbox-cli, so the suite runs as any user.
#include "core/EngineLockFolder.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    UseOwnEngineLockFolder();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
