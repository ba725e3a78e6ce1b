// Writes the FFTW wisdom of the engine's transforms for the given chunk lengths, as a C++ string
// literal for the engine to build in: `engine_make_wisdom OUTPUT LENGTH...`.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/transforms.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_make_wisdom OUTPUT LENGTH...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const orvane::engine::Transforms planned(std::atoi(argv[i]));
  }
  char* wisdom = fftwf_export_wisdom_to_string();
  if (wisdom == nullptr) return 1;
  const std::string text = std::string("R\"wisdom(") + wisdom + ")wisdom\"\n";
  fftwf_free(wisdom);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
