// The focus at opening and when a field selects its whole text on taking the focus.
#include "game/FieldFocus.h"

#include <gtest/gtest.h>

namespace orbelin {
namespace {

TEST(FieldFocusTest, TheHostFieldAtOpeningAndSelectAllExceptByAClickOrAPopUp) {
    EXPECT_EQ(kFocusAtOpening, "Edit1");
    struct Row {
        FocusCause cause;
        bool selectsAll;
    };
    for (const Row row : {Row{FocusCause::Opening, true}, Row{FocusCause::Keyboard, true},
                          Row{FocusCause::WindowActivated, true}, Row{FocusCause::Mouse, false},
                          Row{FocusCause::Other, false}})
        EXPECT_EQ(SelectsAllOnFocus(row.cause), row.selectsAll) << static_cast<int>(row.cause);
}

} // namespace
} // namespace orbelin
