// The main window's backup and restore, headless, on a SQLite server folder
// holding a copy of the demo product database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "base/DateTime.h"
#include "base/Files.h"
#include "base/Variant.h"
#include "classes/FormResources.h"
#include "registry/RegistryIniFile.h"
#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "testsupport/UiTest.h"
#include "untDataTools.h"
#include "untRegistry.h"

namespace menvaro {
namespace {

using namespace storvik;
using test::TempDir;

class DataTools : public UiTest {
protected:
    // Builds the world each test needs: a server folder holding a copy of the demo database, an
    // empty program backup folder, and a settings file path that only Start fills.
    void SetUp() override {
        UiTest::SetUp();
        CreateDir(dir_.path() + "server");
        std::filesystem::copy_file(MENVARO_DEMO_DB_DIR "Velkoranth.db", server() + "Velkoranth.db");
        // The backup folder sits beside the executable, not in dir_, so it outlives a test; it is
        // removed here so backups planted or written by an earlier test cannot change what Exists
        // reports.
        std::filesystem::remove_all(ExeFolder() + "/DataBackup");
        // OpenRegIni takes the settings path from this variable, so it is set before Start opens
        // the settings.
        setenv("MENVARO_REGISTRY", (dir_.path() + "registry.reg").c_str(), 1);
    }
    void TearDown() override {
        // The window goes with the UI teardown first; the server objects and the settings are
        // released after it, and the variable is unset last so no later test reads this test's
        // file.
        UiTest::TearDown();
        ReleaseDmoObjects();
        CloseRegIni();
        unsetenv("MENVARO_REGISTRY");
    }
    std::string server() const { return dir_.path() + "server/"; }
    // Ends in exactly one delimiter whatever ExeFolder returns, the form the edits show and a
    // backup stores.
    std::string backups() const { return IncludeTrailingPathDelimiter(ExeFolder()) + "DataBackup/"; }

    // Writes the settings, opens them and makes the window, logging in.
    void Start(const std::string& database = "velkoranth", const std::string& extra = "") {
        // The extra lines go under the Corvanel key itself, where the tool keeps DataBackupDir and
        // SaveBackupDays; the server is the folder path with its trailing slash, under Initdata.
        WriteFileAtomic(dir_.path() + "registry.reg",
                        "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel]\r\n" +
                            extra +
                            "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel\\Initdata]\r\n"
                            "\"SQLServerName\"=\"" +
                            server() + "\"\r\n\"DataBaseName\"=\"" + database + "\"\r\n");
        OpenRegIni();
        // The login dialog comes up inside Create, so its answer has to be queued before the
        // window is made.
        Steps({[] { ClickNamed("btnOk"); }});
        form_ = Create<TfrmDataTools>(Application);
        // An ASSERT in a helper returns only from Start; the test goes on, but it is already
        // marked failed.
        ASSERT_TRUE(StepsDone());
        form_->Show();
        Pump();
    }
    // Presses a button whose click shows message boxes; each answer is the
    // name of the button to press, and the boxes' texts are kept in order.
    // `whileShown` runs while each box shows.
    void Press(void (TfrmDataTools::*click)(TObject*), std::deque<std::string> answers,
               const std::function<void()>& whileShown = nullptr) {
        // Cleared on each press, so texts_ holds only the boxes of this one click.
        texts_.clear();
        std::deque<std::function<void()>> steps;
        for (const std::string& answer : answers)
            steps.push_back([this, answer, whileShown] {
                // An ASSERT inside the step returns only from the step, so the box is not clicked
                // and StepsDone cannot report success.
                TCustomForm* box = Screen->ActiveForm();
                ASSERT_NE(box, nullptr);
                // A box with no control named Message adds nothing, so texts_ can be shorter than
                // answers.
                if (auto* m = dynamic_cast<TControl*>(box->FindComponent("Message"))) texts_.push_back(m->Caption());
                // Runs before the click, so it sees the folder as it is while the box waits for
                // its answer.
                if (whileShown) whileShown();
                ClickNamed(answer);
            });
        Steps(std::move(steps));
        (form_->*click)(nullptr);
        EXPECT_TRUE(StepsDone());
    }
    // 0.4 of a day is 9:36, a time well inside the given day, so the picker's date part is that
    // day.
    void SetDate(TDateTime date) { form_->dtpBackupDate->SetDateTime(date + 0.4); }
    std::string Setting(const std::string& name) const {
        TRegistryIniFile ini("SOFTWARE\\Corvanel");
        // "(none)" tells a missing value apart from one stored empty.
        return ini.ValueExists("", name) ? ini.ReadString("", name, "") : "(none)";
    }
    void PlantBackups() {
        // With the date at 10 May and the default 7 days, 20240503 is exactly 7 days back and is
        // kept, while 20240502 and 20240101 are older and go.
        for (const char* name : {"database20240502", "database20240503", "database20240101"})
            WriteFileAtomic(backups() + name, "old");
    }
    bool Exists(const std::string& name) const { return FileExists(backups() + name); }

