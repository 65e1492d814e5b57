// Messages the plug-in raises with out flag 0x100, shown to the user on
// standard error, each text once however many frames raise it (several render
// threads may raise the same one at once).
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace vozezuva::cli {

class PluginMessages {
public:
    void show(const std::string &message);

private:
    std::mutex mutex_;
    std::set<std::string> shown_;
};

}  // namespace vozezuva::cli
