// Pelgrane as a user meets it: the program run headless with a UI script,
// a settings file, the demo database and a folder standing for the handheld.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>
#include <filesystem>

#include "base/FileLock.h"
#include "base/Files.h"
#include "base/Strings.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/SqliteFile.h"
#include "testsupport/TempDir.h"
#include "uUpdatePda.h"

namespace menvaro {
namespace {

using test::TempDir;

// What else a run of the program has: variables over its environment,
// and a command in front of it (one that runs it as another user or with a
// limit).
struct TJob {
    std::vector<std::string> env{};
    std::vector<std::string> wrapper{};
};

class Pelgrane : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy of the program of its own: its "xml" folder is beside it.
        CreateDir(dir_.path() + "bin");
        test::CopyProgram(MENVARO_PELGRANE, bin());
        test::CopyProgram(MENVARO_RAPI, bin(), "librapi.so");
        ForceDirectories(device() + "Program Files/Menvaro餐点");
        UseDatabaseIn(MENVARO_DEMO_DB_DIR);
    }
    std::string bin() const { return dir_.path() + "bin/"; }
    std::string xml() const { return bin() + "xml/"; }
    std::string device() const { return dir_.path() + "device/"; }
    std::string onDevice() const { return device() + "Program Files/Menvaro餐点/"; }
    void UseDatabaseIn(const std::string& folder) {
        WriteFileAtomic(dir_.path() + "registry.reg",
                        "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel\\Halvane\\DataSource]\r\n"
                        "\"ServerName\"=\"" +
                            folder + "\"\r\n");
    }
    // Starts the program on the script file `script`, printing into `out`.
    std::unique_ptr<test::TChildProgram> Start(const std::string& script, const std::string& out,
                                               const std::string& deviceRoot = "", TJob job = {}) const {
        // The handheld's lock lives in the runtime folder: this test's own.
        job.env.insert(job.env.begin(), {"MENVARO_UI=headless", "MENVARO_REGISTRY=" + dir_.path() + "registry.reg",
                                         "MENVARO_UI_SCRIPT=" + script,
                                         "MENVARO_DEVICE_ROOT=" + (deviceRoot.empty() ? device() : deviceRoot),
                                         "XDG_RUNTIME_DIR=" + dir_.path()});
        return std::make_unique<test::TChildProgram>(
            bin() + "Pelgrane", test::TChildRun{.env = job.env, .output = out, .wrapper = job.wrapper});
    }
    // Runs the program on `script`; answers its exit status and keeps what it printed.
    int Run(const std::string& script, const std::string& deviceRoot = "", const TJob& job = {}) {
        WriteFileAtomic(dir_.path() + "run.script", script);
        const int status =
            Start(dir_.path() + "run.script", dir_.path() + "out.txt", deviceRoot, job)->Wait(std::chrono::seconds(60));
        output_ = ReadFileBytes(dir_.path() + "out.txt");
        return status;
    }
    void ExpectHandheldHoldsEveryBuiltFile() const {
        const std::vector<std::string> built = Names(xml());
        EXPECT_EQ(Names(onDevice()), built);
        for (const std::string& name : built)
            EXPECT_EQ(ReadFileBytes(onDevice() + name), ReadFileBytes(xml() + name)) << name;
    }
    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<std::string> names;
        TSearchRec rec;
        for (int r = FindFirst(folder + "*", 0, rec); r == 0; r = FindNext(rec)) names.push_back(rec.Name);
        FindClose(rec);
        return names;
    }

    // The reports of the copy's crash log, "Pelgrane.elf" beside it.
    std::vector<std::string> LoggedReports() const {
        const std::string log = bin() + "Pelgrane.elf";
        if (!FileExists(log)) return {};
        std::vector<std::string> reports;
        const std::string text = ReadFileBytes(log);
        for (std::size_t at = text.find("OstrelLog "); at != std::string::npos;) {
            const std::size_t end = text.find("\r\n\r\n\r\n\r\n", at);
            if (end == std::string::npos) break;
            reports.push_back(text.substr(at, end - at));
            at = text.find("OstrelLog ", end);
        }
        return reports;
    }

    // Starts the copy with only `env` (and PATH) as its environment, its
    // output into `out`.
    std::unique_ptr<test::TChildProgram> StartProgram(const std::vector<std::string>& env,
                                                      const std::string& out) const {
        return std::make_unique<test::TChildProgram>(bin() + "Pelgrane",
                                                     test::TChildRun{.env = env, .output = out, .bareEnvironment = true});
    }
    // The names of a process's threads; none once it has ended.
    static std::vector<std::string> ThreadNames(pid_t pid) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name)) names.push_back(name);
        }
        // A zombie keeps its folder, and no thread.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find(") Z ") != std::string::npos) names.clear();
        return names;
    }

    // Makes the program's world one that the user 65534 reaches and the
    // program's own folder one it may not write: every folder readable, the
    // "xml" folder, the handheld and `runtime` (when given) its own. How the
    // program runs as that user; no wrapper when this takes root.
    TJob AsAnotherUser(const std::string& runtime) {
        if (::geteuid() != 0) return {};
        const auto give = [](const std::string& path) {
            return ::chown(path.c_str(), test::kAnotherUser, test::kAnotherUser) == 0;
        };
        ForceDirectories(xml());
        ForceDirectories(dir_.path() + "db");
        std::filesystem::copy_file(MENVARO_DEMO_DB_DIR "Velkoranth.db", dir_.path() + "db/Velkoranth.db",
                                   std::filesystem::copy_options::overwrite_existing);
        UseDatabaseIn(dir_.path() + "db");
        WriteFileAtomic(dir_.path() + "registry.reg.lock", "");
        bool ok = ::chmod(dir_.path().c_str(), 0755) == 0 && give(xml());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(device()))
            ok = ok && give(entry.path());
        if (!runtime.empty()) ok = ok && CreateDir(runtime) && give(runtime) && ::chmod(runtime.c_str(), 0700) == 0;
        for (const std::string& f : {dir_.path() + "registry.reg", dir_.path() + "registry.reg.lock",
                                     dir_.path() + "db/Velkoranth.db"})
            ok = ok && ::chmod(f.c_str(), 0644) == 0;
        EXPECT_TRUE(ok);
        return {{"XDG_RUNTIME_DIR=" + runtime}, test::AsAnotherUserWrapper()};
    }

    TempDir dir_{"pelgrane"};
    std::string output_;
};

