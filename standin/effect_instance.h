// One instance of an effect in the stand-in host: the variant chosen by match
// name, its global data, its parameters and every host service the plug-in calls.
// Commands are sent exactly as the host sends them, through the registered entry
// point, with a fresh HostInput and HostOutput for each.
//
// Renders may run on several threads at once (one command per thread, as a host
// with multi-frame rendering does); everything else is sent from one thread, and
// the parameters must not change while renders run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/effect_host.h"
#include "standin/image.h"
#include "standin/param_store.h"
#include "standin/plugin_module.h"

namespace vozezuva::standin {

// Faults the host can be told to inject, to see how the plug-in copes.
struct HostFaults {
    HostError loadStringTableError = 0;  // non-zero: loadStringTable fails with it
    bool clearSlotOnLoadFailure = false; // ...and writes null into the slot first
    bool newHandleFails = false;         // newHandle returns null
    bool noStringTexts = false;          // lookupString yields no text for any entry
    int declareFailsAt = -1;             // this 0-based declareParam call fails...
    HostError declareError = 0;          // ...with this code
    bool noSuiteBroker = false;          // HostInput.suites is null
    bool brokerWithoutSuite = false;     // acquireSuite hands out no suite
    HostError findOperationError = 0;    // findHostOperation fails with it
    HostError smoothingError = 0;        // the smoothing operation fails with it
};

// What the host's smoothing operation does to the grain image.
enum class Smoothing {
    Blur,      // the host's blur of the colour bytes, radius following g
    Identity,  // leaves the image as it is (exact grain bytes in tests)
};

struct HostOptions {
    HostFaults faults;
    Smoothing smoothing = Smoothing::Blur;
    // Translated display texts by string-table key ("$$$/LM/Vozezuva/LStr/0003").
    std::map<std::string, std::string> translations;
    // Called with returnMessage whenever a command sets out flag 0x100.
    std::function<void(const std::string &)> onMessage;
    // Called with every failure a host service reports ("fetchParam: no parameter
    // with index 9: unknown parameter (1002)"). Calls are serialised.
    std::function<void(const std::string &)> onDiagnostic;
    // Flags the host already holds in every HostOutput it sends; the plug-in ORs
    // its own into them.
    uint32_t presetOutFlags = 0;
    uint32_t presetOutFlags2 = 0;
};

// One findHostOperation call as the host received it.
struct HostOperationRequest {
    int32_t quality = 0;
    int32_t mode = 0;
    int32_t id = 0;
};

// One call of the smoothing operation as the host received it.
struct SmoothingCall {
    double g = 0.0;
    bool hasWeights = false;
    int32_t weights[3] = {0, 0, 0};  // the three integers the weights pointer showed
    int32_t level = 0;
    int32_t width = 0;  // of the image it smoothed (0 when there was none)
    int32_t height = 0;
    HostError result = 0;
};

// The time and geometry of one render command.
struct RenderRequest {
    int32_t currentTime = 0;
    int32_t timeStep = 1;
    int32_t localTimeStep = 1;
    uint32_t timeScale = 24;
    int32_t layerWidth = 0;  // 0: the input image's width (times the downsample)
    int32_t layerHeight = 0;
    HostRatio downsampleX{1, 1};
    HostRatio downsampleY{1, 1};
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t quality = 1;
};

// The record of one command: what came back and what the host saw.
struct CommandResult {
    EffectCommand command = 0;  // the command that was sent
    HostError code = 0;
    HostOutput output{};  // as the plug-in left it
    std::string message;  // returnMessage when out flag 0x100 was set, else empty
    bool messageShown() const { return (output.outFlags & HOST_OUT_FLAG_SHOW_MESSAGE) != 0; }
};

// `request` with its layer size filled in as a render of `input` is sent: where
// layerWidth or layerHeight is 0, the input's size scaled back to full resolution
// (size × den / num, rounded to nearest).
RenderRequest withLayerSize(const RenderRequest &request, const Image &input);

struct BandHalo;      // the rows around a band its command holds (band_halo.h)
struct HostState;     // the host's bookkeeping behind the services (host_state.h)
struct CommandFrame;  // the records one command is sent with

class EffectInstance {
public:
    // Throws ModuleError when the module has no registration with this match name.
    EffectInstance(const PluginModule &module, std::string_view matchName,
                   HostOptions options = {});
    // Sends global tear-down if global set-up succeeded and tear-down was not sent.
    ~EffectInstance();
    EffectInstance(const EffectInstance &) = delete;
    EffectInstance &operator=(const EffectInstance &) = delete;

