// The program's entry: everything happens in the start-up sequence.
#include "frame/Startup.h"

int main(int argc, char** argv) { return frame::RunProgram(argc, argv); }
