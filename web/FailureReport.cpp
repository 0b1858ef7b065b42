/*
 * Passes a failure's text, with the game's context when a source for it was given, through the
 * model and shows its answer on the page.
 */
#include "web/FailureReport.h"

#include "web/Page.h"

namespace orbelin::web {

void FailureReport::reportFailure(const std::string& text) {
    const FailureReportShown shown = model_.failure(text, context_ ? context_() : FailureContext{});
    orbelin_report_show(shown.open, shown.caption.c_str(), shown.text.c_str(),
                        shown.details.c_str());
    if (shown.beep)
        orbelin_page_beep();
}

} // namespace orbelin::web
