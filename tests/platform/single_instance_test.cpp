/*
 * Forks a real second process to check that one model's lock is held by one process at a time. The
 * child tries the lock, sends the result back and keeps what it got until told to end, while the
 * parent tries the same model and another. Further tests cover lock paths that cannot be opened
 * and how the path is built. The folder comes from the environment, so each test sets that before
 * it asks for a path or a lock.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.h"

using namespace platform;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// A second process that takes the lock, reports its result on a pipe and holds the lock
// until the parent closes the other pipe.
class OtherProcess {
public:
    explicit OtherProcess(const std::string& model) {
        int report[2], hold[2];
        if (::pipe(report) != 0 || ::pipe(hold) != 0) throw std::runtime_error("pipe");
        mPid = ::fork();
        // The child must drop its copy of the hold pipe's write end. With that open, its own read
        // below would never see end of file and End() would wait forever.
        if (mPid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            const char result = static_cast<char>(AcquireInstanceLock(model));
            (void)!::write(report[1], &result, 1);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        mHold = hold[1];
        // If the child dies before reporting, the read returns 0 and the result is the cast of -1.
        char c = -1;
        if (::read(report[0], &c, 1) != 1) c = -1;
        ::close(report[0]);
        result = static_cast<InstanceLock>(c);
    }
    ~OtherProcess() { End(); }
    // Closing the pipe ends the child's read loop, and waiting for its exit means its lock is gone
    // when this returns. A second call, such as the destructor's after an explicit End(), does
    // nothing.
    void End() {
        if (mPid <= 0) return;
        ::close(mHold);
        int status;
        ::waitpid(mPid, &status, 0);
        mPid = -1;
    }
    InstanceLock result;

private:
    pid_t mPid = -1;
    int mHold = -1;
};

TEST(SingleInstance, SecondProcessIsToldAnotherCopyRuns) {
    TempDir dir;
    ScopedEnv run("XDG_RUNTIME_DIR", dir.Path().c_str());
    OtherProcess other("DSP-8");
    ASSERT_EQ(other.result, InstanceLock::Acquired);
    EXPECT_EQ(AcquireInstanceLock("DSP-8"), InstanceLock::AlreadyRunning);
    EXPECT_EQ(AcquireInstanceLock("DSP-6"), InstanceLock::Acquired);  // another model is another lock
    ReleaseInstanceLock();
    other.End();
    EXPECT_EQ(AcquireInstanceLock("DSP-8"), InstanceLock::Acquired);
    // The fork copies the parent's memory and descriptors while the parent holds the lock, yet the
    // child must still be told that a copy runs.
    OtherProcess late("DSP-8");
    EXPECT_EQ(late.result, InstanceLock::AlreadyRunning);
    late.End();
    ReleaseInstanceLock();
    OtherProcess after("DSP-8");
    EXPECT_EQ(after.result, InstanceLock::Acquired);
}

TEST(SingleInstance, LockFileThatCannotBeUsedIsNotAnotherCopy) {
    TempDir dir;
    ScopedEnv run("XDG_RUNTIME_DIR", dir.Path().c_str());
    std::filesystem::create_directory(InstanceLockPath("folder"));
    EXPECT_EQ(AcquireInstanceLock("folder"), InstanceLock::CouldNotCreate);
    // The link points at nothing. Opening it in the usual way would create the target, which the
    // last check rules out.
    std::filesystem::create_symlink(dir / "elsewhere", InstanceLockPath("link"));
    EXPECT_EQ(AcquireInstanceLock("link"), InstanceLock::CouldNotCreate);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(SingleInstance, LockPathNamesTheModelInItsFolder) {
    TempDir dir;
    {
        ScopedEnv run("XDG_RUNTIME_DIR", dir.Path().c_str());
        EXPECT_EQ(InstanceLockPath("A/B\n"), dir / "KORVELQUOR_A_B_.lock");
    }
    // Without a runtime folder the path falls back to TMPDIR, which users may share, so the user
    // id joins the name: for id 1000 it ends in "M.1000.lock".
    ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", dir.Path().c_str());
    EXPECT_EQ(InstanceLockPath("M"), dir / ("KORVELQUOR_M." + std::to_string(::getuid()) + ".lock"));
}

}  // namespace
