#include "game/CommandLine.h"

namespace orbelin::cmdline {

namespace {

const OptionName* find(const std::vector<OptionName>& known, std::string_view name) {
    for (const OptionName& option : known)
        if (option.name == name)
            return &option;
    return nullptr;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

} // namespace

ReadOptions readOptions(const std::vector<std::string_view>& args,
                        const std::vector<OptionName>& known) {
    ReadOptions read;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view name = arg;
        std::optional<std::string_view> attached;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            attached = arg.substr(eq + 1);
        }
        const OptionName* option = find(known, name);
        if (!option) {
            read.error =
                (arg.starts_with("-") && arg != "-" ? "unknown option " : "unexpected argument ") +
                quoted(arg);
            return read;
        }
        if (!option->takesValue) {
            if (attached) {
                read.error = "option " + quoted(name) + " takes no value";
                return read;
            }
            read.options.push_back({option->name, {}});
            continue;
        }
        if (!attached) {
            if (i + 1 >= args.size()) {
                read.error = "option " + quoted(name) + " needs a value";
                return read;
            }
            attached = args[++i];
        }
        read.options.push_back({option->name, *attached});
    }
    return read;
}

std::string usageError(std::string_view program, std::string_view error) {
    return std::string(program) + ": " + std::string(error) + "\nTry '" + std::string(program) +
           " --help'.\n";
}

} // namespace orbelin::cmdline
