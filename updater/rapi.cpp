/*
 * Binds the handheld library with dlopen at first need and resolves every name of kEntryNames into
 * one table, kept for the life of the process. Each wrapper loads the library through Bound, takes
 * its entry from the table by a fixed index, and returns a fixed "missing" value when the library
 * or that entry is absent. The Entry enum holds those indices, and the static_assert checks each
 * one against kEntryNames at compile time, so a shifted name table stops the build. RapiEntry
 * reads the same table without loading anything.
 */
#include "rapi.h"

#include <dlfcn.h>

#include <string_view>

#include "base/Files.h"

namespace pelgrane {

namespace {

constexpr const char* kLibraryName = "librapi.so";

// Null until a load succeeds and never reset afterwards, so it doubles as the "already loaded"
// flag.
void* library = nullptr;
// Filled only by LoadRapi; a name the library lacks leaves its slot null, and the wrappers turn
// that null into their missing result.
void* entries[kEntryCount] = {};

enum Entry {
    eCeRapiInit = 0,
    eCeRapiUninit = 1,
    eCeGetFileAttributes = 18,
    eCeCreateFile = 20,
    eCeWriteFile = 22,
    eCeCloseHandle = 23,
    eCeGetLastError = 25,
    eCeMoveFile = 32,
    eCeDeleteFile = 34,
};

// Compares through string_view so the check can run in a constant expression; comparing two char
// pointers would compare addresses.
constexpr bool Named(Entry e, std::string_view name) { return kEntryNames[e] == name; }
static_assert(Named(eCeRapiInit, "CeRapiInit") && Named(eCeRapiUninit, "CeRapiUninit") &&
              Named(eCeCreateFile, "CeCreateFile") && Named(eCeWriteFile, "CeWriteFile") &&
              Named(eCeCloseHandle, "CeCloseHandle") && Named(eCeGetLastError, "CeGetLastError") &&
              Named(eCeMoveFile, "CeMoveFile") && Named(eCeDeleteFile, "CeDeleteFile") &&
              Named(eCeGetFileAttributes, "CeGetFileAttributes"));

// Runs LoadRapi on every call, which costs one pointer test once the library is loaded. The result
// is null when the load fails or the symbol was not found.
template <class F>
F Bound(Entry e) {
    return LoadRapi() ? reinterpret_cast<F>(entries[e]) : nullptr;
}

}  // namespace

bool LoadRapi() {
    // A failed load leaves library null, so the next call tries both places again.
    if (library) return true;
    // The program's own folder first, then the loader's search.
    std::string own;
    // When the program's folder cannot be found, `own` stays empty and only the loader's search is
    // tried.
    try {
        own = menvaro::ExeFolder() + kLibraryName;
    } catch (...) {
    }
    // RTLD_NOW resolves the library's own dependencies here, so a broken library fails to load
    // instead of failing in the middle of a call. RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    void* lib = own.empty() ? nullptr : dlopen(own.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    library = lib;
    // Looked up once, eagerly. A missing symbol only nulls its own slot, so a library without some
    // entries still serves the others.
    for (int i = 0; i < kEntryCount; ++i) entries[i] = dlsym(library, kEntryNames[i]);
    return true;
}

// Does not load: it answers null until some wrapper or LoadRapi has loaded the library. An index
// outside the table also gives null.
void* RapiEntry(int index) { return library && index >= 0 && index < kEntryCount ? entries[index] : nullptr; }

HRESULT CeRapiInit() {
    auto f = Bound<PFN_CeRapiInit>(eCeRapiInit);
    return f ? f() : kRapiMissing;
}

HRESULT CeRapiUninit() {
    auto f = Bound<PFN_CeRapiUninit>(eCeRapiUninit);
    return f ? f() : kRapiMissing;
}

HANDLE CeCreateFile(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                    HANDLE templateFile) {
    auto f = Bound<PFN_CeCreateFile>(eCeCreateFile);
    return f ? f(path, access, share, security, disposition, flags, templateFile) : kRapiMissingHandle;
}

BOOL CeWriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped) {
    auto f = Bound<PFN_CeWriteFile>(eCeWriteFile);
    return f ? f(file, buffer, count, written, overlapped) : 0;
}

BOOL CeCloseHandle(HANDLE object) {
    auto f = Bound<PFN_CeCloseHandle>(eCeCloseHandle);
    return f ? f(object) : 0;
}

BOOL CeDeleteFile(LPCWSTR path) {
    auto f = Bound<PFN_CeDeleteFile>(eCeDeleteFile);
    return f ? f(path) : 0;
}

BOOL CeMoveFile(LPCWSTR existing, LPCWSTR target) {
    auto f = Bound<PFN_CeMoveFile>(eCeMoveFile);
    return f ? f(existing, target) : 0;
}

DWORD CeGetFileAttributes(LPCWSTR path) {
    auto f = Bound<PFN_CeGetFileAttributes>(eCeGetFileAttributes);
    return f ? f(path) : INVALID_FILE_ATTRIBUTES;
}

DWORD CeGetLastError() {
    auto f = Bound<PFN_CeGetLastError>(eCeGetLastError);
    return f ? f() : ERROR_CALL_NOT_IMPLEMENTED;
}

}  // namespace pelgrane
