/*
 * Creates and destroys the global data. Set-up loads the string table, then allocates a handle and
 * stores the table reference in its block; stringTableOf reads it back through both pointers, and
 * tear-down uses that to release the table before the handle. Version and declared flags are
 * written only when set-up succeeds.
 */
#include "effect/global_data.h"

#include "effect/module_address.h"
#include "effect/string_table.h"
#include "effect/text_out.h"

namespace vozezuva::effect {
namespace {

// Asks the host to find the string table by this id and this module.
constexpr int32_t kStringTableId = 4179;

constexpr uint32_t kEffectVersion = 0x80E00;
constexpr uint32_t kDeclaredOutFlags = 0x404;
constexpr uint32_t kFixedPointOutFlag = 0x200000;  // declared by the FilterMain variant only
constexpr uint32_t kDeclaredOutFlags2 = 0x8020040;

constexpr const char *kSetupFailedMessage = "Vozezuva could not be initialized.";

}  // namespace

void *stringTableOf(const HostInput &in) {
    if (in.globalData == nullptr || *in.globalData == nullptr) return nullptr;
    return *static_cast<void **>(*in.globalData);
}

HostError globalSetup(HostInput &in, HostOutput &out, bool fixedPointParams) {
    void *slot = stringTableDescriptor();
    HostError error = in.loadStringTable(&slot, kStringTableId, moduleAddress());

    HostHandle handle = nullptr;
    if (error == HOST_ERROR_NONE) {
        handle = in.utilities->newHandle(sizeof(void *));
        if (handle == nullptr) error = HOST_ERROR_OUT_OF_MEMORY;
    }

    if (error != HOST_ERROR_NONE) {
        // When only newHandle failed, the table is already loaded and no global data will hold it,
        // so tear-down could not release it later.
        if (slot != nullptr) in.releaseStringTable(&slot);
        out.outFlags |= HOST_OUT_FLAG_SHOW_MESSAGE;
        copyMessage(in, out, kSetupFailedMessage);
        return error;
    }

    *static_cast<void **>(*handle) = slot;
    out.globalData = handle;
    // Set on the input as well, so stringTableOf works with this HostInput at once.
    in.globalData = handle;
    out.outFlags2 |= kDeclaredOutFlags2;
    out.version = kEffectVersion;
    // Adds 0x404 | 0x200000 = 0x200404 for FilterMain and 0x404 for main_new, keeping bits already
    // set.
    out.outFlags |= kDeclaredOutFlags | (fixedPointParams ? kFixedPointOutFlag : 0u);
    return HOST_ERROR_NONE;
}

HostError globalTeardown(HostInput &in, HostOutput &out) {
    // Without global data there is nothing of ours to release.
    if (in.globalData != nullptr) {
        // Read before disposeHandle, because the reference lives in the handle's block.
        void *slot = stringTableOf(in);
        in.releaseStringTable(&slot);
        in.utilities->disposeHandle(in.globalData);  // the result is not examined
    }
    out.globalData = nullptr;
    in.globalData = nullptr;
    return HOST_ERROR_NONE;
}

}  // namespace vozezuva::effect