    TempDir dir_{"storvik-tools"};
    TfrmDataTools* form_ = nullptr;
    std::vector<std::string> texts_;
};

// Every backup made on this date is named database20240510.
const TDateTime kMay10 = EncodeDate(2024, 5, 10);

TEST_F(DataTools, StartsWithTheDefaultFolderTodayAndTheStoredDays) {
    // dword:0000000e is 14; the stored folder is the one ignored, the days are the ones taken.
    Start("velkoranth", "\"DataBackupDir\"=\"/chosen/earlier/\"\r\n\"SaveBackupDays\"=dword:0000000e\r\n");
    EXPECT_EQ(form_->edBackupDir->Text(), backups());
    EXPECT_EQ(form_->edResumeDir->Text(), backups());
    EXPECT_TRUE(DirectoryExists(backups()));
    // At start the setting is stored without its trailing delimiter; a backup stores it with one,
    // which lets later tests see whether a backup saved the settings.
    EXPECT_EQ(Setting("DataBackupDir"), ExcludeTrailingPathDelimiter(backups()));  // reset at every start
    EXPECT_EQ(form_->edtSaveBackupDays->Text(), "14");
    EXPECT_EQ(form_->pgTooltype->ActivePageIndex(), 0);
    // DateOf drops the time of day, so today's date is compared whatever time the pickers hold.
    EXPECT_EQ(DateOf(form_->dtpBackupDate->DateTime()), Date());
    EXPECT_EQ(DateOf(form_->dtpResumeDate->DateTime()), Date());
    EXPECT_EQ(form_->Caption(), "Menvaro工具系列");
    EXPECT_EQ(form_->lblName->Caption(), "Menvaro数据恢复备份工具");
}

TEST_F(DataTools, ABackupThatSucceedsSavesTheSettingsAndDeletesTheOlderBackups) {
    Start();
    PlantBackups();
    SetDate(kMay10);
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"备份数据库成功!"}));
    EXPECT_TRUE(Exists("database20240510"));
    // More than 1000 bytes: a real copy of the database, not a planted short file.
    EXPECT_GT(FileSize(backups() + "database20240510"), 1000);
    EXPECT_FALSE(Exists("database20240502"));
    EXPECT_FALSE(Exists("database20240101"));
    EXPECT_TRUE(Exists("database20240503"));
    EXPECT_EQ(Setting("DataBackupDir"), backups());  // with its trailing delimiter
    // No days were stored, so the edit held the default 7 and the backup saved it.
    EXPECT_EQ(Setting("SaveBackupDays"), "7");
}

