/*
 * Tests the folder device the way a program uses it: it loads the library named by
 * FOLDER_DEVICE_LIBRARY with dlopen and binds entry points by name. One static Device holds the
 * library for the whole test program. Each fixture makes a fresh temporary directory with "Program
 * Files/Menvaro餐点", points MENVARO_DEVICE_ROOT at it and calls CeRapiInit; TearDown disconnects so
 * the next test can connect again. Checks look both through the API and directly at the files on
 * disk.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/CodePage.h"
#include "base/Files.h"
#include "device/Rapi.h"
#include "testsupport/TempDir.h"

using menvaro::ReadFileBytes, menvaro::FileSize, menvaro::ForceDirectories, menvaro::DirectoryExists,
    menvaro::FileExists, menvaro::Utf8ToUtf16;
using namespace menvaro::rapi;

namespace {

// The plug-in as a program binds it: by name, through dlsym.
struct Device {
    void* lib = nullptr;
    PFN_CeRapiInit init;
    PFN_CeRapiUninit uninit;
    PFN_CeCreateFile create;
    PFN_CeWriteFile write;
    PFN_CeCloseHandle close;
    PFN_CeDeleteFile del;
    PFN_CeMoveFile move;
    PFN_CeGetLastError lastError;
    PFN_CeGetFileAttributes attributes;

    // Runs while static objects are built, before any test. An exception thrown here cannot be
    // caught, so it ends the test program instead of failing one test.
    Device() {
        // RTLD_NOW resolves every symbol at load, so a missing dependency shows up here rather
        // than at the first call. RTLD_LOCAL keeps the plug-in's symbols out of later lookups.
        lib = dlopen(std::getenv("FOLDER_DEVICE_LIBRARY"), RTLD_NOW | RTLD_LOCAL);
        if (!lib) throw std::runtime_error(dlerror());
        init = Bind<PFN_CeRapiInit>("CeRapiInit");
        uninit = Bind<PFN_CeRapiUninit>("CeRapiUninit");
        create = Bind<PFN_CeCreateFile>("CeCreateFile");
        write = Bind<PFN_CeWriteFile>("CeWriteFile");
        close = Bind<PFN_CeCloseHandle>("CeCloseHandle");
        del = Bind<PFN_CeDeleteFile>("CeDeleteFile");
        move = Bind<PFN_CeMoveFile>("CeMoveFile");
        lastError = Bind<PFN_CeGetLastError>("CeGetLastError");
        attributes = Bind<PFN_CeGetFileAttributes>("CeGetFileAttributes");
    }
    template <class F>
    F Bind(const char* name) {
        // dlsym returns null for a name the library does not export. The result is not checked
        // here; the last test checks every name separately.
        return reinterpret_cast<F>(dlsym(lib, name));
    }
};

class FolderDeviceTest : public ::testing::Test {
protected:
    // The directory is a per-fixture member and so fresh for each test. The library's connection
    // state lasts across tests, hence the init here and the uninit in TearDown.
    void SetUp() override {
        ForceDirectories(root_ + "/Program Files/Menvaro餐点");
        setenv("MENVARO_DEVICE_ROOT", root_.c_str(), 1);
        ASSERT_EQ(dev_.init(), S_OK);
    }
    // The result is ignored, since a test may already have disconnected.
    void TearDown() override { dev_.uninit(); }
    std::u16string W(const std::string& s) { return Utf8ToUtf16(s); }
    // Opens write-only, CREATE_ALWAYS unless the caller says otherwise.
    HANDLE Create(const std::string& path, DWORD disposition = CREATE_ALWAYS) {
        return dev_.create(W(path).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, disposition, 0, nullptr);
    }
    // A single CeWriteFile suffices here because test data stays far below the 1 MiB per-call cap,
    // so `written` must equal the size.
    void Put(const std::string& path, const std::string& bytes) {
        HANDLE h = Create(path);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        ASSERT_TRUE(dev_.write(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        EXPECT_EQ(written, bytes.size());
        ASSERT_TRUE(dev_.close(h));
    }

    // Static, so dlopen runs once and the bound pointers stay valid for every test.
    static Device dev_;
    menvaro::test::TempDir dir_{"device"};
    // Kept without a trailing delimiter, so `root_ + "/Program Files"` has exactly one slash.
    std::string root_ = menvaro::ExcludeTrailingPathDelimiter(dir_.path());
};

Device FolderDeviceTest::dev_;

}  // namespace

TEST_F(FolderDeviceTest, FilesLandUnderTheRootAndCreateAlwaysReplaces) {
    Put("\\Program Files\\Menvaro餐点\\dish1.xml", "a longer first content");
    // The second, shorter write must leave only "new", not "new" followed by the rest of the
    // 22-byte first text, which proves CREATE_ALWAYS truncates.
    Put("\\Program Files\\Menvaro餐点\\dish1.xml", "new");
    EXPECT_EQ(ReadFileBytes(root_ + "/Program Files/Menvaro餐点/dish1.xml"), "new");
    // Names match without regard to letter case, as on the handheld.
    Put("\\program files\\MENVARO餐点\\DISH1.XML", "case");
    // Each differently cased level resolves to the existing entry, so the write lands in the
    // original file rather than in a new one.
    EXPECT_EQ(ReadFileBytes(root_ + "/Program Files/Menvaro餐点/dish1.xml"), "case");
    Put("\\Program Files\\Menvaro餐点\\empty.xml", "");
    // A zero-length write succeeds and leaves an empty file.
    EXPECT_EQ(FileSize(root_ + "/Program Files/Menvaro餐点/empty.xml"), 0);
}

TEST_F(FolderDeviceTest, FailuresFollowTheHandheldsRules) {
    EXPECT_EQ(Create("\\No Such Folder\\x.xml"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(dev_.lastError(), ERROR_PATH_NOT_FOUND);
    // The folder exists but the file does not, so open's ENOENT is what surfaces.
    EXPECT_EQ(Create("\\Program Files\\Menvaro餐点\\x.xml", OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(dev_.lastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Create("\\Program Files\\Menvaro餐点"), INVALID_HANDLE_VALUE);  // a folder
    EXPECT_EQ(dev_.lastError(), ERROR_ACCESS_DENIED);

    EXPECT_FALSE(dev_.del(W("\\Program Files\\Menvaro餐点\\missing.xml").c_str()));
    EXPECT_EQ(dev_.lastError(), ERROR_FILE_NOT_FOUND);
    // A folder is refused, and the directory must still be there afterwards.
    EXPECT_FALSE(dev_.del(W("\\Program Files").c_str()));
    EXPECT_TRUE(DirectoryExists(root_ + "/Program Files"));

    Put("\\Program Files\\a.txt", "a");
    Put("\\Program Files\\b.txt", "b");
    // Moving onto an existing name fails; once the target is deleted, the same move succeeds.
    EXPECT_FALSE(dev_.move(W("\\Program Files\\a.txt").c_str(), W("\\Program Files\\b.txt").c_str()));
    EXPECT_EQ(dev_.lastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(dev_.del(W("\\Program Files\\b.txt").c_str()));
    EXPECT_TRUE(dev_.move(W("\\Program Files\\a.txt").c_str(), W("\\Program Files\\b.txt").c_str()));
    EXPECT_EQ(ReadFileBytes(root_ + "/Program Files/b.txt"), "a");

    // Preset to a nonzero value to prove that a failing write resets it.
    DWORD written = 7;
    EXPECT_FALSE(dev_.write(reinterpret_cast<HANDLE>(0x77), "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(dev_.lastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(dev_.close(reinterpret_cast<HANDLE>(0x77)));
}

// What the updater asks before it moves a file aside, and names a FIFO
// could stand under: the handheld's answers, never a wait.
TEST_F(FolderDeviceTest, AttributesTellFilesFromFoldersAndAFifoIsNoFile) {
    Put("\\Program Files\\Menvaro餐点\\dish1.xml", "x");
    // A regular file reports ARCHIVE alone, while its owner write bit is set.
    EXPECT_EQ(dev_.attributes(W("\\Program Files\\Menvaro餐点\\dish1.xml").c_str()), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(dev_.attributes(W("\\Program Files\\Menvaro餐点").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(dev_.attributes(W("\\Program Files\\Menvaro餐点\\missing.xml").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(dev_.lastError(), ERROR_FILE_NOT_FOUND);
    // A missing folder on the way is told apart from a missing last component.
    EXPECT_EQ(dev_.attributes(W("\\No Such Folder\\x.xml").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(dev_.lastError(), ERROR_PATH_NOT_FOUND);

    const std::string fifo = root_ + "/Program Files/Menvaro餐点/dish2.xml.part";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The create must fail at once with ERROR_ACCESS_DENIED rather than block in open until a
    // writer appears.
    EXPECT_EQ(Create("\\Program Files\\Menvaro餐点\\dish2.xml.part"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(dev_.lastError(), ERROR_ACCESS_DENIED);
    // Deleting uses lstat and unlink, so the FIFO can still be removed.
    EXPECT_TRUE(dev_.del(W("\\Program Files\\Menvaro餐点\\dish2.xml.part").c_str()));
}

TEST_F(FolderDeviceTest, PathsCannotLeaveTheRoot) {
    // The two ".." paths fail in the component check. "relative.xml" and "" lack the leading
    // backslash, "\a/b" holds a "/", and "\x\\y" has an empty component.
    for (const char* bad :
         {"\\..\\escape.xml", "\\Program Files\\..\\..\\x", "relative.xml", "\\a/b", "\\x\\\\y", ""}) {
        EXPECT_EQ(Create(bad), INVALID_HANDLE_VALUE) << bad;
        EXPECT_FALSE(dev_.del(W(bad).c_str())) << bad;
    }
    // Nothing may appear beside the root, one level up.
    EXPECT_FALSE(FileExists(root_ + "/../escape.xml"));
}

TEST_F(FolderDeviceTest, NoHandheldWithoutTheRootAndNothingBeforeInit) {
    // Disconnects first, so file calls must fail with ERROR_NOT_READY.
    dev_.uninit();
    EXPECT_EQ(Create("\\Program Files\\x.xml"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(dev_.lastError(), ERROR_NOT_READY);
    setenv("MENVARO_DEVICE_ROOT", (root_ + "/missing").c_str(), 1);
    // A missing directory and an unset variable both count as no handheld.
    EXPECT_EQ(dev_.init(), E_FAIL);
    unsetenv("MENVARO_DEVICE_ROOT");
    EXPECT_EQ(dev_.init(), E_FAIL);
    setenv("MENVARO_DEVICE_ROOT", root_.c_str(), 1);
    EXPECT_EQ(dev_.init(), S_OK);
    // A second init while connected reports CERAPI_E_ALREADYINITIALIZED, and the test ends
    // connected for TearDown.
    EXPECT_EQ(dev_.init(), CERAPI_E_ALREADYINITIALIZED);
}

TEST_F(FolderDeviceTest, EveryEntryIsThereAndTheRestAreNotSupported) {
    // Every one of the 62 names must be exported.
    for (const char* name : kEntryNames) EXPECT_NE(dlsym(dev_.lib, name), nullptr) << name;
    // Calls the stub in the three-argument shape a caller would use; it must fail and set
    // ERROR_CALL_NOT_IMPLEMENTED.
    auto copy = reinterpret_cast<BOOL (*)(LPCWSTR, LPCWSTR, BOOL)>(dlsym(dev_.lib, "CeCopyFile"));
    EXPECT_FALSE(copy(W("\\a").c_str(), W("\\b").c_str(), 0));
    EXPECT_EQ(dev_.lastError(), ERROR_CALL_NOT_IMPLEMENTED);
    // Nothing of the base library leaks into the plug-in's exports.
    EXPECT_EQ(dlsym(dev_.lib, "_ZN7menvaro11Utf8ToUtf16ESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
}
