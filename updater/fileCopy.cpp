#include "fileCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/CodePage.h"
#include "base/Exceptions.h"
#include "base/Files.h"
#include "rapi.h"

namespace pelgrane {

using menvaro::TStringList;

namespace {

// Suffixes of the temporary name a copy is written under and of the name
// the old file is moved aside to while the new one takes its place; they
// match none of the masks the handheld reads its data files with.
constexpr const char* kPartSuffix = ".part";
constexpr const char* kAsideSuffix = ".old";

bool Failed(HANDLE h) { return h == INVALID_HANDLE_VALUE || h == kRapiMissingHandle || h == nullptr; }


// What the handheld's error code means for the user.
std::string DeviceError(DWORD code, const std::string& deviceFolder) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND: return "PDA上找不到这个文件";
        case ERROR_PATH_NOT_FOUND: return MissingDeviceFolder(deviceFolder);
        case ERROR_ACCESS_DENIED: return "PDA拒绝访问(文件只读、正在使用或是文件夹)";
        case ERROR_NOT_READY: return "PDA没有连接好";
        case ERROR_WRITE_FAULT: return "PDA写入故障";
        case ERROR_DISK_FULL: return "PDA的存储空间不足";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return "PDA上已有同名的文件";
        case ERROR_INVALID_NAME: return "文件名在PDA上无效";
        case ERROR_CALL_NOT_IMPLEMENTED: return "PDA连接程序不支持这个操作";
        default: return "PDA错误代码 " + std::to_string(code);
    }
}

enum class TDeviceEntry { Unknown, Missing, File, Folder };

// What the handheld holds under `path`, where its library can tell.
TDeviceEntry DeviceEntry(LPCWSTR path) {
    if (!RapiEntry(18)) return TDeviceEntry::Unknown;  // CeGetFileAttributes
    const DWORD attributes = CeGetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = CeGetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TDeviceEntry::Missing
                                                                              : TDeviceEntry::Unknown;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? TDeviceEntry::Folder : TDeviceEntry::File;
}

bool Refuse(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return false;
}

// Reads the PC's file whole, or says why it cannot.
bool ReadPcFile(const std::string& path, std::string& data, std::string* reason) {
    const int fd = menvaro::OpenRegularFile(path);
    if (fd == menvaro::kNotRegularFile) return Refuse(reason, "PC上的这个文件不是普通文件(是命名管道、设备或文件夹)");
    if (fd < 0) return Refuse(reason, "无法打开PC上的这个文件：" + menvaro::SysErrorMessage(errno));
    try {
        data = menvaro::ReadFileBytes(fd, path);
    } catch (const menvaro::Exception& e) {
        return Refuse(reason, std::string("无法读取PC上的这个文件：") + e.what());
    }
    return true;
}

// Puts a file that an interrupted copy left aside back in place; where the
// file itself is there, the set-aside copy is the older one and goes. A
// folder under the set-aside name was never set aside by a copy: it stays.
// Nothing set aside (the usual case) costs the one question.
void PutBack(LPCWSTR target, LPCWSTR aside) {
    const TDeviceEntry entry = DeviceEntry(aside);
    if (entry == TDeviceEntry::Folder || entry == TDeviceEntry::Missing) return;
    if (!CeMoveFile(aside, target) && CeGetLastError() == ERROR_ALREADY_EXISTS) CeDeleteFile(aside);
}

}  // namespace

bool MakeDevicePath(const std::string& DeviceFolder, const std::string& Name, char16_t (&Buffer)[260]) {
    std::memset(Buffer, 0, sizeof Buffer);
    std::string path = DeviceFolder;
    if (path.empty() || path.back() != '\\') path += '\\';
    path += Name;
    std::u16string wide;
    try {
        wide = menvaro::Utf8ToUtf16(path);
    } catch (const menvaro::EConvertError&) {
        return false;
    }
    if (wide.size() >= 260) return false;
    std::copy(wide.begin(), wide.end(), Buffer);
    return true;
}

TDeviceConnection ConnectDevice() {
    const HRESULT r = CeRapiInit();
    if (r == kRapiMissing) return TDeviceConnection::dcNoLibrary;
    return r == S_OK ? TDeviceConnection::dcConnected : TDeviceConnection::dcNotConnected;
}

bool DisconnectDevice() { return CeRapiUninit() != kRapiMissing; }

std::string MissingDeviceFolder(const std::string& DeviceFolder) {
    return "PDA上没有文件夹\"" + DeviceFolder + "\"";
}