    const Registration &registration() const { return *registration_; }
    // The FilterMain variant, whose strength sliders are 16.16 fixed point.
    bool fixedPoint() const;

    // The commands. Each returns what the plug-in returned and the HostOutput.
    CommandResult about();
    CommandResult globalSetup();
    CommandResult paramSetup();  // records the declared parameters in params()
    CommandResult updateParamUi(EffectCommand command = EFFECT_CMD_UPDATE_PARAM_UI);
    CommandResult globalTeardown();
    // Any command with empty images (a 0 x 0 input layer and output), as the host
    // would send it (for unhandled ones). Global set-up and tear-down sent this way
    // update globalData() as globalSetup() and globalTeardown() do.
    CommandResult send(EffectCommand command);

    // Renders one frame of `input` into `output` (which must already have its
    // size). Safe to call from several threads at once.
    CommandResult render(const RenderRequest &request, Image &input, Image &output);
    // One band of a frame (band_render.h): `input` and `output` view rows of the
    // frame's images, `request` carries the frame's layer size as it is sent and
    // the origin of the views' first row, and `halo` the rows the views hold
    // around the band. A message the plug-in sets is returned but not shown: the
    // band renderer shows the frame's once. Safe to call from several threads.
    CommandResult renderBand(const RenderRequest &request, const PixelWorld &input,
                             const PixelWorld &output, BandHalo &halo);
    // Hands a message to HostOptions::onMessage, one call at a time.
    void showMessage(const std::string &message);

    ParamStore &params();
    const ParamStore &params() const;
    // The records exactly as declareParam received them, in order.
    const std::vector<ParamRecord> &declaredRecords() const;
    // The UI state the plug-in last applied to a parameter through the Param Utils
    // suite, or null if it never did.
    const ParamRecord *uiState(int32_t id) const;

    // Global data handed back with every command (null before set-up).
    HostHandle globalData() const { return globalData_; }
    // The reference the plug-in receives as HostInput.effectRef.
    EffectRef effectRef() const;

    // Host bookkeeping, for tests and diagnostics.
    std::size_t liveHandles() const;
    std::size_t liveStringTables() const;
    int fetchCount() const;         // fetchParam calls so far
    int unbalancedFetches() const;  // fetches not yet returned
    int suiteAcquires() const;
    int suiteReleases() const;
    // The findHostOperation and smoothing calls so far (the latest 1024 of each).
    std::vector<HostOperationRequest> operationRequests() const;
    std::vector<SmoothingCall> smoothingCalls() const;
    // The smoothing support (smoothing.h) the latest render command needed, 0 when
    // it did not smooth: how many halo rows the band renderer gives a band at first.
    int32_t lastSmoothingSupport() const;
    // Every failure a host service reported (the latest 1024), oldest first.
    std::vector<std::string> diagnostics() const;

private:
    CommandResult sendCommand(EffectCommand command, const CommandFrame &frame);
    // A render command with `halo` installed for the smoothing; notes the support
    // the command needed.
    CommandResult sendRender(const CommandFrame &frame, BandHalo &halo);

    const PluginModule &module_;
    const Registration *registration_;
    HostOptions options_;
    HostHandle globalData_ = nullptr;
    bool setUp_ = false;
    std::mutex messageMutex_;  // serialises onMessage across render threads
    // Parameters, handles, tables and the rest of the host's bookkeeping: the
    // host services reach it through the effect reference or the thread's command.
    std::unique_ptr<HostState> state_;
};

}  // namespace vozezuva::standin