TEST_F(Pelgrane, StartsWithItsFoldersBrowsesForASourceAndQuitsCleanly) {
    TempDir chosen("source");
    EXPECT_EQ(Run("expect edSource text \"" + xml() +
                  "\"\n"
                  "expect edDestination text \"\\\\Program Files\\\\Menvaro餐点\"\n"
                  "expect lblHint text \"请生成资料\"\n"
                  "expect btnUpdateData enabled false\n"
                  "expect btnBuildData enabled true\n"
                  "click btnSource\n"
                  "expect Title text \"在PC上选择资料来源\"\n"
                  "type Folder \"" +
                  ExcludeTrailingPathDelimiter(chosen.path()) +
                  "\"\n"
                  "click OK\n"
                  "expect edSource text \"" +
                  chosen.path() +
                  "\"\n"
                  "click btnClose\n"),
              0)
        << output_;
}

TEST_F(Pelgrane, BuildsUpdatesTwiceAndLeavesExactlyTheBuiltFilesOnTheHandheld) {
    ForceDirectories(xml());
    WriteFileAtomic(xml() + "Room.txt", "A01,大厅1号台\r\nB01,牡丹厅\r\n");
    WriteFileAtomic(onDevice() + "urgentdish03.xml", "<UrgentDish/>\r\n");  // emptied since
    WriteFileAtomic(onDevice() + "dish01.xml", "old");
    EXPECT_EQ(Run("click btnBuildData\n"
                  "expect lblHint text \"生成PDA资料完成,请更新到PDA上... \"\n"
                  "expect btnBuildData enabled false\n"
                  "expect btnUpdateData enabled true\n"
                  "click btnUpdateData\n"
                  "expect lblHint text \"更新基本资料到PDA已完成！\"\n"
                  "expect btnUpdateData enabled true\n"
                  "expect btnClose enabled true\n"
                  "click btnUpdateData\n"
                  "expect lblHint text \"更新基本资料到PDA已完成！\"\n"
                  "click btnClose\n"),
              0)
        << output_;
    const std::vector<std::string> built = Names(xml());
    // 27 data files, Room.txt, and the server file where this PC has an address.
    EXPECT_EQ(built.size(), 28u + (FileExists(xml() + "sock.xml") ? 1 : 0));
    EXPECT_EQ(Names(onDevice()), built);
    for (const std::string& name : built)
        EXPECT_EQ(ReadFileBytes(onDevice() + name), ReadFileBytes(xml() + name)) << name;
    EXPECT_EQ(ReadFileBytes(xml() + "dish01.xml"), ReadFileBytes(MENVARO_GOLDEN_DIR "dish01.xml"));
}

