// The debug information of the logger: module records, their containers
// and exports, and the address lookup.
#include <elf.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <thread>

#include "EConsts.h"
#include "EDebugData.h"
#include "ExceptionLogCore.h"
#include "ExceptionLogDebugInfo.h"
#include "ExceptionLogOptions.h"
#include "ExceptionLogProcess.h"
#include "base/Files.h"
#include "base/Streams.h"
#include "base/Strings.h"
#include "rtl/ElfFile.h"
#include "rtl/Memory.h"
#include "rtl/SymbolNames.h"

namespace menvaro {

// ---- exported functions

bool TOstrelFunctionInfo::Contains(std::uintptr_t address) const {
    // An estimated size counts the byte at Address + Size in, and an exact one does not. For
    // Address 0x1000 and Size 16, an exact size holds up to 0x100F, while an estimated size also
    // holds 0x1010.
    if (address < Address) return false;
    const std::uintptr_t past = address - Address;
    return ExactSize ? past < Size : past <= Size;
}

// True when the function ends before the address, so the bisection must look higher. For an
// address below the function's start it is false, which sends the search lower.
bool TOstrelFunctionInfo::WhollyBelow(std::uintptr_t address) const {
    if (address < Address) return false;
    return ExactSize ? address - Address >= Size : address - Address > Size;
}

void TOstrelFunctionsList::Sort() {
    // The sort is stable, so among entries at one address the one added first stays in front.
    // std::unique then keeps only that first entry: an entry already in the list wins over a new
    // one, and LoadExportedFunctions' global-before-weak order decides among new ones.
    std::stable_sort(functions_.begin(), functions_.end(),
                     [](const TOstrelFunctionInfo& a, const TOstrelFunctionInfo& b) { return a.Address < b.Address; });
    functions_.erase(
        std::unique(functions_.begin(), functions_.end(),
                    [](const TOstrelFunctionInfo& a, const TOstrelFunctionInfo& b) { return a.Address == b.Address; }),
        functions_.end());
}

const TOstrelFunctionInfo* TOstrelFunctionsList::FindExportedFunction(std::uintptr_t address) const {
    // An empty list gives hi = -1: the loop does not run, and the result is nullptr.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const TOstrelFunctionInfo& f = functions_[static_cast<std::size_t>(mid)];
        // Each probed entry that holds the address is remembered, because the entry at the final
        // lo is returned only when one of them did.
        if (f.Contains(address)) found = true;
        // Example with A at 0x1000 and B at 0x1020, both with exact size 0x10. For 0x1024, A is
        // wholly below, so lo = 1; B holds the address and is not below, so hi = 0; the result is
        // B. For 0x1018, nothing holds the address, so the result is nullptr.
        if (f.WhollyBelow(address))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // lo can reach Count() when every entry lies wholly below the address.
    return found && lo < Count() ? &functions_[static_cast<std::size_t>(lo)] : nullptr;
}

namespace {

// The file a module is read from. The program's is opened through
// /proc/self/exe, which still reaches the file the program was started
// from when it has been replaced or deleted since (a package upgrade).
std::string ImageFileOf(const TLoadedModule& module) {
    return module.Kind == TModuleKind::mkProgram ? std::string("/proc/self/exe") : module.Path;
}

// The loaded image and its file are the same build: a file replaced on
// disk since the module was loaded would give wrong names.
bool FileIsLoadedImage(const TLoadedModule& loaded, const TElfFile& file) {
    const std::string inMemory = LoadedBuildId(loaded);
    // When no build id can be read from the loaded image, the file cannot be checked and is
    // accepted.
    if (inMemory.empty() || file.BuildId() == inMemory) return true;
    TraceCall("The file of the module is not the loaded image", {loaded.Path});
    return false;
}

}  // namespace

std::uint32_t GetFunctionSize(std::uintptr_t start, std::uintptr_t codeEnd) {
    // A code end below the start, an unreadable first byte and a failed chunk read each give the
    // fallback size 1.
    if (codeEnd < start) return 1;
    auto isReturn = [](std::uint8_t b) { return b == 0xC2 || b == 0xC3 || b == 0xCA || b == 0xCB; };
    // The code is read in chunks of up to 4096 bytes. Each chunk is min(4096, codeEnd - at + 1)
    // bytes long, so the last one stops at codeEnd, the last byte of the code.
    std::uint8_t chunk[4096];
    std::uint8_t first = 0;
    if (!ReadValue(start, first)) return 1;
    const bool framed = first == 0x55;  // push rbp
    // previous lives outside the chunk loop, so a pop or leave at the end of one chunk still pairs
    // with a return at the start of the next.
    std::uint8_t previous = 0;
    for (std::uintptr_t at = start; at <= codeEnd;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uintptr_t>(sizeof chunk, codeEnd - at + 1));
        if (!ReadMemory(at, chunk, n)) return 1;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uintptr_t here = at + i;
            const std::uint8_t b = chunk[i];
            if (framed) {
                // pop rbp or leave, then a return: up to and with the first of them.
                if (here > start && isReturn(b) && (previous == 0x5D || previous == 0xC9))
                    return static_cast<std::uint32_t>(here - 1 - start + 1);
            } else if (isReturn(b)) {
                // With no frame, the size is the offset of the first return byte. A return at
                // start + 5 gives 5, and the return byte is counted in by Contains.
                return static_cast<std::uint32_t>(here - start);
            }
            previous = b;
        }
        at += n;
        // When codeEnd is the last address, at wraps to 0, and at <= codeEnd would hold again. The
        // break ends the scan instead.
        if (at == 0) break;  // the end of the address space
    }
    return 1;
}

