// Between the object commands and the models: loading a model file into an object, giving an
// object a model built from a mesh, adding or swapping limb meshes, and turning an object's
// geometry back into a mesh.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The folder of the model being loaded, lower-cased and ending with its separator ("\" or "/"),
// while LoadObjectFile runs; empty otherwise. Textures a model names are looked for there.
const std::string& ModelFolder();

// The folder part of a model file name as ModelFolder holds it: up to and including the last
// separator before the name's last character (not counting its first), lower-cased; "" without.
std::string ModelFolderOf(std::string_view name);
// The text after the name's last '.' (not counting its first character); "" without.
std::string ModelFileExtension(std::string_view name);

// LoadObjectFile's results besides a limb count above 0.
inline constexpr int32_t kLoadFailed = 0;            // the .x file could not be read
inline constexpr int32_t kLoadWrongExtension = -1;   // neither .x nor .3ds
inline constexpr int32_t kLoadFileMissing = -4;      // no such .x file
inline constexpr int32_t kLoadNeedsConverter = -20;  // a .3ds file: this build has no converter

// Loads a model file into an object record without a model. The extension ("x" or "3ds") is
// compared in any case; the name is opened as the program gave it (through the packed media and
// the case-insensitive path layer).
int32_t LoadObjectFile(int32_t objectIndex, const std::string& name);
// A record without a model gets the .x file at the host path `path`: its limb count, or 0 (no
// model) when the file cannot be read. A record with a model keeps it and answers its count.
int32_t LoadObjectModelFromX(int32_t objectIndex, const std::string& path);

// The animation of the .x file `name` (opened as LoadObjectFile opens it) appended to the
// object's from frame `start` on, joined at its present frame count. False when the object has no
// animation or the file cannot be read or has none.
bool AppendObjectAnimationFile(int32_t objectIndex, const std::string& name, int32_t start);
// The animation of `animationFile`, whose frame references may name the frames of `modelFile`,
// appended likewise. False when the object has no model or either file cannot be read.
bool AppendObjectAnimationFiles(int32_t objectIndex, const std::string& modelFile,
                                const std::string& animationFile, int32_t start);

// (MakeObjectModel, which gives an object a model from a mesh with a texture, is mesh_records.h's.)
// The model gains a frame of that limb number under its root holding a copy of the mesh.
bool AddLimbMesh(int32_t objectIndex, int32_t limb, int32_t meshIndex);
// The limb's meshes take the mesh's geometry.
bool ChangeLimbMeshRecord(int32_t objectIndex, int32_t limb, int32_t meshIndex);

// A new mesh record of the object's geometry passing the filters (-1: all limbs, all textures):
// every vertex with its normal and texture coordinates, a triangle per three indices, the
// indices of each later group offset by the vertices of the groups before it. -1 when the object
// has no model or the mesh cannot be made into a model.
int32_t MakeMeshFromObject(int32_t objectIndex, int32_t limbFilter, int32_t textureFilter);

// LOAD OBJECT's work for an object number in range: an object of that number goes first
// (whatever the load gives), then the file makes a new one with its limbs, animation length and
// collision settings. 0, or the error to raise (105 missing, 7101 not a model file, 7018 not
// readable), with no object left under the number.
int32_t LoadObjectAsNumber(int32_t number, const std::string& name);
// LOAD MESH's work for a mesh number in range: a mesh of that number goes first; the file's
// geometry, all limbs together, becomes the mesh. 0, or the error to raise (7101 not a model
// file, 7002 otherwise) with the number left free.
int32_t LoadMeshAsNumber(int32_t number, const std::string& name);
// Frees mesh number `number` when it is in use.
void FreeMeshNumber(int32_t number);

}  // namespace qm
