// The 3D engine's process-wide state besides its tables and the camera: the marks the commands
// leave for the frame steps, the frame's drawn-polygon count and its texture batches, and the
// error codes its commands raise. Main thread only.
#pragma once
#include <cstdint>

#include "models/texture_batches.h"
#include "runtime/error_codes.h"

namespace qm {

struct Engine3DState {
  uint8_t objectsMoved = 0;             // an object moved since the last collision pass
  uint8_t autoBackdropPending = 0;      // the first object of a run switches the backdrop on
  int32_t polygonsDrawn = 0;            // indices drawn in the last frame
  TextureBatchList textureBatches;      // the frame's texture batches
  uint8_t globalCollisionOn = 1;        // SET GLOBAL COLLISION ON/OFF; on at every run start
  uint8_t normalizationOn = 1;          // the device renormalises normals; FADE OBJECT turns it off
  float objectCollisionVector[3] = {};  // push-back of the last axis-aligned own-box overlap
};

extern Engine3DState Engine3DMarks;

// The scene nodes of every model use the engine's host (the display's device, the frame count).
void InstallEngineModelHost();
// The run's start: global collision on, renormalisation on and no push-back vector, whatever the
// last run left.
void ResetEngine3DMarksForRun();

// The 3D commands' numbers and their checks.
inline constexpr RuntimeErrorCode kErrorMeshNumber = 7001;
inline constexpr RuntimeErrorCode kErrorMeshMissing = 7003;
inline constexpr RuntimeErrorCode kErrorObjectNumber = 7006;
inline constexpr RuntimeErrorCode kErrorObjectExists = 7007;
inline constexpr RuntimeErrorCode kErrorObjectMissing = 7008;
inline constexpr RuntimeErrorCode kErrorAngleRange = 7019;
inline constexpr RuntimeErrorCode kErrorLimbNumber = 7021;
inline constexpr RuntimeErrorCode kErrorAddLimbNumber = 7022;
inline constexpr RuntimeErrorCode kErrorLimbMissing = 7023;
inline constexpr RuntimeErrorCode kErrorLimbExists = 7024;
inline constexpr RuntimeErrorCode kErrorLinkFailed = 7025;
inline constexpr RuntimeErrorCode kErrorLimbBeforeMissing = 7026;
inline constexpr RuntimeErrorCode kErrorLimbLinked = 7027;
inline constexpr RuntimeErrorCode kErrorLightNumber = 7301;
inline constexpr RuntimeErrorCode kErrorLightExists = 7302;
inline constexpr RuntimeErrorCode kErrorLightMissing = 7303;
inline constexpr RuntimeErrorCode kErrorLightCreate = 7304;
inline constexpr RuntimeErrorCode kErrorLightZero = 7305;
inline constexpr RuntimeErrorCode kErrorNoAnimation = 7601;
inline constexpr RuntimeErrorCode kErrorFrameRange = 7602;
inline constexpr RuntimeErrorCode kErrorSpeedRange = 7603;
inline constexpr RuntimeErrorCode kErrorInterpolationRange = 7604;
inline constexpr RuntimeErrorCode kErrorAppendFailed = 7605;
inline constexpr RuntimeErrorCode kErrorAppendStart = 7606;

}  // namespace qm
