// The options object of every module record, and how a change of the
// logger's own options reaches the parts that put them to work.
#pragma once

#include "ETypes.h"

namespace menvaro {

// ======================================================= module options
//
// The options object of every module record. For the options of the
// module that holds the logger (CurrentOstrelLogOptions) a change is put
// to work at once: the options are published in the module's "MODULE"
// block, handed to the first aid of the fatal signals, and the watchdog
// runs exactly while Active and FreezeCheck are on and FreezeTimeout is
// positive (it reads a new FreezeTimeout as it goes). For any other object
// the setters only set the value.
class TOstrelModuleOptionsEx : public TOstrelModuleOptions {
public:
    using TOstrelModuleOptions::TOstrelModuleOptions;

    void SetActive(bool v) override;
    void SetFreezeCheck(bool v) override;

protected:
    void ChangedHook() override;
};

// What puts the logger's own options to work, set by the activation at
// start-up: `Changed` runs after each change of them, `SwitchChanged` when
// their Active or FreezeCheck changed. Unset, a change only sets the value.
struct TLoggerOptionsWatch {
    void (*Changed)(const TOstrelModuleOptions& options) = nullptr;
    void (*SwitchChanged)(const TOstrelModuleOptions& options) = nullptr;
};
void WatchLoggerOptions(const TLoggerOptionsWatch& watch);

}  // namespace menvaro
