#include "uUpdatePda.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/CodePage.h"
#include "base/FileLock.h"
#include "base/Files.h"
#include "base/ScopeGuard.h"
#include "base/Strings.h"
#include "classes/ClassBuilder.h"
#include "fileCopy.h"
#include "registry/RegistryIniFile.h"
#include "uDM.h"
#include "uFuntion.h"
#include "ui/FolderBrowser.h"
#include "untProgressBar.h"

namespace pelgrane {

TUpdateForm* UpdateForm = nullptr;

MENVARO_CLASS_INFO(TUpdateForm) {
    MENVARO_PUBLISHED_FIELDS(Panel1, Label1, imgLogo, lblHint, Panel2, pnlParent, lblDataSource, btnSource, Label2,
                             btnDestination, edSource, edDestination, btnBuildData, btnUpdateData, btnClose)
    MENVARO_PUBLISHED_METHODS(FormCreate, btnSourceClick, btnCloseClick, btnBuildDataClick, btnUpdateDataClick)
}

namespace {

const char* const kDeviceFolder = "\\Program Files\\Menvaro餐点";
// Made by the product's server, not by this program; copied last when it is there.
const char* const kRoomFile = "Room.txt";

const char* const kHintStart = "请生成资料";
const char* const kHintBuilding = "正在生成PDA资料,请稍候...";
const char* const kHintCheckDevice = "在更新之前,请检查是否连接上PDA...   ";
const char* const kHintBuilt = "生成PDA资料完成,请更新到PDA上... ";
const char* const kHintConnectionError = "数据连接错误,请在PDA服务端更改设置";
const char* const kHintUpdating = "正在更新基本资料到PDA,请稍候...";
const char* const kHintUpdated = "更新基本资料到PDA已完成！";
const char* const kHintUpdateFailed = "更新基本资料到PDA失败！";

const char* const kAnotherUpdater = "另一个更新程序正在工作,请稍后再试！";
const char* const kNoLockFile = "无法建立锁文件：";

// The user's runtime folder (private to the user), or "" for /tmp.
std::string RuntimeFolder() {
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && DirectoryExists(run))
        return IncludeTrailingPathDelimiter(run);
    return "";
}

// "<runtime folder>menvaro-<what>.lock", or in /tmp
// "/tmp/menvaro-<what>-<uid>.lock".
std::string LockPath(const std::string& what) {
    const std::string run = RuntimeFolder();
    if (!run.empty()) return run + "menvaro-" + what + ".lock";
    return "/tmp/menvaro-" + what + "-" + std::to_string(::geteuid()) + ".lock";
}

// The folder's real path; for a folder not made yet, its nearest existing
// folder's real path with the rest of the name after it.
std::string RealFolder(const std::string& folder) {
    std::string path = AbsolutePath(ExcludeTrailingPathDelimiter(folder));
    std::string rest;
    for (;;) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string found = real;
            std::free(real);
            return rest.empty() ? found : IncludeTrailingPathDelimiter(found) + rest;
        }
        const std::string parent = ExtractFileDir(path);
        if (parent.empty() || parent == path) return ExcludeTrailingPathDelimiter(folder);
        rest = ExtractFileName(path) + (rest.empty() ? "" : PathDelim + rest);
        path = parent;
    }
}

// Why a lock file was refused, for the user.
std::string LockFault(const TFileLock& lock, int err) {
    switch (lock.Fault()) {
        case TLockFault::Link: return "它是一个符号链接,不能用作锁文件";
        case TLockFault::NotRegular: return "它不是普通文件(是命名管道、设备或文件夹)";
        case TLockFault::OtherOwner: return "它属于另一个用户,不能用作锁文件";
        default: return SysErrorMessage(err);
    }
}

}  // namespace

std::string HandheldLockPath() { return LockPath("handheld"); }

std::string FolderLockPath(const std::string& Folder) {
    // FNV-1a of the real path: a short name of its own for every folder.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : RealFolder(Folder)) hash = (hash ^ c) * 0x100000001b3ull;
    char name[32];
    std::snprintf(name, sizeof name, "folder-%016llx", static_cast<unsigned long long>(hash));
    return LockPath(name);
}

std::string FailedCopiesMessage(const std::vector<TDeviceFileFailure>& Failures) {
    std::string text = "下列文件没有更新到PDA：\r\n";
    const bool oneReason = std::all_of(Failures.begin(), Failures.end(), [&](const TDeviceFileFailure& f) {
        return f.Reason == Failures.front().Reason;
    });
    for (const TDeviceFileFailure& f : Failures)
        text += f.Name + (oneReason || f.Reason.empty() ? "" : "：" + f.Reason) + "\r\n";
    if (oneReason && !Failures.empty() && !Failures.front().Reason.empty())
        text += "原因：" + Failures.front().Reason + "\r\n";
    return text;
}

struct TUpdateForm::TLocks {
    std::vector<std::unique_ptr<TFileLock>> held;
};

