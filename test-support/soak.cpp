/*
 * Plays random sessions against the real script until the frame or breach budget is used up. Each
 * session writes the player's settings, loads the module, and then alternates the player's move,
 * one resumption of the script and the checks. The plug-in's globals and the host are shared by
 * all sessions, so each session resets them when it ends.
 */
#include "test-support/soak.h"

#include "host/entry.h"
#include "settings/settings.h"
#include "smoke/smoke.h"
#include "support-base/files.h"
#include "test-support/native_run.h"

namespace {

// The plug-in's own state, visible only here: the list and the tick of the last decision must
// be what the player's model says.
void checkController(RandomPlayer& player) {
    const std::vector<std::int32_t>& records = player.records();
    if (activeEffects.size() != records.size()) {
        player.breach("the list holds " + std::to_string(activeEffects.size()) + " records, the model " +
                      std::to_string(records.size()));
        // The loop below indexes the model's records by the list's positions, so it needs equal
        // sizes.
        return;
    }
    for (std::size_t k = 0; k < activeEffects.size(); ++k) {
        const LoopedEffect* effect = activeEffects[k];
        bool removed = k < player.removedRecords();
        // Removal must go from the front: with one of two records removed, entry 0 must be null
        // and entry 1 must not.
        if (removed != (effect == nullptr)) {
            player.breach(removed ? "entry " + std::to_string(k) + " should be removed already"
                                  : "a removed record after a listed one");
        } else if (effect && (effect->handle != records[k] || effect->entity != player.smokingOn())) {
            player.breach("entry " + std::to_string(k) + " holds effect " + std::to_string(effect->handle) +
                          " on " + std::to_string(effect->entity) + ", the model effect " +
                          std::to_string(records[k]) + " on " + std::to_string(player.smokingOn()));
        }
    }
    if (lastUpdateTick != player.lastDecision()) {
        player.breach("the last decision is at tick " + std::to_string(lastUpdateTick) + ", the model " +
                      std::to_string(player.lastDecision()));
    }
    if (smokeColors.size() != static_cast<std::size_t>(player.colors())) {
        player.breach("the settings gave " + std::to_string(smokeColors.size()) + " colours, the file " +
                      std::to_string(player.colors()));
    }
}

void playSession(RandomPlayer& player, unsigned long long frameBudget) {
    resetPluginState();
    writeBytes("Plumewake.ini", player.beginSession());
    DllMain(testModule, DLL_PROCESS_ATTACH, nullptr);
    // The report's frames add up over all sessions, so the budget is the whole run's and can end a
    // session early.
    while (player.sessionFrame() < player.sessionLength() && player.report.frames < frameBudget &&
           player.breachBudgetLeft()) {
        player.beforeFrame();
        if (!resumeScript()) {
            player.breach("the script ended");
        }
        player.afterFrame();
        checkController(player);
    }
    // The log is read before the script stops and the module detaches, so nothing written by those
    // steps is compared.
    player.endSession(logLines());
    stopScript();
    DllMain(testModule, DLL_PROCESS_DETACH, nullptr);
    // Destroying leftover records still calls natives, so the host is reset only afterwards.
    resetPluginState();
    resetHost();
}

} // namespace

SoakReport runSoak(std::uint64_t seed, unsigned long long frames, std::size_t maxBreaches) {
    InTemporaryFolder folder("plumewake-soak");
    RandomPlayer player(seed, maxBreaches);
    while (player.report.frames < frames && player.breachBudgetLeft()) {
        playSession(player, frames);
    }
    return player.report;
}