bool TProcessMemory::Read(std::uintptr_t address, void* buffer, std::size_t size) const {
    return ReadMemory(address, buffer, size);
}

// Without a reader given, the process's own memory is read.
std::uintptr_t FollowImportThunk(std::uintptr_t address) { return FollowImportThunk(address, TProcessMemory()); }

std::uintptr_t FollowImportThunk(std::uintptr_t address, const IOstrelMemory& memory) {
    std::uint8_t code[11];
    // Eleven bytes cover the longest form: endbr64 (4), bnd (1) and the jump (6). When they cannot
    // all be read, for example near the end of a readable range, a bare 6-byte jump is tried.
    std::size_t have = sizeof code;
    if (!memory.Read(address, code, have)) {
        have = 6;
        if (!memory.Read(address, code, have)) return address;
    }
    std::size_t at = 0;
    // endbr64 is taken only when the 6 jump bytes after it were read too.
    if (have >= 10 && code[0] == 0xF3 && code[1] == 0x0F && code[2] == 0x1E && code[3] == 0xFA) at = 4;  // endbr64
    if (at + 7 <= have && code[at] == 0xF2) ++at;                                                        // bnd
    if (at + 6 > have || code[at] != 0xFF || code[at + 1] != 0x25) return address;
    std::int32_t rel;
    std::memcpy(&rel, code + at + 2, 4);
    // The offset is counted from the end of the jump instruction. With endbr64 and no bnd at
    // address A, the slot is A + 10 + rel.
    const std::uintptr_t slot = address + at + 6 + static_cast<std::intptr_t>(rel);
    std::uintptr_t target = 0;
    // The slot holds the 8-byte target. When the slot is unreadable, the thunk's own address is
    // returned.
    return memory.Read(slot, &target, sizeof target) ? target : address;
}

