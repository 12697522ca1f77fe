// The 3D engine's command families; the engine's record (engine3d_subsystem.cpp) lists them.
#pragma once
#include "runtime/subsystem.h"

namespace qm {

// CURVEVALUE, WRAPVALUE, NEWXVALUE, NEWYVALUE, NEWZVALUE, CURVEANGLE.
extern const CommandFamily kValueFunctionFamily;
// ALPHABLENDING AVAILABLE, FILTERING AVAILABLE, FOG AVAILABLE, 3DBLIT AVAILABLE.
extern const CommandFamily kCapabilityQueryFamily;
// The primitive makers, DELETE OBJECT, DELETE MESH, MAKE and DELETE OBJECT COLLISION BOX.
extern const CommandFamily kObjectCommandFamily;
// MESH EXIST, OBJECT EXIST, LIMB EXIST, the collision radius and centre, the sizes, CAMERA
// POSITION X/Y/Z, AUTOCAM ON and OFF.
extern const CommandFamily kObjectQueryFamily;

}  // namespace qm
