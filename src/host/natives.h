// One wrapper per host native: its label, its hash, the slots in push order and the result.
// Every call is nativeInit, one nativePush64 per slot, nativeCall; arguments are evaluated by
// the caller before nativeInit, so no native is ever started inside another.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/script_hook.h"

// Offset or rotation of an effect; each component has an 8-byte slot of its own, upper half zero.
struct Vector3 {
    float x;
    std::uint32_t xPad;
    float y;
    std::uint32_t yPad;
    float z;
    std::uint32_t zPad;

    constexpr Vector3(float xValue = 0, float yValue = 0, float zValue = 0)
        : x(xValue), xPad(0), y(yValue), yPad(0), z(zValue), zPad(0) {}
};

// Slot encodings. An integer goes in the low half with the high half zero, whatever its sign.
inline void pushInt(std::int32_t value) { nativePush64(static_cast<std::uint32_t>(value)); }

inline void pushFloat(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    nativePush64(bits);
}

// The text must stay valid until nativeCall returns.
inline void pushText(const char* text) { nativePush64(reinterpret_cast<std::uintptr_t>(text)); }

inline void pushConstant(std::uint64_t value) { nativePush64(value); }

// The result is the low half of the result slot, as a signed 32-bit value.
inline std::int32_t callNative() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*nativeCall()));
}

// For a native whose answer is a float: the host puts its bit pattern in the low half, as a float
// slot is pushed, so the bits are taken as they stand; converting the integer would read 1.5 as
// 1069547520.
inline float callNativeFloat() {
    const std::uint32_t bits = static_cast<std::uint32_t>(*nativeCall());
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// playerCharacter: no slots -> character handle.
inline std::int32_t playerCharacter() {
    nativeInit(0xD80958FC74E988A6);
    return callNative();
}

// vehicleOfCharacter: character; flag (always 0 here) -> vehicle handle, 0 = none.
inline std::int32_t vehicleOfCharacter(std::int32_t character, std::int32_t flag) {
    nativeInit(0x9A9112A0FE9A4713);
    pushInt(character);
    pushInt(flag);
    return callNative();
}

// isControlJustPressed: group (always 0 here); control id -> pressed only if exactly 1.
inline std::int32_t isControlJustPressed(std::int32_t group, std::int32_t control) {
    nativeInit(0x580417101DDB492F);
    pushInt(group);
    pushInt(control);
    return callNative();
}

// isControlPressed: group (always 0 here); control id -> pressed only if exactly 1.
inline std::int32_t isControlPressed(std::int32_t group, std::int32_t control) {
    nativeInit(0xF3A21BCD95725A4A);
    pushInt(group);
    pushInt(control);
    return callNative();
}

// boneIndexByName: vehicle; bone name -> bone index, -1 = no such bone.
inline std::int32_t boneIndexByName(std::int32_t vehicle, const char* boneName) {
    nativeInit(0xFB71170B7E76ACBA);
    pushInt(vehicle);
    pushText(boneName);
    return callNative();
}

// isParticleAssetLoaded: asset name -> loaded if not 0.
inline std::int32_t isParticleAssetLoaded(const char* assetName) {
    nativeInit(0x8702416E512EC454);
    pushText(assetName);
    return callNative();
}

// requestParticleAsset: asset name -> ignored.
inline void requestParticleAsset(const char* assetName) {
    nativeInit(0xB80D8756B4668AB6);
    pushText(assetName);
    nativeCall();
}

// useParticleAsset: asset name -> ignored; the next start native uses this asset.
inline void useParticleAsset(const char* assetName) {
    nativeInit(0x6C38AF3693A69A91);
    pushText(assetName);
    nativeCall();
}

// Slots 1 to 8 of both start natives: effect name; entity; offset x, y, z; rotation x, y, z.
inline void pushEffectPlacement(const char* effectName, std::int32_t entity,
                                const Vector3& offset, const Vector3& rotation) {
    pushText(effectName);
    pushInt(entity);
    pushFloat(offset.x);
    pushFloat(offset.y);
    pushFloat(offset.z);
    pushFloat(rotation.x);
    pushFloat(rotation.y);
    pushFloat(rotation.z);
}

// The three trailing flags of both start natives.
inline void pushStartFlags() {
    pushConstant(0);
    pushConstant(1);
    pushConstant(0);
}

// startLoopedOnEntity: placement (slots 1-8); scale; 0; 1; 0 -> effect handle.
inline std::int32_t startLoopedOnEntity(const char* effectName, std::int32_t entity,
                                        const Vector3& offset, const Vector3& rotation,
                                        float scale) {
    nativeInit(0x1AE42C1660FD6517);
    pushEffectPlacement(effectName, entity, offset, rotation);
    pushFloat(scale);
    pushStartFlags();
    return callNative();
}

// startLoopedOnEntityBone: placement (slots 1-8); bone index; scale; 0; 1; 0 -> effect handle.
inline std::int32_t startLoopedOnEntityBone(const char* effectName, std::int32_t entity,
                                            const Vector3& offset, const Vector3& rotation,
                                            std::int32_t boneIndex, float scale) {
    nativeInit(0xC6EB449E33977F0B);
    pushEffectPlacement(effectName, entity, offset, rotation);
    pushInt(boneIndex);
    pushFloat(scale);
    pushStartFlags();
    return callNative();
}

// releaseParticleAsset: asset name -> ignored.
inline void releaseParticleAsset(const char* assetName) {
    nativeInit(0x5F61EBBE1A00F96D);
    pushText(assetName);
    nativeCall();
}

// setLoopedColor: effect handle; r; g; b; 0 -> ignored.
inline void setLoopedColor(std::int32_t effect, float r, float g, float b) {
    nativeInit(0x7F8F65877F88783B);
    pushInt(effect);
    pushFloat(r);
    pushFloat(g);
    pushFloat(b);
    pushConstant(0);
    nativeCall();
}

// stopLooped: effect handle; 0 -> ignored.
inline void stopLooped(std::int32_t effect) {
    nativeInit(0x8F75998877616996);
    pushInt(effect);
    pushConstant(0);
    nativeCall();
}

// removeParticleFx: effect handle; 0 -> ignored.
inline void removeParticleFx(std::int32_t effect) {
    nativeInit(0xC401503DFE8D53CF);
    pushInt(effect);
    pushConstant(0);
    nativeCall();
}

// removeParticleFxFromEntity: entity -> ignored.
inline void removeParticleFxFromEntity(std::int32_t entity) {
    nativeInit(0xB8FEAEEBCC127425);
    pushInt(entity);
    nativeCall();
}