// The damaged settings file's exception reaches the application's handler,
// where the crash logger writes it to "Pelgrane.elf" beside the program; a
// build then says where the settings are damaged.
TEST_F(Pelgrane, ADamagedSettingsFileIsLoggedAndNothingCanBeUpdated) {
    WriteFileAtomic(dir_.path() + "registry.reg",
                    "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanel\r\n");
    const std::string before = ReadFileBytes(dir_.path() + "registry.reg");
    const std::string script = "expect btnUpdateData enabled false\n"
                               "click btnBuildData\n"
                               "expect Message text \"服务端没有设置数据源！\\r\\n设置文件\\\"" +
                               dir_.path() +
                               "registry.reg\\\"第2行已损坏：键行必须以\\\"]\\\"结尾\"\n"
                               "click OK\n"
                               "close UpdateForm\n";
    EXPECT_EQ(Run(script), 0) << output_;
    EXPECT_EQ(ReadFileBytes(dir_.path() + "registry.reg"), before);  // never overwritten
    const std::vector<std::string> reports = LoggedReports();
    ASSERT_EQ(reports.size(), 1u) << output_;
    const std::string& r = reports[0];
    EXPECT_EQ(r.rfind("OstrelLog 4.5.4\r\n", 0), 0u);
    EXPECT_NE(r.find("  2.4 Type   : ERegistryException\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find("  2.5 Message: 设置文件\"" + dir_.path() +
                     "registry.reg\"第2行已损坏：键行必须以\"]\"结尾.\r\n"),
              std::string::npos)
        << r;
    // The settings reader's source file, with a procedure and a line: the
    // line tables read at the report's first lookup, not at start-up.
    const std::size_t row = r.find("|RegistryStore.cpp");
    ASSERT_NE(row, std::string::npos) << r;
    const std::string line = r.substr(row, r.find("\r\n", row) - row);
    const std::vector<std::string> cells = SplitString(line, '|');
    ASSERT_EQ(cells.size(), 6u) << line;  // "", unit, class, procedure, line, ""
    EXPECT_NE(Trim(cells[3]), "") << line;
    EXPECT_TRUE(!Trim(cells[4]).empty() && std::isdigit(static_cast<unsigned char>(cells[4][0]))) << line;

    // 33 runs keep the 32 newest reports, each of the same exception address.
    for (int i = 1; i < 33; ++i) ASSERT_EQ(Run(script), 0) << output_;
    const std::vector<std::string> kept = LoggedReports();
    ASSERT_EQ(kept.size(), 32u);
    const auto address = [](const std::string& report) {
        const std::size_t at = report.find("  2.2 Address: ");
        return report.substr(at, report.find("\r\n", at) - at);
    };
    for (const std::string& k : kept) EXPECT_EQ(address(k), address(r));
}

// A signal sent to the program while it waits for input: its report goes to
// the log, and the program ends by the signal.
TEST_F(Pelgrane, AFaultSignalFromOutsideIsLoggedAndEndsTheProgram) {
    // Sent once the program runs its script: the logger was installed before
    // the program's entry, so the screenshot says it is ready. Under SDL's
    // offscreen driver, where the script's wait takes real time.
    const std::string ready = dir_.path() + "ready.png";
    WriteFileAtomic(dir_.path() + "run.script",
                    "screenshot UpdateForm \"" + ready + "\"\nwait 30000\nclose UpdateForm\n");
    const auto program = Start(dir_.path() + "run.script", dir_.path() + "out.txt", "",
                               {{"MENVARO_UI=sdl", "SDL_VIDEODRIVER=offscreen"}});
    program->WaitFor([&] { return FileExists(ready); }, std::chrono::seconds(60));
    program->Send(SIGSEGV);
    const int status = program->Wait();
    EXPECT_GT(status, 0) << status;
    const std::vector<std::string> reports = LoggedReports();
    ASSERT_EQ(reports.size(), 1u) << ReadFileBytes(dir_.path() + "out.txt");
    // Sent from outside: no access violation of the program's own.
    EXPECT_NE(reports[0].find("  2.4 Type   : EExternalException\r\n"), std::string::npos) << reports[0];
}

