// Unguessable bytes for game ids and tokens, from the operating system's generator.
#pragma once

#include <cstddef>

namespace orbelin::server {

void secureRandom(void* out, std::size_t n);

} // namespace orbelin::server
