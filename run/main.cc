/*
 * Sets up the process, fetches its arguments and exits with run()'s status.
 */
#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
  dirweave::platform::start_process();
  const dirweave::platform::Arguments args =
      dirweave::platform::arguments(argc, argv);
  return dirweave::run(args.count, args.values);
}
