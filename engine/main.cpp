// vocoder MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT
#include "engine/cli.h"

int main(int argc, char** argv) { return orvane::engine::Main(argc, argv); }