bool TUpdateForm::TakeLocks(std::vector<std::string> folders, bool handheld, TLocks& locks) {
    // Every program takes the folders' locks in one order, the handheld's
    // last: two programs never wait for each other in a circle.
    for (std::string& f : folders) f = FolderLockPath(f);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    if (handheld) folders.push_back(HandheldLockPath());
    const TCursor saved = Screen->Cursor();
    ScopeGuard restoreCursor([&] { Screen->SetCursor(saved); });
    Screen->SetCursor(crHourGlass);
    for (const std::string& path : folders) {
        auto lock = std::make_unique<TFileLock>();
        if (!lock->OpenPrivate(path, true)) {
            const std::string reason = LockFault(*lock, errno);
            locks.held.clear();
            Screen->SetCursor(saved);
            ShowMsg(kNoLockFile + path + "\r\n" + reason, 1);
            return false;
        }
        if (!lock->Lock()) {
            locks.held.clear();
            Screen->SetCursor(saved);
            ShowMsg(kAnotherUpdater, 0);
            return false;
        }
        locks.held.push_back(std::move(lock));
    }
    return true;
}

void TUpdateForm::FormCreate(TObject*) {
    SourceFolder = IncludeTrailingPathDelimiter(ExeFolder()) + "xml" + PathDelim;
    DeviceFolder = kDeviceFolder;
    edSource->SetText(SourceFolder);
    edDestination->SetText(DeviceFolder);
    lblHint->SetCaption(kHintStart);
    // Nothing is built yet, also when the settings cannot be read: the error
    // is shown and the window opens without a connection string.
    ScopeGuard nothingBuilt([&] { btnUpdateData->SetEnabled(false); });
    try {
        LoadConnectionSettings();
    } catch (const std::exception& e) {
        // Told again when a build asks for the database; the crash log has it now.
        SettingsError = e.what();
        throw;
    }
}

void TUpdateForm::LoadConnectionSettings() {
    // Read only: the program writes nothing to the registry.
    TRegistryIniFile ini("");
    ini.SetRootKey(HKEY_LOCAL_MACHINE);
    ini.OpenKey("\\SOFTWARE\\Corvanel\\Halvane", true);
    const std::string server = ini.ReadString("DataSource", "ServerName", "(local)");
    const bool integrated = ini.ReadBool("DataSource", "LoginType", false);
    const std::string user = ini.ReadString("DataSource", "UserName", "sa");
    const std::string password = ini.ReadString("DataSource", "Passwd", "");
    const std::string database = ini.ReadString("DataSource", "DatabaseName", "Velkoranth");
    std::u16string wide;
    BuildConnectionString(server, database, user, wide, integrated, password);
    ConnectionString = Utf16ToUtf8(wide);
}

void TUpdateForm::btnSourceClick(TObject*) {
    std::string folder = SourceFolder;
    if (!SelectDirectory("在PC上选择资料来源", "", folder)) return;
    SourceFolder = IncludeTrailingPathDelimiter(folder);
    edSource->SetText(SourceFolder);
}

void TUpdateForm::btnCloseClick(TObject*) { Close(); }

void TUpdateForm::btnBuildDataClick(TObject*) {
    const std::string exeXml = IncludeTrailingPathDelimiter(ExeFolder()) + "xml";
    bool ok = false;
    {
        // The folders are this build's alone while it empties and fills them.
        TLocks locks;
        if (!TakeLocks({SourceFolder, exeXml}, false, locks)) return;
        // Only the data files a build writes: a Room.txt placed here stays.
        ClearExeSubfolder("xml", "*.xml");
        // Temporary files of a build that was ended in the middle of a write;
        // those of other programs stay.
        DeleteAtomicWriteLeftovers(exeXml, IsDataFileName);
        DeleteAtomicWriteLeftovers(SourceFolder, IsDataFileName);
        if (ConnectionString.empty()) {
            locks.held.clear();
            ShowMsg(SettingsError.empty() ? "服务端没有设置数据源！" : "服务端没有设置数据源！\r\n" + SettingsError, 0);
            return;
        }
        lblHint->SetCaption(kHintBuilding);
        try {
            ok = DM->BuildData(ConnectionString, SourceFolder);
        } catch (const std::exception&) {
            btnUpdateData->SetEnabled(false);
            btnBuildData->SetEnabled(true);
            lblHint->SetCaption(kHintConnectionError);
            return;
        }
    }
    // The locks are let go before a message waits for the user.
    lblHint->SetCaption(kHintCheckDevice);
    if (ok) {
        lblHint->SetCaption(kHintBuilt);
        btnUpdateData->SetEnabled(true);
        btnBuildData->SetEnabled(false);
    } else if (!DM->NoProgressWindow) {
        // Without the busy window its own message ("无法建立进度表.") is all:
        // the connection was not at fault.
        std::string message = std::string("生成资料失败！\r\n") + "原因如下：" + "\r\n" + "1)数据连接设置不正确" +
                              "\r\n" + "2)使用不是Menvaro数据" + "\r\n";
        if (!DM->FailReason.empty()) message += DM->FailReason + "\r\n";
        ShowMsg(message, 1);
    }
}

