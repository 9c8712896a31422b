// The one way tests run a child: what it is given and how its end is told.
#include "testsupport/ChildProgram.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace menvaro::test {
namespace {

TEST(ChildProgram, AProgramGetsItsArgumentsAndEnvironmentAndItsEndIsTold) {
    // "sh" fills $0, so "one two" is $1. The bare "HOME" entry leaves HOME unset, as the expected
    // "none" shows.
    const TChildResult said = RunChild(
        "/bin/sh", {.args = {"-c", "echo \"$1 $CHILD_A ${HOME-none}\"; echo oops >&2; exit 3", "sh", "one two"},
                    .env = {"CHILD_A=a", "HOME"}});
    EXPECT_TRUE(said.Exited(3));
    EXPECT_EQ(said.out, "one two a none\n");
    EXPECT_EQ(said.err, "oops\n");

    // Even with a bare environment the output shows HOME absent yet PATH present, and "sh" is
    // found without a full path.
    const TChildResult bare = RunChild("sh", {.args = {"-c", "echo ${HOME-none} ${PATH:+path}"},
                                               .env = {"CHILD_A=a"}, .bareEnvironment = true});
    EXPECT_EQ(bare.out, "none path\n");

    // A child ended by a signal reports it in signal with a shell-style status of 128 plus the
    // number (143 for SIGTERM), yet Exited answers false for that value.
    const TChildResult killed = RunChild("/bin/sh", {.args = {"-c", "kill -TERM $$"}});
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(killed.status, 128 + SIGTERM);
    EXPECT_FALSE(killed.Exited(128 + SIGTERM));

    // The one-second limit ends the 30-second sleep early; status -1 marks that.
    const TChildResult late = RunChild("/bin/sleep", {.args = {"30"}}, std::chrono::seconds(1));
    EXPECT_EQ(late.status, -1);

    EXPECT_THROW(RunChild("/no/such/program"), std::runtime_error);
}

TEST(ChildProgram, AFunctionRunsInAChildAndItsAnswerIsItsExitStatus) {
    // The lambda's return value becomes the exit status, and what it writes to descriptor 1 lands
    // in out.
    const TChildResult answered = RunChild([] { return ::write(1, "x", 1) == 1 ? 5 : 6; });
    EXPECT_TRUE(answered.Exited(5));
    EXPECT_EQ(answered.out, "x");
    // raise does not return here, so the end is told by the signal alone.
    EXPECT_EQ(RunChild([] { return ::raise(SIGABRT); }).signal, SIGABRT);

    // What it prints through stdio is not lost at its end, and the end of
    // its input reaches it as it does a program.
    TChildProgram reader(
        [] {
            std::printf("ready\n");
            // Flushed so "ready" reaches the parent before the child blocks reading; ReadLine
            // waits on it.
            std::fflush(stdout);
            char byte;
            // Reads until read answers 0, which happens only once the parent closes the input.
            while (::read(0, &byte, 1) > 0) {
            }
            std::printf("input ended");
            return 0;
        },
        {.input = true});
    EXPECT_EQ(reader.ReadLine(), "ready");
    // Without this the read loop never ends and Finish waits out its 20 seconds.
    reader.CloseInput();
    const TChildResult read = reader.Finish(std::chrono::seconds(20));
    EXPECT_TRUE(read.Exited(0));
    EXPECT_EQ(read.out, "input ended");
}

TEST(ChildProgram, ItsOutputIsReadAsItComesAndItsInputEnded) {
    TChildProgram child("/bin/sh", {.args = {"-c", "echo ready; read line; echo \"got [$line]\""}, .input = true});
    EXPECT_EQ(child.ReadLine(), "ready");
    child.CloseInput();
    // The shell's read meets end of input, so $line is empty; the next ReadLine answers "" once
    // output has ended.
    EXPECT_EQ(child.ReadLine(), "got []");
    EXPECT_EQ(child.ReadLine(), "");
    EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace menvaro::test
