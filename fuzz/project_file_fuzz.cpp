// The project file reader: the input is the file's text. A file is refused with
// a one-line UsageError or read; a file that reads is applied to the declared
// parameters of its variant at its own frame rate and at another, and what
// applies must save to a file that reads back to the same stored values.
#include <cstdint>
#include <string>

#include "cli/cli_error.h"
#include "cli/options/project_file.h"
#include "cli/options/variant.h"
#include "fuzz/effect_sessions.h"
#include "fuzz/fuzz_check.h"

namespace vozezuva::fuzz {
namespace {

using cli::UsageError;

constexpr const char *kPath = "fuzz.json";

bool sameStore(const standin::ParamStore &a, const standin::ParamStore &b) {
    for (int32_t id : a.ids()) {
        if (a.isAnimated(id) != b.isAnimated(id)) return false;
        const auto &keysA = a.keyframes(id);
        const auto &keysB = b.keyframes(id);
        if (keysA.size() != keysB.size()) return false;
        for (std::size_t i = 0; i < keysA.size(); ++i) {
            if (keysA[i].time != keysB[i].time || keysA[i].value != keysB[i].value) return false;
        }
    }
    return true;
}

void applyAndSave(const cli::ProjectFile &project, const cli::FrameRate &rate) {
    cli::EffectSession &session = effectSession(cli::parseVariant("variant", project.variant));
    const auto &declared = session.effect().declaredRecords();
    standin::ParamStore params = session.effect().params();
    try {
        cli::applyProjectFile(project, kPath, declared, rate, params);
    } catch (const UsageError &error) {
        fuzzCheck(std::string(error.what()).find('\n') == std::string::npos,
                  std::string("message of more than one line: ") + error.what());
        return;
    }
    const std::string saved = cli::projectFileText(session.variant().name, session.variant().matchName,
                                                   rate, declared, params);
    cli::ProjectFile again;
    standin::ParamStore reread = session.effect().params();
    try {
        again = cli::parseProjectText(saved, "saved.json");
        cli::applyProjectFile(again, "saved.json", declared, rate, reread);
    } catch (const UsageError &error) {
        fuzzFailure(std::string("a saved file does not read back: ") + error.what() + "\n" + saved);
    }
    fuzzCheck(sameStore(params, reread), "a saved file reads back to other values:\n" + saved);
}

}  // namespace
}  // namespace vozezuva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace vozezuva;
    using namespace vozezuva::fuzz;
    const std::string text(reinterpret_cast<const char *>(data), size);
    cli::ProjectFile project;
    try {
        project = cli::parseProjectText(text, kPath);
    } catch (const UsageError &error) {
        fuzzCheck(std::string(error.what()).find('\n') == std::string::npos,
                  std::string("message of more than one line: ") + error.what());
        return 0;
    }
    applyAndSave(project, project.rate);
    applyAndSave(project, cli::FrameRate{24000, 1001});
    return 0;
}
