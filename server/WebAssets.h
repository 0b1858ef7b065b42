// The page the server serves to browsers (index.html, its script, its WebAssembly module and the
// lander pictures): embedded in the program at build time and looked up in a fixed table of
// names, so that no request path ever reaches the file system.
#pragma once

#include "server/HttpReply.h"

#include <optional>
#include <span>
#include <string_view>

namespace orbelin::server {

struct WebFile {
    std::string_view path;        // "/orbelin.wasm"
    std::string_view contentType; // "application/wasm"
    std::string_view etag;        // quoted, from the content
    std::string_view body;
    std::string_view gzipEtag = {}; // the gzip form's, quoted; empty when it has none
    std::string_view gzipBody = {}; // the file compressed at build time (gzip -9 -n)
};

// The files of the page built into this program; none when it was built without the web build.
std::span<const WebFile> embeddedWebFiles();

// The reply for a request of one of files, by its path ("/" is index.html; a query is ignored):
// the file with its type, ETag and Cache-Control, or 304 when If-None-Match names its ETag. A
// file with a gzip form goes compressed (Content-Encoding: gzip, and the gzip form's ETag) to a
// request whose Accept-Encoding takes it, as it is to any other, and both say Vary:
// Accept-Encoding. HEAD gets the same reply (its body is left out on the wire). None for a
// method other than GET and HEAD or a path outside the table: the game's routing answers those.
std::optional<HttpReply> webFileReply(std::span<const WebFile> files, std::string_view method,
                                      std::string_view target, std::string_view ifNoneMatch,
                                      std::string_view acceptEncoding = {});

} // namespace orbelin::server
