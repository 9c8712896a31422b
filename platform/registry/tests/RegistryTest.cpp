/*
 * Exercises the registry-style settings store end to end. A TRegistryIniFile over a TRegistryStore
 * path reads and writes typed values, and the tests check the exact export text that lands on
 * disk. They also check which hand-written or damaged files are taken or refused, and which file
 * modes, owners and lock files a write leaves. Each test gets its own fixture and so its own
 * temporary folder, and the store file sits one folder below it, so the first write must create
 * that folder. Several tests fork child programs to show that the lock file beside the store
 * serializes writers across processes and makes readers wait, or fail after a bounded wait.
 */
#include "registry/RegistryIniFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "base/FileLock.h"
#include "base/Files.h"
#include "base/NumberText.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/ErrorMessage.h"
#include "testsupport/TempDir.h"

using namespace menvaro;

namespace {

// Store() builds a new TRegistryStore on every call, so each call acts like a separate opener of
// the same file and sees only what was saved.
class RegistryTest : public ::testing::Test {
protected:
    // The conf subfolder is not made here, so the write path itself must create it; dir_.path() is
    // concatenated with no separator added.
    void SetUp() override { path_ = dir_.path() + "conf/registry.reg"; }

    TRegistryStore Store() const { return TRegistryStore(path_); }
    // Puts exact bytes in place without the store's writer, so tests can hand the reader forms the
    // writer never produces, or damaged files.
    void WriteRaw(const std::string& text) {
        ForceDirectories(ExtractFileDir(path_));
        WriteFileAtomic(path_, text);
    }
    // The updater's way of opening its key.
    TRegistryIniFile OpenUpdaterKey() {
        // An empty base key, then an absolute path with a leading backslash under the machine
        // root; passing true to OpenKey creates the key, which shows up as a written section
        // header.
        TRegistryIniFile ini("", Store());
        ini.SetRootKey(HKEY_LOCAL_MACHINE);
        ini.OpenKey("\\SOFTWARE\\Corvanel\\Halvane", true);
        return ini;
    }

    test::TempDir dir_{"reg"};
    std::string path_;
};

}  // namespace

TEST_F(RegistryTest, MissingValuesGiveDefaultsAndOpeningCreatesTheKey) {
    TRegistryIniFile ini = OpenUpdaterKey();
    EXPECT_EQ(ini.ReadString("DataSource", "ServerName", "(local)"), "(local)");
    EXPECT_FALSE(ini.ReadBool("DataSource", "LoginType", false));
    EXPECT_EQ(ini.ReadInteger("", "SaveBackupDays", 7), 7);
    // Reading missing values writes nothing; only the header and the created key's empty section
    // appear, with CRLF line ends and a blank line closing each section.
    EXPECT_EQ(ReadFileBytes(path_),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel\\Halvane]\r\n\r\n");
}

