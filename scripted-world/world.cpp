/*
 * Simulates the host that a script calls into: it answers natives from settings in the shared
 * world and records what was called. A native call arrives as hostNativeInit, one hostNativePush64
 * per argument, then hostNativeCall, which checks the arguments, computes the answer, updates the
 * ledger of live effects and appends the call to hostEvents. Calls out of that order become breach
 * events in the same list rather than stopping the run. The state is global and carries over
 * between runs until resetHost clears it.
 */
#include "scripted-world/world.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

HostWorld world;
std::vector<HostEvent> hostEvents;
std::uint64_t clockReads = 0;
void* registeredModule = nullptr;
void (*registeredEntry)() = nullptr;

namespace {

// The host's hashes, by label.
constexpr std::uint64_t playerCharacterHash = 0xD80958FC74E988A6;
constexpr std::uint64_t vehicleOfCharacterHash = 0x9A9112A0FE9A4713;
constexpr std::uint64_t isControlJustPressedHash = 0x580417101DDB492F;
constexpr std::uint64_t isControlPressedHash = 0xF3A21BCD95725A4A;
constexpr std::uint64_t boneIndexByNameHash = 0xFB71170B7E76ACBA;
constexpr std::uint64_t isParticleAssetLoadedHash = 0x8702416E512EC454;
constexpr std::uint64_t requestParticleAssetHash = 0xB80D8756B4668AB6;
constexpr std::uint64_t useParticleAssetHash = 0x6C38AF3693A69A91;
constexpr std::uint64_t startLoopedOnEntityHash = 0x1AE42C1660FD6517;
constexpr std::uint64_t startLoopedOnEntityBoneHash = 0xC6EB449E33977F0B;
constexpr std::uint64_t releaseParticleAssetHash = 0x5F61EBBE1A00F96D;
constexpr std::uint64_t setLoopedColorHash = 0x7F8F65877F88783B;
constexpr std::uint64_t stopLoopedHash = 0x8F75998877616996;
constexpr std::uint64_t removeParticleFxHash = 0xC401503DFE8D53CF;
constexpr std::uint64_t removeParticleFxFromEntityHash = 0xB8FEAEEBCC127425;

// Slot kinds: i integer, f float, t text, c constant.
struct NativeInfo {
    std::uint64_t hash;
    const char* label;
    // One letter per argument in push order, so the length is also the expected argument count:
    // "ic" means two slots.
    const char* slots;
};

// Written from the host's table of natives, independently of the plug-in's wrappers.
const NativeInfo knownNatives[] = {
    {playerCharacterHash, "playerCharacter", ""},
    {vehicleOfCharacterHash, "vehicleOfCharacter", "ic"},
    {isControlJustPressedHash, "isControlJustPressed", "ci"},
    {isControlPressedHash, "isControlPressed", "ci"},
    {boneIndexByNameHash, "boneIndexByName", "it"},
    {isParticleAssetLoadedHash, "isParticleAssetLoaded", "t"},
    {requestParticleAssetHash, "requestParticleAsset", "t"},
    {useParticleAssetHash, "useParticleAsset", "t"},
    {startLoopedOnEntityHash, "startLoopedOnEntity", "tifffffffccc"},
    {startLoopedOnEntityBoneHash, "startLoopedOnEntityBone", "tiffffffifccc"},
    {releaseParticleAssetHash, "releaseParticleAsset", "t"},
    {setLoopedColorHash, "setLoopedColor", "ifffc"},
    {stopLoopedHash, "stopLooped", "ic"},
    {removeParticleFxHash, "removeParticleFx", "ic"},
    {removeParticleFxFromEntityHash, "removeParticleFxFromEntity", "i"},
};

// Null means the hash is not in the table. Such a call is still answered and recorded, but its
// texts are not read and its argument count is not checked.
const NativeInfo* findNative(std::uint64_t hash) {
    for (const NativeInfo& info : knownNatives) {
        if (info.hash == hash) {
            return &info;
        }
    }
    return nullptr;
}

// The call being assembled between nativeInit and nativeCall.
bool callOpen = false;
HostEvent pending;
// Outlives hostNativeCall because callers get a pointer to it; the next call overwrites the value.
std::uint64_t resultSlot = 0;

// Drops the upper 32 bits and reads the rest as signed, so 0xFFFFFFFF becomes -1.
std::int32_t low(std::uint64_t slot) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(slot)); }

