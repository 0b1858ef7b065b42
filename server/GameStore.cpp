#include "server/GameStore.h"

#include "server/SecureRandom.h"

namespace orbelin::server {

std::uint32_t freshGameId() {
    for (;;) {
        std::uint32_t id;
        secureRandom(&id, sizeof id);
        id &= 0x7fffffffu;
        if (id != 0)
            return id;
    }
}

} // namespace orbelin::server
