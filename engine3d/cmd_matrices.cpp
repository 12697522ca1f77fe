// The terrain matrix commands. Each checks the matrix number (7010) and that the matrix exists
// (7013) before anything else, and a failing check changes nothing. The commands that change how
// the matrix is drawn show the frame at once with SYNC OFF; SET MATRIX HEIGHT, SET MATRIX NORMAL,
// SET MATRIX TILE and the SHIFT commands without an update change only the grid mesh, which is
// drawn after the next UPDATE MATRIX (or another command that updates).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "display/device_3d.h"
#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "display/images.h"
#include "display/number_maps.h"
#include "engine3d/engine3d_commands.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/matrices.h"
#include "engine3d/matrix_textures.h"
#include "engine3d/mesh_filling.h"
#include "resources/command_ids.h"
#include "runtime/interpreter.h"
#include "runtime/random.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

// The frame is shown at once with SYNC OFF; set first, so that an error's stop stands.
void RefreshAfterCommand() { StopFlag = RefreshAfterDrawing; }

// The matrix's display entity, or null when that slot is free. Every command here that needs the
// entity stops on null without raising anything.
DisplayEntity* MatrixEntity(int32_t matrixIndex) {
  const int32_t entity = ObjectTable[matrixIndex].displayEntity;
  return DisplayEntityTable.IsTaken(entity) ? &DisplayEntityTable[entity] : nullptr;
}

// The mesh index kept in limb 0 when MatrixMesh finds a mesh, otherwise 0. The fill and tile
// helpers are then given 0.
int32_t MatrixMeshIndex(int32_t matrixIndex) {
  const ObjectRecord& matrix = ObjectTable[matrixIndex];
  return MatrixMesh(matrix) != nullptr ? matrix.limbs[0].ownedMesh : 0;
}

// A finite number above 0.
bool PositiveSize(float value) { return std::isfinite(value) && value > 0; }

Pc CmdMakeMatrix(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float width = in.Float(), depth = in.Float();
  const int32_t xs = in.Int(), zs = in.Int();
  RefreshAfterCommand();
  // A number CheckMatrixNumber rejects ends the command; the refresh is already set by then.
  if (!CheckMatrixNumber(number)) return in.Next();
  // Any map entry means the number is already taken.
  if (MatrixNumberMap.Find(number) != 0) {
    RaiseRuntimeError(kErrorMatrixExists);
  } else if (!PositiveSize(width) || !PositiveSize(depth)) {
    RaiseRuntimeError(kErrorMatrixSize);
  } else if (xs < 1 || zs < 1) {
    RaiseRuntimeError(kErrorMatrixSegments);
  } else if (int64_t{xs} * zs * 2 > kMaxMatrixTriangles) {
    // In 64 bits, so that no product of two large counts can wrap below the limit.
    RaiseRuntimeError(kErrorMatrixTooLarge);
  } else {
    // Each segment is two triangles, so 100 x 100 segments make 20000 triangles, and that total
    // was checked against kMaxMatrixTriangles above.
    MakeMatrix(number, {width, depth, xs, zs});
  }
  return in.Next();
}

Pc CmdDeleteMatrix(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  RefreshAfterCommand();
  // ExistingMatrix gives 0 when a check fails, and then nothing is deleted.
  if (const int32_t index = ExistingMatrix(number)) DeleteMatrix(index, number);
  return in.Next();
}

// 1 for ON and 0 for OFF. Only the entity flag changes; the mesh is untouched.
template <int32_t wireframe>
Pc SetMatrixWireframe(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  RefreshAfterCommand();
  if (const int32_t index = ExistingMatrix(number)) {
    if (DisplayEntity* entity = MatrixEntity(index)) entity->wireframe = wireframe;
  }
  return in.Next();
}

// A tile number a command may use: the matrix has tiles and at least that many (below 1 is 1).
bool CheckTileNumber(const ObjectRecord& matrix, int32_t tile) {
  const MatrixTiles tiles = ReadMatrixTiles(matrix);
  // A matrix with a tile count of 0 rejects every tile number. A number of 0 or below passes
  // whenever there are tiles.
  if (tiles.count > 0 && tile <= tiles.count) return true;
  RaiseRuntimeError(kErrorMatrixTile);
  return false;
}

