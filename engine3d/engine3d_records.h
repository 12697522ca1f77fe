// The 3D engine's records that live in its tables: objects with their limbs, meshes,
// textures and lights. Ordinary structs, taken zero-filled unless a table says otherwise.
#pragma once
#include <cstdint>

#include "runtime/engine_table.h"

namespace qm {
namespace platform {
class Surface;
}
class ObjectModel;
struct TextureListNode;

// One limb of an object, by limb number: what the limb commands set on it.
struct LimbRecord {
  int32_t exists;           // 1 when the limb exists
  int32_t visible;          // 1 when shown
  int32_t imageNumber;      // the image the limb is textured with; 0 = none
  int32_t imageIndex;       // that image's ImageRecord; 0 = none
  float offset[3];          // position relative to the parent frame
  float angle[3];           // Euler angles in degrees
  float scale[3];           // 1.0 = natural size
  int32_t linkable;         // 1 while the limb hangs under the root and may be linked once
  int32_t ownedMesh;        // MeshRecord that belongs to the limb (a terrain's grid); 0 = none
  int32_t linkWord;         // reported by CHECK LIMB LINK; nothing sets it
  int32_t textureIndex;     // TextureRecord while textured from an image (above 0), else 0
  float worldPosition[3];   // where the limb was last found in the world
  float worldDirection[3];  // the angles (radians) its Z axis pointed at then
  int32_t colourTexture;    // the shared colour texture the limb holds (COLOR OBJECT/LIMB); 0 none
};

inline constexpr int32_t kInitialLimbCapacity = 32;
// The limb array keeps this many entries beyond the highest limb asked for.
inline constexpr int32_t kLimbArraySpare = 4;

// The collision shape given to an object's meshes (kept until the collision library takes it).
enum CollisionShapeType : int32_t {
  kShapeNone = 0,
  kShapeBox = 1,
  kShapeSphere = 2,
  kShapeCube = 3,
  kShapeCylinder = 4,
  kShapeCone = 5,
  kShapePlain = 6,
  kShapeFittedSpheres = 51,
  kShapeFittedBoxes = 52,
  kShapePolygons = 99,
};

// A 3D object, a terrain matrix or the backdrop. Its position and render switches live in its
// DisplayEntity, its geometry in its ObjectModel. Taken zero-filled.
struct ObjectRecord : EngineRecordLinks {
  int32_t inUse;          // 1 while the object exists
  int32_t inStaticWorld;  // 1 while its polygons are part of the static world
  int32_t displayEntity;  // its DisplayEntity
  int32_t userNumber;     // the number the program made it under
  float angle[3];         // Euler angles in degrees, kept in 0..360
  float scale[3];         // 1.0 = 100 percent
  int32_t rotationOrder;  // 0 X, Y, Z; 1 Z, Y, X
  int32_t rotationMode;   // 0 from the angles; 1 from the free-rotation matrix
  float freeRotation[16];
  int32_t glueParent;  // ObjectRecord this one is glued to; 0 = none
  int32_t glueLimb;
  int32_t collisionOn;
  int32_t collidedWith;  // last hit: what the previous OBJECT HIT found, before its edge filter
  ObjectModel* model;    // owned; null when none
  int32_t limbCount;     // limbs, limb 0 included
  // Keyframe animation.
  float frameCount;
  int32_t playing, looping;
  float frame, speed, startFrame, endFrame;
  int32_t transitionOn;
  float interpolation;
  // Per limb: rotation from/to (w, x, y, z), scale from/to and position from/to (x, y, z).
  float* transitionBuffers[6];
  float transitionTarget, transitionProgress;
  void* playingNode;  // its node in the playing-object list
  // Collision.
  int32_t collisionShapeType;   // CollisionShapeType
  float collisionShapeSize[3];  // the sizes the shape was asked with
  float collisionRadius;        // whole part of the bounding-sphere radius plus 1
  float collisionCentre[3];     // bounding-sphere centre, model space
  float objectSize;             // whole part of the largest vertex distance from the origin plus 1
  float size[3];                // extent of all limbs' geometry per axis
  uint8_t ownBoxOn;             // 1 = collision tests use the object's own box
  int32_t ownBoxFixed;          // 1 = the own box stays axis-aligned; 0 = it turns with the object
  float ownBoxMinimum[3], ownBoxMaximum[3], ownBoxCentre[3];
  uint8_t ownBoxFixedByte;  // the same flag as a byte
  int32_t hitObject;        // record of an object found colliding with this one; 0 = none
  int32_t testTarget;       // record a pairwise library query asks about; 0 = any
  uint8_t hitFlag;          // 1 when the library found this object colliding with its test target
  int32_t limbCapacity;
  LimbRecord* limbs;       // owned; zeroed, doubled on demand
  int32_t matrixWords[7];  // a terrain matrix's sizes, segments and tiles
  uint8_t limbPositionsCurrent;
  int32_t transitionLimbs;  // limbs the transition buffers have entries for
};

// Plain geometry outside any object, owned by the record; every array a separate block that only
// FreeMeshArrays frees (null when absent). The memory-block and network mesh layouts carry the
// four arrays one after the other, in this order:
//   vertices: vertexCount x (x, y, z) floats;
//   normals: normalCount x (nx, ny, nz) floats (normal i belongs to vertex i);
//   face data: faceWordCount 32-bit words, per face its corner count n, then n pairs
//     (vertex index, normal index);
//   texture coordinates: vertexCount x (u, v) floats.
// Taken as left: only the links and the in-use word are set (the arrays are null, since every
// delete leaves them so).
struct MeshRecord : EngineRecordLinks {
  int32_t inUse;  // the mesh's own in-use word, set by every take
  int32_t vertexCount;
  int32_t normalCount;
  int32_t faceCount;
  int32_t faceWordCount;
  float* vertices;
  float* normals;
  int32_t* faces;
  float* textureCoordinates;
};

// The texture embedded in every texture record.
struct Texture {
  platform::Surface* surface;
  void* palette;
  int32_t imageNumber;
  int32_t sourceWidth, sourceHeight;
  int32_t textureWidth, textureHeight;
  int32_t compressed;
  uint8_t transparent;  // 1 = the texture's black is transparent
};

struct TextureRecord : EngineRecordLinks {
  int32_t flag;
  Texture texture;
  TextureListNode* listNode;  // its entry in the shared texture-name list, null when none
};

// A light; the device holds a copy at the record's index. Taken zero-filled.
struct LightRecord : EngineRecordLinks {
  int32_t inUse;
  int32_t on;               // 1 = shown, 0 = hidden
  int32_t enabledOnDevice;  // 1 while the device has it enabled
  int32_t lightType;        // 1 point, 2 spot, 3 directional
  float position[3];
  float orientationAngle[3];  // degrees
  int32_t orientationMode;    // 1 = the direction came from an object's free-rotation matrix
  float orientationMatrix[16];
  float direction[3];
  float spotInner, spotOuter;  // radians
  float colour[3];             // 0.0 to 1.0
  float range;
};

}  // namespace qm