// The five fatal signals sent from outside at moments of the start-up under
// the SDL backend (whose libraries start threads of their own and allocate
// much): as soon as the logger runs, before the main window exists; while
// the window and its drawing threads are made; while the script waits.
// Each gives exactly one report naming the sender, and the program ends by
// the signal without hanging.
TEST_F(Pelgrane, EveryFatalSignalAtStartUpIsLoggedOnceAndEndsTheProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers end a program by some signals themselves, with a status.
    constexpr bool sanitizer = true;
#else
    constexpr bool sanitizer = false;
#endif
    enum TMoment { mLoggerRuns, mWindowMade, mScriptWaits };
    const std::string ready = dir_.path() + "ready.png";
    const std::string script = dir_.path() + "run.script";
    WriteFileAtomic(script, "screenshot UpdateForm \"" + ready + "\"\nwait 30000\nclose UpdateForm\n");
    const std::vector<std::string> env{"MENVARO_UI=sdl",
                                       "SDL_VIDEODRIVER=offscreen",
                                       "MENVARO_REGISTRY=" + dir_.path() + "registry.reg",
                                       "MENVARO_UI_SCRIPT=" + script,
                                       "MENVARO_DEVICE_ROOT=" + device(),
                                       "XDG_RUNTIME_DIR=" + dir_.path()};
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        for (TMoment moment : {mLoggerRuns, mWindowMade, mScriptWaits}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", moment " + std::to_string(moment));
            DeleteFile(bin() + "Pelgrane.elf");
            DeleteFile(ready);
            const auto program = StartProgram(env, dir_.path() + "out.txt");
            const pid_t pid = program->Pid();
            // The logger's reporter thread is named once every fatal signal is handled.
            bool sent = false;
            for (int i = 0; i < 30000 && !sent; ++i) {
                const std::vector<std::string> threads = ThreadNames(pid);
                if (threads.empty()) break;  // ended before
                const bool logger = std::find(threads.begin(), threads.end(), "OstrelLog") != threads.end();
                const bool started = FileExists(ready);
                if (logger && (moment == mLoggerRuns || (moment == mWindowMade && (threads.size() > 2 || started)) ||
                               (moment == mScriptWaits && started))) {
                    sent = program->Send(signal);
                    break;
                }
                ::usleep(1000);
            }
            const int status = program->Wait(std::chrono::seconds(60));
            ASSERT_TRUE(sent) << ReadFileBytes(dir_.path() + "out.txt");
            ASSERT_NE(status, -1) << "still running a minute after the signal";
            EXPECT_TRUE(program->Signal() == signal || (sanitizer && program->Signal() == 0 && status != 0)) << status;
            const std::vector<std::string> reports = LoggedReports();
            ASSERT_EQ(reports.size(), 1u) << ReadFileBytes(dir_.path() + "out.txt");
            EXPECT_NE(reports[0].find("  2.4 Type   : EExternalException\r\n"), std::string::npos) << reports[0];
            EXPECT_NE(reports[0].find(") was sent to the program by process " + std::to_string(::getpid()) + " "),
                      std::string::npos)
                << reports[0];
        }
    }
}