// Copies the bits instead of converting the number: 0x3F800000 gives 1.0, not 1065353216.
float lowFloat(std::uint64_t slot) {
    std::uint32_t bits = static_cast<std::uint32_t>(slot);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const std::string& textAt(const HostEvent& call, std::size_t slot) {
    // The function returns a reference, so the empty text for a missing slot has to outlive the
    // call.
    static const std::string none;
    return slot < call.texts.size() ? call.texts[slot] : none;
}

// A slot that was not pushed reads as 0, so a call with too few arguments can still be answered
// after its breach is recorded.
std::int32_t slotInt(const HostEvent& call, std::size_t slot) {
    return slot < call.slots.size() ? low(call.slots[slot]) : 0;
}

// Takes the first of the queued answers, when there is one.
template <typename T>
bool takeQueued(std::deque<T>& queue, T& answer) {
    if (queue.empty()) {
        return false;
    }
    answer = queue.front();
    queue.pop_front();
    return true;
}

// A queued handle does not advance the counter. With 7 queued and the counter at 100, three starts
// give 7, 100 and 101.
std::int32_t nextStartHandle() {
    std::int32_t handle = 0;
    return takeQueued(world.effectHandles, handle) ? handle : world.nextEffectHandle++;
}

// The world's answer to one native call.
std::int32_t answer(const HostEvent& call) {
    switch (call.hash) {
    case playerCharacterHash:
        return world.character;
    case vehicleOfCharacterHash:
        // Any character other than the world's own is reported as being in no vehicle.
        return slotInt(call, 0) == world.character ? world.vehicle : 0;
    case isControlJustPressedHash:
        return world.justPressed;
    case isControlPressedHash:
        return world.pressed;
    case boneIndexByNameHash: {
        auto vehicle = world.bones.find(slotInt(call, 0));
        // An unknown vehicle and an unknown bone name both give -1. find is used because
        // operator[] would add an empty entry to the world.
        if (vehicle == world.bones.end()) {
            return -1;
        }
        auto bone = vehicle->second.find(textAt(call, 1));
        return bone == vehicle->second.end() ? -1 : bone->second;
    }
    case isParticleAssetLoadedHash: {
        std::int32_t loaded = 0;
        // Queued answers come before the standing one, so a test can queue 0, 0 and set
        // assetLoaded to 1 to make the asset arrive at the third question.
        return takeQueued(world.assetLoadedAnswers, loaded) ? loaded : world.assetLoaded;
    }
    case startLoopedOnEntityHash:
    case startLoopedOnEntityBoneHash:
        return nextStartHandle();
    default:
        return 0;
    }
}

// The pointer aims into the vector, so adding or erasing an effect makes it invalid.
LiveEffect* findLive(std::int32_t handle) {
    for (LiveEffect& effect : world.liveEffects) {
        if (effect.handle == handle) {
            return &effect;
        }
    }
    return nullptr;
}

void effectBreach(const HostEvent& call, const std::string& what) {
    world.effectBreaches.push_back(nativeLabel(call.hash) + ": " + what);
}

// Brings the ledger up to date with one answered native.
void keepLedger(const HostEvent& call) {
    bool onBone = call.hash == startLoopedOnEntityBoneHash;
    if (onBone || call.hash == startLoopedOnEntityHash) {
        // -1 is a refused start and adds nothing to the ledger. 0 is treated as a handle like any
        // other.
        if (call.result == -1) {
            return;
        }
        // A duplicate handle is reported but still listed, so both starts count. Later lookups
        // find the older entry first.
        if (findLive(call.result)) {
            effectBreach(call, "handed out handle " + std::to_string(call.result) + ", which is still live");
        }
        LiveEffect effect;
        effect.handle = call.result;
        effect.entity = slotInt(call, 1);
        // In "tiffffffifccc" the entity is slot 1 and the bone is slot 8. A start without a bone
        // stores -1.
        effect.bone = onBone ? slotInt(call, 8) : -1;
        world.liveEffects.push_back(effect);
        ++world.effectsStarted;
        return;
    }
    bool color = call.hash == setLoopedColorHash;
    bool stop = call.hash == stopLoopedHash;
    bool remove = call.hash == removeParticleFxHash;
    if (!color && !stop && !remove) {
        return;
    }
    std::int32_t handle = slotInt(call, 0);
    // Caught before the lookup, so using the result of a refused start gets its own message.
    if (handle == -1) {
        effectBreach(call, "given effect handle -1");
        return;
    }
    LiveEffect* effect = findLive(handle);
    std::string which = "effect " + std::to_string(handle);
    // Colouring and stopping both need an effect that is still running. Stopping only marks the
    // entry, which stays in the ledger until it is removed.
    if (color || stop) {
        if (!effect || effect->stopped) {
            effectBreach(call, which + (effect ? " was stopped already" : " is not live"));
        } else if (stop) {
            effect->stopped = true;
        }
        return;
    }
    // Removal accepts running and stopped effects alike; a second removal finds no entry and is
    // reported.
    if (!effect) {
        effectBreach(call, which + " is not live (removed twice, or never started)");
        return;
    }
    // Subtracting data() turns the pointer into an index, so the third effect gives begin() + 2.
    // The pointer must not be used after the erase.
    world.liveEffects.erase(world.liveEffects.begin() + (effect - world.liveEffects.data()));
    ++world.effectsRemoved;
}

std::string describeSlot(char kind, std::uint64_t slot, const std::string& text) {
    char buffer[64];
    // Integers and floats should leave the upper half clear. If they don't, the whole slot is
    // printed in hex after an exclamation mark, so stray bits show in the transcript:
    // 0x00000000FFFFFFFF as an integer prints -1, while 0x00000001FFFFFFFF prints
    // !0x00000001FFFFFFFF.
    bool upperClear = (slot >> 32) == 0;
    switch (kind) {
    case 'i':
        if (!upperClear) {
            std::snprintf(buffer, sizeof buffer, "!0x%016" PRIX64, slot);
        } else {
            std::snprintf(buffer, sizeof buffer, "%" PRId32, low(slot));
        }
        return buffer;
    case 'f':
        if (!upperClear) {
            std::snprintf(buffer, sizeof buffer, "!0x%016" PRIX64, slot);
        } else {
            std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(lowFloat(slot)));
        }
        return buffer;
    case 't':
        return "\"" + text + "\"";
    default:
        std::snprintf(buffer, sizeof buffer, "%" PRIu64, slot);
        return buffer;
    }
}

} // namespace

