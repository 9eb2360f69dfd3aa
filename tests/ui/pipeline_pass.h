// The pass a pipeline runs, as the windows' tests compare it: its current state's type
// and stage and whether it enters the game when done. Read on the worker from the
// test's thread.
#pragma once

#include <cstdint>
#include <ostream>

#include "support/on_worker.h"
#include "update/pipeline.h"
#include "update/state.h"

namespace vht::ui::fixture {

struct PipelinePass {
  int32_t type = 0;
  bool isGame = false;
  bool autoEnter = false;
  bool operator==(const PipelinePass&) const = default;
};

inline void PrintTo(const PipelinePass& pass, std::ostream* out) {
  *out << "{type " << pass.type << (pass.isGame ? ", game" : ", launcher") << (pass.autoEnter ? ", enters}" : "}");
}

// All zero when the pipeline has no current state.
inline PipelinePass CurrentPass(const Pipeline& pipeline) {
  PipelinePass pass;
  test::OnWorker([&] {
    if (const State* state = pipeline.current()) {
      pass = {static_cast<int32_t>(state->GetType()), state->IsGame(), pipeline.context().worker.autoEnterGame};
    }
  });
  return pass;
}

}  // namespace vht::ui::fixture
