// The file-system calls syscall_killer_helper makes, in the order it makes them: two
// threads of the helper taking turns, then a child it starts that waits for the helper
// to exit. Shared by the helper, which makes them, and the driver's test, which knows
// from it what a run counts and what a kill leaves done. Paths are relative to the
// run's folder; every source exists before the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vht::test {

// Who makes a call, and how it names its paths.
enum class Actor {
  kThreadA,  // absolute paths
  kThreadB,  // relative to a descriptor of the run's folder (the "…at" calls)
  kChild,    // relative to its working folder, the run's folder
};

enum class FileOp {
  kRename,  // path to target
  kUnlink,
  kRmdir,   // an empty folder
  kMkdir,
  kCreate,  // opened to write, created, one byte written and synced
};

struct PlannedCall {
  Actor actor;
  FileOp op;
  const char* path;
  const char* target = "";  // a rename's new name
};

inline const std::vector<PlannedCall>& HelperPlan() {
  static const std::vector<PlannedCall> plan = {
      {Actor::kThreadA, FileOp::kRename, "in/a1", "in/a1.done"},
      {Actor::kThreadB, FileOp::kRename, "in/b1", "in/b1.done"},
      {Actor::kThreadA, FileOp::kUnlink, "in/a2"},
      {Actor::kThreadB, FileOp::kRename, "out/b2", "out/b2.done"},
      {Actor::kThreadA, FileOp::kMkdir, "in/made"},
      {Actor::kThreadB, FileOp::kUnlink, "in/b3"},
      {Actor::kThreadA, FileOp::kCreate, "in/created"},
      {Actor::kThreadB, FileOp::kRmdir, "in/empty"},
      {Actor::kThreadA, FileOp::kRename, "in/a4", "out/a4.moved"},
      {Actor::kChild, FileOp::kRename, "in/c1", "in/c1.done"},
      {Actor::kChild, FileOp::kUnlink, "out/c2"},
      {Actor::kChild, FileOp::kRename, "out/c3", "in/c3.moved"},
      {Actor::kChild, FileOp::kRmdir, "out/empty"},
      {Actor::kChild, FileOp::kUnlink, "in/c4"},
      {Actor::kChild, FileOp::kRename, "in/c5", "in/c5.done"},
  };
  return plan;
}

// The helper's modes: "plan FOLDER" makes the calls above (the child part in
// "child FOLDER PARENT"); "hang FOLDER DEPTH" starts DEPTH generations of itself and
// never ends. Every process appends its pid to FOLDER/pids first.
inline constexpr char kPidsFile[] = "pids";

}  // namespace vht::test