bool LoadExportedFunctions(const TLoadedModule& module, TOstrelFunctionsList& list) {
    try {
        const TElfFile file(ImageFileOf(module));
        // A build-id mismatch returns false without touching the list.
        if (!FileIsLoadedImage(module, file)) return false;
        struct TCandidate {
            TOstrelFunctionInfo info;
            bool weak;
        };
        std::vector<TCandidate> found;
        for (const TElfSymbol& s : file.DynamicSymbols()) {
            // Undefined symbols, non-functions and symbols with value 0 give no entry.
            if (s.Type != STT_FUNC || s.Section == SHN_UNDEF || s.Value == 0) continue;
            TOstrelFunctionInfo f;
            // The bias is added as a signed number, so a module loaded below its link address
            // still maps correctly.
            f.Address = static_cast<std::uintptr_t>(static_cast<std::int64_t>(s.Value) + module.Bias);
            if (!module.Contains(f.Address)) continue;
            f.Name = FunctionName(s.Name);
            if (s.Size > 0) {
                // Symbol sizes are capped at 0xFFFFFFFF to fit the 32-bit Size.
                f.Size = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.Size, 0xFFFFFFFF));
                f.ExactSize = true;
            } else if (InsideDevelopmentEnvironment()) {
                f.Size = 1;
            } else {
                const TModuleSegment* code = module.CodeSegmentOf(f.Address);
                // The scan may run to the last byte of the code segment that holds the start.
                // Outside any code segment, the size stays 1.
                f.Size = code ? GetFunctionSize(f.Address, code->End - 1) : 1;
            }
            found.push_back({std::move(f), s.Bind == STB_WEAK});
        }
        // Aliases at one address count once: a global name before a weak one.
        std::stable_sort(found.begin(), found.end(), [](const TCandidate& a, const TCandidate& b) {
            if (a.info.Address != b.info.Address) return a.info.Address < b.info.Address;
            // Within one address a global symbol comes first. Sort keeps the first entry of each
            // address, so the global name survives.
            return !a.weak && b.weak;
        });
        const int before = list.Count();
        for (TCandidate& c : found) list.Add(std::move(c.info));
        list.Sort();
        // Aliases, and addresses already in the list, add nothing, so the list can grow by less
        // than found.size().
        return list.Count() > before;
    } catch (const EElfError& e) {
        TraceCall("LoadExportedFunctions", {std::string(e.what())});
        return false;
    }
}

std::uint8_t GetModuleKind(std::uintptr_t module) {
    TLoadedModule loaded;
    Elf64_Ehdr header;
    // The handle must be a known loaded module whose ELF header can be read from memory.
    if (!FindLoadedModule(module, loaded) || !ReadValue(module, header)) return mkUnknown;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return mkUnknown;
    // An ET_EXEC image is always the program.
    if (header.e_type == ET_EXEC) return mkProgram;
    if (header.e_type != ET_DYN) return mkUnknown;
    // ET_DYN is used by position-independent programs as well as libraries, so the loader's own
    // kind decides.
    return loaded.Kind == TModuleKind::mkProgram ? mkProgram : mkLibrary;
}

void GetModuleVersionInfo(const std::string& /*path*/, std::string& description, std::string& version) {
    // Both outputs are always cleared; nothing is read from the path.
    description.clear();
    version.clear();
}

// ---- export names

namespace {

void SplitDotted(const std::string& name, TOstrelDebugInfo& info) {
    // "Unit.Proc" gives unit "Unit.pas" and procedure "Proc". "Unit.Class.Proc" also fills the
    // class. Any other number of parts leaves info, and its kind, unchanged.
    const std::vector<std::string> parts = SplitString(name, '.');
    if (parts.size() == 2) {
        info.UnitName = parts[0] + ".pas";
        info.ClassName.clear();
        info.ProcedureName = parts[1];
    } else if (parts.size() == 3) {
        info.UnitName = parts[0] + ".pas";
        info.ClassName = parts[1];
        info.ProcedureName = parts[2];
    } else {
        return;
    }
    info.EntryKind = ekDecoratedExport;
}

}  // namespace