TEST_F(DataTools, AFailedBackupSavesTheSettingsButDeletesNothing) {
    Start("nosuchdatabase");
    PlantBackups();
    SetDate(kMay10);
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    // The reason under it: the error's own text, for a cause of no words of its own.
    ASSERT_EQ(texts_.size(), 1u);
    // The failure line, then after CRLF the error's text naming the database and the server
    // folder.
    EXPECT_EQ(texts_[0], "备份数据库失败!\r\n无法打开数据库\"nosuchdatabase\"：" + server() + "中没有文件nosuchdatabase.db");
    EXPECT_FALSE(Exists("database20240510"));
    EXPECT_TRUE(Exists("database20240502"));
    EXPECT_TRUE(Exists("database20240101"));
    // The settings are saved before the backup runs, so a failure still leaves them written; only
    // the deleting waits for success.
    EXPECT_EQ(Setting("DataBackupDir"), backups());
    EXPECT_EQ(Setting("SaveBackupDays"), "7");
}

TEST_F(DataTools, WithoutAWaitWindowNothingIsBackedUpOrDeleted) {
    Start();
    PlantBackups();
    SetDate(kMay10);
    // Kept by value so the real form text can be registered again afterwards.
    const TFormResource real = *FindFormResource("TfrmShowInfo");
    // An unknown property makes the wait window fail to load from this text.
    RegisterFormResource("TfrmShowInfo", "broken.form", "object frmShowInfo: TfrmShowInfo\n  NoSuchValue = 1\nend\n");
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    UnregisterFormResource("TfrmShowInfo");
    // Put back at once so the tests after this one get the real form.
    RegisterFormResource(real.ClassName, real.FileName, real.Text);
    EXPECT_EQ(texts_, (std::vector<std::string>{"无法建立进度表."}));
    EXPECT_FALSE(Exists("database20240510"));
    EXPECT_TRUE(Exists("database20240502"));
    // The value has its trailing delimiter, unlike the one the start stored, so the settings were
    // saved before the wait window was made.
    EXPECT_EQ(Setting("DataBackupDir"), backups());
}

TEST_F(DataTools, OverwritingSetsTheOldBackupAsideUntilTheNewOneIsWritten) {
    Start();
    SetDate(kMay10);
    WriteFileAtomic(backups() + "database20240510", "old backup");
    // No: nothing saved, nothing deleted, the file as it was.
    PlantBackups();
    // The start's value, without trailing delimiter; a save would add one.
    const std::string before = Setting("DataBackupDir");
    Press(&TfrmDataTools::fxbtnBackupClick, {"No"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"恢复文件已存在！\r\n是否覆盖它？"}));
    EXPECT_EQ(ReadFileBytes(backups() + "database20240510"), "old backup");
    EXPECT_TRUE(Exists("database20240502"));
    // Unchanged: the question comes before the settings are saved.
    EXPECT_EQ(Setting("DataBackupDir"), before);
    // Yes, and the backup is written: the old one goes.
    Press(&TfrmDataTools::fxbtnBackupClick, {"Yes", "OK"});
    EXPECT_EQ(texts_[1], "备份数据库成功!");
    EXPECT_NE(ReadFileBytes(backups() + "database20240510"), "old backup");
    // database20240510.old is where the old backup is set aside; a finished backup leaves none.
    EXPECT_FALSE(Exists("database20240510.old"));
    EXPECT_FALSE(Exists("database20240502"));
}

