// The program's entry: everything happens in the start-up sequence.
#include "app/Startup.h"

int main(int argc, char** argv) { return app::RunProgram(argc, argv); }
