#include "web/FailureReport.h"

#include "game/FailureText.h"
#include "web/Page.h"

namespace orbelin::web {

namespace {

// A text in lines broken as the core's rule breaks them, at the width and font of the box's part
// (0: the failure's text, 1: the lines under it).
std::string Wrapped(int part, const std::string& text) {
    return WrappedText(text, orbelin_report_width(part), [part](std::string_view piece) {
        const std::string copy(piece);
        return orbelin_report_text_width(part, copy.c_str());
    });
}

} // namespace

void FailureReport::reportFailure(const std::string& text) {
    const FailureReportShown shown = model_.failure(text, context_ ? context_() : FailureContext{});
    text_ = shown.text;
    details_ = shown.details;
    // Shown first, so that its parts have their widths.
    if (shown.open)
        orbelin_report_open(shown.caption.c_str());
    relayout();
    if (shown.beep)
        orbelin_page_beep();
}

void FailureReport::replied() {
    if (model_.replied())
        orbelin_report_hide();
}

void FailureReport::relayout() {
    if (!model_.isOpen())
        return;
    orbelin_report_show(Wrapped(0, text_).c_str(), Wrapped(1, details_).c_str());
}

} // namespace orbelin::web
