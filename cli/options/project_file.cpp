/*
 * Loads effect parameters from a JSON project file into the host's parameter store, and writes
 * them back out. Loading has two stages: the text is first parsed into a ProjectFile, where shape,
 * integer ranges and duplicates are checked without knowing the effect; applyProjectFile then
 * compares that with the declared records, moves key times to the target time base and sets the
 * values. Both stages report failure by throwing UsageError through refuse. The writer shares the
 * format constants and type names with the loader, so a change to either side must keep the other
 * able to read the result.
 */
#include "cli/options/project_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/cli_error.h"
#include "cli/options/effect_settings.h"
#include "cli/options/json_text.h"
#include "cli/options/printable_text.h"
#include "cli/options/variant.h"

namespace vozezuva::cli {
namespace {

using nlohmann::json;

constexpr const char *kFormat = "vozezuva-project";
constexpr int kVersion = 1;
constexpr int32_t kLayerId = 0;

// These words go into saved files and are compared with a file's "type" on loading, so changing
// one makes files that hold the old word fail to apply.
const char *typeName(int32_t type) {
    switch (type) {
        case PARAM_TYPE_POPUP: return "popup";
        case PARAM_TYPE_FIXED_SLIDER: return "fixed slider";
        case PARAM_TYPE_FLOAT_SLIDER: return "floating slider";
        default: return "unknown";
    }
}

// Never returns, so callers use a pointer or value right after the check that guards it. `why` may
// quote names and types taken from the file, which is why it goes through printableText.
[[noreturn]] void refuse(const std::string &path, const std::string &why) {
    throw UsageError("--params " + path + ": " + printableText(why));
}

// The integer keys of the file and the values each may take: the host's 32-bit
// fields bound them all, and a number beyond the bound is refused, never
// wrapped.
struct IntegerKey {
    const char *key;
    int64_t min;
    int64_t max;
};
// A field read through integerField needs a row here, because the row is dereferenced without a
// null check. Equal bounds, as for "version", make allowedText print "allowed 1" instead of a
// span.
constexpr IntegerKey kIntegerKeys[] = {
    {"version", kVersion, kVersion},
    {"timeScale", 1, std::numeric_limits<uint32_t>::max()},  // units per second, unsigned
    {"frameStep", 1, std::numeric_limits<int32_t>::max()},   // time units per frame
    {"id", 0, 1000},                                         // far above any parameter id
    {"time", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
};

const IntegerKey *integerKey(std::string_view key) {
    for (const IntegerKey &entry : kIntegerKeys) {
        if (key == entry.key) return &entry;
    }
    return nullptr;
}

// Also serves numbers that overflowed during parsing, where the key may have no row; those get the
// general text about finite numbers, which suits "value".
std::string allowedText(std::string_view key) {
    if (const IntegerKey *entry = integerKey(key)) {
        if (entry->min == entry->max) return "allowed " + std::to_string(entry->min);
        return "allowed integers " + std::to_string(entry->min) + " to " + std::to_string(entry->max);
    }
    return "allowed a finite number within the parameter's valid range (vozezuva describe lists them)";
}

// A number as the file wrote it, for messages (others are only described).
std::string numberText(const json &value) {
    return value.is_number() ? value.dump() : std::string(value.type_name());
}

// An integer of the file against its key's range. Non-negative integers arrive
// unsigned (those of 2^63 and above only fit that way), so they are compared as
// they are, before any conversion could wrap them. Every range reaches 0 or
// above.
bool inIntegerRange(const json &value, const IntegerKey &range) {
    if (value.is_number_unsigned()) {
        const uint64_t whole = value.get<uint64_t>();
        // The lower bound is compared only when it is positive: for "time" the minimum is
        // -2147483648, which cast to unsigned would become a huge number and refuse every valid
        // time.
        return whole <= static_cast<uint64_t>(range.max) &&
               (range.min <= 0 || whole >= static_cast<uint64_t>(range.min));
    }
    const int64_t whole = value.get<int64_t>();
    return whole >= range.min && whole <= range.max;
}

// Returns the field's value once it is known to lie in its key's range, and refuses a missing,
// non-numeric, fractional or out-of-range one. `where` is put before the quoted field name in
// messages, so it ends with a space or is empty.
int64_t integerField(const json &object, const char *field, const std::string &path,
                     const std::string &where) {
    const IntegerKey &range = *integerKey(field);
    const std::string name = where + "\"" + field + "\" ";
    const auto it = object.find(field);
    if (it == object.end()) refuse(path, name + "is missing; " + allowedText(field));
    if (!it->is_number()) {
        refuse(path, name + "must be an integer, not " + it->type_name() + "; " + allowedText(field));
    }
    // Unsigned values count as integers here, so what enters this branch is a double. For
    // "frameStep", 1e20 is whole and above 2147483647, giving "is out of range", while 2.5 gives
    // "is not an integer". A whole number written as 3.0 is refused the same way as 2.5.
    if (!it->is_number_integer()) {
        // An integer beyond 64 bits arrives as a double; it is out of range, not
        // a fraction.
        const double value = it->get<double>();
        const bool whole = std::isfinite(value) && value == std::floor(value);
        const bool beyond = whole && (value < static_cast<double>(range.min) ||
                                      value > static_cast<double>(range.max));
        refuse(path, name + numberText(*it) + (beyond ? " is out of range; " : " is not an integer; ") +
                         allowedText(field));
    }
    if (!inIntegerRange(*it, range)) {
        refuse(path, name + numberText(*it) + " is out of range; " + allowedText(field));
    }
    // The largest upper bound in the table is 4294967295, so an unsigned value that passed the
    // range check keeps its value in the signed type.
    return it->is_number_unsigned() ? static_cast<int64_t>(it->get<uint64_t>()) : it->get<int64_t>();
}

// Takes integers and fractions alike. Whether the number suits the parameter is not decided here
// but in applyProjectFile, which has the declared ranges.
double numberField(const json &value, const std::string &path, const std::string &where) {
    if (!value.is_number()) refuse(path, where + "the value must be a number");
    return value.get<double>();
}

// The result points into `declared`, so it holds only while that vector is unchanged; null means
// the id is not declared.
const ParamRecord *findDeclared(const std::vector<ParamRecord> &declared, int32_t id) {
    for (const ParamRecord &record : declared) {
        if (record.id == id) return &record;
    }
    return nullptr;
}

// The valid range in stored units, as the file holds values.
std::string storedRangeText(const ParamRecord &record) {
    switch (record.type) {
        case PARAM_TYPE_POPUP: return "1 to " + std::to_string(kHighestNoiseType);
        case PARAM_TYPE_FIXED_SLIDER:
            return "whole numbers " + std::to_string(record.u.fixedSlider.validMin) + " to " +
                   std::to_string(record.u.fixedSlider.validMax);
        default:
            return formatNumber(record.u.floatSlider.validMin) + " to " +
                   formatNumber(record.u.floatSlider.validMax);
    }
}

std::string paramLabel(const ParamRecord &record) {
    return "parameter " + std::to_string(record.id) + " (" + record.name + "): ";
}

// Rounds half away from zero, as the host rounds into its integer units.
int64_t rescaleTime(int64_t time, uint32_t from, uint32_t to) {
    if (from == to) return time;
    const double seconds = static_cast<double>(time) / static_cast<double>(from);
    return static_cast<int64_t>(std::llround(seconds * static_cast<double>(to)));
}

}  // namespace

ProjectFile readProjectFile(const std::string &path) {
    std::error_code error;
    // Opening a folder as a stream can succeed on Linux, so it is caught by name first. The
    // error_code overload does not throw: a path that does not exist yields false and is reported
    // by the open below.
    if (std::filesystem::is_directory(path, error)) refuse(path, "is a folder; allowed a project file");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) refuse(path, std::string("cannot open the file: ") + std::strerror(errno));
    std::ostringstream text;
    // An empty file inserts no characters, which marks `text` as failed but leaves its string
    // empty; the parser then refuses that as invalid JSON.
    text << stream.rdbuf();
    if (stream.bad()) refuse(path, "cannot read the file");
    return parseProjectText(text.str(), path);
}

ProjectFile parseProjectText(const std::string &text, const std::string &path) {
    json document;
    try {
        document = parseJsonText(text);
    } catch (const JsonTextError &error) {
        // For an overflow, what() is just the number, so place, number and permitted range are
        // joined here: a "timeScale" of 1e999 gives "timeScale: 1e999 is out of range; allowed
        // integers 1 to 4294967295".
        if (!error.overflow) refuse(path, std::string("not valid JSON: ") + error.what());
        const std::string where = error.place.empty() ? "" : error.place + ": ";
        refuse(path, where + error.what() + " is out of range; " + allowedText(error.key));
    }
    if (!document.is_object()) refuse(path, "the file must hold one JSON object");
    const auto format = document.find("format");
    // The type test must come before get, which throws the library's own exception for a value
    // that is not a string.
    if (format == document.end() || !format->is_string() || format->get<std::string>() != kFormat) {
        refuse(path, std::string("\"format\" must be \"") + kFormat + "\"");
    }
    // The result is dropped because the range admits a single version; the call matters for its
    // refusal.
    integerField(document, "version", path, "");

    ProjectFile project;
    const auto variant = document.find("variant");
    if (variant == document.end() || !variant->is_string()) {
        refuse(path, "\"variant\" must be \"fixed\" or \"float\"");
    }
    // Caught and thrown again so that the message starts with the option and the file's path, like
    // the other refusals here.
    try {
        project.variant = parseVariant("\"variant\"", variant->get<std::string>()).name;
    } catch (const UsageError &error) {
        refuse(path, error.what());
    }
    // When "timeScale" or "frameStep" is absent, the rate keeps the default that FrameRate gives
    // it.
    if (document.contains("timeScale")) {
        project.rate.timeScale = static_cast<uint32_t>(integerField(document, "timeScale", path, ""));
    }
    if (document.contains("frameStep")) {
        project.rate.step = static_cast<int32_t>(integerField(document, "frameStep", path, ""));
    }

    const auto parameters = document.find("parameters");
    if (parameters == document.end() || !parameters->is_array()) {
        refuse(path, "\"parameters\" must be a list");
    }
    std::set<int64_t> seen;
    for (const json &entry : *parameters) {
        if (!entry.is_object()) refuse(path, "every parameter must be an object");
        const int64_t id = integerField(entry, "id", path, "a parameter's ");
        const std::string where = "parameter " + std::to_string(id) + ": ";
        // Done before the layer is skipped, so a second entry with id 0 is refused as well.
        if (!seen.insert(id).second) refuse(path, where + "appears twice");
        if (id == kLayerId) continue;  // the input layer: its image comes from the command line

        ProjectParam param;
        param.id = static_cast<int32_t>(id);
        const bool hasValue = entry.contains("value");
        const bool hasKeys = entry.contains("keyframes");
        // Equality covers both mistakes at once: neither key present, or both.
        if (hasValue == hasKeys) refuse(path, where + "needs either \"value\" or \"keyframes\"");
        if (hasValue) {
            param.keys.push_back({0, numberField(entry["value"], path, where)});
        } else {
            const json &keys = entry["keyframes"];
            if (!keys.is_array() || keys.empty()) {
                refuse(path, where + "\"keyframes\" must be a non-empty list");
            }
            param.animated = true;
            // Finds equal times as the file writes them. Different times that meet after rescaling
            // are found in applyProjectFile, since the target rate is not known here. The keys
            // keep the file's order.
            std::set<int64_t> times;
            for (const json &key : keys) {
                if (!key.is_object() || !key.contains("value")) {
                    refuse(path, where + "every keyframe needs \"time\" and \"value\"");
                }
                const int64_t time = integerField(key, "time", path, where + "a keyframe's ");
                if (!times.insert(time).second) {
                    refuse(path, where + "two keyframes at time " + std::to_string(time) +
                                     "; allowed one value per time");
                }
                param.keys.push_back(
                    {static_cast<int32_t>(time), numberField(key["value"], path, where)});
            }
        }
        // The type is optional and kept as text; comparing it with the declared type has to wait
        // for the records.
        if (entry.contains("type")) {
            if (!entry["type"].is_string()) refuse(path, where + "\"type\" must be a text");
            param.type = entry["type"].get<std::string>();
        }
        project.params.push_back(param);
    }
    return project;
}


// Works on copies in a first pass that can refuse, then sets the store in a second pass. New
// checks belong in the first pass, or a refusal could leave some parameters already changed. Key
// times count time units, so of both rates just timeScale matters here.
void applyProjectFile(const ProjectFile &project, const std::string &path,
                      const std::vector<ParamRecord> &declared, const FrameRate &rate,
                      standin::ParamStore &params) {
    // Check everything first, so a bad file changes nothing.
    std::vector<ProjectParam> moved;
    for (const ProjectParam &param : project.params) {
        const ParamRecord *record = findDeclared(declared, param.id);
        if (record == nullptr) {
            // The upper id in the message is taken from the last record, so it relies on
            // `declared` being in ascending id order.
            refuse(path, "parameter " + std::to_string(param.id) +
                             ": the effect declares no such parameter; allowed ids 0 to " +
                             std::to_string(declared.empty() ? 0 : declared.back().id));
        }
        const std::string where = paramLabel(*record);
        if (!param.type.empty() && param.type != typeName(record->type)) {
            refuse(path, where + "type \"" + param.type + "\" does not match the declared \"" +
                             typeName(record->type) + "\"");
        }
        // The copy gets the new times while `param` keeps those of the file, which the collision
        // message below needs in order to quote what the user wrote.
        ProjectParam target = param;
        for (standin::Keyframe &key : target.keys) {
            if (!inValidRange(*record, key.value)) {
                const std::string allowed = storedRangeText(*record);
                refuse(path, where + "value " + formatNumber(key.value) +
                                 " is outside the valid range; allowed " + allowed +
                                 " as the host stores it");
            }
            const int64_t time = rescaleTime(key.time, project.rate.timeScale, rate.timeScale);
            // Tested in 64 bits before narrowing: time 2147483647 moved from 24 to 48 units per
            // second becomes 4294967294, which would not fit. A constant's single key at time 0
            // stays at 0.
            if (time < std::numeric_limits<int32_t>::min() || time > std::numeric_limits<int32_t>::max()) {
                refuse(path, where + "keyframe time " + std::to_string(key.time) +
                                 " is beyond the host's 32-bit time at this frame rate");
            }
            key.time = static_cast<int32_t>(time);
        }
        // Keys a time unit apart in the file's time base may land on one unit
        // of a coarser one; one of them would be lost without a word.
        std::vector<std::pair<int32_t, std::size_t>> order;  // (new time, index in the file)
        for (std::size_t i = 0; i < target.keys.size(); ++i) order.push_back({target.keys[i].time, i});
        // Sorting puts equal new times side by side, so comparing neighbours finds every clash;
        // the index breaks ties in file order. Moving from 48 to 24 units per second, times 1 and
        // 2 become 0.5, rounded to 1, and 1, so they clash.
        std::sort(order.begin(), order.end());
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (order[i].first != order[i - 1].first) continue;
            refuse(path, where + "keyframe times " + std::to_string(param.keys[order[i - 1].second].time) +
                             " and " + std::to_string(param.keys[order[i].second].time) +
                             " both fall on time " + std::to_string(order[i].first) + " at " +
                             std::to_string(rate.timeScale) +
                             " units per second; allowed keys at distinct times");
        }
        moved.push_back(target);
    }
    for (const ProjectParam &param : moved) {
        if (param.animated) {
            params.setKeyframes(param.id, param.keys);
        } else {
            // A constant was parsed into exactly one key, so front() exists.
            params.setConstant(param.id, param.keys.front().value);
        }
    }
}