TEST_F(RegistryTest, TypedValuesAreStoredInTheExportSyntax) {
    {
        // The first argument is the base key under the machine root; an empty section name means
        // that base key itself.
        TRegistryIniFile ini("SOFTWARE\\Corvanel", Store());
        ini.WriteString("Initdata", "SQLServerName", "POS\\SQL \"main\"");
        ini.WriteInteger("", "SaveBackupDays", 30);
        ini.WriteBool("Initdata", "Flag", true);
        ini.WriteInteger("", "Negative", -2);
        ini.WriteString("", "DataBackupDir", "/var/备份/");
    }
    // Worked example: base-key values come first, in write order, then the subkey. 30 is stored as
    // dword:0000001e, -2 as the 32-bit two's complement fffffffe, and true as dword:00000001.
    // Backslash and quote inside text get a backslash in front, while UTF-8 text is kept byte for
    // byte.
    EXPECT_EQ(ReadFileBytes(path_),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel]\r\n"
              "\"SaveBackupDays\"=dword:0000001e\r\n"
              "\"Negative\"=dword:fffffffe\r\n"
              "\"DataBackupDir\"=\"/var/备份/\"\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel\\Initdata]\r\n"
              "\"SQLServerName\"=\"POS\\\\SQL \\\"main\\\"\"\r\n"
              "\"Flag\"=dword:00000001\r\n\r\n");
    TRegistryIniFile ini("software\\corvanel", Store());  // names ignore letter case
    EXPECT_EQ(ini.ReadString("INITDATA", "sqlservername", ""), "POS\\SQL \"main\"");
    EXPECT_EQ(ini.ReadInteger("", "SaveBackupDays", 7), 30);
    EXPECT_EQ(ini.ReadInteger("", "Negative", 0), -2);
    EXPECT_TRUE(ini.ReadBool("Initdata", "Flag", false));
    // A dword value read as text gives its decimal form.
    EXPECT_EQ(ini.ReadString("", "SaveBackupDays", ""), "30");
    EXPECT_TRUE(ini.ValueExists("", "DataBackupDir"));
    TStringList names;
    ini.ReadSection("", names);
    // Value names come back in the order they were written.
    EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"SaveBackupDays", "Negative", "DataBackupDir"}));
    ini.ReadSections(names);
    // Only subkeys of the base key are listed, not the base key itself, and the list's earlier
    // three entries are replaced.
    EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Initdata"}));
}

TEST_F(RegistryTest, ReadsWhatOtherToolsWriteIncludingHexFormsAndDecimalText) {
    // Input another tool might write: a UTF-8 byte order mark, LF-only lines, a comment line, an @
    // default value, a hex value continued by a trailing backslash onto an indented line, and
    // UTF-16LE text in hex(1) form.
    WriteRaw(
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
        "; written by the server setup\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel\\Halvane\\DataSource]\n"
        "\"ServerName\"=\"10.0.0.2,1433\"\n"
        "\"LoginType\"=\"1\"\n"
        "\"Days\"=\"twelve\"\n"
        "@=\"default\"\n"
        "\"Blob\"=hex:01,02,\\\n"
        "  03\n"
        "\"Wide\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\n");
    TRegistryIniFile ini = OpenUpdaterKey();
    EXPECT_EQ(ini.ReadString("DataSource", "ServerName", ""), "10.0.0.2,1433");
    // The text "1" counts as true.
    EXPECT_TRUE(ini.ReadBool("DataSource", "LoginType", false));
    // Text that is not a number falls back to the default instead of throwing.
    EXPECT_EQ(ini.ReadInteger("DataSource", "Days", 5), 5);
    // An empty value name reads the @ default value.
    EXPECT_EQ(ini.ReadString("DataSource", "", ""), "default");
    // The hex(1) bytes are UTF-16LE ending in a NUL pair, and they decode to a, CR, LF, b.
    EXPECT_EQ(ini.ReadString("DataSource", "Wide", ""), "a\r\nb");
    // Plain hex binary cannot be read as text; the read throws rather than returning the default.
    EXPECT_THROW(ini.ReadString("DataSource", "Blob", ""), ERegistryException);
    // Writing keeps what it does not understand.
    ini.WriteString("DataSource", "UserName", "sa");
    const std::string after = ReadFileBytes(path_);
    // The continued Blob value is written back joined onto one line; Wide keeps its hex(1) bytes
    // unchanged.
    EXPECT_NE(after.find("\"Blob\"=hex:01,02,03\r\n"), std::string::npos);
    EXPECT_NE(after.find("\"Wide\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"), std::string::npos);
}

TEST_F(RegistryTest, TextWithLineBreaksRoundTrips) {
    TRegistryIniFile ini("SOFTWARE\\Corvanel", Store());
    // Both a CR LF pair and a lone LF inside a quoted value must survive a save and a fresh load
    // by a second instance.
    ini.WriteString("", "Note", "line1\r\nline2\n");
    TRegistryIniFile again("SOFTWARE\\Corvanel", Store());
    EXPECT_EQ(again.ReadString("", "Note", ""), "line1\r\nline2\n");
}