// The texture rectangle of a tile with the insets a / W and b / H of the matrix's image.
TileRectangle TileWithInsets(const ObjectRecord& matrix, int32_t tile, float a, float b) {
  const MatrixTiles tiles = ReadMatrixTiles(matrix);
  // The image comes from limb 0; a matrix without limbs uses image index 0.
  const int32_t image = matrix.limbs != nullptr ? matrix.limbs[0].imageIndex : 0;
  // Kept at 1 or more, so a width of 0 cannot divide by zero. For a 256-wide image with a = 1, the
  // inset is 1/256, about 0.0039.
  const auto width = static_cast<float>(std::max(ImageWidth(image), 1));
  const auto height = static_cast<float>(std::max(ImageHeight(image), 1));
  return MatrixTileRectangle(tile, tiles.across, tiles.down, a / width, b / height);
}

Pc CmdFillMatrix(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float height = in.Float();
  const int32_t tile = in.Int();
  RefreshAfterCommand();
  const int32_t index = ExistingMatrix(number);
  // Both checks run before any change, so a bad tile number leaves the heights and UVs as they
  // were.
  if (index == 0 || !CheckTileNumber(ObjectTable[index], tile)) return in.Next();
  const int32_t mesh = MatrixMeshIndex(index);
  // One pixel of inset on each side.
  const TileRectangle rectangle = TileWithInsets(ObjectTable[index], tile, 1, 1);
  // Every grid point gets the same height and every tile the same texture rectangle.
  // UpdateMatrixMesh then makes the result drawable.
  SetMeshHeights(mesh, height);
  SetMeshTileUVs(mesh, rectangle.umin, rectangle.vmin, rectangle.umax, rectangle.vmax);
  UpdateMatrixMesh(index, 0);
  return in.Next();
}

Pc CmdRandomizeMatrix(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float maximum = in.Float();
  RefreshAfterCommand();
  const int32_t index = ExistingMatrix(number);
  if (index == 0) return in.Next();
  // Written as !(maximum > 0) so that NaN fails as well as 0 and negatives.
  if (!(maximum > 0)) {
    RaiseRuntimeError(kErrorMatrixHeight);
    return in.Next();
  }
  if (MeshRecord* mesh = MatrixMesh(ObjectTable[index])) {
    // Heights up to `maximum`, taken from ThreadRandom's generator.
    RandomizeMatrixHeights(*mesh, ReadMatrixShape(ObjectTable[index]), maximum, ThreadRandom());
  }
  // UpdateMatrixMesh runs even when MatrixMesh found no mesh.
  UpdateMatrixMesh(index, 0);
  return in.Next();
}

// A grid point 0..xs, 0..zs (7017 otherwise).
bool CheckGridPoint(const ObjectRecord& matrix, int32_t px, int32_t pz) {
  const MatrixShape shape = ReadMatrixShape(matrix);
  // Grid points run to xs and zs inclusive, one more than the tiles: a 10 x 10 matrix has points
  // 0-10 on each side.
  if (px >= 0 && pz >= 0 && px <= shape.xs && pz <= shape.zs) return true;
  RaiseRuntimeError(kErrorMatrixGridPosition);
  return false;
}

Pc CmdSetMatrixHeight(Pc at) {
  Operands in(at);
  const int32_t number = in.Int(), px = in.Int(), pz = in.Int();
  const float height = in.Float();
  const int32_t index = ExistingMatrix(number);
  // The point check needs the matrix's shape, so it has to follow the matrix check.
  if (index == 0 || !CheckGridPoint(ObjectTable[index], px, pz)) return in.Next();
  if (MeshRecord* mesh = MatrixMesh(ObjectTable[index])) {
    SetMatrixPointHeight(*mesh, ReadMatrixShape(ObjectTable[index]), px, pz, height);
  }
  return in.Next();
}

