/*
 * Reports in two stages: the first line needs only the image library, while the second opens a
 * session on the default module and reads the version that global set-up returned. An exception in
 * the second stage leaves the first line printed and gives the failure status.
 */
#include "cli/commands/version.h"

#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <exception>

#include "cli/cli_error.h"
#include "cli/options/variant.h"
#include "cli/session/effect_session.h"
#include "standin/plugin_module.h"

namespace vozezuva::cli {

int printVersion() {
    // The library loaded at run time, which may be newer than the one built against.
    const int library = OIIO::openimageio_version();
    // 20512 prints as 2.5.12: 20512 / 10000 = 2, 205 % 100 = 5, 20512 % 100 = 12.
    std::printf("vozezuva %s (OpenImageIO %d.%d.%d)\n", VOZEZUVA_VERSION, library / 10000,
                library / 100 % 100, library % 100);
    std::fflush(stdout);
    const std::string path = standin::defaultModulePath();
    try {
        const EffectSession session(path, parseVariant("--variant", kVariants.front().name));
        const uint32_t version = session.globalSetupResult().output.version;
        std::printf("module %s: \"%s\", version 0x%X after global set-up\n", path.c_str(),
                    session.variant().matchName, static_cast<unsigned>(version));
        return kExitSuccess;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vozezuva: error: %s\n", error.what());
        return kExitRuntimeFailure;
    }
}

}  // namespace vozezuva::cli