void ParseExportName(const std::string& name, TOstrelDebugInfo& info) {
    // An empty name leaves info as it was, still kind 1 from GetAddressInfo.
    if (name.empty()) return;
    const TScopedName scoped = SplitScope(name);
    // A name with a scope keeps the scope as the class and has no unit.
    if (!scoped.Scope.empty()) {
        info.EntryKind = ekDecoratedExport;
        info.UnitName.clear();
        info.ClassName = scoped.Scope;
        info.ProcedureName = scoped.Name;
    } else if (name[0] == '@' && (name.size() < 2 || name[1] != '$')) {
        // "@Unit@Class@Method$signature"
        const std::size_t dollar = name.find('$');
        // Without a '$', the name is not of this form and info stays unchanged.
        if (dollar == std::string::npos) return;
        std::string s = name.substr(0, dollar);
        if (!s.empty() && s.back() == '@') s.pop_back();
        if (!s.empty() && s.front() == '@') s.erase(0, 1);
        if (const std::size_t pair = s.find("@@"); pair != std::string::npos) s[pair + 1] = '_';
        // Each '@' becomes '.', and the character after it is skipped. For
        // "@Unit@Class@Method$qqrv", the steps give "Unit@Class@Method", then "Unit.Class.Method",
        // and then unit "Unit.pas", class "Class" and procedure "Method".
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '@') {
                s[i] = '.';
                ++i;
            }
        }
        SplitDotted(s, info);
    } else if (name.find('.') != std::string::npos) {
        // A dotted name is cut at its first '@'. Without an '@', substr keeps the whole name.
        SplitDotted(name.substr(0, name.find('@')), info);
    } else if (name[0] != '?') {
        info.EntryKind = ekExport;
        info.UnitName.clear();
        info.ClassName.clear();
        info.ProcedureName = name;
    }
    // A leading '@' left in the procedure becomes '_'. For example, an "@@" has its second '@'
    // changed to '_' by the step above.
    if (!info.ProcedureName.empty() && info.ProcedureName[0] == '@') info.ProcedureName[0] = '_';
}

// ---- containers

namespace {

// The magic is copied into a 32-bit value in host byte order. Any ELF read error, a file shorter
// than 4 bytes, or a missing or short section reads as "not a log module".
bool IsLogModuleFile(const std::string& path, bool oldForm) {
    try {
        const TElfFile file(path);
        std::uint32_t magic = 0;
        if (oldForm) {
            if (file.FileSize() < 4) return false;
            std::memcpy(&magic, file.ReadBytes(file.FileSize() - 4, 4).data(), 4);
        } else {
            const TElfSection* s = file.FindSection(kOstrelSectionName);
            if (!s || s->Size < 4) return false;
            std::memcpy(&magic, file.ReadBytes(s->Offset, 4).data(), 4);
        }
        return magic == kOstrelDataMagic;
    } catch (const EElfError&) {
        return false;
    }
}

}  // namespace

bool IsOstrelLogModule(std::uintptr_t module) {
    TraceCall("IsOstrelLogModule", {reinterpret_cast<const void*>(module)}, 2);
    const bool result = IsLogModuleFile(ModuleFileName(module), false);
    TraceCall("IsOstrelLogModule=", {result}, -2);
    return result;
}

bool IsOstrelLogModule_Old(std::uintptr_t module) {
    TraceCall("IsOstrelLogModule_Old", {reinterpret_cast<const void*>(module)}, 2);
    const bool result = IsLogModuleFile(ModuleFileName(module), true);
    TraceCall("IsOstrelLogModule_Old=", {result}, -2);
    return result;
}

namespace {

// What start-up inflates of a container: enough for the options stream.
constexpr std::size_t kOptionsPrefix = std::size_t{64} << 10;

}  // namespace

bool LoadDebugInformation(TOstrelModuleInfo& record) {
    TraceCall("LoadDebugInformation", {record.Image.Path}, 2);
    bool result = false;
    std::string damage;
    try {
        const TElfFile file(ImageFileOf(record.Image));
        TOstrelData data;
        // Start-up inflates only the first kOptionsPrefix bytes of the container, which is enough
        // for the options in most modules.
        if (FileIsLoadedImage(record.Image, file) && ReadOstrelContainer(file, data, damage, kOptionsPrefix)) {
            std::size_t at = 0, size = 0;
            bool split = SplitOstrelOptions(data, *record.Options, at, damage, &size);
            // Options longer than the part kept: read again, whole.
            if (!split && !data.Whole) {
                // The message from the truncated read is dropped, so only the whole read's reason
                // is reported.
                damage.clear();
                split = ReadOstrelContainer(file, data, damage) &&
                        SplitOstrelOptions(data, *record.Options, at, damage, &size);
            }
            if (split) {
                record.DebugVersion = data.Version;
                record.BuildDate = data.BuildDate;
                record.DebugDataAt = at;
                record.DebugDataSize = size;
                // Only the place and size of the debug data are kept here. The data itself is
                // inflated by LoadDebugData at the first lookup.
                record.CarriesDebugData = size > 0;
                result = true;
            } else if (!damage.empty()) {
                damage = "its container is damaged: " + damage;
            }
        }
    } catch (const EElfError& e) {
        TraceCall("LoadDebugInformation", {std::string(e.what())});
    }
    if (!result) {
        record.DebugVersion = kDebugDataVersion;
        record.BuildDate = 0;
        record.CarriesDebugData = false;
        record.DebugDataAt = 0;
        record.DebugDataSize = 0;
        // Options are reset only when damage was found. A module without a container keeps the
        // options its record was made with.
        if (!damage.empty()) {
            record.Options->SetDefaults();
            ReportWarning(eeLogError,
                          "The debug information of \"" + record.Image.Path + "\" is not used: " + damage + ".");
        }
    }
    // A running module's own options stand above those it was built with.
    if (record.Handle() != LoggerModuleHandle()) ReadModuleBlock(record.Handle(), *record.Options);
    TraceCall("LoadDebugInformation=", {result}, -2);
    return result;
}