// Files the reader takes, in forms the writer itself does not use: after
// one write by a program they read the same (the first once became a file
// no program accepted).
TEST_F(RegistryTest, WhatTheReaderTakesReadsTheSameAfterAWrite) {
    // No blank line follows the header; each case appends one line for value P under the base key.
    const std::string head = "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel]\r\n";
    struct Case {
        std::string line;
        TRegValue value;
    } cases[] = {
        {std::string("\"P\"=\"a\rb\0c\"", 11), {"P", REG_SZ, std::string("a\rb\0c", 5), 0, ""}},
        {"\"P\"=\"a\rb\"", {"P", REG_SZ, "a\rb", 0, ""}},
        {"\"P\"=hex(4):01,02", {"P", REG_DWORD, "", 0, "\x01\x02"}},
        {"\"P\"=hex(4):01,02,03,04", {"P", REG_DWORD, "", 0x04030201, ""}},
        {"\"P\"=hex(1):61,00,0a,00,00,00,00,00", {"P", REG_SZ, "a\n", 0, ""}},
        {"\"P\"=hex(2):25,00", {"P", REG_EXPAND_SZ, "%", 0, ""}},
        {"\"P\"=hex(0):", {"P", 0, "", 0, ""}},
        {"\"P\"=DWORD:0000000A", {"P", REG_DWORD, "", 10, ""}},
    };
    // Worked cases: quoted text may hold CR and NUL; hex(4) with two bytes stays raw bytes, while
    // 01,02,03,04 becomes little-endian 0x04030201; hex(1) drops trailing NUL pairs; hex(2) gives
    // expandable text; hex(0) gives type 0; the dword prefix matches in any letter case, so A
    // reads as 10.
    for (const Case& c : cases) {
        WriteRaw(head + c.line + "\r\n");
        // Writing an unrelated value makes the store load, re-serialize and save the whole file,
        // so P is checked after its own round trip.
        TRegistryIniFile("SOFTWARE\\Corvanel", Store()).WriteInteger("", "Other", 1);
        // Load returns the parsed tree, so type, text, dword and raw bytes can be compared without
        // the ini layer converting them.
        const TRegistryData data = Store().Load();
        const TRegKey* key = data.FindKey("SOFTWARE\\Corvanel");
        ASSERT_NE(key, nullptr) << c.line;
        const TRegValue* v = TRegistryData::FindValue(*key, "P");
        ASSERT_NE(v, nullptr) << c.line;
        EXPECT_EQ(v->Type, c.value.Type) << c.line;
        EXPECT_EQ(v->Text, c.value.Text) << c.line;
        EXPECT_EQ(v->Dword, c.value.Dword) << c.line;
        EXPECT_EQ(v->Bytes, c.value.Bytes) << c.line;
    }
}

