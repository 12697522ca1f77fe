// libFuzzer target for the .x reader in all its forms (text, binary, compressed; 32- and 64-bit
// floats): arbitrary bytes are read as a .x file. A refusal must leave no objects; a file read must
// let every reference be resolved (or not) and every value be read back by its kind, without a
// crash or a sanitizer report. A file read then becomes a model: every texture use its materials
// take must be given back when the model is freed, and its animation appended to itself binds only
// to limbs the model has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "models/animation_records.h"
#include "models/model_host.h"
#include "models/object_model.h"
#include "models/x_animation_file.h"
#include "models/x_file.h"
#include "models/x_model_reader.h"

namespace {

// Every texture file and colour "loads"; the uses taken and given back are counted.
class CountingHost : public qm::ModelHost {
 public:
  int32_t SharedFileTexture(const std::string& name) override { return name.size() % 2 == 0 ? Take() : 0; }
  int32_t SharedColourTexture(uint32_t) override { return Take(); }
  void ReleaseTexture(int32_t, bool) override { --uses; }
  int32_t Take() {
    ++uses;
    return 7;
  }
  long uses = 0;
};

void Walk(const qm::XFile& file, const qm::XObject& object) {
  if (object.IsReference()) {
    const qm::XObject* target = file.Resolve(object);
    if (target && target->IsReference()) std::abort();
    return;
  }
  const qm::XDataBlock& block = object.Data();
  qm::XBlockReader reader(block);
  for (std::size_t i = 0; i < block.Count(); ++i) {
    switch (block.KindAt(i)) {
      case qm::XValueKind::Integer:
        reader.Integer();
        break;
      case qm::XValueKind::Float:
        reader.Float();
        break;
      case qm::XValueKind::String:
        reader.String();
        break;
    }
  }
  if (reader.Failed() || reader.Left() != 0) std::abort();
  for (const qm::XObject& child : object.Children()) Walk(file, child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qm::XFile file;
  const qm::XFileError error =
      qm::XFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size), file);
  if (error != qm::XFileError::None) {
    if (!file.Objects().empty()) std::abort();
    return 0;
  }
  for (const qm::XObject& object : file.Objects()) Walk(file, object);
  CountingHost host;
  qm::SetModelHost(&host);
  const qm::XModelTree tree = qm::ReadXModel(file);
  if (tree.root == nullptr || tree.limbCount < 1) std::abort();
  qm::ObjectModel model;
  model.TakeRoot(tree.root);
  model.animationSets = tree.animationSets;
  // The file's animation appended to the model read from it, as an appended animation file is:
  // every animation bound to a limb the model has, or to none.
  const qm::XFile* scope[] = {&file};
  if (qm::AnimationSetRecord* appended = qm::ReadBoundAnimationSet(scope, *model.Root())) {
    for (const qm::AnimationRecord* a = appended->firstAnimation; a != nullptr; a = a->next)
      if (a->limb < -1 || a->limb >= tree.limbCount) std::abort();
    if (model.animationSets != nullptr) qm::MergeAppendedAnimation(*model.animationSets, *appended, 20, 10);
    qm::FreeAnimationSets(*appended);
    delete appended;
  }
  model.Clear();
  qm::SetModelHost(nullptr);
  if (host.uses != 0) std::abort();
  return 0;
}
