// Drawing the static world: every frame the groups are culled by their spheres against the view,
// the large occluders' inner boxes project to screen rectangles that hide the groups behind them,
// and the visible groups are drawn texture by texture in batches through the shared buffer.
#pragma once
#include <cstdint>

#include "engine3d/maths/matrix_helpers.h"
#include "engine3d/static_world.h"

namespace qm {
namespace platform {
class Device3D;
}

// A batch holds at most this many vertices; a larger group is drawn in a batch of its own.
inline constexpr uint32_t kStaticBatchVertexLimit = 299;
// Groups nearer than this are never culled at the sides of the view.
inline constexpr float kStaticSideCullDepth = 20.0f;

// The visibility of every group for this view (`farPlane` the camera's far plane); occlusion only
// when `occlusion` is set. An attached group takes the visibility of its enclosing group; one
// without is tested by its own sphere. Returns the number of visible groups.
int32_t PrepareStaticRender(StaticWorld& world, const maths::Matrix4& view, const maths::Matrix4& projection,
                            float farPlane, bool occlusion);
// The same with the camera and the occlusion switch.
int32_t PrepareStaticRender();

// The visible groups drawn on `device` (inside a scene, the render states already applied); the
// frame's drawn indices go to `polygonsDrawn`. Nothing without texture groups.
void RenderStaticWorld(StaticWorld& world, platform::Device3D& device, const maths::Matrix4& view,
                       const maths::Matrix4& projection, float farPlane, bool occlusion,
                       int32_t& polygonsDrawn);
// The world drawn on the display's device with the camera. true.
bool RenderStaticWorld();

}  // namespace qm
