// The texture batch list.
#include "models/texture_batches.h"

namespace qm {

// A linear search keeps one node per texture. New textures are appended, so the list holds them in
// the order they were first entered. For example, depths 4 then 8 give 6.
void TextureBatchList::Enter(int32_t textureIndex, double depth) {
  TextureBatchNode* last = nullptr;
  for (TextureBatchNode* node = head_; node != nullptr; node = node->next) {
    if (node->textureIndex == textureIndex) {
      node->depth = (node->depth + depth) / 2.0;
      return;
    }
    last = node;
  }
  auto* added = new TextureBatchNode{textureIndex, depth, nullptr};
  if (last == nullptr) {
    head_ = added;
  } else {
    last->next = added;
  }
}

void TextureBatchList::Free() {
  // head_ ends as null, so the list can be filled again.
  while (head_ != nullptr) {
    TextureBatchNode* next = head_->next;
    delete head_;
    head_ = next;
  }
}

}  // namespace qm