void TUpdateForm::btnUpdateDataClick(TObject*) {
    if (!DirectoryExists(SourceFolder) && !CreateDir(SourceFolder)) return;
    SourceFolder = IncludeTrailingPathDelimiter(SourceFolder);

    {
        // The built files stay as they are while they are copied, and one
        // program at a time works on the handheld.
        TLocks locks;
        if (!TakeLocks({DM->OutputFolder.empty() ? SourceFolder : DM->OutputFolder}, true, locks)) return;

        switch (ConnectDevice()) {
            case TDeviceConnection::dcNoLibrary:
                locks.held.clear();
                ShowMsg("没有找到PDA连接程序,无法更新到PDA！", 0);
                return;
            case TDeviceConnection::dcNotConnected:
                locks.held.clear();
                ShowMsg("没有连接上PDA,请检查PDA是否已连接！", 0);
                return;
            case TDeviceConnection::dcConnected: break;
        }

        lblHint->SetCaption(kHintUpdating);
        btnUpdateData->SetEnabled(false);
        btnClose->SetEnabled(false);
        failedCopies_.clear();
        copyRan_ = false;
        // Shown when the copying raises, after the window is put back.
        ScopeGuard failed([&] { lblHint->SetCaption(kHintUpdateFailed); });
        ScopeGuard putBack([&] {
            HideProgress();
            btnUpdateData->SetEnabled(true);
            btnClose->SetEnabled(true);
            DisconnectDevice();
        });
        if (ShowProgress()) {
            SetProgressCaption(kHintUpdating);
            RunWithProgress(TNotifyEvent::Bind<&TUpdateForm::CopyFilesToDevice>(this));
        }
        failed.Dismiss();
    }

    if (copyRan_ && failedCopies_.empty()) {
        lblHint->SetCaption(kHintUpdated);
        return;
    }
    lblHint->SetCaption(kHintUpdateFailed);
    if (!failedCopies_.empty()) ShowMsg(FailedCopiesMessage(failedCopies_), 1);
}

void TUpdateForm::CopyFilesToDevice(TObject*) {
    copyRan_ = true;
    // What the last build wrote, not whatever else lies in the folder.
    TStringList list;
    list.Assign(*DM->WrittenFiles);
    if (list.Count() == 0) return;
    const std::string folder = DM->OutputFolder;
    // Room.txt comes from elsewhere; where there is none, there is nothing to
    // copy. Anything under its name (a FIFO too) is tried, and refused.
    const bool room = FileExists(IncludeTrailingPathDelimiter(folder) + kRoomFile);
    // Files an interrupted earlier update left moved aside are put back first.
    TStringList touched;
    touched.Assign(list);
    for (const std::string& name : *DM->EmptyFiles) touched.Add(name);
    touched.Add(kRoomFile);
    if (room) list.Add(kRoomFile);
    // The handheld's folder is not made here: without it nothing is done.
    if (!DeviceFolderExists(DeviceFolder)) {
        for (const std::string& name : list) failedCopies_.push_back({name, MissingDeviceFolder(DeviceFolder)});
        return;
    }
    RestoreSetAside(DeviceFolder, touched);
    DeleteDeviceFiles(DeviceFolder, *DM->EmptyFiles, &failedCopies_);
    for (const std::string& name : list) {
        Application->ProcessMessages();
        std::string reason;
        if (!CopyFileToDevice(folder, DeviceFolder, name, true, &reason)) failedCopies_.push_back({name, reason});
    }
}

void ListFiles(const std::string& Folder, const std::string& Masks, TStringList& List) {
    List.Clear();
    const std::string folder = IncludeTrailingPathDelimiter(Folder);
    const TCursor saved = Screen->Cursor();
    ScopeGuard restoreCursor([&] { Screen->SetCursor(saved); });
    for (const std::string& part : SplitString(Masks, ';')) {
        const std::string mask = Trim(part);
        TSearchRec rec;
        ScopeGuard close([&] { FindClose(rec); });
        for (int r = FindFirst(folder + mask, faAnyFile, rec); r == 0; r = FindNext(rec)) {
            Screen->SetCursor(crHourGlass);
            if (!(rec.Attr & faDirectory)) List.Add(rec.Name);
        }
    }
}

void ClearExeSubfolder(const std::string& Sub, const std::string& Mask) {
    std::string path = IncludeTrailingPathDelimiter(ExeFolder()) + Sub;
    if (!DirectoryExists(path) && !CreateDir(path)) return;
    path = IncludeTrailingPathDelimiter(path);
    TStringList files;
    ListFiles(path, Mask, files);
    for (const std::string& name : files) DeleteFile(path + name);
}

}  // namespace pelgrane
