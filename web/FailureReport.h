// The failure report: one box in the page, beside the game, with the failure's text and an OK
// button, captioned with the program's title. A failure while it is open updates its text;
// under the text it says how many failures came since it opened and the server of the game.
#pragma once

#include "game/GameInterfaces.h"

#include <functional>
#include <string>

namespace orbelin::web {

class FailureReport : public FailureSink {
public:
    explicit FailureReport(std::function<std::string()> server) : server_(std::move(server)) {}
    void reportFailure(const std::string& text) override;

private:
    std::function<std::string()> server_;
    int count_ = 0;
};

} // namespace orbelin::web