TEST_F(RegistryTest, ADamagedFileIsRefusedWithFileAndLineAndNeverOverwritten) {
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"REGEDIT5\r\n", 1},
        {"Windows Registry Editor Version 5.00\r\n\"x\"=\"y\"\r\n", 2},
        {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=\"unterminated\r\n", 4},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A\r\n", 2},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n", 2},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"n\"=dword:123\r\n", 3},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"n\"=hex:1,zz\r\n", 3},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\nn=\"v\"\r\n", 3},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"n\"=hex:01,\\\r\n", 3},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A\\\\B]\r\n", 2},
        // A continuation onto a blank line (read before the string once).
        {"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"n\"=hex:  \\\r\n\r\n", 3},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"n\"=hex:01,\\\n \t\n02\n", 3},
    };
    // Each damaged file must fail on both the read path and the write path, with a message naming
    // the file and the line where parsing stopped, and the file's bytes must stay as they were.
    for (const auto& c : cases) {
        WriteRaw(c.text);
        const std::string expected = "设置文件\"" + path_ + "\"第" + std::to_string(c.line) + "行已损坏：";
        EXPECT_THAT(test::ErrorMessage<ERegistryException>([&] {
                        TRegistryIniFile ini("", Store());
                        ini.OpenKey("\\A", true);
                        ini.ReadString("", "n", "");
                    }),
                    ::testing::HasSubstr(expected))
            << "for: " << c.text;
        TRegistryIniFile ini("", Store());
        // A file that could not be parsed is refused rather than replaced, so nothing the writer
        // did not understand is lost.
        EXPECT_THROW(ini.WriteString("A", "n", "v"), ERegistryException) << c.text;
        EXPECT_EQ(ReadFileBytes(path_), c.text);
    }
    // Bytes that are not UTF-8 get their own message, with no line number.
    WriteRaw("\xFF\xFE");
    EXPECT_EQ(test::ErrorMessage<ERegistryException>([&] { Store().Load(); }),
              "设置文件\"" + path_ + "\"不是UTF-8文本");
    // The whole message, as the administrator reads it.
    WriteRaw(cases[2].text);
    EXPECT_EQ(test::ErrorMessage<ERegistryException>([&] { Store().Load(); }),
              "设置文件\"" + path_ + "\"第4行已损坏：文本值必须是一个带引号的文本");
}

// What cannot be done with the file is told with the file and the system's
// reason.
TEST_F(RegistryTest, AFileThatCannotBeReadOrWrittenIsToldWithTheSystemsReason) {
    // /dev/null is not a folder, so creating the store's folder fails, and the system's error text
    // follows the quoted path.
    EXPECT_EQ(test::ErrorMessage<ERegistryException>(
                  [] { TRegistryIniFile("", TRegistryStore("/dev/null/registry.reg")).WriteString("A", "n", "v"); }),
              "无法建立设置文件\"/dev/null/registry.reg\"所在的文件夹：File exists");
    // Makes the store path itself a folder.
    ForceDirectories(path_);
    EXPECT_EQ(test::ErrorMessage<ERegistryException>([&] { Store().Load(); }),
              "设置文件\"" + path_ + "\"是一个文件夹");
    RemoveDir(path_);
    // A named pipe is refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_EQ(test::ErrorMessage<ERegistryException>([&] { Store().Load(); }),
              "设置文件\"" + path_ + "\"不是普通文件（是命名管道、设备或文件夹）");
    ::unlink(path_.c_str());
    // Another user's file in a folder this user may not write: read, not replaced.
    WriteRaw("Windows Registry Editor Version 5.00\r\n");
    // The lock file is made ahead of time and opened to all users with 0666, so the other user can
    // take the lock while only the store's folder decides the outcome.
    WriteFileAtomic(path_ + ".lock", "");
    for (const std::string& p : {dir_.path(), ExtractFileDir(path_)}) ::chmod(p.c_str(), 0755);
    ::chmod(path_.c_str(), 0644);
    ::chmod((path_ + ".lock").c_str(), 0666);
    // AnswerAsAnotherUser gives no answer when it cannot switch user, which makes the test skip
    // below.
    const std::optional<std::string> told = test::AnswerAsAnotherUser([&] {
        if (::geteuid() != 0) ::chmod(ExtractFileDir(path_).c_str(), 0555);
        try {
            TRegistryIniFile("", Store()).WriteString("A", "n", "v");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    });
    ::chmod(ExtractFileDir(path_).c_str(), 0755);
    if (!told) GTEST_SKIP() << "cannot become another user";
    // The other user may read the file, but the write fails with the system's permission reason
    // after the file's name.
    EXPECT_EQ(*told, "无法写入设置文件\"" + path_ + "\"：Permission denied");
}

