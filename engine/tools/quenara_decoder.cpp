// The decoder process: outside image files are decoded here, away from the
// program's memory (see platform/DecoderProcess.h).

#include "engine/DecoderService.h"

int main(int argc, char** argv) { return DecoderService::main(argc, argv); }
