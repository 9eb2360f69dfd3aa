// make_game_release DIR N: writes stand-in game release N into DIR for the demo and
// prints its version; TARN.exe comes from the folder of this program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file_util.h"
#include "support/release_fixture.h"

int main(int argc, char** argv) {
  int release = argc == 3 ? std::atoi(argv[2]) : 0;
  if (release < 1) {
    std::fputs("usage: make_game_release DIR N   (N = 1, 2, ...)\n", stderr);
    return 2;
  }
  if (!vht::test::WriteGameRelease(argv[1], release, vht::JoinPath(vht::ExecutableFolder(), "TARN.exe"))) {
    std::fprintf(stderr, "make_game_release: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s\n", vht::test::FixtureGameVersion(release).c_str());
  return 0;
}
