// ExceptionLog: the logger as a program includes it. Each part of the logger
// has a header of its own, matching its ExceptionLog<Part>.cpp (and the
// E<Name> modules); the parts include one another only downwards, in the
// order scripts/check_layers.py keeps (docs/crash-logger-internals.md).
#pragma once

#include "EDebugData.h"
#include "ELang.h"
#include "ETypes.h"
#include "ExceptionLogActivation.h"
#include "ExceptionLogCallStack.h"
#include "ExceptionLogCore.h"
#include "ExceptionLogDebugInfo.h"
#include "ExceptionLogFirstAid.h"
#include "ExceptionLogFirstAidSetup.h"
#include "ExceptionLogLogFile.h"
#include "ExceptionLogMail.h"
#include "ExceptionLogNotify.h"
#include "ExceptionLogOptions.h"
#include "ExceptionLogPipeline.h"
#include "ExceptionLogProcess.h"
#include "ExceptionLogReport.h"
#include "ExceptionLogSteps.h"
