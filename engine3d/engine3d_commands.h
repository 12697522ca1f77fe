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
// LOAD OBJECT, LOAD MESH, PERFORM CHECKLIST FOR OBJECT LIMBS, MAKE MESH FROM OBJECT.
extern const CommandFamily kObjectLoadingFamily;
// MAKE MEMBLOCK FROM MESH, MAKE MESH FROM MEMBLOCK, CHANGE MESH FROM MEMBLOCK.
extern const CommandFamily kMemblockMeshFamily;
// MESH EXIST, OBJECT EXIST, LIMB EXIST, the collision radius and centre, the sizes, CAMERA
// POSITION X/Y/Z, AUTOCAM ON and OFF.
extern const CommandFamily kObjectQueryFamily;
// OBJECT HIT, OBJECT COLLISION, GET OBJECT COLLISION X/Y/Z.
extern const CommandFamily kObjectCollisionFamily;
// POSITION, POINT, ROTATE, XROTATE, YROTATE, ZROTATE and MOVE CAMERA, CAMERA ANGLE X/Y/Z.
extern const CommandFamily kCameraCommandFamily;
// BACKDROP ON and OFF, COLOR BACKDROP, DRAW TO FRONT and BACK, STATISTIC, OBJECT SCREEN X/Y and
// OBJECT IN SCREEN.
extern const CommandFamily kSceneCommandFamily;
// POSITION, ROTATE, X/Y/ZROTATE, SCALE, TURN, PITCH, ROLL, POINT and MOVE OBJECT, the rotation
// order, FIX OBJECT PIVOT, the orientation copies, GLUE OBJECT TO LIMB and UNGLUE OBJECT.
extern const CommandFamily kObjectTransformFamily;
// HIDE, SHOW, GHOST, LOCK OBJECT, the Z-depth switches, SET OBJECT, SET OBJECT TEXTURE, FADE
// OBJECT and the collision switches.
extern const CommandFamily kObjectDisplayFamily;
// ADD, LINK, OFFSET, ROTATE, SCALE, HIDE and SHOW LIMB, CHANGE MESH.
extern const CommandFamily kLimbCommandFamily;
// OBJECT POSITION, ANGLE and VISIBLE, and the limb queries.
extern const CommandFamily kLimbQueryFamily;
// The light commands and the light queries.
extern const CommandFamily kLightCommandFamily;
// PLAY, LOOP and STOP OBJECT, the frame, speed and interpolation, the keyframe commands and the
// animation queries.
extern const CommandFamily kAnimationCommandFamily;
// SCROLL and SCALE OBJECT TEXTURE and LIMB TEXTURE.
extern const CommandFamily kObjectTextureFamily;
// FOG ON, OFF, DISTANCE and COLOR, SET AMBIENT LIGHT, COLOR AMBIENT LIGHT, SET NORMALIZATION ON and
// OFF, 3DS2X.
extern const CommandFamily kSceneSettingFamily;
// The terrain matrix commands (MAKE MATRIX to SET MATRIX TILE).
extern const CommandFamily kMatrixCommandFamily;
// MATRIX EXIST, MATRIX WIREFRAME STATE, GET MATRIX HEIGHT, MATRIX POSITION X/Y/Z, MATRIX TILES
// EXIST, MATRIX TILE COUNT, GET GROUND HEIGHT.
extern const CommandFamily kMatrixQueryFamily;
// MAKE STATIC OBJECT, DELETE STATIC OBJECTS, the static wireframe, texture and occlusion switches,
// MAKE STATIC COLLISION BOX, ATTACH and DETACH OBJECT, GET STATIC COLLISION HIT/X/Y/Z, STATIC LINE
// OF SIGHT and X/Y/Z.
extern const CommandFamily kStaticWorldFamily;
// LOAD STATIC OBJECTS and SAVE STATIC OBJECTS.
extern const CommandFamily kStaticWorldFileFamily;

}  // namespace qm
