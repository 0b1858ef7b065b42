// The failure report as a box in the page beside the game, shown as the core's report model
// says: opened, or updated while open, with the failure's text and the lines under it, broken
// into lines by the core's rule; OK closes it, and so does a reply. Its opening beeps with the
// page's tone.
#pragma once

#include "game/FailureReportModel.h"
#include "game/GamePorts.h"

#include <functional>
#include <string>

namespace orbelin::web {

class FailureReport : public FailureSink {
public:
    explicit FailureReport(std::function<FailureContext()> context)
        : context_(std::move(context)) {}
    void reportFailure(const std::string& text) override;
    void replied() override;
    // OK was pressed.
    void closed() { model_.closed(); }
    // The box's width may have changed (the page was resized): its lines are broken again.
    void relayout();

private:
    std::function<FailureContext()> context_;
    FailureReportModel model_;
    std::string text_, details_; // as last shown, before their lines were broken
};

} // namespace orbelin::web