// Goes into the same list as the natives, so its position shows when the rule was broken.
void recordBreach(const std::string& what) {
    HostEvent breach;
    breach.kind = HostEventKind::Breach;
    breach.what = what;
    hostEvents.push_back(breach);
}

// Also forgets the registered entry, so resumeScript has nothing to start until the next
// registration.
void resetHost() {
    world = HostWorld();
    hostEvents.clear();
    clockReads = 0;
    registeredModule = nullptr;
    registeredEntry = nullptr;
    callOpen = false;
    pending = HostEvent();
}

void hostRegister(void* module, void (*entry)()) {
    HostEvent event;
    event.kind = HostEventKind::Register;
    event.value = reinterpret_cast<std::uintptr_t>(module);
    hostEvents.push_back(std::move(event));
    registeredModule = module;
    registeredEntry = entry;
}

void hostUnregister(void* module) {
    HostEvent event;
    event.kind = HostEventKind::Unregister;
    event.value = reinterpret_cast<std::uintptr_t>(module);
    hostEvents.push_back(std::move(event));
    // Unregistering another module is recorded but leaves the current registration in place.
    if (module == registeredModule) {
        registeredModule = nullptr;
        registeredEntry = nullptr;
    }
}

void hostRecordWait(std::uint32_t milliseconds) {
    // The wait is still recorded and the open call stays open, so its nativeCall can follow later.
    if (callOpen) {
        recordBreach("scriptWait inside a native call");
    }
    HostEvent event;
    event.kind = HostEventKind::Wait;
    event.value = milliseconds;
    hostEvents.push_back(std::move(event));
}