Pc CmdSetMatrixNormal(Pc at) {
  Operands in(at);
  const int32_t number = in.Int(), px = in.Int(), pz = in.Int();
  float normal[3];
  for (float& value : normal) value = in.Float();
  const int32_t index = ExistingMatrix(number);
  if (index == 0 || !CheckGridPoint(ObjectTable[index], px, pz)) return in.Next();
  if (MeshRecord* mesh = MatrixMesh(ObjectTable[index])) {
    // The normal goes in as given; nothing here scales it to unit length.
    SetMatrixPointNormal(*mesh, ReadMatrixShape(ObjectTable[index]), px, pz, normal);
  }
  return in.Next();
}

Pc CmdPositionMatrix(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  const float x = in.Float(), y = in.Float(), z = in.Float();
  RefreshAfterCommand();
  // PositionMatrix moves the whole matrix; its heights are not changed.
  if (const int32_t index = ExistingMatrix(number)) PositionMatrix(index, x, y, z);
  return in.Next();
}

using GridShift = void (*)(MeshRecord&, const MatrixShape&);

void ShiftMatrix(int32_t index, GridShift shift, bool update) {
  // The grid moves only when a mesh exists, while `update` decides on its own whether
  // UpdateMatrixMesh runs.
  if (MeshRecord* mesh = MatrixMesh(ObjectTable[index])) shift(*mesh, ReadMatrixShape(ObjectTable[index]));
  if (update) UpdateMatrixMesh(index, 0);
}

// SHIFT MATRIX with the matrix only: shifted and drawn.
template <GridShift shift>
Pc ShiftAndUpdate(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  RefreshAfterCommand();
  if (const int32_t index = ExistingMatrix(number)) ShiftMatrix(index, shift, true);
  return in.Next();
}

// SHIFT MATRIX with an update flag: drawn only when the flag is 1.
template <GridShift shift>
Pc ShiftWithFlag(Pc at) {
  Operands in(at);
  const int32_t number = in.Int(), update = in.Int();
  // Any flag other than 1 leaves the shift undrawn. This form sets no refresh.
  if (const int32_t index = ExistingMatrix(number)) ShiftMatrix(index, shift, update == 1);
  return in.Next();
}

Pc CmdUpdateMatrix(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  RefreshAfterCommand();
  if (const int32_t index = ExistingMatrix(number)) UpdateMatrixMesh(index, 0);
  return in.Next();
}

Pc CmdPrepareMatrixTexture(Pc at) {
  Operands in(at);
  const int32_t number = in.Int(), image = in.Int(), across = in.Int(), down = in.Int();
  RefreshAfterCommand();
  const int32_t index = ExistingMatrix(number);
  if (index == 0) return in.Next();
  // The image number's range is checked first, then whether that image is loaded.
  if (!IsImageNumber(image)) {
    RaiseRuntimeError(kErrorImageNumber);
    return in.Next();
  }
  const int32_t imageIndex = FindImage(image);
  if (imageIndex == 0) {
    RaiseRuntimeError(kErrorImageMissing);
    return in.Next();
  }
  // A tile count below 1 in either direction ends the command with no error, after the image
  // checks and before anything changes.
  if (across < 1 || down < 1) return in.Next();
  ObjectRecord& matrix = ObjectTable[index];
  // Attaching the texture also takes the matrix out of wireframe on the next line.
  AttachMatrixTexture(index, image, imageIndex);
  if (DisplayEntity* entity = MatrixEntity(index)) entity->wireframe = 0;
  // Far more tiles than any image has pixels count as the most a tile number can name.
  const int64_t count = std::min<int64_t>(int64_t{across} * down, INT32_MAX);
  // The shape words are written back unchanged next to the new tile words; 4 across and 4 down
  // store a count of 16.
  WriteMatrixWords(matrix, ReadMatrixShape(matrix), {static_cast<int32_t>(count), across, down});
  // The insets are one pixel of a tile: (1 / W) / across and (1 / H) / down.
  const auto width = static_cast<float>(std::max(ImageWidth(imageIndex), 1));
  const auto height = static_cast<float>(std::max(ImageHeight(imageIndex), 1));
  // For a 256 x 256 image in 4 x 4 tiles, each inset is (1/256)/4, about 0.00098 of the texture,
  // applied to the rectangle of tile 1.
  const TileRectangle rectangle =
      MatrixTileRectangle(1, across, down, (1.0f / width) / static_cast<float>(across),
                          (1.0f / height) / static_cast<float>(down));
  // Every tile of the grid starts as tile 1, and then the mesh is updated.
  SetMeshTileUVs(MatrixMeshIndex(index), rectangle.umin, rectangle.vmin, rectangle.umax, rectangle.vmax);
  UpdateMatrixMesh(index, 0);
  return in.Next();
}

