// JSON text read into a document, with the place of a failure: a syntax error or
// a number beyond the range of a double (1e999) is reported with the path of
// keys and list positions where it happened ("parameters[2].keyframes[0].time")
// and the key it belongs to, so that the message can name both and what the key
// allows, instead of the library's own text.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace vozezuva::cli {

class JsonTextError : public std::runtime_error {
public:
    JsonTextError(const std::string &what, std::string place, std::string key, bool overflow)
        : std::runtime_error(what), place(std::move(place)), key(std::move(key)), overflow(overflow) {}
    std::string place;  // empty at the top level
    std::string key;    // of the innermost object; empty inside a list or at the top
    bool overflow;      // a number too large for a double; what() is that number
};

// Throws JsonTextError; what() is the reason without the library's prefix.
nlohmann::json parseJsonText(const std::string &text);

}  // namespace vozezuva::cli
