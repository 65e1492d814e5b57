#include "cli/options/json_text.h"

#include <vector>

namespace vozezuva::cli {
namespace {

using nlohmann::json;

// Where the parser is: one step per open object (with its current key) or list
// (with the position of the element being read).
struct PlaceTracker {
    struct Step {
        bool list = false;
        std::string key;
        std::size_t position = 0;
    };
    std::vector<Step> steps;

    // One element of the innermost list is complete.
    void valueDone() {
        if (!steps.empty() && steps.back().list) ++steps.back().position;
    }

    bool onEvent(json::parse_event_t event, const json &parsed) {
        switch (event) {
            case json::parse_event_t::object_start: steps.push_back({}); break;
            case json::parse_event_t::array_start: steps.push_back({true, {}, 0}); break;
            case json::parse_event_t::key: steps.back().key = parsed.get<std::string>(); break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                steps.pop_back();
                valueDone();
                break;
            case json::parse_event_t::value: valueDone(); break;
        }
        return true;
    }

    std::string place() const {
        std::string text;
        for (const Step &step : steps) {
            if (step.list) {
                text += "[" + std::to_string(step.position) + "]";
            } else if (!step.key.empty()) {
                if (!text.empty()) text += ".";
                text += step.key;
            }
        }
        return text;
    }

    std::string key() const { return steps.empty() || steps.back().list ? "" : steps.back().key; }
};

// "[json.exception.parse_error.101] parse error at ..." without the bracket.
std::string withoutPrefix(const std::string &message) {
    const std::size_t end = message.find("] ");
    return end == std::string::npos ? message : message.substr(end + 2);
}

// The number of "number overflow parsing '1e999'".
std::string quotedNumber(const std::string &message) {
    const std::size_t open = message.find('\'');
    const std::size_t close = message.rfind('\'');
    if (open == std::string::npos || close <= open) return withoutPrefix(message);
    return message.substr(open + 1, close - open - 1);
}

}  // namespace

json parseJsonText(const std::string &text) {
    PlaceTracker tracker;
    try {
        return json::parse(text, [&tracker](int, json::parse_event_t event, json &parsed) {
            return tracker.onEvent(event, parsed);
        });
    } catch (const json::out_of_range &error) {
        // The one range error of parsing: a number beyond a double.
        throw JsonTextError(quotedNumber(error.what()), tracker.place(), tracker.key(), true);
    } catch (const json::exception &error) {
        throw JsonTextError(withoutPrefix(error.what()), tracker.place(), tracker.key(), false);
    }
}

}  // namespace vozezuva::cli
