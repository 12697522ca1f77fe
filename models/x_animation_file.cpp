// The text .x animation writer.
#include "models/x_animation_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "models/x_file.h"
#include "models/x_model_reader.h"
#include "platform/safe_file_write.h"

namespace qm {
namespace {

// A frame name written as a reference must be a name token of the text form; others (only possible
// from a binary file's strings) leave the animation unbound rather than break the file.
bool IsNameToken(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// Key times are frames: the float time truncated toward zero (0 when it is not a number).
int64_t WholeTime(float time) {
  if (!std::isfinite(time)) return 0;
  return static_cast<int64_t>(std::trunc(static_cast<double>(time)));
}

void AppendFloat(std::string& out, float value) {
  char text[64];
  // Non-finite values cannot be written as .x numbers: they are saved as 0.
  std::snprintf(text, sizeof(text), "%f", std::isfinite(value) ? static_cast<double>(value) : 0.0);
  out += text;
}

// One AnimationKey block: type, count, then "time;n;v,v,...;;" keys separated by commas.
template <typename Key, typename Values>
void AppendKeyBlock(std::string& out, int keyType, const std::vector<Key>& keys, Values&& values) {
  out += "  AnimationKey {\n   " + std::to_string(keyType) + ";\n   " + std::to_string(keys.size()) + ";\n";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::vector<float> v = values(keys[i]);
    out += "   " + std::to_string(WholeTime(keys[i].time)) + ";" + std::to_string(v.size()) + ";";
    for (std::size_t n = 0; n < v.size(); ++n) {
      if (n > 0) out += ",";
      AppendFloat(out, v[n]);
    }
    out += i + 1 < keys.size() ? ";;,\n" : ";;;\n";
  }
  out += "  }\n";
}

// One key type: old keys, the hold key when due, the new keys shifted by `offset`.
template <typename Key>
void AppendKeys(std::vector<Key>& keys, const std::vector<Key>& added, float offset, float join) {
  // Only a last key before the join frame is held: after an earlier animation of the same limb
  // was appended the keys already run past it, and a key back at `join` would turn time back.
  if (!keys.empty() && keys.back().time < join) {
    Key hold = keys.back();
    hold.time = join;
    keys.push_back(hold);
  }
  for (Key key : added) {
    key.time = offset + key.time;
    keys.push_back(key);
  }
}

AnimationRecord* AnimationOfLimb(AnimationSetRecord& set, int32_t limb) {
  for (AnimationRecord* animation = set.firstAnimation; animation != nullptr; animation = animation->next) {
    if (animation->limb == limb) return animation;
  }
  return nullptr;
}

}  // namespace

void MergeAppendedAnimation(AnimationSetRecord& model, const AnimationSetRecord& appended, int32_t offset,
                            int32_t join) {
  const auto o = static_cast<float>(offset), j = static_cast<float>(join);
  for (const AnimationRecord* added = appended.firstAnimation; added != nullptr; added = added->next) {
    if (added->limb < 1) continue;
    AnimationRecord* target = AnimationOfLimb(model, added->limb);
    if (target == nullptr) continue;
    AppendKeys(target->rotationKeys, added->rotationKeys, o, j);
    AppendKeys(target->scaleKeys, added->scaleKeys, o, j);
    AppendKeys(target->positionKeys, added->positionKeys, o, j);
  }
}

std::string FormatXAnimationText(const AnimationSetRecord* sets) {
  std::string out = "xof 0302txt 0032\n";
  if (sets == nullptr) return out;
  out += "\nAnimationSet xqm_animset_0 {\n";
  int32_t number = 0;
  for (const AnimationRecord* animation = sets->firstAnimation; animation != nullptr;
       animation = animation->next, ++number) {
    out += " Animation xqm_anim_" + std::to_string(number) + " {\n";
    if (IsNameToken(animation->frameName)) out += "  { " + animation->frameName + " }\n";
    AppendKeyBlock(out, 0, animation->rotationKeys, [](const RotationKey& k) {
      return std::vector<float>{k.w, k.x, k.y, k.z};
    });
    AppendKeyBlock(out, 1, animation->scaleKeys, [](const ScaleKey& k) {
      return std::vector<float>{k.x, k.y, k.z};
    });
    AppendKeyBlock(out, 2, animation->positionKeys, [](const PositionKey& k) {
      return std::vector<float>{k.x, k.y, k.z};
    });
    out += " }\n";
  }
  out += "}\n";
  return out;
}

namespace {

// Merges the last set of the files taken together into the model's animation.
bool MergeFromFiles(ObjectModel& model, std::span<const XFile* const> files, int32_t offset, int32_t join) {
  AnimationSetRecord* appended = ReadBoundAnimationSet(files, *model.Root());
  if (appended == nullptr) return false;
  if (model.animationSets != nullptr) MergeAppendedAnimation(*model.animationSets, *appended, offset, join);
  FreeAnimationSets(*appended);
  delete appended;
  return true;
}

}  // namespace

bool AppendModelFromXFile(ObjectModel& model, const std::string& path, int32_t offset, int32_t join) {
  if (model.Empty()) return false;
  XFile file;
  if (XFile::Load(path, file) != XFileError::None) return false;
  const XFile* files[] = {&file};
  return MergeFromFiles(model, files, offset, join);
}

bool AppendModelAnimation(ObjectModel& model, const std::string& first, const std::string& second,
                          int32_t offset, int32_t join) {
  if (model.Empty()) return false;
  XFile a, b;
  if (XFile::Load(first, a) != XFileError::None || XFile::Load(second, b) != XFileError::None) return false;
  const XFile* files[] = {&a, &b};
  return MergeFromFiles(model, files, offset, join);
}

bool WriteXAnimationFile(const std::string& path, const AnimationSetRecord* sets) {
  return platform::WriteFileReplacing(path, FormatXAnimationText(sets));
}

}  // namespace qm
