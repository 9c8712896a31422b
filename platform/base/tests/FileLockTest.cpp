#include "base/FileLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Exceptions.h"
#include "base/Files.h"
#include "testsupport/TempDir.h"

using namespace menvaro;
using namespace std::chrono_literals;

// flock locks belong to an open file, so two locks of one process on one
// file meet as two programs would.
TEST(FileLock, AnExclusiveHolderKeepsOthersOutUntilItLetsGo) {
    test::TempDir t;
    const std::string path = t.path() + "folder.lock";
    TFileLock holder;
    ASSERT_TRUE(holder.Open(path, true));
    ASSERT_TRUE(holder.Lock(0ms));
    EXPECT_TRUE(FileExists(path));

    for (bool exclusive : {true, false}) {
        TFileLock other;
        ASSERT_TRUE(other.Open(path, exclusive));
        EXPECT_FALSE(other.Lock(60ms)) << exclusive;
        EXPECT_FALSE(other.Locked());
    }
    holder.Unlock();
    TFileLock other;
    ASSERT_TRUE(other.Open(path, true));
    EXPECT_TRUE(other.Lock(0ms));
}

TEST(FileLock, ReadersShareAndAReadOnlyFileServesEitherLock) {
    test::TempDir t;
    const std::string path = t.path() + "store.lock";
    TFileLock a, b;
    ASSERT_TRUE(a.Open(path, false));
    ASSERT_TRUE(b.Open(path, false));
    EXPECT_TRUE(a.Lock(0ms));
    EXPECT_TRUE(b.Lock(0ms));
    a.Unlock();
    b.Unlock();
    // Made by another user and left to read only: it still keeps writers apart.
    ::chmod(path.c_str(), 0444);
    TFileLock reader, writer;
    ASSERT_TRUE(reader.Open(path, false));
    ASSERT_TRUE(writer.Open(path, true));
    EXPECT_TRUE(reader.Lock(0ms));
    EXPECT_FALSE(writer.Lock(0ms));
    reader.Unlock();
    EXPECT_TRUE(writer.Lock(0ms));
    TFileLock none;
    EXPECT_FALSE(none.Open(t.path() + "missing/x.lock", false));
    EXPECT_THROW(none.Lock(0ms), EInOutError);
}

// A lock in a folder every user may write (/tmp): what another user left
// under its name is refused with the reason, never followed, never waited on.
TEST(FileLock, APrivateLockRefusesWhatAnotherUserCouldBend) {
    test::TempDir t;
    const std::string path = t.path() + "handheld.lock";
    {
        TFileLock mine;
        ASSERT_TRUE(mine.OpenPrivate(path, true));
        EXPECT_TRUE(mine.Lock(0ms));
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);  // nobody else can open it to hold it
    }
    // One made wider before (by an older program) is narrowed.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    {
        TFileLock mine;
        ASSERT_TRUE(mine.OpenPrivate(path, true));
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    // A planted link: its target is not made.
    const std::string link = t.path() + "link.lock", target = t.path() + "target";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    TFileLock viaLink;
    EXPECT_FALSE(viaLink.OpenPrivate(link, true));
    EXPECT_EQ(viaLink.Fault(), TLockFault::Link);
    EXPECT_FALSE(FileExists(target));

    // A FIFO does not keep the open waiting; a folder is no lock file either.
    const std::string fifo = t.path() + "fifo.lock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TFileLock viaFifo;
    EXPECT_FALSE(viaFifo.OpenPrivate(fifo, true));
    EXPECT_EQ(viaFifo.Fault(), TLockFault::NotRegular);
    ASSERT_TRUE(CreateDir(t.path() + "dir.lock"));
    EXPECT_FALSE(viaFifo.OpenPrivate(t.path() + "dir.lock", true));
    EXPECT_EQ(viaFifo.Fault(), TLockFault::NotRegular);

    TFileLock nowhere;
    EXPECT_FALSE(nowhere.OpenPrivate(t.path() + "missing/x.lock", true));
    EXPECT_EQ(nowhere.Fault(), TLockFault::System);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileLock, APrivateLockRefusesAFileAnotherUserOwns) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    test::TempDir t;
    // Readable by all, as another user's program may have left it, and not:
    // either way it is not this user's lock.
    for (const mode_t mode : {0644, 0600}) {
        const std::string path = t.Write("other" + std::to_string(mode) + ".lock", "");
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        TFileLock lock;
        EXPECT_FALSE(lock.OpenPrivate(path, true)) << mode;
        EXPECT_EQ(lock.Fault(), TLockFault::OtherOwner) << mode;
    }
}