TEST_F(Pelgrane, AFailedBuildIsReportedAndTheButtonsStay) {
    TempDir broken("broken");
    test::MakeDatabase(broken.path() + "Velkoranth.db", "create table dishproject (ProjectID char(2));");
    UseDatabaseIn(broken.path());
    EXPECT_EQ(Run("click btnBuildData\n"
                  "click OK\n"
                  "expect lblHint text \"在更新之前,请检查是否连接上PDA...   \"\n"
                  "expect btnBuildData enabled true\n"
                  "expect btnUpdateData enabled false\n"
                  "close UpdateForm\n"),
              0)
        << output_;
    TempDir nothing("nodb");
    UseDatabaseIn(nothing.path());
    EXPECT_EQ(Run("click btnBuildData\n"
                  "expect lblHint text \"数据连接错误,请在PDA服务端更改设置\"\n"
                  "expect btnBuildData enabled true\n"
                  "expect btnUpdateData enabled false\n"
                  "close UpdateForm\n"),
              0)
        << output_;
}

TEST_F(Pelgrane, AMissingHandheldOrDeviceLibraryIsToldAndNothingIsCopied) {
    EXPECT_EQ(Run("click btnBuildData\n"
                  "click btnUpdateData\n"
                  "expect Message text \"没有连接上PDA,请检查PDA是否已连接！\"\n"
                  "click OK\n"
                  "expect lblHint text \"生成PDA资料完成,请更新到PDA上... \"\n"
                  "close UpdateForm\n",
                  dir_.path() + "no-handheld"),
              0)
        << output_;
    DeleteFile(bin() + "librapi.so");
    EXPECT_EQ(Run("click btnBuildData\n"
                  "click btnUpdateData\n"
                  "expect Message text \"没有找到PDA连接程序,无法更新到PDA！\"\n"
                  "click OK\n"
                  "expect btnUpdateData enabled true\n"
                  "close UpdateForm\n"),
              0)
        << output_;
    EXPECT_TRUE(Names(onDevice()).empty());
}

TEST_F(Pelgrane, AFailedMoveOnTheHandheldKeepsTheOldFileAndPutsBackWhatWasLeftAside) {
    test::CopyProgram(MENVARO_FAILING_RAPI, bin(), "librapi.so");
    WriteFileAtomic(onDevice() + "dish01.xml", "old dish01");
    const std::string script =
        "click btnBuildData\n"
        "click btnUpdateData\n"
        "click OK\n"  // the list of files not updated
        "expect lblHint text \"更新基本资料到PDA失败！\"\n"
        "close UpdateForm\n";
    // The new dish01.xml cannot be moved into place: the old one is moved back.
    EXPECT_EQ(Run(script, "", {{"MENVARO_DEVICE_FAIL=CeMoveFile dish01.xml.part"}}), 0) << output_;
    EXPECT_EQ(ReadFileBytes(onDevice() + "dish01.xml"), "old dish01");
    // An earlier update was ended after it had set the old dish02.xml aside:
    // the file is back before anything else happens (here its new copy
    // cannot even be started).
    ASSERT_TRUE(RenameFile(onDevice() + "dish02.xml", onDevice() + "dish02.xml.old"));
    WriteFileAtomic(onDevice() + "dish02.xml.old", "old dish02");
    EXPECT_EQ(Run(script, "", {{"MENVARO_DEVICE_FAIL=CeCreateFile dish02.xml.part"}}), 0) << output_;
    EXPECT_EQ(ReadFileBytes(onDevice() + "dish02.xml"), "old dish02");
    // Everything else arrived, and nothing temporary is left.
    std::vector<std::string> expected = Names(xml());
    std::erase(expected, "dish02.xml");
    std::vector<std::string> others = Names(onDevice());
    std::erase(others, "dish02.xml");
    EXPECT_EQ(others, expected);
    EXPECT_EQ(ReadFileBytes(onDevice() + "dish01.xml"), ReadFileBytes(xml() + "dish01.xml"));
}

