// The helpers the other tests stand on: temporary folders, copies of
// programs and the runner that uses them, and expected error messages.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testsupport/ChildProgram.h"
#include "testsupport/ErrorMessage.h"
#include "testsupport/TempDir.h"

namespace fs = std::filesystem;

namespace menvaro::test {
namespace {

std::string Read(const std::string& path) {
    // Binary mode keeps the bytes as written, so UTF-8 text compares byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TempDir, IsANewFolderUnderTheTemporaryFolderAndGoesWithAllItHolds) {
    std::string kept;
    {
        // Two folders made with the same tag must still differ.
        TempDir a("tag"), b("tag");
        kept = a.path();
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(a.path().back(), '/');
        // With the trailing '/', the first parent_path drops only the slash, so this checks that
        // the folder itself sits directly in the system's temporary folder.
        EXPECT_EQ(fs::path(a.path()).parent_path().parent_path(), fs::temp_directory_path());
        // rfind with position 0 is a starts-with test on the folder's name.
        EXPECT_EQ(fs::path(a.path()).parent_path().filename().string().rfind("menvaro-tag-", 0), 0u);
        EXPECT_EQ(Read(a.Write("f.txt", "数据")), "数据");
        fs::create_directories(a.path() + "x/y");
        a.Write("x/y/z");
        // A nested file without any permissions checks that removal reaches through subfolders and
        // unreadable files.
        fs::permissions(a.path() + "x/y/z", fs::perms::none);
    }
    // Once both objects leave the scope, the folder and everything in it are gone.
    EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDir, AFileThatCannotBeWrittenIsAnError) {
    TempDir dir;
    // The missing subfolder makes the write fail, and that failure must raise rather than pass
    // silently.
    EXPECT_THROW(dir.Write("no/such/folder"), std::runtime_error);
}

TEST(CopyProgram, CopiesTheBytesAndThePermissions) {
    TempDir from, to;
    const std::string program = from.Write("tool", "#!/bin/sh\nexit 0\n");
    // An uncommon mode, so the copy must carry the permissions exactly rather than take default
    // ones.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read);
    EXPECT_EQ(CopyProgram(program, to.path()), to.path() + "tool");
    EXPECT_EQ(Read(to.path() + "tool"), Read(program));
    EXPECT_EQ(fs::status(to.path() + "tool").permissions(), fs::perms::owner_all | fs::perms::group_read);
    // The optional third argument names the copy.
    EXPECT_EQ(CopyProgram(program, to.path(), "other"), to.path() + "other");
    EXPECT_TRUE(fs::exists(to.path() + "other"));
}

// The runner starts the copy, with the files asked for beside it, passes the
// arguments on, answers the program's status and leaves nothing behind.
TEST(RunCopy, RunsTheProgramFromATemporaryCopyWithItsFilesBesideIt) {
    TempDir dir;
    // The script writes its own folder as the first line of the file given as $1, then the
    // contents of beside.txt, and exits 3 so the passed-on status can be checked.
    const std::string program = dir.Write("where",
                                          "#!/bin/sh\n"
                                          "here=$(dirname \"$0\")\n"
                                          "echo \"$here\" > \"$1\"\n"
                                          "cat \"$here/beside.txt\" >> \"$1\"\n"
                                          "exit 3\n");
    fs::permissions(program, fs::perms::owner_all);
    const std::string beside = dir.Write("beside.txt", "found\n");
    const std::string out = dir.path() + "out.txt";
    // "--with" asks for beside.txt next to the copy; the program comes next, and out reaches the
    // script as $1.
    const TChildResult ran = RunChild(MENVARO_RUN_COPY, {.args = {"--with", beside, program, out}});
    ASSERT_EQ(ran.signal, 0);
    EXPECT_EQ(ran.status, 3);
    const std::string text = Read(out);
    const std::string copy = text.substr(0, text.find('\n'));
    // The first line of output is the copy's folder: it differs from the original's, and it is
    // removed after the run.
    EXPECT_NE(copy + "/", dir.path());
    EXPECT_EQ(text.substr(text.find('\n') + 1), "found\n");
    EXPECT_FALSE(fs::exists(copy));
    // Without a program it says how it is used.
    EXPECT_EQ(RunChild(MENVARO_RUN_COPY).status, 2);
}

TEST(ErrorMessage, AnswersTheMessageOfTheErrorRaised) {
    // The function is run, and the caught error's message is answered.
    EXPECT_EQ(ErrorMessage<std::invalid_argument>([] { throw std::invalid_argument("bad value"); }), "bad value");
    // A base class catches what derives from it.
    EXPECT_EQ(ErrorMessage<std::logic_error>([] { throw std::invalid_argument("derived"); }), "derived");
}

TEST(ErrorMessage, NothingRaisedOrAnotherKindFailsTheTest) {
    // EXPECT_NONFATAL_FAILURE checks that ErrorMessage records a non-fatal failure containing this
    // text instead of throwing or aborting the test.
    EXPECT_NONFATAL_FAILURE(ErrorMessage<std::runtime_error>([] {}), "but nothing was raised");
    // A logic_error is no runtime_error, so it is not caught as the kind asked for; the failure
    // names its type and message.
    EXPECT_NONFATAL_FAILURE(ErrorMessage<std::runtime_error>([] { throw std::logic_error("wrong kind"); }),
                            "std::logic_error was raised: wrong kind");
}

}  // namespace
}  // namespace menvaro::test
