// The host the scene nodes use.
#include "models/model_host.h"

namespace qm {
namespace {

ModelHost gNoHost;
ModelHost* gHost = &gNoHost;

}  // namespace

ModelHost& Host() { return *gHost; }

void SetModelHost(ModelHost* host) { gHost = host != nullptr ? host : &gNoHost; }

}  // namespace qm