TEST_F(Pelgrane, TwoUpdatersStartedTogetherLeaveEveryBuiltFileOnTheHandheld) {
    ForceDirectories(xml());
    WriteFileAtomic(xml() + "Room.txt", "A01,大厅1号台\r\n");
    WriteFileAtomic(dir_.path() + "both.script",
                    "click btnBuildData\n"
                    "expect btnUpdateData enabled true\n"
                    "click btnUpdateData\n"
                    "expect lblHint text \"更新基本资料到PDA已完成！\"\n"
                    "close UpdateForm\n");
    // One source folder (the one beside the program) and one handheld.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove_all(onDevice());
        ForceDirectories(onDevice());
        std::unique_ptr<test::TChildProgram> programs[2];
        for (int n : {0, 1})
            programs[n] = Start(dir_.path() + "both.script", dir_.path() + "out" + std::to_string(n + 1) + ".txt");
        int finished = 0;
        for (int n : {0, 1}) {
            const int status = programs[n]->Wait(std::chrono::seconds(60));
            const std::string out = ReadFileBytes(dir_.path() + "out" + std::to_string(n + 1) + ".txt");
            // Each one either does its whole work or, when the other keeps
            // the folder longer than it waits, is told and stops.
            EXPECT_TRUE(status == 0 || (status == 3 && out.find("ui script:") != std::string::npos)) << out;
            finished += status == 0;
        }
        EXPECT_GE(finished, 1);
        ExpectHandheldHoldsEveryBuiltFile();
        EXPECT_EQ(Names(xml()).size(), 28u + (FileExists(xml() + "sock.xml") ? 1 : 0));
    }
}

TEST_F(Pelgrane, AnotherUpdaterAtWorkIsToldAndNothingIsDone) {
    ForceDirectories(xml());
    WriteFileAtomic(xml() + "piddata.xml", "kept");
    // The updater's locks, in the runtime folder the program is given.
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    TFileLock source;
    ASSERT_TRUE(source.OpenPrivate(pelgrane::FolderLockPath(xml()), true));
    ASSERT_TRUE(source.Lock());
    EXPECT_EQ(Run("click btnBuildData\n"
                  "expect Message text \"另一个更新程序正在工作,请稍后再试！\"\n"
                  "click OK\n"
                  "expect lblHint text \"请生成资料\"\n"
                  "expect btnUpdateData enabled false\n"
                  "close UpdateForm\n"),
              0)
        << output_;
    EXPECT_EQ(ReadFileBytes(xml() + "piddata.xml"), "kept");
    source.Unlock();
    // The handheld's lock keeps a second update off the handheld.
    TFileLock handheld;
    ASSERT_TRUE(handheld.OpenPrivate(pelgrane::HandheldLockPath(), true));
    ASSERT_TRUE(handheld.Lock());
    EXPECT_EQ(Run("click btnBuildData\n"
                  "click btnUpdateData\n"
                  "expect Message text \"另一个更新程序正在工作,请稍后再试！\"\n"
                  "click OK\n"
                  "expect lblHint text \"生成PDA资料完成,请更新到PDA上... \"\n"
                  "close UpdateForm\n"),
              0)
        << output_;
    EXPECT_TRUE(Names(onDevice()).empty());
}

TEST_F(Pelgrane, AHeldSettingsLockEndsTheWaitWithALoggedErrorNamingTheFile) {
    WriteFileAtomic(dir_.path() + "registry.reg.lock", "");
    TFileLock settings;
    ASSERT_TRUE(settings.Open(dir_.path() + "registry.reg.lock", true));
    ASSERT_TRUE(settings.Lock());
    // Logged as a damaged file is, and told at the build.
    EXPECT_EQ(Run("click btnBuildData\n"
                  "expect Message text \"服务端没有设置数据源！\\r\\n设置文件\\\"" +
                  dir_.path() + "registry.reg\\\"被另一个程序占用,无法读取\"\n"
                  "click OK\n"
                  "close UpdateForm\n"),
              0)
        << output_;
    const std::vector<std::string> reports = LoggedReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("  2.5 Message: 设置文件\"" + dir_.path() +
                              "registry.reg\"被另一个程序占用,无法读取.\r\n"),
              std::string::npos)
        << reports[0];
}

TEST_F(Pelgrane, AFileSizeLimitFailsTheBuildInsteadOfEndingTheProgram) {
    ForceDirectories(xml());
    // Left by a build that was ended in the middle of a write.
    WriteFileAtomic(xml() + ".dish01.xml.123456789.tmp", "<CateDish><ProdType");
    // 4 KB: the first files fit, "dish01.xml" does not.
    EXPECT_EQ(Run("click btnBuildData\n"
                  "click OK\n"
                  "expect lblHint text \"在更新之前,请检查是否连接上PDA...   \"\n"
                  "expect btnUpdateData enabled false\n"
                  "close UpdateForm\n",
                  "", {{}, {"prlimit", "--fsize=4096:4096"}}),
              0)
        << output_;
    const std::vector<std::string> left = Names(xml());
    EXPECT_NE(std::find(left.begin(), left.end(), "room.xml"), left.end());
    EXPECT_EQ(std::find(left.begin(), left.end(), "dish01.xml"), left.end());
    TSearchRec rec;
    EXPECT_NE(FindFirst(xml() + ".*", faHidden, rec), 0) << rec.Name;
    FindClose(rec);
}


