// The steps of the pipeline that the screenshot and the mail parts fill.
#pragma once

#include <string>

#include "ETypes.h"

namespace menvaro {

// The files that go with a report's mail; "" for one that is not there.
struct TReportAttachments {
    std::string LogCopy;  // the copy of the log (none with LogInBody)
    std::string Screenshot;
};
// `requestText`: the steps the user described, for the mailto handler's body.
bool SendReportMail(const TOstrelModuleOptions& options, const std::string& mailCopy, const std::string& requestText,
                    const TReportAttachments& files);
// Takes the screenshot into `file`; false when there is none.
bool TakeScreenshot(const std::string& file);

}  // namespace menvaro
