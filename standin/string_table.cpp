// Parsing of string-table descriptors: each entry is "key=text" and displays the
// text after the first "=", or, when it has no "=", the whole entry (which is
// then also its key). A translation for the key replaces the displayed text.
#include "standin/string_table.h"

#include <string_view>

namespace vozezuva::standin {

// Turns a descriptor's entries into a table that owns copies of their strings, and keeps such
// tables in a mutex-guarded map keyed by their own addresses. A table is built completely or not
// at all; add() then takes ownership and returns the address that find() and release() look up. No
// method changes the texts of a finished table, so pointers from displayText() last until
// release() destroys it.
std::unique_ptr<StringTable> StringTable::fromDescriptor(
    const StringTableDescriptor *descriptor,
    const std::map<std::string, std::string> &translations, std::string *problem) {
    auto fail = [problem](std::string why) -> std::unique_ptr<StringTable> {
        if (problem != nullptr) *problem = std::move(why);
        return nullptr;
    };
    if (descriptor == nullptr) return fail("the slot holds no descriptor");
    const uint64_t count = descriptor->entryCount;
    if (count < 1 || count > kMaxStringTableEntries) {
        return fail("entry count " + std::to_string(count) + " is outside 1.." +
                    std::to_string(kMaxStringTableEntries));
    }
    if (descriptor->entries == nullptr) return fail("the descriptor has no entries");
    // Reading the last slot relies on count being at least 1, checked above. With count 1 that
    // slot is the terminator itself, the loop below never runs and the table is empty.
    if (descriptor->entries[count - 1].text != nullptr) {
        return fail("slot " + std::to_string(count - 1) + " is not a terminator (its text is set)");
    }

    auto table = std::make_unique<StringTable>();
    if (descriptor->tableName != nullptr) table->name_ = descriptor->tableName;
    table->keys_.reserve(count - 1);
    table->texts_.reserve(count - 1);
    for (uint64_t i = 0; i + 1 < count; ++i) {
        const char *text = descriptor->entries[i].text;
        if (text == nullptr) {
            return fail("entry " + std::to_string(i) + " has no text before the terminator");
        }
        const std::string_view entry(text);
        // Only the first "=" splits: "a=b=c" gives key "a" and text "b=c".
        const auto equals = entry.find('=');
        std::string key(equals == std::string_view::npos ? entry : entry.substr(0, equals));
        std::string display(equals == std::string_view::npos ? entry : entry.substr(equals + 1));
        auto translated = translations.find(key);
        if (translated != translations.end()) display = translated->second;
        table->keys_.push_back(std::move(key));
        table->texts_.push_back(std::move(display));
    }
    return table;
}

const char *StringTable::displayText(int64_t index) const {
    // The sign is tested before the cast, which would turn -1 into a huge index. With two texts,
    // index 2, the terminator's slot, gives null.
    if (index < 0 || static_cast<uint64_t>(index) >= texts_.size()) return nullptr;
    return texts_[static_cast<std::size_t>(index)].c_str();
}

void *StringTableSet::add(std::unique_ptr<StringTable> table) {
    // Taken before the move below leaves `table` null.
    void *reference = table.get();
    std::lock_guard<std::mutex> lock(mutex_);
    tables_.emplace(reference, std::move(table));
    return reference;
}

const StringTable *StringTableSet::find(const void *reference) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = tables_.find(reference);
    return found == tables_.end() ? nullptr : found->second.get();
}

bool StringTableSet::release(const void *reference) {
    // Declared outside the locked block, so the table is destroyed after the mutex is released.
    std::unique_ptr<StringTable> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = tables_.find(reference);
        if (found == tables_.end()) return false;
        doomed = std::move(found->second);
        tables_.erase(found);
    }
    return true;
}

std::size_t StringTableSet::live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tables_.size();
}

}  // namespace vozezuva::standin
