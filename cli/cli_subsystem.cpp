// The runtime command line's record.
#include "cli/cli_subsystem.h"

#include "cli/runtime_cli.h"

namespace qm {
namespace {

constexpr Subsystem CommandLineSubsystem() {
  Subsystem cli;
  cli.name = "command line";
  cli.services.commandLine = &gRuntimeCli;
  return cli;
}

}  // namespace

constinit const Subsystem kCommandLineSubsystem = CommandLineSubsystem();

}  // namespace qm
