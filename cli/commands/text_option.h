// Command-line options read as text. The command checks every value itself
// (against the ranges the plug-in declared), so that each error names the value
// and what is allowed in the same words whichever option it came from.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <optional>
#include <string>

namespace vozezuva::cli {

struct TextOption {
    std::string value;
    CLI::Option *option = nullptr;
    std::optional<std::string> given() const {
        return option != nullptr && option->count() > 0 ? std::optional<std::string>(value)
                                                        : std::nullopt;
    }
};

// A command's options by key ("output", "--hue", ...).
using TextOptions = std::map<std::string, TextOption>;

inline TextOption &addText(CLI::App &command, TextOptions &options, const std::string &names,
                           const std::string &key, const std::string &help) {
    TextOption &text = options[key];
    text.option = command.add_option(names, text.value, help);
    return text;
}

// A flag (no value): given() holds an empty text when it was given.
inline TextOption &addFlag(CLI::App &command, TextOptions &options, const std::string &names,
                           const std::string &key, const std::string &help) {
    TextOption &text = options[key];
    text.option = command.add_flag(names, help);
    return text;
}

// The value of an option that may not have been declared on this command.
inline std::optional<std::string> givenText(const TextOptions &options, const std::string &key) {
    const auto found = options.find(key);
    return found == options.end() ? std::nullopt : found->second.given();
}

}  // namespace vozezuva::cli
