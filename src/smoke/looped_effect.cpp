/*
 * Drives one looped effect through its host calls, from asset request to removal. The handle
 * decides what happens: start fills it, while setColor and the destructor call the host only when
 * it differs from -1. Nothing here waits for the asset, so a caller that needs it loaded sees to
 * that before start.
 */
#include "smoke/looped_effect.h"

#include <utility>

namespace {
constexpr std::int32_t noEffect = -1;
constexpr std::int32_t onEntityItself = -1;
} // namespace

// The names come by value so that a caller's temporary moves in instead of being copied twice.
LoopedEffect::LoopedEffect(std::string asset, std::string effect)
    : handle(noEffect), entity(0), assetName(std::move(asset)), effectName(std::move(effect)), offset() {}

LoopedEffect::~LoopedEffect() {
    if (handle != noEffect) {
        stopLooped(handle);
        removeParticleFx(handle);
        removeParticleFxFromEntity(entity);
        handle = noEffect;
    }
}

bool LoopedEffect::isAssetLoaded() const {
    return isParticleAssetLoaded(assetName.c_str()) != 0;
}

void LoopedEffect::requestAsset() const {
    requestParticleAsset(assetName.c_str());
}

void LoopedEffect::start(std::int32_t onEntity, std::int32_t boneIndex, float scale,
                         const Vector3& atOffset, const Vector3& rotation) {
    // A refused start leaves -1, so a later call tries again; 0 counts as a running effect.
    if (handle == noEffect) {
        useParticleAsset(assetName.c_str());
        if (boneIndex == onEntityItself) {
            handle = startLoopedOnEntity(effectName.c_str(), onEntity, atOffset, rotation, scale);
        } else {
            handle = startLoopedOnEntityBone(effectName.c_str(), onEntity, atOffset, rotation,
                                             boneIndex, scale);
        }
    }
    // Updated even when an effect was already held; the destructor passes this entity to the host.
    entity = onEntity;
    offset = atOffset;
    if (isAssetLoaded()) {
        releaseParticleAsset(assetName.c_str());
    }
}

void LoopedEffect::setColor(float r, float g, float b) const {
    if (handle != noEffect) {
        setLoopedColor(handle, r, g, b);
    }
}
