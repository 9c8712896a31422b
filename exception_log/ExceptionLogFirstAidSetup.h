// What the first aid of a fatal signal is given beforehand, made outside
// the signal handler.
#pragma once

#include <string>

#include "ETypes.h"
#include "ExceptionLogFirstAid.h"
#include "ExceptionLogLogFile.h"

namespace menvaro {

// ============================================================= first aid
//
// The signal-safe part is ExceptionLogFirstAid.h. The texts it uses are
// taken from the logger's own options beforehand; the full report replaces
// its short report when it is saved, and a report that is not to be logged
// (a filter, the user's event) takes it away again.

// Takes the logger's own options for the first aid: the log file and its
// cap, whether a log is kept, the texts and the application section. Run at
// start-up (with the options' defaults first, before they are read) and
// whenever those options change.
void PrepareFirstAid(const TOstrelModuleOptions& options);

// The short report of the fatal signal being reported; empty when none was
// written. Taken once.
TProvisionalReport TakeProvisionalReport();

}  // namespace menvaro
