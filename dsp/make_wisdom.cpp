// Writes the FFTW wisdom of the DSP's transforms for the chunk lengths the controls offer, as a
// C++ string literal for the DSP to build in: `dsp_make_wisdom OUTPUT`.
#include <cstdio>
#include <string>

#include "dsp/settings.h"
#include "dsp/transforms.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dsp_make_wisdom OUTPUT\n");
    return 2;
  }
  for (int length : orvane::dsp::kOfferedChunkLengths) {
    const orvane::dsp::Transforms planned(length);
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