// SET MATRIX TILE with the insets a / W and b / H.
void SetMatrixTile(Operands& in, bool ownInsets) {
  const int32_t number = in.Int(), ix = in.Int(), iz = in.Int(), tile = in.Int();
  // Without inset operands, both insets are one pixel.
  const float a = ownInsets ? in.Float() : 1.0f, b = ownInsets ? in.Float() : 1.0f;
  const int32_t index = ExistingMatrix(number);
  if (index == 0) return;
  const ObjectRecord& matrix = ObjectTable[index];
  const MatrixShape shape = ReadMatrixShape(matrix);
  // Tile positions run from 0 to xs-1 and 0 to zs-1, one fewer than the grid points CheckGridPoint
  // allows.
  if (ix < 0 || iz < 0 || ix >= shape.xs || iz >= shape.zs) {
    RaiseRuntimeError(kErrorMatrixGridPosition);
    return;
  }
  if (!CheckTileNumber(matrix, tile)) return;
  const TileRectangle rectangle = TileWithInsets(matrix, tile, a, b);
  // Only the UVs change here; the new tile shows after the next update.
  SetMatrixTileUVs(MatrixMeshIndex(index), ix, iz, shape.zs, rectangle.umin, rectangle.vmin, rectangle.umax,
                   rectangle.vmax);
}

Pc CmdSetMatrixTile(Pc at) {
  Operands in(at);
  SetMatrixTile(in, false);
  return in.Next();
}

Pc CmdSetMatrixTileInset(Pc at) {
  Operands in(at);
  SetMatrixTile(in, true);
  return in.Next();
}

Pc CmdSetMatrix(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  // Operands are read in the order wire, transparency, cull, filter, light, fog, ambient.
  const int32_t wire = in.Int(), transparency = in.Int(), cull = in.Int(), filter = in.Int();
  const int32_t light = in.Int(), fog = in.Int(), ambient = in.Int();
  RefreshAfterCommand();
  const int32_t index = ExistingMatrix(number);
  DisplayEntity* entity = index != 0 ? MatrixEntity(index) : nullptr;
  if (entity == nullptr) return in.Next();
  // As SET OBJECT's eight operands: 1 switches a feature on (solid for `wire`, opaque for
  // `transparency`).
  entity->wireframe = wire == 1 ? 0 : 1;
  entity->transparent = transparency == 1 ? 0 : 1;
  entity->cull = cull == 1 ? 1 : 0;
  entity->textureFilter = filter == 1 ? 1 : 0;
  entity->lighting = light == 1 ? 1 : 0;
  // fog and ambient are on for any nonzero value, while cull, filter and lighting need exactly 1.
  entity->fog = fog == 0 ? 0 : 1;
  entity->ambient = ambient == 0 ? 0 : 1;
  // The textures are refreshed only after every flag has been set.
  RefreshMatrixTextures(index);
  return in.Next();
}

template <bool on>
Pc GhostMatrix(Pc at) {
  Operands in(at);
  const int32_t number = in.Int();
  RefreshAfterCommand();
  const int32_t index = ExistingMatrix(number);
  DisplayEntity* entity = index != 0 ? MatrixEntity(index) : nullptr;
  if (entity == nullptr) return in.Next();
  // GHOST OFF always clears both fields. GHOST ON needs alpha blending; without it the matrix
  // stays as it was and no error is raised.
  if (!on) {
    entity->ghost = 0, entity->ghostMode = 0;
  } else if (AlphaBlendingAvailable() != 0) {
    entity->ghost = 1, entity->ghostMode = 0;
  }
  return in.Next();
}