bool DeviceFolderExists(const std::string& DeviceFolder) {
    std::string folder = DeviceFolder;
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    std::u16string path;
    try {
        path = menvaro::Utf8ToUtf16(folder);
    } catch (const menvaro::EConvertError&) {
        return true;  // the copies will say what is wrong with the name
    }
    return DeviceEntry(path.c_str()) != TDeviceEntry::Missing;
}

void DeleteDeviceFiles(const std::string& DeviceFolder, const TStringList& Names,
                       std::vector<TDeviceFileFailure>* Failures) {
    for (const std::string& name : Names) {
        char16_t path[260];
        if (!MakeDevicePath(DeviceFolder, name, path)) {
            if (Failures) Failures->push_back({name, "文件名在PDA上无效"});
            continue;
        }
        if (CeDeleteFile(path)) continue;
        // A file that is not there is what was wanted.
        const DWORD error = CeGetLastError();
        if (error != ERROR_FILE_NOT_FOUND && Failures)
            Failures->push_back({name, "无法删除PDA上的这个文件：" + DeviceError(error, DeviceFolder)});
    }
}

bool CopyFileToDevice(const std::string& PcFolder, const std::string& DeviceFolder, const std::string& Name,
                      bool /*Overwrite*/, std::string* Reason) {
    // Everything is read before the device is touched.
    std::string data;
    if (!ReadPcFile(menvaro::IncludeTrailingPathDelimiter(PcFolder) + Name, data, Reason)) return false;
    char16_t target[260], part[260], aside[260];
    if (!MakeDevicePath(DeviceFolder, Name, target) || !MakeDevicePath(DeviceFolder, Name + kPartSuffix, part) ||
        !MakeDevicePath(DeviceFolder, Name + kAsideSuffix, aside))
        return Refuse(Reason, "PDA上的路径太长或无效");

    PutBack(target, aside);
    // A folder under the name would be moved aside and then stand in the
    // way of every later update.
    if (DeviceEntry(target) == TDeviceEntry::Folder)
        return Refuse(Reason, "PDA上的\"" + Name + "\"是一个文件夹,不能用文件替换");
    CeDeleteFile(part);  // a leftover of an earlier failed copy
    HANDLE h = CeCreateFile(part, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (Failed(h)) return Refuse(Reason, "无法在PDA上建立文件：" + DeviceError(CeGetLastError(), DeviceFolder));
    bool ok = true;
    std::size_t done = 0;
    DWORD error = ERROR_SUCCESS;
    while (ok && done < data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 0x40000000));
        DWORD written = 0;
        // A short write is continued; a write that makes no progress fails.
        ok = CeWriteFile(h, data.data() + done, chunk, &written, nullptr) && written > 0 && written <= chunk;
        if (!ok) error = CeGetLastError();
        done += ok ? written : 0;
    }
    if (!CeCloseHandle(h) && ok) {
        ok = false;
        error = CeGetLastError();
    }
    if (!ok) {
        CeDeleteFile(part);
        return Refuse(Reason, "无法写入PDA：" + DeviceError(error, DeviceFolder));
    }
    // The handheld's move does not replace. The old file goes aside first and
    // is deleted only once the new one is in place, so that the handheld
    // holds the old file or the new one at every moment.
    const bool hadOld = CeMoveFile(target, aside);
    if (!hadOld && (error = CeGetLastError()) != ERROR_FILE_NOT_FOUND) {
        CeDeleteFile(part);
        // What an earlier update could not delete stands in the way.
        if (error == ERROR_ALREADY_EXISTS && DeviceEntry(aside) == TDeviceEntry::Folder)
            return Refuse(Reason, "PDA上的\"" + Name + kAsideSuffix + "\"是一个文件夹,旧文件无法移开");
        return Refuse(Reason, "无法移开PDA上的旧文件：" + DeviceError(error, DeviceFolder));
    }
    if (!CeMoveFile(part, target)) {
        error = CeGetLastError();
        if (hadOld) CeMoveFile(aside, target);
        CeDeleteFile(part);
        return Refuse(Reason, "无法换上PDA上的新文件：" + DeviceError(error, DeviceFolder));
    }
    if (hadOld) CeDeleteFile(aside);
    return true;
}

void RestoreSetAside(const std::string& DeviceFolder, const TStringList& Names) {
    for (const std::string& name : Names) {
        char16_t target[260], aside[260];
        if (!MakeDevicePath(DeviceFolder, name, target) || !MakeDevicePath(DeviceFolder, name + kAsideSuffix, aside))
            continue;
        PutBack(target, aside);
    }
}

}  // namespace pelgrane