namespace {

// A report from a fatal signal may find a record's lock held by the thread
// it stopped: tried for five seconds, then the report goes on without what
// the lock guards (line names, export names).
std::unique_lock<std::recursive_mutex> LockForRead(std::recursive_mutex& lock) {
    std::unique_lock<std::recursive_mutex> guard(lock, std::defer_lock);
    // About 5000 tries of 1 ms give the five seconds. The mutex is recursive, so a thread that
    // already holds it gets it at once.
    for (int tries = 0; !guard.try_lock() && tries < 5000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The guard may come back without the lock, and callers must check owns_lock().
    return guard;
}

}  // namespace

bool TOstrelModuleInfo::LoadDebugDataOnce() const {
    // This is double-checked: the acquire load pairs with the release store below, so a reader
    // that sees true also sees DebugData and UnitIndex filled.
    if (debugLoaded_.load(std::memory_order_acquire)) return true;
    const std::unique_lock<std::recursive_mutex> guard = LockForRead(debugLock_);
    // Returning false without setting the flag lets a later call try again.
    if (!guard.owns_lock()) return false;
    if (debugLoaded_.load(std::memory_order_acquire)) return true;
    try {
        if (CarriesDebugData) LoadDebugData();
    } catch (...) {
        // Partly filled data is dropped, and the flag is still set below, so a failed load is not
        // retried.
        DebugData.clear();
        UnitIndex.clear();
        TraceCall("LoadDebugData failed", {Image.Path});
    }
    debugLoaded_.store(true, std::memory_order_release);
    return true;
}

const TOstrelFunctionsList& TOstrelModuleInfo::Exports() const {
    // A record made with complete false starts with this flag set, so it returns its empty
    // Functions.
    if (exportsLoaded_.load(std::memory_order_acquire)) return Functions;
    const std::unique_lock<std::recursive_mutex> guard = LockForRead(debugLock_);
    // The list may be half filled by the thread that holds the lock.
    static const auto* none = new TOstrelFunctionsList;
    if (!guard.owns_lock()) return *none;
    if (!exportsLoaded_.load(std::memory_order_acquire)) {
        try {
            // A false result, such as a build-id mismatch, still marks the exports as loaded. The
            // list then stays empty.
            LoadExportedFunctions(Image, Functions);
        } catch (...) {
            Functions.Clear();
            TraceCall("LoadExportedFunctions failed", {Image.Path});
        }
        exportsLoaded_.store(true, std::memory_order_release);
    }
    return Functions;
}

void TOstrelModuleInfo::LoadDebugData() const {
    TraceCall("LoadDebugData", {Image.Path}, 2);
    std::string damage;
    try {
        // The file is opened again, and this time the container is read whole.
        const TElfFile file(ImageFileOf(Image));
        TOstrelData data;
        if (FileIsLoadedImage(Image, file) && ReadOstrelContainer(file, data, damage)) {
            std::string debugData;
            // The container's version must match the one read at start-up, and the payload must
            // reach past the options.
            if (data.Version != DebugVersion || data.PayloadSize <= DebugDataAt) {
                damage = "its container has changed since the module was loaded";
            } else if (data.PayloadSize - DebugDataAt != DebugDataSize) {
                // Start-up inflated only the options: the length is checked here.
                damage = "its container is damaged: the debug data's length (" + std::to_string(DebugDataSize) +
                         ") is not what the payload holds after the options";
            } else if (TakeDebugData(data, DebugDataAt, debugData, damage)) {
                DebugData = std::move(debugData);
                // The unit index is built from the moved string, so it describes the data now held
                // by the record.
                UnitIndex = IndexUnits(DebugData, DebugVersion);
            } else {
                damage = "its container is damaged: " + damage;
            }
        }
    } catch (const EElfError& e) {
        TraceCall("LoadDebugData", {std::string(e.what())});
    }
    // No warning is given when there was simply no container.
    if (DebugData.empty() && !damage.empty())
        ReportWarning(eeLogError, "The debug information of \"" + Image.Path + "\" is not used: " + damage + ".");
    TraceCall("LoadDebugData=", {!DebugData.empty()}, -2);
}

// ---- module records

std::shared_ptr<TOstrelModuleInfo> CreateModuleInfo(const TLoadedModule& loaded, bool complete) {
    auto record = std::make_shared<TOstrelModuleInfo>();
    record->Image = loaded;
    record->FileSize = FileSizeOf(loaded.Path);
    GetModuleVersionInfo(loaded.Path, record->Description, record->Version);
    record->Options.reset(Create<TOstrelModuleOptionsEx>(loaded.Path, true));
    // A record made during a refresh reads no exports; a complete one at its first lookup.
    record->exportsLoaded_.store(!complete, std::memory_order_release);
    if (complete) {
        // ModuleKind is set only here. A record still at mkUnknown is what Find and Insert treat
        // as incomplete.
        record->ModuleKind = GetModuleKind(loaded.Handle);
        LoadDebugInformation(*record);
    }
    return record;
}

TOstrelModulesList::TOstrelModulesList() {
    TraceCall("TOstrelModulesList.Create", {}, 2);
    // Every module listed, only the logger's own one read: the others are
    // completed by the first lookup that finds them, as after a refresh.
    const std::uintptr_t own = LoggerModuleHandle();
    for (const TLoadedModule& m : LoadedModules())
        if (!m.Path.empty()) Insert(CreateModuleInfo(m, m.Handle == own));
    TraceCall("TOstrelModulesList.Create=", {Count()}, -2);
}

TOstrelModulesList::~TOstrelModulesList() { Clear(); }

int TOstrelModulesList::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(modules_.size());
}

