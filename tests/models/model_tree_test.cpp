// The scene-node tree: links, the two early-stop rules of the searches, limb lists, linking,
// destruction, and walks over very long sibling chains.
#include <gtest/gtest.h>

#include <string>

#include "model_fixture.h"
#include "runtime/checklist.h"

namespace qm {
namespace {

// Allocates a frame on the heap. Ownership passes to the parent through AddChild, and to the model
// through TakeRoot, whose Clear frees it.
FrameNode* Frame(const char* name, int32_t limb) {
  auto* frame = new FrameNode(name);
  frame->limb = limb;
  return frame;
}

// The texture index lets the test see, through host_.released, which mesh nodes were released on
// clear.
MeshNode* Mesh(int32_t limb, int32_t texture) {
  auto* mesh = new MeshNode("mesh");
  mesh->limb = limb;
  mesh->textureIndex = texture;
  return mesh;
}

class ModelTreeTest : public ModelTest {};

// These nodes live on the stack and are all unlinked before the test ends. Only the first child
// stores parent; later siblings reach it through ChainParent.
TEST_F(ModelTreeTest, ChildrenChainBehindTheFirstChildWhichAloneKnowsTheParent) {
  FrameNode root("root");
  FrameNode a("a"), b("b"), c("c");
  root.AddChild(&a);
  root.AddChild(&b);
  root.AddChild(&c);
  EXPECT_EQ(root.firstChild, &a);
  EXPECT_EQ(a.nextSibling, &b);
  EXPECT_EQ(c.previousSibling, &b);
  EXPECT_EQ(a.parent, &root);
  EXPECT_EQ(b.parent, nullptr);
  EXPECT_EQ(c.ChainParent(), &root);

  // Unlinking the first child hands the parent link to the next one.
  a.Unlink();
  // Unlinking the first child moves root.firstChild and the parent pointer on to b. It also clears
  // both of a's links.
  EXPECT_EQ(root.firstChild, &b);
  EXPECT_EQ(b.parent, &root);
  EXPECT_EQ(b.previousSibling, nullptr);
  EXPECT_EQ(a.nextSibling, nullptr);
  EXPECT_EQ(a.parent, nullptr);
  // Unlinking the last child clears b.nextSibling. Unlinking the only remaining child then empties
  // the root.
  c.Unlink();
  EXPECT_EQ(b.nextSibling, nullptr);
  b.Unlink();
  EXPECT_EQ(root.firstChild, nullptr);
}

// root
//   F1 "twin" (1)
//     F2 "twin" (2)
//   F3 "other" (3)
//   F4 "twin" (4)
TEST_F(ModelTreeTest, NameSearchesStopInTheirTwoWays) {
  ObjectModel model;
  FrameNode* root = Frame("root", 0);
  FrameNode* f1 = Frame("twin", 1);
  root->AddChild(f1);
  f1->AddChild(Frame("twin", 2));
  root->AddChild(Frame("other", 3));
  FrameNode* f4 = Frame("twin", 4);
  root->AddChild(f4);
  ASSERT_EQ(model.TakeRoot(root), kModelOk);

  // A match stops below itself and after itself in its chain; the callers above go on.
  int32_t limb = -1;
  // F1 matches, so the walk skips F2 beneath it and F4 after it in the root's chain. The limb
  // stays 1 even though later nodes share the name.
  model.FindLimbByName("twin", limb);
  EXPECT_EQ(limb, 1) << "F2 lies below the match; F4 after it in the same chain";
  model.FindLimbByName("other", limb);
  EXPECT_EQ(limb, 3);
  model.FindLimbByName("TWIN", limb);
  EXPECT_EQ(limb, 3) << "names match case-sensitively; no match leaves the result";
  // The first in pre-order wins.
  EXPECT_EQ(model.FindFrameMatrix("twin"), &f1->local);
  EXPECT_EQ(model.FindFrameMatrix("none"), nullptr);

  std::string name;
  EXPECT_EQ(model.GetLimbName(4, name), kModelOk);
  EXPECT_EQ(name, "twin");
  // A limb number with no frame still returns kModelOk, with the name left empty.
  EXPECT_EQ(model.GetLimbName(9, name), kModelOk);
  EXPECT_EQ(name, "");
  ObjectModel empty;
  name = "left over";
  EXPECT_EQ(empty.GetLimbName(0, name), kModelFailed);
  EXPECT_EQ(name, "") << "the output is emptied first";
}

TEST_F(ModelTreeTest, ClearingReleasesEveryMeshNodeOnce) {
  ObjectModel model;
  // Builds 7 meshes with textures 1 to 7: one under the root, and two under each of three frames.
  // The leaf frames hold no mesh, so every mesh should cause exactly one release.
  FrameNode* root = Frame("root", 0);
  int32_t texture = 1;
  root->AddChild(Mesh(0, texture++));
  for (int32_t limb = 1; limb <= 3; ++limb) {
    FrameNode* frame = Frame("f", limb);
    frame->AddChild(Mesh(limb, texture++));
    frame->AddChild(Mesh(limb, texture++));
    frame->AddChild(Frame("leaf", limb + 10));
    root->AddChild(frame);
  }
  ASSERT_EQ(model.TakeRoot(root), kModelOk);
  model.Clear();
  EXPECT_TRUE(model.Empty());
  ASSERT_EQ(host_.released.size(), 7u);
  for (const auto& [index, count] : host_.released) EXPECT_EQ(count, 1) << "texture " << index;
  model.Clear();
  EXPECT_EQ(host_.released.size(), 7u) << "a second clear frees nothing";
}

// Every operation here walks the same 100,000-node sibling chain. Passing shows the walks over a
// chain run without one nested call per sibling.
TEST_F(ModelTreeTest, AHundredThousandSiblingsAreWalkedListedAndFreedWithoutDeepCalls) {
  ObjectModel model;
  FrameNode* root = Frame("root", 0);
  constexpr int32_t kFrames = 100000;
  ModelNode* last = nullptr;
  for (int32_t limb = 1; limb <= kFrames; ++limb) {
    FrameNode* frame = Frame("f", limb);
    frame->AddChild(Mesh(limb, 0));
    if (last == nullptr) {
      root->AddChild(frame);
    } else {
      last->nextSibling = frame, frame->previousSibling = last;  // AddChild walks the chain each time
    }
    last = frame;
  }
  ASSERT_EQ(model.TakeRoot(root), kModelOk);
  std::string name;
  model.GetLimbName(kFrames, name);
  EXPECT_EQ(name, "f");
  Matrix4 moved;
  maths::MakeIdentityMatrix(moved);
  maths::At(moved, 4, 1) = 5;
  // The last limb gets an x move of 5, and its world matrix must carry that x after the update.
  model.SetLimbMatrix(kFrames, moved);
  model.UpdateWorldMatrices(*device_);
  Matrix4 world{};
  model.GetLimbWorldMatrix(kFrames, world);
  EXPECT_EQ(maths::At(world, 4, 1), 5);

  // The checklist takes its 512 entries and the listing stops there.
  ChecklistBegin(true, true);
  // Only frames with limbs from 1 upward are listed, in order. Entry 511 is therefore limb 512,
  // and the list stops once the checklist's fixed entries are full.
  model.ListLimbs();
  EXPECT_EQ(Checklist.count, kChecklistEntries);
  EXPECT_EQ(Checklist.entries[511].a, 512);
  model.Clear();
}

// root
//   F1 (1)
//     F2 (2)
//       mesh (2)
//   F3 (3)
TEST_F(ModelTreeTest, LimbsAreListedInPreOrderWithTheirNames) {
  ObjectModel model;
  FrameNode* root = Frame("root", 0);
  FrameNode* f1 = Frame("arm", 1);
  FrameNode* f2 = Frame("hand", 2);
  f2->AddChild(Mesh(2, 0));
  f1->AddChild(f2);
  root->AddChild(f1);
  root->AddChild(Frame("head", 3));
  ASSERT_EQ(model.TakeRoot(root), kModelOk);
  ChecklistBegin(true, true);
  model.ListLimbs();
  // The root and the mesh node add no entries: three frames give exactly three.
  ASSERT_EQ(Checklist.count, 3);
  const std::pair<int32_t, const char*> expected[] = {{1, "arm"}, {2, "hand"}, {3, "head"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Checklist.entries[static_cast<std::size_t>(i)].a, expected[i].first);
    EXPECT_EQ(Checklist.entries[static_cast<std::size_t>(i)].text, expected[i].second);
  }
}

// The first argument is the limb that moves and the second its new parent. It moves as the new
// parent's last child, together with its mesh. A failed link leaves the tree as it was.
TEST_F(ModelTreeTest, LinkLimbMovesAFrameUnderAnotherButNeverUnderItsOwnSubtree) {
  ObjectModel model;
  // An empty model answers kModelOk without doing anything.
  EXPECT_EQ(model.LinkLimb(2, 1), kModelOk) << "an empty model reports nothing";
  FrameNode* root = Frame("root", 0);
  FrameNode* f1 = Frame("one", 1);
  FrameNode* f2 = Frame("two", 2);
  f2->AddChild(Mesh(2, 0));
  root->AddChild(f1);
  root->AddChild(f2);
  ASSERT_EQ(model.TakeRoot(root), kModelOk);

  EXPECT_EQ(model.LinkLimb(2, 1), kModelOk);
  EXPECT_EQ(f1->firstChild, f2) << "limb 2 is the last child of limb 1, with its mesh";
  EXPECT_EQ(f2->firstChild->limb, 2);
  EXPECT_EQ(root->firstChild, f1);
  EXPECT_EQ(f1->nextSibling, nullptr);

  EXPECT_EQ(model.LinkLimb(1, 2), kModelFailed) << "limb 1 is now an ancestor of limb 2";
  EXPECT_EQ(f1->firstChild, f2);
  EXPECT_EQ(model.LinkLimb(2, 0), kModelFailed) << "the root is never a new parent";
  EXPECT_EQ(model.LinkLimb(2, 2), kModelFailed) << "not under itself";
  EXPECT_EQ(model.LinkLimb(7, 1), kModelFailed) << "no such limb";
  EXPECT_EQ(f1->firstChild, f2);
}

TEST_F(ModelTreeTest, AnimationSetsAppendAtTheEndAndFreeWhole) {
  AnimationSetRecord set;
  auto* first = new AnimationRecord;
  AddAnimationToSet(set, first);
  EXPECT_EQ(set.firstAnimation, first);
  auto* second = new AnimationRecord;
  auto* third = new AnimationRecord;
  // A position key gives one record owned storage of its own, and FreeAnimationSets must free that
  // too.
  third->positionKeys.push_back({});
  AddAnimationToSet(set, second);
  AddAnimationToSet(set, third);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, third);
  set.next = new AnimationSetRecord;
  AddAnimationToSet(*set.next, new AnimationRecord);
  // Frees every animation record and every set chained behind this one, all allocated with new.
  // The set on the stack is only reset.
  FreeAnimationSets(set);  // the sanitizer build finds what is left or freed twice
  EXPECT_EQ(set.firstAnimation, nullptr);
  EXPECT_EQ(set.next, nullptr);
}

}  // namespace
}  // namespace qm
