#include "game/LostGameWatch.h"

namespace orbelin {

bool LostGameWatch::stateResult(const HttpResult& result) {
    if (notFound_ >= kNotFoundInARow)
        return true; // a lost game stays lost
    if (result.ok) {
        notFound_ = 0;
        return false;
    }
    if (result.status == 0)
        return false; // no reply came
    notFound_ = result.status == 404 ? notFound_ + 1 : 0;
    return notFound_ >= kNotFoundInARow;
}

} // namespace orbelin