std::shared_ptr<TOstrelModuleInfo> TOstrelModulesList::Get(int i) const {
    std::lock_guard<std::mutex> guard(lock_);
    // at() throws std::out_of_range for an index outside the list.
    return modules_.at(static_cast<std::size_t>(i));
}

void TOstrelModulesList::Delete(int i) {
    std::lock_guard<std::mutex> guard(lock_);
    modules_.erase(modules_.begin() + i);
}

void TOstrelModulesList::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    modules_.clear();
}

std::vector<std::shared_ptr<TOstrelModuleInfo>> TOstrelModulesList::Modules() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The records are returned as a copy of the vector, so the caller can walk it without the
    // lock.
    return modules_;
}

void TOstrelModulesList::Insert(std::shared_ptr<TOstrelModuleInfo> record) {
    std::lock_guard<std::mutex> guard(lock_);
    // Another thread may have added the same module meanwhile: the complete record stays.
    for (auto& m : modules_) {
        // A record matches on both handle and path. When the listed one is incomplete, it is
        // swapped for the new record; otherwise the new one is dropped.
        if (m->Handle() == record->Handle() && m->Image.Path == record->Image.Path) {
            if (m->ModuleKind == mkUnknown) m = std::move(record);
            return;
        }
    }
    // upper_bound keeps the list in handle order. A record with an equal handle goes after those
    // already listed.
    const auto at = std::upper_bound(modules_.begin(), modules_.end(), record->Handle(),
                                     [](std::uintptr_t h, const auto& m) { return h < m->Handle(); });
    modules_.insert(at, std::move(record));
}

