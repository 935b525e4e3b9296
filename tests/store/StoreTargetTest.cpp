// The host rule and the window title.
#include "store/StoreTarget.h"

#include <gtest/gtest.h>

TEST(StoreTarget, HostRuleAndTitle)
{
    struct Case {
        const char* host;
        const char* path;
        bool embedded;
        const char* connect;
        const char* title;
    };
    const Case cases[] = {
        {"", "/home/u/Mail/store.fdb", true, "/home/u/Mail/store.fdb", "Quillbox管理 -- store.fdb"},
        {"localhost", "/m/a.fdb", true, "/m/a.fdb", "Quillbox管理 -- a.fdb"},
        {"LOCALHOST", "/m/a.fdb", true, "/m/a.fdb", "Quillbox管理 -- a.fdb"},
        {"my-LocalHost-box", "/m/a.fdb", true, "/m/a.fdb", "Quillbox管理 -- a.fdb"},
        {"dbserver", "D:\\Mail\\store.fdb", false, "dbserver:D:\\Mail\\store.fdb", "Quillbox管理 -- dbserver:store.fdb"},
        {"127.0.0.1", "/srv/db/s.fdb", false, "127.0.0.1:/srv/db/s.fdb", "Quillbox管理 -- 127.0.0.1:s.fdb"},
    };
    for (const Case& c : cases) {
        const TConnectionTarget t = ConnectionTargetFor(QString::fromUtf8(c.host), QString::fromUtf8(c.path));
        EXPECT_EQ(t.embedded, c.embedded) << c.host;
        EXPECT_EQ(t.connectString(), QString::fromUtf8(c.connect)) << c.host;
        EXPECT_EQ(t.windowTitle(), QString::fromUtf8(c.title)) << c.host;
    }
}
