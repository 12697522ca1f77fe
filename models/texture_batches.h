// The texture batches of a frame: one node per texture with the depth key of the objects that use
// it. The scene renderer empties the list, lets every model enter its meshes' textures, sorts it by
// depth and draws each texture's meshes together.
#pragma once
#include <cstdint>

namespace qm {

struct TextureBatchNode {
  int32_t textureIndex = 0;
  double depth = 0;
  TextureBatchNode* next = nullptr;
};

class TextureBatchList {
 public:
  TextureBatchList() = default;
  ~TextureBatchList() { Free(); }
  TextureBatchList(const TextureBatchList&) = delete;
  TextureBatchList& operator=(const TextureBatchList&) = delete;

  TextureBatchNode* Head() const { return head_; }
  // A mesh of `textureIndex` at `depth`: a node of that texture takes the mean of its depth and
  // this one (so later entries weigh more); otherwise a node is appended at the tail.
  void Enter(int32_t textureIndex, double depth);
  // Deletes every node.
  void Free();

 private:
  TextureBatchNode* head_ = nullptr;
};

}  // namespace qm
