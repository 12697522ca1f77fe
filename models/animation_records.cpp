// Appending and freeing animation records, in loops: chains of any length are freed without
// nesting calls.
#include "models/animation_records.h"

namespace qm {

void AddAnimationToSet(AnimationSetRecord& set, AnimationRecord* animation) {
  if (set.firstAnimation == nullptr) {
    set.firstAnimation = animation;
    return;
  }
  AnimationRecord* last = set.firstAnimation;
  while (last->next != nullptr) last = last->next;
  last->next = animation;
}

void FreeAnimation(AnimationRecord* animation) {
  while (animation != nullptr) {
    AnimationRecord* next = animation->next;
    delete animation;
    animation = next;
  }
}

void FreeAnimationSets(AnimationSetRecord& set) {
  FreeAnimation(set.firstAnimation);
  set.firstAnimation = nullptr;
  AnimationSetRecord* later = set.next;
  set.next = nullptr;
  while (later != nullptr) {
    AnimationSetRecord* next = later->next;
    FreeAnimation(later->firstAnimation);
    delete later;
    later = next;
  }
}

}  // namespace qm
