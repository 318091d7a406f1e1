#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
  dirweave::platform::start_process();
  return dirweave::run(argc, argv);
}
