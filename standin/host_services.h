// The host services as the plug-in calls them, and the tables that hand them out.
// Each service lives in a file of its own; they reach their bookkeeping as
// host_state.h describes, so they can also be called directly, without a module,
// inside a ScopedCommand for a HostState of one's own.
#pragma once

#include <cstdint>

#include "host/effect_host.h"

namespace vozezuva::standin {

struct HostState;

// Fills the callbacks, `utilities`, `suites` (null when `withSuites` is false) and
// `effectRef` of a HostInput for `state`. Other fields are left as they are.
void bindHostServices(HostInput &in, HostState &state, bool withSuites);
const UtilityTable &hostUtilities();
const SuiteBroker &hostSuiteBroker();
const ParamUtilsSuite &hostParamUtilsSuite();

namespace services {

// fetch_param.cpp. Index 0 is the input layer of the render running on the
// thread (an empty layer outside renders); an index without a parameter gives
// kHostErrorUnknownParam with the record cleared. The time is in the units of the
// keyframes; the time step and scale are not needed to evaluate them.
HostError fetchParam(EffectRef ref, int32_t index, int32_t time, int32_t timeStep,
                     uint32_t timeScale, ParamRecord *record);
HostError returnParam(EffectRef ref, ParamRecord *record);
// declare_param.cpp. Appends only (index -1); copies the record.
HostError declareParam(EffectRef ref, int32_t index, const ParamRecord *record);

// string_table_services.cpp.
HostError loadStringTable(void **slot, int32_t id, const void *module);
const char *lookupString(void *table, int32_t index, int32_t reserved1, int32_t reserved2);
HostError releaseStringTable(void **slot);

// copy_image.cpp. Copies the rows and columns both images have.
HostError copyImage(EffectRef ref, const PixelWorld *source, PixelWorld *destination,
                    const void *reserved1, const void *reserved2);
// handles.cpp.
HostHandle newHandle(uint64_t size);
HostError disposeHandle(HostHandle handle);
// host_operation.cpp. Id -2 is the smoothing operation.
HostError findHostOperation(EffectRef ref, int32_t quality, int32_t mode, int32_t id,
                            HostSmoothingOperation *operation);
HostError smoothingOperation(HostInput *in, HostOutput *out, double g, const int32_t *weights,
                             int32_t level, PixelWorld *image);
// format_text.cpp and copy_text.cpp.
HostError formatText(char *destination, const char *format, ...);
HostError copyText(char *destination, const char *source);

// suite_broker.cpp.
HostError acquireSuite(const char *name, int32_t version, const void **suite);
HostError releaseSuite(const char *name, int32_t version);
HostError updateParamUi(EffectRef ref, int32_t paramId, const ParamRecord *record);

}  // namespace services
}  // namespace vozezuva::standin
