/*
 * Turns arguments into a list of options or one error line, and lays out usage text. readOptions
 * walks the arguments once, cutting each with nameOf and looking it up with find; it stops at the
 * first error, keeping the options read before it. The names and values returned are views, so the
 * characters behind both lists must outlive them.
 */
#include "game/CommandLine.h"

#include <algorithm>

namespace orbelin::cmdline {

namespace {

const OptionName* find(const std::vector<OptionName>& known, std::string_view name) {
    for (const OptionName& option : known)
        if (option.name == name)
            return &option;
    return nullptr;
}

// The option an argument names: "--port" for "--port=80", else the argument itself.
std::string_view nameOf(std::string_view arg) {
    const auto eq = arg.find('=');
    return arg.starts_with("--") && eq != std::string_view::npos ? arg.substr(0, eq) : arg;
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
        const std::string_view name = nameOf(arg);
        std::optional<std::string_view> attached;
        // Shorter only when nameOf cut at "=". "--port=" thus attaches an empty value, which
        // counts as given, and the next argument is not taken.
        if (name.size() < arg.size())
            attached = arg.substr(name.size() + 1);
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
            // A value that is an option of the program is that option, given too early.
            if (i + 1 >= args.size() || find(known, nameOf(args[i + 1]))) {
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

std::string usageEntry(std::string_view left, std::string_view text, std::size_t column,
                       std::size_t width) {
    std::string out = "  " + std::string(left);
    std::size_t lineStart = 0;
    // At least one space must separate left from the text: with column 10, a left of 7 characters
    // stays on the line, one of 8 gets its own.
    if (out.size() + 1 > column) {
        out += '\n';
        lineStart = out.size();
    }
    out.resize(lineStart + column, ' ');
    bool lineEmpty = true; // no word on the line yet
    while (!text.empty()) {
        const std::string_view word = text.substr(0, text.find(' '));
        // The last word has no space after it, so the count is capped: removing more than text
        // holds is undefined.
        text.remove_prefix(std::min(text.size(), word.size() + 1));
        if (word.empty())
            continue;
        // With column 10 and width 20, "abcd efgh" ends at 19, and "ij" would need 22, so it
        // wraps. A word too long for any line is still placed on an empty one and overruns width.
        if (!lineEmpty && out.size() - lineStart + 1 + word.size() > width) {
            out += '\n';
            lineStart = out.size();
            out.append(column, ' ');
            lineEmpty = true;
        }
        if (!lineEmpty)
            out += ' ';
        out += word;
        lineEmpty = false;
    }
    return out + '\n';
}

} // namespace orbelin::cmdline
