// The coverage-guided entry over one gateway: LLVMFuzzerTestOneInput turns
// the bytes into a gateway input (fuzz_inputs.h, from the same examples and
// mutations as the random driver), calls the gateway's plug-in through
// mexhost and checks the same outcome rules; a broken rule prints the input
// and aborts, which libFuzzer and the corpus replay both report.
//
// The gateway is chosen once per process: by the flag -gateway=NAME (taken
// out of the arguments before libFuzzer reads them, and passed on to the
// processes it starts through FUZZ_GATEWAY) or by FUZZ_GATEWAY, or,
// in the replay, by selectGateway.
#ifndef FUZZ_FUZZ_ENTRY_H
#define FUZZ_FUZZ_ENTRY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The gateways that have a target.
std::vector<std::string> targetNames();
// Makes `name` the gateway the entry calls; false when it has no target or
// its plug-in cannot be loaded (the reason is printed).
bool selectGateway(const std::string &name);
// What the entry did with its last input: "skipped" (too costly), "error" or "result".
const char *lastOutcome();

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

#endif
