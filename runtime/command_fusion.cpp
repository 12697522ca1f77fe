// The registered command pairs, variants and threaded forms.
#include "runtime/command_fusion.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace qm {
namespace {

std::vector<CommandFusion>& Fusions() {
  static std::vector<CommandFusion> fusions;
  return fusions;
}

std::vector<CommandVariant>& Variants() {
  static std::vector<CommandVariant> variants;
  return variants;
}

// Looked up for every command of every piece loaded, so a hash map rather than a list.
std::unordered_map<CommandHandler, CommandHandler>& ThreadedForms() {
  static std::unordered_map<CommandHandler, CommandHandler> forms;
  return forms;
}

}  // namespace

// Each pair is kept once: a row equal in first, second and fits to one already kept is skipped, so
// registering a family twice adds nothing, while the same two handlers with a different fits are
// kept beside it.
void RegisterCommandFusions(std::span<const CommandFusion> fusions) {
  for (const CommandFusion& fusion : fusions) {
    const bool known = std::any_of(Fusions().begin(), Fusions().end(), [&](const CommandFusion& other) {
      return other.first == fusion.first && other.second == fusion.second && other.fits == fusion.fits;
    });
    if (!known) Fusions().push_back(fusion);
  }
}

void ClearCommandFusions() { Fusions().clear(); }

// Goes through the pairs in registration order and returns the first match whose fits is unset or
// holds at `at`; with `at` null only an unset fits can match.
const CommandFusion* FindCommandFusion(CommandHandler first, CommandHandler second, const DecodedWord* at) {
  for (const CommandFusion& fusion : Fusions()) {
    if (fusion.first != first || fusion.second != second) continue;
    if (fusion.fits == nullptr || (at != nullptr && fusion.fits(at))) return &fusion;
  }
  return nullptr;
}

void RegisterCommandVariants(std::span<const CommandVariant> variants) {
  for (const CommandVariant& variant : variants) {
    // With a null word, ChooseCommandVariant returns `plain` only when no variant for it exists
    // yet (nullptr otherwise), so only the first variant registered for a handler is kept.
    if (ChooseCommandVariant(variant.plain, nullptr) == variant.plain) Variants().push_back(variant);
  }
}

void ClearCommandVariants() { Variants().clear(); }

CommandHandler ChooseCommandVariant(CommandHandler plain, DecodedWord* at) {
  for (const CommandVariant& variant : Variants()) {
    if (variant.plain == plain) return at != nullptr ? variant.choose(at) : nullptr;
  }
  return plain;
}

void RegisterThreadedForms(std::span<const CommandThreading> forms) {
  // emplace leaves an existing entry alone, so the first threaded form registered for a handler
  // stays.
  for (const CommandThreading& form : forms) ThreadedForms().emplace(form.handler, form.threaded);
}

void ClearThreadedForms() { ThreadedForms().clear(); }

CommandHandler ThreadedFormOf(CommandHandler handler) {
  const auto found = ThreadedForms().find(handler);
  return found != ThreadedForms().end() ? found->second : handler;
}

}  // namespace qm