// Installed in a folder this user may not write, with its "xml" folder its
// own: the locks need nothing beside the folders (they live in the user's
// runtime folder), and nothing is written beside them.
TEST_F(Pelgrane, AProgramFolderTheUserMayNotWriteStillBuildsAndUpdates) {
    const TJob as = AsAnotherUser(dir_.path() + "run");
    if (as.wrapper.empty()) GTEST_SKIP() << "running as another user takes root";
    EXPECT_EQ(Run("click btnBuildData\n"
                  "expect lblHint text \"生成PDA资料完成,请更新到PDA上... \"\n"
                  "click btnUpdateData\n"
                  "expect lblHint text \"更新基本资料到PDA已完成！\"\n"
                  "close UpdateForm\n",
                  "", as),
              0)
        << output_;
    ExpectHandheldHoldsEveryBuiltFile();
    EXPECT_EQ(test::Listing(bin()), "Pelgrane librapi.so xml");
    EXPECT_NE(test::Listing(dir_.path() + "run").find("menvaro-folder-"), std::string::npos);
}

// Without a runtime folder the handheld's lock is in /tmp, where any user
// may leave a file under its name: a link is not followed (its target is not
// made), another user's file is not used, and the update says why.
TEST_F(Pelgrane, ALockAnotherUserLeftInTmpIsRefusedAndTold) {
    const TJob as = AsAnotherUser("");
    if (as.wrapper.empty()) GTEST_SKIP() << "running as another user takes root";
    const std::string lock = "/tmp/menvaro-handheld-65534.lock";
    const auto cleanUp = [&] {
        ::unlink(lock.c_str());
        for (const auto& e : std::filesystem::directory_iterator("/tmp"))
            if (e.path().filename().string().starts_with("menvaro-folder-") &&
                e.path().filename().string().ends_with("-65534.lock"))
                std::filesystem::remove(e.path());
    };
    cleanUp();
    const std::string target = dir_.path() + "target";
    ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
    const auto script = [&](const std::string& reason) {
        return "click btnBuildData\n"
               "click btnUpdateData\n"
               "expect Message text \"无法建立锁文件：" + lock + "\r\\n" + reason + "\"\n"
               "click OK\n"
               "expect lblHint text \"生成PDA资料完成,请更新到PDA上... \"\n"
               "close UpdateForm\n";
    };
    EXPECT_EQ(Run(script("它是一个符号链接,不能用作锁文件"), "", as), 0) << output_;
    EXPECT_FALSE(FileExists(target));
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    WriteFileAtomic(lock, "");
    ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
    EXPECT_EQ(Run(script("它属于另一个用户,不能用作锁文件"), "", as), 0) << output_;
    EXPECT_TRUE(Names(onDevice()).empty());
    cleanUp();
}