TEST_F(RegistryTest, BadNamesAndValuesAreRefusedAndLoseNothing) {
    TRegistryIniFile ini("SOFTWARE\\Corvanel", Store());
    ini.WriteString("", "Keep", "me");
    // Every refused call below must throw before touching the file, which is checked against these
    // bytes at the end.
    const std::string before = ReadFileBytes(path_);
    // kMaxValueData is the largest accepted text: one byte more throws, and exactly that many is
    // accepted by the last line.
    EXPECT_THROW(ini.WriteString("", "Big", std::string(kMaxValueData + 1, 'x')), ERegistryException);
    // A NUL inside a section name, value name or text is refused.
    EXPECT_THROW(ini.WriteString(std::string("Init\0data", 9), "x", "y"), ERegistryException);
    EXPECT_THROW(ini.WriteString("", std::string("a\0b", 3), "y"), ERegistryException);
    // A name is one line of the file.
    EXPECT_THROW(ini.WriteString("", "a\nb", "y"), ERegistryException);
    EXPECT_THROW(ini.WriteString("Init\ndata", "x", "y"), ERegistryException);
    EXPECT_THROW(ini.WriteString("", "v", std::string("a\0b", 3)), ERegistryException);
    // A 256-character key name is refused.
    EXPECT_THROW(ini.WriteString(std::string(256, 'k'), "x", "y"), ERegistryException);
    // A doubled backslash makes an empty key component, refused even by a read.
    EXPECT_THROW(ini.ReadString("a\\\\b", "x", ""), ERegistryException);
    // Only the machine root is accepted.
    EXPECT_THROW(ini.SetRootKey(HKEY_CURRENT_USER), ERegistryException);
    EXPECT_THROW(TRegistryIniFile(std::string("SOFTWARE\0X", 10), Store()), ERegistryException);
    EXPECT_EQ(ReadFileBytes(path_), before);
    EXPECT_NO_THROW(ini.WriteString("", "Big", std::string(kMaxValueData, 'x')));
}

