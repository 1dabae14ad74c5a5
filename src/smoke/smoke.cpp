#include "smoke/smoke.h"

#include "host/platform.h"
#include "log/log.h"
#include "settings/settings.h"

std::uint64_t lastUpdateTick = 0;
std::vector<LoopedEffect*> activeEffects;

namespace {

constexpr std::uint64_t decisionInterval = 200;
constexpr Vector3 smokeOffset{0.5f, -1.0f, 0.0f};
constexpr Vector3 smokeRotation{0.0f, 180.0f, 0.0f};

bool togglePressed() {
    return isControlJustPressed(0, toggleControl) == 1 || isControlPressed(0, toggleControl) == 1;
}

// One effect per colour on successive exhaust bones, all within this resumption.
void startSmoke(std::int32_t vehicle) {
    for (std::uint32_t i = 0; i < smokeColors.size(); ++i) {
        logValue("check bone for exhaust %u", static_cast<std::int32_t>(i));
        const char* boneName =
            i == 0 ? "exhaust" : formatValue("exhaust_%u", static_cast<std::int32_t>(i + 1));
        if (!boneName) {
            return; // no block for the name: nothing to look up, as at a missing bone
        }
        std::int32_t boneIndex = boneIndexByName(vehicle, boneName);
        if (boneIndex == -1) {
            return;
        }
        logValue("check bone index %u", boneIndex);
        LoopedEffect* effect = new LoopedEffect("core", PLUMEWAKE_SMOKE_EFFECT);
        if (!effect->isAssetLoaded()) {
            logLine("loading particle fx");
            if (!effect->isAssetLoaded()) {
                effect->requestAsset();
            }
        }
        const SmokeColor& color = smokeColors[i];
        effect->start(vehicle, boneIndex, color.scale, smokeOffset, smokeRotation);
        logLine("started particle fx");
        effect->setColor(color.r, color.g, color.b);
        logLine("set color");
        activeEffects.push_back(effect);
    }
}

// Steps after the interval check, out of line: the registers and stack that a decision needs are
// then set up only in the frames that take one, not in every frame the host runs.
[[gnu::noinline]] void decide(std::int32_t vehicle) {
    if (vehicle == 0) {
        return;
    }
    if (!activeEffects.empty() && vehicle != activeEffects.front()->entity) {
        logLine("removing smoke on wrong vehicle");
        removeAllSmoke();
        return;
    }
    if (!togglePressed()) {
        return;
    }
    logLine("control pressed");
    if (!activeEffects.empty()) {
        logLine("removing smoke");
        removeAllSmoke();
        return;
    }
    startSmoke(vehicle);
}

} // namespace

void removeAllSmoke() {
    if (activeEffects.empty()) {
        return;
    }
    for (LoopedEffect*& effect : activeEffects) {
        delete effect;
        effect = nullptr; // the list holds no dangling pointer while the script is suspended
        scriptWait(0);
    }
    activeEffects.clear();
}

void updateSmoke() {
    std::int32_t character = playerCharacter();
    std::int32_t vehicle = vehicleOfCharacter(character, 0);
    std::uint64_t now = GetTickCount64();
    if (lastUpdateTick + decisionInterval >= now) {
        return;
    }
    lastUpdateTick = GetTickCount64();
    decide(vehicle);
}
