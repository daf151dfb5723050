// Path names as the POSIX backend compares them: the absolute, cleaned form
// from which the lock files of a port are named.
#include "serial/posix/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

TEST(PosixPaths, AbsolutePathTakesOutDotsAndRepeatedSlashes) {
    struct Case {
        const char* given;
        const char* expected;
    };
    // A ".." drops the component before it, so /dev/./pts/../pts/3 loses one pts and gives
    // /dev/pts/3; at the root there is nothing to drop and it is ignored.
    const Case cases[] = {
        {"/dev/ttyFGEN0", "/dev/ttyFGEN0"},
        {"/dev/./pts/../pts/3", "/dev/pts/3"},
        {"//dev//serial/by-id/", "/dev/serial/by-id"},
        {"/..", "/"},
        {"/../dev/ttyFGEN1", "/dev/ttyFGEN1"},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(PosixSerial::AbsolutePath(c.given), c.expected) << c.given;
}

TEST(PosixPaths, RelativePathsStartAtTheCurrentFolder) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = PosixSerial::AbsolutePath(cwd);
    // In the root folder, here + "/gen" would start with two slashes, so that case is spelled out.
    EXPECT_EQ(PosixSerial::AbsolutePath("gen"), here == "/" ? "/gen" : here + "/gen");
    EXPECT_EQ(PosixSerial::AbsolutePath("./a/../gen"), here == "/" ? "/gen" : here + "/gen");
    // From /home/a the parent is /home; from /home or / the text before the last slash is empty,
    // and "/gen" is expected, since ".." stops at the root.
    const std::string parent = here.substr(0, here.find_last_of('/'));
    EXPECT_EQ(PosixSerial::AbsolutePath("../gen"), (parent.empty() ? "" : parent) + "/gen");
}

TEST(PosixPaths, BaseNameIsWhatFollowsTheLastSlash) {
    EXPECT_EQ(PosixSerial::BaseName("/dev/pts/3"), "3");
    EXPECT_EQ(PosixSerial::BaseName("ttyFGEN0"), "ttyFGEN0");
    EXPECT_EQ(PosixSerial::BaseName("/tmp/a/"), "");
}

} // namespace