TEST_F(DataTools, OverwritingWithABackupThatFailsPutsTheOldOneBackBeforeTheMessage) {
    Start("nosuchdatabase");
    SetDate(kMay10);
    WriteFileAtomic(backups() + "database20240510", "old backup");
    std::vector<std::string> files;  // the folder while each box shows
    // Records the folder at each box: the backup's content, plus " and .old" when a set-aside copy
    // is there.
    Press(&TfrmDataTools::fxbtnBackupClick, {"Yes", "OK"}, [&] {
        files.push_back(Exists("database20240510") ? ReadFileBytes(backups() + "database20240510") : "(none)");
        files.back() += Exists("database20240510.old") ? " and .old" : "";
    });
    ASSERT_EQ(texts_.size(), 2u);
    EXPECT_EQ(texts_[0], "恢复文件已存在！\r\n是否覆盖它？");
    // Only the failure line is checked; the reason under it is not.
    EXPECT_TRUE(texts_[1].starts_with("备份数据库失败!\r\n")) << texts_[1];
    // At the question nothing is set aside yet, and by the failure message the old backup is
    // already back under its name.
    EXPECT_EQ(files, (std::vector<std::string>{"old backup", "old backup"}));
    EXPECT_EQ(ReadFileBytes(backups() + "database20240510"), "old backup");
    EXPECT_FALSE(Exists("database20240510.old"));
}

TEST_F(DataTools, ADamagedOrForeignBackupIsNotRestoredAndTheReasonIsTold) {
    Start();
    SetDate(kMay10);
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    const std::string file = backups() + "database20240510";
    const std::string good = ReadFileBytes(file);
    // A valid SQLite database without the product tables.
    test::MakeDatabase(dir_.path() + "orders.db", "create table Orders (N int)");
    const struct {
        std::string content;
        const char* reason;
    } cases[] = {
        {good.substr(0, good.size() - 1), "备份文件已损坏。"},
        {ReadFileBytes(dir_.path() + "orders.db"), "备份文件不是Menvaro数据库的备份。"},
    };
    form_->dtpResumeDate->SetDateTime(kMay10);
    const std::string before = ReadFileBytes(server() + "Velkoranth.db");
    for (const auto& c : cases) {
        WriteFileAtomic(file, c.content);
        Press(&TfrmDataTools::fxbtnResumeClick, {"OK"});
        EXPECT_EQ(texts_, (std::vector<std::string>{std::string("恢复数据库失败!\r\n") + c.reason}));
        // EXPECT_TRUE with == rather than EXPECT_EQ, so a failure prints the short note instead of
        // both databases' bytes.
        EXPECT_TRUE(ReadFileBytes(server() + "Velkoranth.db") == before) << "the database changed";
    }
    // A named pipe under the backup's name is refused at once, not waited on.
    ASSERT_TRUE(DeleteFile(file));
    // Opening a named pipe for reading blocks until a writer comes, so the restore has to check
    // the file's type before it opens it, or Press would never return.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    Press(&TfrmDataTools::fxbtnResumeClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"恢复数据库失败!\r\n备份文件不是普通文件(是命名管道、设备或文件夹)。"}));
    EXPECT_TRUE(ReadFileBytes(server() + "Velkoranth.db") == before) << "the database changed";
}

TEST_F(DataTools, ABackupSetAsideByAKilledRunIsBackBeforeTheBackupAsksAboutIt) {
    Start();
    SetDate(kMay10);
    // Only the set-aside copy exists, as a killed run would leave it; the backup moves it back
    // first, so the overwrite question is asked about it.
    WriteFileAtomic(backups() + "database20240510.old", "old backup");
    Press(&TfrmDataTools::fxbtnBackupClick, {"No"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"恢复文件已存在！\r\n是否覆盖它？"}));
    EXPECT_EQ(ReadFileBytes(backups() + "database20240510"), "old backup");
    EXPECT_FALSE(Exists("database20240510.old"));
}

TEST_F(DataTools, ABackupSetAsideByAKilledRunIsBackBeforeTheRestoreLooksForIt) {
    Start();
    SetDate(kMay10);
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    ASSERT_TRUE(RenameFile(backups() + "database20240510", backups() + "database20240510.old"));
    // A leftover temporary copy of the kind a backup writes; the restore removes it along with
    // putting the .old file back.
    WriteFileAtomic(backups() + ".database20240510.12345.tmp", "half a copy");
    form_->dtpResumeDate->SetDateTime(kMay10);
    Press(&TfrmDataTools::fxbtnResumeClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"恢复数据库成功!"}));
    EXPECT_TRUE(Exists("database20240510"));
    EXPECT_FALSE(Exists("database20240510.old"));
    EXPECT_FALSE(Exists(".database20240510.12345.tmp"));
}