std::string projectFileText(const std::string &variant, const std::string &matchName,
                            const FrameRate &rate, const std::vector<ParamRecord> &declared,
                            const standin::ParamStore &params) {
    json parameters = json::array();
    // The layer has no value to store. Reading skips this entry by its id before asking for
    // "value" or "keyframes".
    parameters.push_back({{"id", kLayerId}, {"name", "Layer"}, {"type", "layer"}});
    for (const ParamRecord &record : declared) {
        json entry = {{"id", record.id}, {"name", record.name}, {"type", typeName(record.type)}};
        // Popups and fixed sliders are written as JSON integers, so a raw 6554 appears as 6554 and
        // not 6554.0. The cast drops any fraction.
        const bool whole = record.type != PARAM_TYPE_FLOAT_SLIDER;
        const auto stored = [whole](double value) {
            return whole ? json(static_cast<int64_t>(value)) : json(value);
        };
        if (params.isAnimated(record.id)) {
            json keys = json::array();
            for (const standin::Keyframe &key : params.keyframes(record.id)) {
                keys.push_back({{"time", key.time}, {"value", stored(key.value)}});
            }
            entry["keyframes"] = keys;
        } else {
            // Without animation the value does not depend on time, so time 0 stands for all of
            // them.
            entry["value"] = stored(params.valueAt(record.id, 0));
        }
        parameters.push_back(entry);
    }
    const json document = {
        {"format", kFormat},       {"version", kVersion},
        {"variant", variant},      {"matchName", matchName},
        {"timeScale", rate.timeScale}, {"frameStep", rate.step},
        {"parameters", parameters},
    };
    // The library's default object type sorts its keys, so members come out alphabetically,
    // "format" before "frameStep", whatever order they are listed in above. The 2 is the
    // indentation.
    return document.dump(2) + "\n";
}

}  // namespace vozezuva::cli
