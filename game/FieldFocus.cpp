/*
 * Maps each focus cause to a yes or no; a value outside the enumerators gives no.
 */
#include "game/FieldFocus.h"

namespace orbelin {

bool SelectsAllOnFocus(FocusCause cause) {
    switch (cause) {
    case FocusCause::Opening:
    case FocusCause::Keyboard:
    case FocusCause::WindowActivated:
        return true;
    case FocusCause::Mouse:
    case FocusCause::Other:
        return false;
    }
    return false;
}

} // namespace orbelin
