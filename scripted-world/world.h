// A scripted stand-in for the game: it answers the plug-in's natives from a small world that a
// test or scenario sets up, and records everything the plug-in asks of the host.
// Platform-neutral: the native tests and the Windows stand-in library both build it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// One looped effect in the host's own ledger, from its start native to its removal.
struct LiveEffect {
    std::int32_t handle = -1;
    std::int32_t entity = 0;
    // The bone it was started on; -1 for the entity itself.
    std::int32_t bone = -1;
    bool stopped = false;
};

struct HostWorld {
    std::int32_t character = 1;
    // The vehicle the character sits in; 0 = on foot.
    std::int32_t vehicle = 0;
    // Bone tables per vehicle: name -> index. A name that is not listed answers -1.
    std::map<std::int32_t, std::map<std::string, std::int32_t>> bones;
    // Answers of the two control natives, whatever control id is asked.
    std::int32_t justPressed = 0;
    std::int32_t pressed = 0;
    // isParticleAssetLoaded takes its answers from the queue first, then from assetLoaded.
    std::deque<std::int32_t> assetLoadedAnswers;
    std::int32_t assetLoaded = 1;
    // Start natives hand out the queued handles first, then nextEffectHandle, counting up.
    std::deque<std::int32_t> effectHandles;
    std::int32_t nextEffectHandle = 100;
    // GetTickCount64 gives the queued readings first, then clock.
    std::deque<std::uint64_t> clockReadings;
    std::uint64_t clock = 0;
    // Faults: every result 0, or garbage in the upper half of the result slot.
    bool answerZero = false;
    std::uint64_t resultHighHalf = 0;
    // After unload the host takes no more calls: they are recorded as breaches, not answered.
    bool unloaded = false;
    // The host's ledger, kept from the natives alone: effects started and not yet removed, in
    // start order, and what the plug-in did wrong with effect handles. The breaches are kept apart
    // from hostEvents, so that transcripts stay as they are.
    std::vector<LiveEffect> liveEffects;
    unsigned long long effectsStarted = 0;
    unsigned long long effectsRemoved = 0;
    std::vector<std::string> effectBreaches;
};

enum class HostEventKind { Native, Wait, Register, Unregister, Breach };

struct HostEvent {
    HostEventKind kind = HostEventKind::Native;
    std::uint64_t hash = 0;
    std::vector<std::uint64_t> slots;
    // For each text slot, the text behind its address when the native ran; empty otherwise.
    std::vector<std::string> texts;
    std::int32_t result = 0;
    // The milliseconds of a wait, or the module handle of a registration.
    std::uint64_t value = 0;
    // What went wrong, for a breach.
    std::string what;
};

extern HostWorld world;
extern std::vector<HostEvent> hostEvents;
extern std::uint64_t clockReads;
// What scriptRegister was given; null when nothing is registered.
extern void* registeredModule;
extern void (*registeredEntry)();

// Back to an empty world with nothing recorded.
void resetHost();

// Records that the plug-in broke one of the host's rules; the transcript shows it as "BREACH what".
void recordBreach(const std::string& what);

// The six script-hook functions and the clock, for the platform-specific front ends to call.
void hostRegister(void* module, void (*entry)());
void hostUnregister(void* module);
void hostRecordWait(std::uint32_t milliseconds);
void hostNativeInit(std::uint64_t hash);
void hostNativePush64(std::uint64_t slot);
std::uint64_t* hostNativeCall();
std::uint64_t hostTickCount();

// The label of a native hash ("0x..." for one the host does not know).
std::string nativeLabel(std::uint64_t hash);
// One readable line per event: "boneIndexByName(7, "exhaust") -> 3", "wait 0", ...
std::string describe(const HostEvent& event);
std::vector<std::string> transcript();