bool TOstrelModulesList::AddModule(std::uintptr_t handle) {
    TraceCall("AddModule", {reinterpret_cast<const void*>(handle)}, 2);
    TLoadedModule loaded;
    bool added = false;
    if (FindLoadedModule(handle, loaded) && !loaded.Path.empty()) {
        bool refreshing;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // refreshing_ is read under the lock, because RefreshModulesList sets and clears it
            // from another thread.
            refreshing = refreshing_;
        }
        Insert(CreateModuleInfo(loaded, !refreshing));
        added = true;
    }
    TraceCall("AddModule=", {added}, -2);
    return added;
}

std::shared_ptr<TOstrelModuleInfo> TOstrelModulesList::Find(const TLoadedModule& loaded) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = modules_.begin(); it != modules_.end(); ++it) {
            if ((*it)->Handle() != loaded.Handle) continue;
            // Only a complete record with the same path is returned as it is.
            if ((*it)->Image.Path == loaded.Path && (*it)->ModuleKind != mkUnknown) return *it;
            // Made during a refresh, or another module now at this address.
            if ((*it)->Image.Path != loaded.Path) (*it)->Unloaded = true;
            // erase invalidates the iterator, and the break keeps it from being used.
            modules_.erase(it);
            break;
        }
    }
    // A module without a path gets no record, even when an old one was just erased.
    if (loaded.Path.empty()) return nullptr;
    // The record is made outside the lock, because it reads files.
    Insert(CreateModuleInfo(loaded, true));
    std::lock_guard<std::mutex> guard(lock_);
    // The list is searched again, because Insert may have kept a complete record that another
    // thread added meanwhile.
    for (const auto& m : modules_)
        if (m->Handle() == loaded.Handle && m->Image.Path == loaded.Path) return m;
    return nullptr;
}

std::shared_ptr<TOstrelModuleInfo> TOstrelModulesList::FindModuleInfo(std::uintptr_t handle) {
    if (handle == 0) return nullptr;
    TLoadedModule loaded;
    if (!FindLoadedModule(handle, loaded)) return nullptr;
    return Find(loaded);
}

std::shared_ptr<TOstrelModuleInfo> TOstrelModulesList::FindModuleInfoOfAddress(std::uintptr_t address) {
    // A call stack looks many addresses up: the list of modules is kept
    // while none is loaded or unloaded.
    // Held for the loop: the list kept may be replaced meanwhile.
    const auto modules = CurrentModules();
    for (const TLoadedModule& m : *modules)
        if (m.Contains(address)) return Find(m);
    return nullptr;
}

std::shared_ptr<TOstrelModuleInfo> TOstrelModulesList::FindProgramInfo() {
    // Held for the loop: the list kept may be replaced meanwhile.
    const auto modules = CurrentModules();
    for (const TLoadedModule& m : *modules)
        if (m.Kind == TModuleKind::mkProgram) return Find(m);
    return nullptr;
}

void TOstrelModulesList::RefreshModulesList() {
    TraceCall("RefreshModulesList", {}, 2);
    const std::vector<TLoadedModule> loaded = LoadedModules();
    // Records are matched by both handle and path, so a different module loaded at a freed handle
    // counts as new.
    auto isLoaded = [&](const TOstrelModuleInfo& m) {
        for (const TLoadedModule& l : loaded)
            if (l.Handle == m.Handle() && l.Path == m.Image.Path) return true;
        return false;
    };
    std::vector<const TLoadedModule*> added;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Records of unloaded modules leave the list; entries that point at them keep them.
        std::erase_if(modules_, [&](const std::shared_ptr<TOstrelModuleInfo>& m) {
            if (isLoaded(*m)) return false;
            // Holders of the shared record keep it alive and can see the mark.
            m->Unloaded = true;
            return true;
        });
        // While this is set, AddModule also makes incomplete records.
        refreshing_ = true;
        for (const TLoadedModule& l : loaded) {
            if (l.Path.empty()) continue;
            const bool listed = std::any_of(modules_.begin(), modules_.end(), [&](const auto& m) {
                return m->Handle() == l.Handle && m->Image.Path == l.Path;
            });
            // The pointers into loaded stay valid because loaded outlives their use below.
            if (!listed) added.push_back(&l);
        }
    }
    // The records are made and inserted outside the lock. Insert ignores any that another thread
    // listed first.
    for (const TLoadedModule* l : added) Insert(CreateModuleInfo(*l, false));
    {
        std::lock_guard<std::mutex> guard(lock_);
        refreshing_ = false;
    }
    TraceCall("RefreshModulesList=", {Count()}, -2);
}

