// The reply's line buffer: holds the latest reply text (up to its first NUL, followed by one
// CR LF) and gives its lines by index from 0, divided at CR LF only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orbelin {

class ReplyStore {
public:
    ReplyStore();                          // holds the one line "Memo1", as the window opens
    void clear();                          // empty the store
    void put(std::string_view reply);      // into the emptied store: reply up to NUL, + CR LF
    std::string line(std::size_t i) const; // line i; empty beyond the last
    std::string_view lineView(std::size_t i) const; // line(i) without a copy; valid until a change
    const std::string& text() const;                // the whole text
    void setText(std::string text);                 // replace the whole text
    std::string takeText();                         // the whole text, moved out; leaves it empty

private:
    std::string text_;
};

} // namespace orbelin
