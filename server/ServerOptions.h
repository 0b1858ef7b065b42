// The server's command line: every option with its default, read strictly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/GameService.h"
#include "server/Server.h"

namespace orbelin::server {

struct ServerOptions {
    ServerConfig server;
    GameConfig game;
    StoreChoice store; // --store: in memory unless it names a Redis
    bool help = false;
    bool version = false;
};

struct OptionsResult {
    std::optional<ServerOptions> options;
    std::string error; // one line, when !options
};

// args: the arguments after the program's name. "--name value" and "--name=value" both work.
OptionsResult parseServerOptions(const std::vector<std::string_view>& args);

std::string usageText();

} // namespace orbelin::server