TOstrelDebugInfo TOstrelModulesList::GetAddressInfo(std::uintptr_t address) {
    TraceCall("GetAddressInfo", {reinterpret_cast<const void*>(address)}, 2);
    TOstrelDebugInfo info;
    info.Address = address;
    const std::shared_ptr<TOstrelModuleInfo> module = FindModuleInfoOfAddress(address);
    if (module) {
        info.Module = module;
        TLineInfo line;
        // Worked out in 64 bits: the code start of a program at fixed
        // addresses lies above offsets read as negative.
        const std::int64_t offset = static_cast<std::int64_t>(address) - static_cast<std::int64_t>(module->CodeStart());
        // HasDebugData inflates the debug data at the first lookup. If its lock stays held, the
        // lookup falls back to the exports.
        if (module->HasDebugData() &&
            FindLineInfo(module->DebugData, module->DebugVersion, offset, line, &module->UnitIndex)) {
            info.EntryKind = ekLineInfo;
            info.UnitName = std::move(line.Unit);
            info.ClassName = std::move(line.Class);
            info.ProcedureName = std::move(line.Procedure);
            info.Line = line.Line;
        } else {
            // The kind stays ekModule when no export holds the address or its name cannot be read.
            info.EntryKind = ekModule;
            if (const TOstrelFunctionInfo* f = module->Exports().FindExportedFunction(address))
                ParseExportName(f->Name, info);
        }
    }
    TraceCall("GetAddressInfo=", {static_cast<int>(info.EntryKind)}, -2);
    return info;
}

std::uintptr_t TOstrelModulesList::FindProcedureAddress(std::string_view name) {
    const std::shared_ptr<TOstrelModuleInfo> own = FindModuleInfo(LoggerModuleHandle());
    std::int64_t offset = 0;
    // The lookup fails, and 0 is returned, without the logger's record, without its debug data, or
    // when the name is not found.
    if (!own || !own->HasDebugData() || !FindSymbolOffset(own->DebugData, own->DebugVersion, name, offset)) return 0;
    // The offset is signed, so it is added as a 64-bit value to the code start.
    return static_cast<std::uintptr_t>(static_cast<std::int64_t>(own->CodeStart()) + offset);
}

namespace {

std::unique_ptr<TOstrelModulesList>& ProcessList() {
    // The holder is allocated once and never deleted, so it remains usable even late in process
    // exit. Only DestroyOstrelModulesList frees the list itself.
    static std::unique_ptr<TOstrelModulesList>* list = new std::unique_ptr<TOstrelModulesList>;
    return *list;
}

}  // namespace

TOstrelModulesList* OstrelModulesList() { return ProcessList().get(); }
// Calling this again destroys the previous list, and any records only it held.
void CreateOstrelModulesList() { ProcessList() = std::make_unique<TOstrelModulesList>(); }
void DestroyOstrelModulesList() { ProcessList().reset(); }

TOstrelDebugInfo GetAddressInfo(std::uintptr_t address) {
    if (TOstrelModulesList* list = OstrelModulesList()) return list->GetAddressInfo(address);
    // Without a list, the result has only its address set and the kind stays ekNoModule.
    TOstrelDebugInfo info;
    info.Address = address;
    return info;
}

std::uintptr_t FindProcedureAddress(std::string_view name) {
    TOstrelModulesList* list = OstrelModulesList();
    return list ? list->FindProcedureAddress(name) : 0;
}

TOstrelModuleOptions& CurrentOstrelLogOptions() {
    TOstrelModulesList* modules = OstrelModulesList();
    const std::shared_ptr<TOstrelModuleInfo> record = modules ? modules->FindModuleInfo(LoggerModuleHandle()) : nullptr;
    // This throws when there is no list, or when the logger's module has no record or no options
    // object.
    if (!record || !record->Options) throw EAssertionFailed(kNoCurrentOptionsMessage);
    return *record->Options;
}

}  // namespace menvaro
