// The reply's line buffer. Lines are divided at CR LF only; a lone CR or LF is an ordinary
// character of its line.
#include "game/ReplyStore.h"

#include <utility>

namespace orbelin {

ReplyStore::ReplyStore() : text_("Memo1\r\n") {}

void ReplyStore::clear() {
    text_.clear();
}

void ReplyStore::put(std::string_view reply) {
    // The text ends at the reply's first NUL byte. The store is meant to be emptied first; a put
    // into a store that still holds text replaces it all the same.
    const std::size_t nul = reply.find('\0');
    if (nul != std::string_view::npos)
        reply = reply.substr(0, nul);
    text_.reserve(reply.size() + 2);
    text_.assign(reply);
    text_ += "\r\n";
}

std::string_view ReplyStore::lineView(std::size_t i) const {
    const std::string_view text(text_);
    std::size_t begin = 0;
    for (std::size_t k = 0; k < i; ++k) {
        const std::size_t crlf = text.find("\r\n", begin);
        if (crlf == std::string_view::npos)
            return {};
        begin = crlf + 2;
    }
    const std::size_t crlf = text.find("\r\n", begin);
    return text.substr(begin,
                       crlf == std::string_view::npos ? std::string_view::npos : crlf - begin);
}

std::string ReplyStore::line(std::size_t i) const {
    return std::string(lineView(i));
}

const std::string& ReplyStore::text() const {
    return text_;
}

void ReplyStore::setText(std::string text) {
    text_ = std::move(text);
}

std::string ReplyStore::takeText() {
    std::string text = std::move(text_);
    text_.clear();
    return text;
}

} // namespace orbelin
