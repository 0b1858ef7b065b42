/*
 * Answers a request for one of the page's files from a table the caller passes in, keeping no
 * state between calls. webFileReply checks the method, then looks for the path, then settles on
 * the plain or gzip form. Only after that does it compare the client's tags, because each form has
 * an ETag of its own. An empty optional means the request is not for this table, so the caller can
 * route it elsewhere.
 */
#include "server/WebAssets.h"

#include "server/AcceptEncoding.h"

namespace orbelin::server {

namespace {

// The page's files keep fixed names, so a browser asks again each time and a 304 answers it
// when nothing changed.
constexpr std::string_view kCacheControl = "no-cache";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// If-None-Match: "*" or a list of entity tags, weak ones compared by their value.
bool matches(std::string_view ifNoneMatch, std::string_view etag) {
    // Takes one tag off the front per pass. With W/"a", "b" against "b", the first pass compares
    // "a" and fails, the second drops the space and matches. An empty header skips the loop, so it
    // matches nothing.
    while (!ifNoneMatch.empty()) {
        const auto comma = ifNoneMatch.find(',');
        std::string_view tag = trimmed(ifNoneMatch.substr(0, comma));
        ifNoneMatch =
            comma == std::string_view::npos ? std::string_view{} : ifNoneMatch.substr(comma + 1);
        if (tag.starts_with("W/"))
            tag.remove_prefix(2);
        if (tag == "*" || tag == etag)
            return true;
    }
    return false;
}

} // namespace

std::optional<HttpReply> webFileReply(std::span<const WebFile> files, std::string_view method,
                                      std::string_view target, std::string_view ifNoneMatch,
                                      std::string_view acceptEncoding) {
    if (method != "GET" && method != "HEAD")
        return std::nullopt;
    // Without a '?', find gives npos and substr keeps the whole target.
    std::string_view path = target.substr(0, target.find('?'));
    if (path == "/")
        path = "/index.html";
    for (const WebFile& file : files) {
        if (file.path != path)
            continue;
        const bool hasGzip = !file.gzipBody.empty();
        const bool gzip = hasGzip && acceptsGzip(acceptEncoding);
        const std::string_view etag = gzip ? file.gzipEtag : file.etag;
        HttpReply reply;
        reply.headers = "ETag: " + std::string(etag) +
                        "\r\nCache-Control: " + std::string(kCacheControl) + "\r\n";
        // Set before the 304 return, so that reply carries it too.
        if (hasGzip)
            reply.headers += "Vary: Accept-Encoding\r\n"; // for caches: the form depends on it
        if (matches(ifNoneMatch, etag)) {
            reply.status = 304;
            return reply;
        }
        if (gzip)
            reply.headers += "Content-Encoding: gzip\r\n";
        reply.contentType = file.contentType;
        reply.body = gzip ? file.gzipBody : file.body;
        return reply;
    }
    return std::nullopt;
}

} // namespace orbelin::server
