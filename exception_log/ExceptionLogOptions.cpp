// The options object of every module record.
#include "ExceptionLogOptions.h"

#include <atomic>

namespace menvaro {

namespace {
// Each watch is held as an atomic pointer; null means a change only sets the value.
constinit std::atomic<void (*)(const TOstrelModuleOptions&)> changedWatch{nullptr};
constinit std::atomic<void (*)(const TOstrelModuleOptions&)> switchWatch{nullptr};
}  // namespace

void WatchLoggerOptions(const TLoggerOptionsWatch& watch) {
    changedWatch.store(watch.Changed);
    switchWatch.store(watch.SwitchChanged);
}

void TOstrelModuleOptionsEx::ChangedHook() {
    // Loaded once into a local, so the pointer tested is the pointer called even if
    // WatchLoggerOptions runs meanwhile.
    if (const auto changed = changedWatch.load()) changed(*this);
}

void TOstrelModuleOptionsEx::SetActive(bool v) {
    // Compared before the base setter runs, because afterwards Active() already equals v; setting
    // the same value fires nothing.
    const bool changed = v != Active();
    TOstrelModuleOptions::SetActive(v);
    if (const auto watch = switchWatch.load(); changed && watch && OfLoggerModule()) watch(*this);
}

void TOstrelModuleOptionsEx::SetFreezeCheck(bool v) {
    const bool changed = v != FreezeCheck();
    TOstrelModuleOptions::SetFreezeCheck(v);
    if (const auto watch = switchWatch.load(); changed && watch && OfLoggerModule()) watch(*this);
}

}  // namespace menvaro