TEST_F(DataTools, DaysOutsideOneToTenThousandAreRefusedBeforeAnythingHappens) {
    // A stored value is written to the edit as it is; a lone sign reads 0.
    Start("velkoranth", "\"SaveBackupDays\"=dword:00000000\r\n");
    PlantBackups();
    SetDate(kMay10);
    // Each way leaves a value outside 1 to 10000: the stored 0, 20000, -3, 0.5 below 1, or a lone
    // sign, which reads 0.
    const std::function<void()> ways[] = {
        [] {},  // the stored 0
        [this] { form_->edtSaveBackupDays->SetValue(Variant(20000)); },
        [this] { form_->edtSaveBackupDays->SetValue(Variant(-3)); },
        [this] { form_->edtSaveBackupDays->SetValue(Variant(0.5)); },
        [this] { form_->edtSaveBackupDays->SetText("-"); },
        [this] { form_->edtSaveBackupDays->SetText("+"); },
    };
    for (const auto& way : ways) {
        way();
        // Shows the edit's text in a failure, to tell the cases apart.
        SCOPED_TRACE(form_->edtSaveBackupDays->Text());
        Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
        EXPECT_EQ(texts_, (std::vector<std::string>{"保留备份天数必须在1到10000之间！"}));
        EXPECT_FALSE(Exists("database20240510"));
        EXPECT_TRUE(Exists("database20240502"));
        // Still 0: a refusal comes before the settings are saved, unlike a failed backup.
        EXPECT_EQ(Setting("SaveBackupDays"), "0");
    }
    // An empty field raises the conversion error: nothing is done either.
    form_->edtSaveBackupDays->SetText("");
    EXPECT_TRUE(form_->edtSaveBackupDays->Value().IsNull());
    // The conversion error leaves the handler instead of a message box, so it is called directly,
    // not through Press.
    EXPECT_THROW(form_->fxbtnBackupClick(nullptr), EVariantTypeCastError);
    EXPECT_FALSE(Exists("database20240510"));
    EXPECT_EQ(Setting("SaveBackupDays"), "0");
    // Typed text is clamped by the edit, and a fraction cut to whole days.
    form_->edtSaveBackupDays->SetText("20000.9");
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"备份数据库成功!"}));
    EXPECT_EQ(form_->edtSaveBackupDays->Text(), "10000");
    EXPECT_EQ(Setting("SaveBackupDays"), "10000");
    // 10 May 2024 less 10000 days is 23 December 1996, so a backup from 2024 is kept.
    EXPECT_TRUE(Exists("database20240101"));  // not older than 10000 days
}

TEST_F(DataTools, TheFolderIsTakenAsTypedForTheCheckAndTheName) {
    Start();
    SetDate(kMay10);
    // The trailing blank is part of the folder's name and must not be trimmed.
    const std::string blank = dir_.path() + "folder ";
    CreateDir(blank);
    form_->edBackupDir->SetText(blank);
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"备份数据库成功!"}));
    EXPECT_TRUE(FileExists(blank + "/database20240510"));
    // Stored as typed, with a delimiter added after the blank.
    EXPECT_EQ(Setting("DataBackupDir"), blank + "/");
    form_->edBackupDir->SetText(dir_.path() + "missing");
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"备份文件目录不存在！\r\n请重新选择存在的目录！"}));
}

