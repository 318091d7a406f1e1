#include "run/run.h"

int main(int argc, char** argv) { return dirweave::run(argc, argv); }
