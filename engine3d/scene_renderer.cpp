// The scene renderer's frame steps.
#include "engine3d/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "display/device_3d.h"
#include "display/display_entity.h"
#include "display/display_state.h"
#include "display/draw_request_queue.h"
#include "display/engine_tables.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/engine3d_state.h"
#include "engine3d/engine3d_tables.h"
#include "engine3d/lights.h"
#include "engine3d/limb_world.h"
#include "engine3d/scene_settings.h"
#include "engine3d/static_render.h"
#include "engine3d/static_world.h"
#include "engine3d/texture_surfaces.h"
#include "models/object_model.h"
#include "platform/display/raster_state.h"
#include "runtime/run_loop.h"
#include "runtime/settings.h"

namespace qm {

// The renderer's state shared by the frame steps: the scene-begun flags, the render-state cache,
// the current material pass and the ambient settings.
RendererState Renderer;

namespace {

using platform::Device3D;
using platform::DisplayResult;

// The largest key a Z-depth-disabled object can have when the nearest is looked for.
constexpr double kFarthestKey = 19999999.9;
// Objects nearer than this are never culled at the sides of the view.
constexpr float kSideCullDepth = 100.0f;
// The projection the backdrop and locked objects are drawn with.
constexpr float kFixedNear = 1.0f, kFixedFar = 3000.0f, kFixedFieldOfView = 3.14159265f / 2.905f;

// A grey material: one level for every colour channel, with alpha 0.
platform::Material Material(float diffuse, float ambient) {
  platform::Material m;
  m.diffuse = {diffuse, diffuse, diffuse, 0};
  m.ambient = {ambient, ambient, ambient, 0};
  return m;
}

// The three pass materials: 1 the scene's (from the ambient level), 2 unlit, 3 without ambient.
void ApplyMaterialForPass(Device3D& device, int32_t pass) {
  // Pass 1 splits the light between diffuse and ambient; an ambient level of 0.25 gives diffuse
  // 0.75 and ambient 0.25.
  const float a = static_cast<float>(Renderer.ambientLevel);
  if (pass == 2) {
    device.SetMaterial(Material(0, 1));
  } else if (pass == 3) {
    device.SetMaterial(Material(1, 0));
  } else {
    device.SetMaterial(Material(1 - a, a));
  }
  // The pass is remembered, so ApplyEntityRenderStates only resends the material when the pass
  // changes.
  Renderer.materialPass = pass;
}

// A state sent only when the cache holds another value.
void SendCached(Device3D& device, int32_t& cached, uint32_t state, int32_t value) {
  // The cache must mirror the device; a value that matches the cache is never sent, so a stale
  // cache leaves the device in the wrong state.
  if (cached == value) return;
  device.SetRenderState(state, static_cast<uint32_t>(value));
  cached = value;
}

bool Is3DObject(const DisplayEntity& entity) {
  return entity.visible == 1 && entity.is3D == 1 && ObjectTable.Exists() &&
         ObjectTable.IsTaken(entity.objectIndex);
}

bool ColourKeyBlendSupported(const Device3D& device) {
  return (device.GetCaps().rasterCaps & platform::kRasterCapsColorKeyBlend) != 0;
}

void SendBlendMode(Device3D& device, int32_t mode, int32_t ghostSelect) {
  using namespace platform;
  RenderStateCache& cache = Renderer.cache;
  // The mode is a sum: 1 for ghost blending and 2 for colour-key transparency, so a ghost that is
  // also transparent gives 3, with both blending and the colour key on.
  if (cache.blendMode == mode && cache.ghostSelect == ghostSelect) return;
  const bool blended = mode == 1 || mode == 3;
  device.SetRenderState(kRenderAlphaBlendEnable, blended ? 1 : 0);
  device.SetRenderState(kRenderColorKeyEnable, mode >= 2 ? 1 : 0);
  if (blended) {
    // A ghostMode of 1 picks the device's second pair of blend factors.
    const bool second = ghostSelect == 1;
    device.SetRenderState(kRenderSrcBlend,
                          second ? qm::DeviceCaps.altGhostBlendSource : qm::DeviceCaps.ghostBlendSource);
    device.SetRenderState(kRenderDestBlend, second ? qm::DeviceCaps.altGhostBlendDestination
                                                   : qm::DeviceCaps.ghostBlendDestination);
  } else {
    // With blending off, the factors still go back to source alpha and inverse source alpha.
    device.SetRenderState(kRenderSrcBlend, kBlendValueSrcAlpha);
    device.SetRenderState(kRenderDestBlend, kBlendValueInvSrcAlpha);
  }
  cache.blendMode = mode;
  cache.ghostSelect = ghostSelect;
}

void ApplyEntityRenderStates(Device3D& device, const DisplayEntity& entity, bool fixedView) {
  using namespace platform;
  RenderStateCache& cache = Renderer.cache;
  // The backdrop and locked objects are drawn over what is there, without Z.
  SendCached(device, cache.depthTest, kRenderZEnable, !fixedView && entity.zEnable == 1 ? 1 : 0);
  SendCached(device, cache.depthWrite, kRenderZWriteEnable,
             !fixedView && entity.zWrite == 1 && entity.ghost != 1 ? 1 : 0);
  int32_t blend = 0;
  // Ghost blending only takes effect when the device reports a ghost blend mode above 0.
  if (qm::DeviceCaps.ghostBlendMode > 0 && entity.ghost == 1) blend += 1;
  if (ColourKeyBlendSupported(device) && entity.transparent == 1) blend += 2;
  SendBlendMode(device, blend, entity.ghostMode == 1 ? 1 : 0);
  SendCached(device, cache.fill, kRenderFillMode,
             entity.wireframe == 1 ? kFillModeWireframe : kFillModeSolid);
  SendCached(device, cache.cull, kRenderCullMode,
             entity.cull == 1 ? kCullModeCounterClockwise : kCullModeNone);
  const int32_t filter = entity.textureFilter == 1 ? 1 : 0;
  if (cache.filter != filter) {
    SetTextureFilterMode(filter == 1 ? qm::DeviceCaps.textureFilterMode : 0);
    cache.filter = filter;
  }
  // Lighting 0 picks the unlit pass 2; otherwise ambient 1 picks pass 1 and any other value picks
  // pass 3.
  const int32_t pass = entity.lighting == 0 ? 2 : (entity.ambient == 1 ? 1 : 3);
  if (pass != Renderer.materialPass) ApplyMaterialForPass(device, pass);
  // While fog is on, each object says whether it is fogged; while it is off the state stays.
  if (Scene.fogEnabled == 1) SendCached(device, cache.fogEnable, kRenderFogEnable, entity.fog == 1 ? 1 : 0);
  SendCached(device, cache.normalise, kRenderNormalizeNormals, Engine3DMarks.normalizationOn == 1 ? 1 : 0);
  // The address mode is compared and sent as the entity's own value, not as a 0/1 flag.
  if (cache.address != entity.textureAddressMode) {
    device.SetTextureStageState(0, kStageAddressBoth, static_cast<uint32_t>(entity.textureAddressMode));
    cache.address = entity.textureAddressMode;
  }
}

// The static world is drawn with depth, no blending, culling, filtering, the scene material, fog
// while fog is on, and its own fill and address modes.
void ApplyStaticRenderStates(Device3D& device) {
  using namespace platform;
  RenderStateCache& cache = Renderer.cache;
  SendCached(device, cache.depthTest, kRenderZEnable, 1);
  SendCached(device, cache.depthWrite, kRenderZWriteEnable, 1);
  // Blending is switched off whenever the cache shows any blend mode or ghost selection, and both
  // cache fields go back to 0.
  if (cache.blendMode != 0 || cache.ghostSelect != 0) {
    device.SetRenderState(kRenderAlphaBlendEnable, 0);
    device.SetRenderState(kRenderColorKeyEnable, 0);
    device.SetRenderState(kRenderSrcBlend, qm::DeviceCaps.ghostBlendSource);
    device.SetRenderState(kRenderDestBlend, qm::DeviceCaps.ghostBlendDestination);
    cache.blendMode = cache.ghostSelect = 0;
  }
  SendCached(device, cache.fill, kRenderFillMode,
             StaticSettings.wireframeOn == 1 ? kFillModeWireframe : kFillModeSolid);
  SendCached(device, cache.cull, kRenderCullMode, kCullModeCounterClockwise);
  if (cache.filter != 1) {
    SetTextureFilterMode(qm::DeviceCaps.textureFilterMode);
    cache.filter = 1;
  }
  if (Renderer.materialPass != 1) ApplyMaterialForPass(device, 1);
  // Fog and normalisation are only switched on here, never off; an earlier off state stays while
  // fog or normalisation is disabled.
  if (Scene.fogEnabled == 1) SendCached(device, cache.fogEnable, kRenderFogEnable, 1);
  if (Engine3DMarks.normalizationOn == 1) SendCached(device, cache.normalise, kRenderNormalizeNormals, 1);
  if (cache.address != StaticSettings.textureMode) {
    device.SetTextureStageState(0, kStageAddressBoth, static_cast<uint32_t>(StaticSettings.textureMode));
    cache.address = StaticSettings.textureMode;
  }
}

// Step 2: the view depth of the far side of each object's bounding sphere, and whether the sphere
// lies outside the view (glued objects never are).
void CullObjects() {
  DisplayEntityTable.ForEachUsed([](int32_t e) {
    DisplayEntity& entity = DisplayEntityTable[e];
    if (!Is3DObject(entity)) return;
    const ObjectRecord& object = ObjectTable[entity.objectIndex];
    // The largest scale axis sets the sphere; the floor of 0 means all-negative scales give a
    // radius of 0.
    const float scale = std::max({object.scale[0], object.scale[1], object.scale[2], 0.0f});
    // The radius is the object size enlarged by a quarter and scaled; a size of 10 at scale 2
    // gives 25.
    const float r = object.objectSize * 1.25f * scale;
    maths::Vector3 view, projected, edge;
    maths::TransformPointByMatrix(view, {entity.position[0], entity.position[1], entity.position[2]},
                                  Camera.viewMatrix);
    int out = 0;
    // The side tests run only at a view depth of 100 or more. The edge point (r, 0, z) gives the
    // sphere's projected radius in the same units as the projected centre.
    if (view.z >= kSideCullDepth &&
        maths::TransformPointByMatrix(projected, view, Camera.projectionMatrix) == maths::kHelperOk &&
        maths::TransformPointByMatrix(edge, {r, 0, view.z}, Camera.projectionMatrix) == maths::kHelperOk) {
      const float q = edge.x;
      // Each side of the view that the whole sphere lies beyond adds 1.
      out += projected.x + q < -1 ? 1 : 0;
      out += projected.x - q > 1 ? 1 : 0;
      out += projected.y + q < -1 ? 1 : 0;
      out += projected.y - q > 1 ? 1 : 0;
    }
    // The sphere lies wholly behind the camera or wholly beyond the camera's far range (range[1]).
    out += view.z + r < 0 ? 1 : 0;
    out += view.z - r > Camera.range[1] ? 1 : 0;
    // An entity is out of view only when at least one test failed and it is not glued.
    entity.inView = out > 0 && object.glueParent == 0 ? 0 : 1;
    // The key is the far side of the sphere; a view depth of 50 with r 25 gives 75.
    entity.depthKey = view.z + r;
  });
  DisplayEntityTable.ForEachUsed([](int32_t e) {
    // A second pass raises negative keys to 0, so every key starts at or above the farthest-first
    // search's starting best.
    if (DisplayEntityTable[e].depthKey < 0) DisplayEntityTable[e].depthKey = 0;
  });
}

// Per texture, the entities with meshes of it in the order of the used list: the opaque pass visits
// only those, where walking every entity for every texture would cost textures x entities.
struct TextureUsers {
  // Clear empties the lists but keeps the keys and their memory for the next frame.
  std::unordered_map<int32_t, std::vector<int32_t>> entities;
  std::vector<int32_t> scratch;
  void Clear() {
    for (auto& [texture, list] : entities) list.clear();
  }
  void Add(int32_t entity, const ObjectModel& model) {
    scratch.clear();
    model.AppendMeshTextures(scratch);
    // Sorting and deduplication put an entity with several meshes of one texture into that
    // texture's list only once.
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    for (const int32_t texture : scratch) entities[texture].push_back(entity);
  }
};
TextureUsers gTextureUsers;

// Steps 3-5: the frame's batches, one per texture, sorted by depth (equal keys keep their order).
void CollectBatches() {
  TextureBatchList& batches = Engine3DMarks.textureBatches;
  // The batch list is rebuilt every frame.
  batches.Free();
  gTextureUsers.Clear();
  DisplayEntityTable.ForEachUsed([&](int32_t e) {
    DisplayEntity& entity = DisplayEntityTable[e];
    // Every entity is reset first, so only entities collected this frame count as drawable.
    entity.drawnThisPass = 0;
    if (!Is3DObject(entity) || ObjectTable[entity.objectIndex].model == nullptr) return;
    entity.drawnThisPass = 1;
    const ObjectModel& model = *ObjectTable[entity.objectIndex].model;
    model.AddToTextureBatches(batches, entity.depthKey);
    gTextureUsers.Add(e, model);
  });
  // A bubble sort with one outer pass per node. It swaps only each node's depth and texture and
  // leaves the nodes in place. The strict comparison keeps equal depths in their order; depths 30,
  // 10, 20 end as 10, 20, 30.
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

// The object's meshes of `texture` (-1: every mesh with its own texture).
void DrawObjectWithTexture(Device3D& device, const DisplayEntity& entity, int32_t texture) {
  ObjectRecord& object = ObjectTable[entity.objectIndex];
  if (object.model == nullptr) return;
  if (object.glueParent != 0) {
    // A glued object is drawn under the limb it hangs on.
    const maths::Matrix4 saved = device.GetTransform(platform::kTransformWorld);
    device.SetTransform(platform::kTransformWorld, GlueChainPlacement(object));
    object.model->RenderModel(device, texture);
    device.SetTransform(platform::kTransformWorld, saved);
  } else {
    object.model->RenderModel(device, texture);
  }
  object.limbPositionsCurrent = 0;
}

void DrawEntity(Device3D& device, const DisplayEntity& entity, int32_t texture, bool fixedView) {
  // Without a model neither the states nor the draw are sent.
  if (ObjectTable[entity.objectIndex].model == nullptr) return;
  ApplyEntityRenderStates(device, entity, fixedView);
  DrawObjectWithTexture(device, entity, texture);
}

bool Collected(const DisplayEntity& entity) { return Is3DObject(entity) && entity.drawnThisPass == 1; }

bool Drawable(const DisplayEntity& entity) {
  // Locked objects are left out here; step 11 draws them separately.
  return Collected(entity) && entity.inView == 1 && entity.lockedToScreen != 1;
}

// Marks the entities `marked` picks; returns how many.
template <typename Mark>
int32_t MarkEntities(Mark&& marked) {
  int32_t count = 0;
  DisplayEntityTable.ForEachUsed([&](int32_t e) {
    DisplayEntity& entity = DisplayEntityTable[e];
    // Every used entity is written, which also clears marks left over from an earlier step.
    entity.drawThisFrame = marked(entity) ? 1 : 0;
    count += entity.drawThisFrame;
  });
  return count;
}

// Steps 9 and 10: the marked entities one by one, the farthest (or nearest) key first; a later
// entity with an equal key wins.
void DrawInDepthOrder(Device3D& device, int32_t count, bool farthestFirst) {
  // Each round scans every entity to find one, so the cost is count times entities.
  for (int32_t round = 0; round < count; ++round) {
    int32_t chosen = kNoRecord;
    double best = farthestFirst ? 0 : kFarthestKey;
    DisplayEntityTable.ForEachUsed([&](int32_t e) {
      const DisplayEntity& entity = DisplayEntityTable[e];
      if (entity.drawThisFrame != 1) return;
      // The first marked entity is always taken; after that, >= or <= lets a later equal key
      // replace it. With keys 40 and 40, the second is drawn first.
      if (chosen == kNoRecord || (farthestFirst ? entity.depthKey >= best : entity.depthKey <= best)) {
        chosen = e;
        best = entity.depthKey;
      }
    });
    if (chosen == kNoRecord) return;
    DisplayEntityTable[chosen].drawThisFrame = 0;
    // Texture -1 draws every mesh with its own texture, and the view is not fixed.
    DrawEntity(device, DisplayEntityTable[chosen], -1, false);
  }
}

// The view of the scene's start with the fixed projection, for the backdrop and locked objects;
// the camera's own view and projection come back when it goes.
class FixedView {
 public:
  explicit FixedView(Device3D& device)
      : device_(device), saved_(device.GetTransform(platform::kTransformView)) {
    // SetCameraProjection also overwrites the camera's projection matrix, so that matrix is saved
    // and put back.
    device_.SetTransform(platform::kTransformView, Camera.initialViewMatrix);
    const maths::Matrix4 projection = Camera.projectionMatrix;
    SetCameraProjection(kFixedNear, kFixedFar, kFixedFieldOfView);
    Camera.projectionMatrix = projection;  // the camera keeps its own for culling and queries
  }
  ~FixedView() {
    device_.SetTransform(platform::kTransformView, saved_);
    // The projection is rebuilt from the camera's near, far and field-of-view values in range.
    SetCameraProjection(Camera.range[0], Camera.range[1], Camera.range[2]);
  }
  // Not copyable: each instance restores the view and projection exactly once.
  FixedView(const FixedView&) = delete;
  FixedView& operator=(const FixedView&) = delete;

 private:
  Device3D& device_;
  platform::Matrix saved_;
};

// Step 11: the locked objects, the largest z first; one at z 0 or behind is never drawn. They are
// drawn in front of everything: after a Z clear (3DOVERLAY) or with a viewport whose depth range
// is nothing but the nearest depth.
void DrawLockedObjects(Device3D& device) {
  const int32_t count =
      MarkEntities([](const DisplayEntity& e) { return Collected(e) && e.lockedToScreen == 1; });
  if (count == 0) return;
  FixedView fixed(device);
  const platform::Viewport viewport = device.GetViewport();
  bool viewportChanged = false;
  // In overlay mode the depth buffer is cleared to 1.0; otherwise a viewport with minZ = maxZ = 0
  // maps every depth to the nearest one.
  if (Overlay3DMode() == 1) {
    device.Clear({}, platform::kClearZBuffer, 0, 1.0f, 0);
  } else {
    platform::Viewport front = viewport;
    front.minZ = front.maxZ = 0;
    // The viewport is only restored afterwards when setting it worked.
    viewportChanged = device.SetViewport(front) == DisplayResult::Ok;
  }
  for (int32_t round = 0; round < count; ++round) {
    int32_t chosen = kNoRecord;
    // Starting at 0 with a strict comparison means that z at or below 0 never wins. Such entities
    // stay marked, and their rounds pass without drawing.
    float best = 0;
    DisplayEntityTable.ForEachUsed([&](int32_t e) {
      const DisplayEntity& entity = DisplayEntityTable[e];
      // The comparison uses the entity's stored position z, not a view-space depth.
      if (entity.drawThisFrame == 1 && entity.position[2] > best) {
        chosen = e;
        best = entity.position[2];
      }
    });
    if (chosen == kNoRecord) continue;
    DisplayEntityTable[chosen].drawThisFrame = 0;
    DrawEntity(device, DisplayEntityTable[chosen], -1, true);
  }
  if (viewportChanged) device.SetViewport(viewport);
}

// BeginScene; a lost surface is restored and the scene tried once more.
bool BeginSceneWithRetry(Device3D& device) {
  DisplayResult result = device.BeginScene();
  if (result == DisplayResult::SurfaceLost) {
    const bool restored =
        TheDisplay.directDraw == nullptr || TheDisplay.directDraw->RestoreAllSurfaces() == DisplayResult::Ok;
    // The second attempt is only made when the surfaces were restored and no scene is open.
    if (restored && Renderer.sceneBegun == 0) result = device.BeginScene();
  }
  if (result != DisplayResult::Ok) return false;
  Renderer.sceneBegun = 1;
  return true;
}

bool OpenScene(Device3D& device) {
  // A scene that RenderBackdrop already opened is reused instead of being begun twice.
  if (Renderer.backdropOpenedScene == 1 || Renderer.sceneBegun == 1) return true;
  return BeginSceneWithRetry(device);
}

void DrawBackdrop(Device3D& device) {
  const ObjectRecord* object = ObjectTable.Taken(Backdrop.object);
  if (object == nullptr || !DisplayEntityTable.IsTaken(Backdrop.entity)) return;
  FixedView fixed(device);
  SetCurrentTexture(Backdrop.texture);
  ApplyEntityRenderStates(device, DisplayEntityTable[Backdrop.entity], true);
  // The backdrop is drawn unlit, and the scene material is restored for what follows.
  ApplyMaterialForPass(device, 2);
  DrawObjectWithTexture(device, DisplayEntityTable[Backdrop.entity], Backdrop.texture);
  ApplyMaterialForPass(device, 1);
}

}  // namespace

void ResetRendererForRun() {
  Renderer.sceneBegun = 0;
  Renderer.backdropOpenedScene = 0;
  ResetBackdropState();
}

void ApplySceneLighting() {
  Device3D* device = TheDisplay.device;
  if (device == nullptr) return;
  device->SetRenderState(platform::kRenderAmbient, Renderer.ambientColour);
  ApplyMaterialForPass(*device, 1);
}

void ResetRenderStateCache() {
  RenderStateCache& cache = Renderer.cache;
  // These defaults stand for the device's state; fogEnable -1 matches neither 0 nor 1, so the
  // first fog value is always sent.
  cache.depthTest = cache.depthWrite = 1;
  cache.blendMode = 0;
  cache.ghostSelect = 0;
  cache.fill = platform::kFillModeSolid;
  cache.cull = platform::kCullModeCounterClockwise;
  cache.filter = 1;
  cache.fogEnable = -1;
  cache.normalise = 1;
  cache.address = 1;
}

void ApplyDeviceSceneDefaults() {
  Device3D* device = TheDisplay.device;
  Renderer.sceneBegun = 0;
  Renderer.mipFilterMode = 2;
  ResetRenderStateCache();
  if (device == nullptr) return;
  device->SetRenderState(platform::kRenderAlphaBlendEnable, 0);
  device->SetRenderState(platform::kRenderColorKeyEnable, 0);
  ApplySceneLighting();
  // Lights are only reapplied when the light table exists.
  if (LightTable.Exists()) ReapplyAllLights();
}

void SetCurrentTexture(int32_t textureIndex) {
  if (TheDisplay.device != nullptr) TheDisplay.device->SetTexture(0, TextureSurfaceOf(textureIndex));
}

int32_t SetMipmapMode(int32_t mode) {
  // The result is always 1. An unchanged mode, or a device without mipmaps, changes nothing.
  if (mode == Renderer.mipFilterMode || qm::DeviceCaps.mipmapSupported == 0) return 1;
  Renderer.mipFilterMode = mode;
  // None, point and linear: the device's values 1, 2 and 3.
  if (mode >= 0 && mode <= 2 && TheDisplay.device != nullptr)
    TheDisplay.device->SetTextureStageState(0, kStageMipFilter, static_cast<uint32_t>(mode + 1));
  return 1;
}

void RenderBackdrop() {
  Device3D* device = TheDisplay.device;
  // The flag is cleared on every call and set only when this call opens the scene.
  Renderer.backdropOpenedScene = 0;
  if (device != nullptr && AppActiveFlag == 1 && Backdrop.object > 0 && Backdrop.shown == 1 &&
      Renderer.sceneBegun == 0 && device->BeginScene() == DisplayResult::Ok) {
    Renderer.sceneBegun = 1;
    Renderer.backdropOpenedScene = 1;
    DrawBackdrop(*device);
  }
  // A pending show takes effect after this call's check, so the backdrop is first drawn on the
  // next call.
  if (Backdrop.showPending == 1) {
    Backdrop.showPending = 0;
    Backdrop.shown = 1;
  }
}

void Render3DScene() {
  Device3D* device = TheDisplay.device;
  if (device == nullptr || AppActiveFlag != 1 || !DisplayEntityTable.Exists()) return;
  // The polygon count starts again each frame.
  Engine3DMarks.polygonsDrawn = 0;
  CullObjects();
  CollectBatches();
  // If no scene can be opened, culling and batching have already run but nothing is drawn.
  if (!OpenScene(*device)) return;
  Renderer.backdropOpenedScene = 0;
  ApplySceneLighting();
  ApplySceneFog(*device);
  maths::Matrix4 identity;
  maths::MakeIdentityMatrix(identity);
  // The static world is drawn with an identity world transform.
  device->SetTransform(platform::kTransformWorld, identity);
  if (!StaticWorldObject.textureGroups.empty()) {
    ApplyStaticRenderStates(*device);
    RenderStaticWorld();
  }
  for (const TextureBatchNode* batch = Engine3DMarks.textureBatches.Head(); batch != nullptr;
       batch = batch->next) {
    SetCurrentTexture(batch->textureIndex);
    // Each entity in the list draws only its meshes of this texture, so an entity with several
    // textures is drawn once per batch it belongs to.
    for (const int32_t e : gTextureUsers.entities[batch->textureIndex]) {
      const DisplayEntity& entity = DisplayEntityTable[e];
      if (Drawable(entity) && entity.ghost != 1 && entity.zDepthOff != 1) {
        DrawEntity(*device, entity, batch->textureIndex, false);
      }
    }
  }
  // Ghosts are drawn after the opaque pass, from farthest to nearest.
  DrawInDepthOrder(*device, MarkEntities([](const DisplayEntity& e) {
    return Drawable(e) && e.ghost == 1 && e.zDepthOff != 1;
  }),
                   true);
  const int32_t withoutDepth =
      MarkEntities([](const DisplayEntity& e) { return Drawable(e) && e.zDepthOff == 1; });
  // The depth clear puts entities without Z depth in front of everything drawn before them; they
  // are then drawn nearest first.
  if (withoutDepth > 0) device->Clear({}, platform::kClearZBuffer, 0, 1.0f, 0);
  DrawInDepthOrder(*device, withoutDepth, false);
  DrawLockedObjects(*device);
  // EndScene is only called for a scene that is open, and the flag is cleared so the next frame
  // begins a new one.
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
  // The projected coordinates, from -1 to 1, become pixels with y flipped; (0, 0) on a 640 by 480
  // display gives (320, 240).
  const float sx = (projected.x + 1) * 0.5f * width, sy = (1 - projected.y) * 0.5f * height;
  // Non-finite or huge values become 0 rather than being converted out of range.
  x = std::isfinite(sx) && std::fabs(sx) < 1e9f ? static_cast<int32_t>(sx) : 0;
  y = std::isfinite(sy) && std::fabs(sy) < 1e9f ? static_cast<int32_t>(sy) : 0;
  // x and y are written even when the result is false; true means the point is in front of the
  // camera and inside the view.
  return view.z > 0 && projected.x >= -1 && projected.x <= 1 && projected.y >= -1 && projected.y <= 1;
}

void ClearViewportColour(uint32_t colour) {
  Device3D* device = TheDisplay.device;
  if (device == nullptr) return;
  // The whole display, which the device cuts to the viewport: only the camera view is filled.
  const platform::Rect display{0, 0, TheDisplay.displayWidth, TheDisplay.displayHeight};
  // Only the low 24 bits of the colour are used, and alpha is forced to FF.
  device->Clear({display}, platform::kClearTarget, 0xFF000000u | (colour & 0xFFFFFF), 1.0f, 0);
}

// The clear is queued instead of being done at once.
void ClearCameraView(uint32_t colour) { QueueClearCameraView(static_cast<int32_t>(colour)); }

}  // namespace qm