// Deeper than the 512 bytes the database engine takes for a path.
TEST_F(DataTools, AFolderOfAnyLengthIsBackedUpIntoAndRestoredFrom) {
    Start();
    SetDate(kMay10);
    // Each part is 250 bytes, within the usual 255-byte name limit, while the whole path is over
    // 501 bytes plus dir_'s path.
    const std::string deep = dir_.path() + std::string(250, 'a') + "/" + std::string(250, 'b');
    ASSERT_TRUE(ForceDirectories(deep));
    form_->edBackupDir->SetText(deep);
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"备份数据库成功!"}));
    EXPECT_TRUE(FileExists(deep + "/database20240510"));
    // Typed without a trailing delimiter, as for the backup.
    form_->edResumeDir->SetText(deep);
    form_->dtpResumeDate->SetDateTime(kMay10);
    Press(&TfrmDataTools::fxbtnResumeClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"恢复数据库成功!"}));
}

TEST_F(DataTools, ARestoreNeedsItsFolderAndFileAndBringsTheRowsBack) {
    Start();
    SetDate(kMay10);
    Press(&TfrmDataTools::fxbtnBackupClick, {"OK"});
    form_->edResumeDir->SetText(dir_.path() + "missing");
    Press(&TfrmDataTools::fxbtnResumeClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"恢复文件目录不存在！\r\n请重新选择存在的目录！"}));
    // The folder without its trailing delimiter is accepted.
    form_->edResumeDir->SetText(ExcludeTrailingPathDelimiter(backups()));
    // No backup is named for 9 May, so the file check refuses it.
    form_->dtpResumeDate->SetDateTime(kMay10 - 1);
    Press(&TfrmDataTools::fxbtnResumeClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"恢复文件不存在！"}));
    form_->dtpResumeDate->SetDateTime(kMay10);
    const std::string before = Setting("SaveBackupDays");
    Press(&TfrmDataTools::fxbtnResumeClick, {"OK"});
    EXPECT_EQ(texts_, (std::vector<std::string>{"恢复数据库成功!"}));
    EXPECT_EQ(Setting("SaveBackupDays"), before);  // a restore saves nothing
}

using DataToolsDeathTest = DataTools;

// The start-up's way out at once ("请安装Menvaro服务端!", exit code 0): the
// server objects go in their order there too.
TEST_F(DataToolsDeathTest, TheServerObjectsGoInTheirOrderWhenTheStartEndsAtOnce) {
    const std::string log = dir_.path() + "released";
    // The server objects append their names to this file as they are released.
    setenv("MENVARO_TEST_DBADMIN_RELEASE_LOG", log.c_str(), 1);
    const std::string settings = "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel\\Initdata]\r\n"
                                 "\"SQLServerName\"=\"" +
                                 server() + "\"\r\n\"DataBaseName\"=\"velkoranth\"\r\n";
    // The block runs in a child process; exit 0 comes only from the start's own way out, 3 if
    // Create returned, 4 if the box was not the expected one.
    EXPECT_EXIT(
        {
            WriteFileAtomic(dir_.path() + "registry.reg", settings);
            OpenRegIni();
            // Another program takes the backup folder's setting away while
            // the login is asked for.
            Steps({[&] {
                       // Rewrites the file without the Corvanel key, dropping the folder setting
                       // the start had written there.
                       WriteFileAtomic(dir_.path() + "registry.reg", settings);
                       ClickNamed("btnOk");
                   },
                   [] {
                       auto* m = dynamic_cast<TControl*>(Screen->ActiveForm()->FindComponent("Message"));
                       // Exit 4 makes a wrong box fail the exit-code check instead of being
                       // clicked away.
                       if (!m || m->Caption() != "请安装Menvaro服务端!") std::exit(4);
                       ClickNamed("OK");
                   }});
            form_ = Create<TfrmDataTools>(Application);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("MENVARO_TEST_DBADMIN_RELEASE_LOG");
    // Read in the parent after the child ended; no file reads as empty, which fails the order
    // check.
    EXPECT_EQ(FileExists(log) ? ReadFileBytes(log) : "", "Application\nDatabase\nBackup\nRestore\nSQLServer\n");
}

}  // namespace
}  // namespace menvaro
