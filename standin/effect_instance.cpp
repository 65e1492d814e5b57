// Sending commands to one effect instance.
//
// Each command gets a fresh HostInput and HostOutput, a parameter array built
// from the ParamStore at the command's time (index 0 the input layer, then one
// record per id up to the highest declared one, at least ids 1 to 6, then a null
// pointer), and runs inside a ScopedCommand so that the services without an
// effect reference find this instance. Renders touch only per-call records and
// atomic or locked bookkeeping, so several may run at once.
#include "standin/effect_instance.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "standin/band_halo.h"
#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin {

// The records one command is sent with; they live for the length of the call.
struct CommandFrame {
    RenderRequest timing;          // time and geometry (defaults outside renders)
    int32_t layerWidth = 0;        // as handed to the plug-in
    int32_t layerHeight = 0;
    std::vector<ParamRecord> records;  // index = parameter id, 0 the input layer
    std::vector<ParamRecord *> pointers;
    PixelWorld output{};  // empty for commands other than renders
    bool showMessage = true;  // false: the caller shows it (one band of a frame)
};

namespace {

// The fewest parameter records a command carries: the input layer and ids 1 to 6.
constexpr int32_t kMinParamSlots = 7;

// A size at the current resolution scaled back to full resolution:
// size × den / num, rounded to nearest. A ratio that is not positive keeps the size.
int32_t fullResolution(int32_t size, HostRatio ratio) {
    if (ratio.num <= 0 || ratio.den == 0) return size;
    const int64_t scaled = (static_cast<int64_t>(size) * ratio.den + ratio.num / 2) / ratio.num;
    return static_cast<int32_t>(std::min<int64_t>(scaled, std::numeric_limits<int32_t>::max()));
}

void fillParams(CommandFrame &frame, const ParamStore &params, int32_t time,
                const PixelWorld &layer) {
    int32_t slots = kMinParamSlots;
    for (int32_t id : params.ids()) slots = std::max(slots, id + 1);
    frame.records.assign(static_cast<std::size_t>(slots), ParamRecord{});
    frame.records[0].u.layer = layer;
    for (int32_t id = 1; id < slots; ++id) {
        ParamRecord &record = frame.records[static_cast<std::size_t>(id)];
        if (params.has(id)) {
            record = params.recordAt(id, time);
        } else {
            record.id = id;  // undeclared: a cleared record
        }
    }
    frame.pointers.clear();
    for (ParamRecord &record : frame.records) frame.pointers.push_back(&record);
    frame.pointers.push_back(nullptr);
}

}  // namespace

RenderRequest withLayerSize(const RenderRequest &request, const Image &input) {
    RenderRequest sized = request;
    if (sized.layerWidth == 0) sized.layerWidth = fullResolution(input.width, request.downsampleX);
    if (sized.layerHeight == 0) {
        sized.layerHeight = fullResolution(input.height, request.downsampleY);
    }
    return sized;
}

EffectInstance::EffectInstance(const PluginModule &module, std::string_view matchName,
                               HostOptions options)
    : module_(module), registration_(module.find(matchName)), options_(std::move(options)) {
    if (registration_ == nullptr) {
        throw ModuleError("module '" + module.path() + "' registers no effect with match name '" +
                          std::string(matchName) + "'");
    }
    state_ = std::make_unique<HostState>(options_, module.loadAddress());
}

EffectInstance::~EffectInstance() {
    if (setUp_) {
        try {
            globalTeardown();
        } catch (...) {
            // A destructor has nobody to report to; the host state frees what is left.
        }
    }
}

bool EffectInstance::fixedPoint() const { return registration_->entryPointName == "FilterMain"; }

CommandResult EffectInstance::sendCommand(EffectCommand command, const CommandFrame &frame) {
    HostInput in{};
    bindHostServices(in, *state_, !options_.faults.noSuiteBroker);
    const RenderRequest &t = frame.timing;
    in.quality = t.quality;
    in.currentTime = t.currentTime;
    in.timeStep = t.timeStep;
    in.localTimeStep = t.localTimeStep;
    in.timeScale = t.timeScale;
    in.layerWidth = frame.layerWidth;
    in.layerHeight = frame.layerHeight;
    in.downsampleX = t.downsampleX;
    in.downsampleY = t.downsampleY;
    in.originX = t.originX;
    in.originY = t.originY;
    in.globalData = globalData_;

    HostOutput out{};
    out.globalData = globalData_;
    out.outFlags = options_.presetOutFlags;
    out.outFlags2 = options_.presetOutFlags2;

    CommandResult result;
    result.command = command;
    PixelWorld output = frame.output;
    {
        ScopedCommand scope(*state_, &frame.records[0]);
        result.code = registration_->entryPoint(command, &in, &out,
                                                const_cast<ParamRecord **>(frame.pointers.data()),
                                                &output, nullptr);
    }
    result.output = out;
    if (result.messageShown()) {
        result.message.assign(out.returnMessage, strnlen(out.returnMessage, HOST_MESSAGE_SIZE));
        if (frame.showMessage) showMessage(result.message);
    }
    return result;
}