void hostNativeInit(std::uint64_t hash) {
    // The unfinished call is reported, then replaced along with the slots it had collected.
    if (callOpen) {
        recordBreach("nativeInit before the previous nativeCall");
    }
    callOpen = true;
    pending = HostEvent();
    pending.hash = hash;
}

void hostNativePush64(std::uint64_t slot) {
    // A stray argument is dropped, so it cannot end up in the next call.
    if (!callOpen) {
        recordBreach("nativePush64 without nativeInit");
        return;
    }
    pending.slots.push_back(slot);
}

std::uint64_t* hostNativeCall() {
    if (!callOpen) {
        recordBreach("nativeCall without nativeInit");
        resultSlot = 0;
        return &resultSlot;
    }
    callOpen = false;
    const NativeInfo* info = findNative(pending.hash);
    // Keeps texts the same length as slots, with empty strings where the argument is not text, so
    // both can be read by one index.
    pending.texts.assign(pending.slots.size(), std::string());
    if (info) {
        for (std::size_t i = 0; i < pending.slots.size() && info->slots[i] != '\0'; ++i) {
            if (info->slots[i] == 't' && pending.slots[i] != 0) {
                // The text is copied now because the event outlives the call and the caller's
                // buffer may not. A null pointer leaves the text empty.
                pending.texts[i] = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(pending.slots[i]));
            }
        }
        // A wrong count is recorded and the call goes on. Too many slots are kept, but those past
        // the known kinds are not read as text.
        if (pending.slots.size() != std::strlen(info->slots)) {
            recordBreach(std::string(info->label) + " called with " +
                         std::to_string(pending.slots.size()) + " slots");
        }
    }
    if (world.unloaded) {
        recordBreach("native called after unload");
    }
    // answerZero overrides every answer, queued ones included, and leaves the queues untouched.
    pending.result = world.answerZero ? 0 : answer(pending);
    // The cast to unsigned stops -1 from spreading into the upper half: it gives
    // 0x00000000FFFFFFFF. resultHighHalf is then ORed in, so a test can check that callers ignore
    // those bits.
    resultSlot = static_cast<std::uint32_t>(pending.result) | world.resultHighHalf;
    // Has to follow the answer, since a start's handle is taken from pending.result.
    keepLedger(pending);
    hostEvents.push_back(pending);
    return &resultSlot;
}

std::uint64_t hostTickCount() {
    // Counts each reading, whether it comes from the queue or from the standing clock.
    ++clockReads;
    std::uint64_t reading = 0;
    return takeQueued(world.clockReadings, reading) ? reading : world.clock;
}

std::string nativeLabel(std::uint64_t hash) {
    if (const NativeInfo* info = findNative(hash)) {
        return info->label;
    }
    // A hash without a label is shown as 16 hex digits, padded with zeros.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%016" PRIX64, hash);
    return buffer;
}

std::string describe(const HostEvent& event) {
    char buffer[64];
    switch (event.kind) {
    case HostEventKind::Wait:
        return "wait " + std::to_string(event.value);
    case HostEventKind::Register:
    case HostEventKind::Unregister:
        std::snprintf(buffer, sizeof buffer, "%s 0x%" PRIX64,
                      event.kind == HostEventKind::Register ? "register" : "unregister", event.value);
        return buffer;
    case HostEventKind::Breach:
        return "BREACH " + event.what;
    case HostEventKind::Native:
        break;
    }
    const NativeInfo* info = findNative(event.hash);
    std::string line = nativeLabel(event.hash) + "(";
    for (std::size_t i = 0; i < event.slots.size(); ++i) {
        // Slots past the known kinds, and all slots of an unknown native, print as plain unsigned
        // numbers.
        char kind = info && i < std::strlen(info->slots) ? info->slots[i] : 'c';
        line += (i ? ", " : "") + describeSlot(kind, event.slots[i], textAt(event, i));
    }
    // A finished line reads like stopLooped(5, 0) -> 0, with the signed result before any high
    // bits are added.
    return line + ") -> " + std::to_string(event.result);
}

// Leaves hostEvents as it is, so a second call repeats the same lines plus any newer ones.
std::vector<std::string> transcript() {
    std::vector<std::string> lines;
    for (const HostEvent& event : hostEvents) {
        lines.push_back(describe(event));
    }
    return lines;
}
