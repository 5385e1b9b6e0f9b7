/*
 * Checks that a serial device has one holder at a time, across processes and within one, and that
 * a refused caller learns who holds it. Pseudo-terminals stand in for the device, and a forked
 * child plays the other program, reporting over one pipe and waiting on a second. The lock belongs
 * to the file that was opened and not to the path, which the link tests show from both sides. The
 * last test feeds lock table text straight to FlockHolder, so that it needs no real lock.
 */
#include "tools/hostlib/device_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_folder.h"

namespace hostlib {
namespace {

// The path is the one the caller asked for, even when that is a link, so the expected text is
// built from the path given to Acquire.
std::string InUse(const std::string &path, pid_t pid) {
    return path + " is in use by another program (pid " + std::to_string(pid) + ")";
}

// A child process that takes the lock and holds it until told to go.
class LockingChild {
public:
    // Returns after the child has answered, so a test can call Locked() at once without racing the
    // child. If the fork fails, pid_ is -1, the read below meets end of file and locked_ stays
    // false.
    explicit LockingChild(const std::string &path) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must drop its own copy of this write end: while it is open, the read on
            // release[0] can never see end of file and the child would not finish.
            close(release[1]);
            DeviceLock lock;
            std::string message;
            const char answer =
                lock.Acquire(path, &message) == DeviceLock::Result::Locked ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            char ignored;
            (void)!read(release[0], &ignored, 1); // returns when the parent closes its end
            // Leaves without running the destructors and exit handlers copied from the test
            // process. The kernel closes the device, and the lock goes with it.
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies before answering gives
        // end of file here instead of a read that hangs.
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char answer = 'n';
        locked_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~LockingChild() { Finish(); }
    // Closing the pipe is what wakes the child, so it has to come before waitpid or both would
    // wait for ever. Once waitpid returns the lock is free. Both fields are reset, so the
    // destructor may call this again after a test did.
    void Finish() {
        if (release_ >= 0) close(release_);
        release_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool Locked() const { return locked_; }
    // Gives -1 after Finish(), so a test must read the pid while the child still runs.
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

TEST(DeviceLock, ASecondHolderIsToldTheDeviceAndThePidOfTheFirst) {
    PseudoTerminal line;
    ASSERT_TRUE(line.Ok());
    LockingChild child(line.SlavePath());
    ASSERT_TRUE(child.Locked());

    DeviceLock lock;
    std::string message;
    EXPECT_EQ(lock.Acquire(line.SlavePath(), &message), DeviceLock::Result::Busy);
    EXPECT_EQ(message, InUse(line.SlavePath(), child.Pid()));
    // A refused Acquire leaves the object holding nothing, and the same object can try again
    // below.
    EXPECT_FALSE(lock.Held());

    child.Finish();
    EXPECT_EQ(lock.Acquire(line.SlavePath(), &message), DeviceLock::Result::Locked) << message;
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(lock.Path(), line.SlavePath());
}

TEST(DeviceLock, ALinkToTheDeviceMeetsTheSameLock) {
    PseudoTerminal line;
    ASSERT_TRUE(line.Ok());
    const testsupport::TempFolder folder("device_lock_test");
    const std::string link = folder.PathOf("radio");
    std::filesystem::create_symlink(line.SlavePath(), link);

    // Both locks live in one process, so the conflict has to be between two opens of the file. A
    // POSIX record lock would not refuse the second one.
    DeviceLock first, second;
    std::string message;
    ASSERT_EQ(first.Acquire(line.SlavePath(), &message), DeviceLock::Result::Locked) << message;
    EXPECT_EQ(second.Acquire(link, &message), DeviceLock::Result::Busy);
    // Within one process the holder is this process.
    EXPECT_EQ(message, InUse(link, getpid()));
    first.Release();
    EXPECT_EQ(second.Acquire(link, &message), DeviceLock::Result::Locked) << message;
}

// A link pointed at a new device (a node made again) names a file whose
// lock is free: the lock held covers only the file it was taken on.
TEST(DeviceLock, ItCoversTheFileItWasTakenOnNotThePath) {
    PseudoTerminal first, second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    // The pid in the name keeps test runs at the same time apart. A leftover link is removed
    // first, because create_symlink throws when the name exists.
    const std::string link =
        std::filesystem::temp_directory_path() / ("device_lock_cover." + std::to_string(getpid()));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(first.SlavePath(), link);

    DeviceLock lock;
    std::string message;
    EXPECT_FALSE(lock.Covers(link)) << "nothing held";
    ASSERT_EQ(lock.Acquire(link, &message), DeviceLock::Result::Locked) << message;
    EXPECT_TRUE(lock.Covers(link));
    // The link and its target name one file, so both are covered although the lock was taken
    // through the link.
    EXPECT_TRUE(lock.Covers(first.SlavePath()));
    EXPECT_FALSE(lock.Covers(second.SlavePath()));

    std::filesystem::remove(link);
    EXPECT_FALSE(lock.Covers(link)) << "the path names nothing";
    std::filesystem::create_symlink(second.SlavePath(), link);
    EXPECT_FALSE(lock.Covers(link)) << "the path names another file";
    DeviceLock other;
    EXPECT_EQ(other.Acquire(link, &message), DeviceLock::Result::Locked)
        << "the new file's lock is free: " << message;
    // Released so that the next Acquire can succeed. That call is made on a lock which still holds
    // the first device, and it moves the lock to the file the link names now.
    other.Release();
    ASSERT_EQ(lock.Acquire(link, &message), DeviceLock::Result::Locked) << message;
    EXPECT_TRUE(lock.Covers(link));
    lock.Release();
    EXPECT_FALSE(lock.Covers(link));
    std::filesystem::remove(link);
}

TEST(DeviceLock, ADeviceThatCannotBeOpenedIsUnavailable) {
    DeviceLock lock;
    std::string message;
    EXPECT_EQ(lock.Acquire("/dev/no-such-radio", &message), DeviceLock::Result::Unavailable);
    EXPECT_EQ(message, "cannot open /dev/no-such-radio: No such file or directory");
    EXPECT_FALSE(lock.Held());
}

TEST(DeviceLock, TheHolderIsReadFromTheFlockLineOfTheFile) {
    // The lock table writes the device as major:minor in hex, so this one appears as fd:01,
    // followed by the inode in decimal.
    const dev_t device = makedev(0xfd, 0x01);
    struct Case {
        const char *name;
        const char *locks;
        // 0 means that no holder was found.
        pid_t holder;
    };
    // Each row differs from a match in one respect: the lock's kind, the device (00:05), the inode
    // (78, or 770, which merely starts with 77), or the arrow that marks a waiter. Lines that are
    // cut short or have no number for the pid must be passed over.
    const Case cases[] = {
        {"the file's flock", "1: FLOCK  ADVISORY  WRITE 4321 fd:01:77 0 EOF\n", 4321},
        {"among others",
         "1: POSIX  ADVISORY  WRITE 11 fd:01:77 0 EOF\n"
         "2: FLOCK  ADVISORY  WRITE 22 fd:01:78 0 EOF\n"
         "3: FLOCK  ADVISORY  WRITE 33 00:05:77 0 EOF\n"
         "4: FLOCK  ADVISORY  WRITE 44 fd:01:77 0 EOF\n",
         44},
        {"a waiter holds nothing",
         "5: FLOCK  ADVISORY  WRITE 55 fd:01:77 0 EOF\n"
         "5: -> FLOCK  ADVISORY  WRITE 66 fd:01:77 0 EOF\n",
         55},
        {"only a waiter", "5: -> FLOCK  ADVISORY  WRITE 66 fd:01:77 0 EOF\n", 0},
        {"only a POSIX lock", "1: POSIX  ADVISORY  WRITE 11 fd:01:77 0 EOF\n", 0},
        {"another inode", "1: FLOCK  ADVISORY  WRITE 11 fd:01:770 0 EOF\n", 0},
        {"nothing", "", 0},
        {"garbage", "FLOCK\n1:\n1: FLOCK ADVISORY WRITE x fd:01:77\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlockHolder(c.locks, device, 77), c.holder);
    }
}

} // namespace
} // namespace hostlib