void EffectInstance::showMessage(const std::string &message) {
    if (!options_.onMessage) return;
    std::lock_guard<std::mutex> lock(messageMutex_);
    options_.onMessage(message);
}

// Commands other than renders run on one thread, between renders; they may
// change the global data. They carry an empty input layer and an empty output
// image, never null ones.
CommandResult EffectInstance::send(EffectCommand command) {
    CommandFrame frame;
    fillParams(frame, state_->params, frame.timing.currentTime, PixelWorld{});
    CommandResult result = sendCommand(command, frame);
    globalData_ = result.output.globalData;
    if (command == EFFECT_CMD_GLOBAL_SETUP && result.code == 0) setUp_ = true;
    if (command == EFFECT_CMD_GLOBAL_TEARDOWN) {
        globalData_ = nullptr;
        setUp_ = false;
    }
    return result;
}

CommandResult EffectInstance::about() { return send(EFFECT_CMD_ABOUT); }
CommandResult EffectInstance::globalSetup() { return send(EFFECT_CMD_GLOBAL_SETUP); }
CommandResult EffectInstance::globalTeardown() { return send(EFFECT_CMD_GLOBAL_TEARDOWN); }

CommandResult EffectInstance::paramSetup() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->declared.clear();
        state_->params.clear();
    }
    return send(EFFECT_CMD_PARAM_SETUP);
}

CommandResult EffectInstance::updateParamUi(EffectCommand command) { return send(command); }

CommandResult EffectInstance::render(const RenderRequest &request, Image &input, Image &output) {
    CommandFrame frame;
    frame.timing = withLayerSize(request, input);
    frame.layerWidth = frame.timing.layerWidth;
    frame.layerHeight = frame.timing.layerHeight;
    fillParams(frame, state_->params, request.currentTime, input.world());
    frame.output = output.world();
    BandHalo wholeFrame;
    wholeFrame.above = BandHalo::kFrameEdge;
    wholeFrame.below = BandHalo::kFrameEdge;
    return sendRender(frame, wholeFrame);
}

CommandResult EffectInstance::renderBand(const RenderRequest &request, const PixelWorld &input,
                                         const PixelWorld &output, BandHalo &halo) {
    CommandFrame frame;
    frame.timing = request;
    frame.layerWidth = request.layerWidth;
    frame.layerHeight = request.layerHeight;
    fillParams(frame, state_->params, request.currentTime, input);
    frame.output = output;
    frame.showMessage = false;
    return sendRender(frame, halo);
}

CommandResult EffectInstance::sendRender(const CommandFrame &frame, BandHalo &halo) {
    CommandResult result;
    {
        ScopedBandHalo band(halo);
        result = sendCommand(EFFECT_CMD_RENDER, frame);
    }
    state_->smoothingSupport.store(halo.needed, std::memory_order_relaxed);
    return result;
}

ParamStore &EffectInstance::params() { return state_->params; }
const ParamStore &EffectInstance::params() const { return state_->params; }
const std::vector<ParamRecord> &EffectInstance::declaredRecords() const { return state_->declared; }

const ParamRecord *EffectInstance::uiState(int32_t id) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->uiStates.find(id);
    return found == state_->uiStates.end() ? nullptr : &found->second;
}

EffectRef EffectInstance::effectRef() const { return state_->reference(); }
std::size_t EffectInstance::liveHandles() const { return state_->handles.live(); }
std::size_t EffectInstance::liveStringTables() const { return state_->stringTables.live(); }
int EffectInstance::fetchCount() const { return state_->fetches.load(); }
int EffectInstance::unbalancedFetches() const {
    return state_->fetches.load() - state_->returns.load();
}
int EffectInstance::suiteAcquires() const { return state_->suiteAcquires.load(); }
int EffectInstance::suiteReleases() const { return state_->suiteReleases.load(); }

std::vector<HostOperationRequest> EffectInstance::operationRequests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return {state_->operationRequests.begin(), state_->operationRequests.end()};
}

std::vector<SmoothingCall> EffectInstance::smoothingCalls() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return {state_->smoothingCalls.begin(), state_->smoothingCalls.end()};
}

int32_t EffectInstance::lastSmoothingSupport() const {
    return state_->smoothingSupport.load(std::memory_order_relaxed);
}

std::vector<std::string> EffectInstance::diagnostics() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return {state_->diagnostics.begin(), state_->diagnostics.end()};
}

}  // namespace vozezuva::standin