// What stands in the way, made for real: a named pipe under Room.txt in the
// source folder, a folder on the handheld under a data file's name and
// under an emptied one. Nothing waits; every file is told with its reason,
// the rest arrives, and a second update meets the same.
TEST_F(Pelgrane, WhatStandsInTheWayIsToldFileByFileAndNothingWaits) {
    ForceDirectories(xml());
    ASSERT_EQ(::mkfifo((xml() + "Room.txt").c_str(), 0600), 0);
    ASSERT_TRUE(CreateDir(onDevice() + "dish01.xml"));
    ASSERT_TRUE(CreateDir(onDevice() + "urgentdish03.xml"));
    // A folder under a set-aside name is no file to put back; it stays.
    ASSERT_TRUE(CreateDir(onDevice() + "dish02.xml.old"));
    const std::string script =
        "click btnBuildData\n"
        "click btnUpdateData\n"
        "expect Message text \"下列文件没有更新到PDA：\r\\n"
        "urgentdish03.xml：无法删除PDA上的这个文件：PDA拒绝访问(文件只读、正在使用或是文件夹)\r\\n"
        "dish01.xml：PDA上的\\\"dish01.xml\\\"是一个文件夹,不能用文件替换\r\\n"
        "Room.txt：PC上的这个文件不是普通文件(是命名管道、设备或文件夹)\r\\n\"\n"
        "click OK\n"
        "expect lblHint text \"更新基本资料到PDA失败！\"\n"
        "click btnUpdateData\n"
        "click OK\n"
        "expect lblHint text \"更新基本资料到PDA失败！\"\n"
        "close UpdateForm\n";
    EXPECT_EQ(Run(script), 0) << output_;
    EXPECT_TRUE(DirectoryExists(onDevice() + "dish01.xml"));
    EXPECT_TRUE(DirectoryExists(onDevice() + "dish02.xml.old"));
    EXPECT_EQ(ReadFileBytes(onDevice() + "dish02.xml"), ReadFileBytes(xml() + "dish02.xml"));
    std::vector<std::string> expected = Names(xml()), arrived = Names(onDevice());
    std::erase(expected, "dish01.xml");
    std::erase(arrived, "dish01.xml");
    std::erase(arrived, "urgentdish03.xml");
    std::erase(arrived, "dish02.xml.old");
    EXPECT_EQ(arrived, expected);
}

// An emptied file the handheld will not let go (its folder lets only the
// file's owner delete it) is no file updated.
TEST_F(Pelgrane, AnUndeletableEmptiedFileIsToldWithTheOthersNotUpdated) {
    const TJob as = AsAnotherUser(dir_.path() + "run");
    if (as.wrapper.empty()) GTEST_SKIP() << "running as another user takes root";
    WriteFileAtomic(onDevice() + "urgentdish03.xml", "<UrgentDish/>\r\n");
    ASSERT_EQ(::chown(onDevice().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(onDevice().c_str(), 01777), 0);
    EXPECT_EQ(Run("click btnBuildData\n"
                  "click btnUpdateData\n"
                  "expect Message text \"下列文件没有更新到PDA：\r\\nurgentdish03.xml\r\\n"
                  "原因：无法删除PDA上的这个文件：PDA拒绝访问(文件只读、正在使用或是文件夹)\r\\n\"\n"
                  "click OK\n"
                  "expect lblHint text \"更新基本资料到PDA失败！\"\n"
                  "close UpdateForm\n",
                  "", as),
              0)
        << output_;
    std::vector<std::string> arrived = Names(onDevice());
    std::erase(arrived, "urgentdish03.xml");
    EXPECT_EQ(arrived, Names(xml()));
}

// A handheld without the program's folder: nothing is made there, and the
// user is told that the folder is missing.
TEST_F(Pelgrane, AHandheldWithoutItsFolderIsToldSo) {
    std::filesystem::remove_all(device() + "Program Files");
    TempDir small("small");
    const std::string schema = ReadFileBytes(MENVARO_DEMO_SQL);
    test::MakeDatabase(small.path() + "Velkoranth.db", schema.substr(0, schema.find("\nINSERT")) +
                                                           "\nCOMMIT;\n"
                                                           "INSERT INTO dishproject VALUES ('01', 1, 'P', NULL, NULL);");
    UseDatabaseIn(small.path());
    // Whether this machine has an address for the server file.
    ASSERT_EQ(Run("click btnBuildData\nclose UpdateForm\n"), 0) << output_;
    const std::string files = FileExists(xml() + "sock.xml") ? "piddata.xml\r\\nsock.xml" : "piddata.xml";
    EXPECT_EQ(Run("click btnBuildData\n"
                  "click btnUpdateData\n"
                  "expect Message text \"下列文件没有更新到PDA：\r\\n" +
                      files +
                      "\r\\n原因：PDA上没有文件夹\\\"\\\\Program Files\\\\Menvaro餐点\\\"\r\\n\"\n"
                      "click OK\n"
                      "expect lblHint text \"更新基本资料到PDA失败！\"\n"
                      "close UpdateForm\n"),
              0)
        << output_;
    EXPECT_EQ(test::Listing(device()), "");
}

}  // namespace
}  // namespace menvaro
