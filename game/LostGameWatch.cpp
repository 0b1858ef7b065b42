/*
 * Turns the results of a game's state requests into a lasting verdict, and picks the reason from
 * what came before it.
 */
#include "game/LostGameWatch.h"

namespace orbelin {

namespace {
constexpr int kNotFound = 404;
constexpr int kForbidden = 403;
} // namespace

bool LostGameWatch::stateResult(const HttpResult& result) {
    if (forbidden_ || notFound_ >= kNotFoundInARow)
        return true; // a lost game stays lost
    if (result.ok) {
        notFound_ = 0;
        answered_ = true;
        return false;
    }
    if (result.status == 0)
        return false; // no reply came
    if (result.status == kForbidden) {
        forbidden_ = true;
        return true;
    }
    // Replies of 404, 404, 500, 404 take the count through 1, 2, 0, 1, so the game goes on.
    notFound_ = result.status == kNotFound ? notFound_ + 1 : 0;
    return notFound_ >= kNotFoundInARow;
}

std::string_view LostGameWatch::reason() const {
    if (!forbidden_)
        return kLostGameReason;
    return answered_ ? kTakenOverReason : kNoCookieReason;
}

} // namespace orbelin
