// Localizable string tables as the host holds them. The module hands over a
// descriptor whose slots carry "key=default text"; the host keeps its own copy
// with each entry's display text (the default, or a translation looked up by
// key) so that texts stay valid until the table is released, whatever the module
// does with its descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/effect_host.h"

namespace vozezuva::standin {

// Descriptor limits: the terminator counts, so 1 means an empty table.
constexpr uint64_t kMaxStringTableEntries = 4096;

class StringTable {
public:
    // Reads a descriptor. A valid one is non-null, has an entries array and
    // entryCount 1..kMaxStringTableEntries whose last slot (the terminator) has a
    // null text and whose other slots have texts. On failure returns null and
    // says why in *problem.
    static std::unique_ptr<StringTable> fromDescriptor(
        const StringTableDescriptor *descriptor,
        const std::map<std::string, std::string> &translations, std::string *problem);

    const std::string &name() const { return name_; }
    std::size_t size() const { return texts_.size(); }  // the terminator not counted
    // The display text of entry `index`, or null when there is no such entry.
    const char *displayText(int64_t index) const;
    const std::string &key(std::size_t index) const { return keys_.at(index); }

private:
    std::string name_;
    std::vector<std::string> keys_;
    std::vector<std::string> texts_;
};

// The tables one host has handed out, by the reference the module holds.
class StringTableSet {
public:
    void *add(std::unique_ptr<StringTable> table);
    const StringTable *find(const void *reference) const;
    bool release(const void *reference);  // false when `reference` is no live table
    std::size_t live() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<const void *, std::unique_ptr<StringTable>> tables_;
};

}  // namespace vozezuva::standin
