// The scene renderer's frame steps.
#include "engine3d/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/engine_tables.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/scene_settings.h"
#include "models/object_model.h"
#include "platform/display/raster_state.h"

namespace qm {

RendererState Renderer;

namespace {

using platform::Device3D;

// The largest key a Z-depth-disabled object can have when the nearest is looked for.
constexpr double kFarthestKey = 19999999.9;
// Objects nearer than this are never culled at the sides of the view.
constexpr float kSideCullDepth = 100.0f;

platform::Material Material(float diffuse, float ambient) {
  platform::Material m;
  m.diffuse = {diffuse, diffuse, diffuse, 0};
  m.ambient = {ambient, ambient, ambient, 0};
  return m;
}

void ApplyMaterialForPass(Device3D& device, int32_t pass) {
  const float a = static_cast<float>(Renderer.ambientLevel);
  if (pass == 2) {
    device.SetMaterial(Material(0, 1));
  } else if (pass == 3) {
    device.SetMaterial(Material(1, 0));
  } else {
    device.SetMaterial(Material(1 - a, a));
  }
  Renderer.materialPass = pass;
}

bool Is3DObject(const DisplayEntity& entity) {
  return entity.visible == 1 && entity.is3D == 1 && ObjectTable.Exists() &&
         ObjectTable.IsTaken(entity.objectIndex);
}

// Step 2: the view depth of the far side of each object's bounding sphere, and whether the sphere
// lies outside the view (glued objects never are).
void CullObjects() {
  DisplayEntityTable.ForEachUsed([](int32_t e) {
    DisplayEntity& entity = DisplayEntityTable[e];
    if (!Is3DObject(entity)) return;
    const ObjectRecord& object = ObjectTable[entity.objectIndex];
    const float scale = std::max({object.scale[0], object.scale[1], object.scale[2], 0.0f});
    const float r = object.objectSize * 1.25f * scale;
    maths::Vector3 view, projected, edge;
    maths::TransformPointByMatrix(view, {entity.position[0], entity.position[1], entity.position[2]},
                                  Camera.viewMatrix);
    int out = 0;
    if (view.z >= kSideCullDepth &&
        maths::TransformPointByMatrix(projected, view, Camera.projectionMatrix) == maths::kHelperOk &&
        maths::TransformPointByMatrix(edge, {r, 0, view.z}, Camera.projectionMatrix) == maths::kHelperOk) {
      const float q = edge.x;
      out += projected.x + q < -1 ? 1 : 0;
      out += projected.x - q > 1 ? 1 : 0;
      out += projected.y + q < -1 ? 1 : 0;
      out += projected.y - q > 1 ? 1 : 0;
    }
    out += view.z + r < 0 ? 1 : 0;
    out += view.z - r > Camera.range[1] ? 1 : 0;
    entity.inView = out > 0 && object.glueParent == 0 ? 0 : 1;
    entity.depthKey = view.z + r;
  });
  DisplayEntityTable.ForEachUsed([](int32_t e) {
    if (DisplayEntityTable[e].depthKey < 0) DisplayEntityTable[e].depthKey = 0;
  });
}

// Steps 3-5: the frame's batches, one per texture, sorted by depth (equal keys keep their order).
void CollectBatches() {
  TextureBatchList& batches = Engine3DMarks.textureBatches;
  batches.Free();
  DisplayEntityTable.ForEachUsed([&](int32_t e) {
    DisplayEntity& entity = DisplayEntityTable[e];
    entity.drawnThisPass = 0;
    if (!Is3DObject(entity) || ObjectTable[entity.objectIndex].model == nullptr) return;
    entity.drawnThisPass = 1;
    ObjectTable[entity.objectIndex].model->AddToTextureBatches(batches, entity.depthKey);
  });
  for (TextureBatchNode* pass = batches.Head(); pass != nullptr; pass = pass->next) {
    for (TextureBatchNode* node = batches.Head(); node != nullptr && node->next != nullptr;
         node = node->next) {
      if (node->depth > node->next->depth) {
        std::swap(node->depth, node->next->depth);
        std::swap(node->textureIndex, node->next->textureIndex);
      }
    }
  }
}

void ApplyEntityRenderStates(Device3D& device, const DisplayEntity& entity) {
  using namespace platform;
  const bool locked = entity.lockedToScreen == 1;
  device.SetRenderState(kRenderZEnable, !locked && entity.zEnable == 1 ? 1 : 0);
  device.SetRenderState(kRenderZWriteEnable, !locked && entity.zWrite == 1 && entity.ghost != 1 ? 1 : 0);
  device.SetRenderState(kRenderFillMode, entity.wireframe == 1 ? kFillModeWireframe : kFillModeSolid);
  device.SetRenderState(kRenderCullMode, entity.cull == 1 ? kCullModeCounterClockwise : kCullModeNone);
  device.SetRenderState(kRenderNormalizeNormals, Engine3DMarks.normalizationOn == 1 ? 1 : 0);
  const int32_t pass = entity.lighting == 0 ? 2 : (entity.ambient == 1 ? 1 : 3);
  if (pass != Renderer.materialPass) ApplyMaterialForPass(device, pass);
  // While fog is on, each object says whether it is fogged; while it is off the state stays.
  if (Scene.fogEnabled == 1) device.SetRenderState(kRenderFogEnable, entity.fog == 1 ? 1 : 0);
}

void DrawObjectWithTexture(Device3D& device, const DisplayEntity& entity, int32_t texture) {
  ObjectRecord& object = ObjectTable[entity.objectIndex];
  if (object.model == nullptr) return;
  ApplyEntityRenderStates(device, entity);
  object.model->RenderModel(device, texture);
  object.limbPositionsCurrent = 0;
}

bool Drawable(const DisplayEntity& entity) {
  return Is3DObject(entity) && entity.drawnThisPass == 1 && entity.inView == 1 && entity.lockedToScreen != 1;
}

// Steps 9 and 10: the marked entities one by one, the farthest (or nearest) key first; a later
// entity with an equal key wins.
template <typename Mark>
void DrawInDepthOrder(Device3D& device, Mark&& marked, bool farthestFirst) {
  int32_t count = 0;
  DisplayEntityTable.ForEachUsed([&](int32_t e) {
    DisplayEntity& entity = DisplayEntityTable[e];
    entity.drawThisFrame = marked(entity) ? 1 : 0;
    count += entity.drawThisFrame;
  });
  for (int32_t round = 0; round < count; ++round) {
    int32_t chosen = kNoRecord;
    double best = farthestFirst ? 0 : kFarthestKey;
    DisplayEntityTable.ForEachUsed([&](int32_t e) {
      const DisplayEntity& entity = DisplayEntityTable[e];
      if (entity.drawThisFrame != 1) return;
      if (chosen == kNoRecord || (farthestFirst ? entity.depthKey >= best : entity.depthKey <= best)) {
        chosen = e;
        best = entity.depthKey;
      }
    });
    if (chosen == kNoRecord) return;
    DisplayEntityTable[chosen].drawThisFrame = 0;
    DrawObjectWithTexture(device, DisplayEntityTable[chosen], -1);
  }
}

bool OpenScene(Device3D& device) {
  if (Renderer.backdropOpenedScene == 1 || Renderer.sceneBegun == 1) return true;
  if (device.BeginScene() != platform::DisplayResult::Ok) return false;
  Renderer.sceneBegun = 1;
  return true;
}

}  // namespace

void ResetRendererForRun() {
  Renderer.sceneBegun = 0;
  Renderer.backdropOpenedScene = 0;
  Renderer.backdropExists = Renderer.backdropShown = Renderer.backdropShowPending = 0;
  Renderer.backdropColour = 128;
}

void ApplySceneLighting() {
  Device3D* device = TheDisplay.device;
  if (device == nullptr) return;
  device->SetRenderState(platform::kRenderAmbient, Renderer.ambientColour);
  ApplyMaterialForPass(*device, 1);
}

void SwitchBackdropOn() {
  Engine3DMarks.autoBackdropPending = 0;
  if (Renderer.backdropExists == 0) Renderer.backdropColour = 128;
  Renderer.backdropExists = 1;
  Renderer.backdropShowPending = 1;
}

void RenderBackdrop() {
  Device3D* device = TheDisplay.device;
  Renderer.backdropOpenedScene = 0;
  if (device != nullptr && Renderer.backdropExists == 1 && Renderer.backdropShown == 1) {
    const uint32_t colour = 0xFF000000u | (Renderer.backdropColour & 0xFFFFFF);
    device->Clear({}, platform::kClearTarget, colour, 1.0f, 0);
  }
  if (Renderer.backdropShowPending == 1) {
    Renderer.backdropShowPending = 0;
    Renderer.backdropShown = 1;
  }
}

void Render3DScene() {
  Device3D* device = TheDisplay.device;
  if (device == nullptr || !DisplayEntityTable.Exists()) return;
  Engine3DMarks.polygonsDrawn = 0;
  CullObjects();
  CollectBatches();
  if (!OpenScene(*device)) return;
  ApplySceneLighting();
  ApplySceneFog(*device);
  maths::Matrix4 identity;
  maths::MakeIdentityMatrix(identity);
  device->SetTransform(platform::kTransformWorld, identity);
  for (const TextureBatchNode* batch = Engine3DMarks.textureBatches.Head(); batch != nullptr;
       batch = batch->next) {
    DisplayEntityTable.ForEachUsed([&](int32_t e) {
      const DisplayEntity& entity = DisplayEntityTable[e];
      if (Drawable(entity) && entity.ghost != 1 && entity.zDepthOff != 1) {
        DrawObjectWithTexture(*device, entity, batch->textureIndex);
      }
    });
  }
  DrawInDepthOrder(
      *device, [](const DisplayEntity& e) { return Drawable(e) && e.ghost == 1 && e.zDepthOff != 1; }, true);
  bool anyWithoutDepth = false;
  DisplayEntityTable.ForEachUsed([&](int32_t e) {
    anyWithoutDepth =
        anyWithoutDepth || (Drawable(DisplayEntityTable[e]) && DisplayEntityTable[e].zDepthOff == 1);
  });
  if (anyWithoutDepth) device->Clear({}, platform::kClearZBuffer, 0, 1.0f, 0);
  DrawInDepthOrder(
      *device, [](const DisplayEntity& e) { return Drawable(e) && e.zDepthOff == 1; }, false);
  if (Renderer.sceneBegun == 1) {
    device->EndScene();
    Renderer.sceneBegun = 0;
  }
}

bool ObjectScreenPosition(int32_t entityIndex, int32_t& x, int32_t& y) {
  if (!DisplayEntityTable.IsTaken(entityIndex)) return false;
  const DisplayEntity& entity = DisplayEntityTable[entityIndex];
  maths::Vector3 view, projected;
  maths::TransformPointByMatrix(view, {entity.position[0], entity.position[1], entity.position[2]},
                                Camera.viewMatrix);
  if (maths::TransformPointByMatrix(projected, view, Camera.projectionMatrix) != maths::kHelperOk)
    return false;
  const float width = static_cast<float>(TheDisplay.displayWidth),
              height = static_cast<float>(TheDisplay.displayHeight);
  const float sx = (projected.x + 1) * 0.5f * width, sy = (1 - projected.y) * 0.5f * height;
  x = std::isfinite(sx) && std::fabs(sx) < 1e9f ? static_cast<int32_t>(sx) : 0;
  y = std::isfinite(sy) && std::fabs(sy) < 1e9f ? static_cast<int32_t>(sy) : 0;
  return view.z > 0 && projected.x >= -1 && projected.x <= 1 && projected.y >= -1 && projected.y <= 1;
}

}  // namespace qm