// Texture address modes 1 wrap, 2 mirror, 3 clamp, each when the device has it.
bool DeviceAddresses(int32_t mode) {
  switch (mode) {
    case 1:
      return DeviceCaps.textureWrapSupported == 1;
    case 2:
      return DeviceCaps.textureMirrorSupported == 1;
    case 3:
      return DeviceCaps.textureClampSupported == 1;
    default:
      return false;
  }
}

Pc CmdSetMatrixTexture(Pc at) {
  Operands in(at);
  const int32_t number = in.Int(), mode = in.Int(), mipmap = in.Int();
  RefreshAfterCommand();
  const int32_t index = ExistingMatrix(number);
  DisplayEntity* entity = index != 0 ? MatrixEntity(index) : nullptr;
  if (entity == nullptr) return in.Next();
  // Operand modes 0-2 are stored as 1-3. A mode outside that range, or one the device lacks, keeps
  // the current mode: 2 asks for clamp and is stored as 3 only when textureClampSupported is 1.
  if (mode >= 0 && mode <= 2 && DeviceAddresses(mode + 1)) entity->textureAddressMode = mode + 1;
  // Mipmaps are made only for a matrix that is not transparent.
  if (mipmap == 1 && entity->transparent == 0) MipmapMatrixTextures(index);
  return in.Next();
}

// SHIFT ids ending in L take only the matrix; those ending in LL also take the update flag.
constexpr CommandRegistration kMatrixCommands[] = {
    {kCmdMakeMatrix, CmdMakeMatrix},
    {kCmdDeleteMatrix, CmdDeleteMatrix},
    {kCmdSetMatrixWireframeOn, SetMatrixWireframe<1>},
    {kCmdSetMatrixWireframeOff, SetMatrixWireframe<0>},
    {kCmdFillMatrix, CmdFillMatrix},
    {kCmdRandomizeMatrix, CmdRandomizeMatrix},
    {kCmdSetMatrixHeight, CmdSetMatrixHeight},
    {kCmdPositionMatrix, CmdPositionMatrix},
    {kCmdShiftMatrixUpL, ShiftAndUpdate<ShiftMatrixGridUp>},
    {kCmdShiftMatrixDownL, ShiftAndUpdate<ShiftMatrixGridDown>},
    {kCmdShiftMatrixLeftL, ShiftAndUpdate<ShiftMatrixGridLeft>},
    {kCmdShiftMatrixRightL, ShiftAndUpdate<ShiftMatrixGridRight>},
    {kCmdShiftMatrixUpLL, ShiftWithFlag<ShiftMatrixGridUp>},
    {kCmdShiftMatrixDownLL, ShiftWithFlag<ShiftMatrixGridDown>},
    {kCmdShiftMatrixLeftLL, ShiftWithFlag<ShiftMatrixGridLeft>},
    {kCmdShiftMatrixRightLL, ShiftWithFlag<ShiftMatrixGridRight>},
    {kCmdUpdateMatrix, CmdUpdateMatrix},
    {kCmdPrepareMatrixTexture, CmdPrepareMatrixTexture},
    {kCmdSetMatrixTileLLLL, CmdSetMatrixTile},
    {kCmdSetMatrixTileLLLLFF, CmdSetMatrixTileInset},
    {kCmdSetMatrixNormal, CmdSetMatrixNormal},
    {kCmdSetMatrix, CmdSetMatrix},
    {kCmdGhostMatrixOn, GhostMatrix<true>},
    {kCmdGhostMatrixOff, GhostMatrix<false>},
    {kCmdSetMatrixTexture, CmdSetMatrixTexture},
};

}  // namespace

// constinit builds the family from the table during static initialisation.
constinit const CommandFamily kMatrixCommandFamily{kMatrixCommands};

}  // namespace qm
