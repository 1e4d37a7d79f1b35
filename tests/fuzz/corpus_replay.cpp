// Runs the coverage-guided entry over a stored corpus, without libFuzzer: any
// compiler, any sanitizer build.  Each gateway's files are run in name order
// in one process; a broken rule or a sanitizer report ends it (the file being
// run is printed first).
//
// Usage: corpus_replay CORPUS_DIR [GATEWAY...]   every gateway's folder CORPUS_DIR/<Gateway>/
//                                                (each target must have one, not empty)
//        corpus_replay -gateway=NAME FILE...     single files, as libFuzzer saved them
#include "fuzz_entry.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

char currentFile[4096];

extern "C" void onDeath() { std::fprintf(stderr, "\ncorpus replay: the process died on %s\n", currentFile); }

std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The regular files of dir, sorted; empty when there is no such folder.
std::vector<std::string> filesOf(const std::string &dir) {
  std::vector<std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Counts {
  long results = 0, errors = 0, skipped = 0;
};

void runFile(const std::string &path, Counts &counts) {
  std::snprintf(currentFile, sizeof currentFile, "%s", path.c_str());
  std::vector<uint8_t> bytes = readFile(path);
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  std::string outcome = fuzz::lastOutcome();
  ++(outcome == "skipped" ? counts.skipped : outcome == "error" ? counts.errors : counts.results);
}

}  // namespace

int main(int argc, char **argv) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(onDeath);
#endif
  if (argc < 2) {
    std::fprintf(stderr, "usage: corpus_replay CORPUS_DIR [GATEWAY...] | corpus_replay -gateway=NAME FILE...\n");
    return 2;
  }
  if (std::strncmp(argv[1], "-gateway=", 9) == 0) {
    if (!fuzz::selectGateway(argv[1] + 9)) return 2;
    Counts counts;
    for (int k = 2; k < argc; ++k) {
      runFile(argv[k], counts);
      std::printf("%s: %s\n", argv[k], fuzz::lastOutcome());
    }
    return 0;
  }
  std::string corpus = argv[1];
  std::vector<std::string> names(argv + 2, argv + argc);
  if (names.empty()) names = fuzz::targetNames();
  int passed = 0, failed = 0;
  for (const std::string &name : names) {
    std::vector<std::string> files = filesOf(corpus + "/" + name);
    if (files.empty()) {
      std::printf("corpus     %-28s no corpus files in %s/%s\n", name.c_str(), corpus.c_str(), name.c_str());
      ++failed;
      continue;
    }
    if (!fuzz::selectGateway(name)) {
      ++failed;
      continue;
    }
    Counts counts;
    for (const std::string &f : files) runFile(f, counts);
    std::printf("corpus     %-28s %5zu files (%ld results, %ld errors, %ld skipped as too costly)\n", name.c_str(),
                files.size(), counts.results, counts.errors, counts.skipped);
    std::fflush(stdout);
    ++passed;
  }
  std::printf("corpus replay: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
