// One looped particle effect on a host entity, with every host call that concerns it.
#pragma once

#include <cstdint>
#include <string>

#include "host/natives.h"

struct LoopedEffect {
    // Host handle of the running effect; -1 = none (not started, refused, or removed). 0 is an effect.
    std::int32_t handle;
    // The entity that start was last given; 0 until then.
    std::int32_t entity;
    std::string assetName;
    std::string effectName;
    // The offset that start was last given; kept, never read back.
    Vector3 offset;

    LoopedEffect(std::string asset, std::string effect);
    // A started effect is stopped and removed; a record without one makes no host call.
    ~LoopedEffect();

    // Records live in place, owned through one pointer, from creation to destruction.
    LoopedEffect(const LoopedEffect&) = delete;
    LoopedEffect& operator=(const LoopedEffect&) = delete;

    bool isAssetLoaded() const;
    // Asks the host to load the asset; does not wait for it.
    void requestAsset() const;
    // Starts the effect unless the record holds one already; boneIndex -1 means the entity itself.
    void start(std::int32_t onEntity, std::int32_t boneIndex, float scale, const Vector3& atOffset,
               const Vector3& rotation);
    // Colours a started effect; nothing without one.
    void setColor(float r, float g, float b) const;
};
