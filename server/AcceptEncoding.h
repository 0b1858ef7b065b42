// Which form of a page's file a browser takes, from its Accept-Encoding: gzip, or the file as
// it is.
#pragma once

#include <string_view>

namespace orbelin::server {

// Whether accept (the Accept-Encoding lines' values joined by ", "; empty for none) takes gzip
// over the file as it is: "gzip" (or "x-gzip"), else "*", with a weight above 0 and not below
// an "identity" named with a weight of its own. A weight that is not one (q=2, q=x) counts as 0.
bool acceptsGzip(std::string_view accept);

} // namespace orbelin::server