namespace {

// If stat fails, this records a test failure and returns a zeroed struct rather than stopping the
// test.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

// The settings file may hold the database password: a write keeps the mode
// it was given; a lock file made now takes the same, one that is there stays.
TEST_F(RegistryTest, AWriteKeepsTheModeOfTheFileAndOfAnExistingLockFile) {
    // For each starting mode, including read-only 0444, the replaced file keeps the mode, and a
    // lock file made by this write gets the same permission bits.
    for (mode_t mode : {0600, 0444, 0640, 0664}) {
        DeleteFile(path_ + ".lock");
        WriteRaw("Windows Registry Editor Version 5.00\r\n");
        ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
        TRegistryIniFile("SOFTWARE\\Corvanel", Store()).WriteString("Initdata", "LoginPasswd", "秘密");
        EXPECT_EQ(StatOf(path_).st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(StatOf(path_ + ".lock").st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(TRegistryIniFile("SOFTWARE\\Corvanel", Store()).ReadString("Initdata", "LoginPasswd", ""), "秘密");
    }
    // A lock file that already exists keeps its own 0604 rather than being set to the file's 0600.
    ASSERT_EQ(::chmod((path_ + ".lock").c_str(), 0604), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    TRegistryIniFile("SOFTWARE\\Corvanel", Store()).WriteInteger("", "SaveBackupDays", 9);
    EXPECT_EQ(StatOf(path_ + ".lock").st_mode & 07777, 0604u);
    EXPECT_EQ(StatOf(path_).st_mode & 07777, 0600u);
}

// A run as root (a tool started with sudo) leaves the file and a lock file
// it makes to the file's owner, who can go on writing them, also past a
// lock file an older run left to root.
TEST_F(RegistryTest, ARunAsRootLeavesTheFileAndItsLockToTheirOwner) {
    // chown to another owner needs root; 65534 serves only as some uid and gid other than root's.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    const uid_t user = 65534;
    const gid_t group = 65534;
    ASSERT_EQ(::chown(dir_.path().c_str(), user, group), 0);
    ForceDirectories(ExtractFileDir(path_));
    ASSERT_EQ(::chown(ExtractFileDir(path_).c_str(), user, group), 0);
    WriteRaw("Windows Registry Editor Version 5.00\r\n");
    ASSERT_EQ(::chown(path_.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);

    // After root writes, the replaced file and the newly made lock file must both belong to the
    // original owner, with the file's mode 0600.
    TRegistryIniFile("SOFTWARE\\Corvanel", Store()).WriteString("Initdata", "LoginPasswd", "秘密");
    for (const std::string& file : {path_, path_ + ".lock"}) {
        const struct stat st = StatOf(file);
        EXPECT_EQ(st.st_uid, user) << file;
        EXPECT_EQ(st.st_gid, group) << file;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    }

    // The user writes next, also after the lock file became root's.
    auto writeAsUser = [&](const std::string& value) {
        const test::TChildResult child = test::RunChild([&] {
            // Exit code 2 means switching identity failed; 1 means a store error, which is printed
            // to stderr.
            if (setgid(group) != 0 || setuid(user) != 0) return 2;
            try {
                TRegistryIniFile("SOFTWARE\\Corvanel", Store()).WriteString("Initdata", "LoginPasswd", value);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
            return 0;
        });
        std::fputs(child.err.c_str(), stderr);
        // Death by a signal maps to -1 so it can never pass as success.
        return child.signal ? -1 : child.status;
    };
    EXPECT_EQ(writeAsUser("one"), 0);
    // Hands the lock file to root with 0644, which the user can only read; the user's next write
    // must still succeed.
    ASSERT_EQ(::chown((path_ + ".lock").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((path_ + ".lock").c_str(), 0644), 0);
    EXPECT_EQ(writeAsUser("two"), 0);
    EXPECT_EQ(TRegistryIniFile("SOFTWARE\\Corvanel", Store()).ReadString("Initdata", "LoginPasswd", ""), "two");
    EXPECT_EQ(StatOf(path_).st_uid, user);
}

TEST_F(RegistryTest, AnUnwritableStoreStillReadsDefaults) {
    // Root ignores folder permissions, so the write could not fail.
    if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    ForceDirectories(ExtractFileDir(path_));
    ::chmod(ExtractFileDir(path_).c_str(), 0500);
    TRegistryIniFile ini("", Store());
    // When the key cannot be created, OpenKey reports false rather than throwing, and reads still
    // return defaults.
    EXPECT_FALSE(ini.OpenKey("\\SOFTWARE\\Corvanel", true));
    EXPECT_EQ(ini.ReadString("Initdata", "SQLServerName", "(local)"), "(local)");
    ::chmod(ExtractFileDir(path_).c_str(), 0700);
}

TEST_F(RegistryTest, WritersInSeveralProcessesLoseNoUpdate) {
    // 4 children with 25 read-modify-write updates each must leave the counter at exactly 100; an
    // update lost between one child's load and save would show as a smaller count.
    constexpr int kProcs = 4, kEach = 25;
    TRegistryIniFile("SOFTWARE\\Corvanel", Store()).WriteInteger("", "Counter", 0);
    std::vector<std::unique_ptr<test::TChildProgram>> kids;
    for (int p = 0; p < kProcs; ++p)
        kids.push_back(std::make_unique<test::TChildProgram>([&] {
            for (int i = 0; i < kEach; ++i)
                Store().Update([](TRegistryData& d) {
                    TRegKey& k = d.CreateKey("SOFTWARE\\Corvanel");
                    // Dereferenced with no null check because the parent wrote Counter before
                    // starting the children.
                    TRegValue v = *TRegistryData::FindValue(k, "Counter");
                    ++v.Dword;
                    TRegistryData::SetValue(k, v);
                    return true;
                });
            return 0;
        }));
    for (const auto& k : kids) EXPECT_TRUE(k->Finish().Exited(0));
    EXPECT_EQ(TRegistryIniFile("SOFTWARE\\Corvanel", Store()).ReadInteger("", "Counter", -1), kProcs * kEach);
}

TEST_F(RegistryTest, AReaderWaitsForTheWriterHoldingTheLock) {
    TRegistryIniFile("SOFTWARE\\Corvanel", Store()).WriteString("", "State", "old");
    test::TChildProgram writer([&] {
        Store().Update([&](TRegistryData& d) {
            TRegistryData::SetValue(d.CreateKey("SOFTWARE\\Corvanel"), TRegValue{"State", REG_SZ, "new", 0, ""});
            // Tell the parent we hold the lock, then keep it a while.
            (void)!write(1, "x", 1);
            usleep(300 * 1000);
            return true;
        });
        return 0;
    });
    // Read blocks until the child's byte arrives, so the child already holds the lock when the
    // read below starts.
    ASSERT_EQ(writer.Read(), "x");
    // Without the shared lock this read would see "old".
    EXPECT_EQ(TRegistryIniFile("SOFTWARE\\Corvanel", Store()).ReadString("", "State", ""), "new");
    writer.Wait();
}

TEST_F(RegistryTest, AHeldLockMakesReadsAndWritesFailAfterABoundedWaitNamingTheFile) {
    TRegistryIniFile("SOFTWARE\\Corvanel", Store()).WriteString("", "State", "old");
    const std::string before = ReadFileBytes(path_);
    // Another program holding the lock (flock locks belong to an open file).
    TFileLock other;
    ASSERT_TRUE(other.Open(path_ + ".lock", true));
    ASSERT_TRUE(other.Lock());
    // A 50 ms bound keeps the wait for the held lock short.
    const TRegistryStore store(path_, std::chrono::milliseconds(50));
    const std::string held = "设置文件\"" + path_ + "\"被另一个程序占用,无法读取";
    // Reading and writing fail with the same message, which names the file.
    EXPECT_EQ(test::ErrorMessage<ERegistryException>([&] { TRegistryIniFile("", store).ReadString("A", "B", ""); }),
              held);
    EXPECT_EQ(test::ErrorMessage<ERegistryException>(
                  [&] { TRegistryIniFile("SOFTWARE\\Corvanel", store).WriteString("", "State", "new"); }),
              held);
    // The write that timed out changed nothing.
    EXPECT_EQ(ReadFileBytes(path_), before);
    other.Unlock();
    // After the lock is released, the same store reads the old value.
    EXPECT_EQ(TRegistryIniFile("SOFTWARE\\Corvanel", store).ReadString("", "State", ""), "old");
}

TEST_F(RegistryTest, DefaultPathFollowsTheEnvironment) {
    // The registry variable, when set, names the file directly; otherwise XDG_CONFIG_HOME is used,
    // and otherwise HOME's .config folder.
    setenv("MENVARO_REGISTRY", "/x/y.reg", 1);
    EXPECT_EQ(TRegistryStore::DefaultPath(), "/x/y.reg");
    unsetenv("MENVARO_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(TRegistryStore::DefaultPath(), "/cfg/menvaro/registry.reg");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/admin", 1);
    EXPECT_EQ(TRegistryStore::DefaultPath(), "/home/admin/.config/menvaro/registry.reg");
}

TEST_F(RegistryTest, DeletingValuesAndSections) {
    TRegistryIniFile ini("SOFTWARE\\Corvanel", Store());
    ini.WriteString("Initdata", "A", "1");
    ini.WriteString("Initdata", "B", "2");
    // DeleteKey takes a section and a value name, and it removes only that value.
    ini.DeleteKey("Initdata", "A");
    EXPECT_FALSE(ini.ValueExists("Initdata", "A"));
    EXPECT_TRUE(ini.ValueExists("Initdata", "B"));
    ini.EraseSection("Initdata");
    EXPECT_FALSE(ini.SectionExists("Initdata"));
    // The base key still exists under the empty section name after its subkey is erased.
    EXPECT_TRUE(ini.SectionExists(""));
}
