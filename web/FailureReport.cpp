#include "web/FailureReport.h"

#include "game/FailureText.h"
#include "web/Page.h"

namespace orbelin::web {

void FailureReport::reportFailure(const std::string& text) {
    if (!orbelin_report_open())
        count_ = 0; // closed since: counting starts again
    ++count_;
    const std::string caption(kFailureCaption);
    const std::string details = FailureReportDetails(count_, server_ ? server_() : std::string());
    orbelin_report_show(caption.c_str(), text.c_str(), details.c_str());
}

} // namespace orbelin::web
