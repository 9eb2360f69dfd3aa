/*
 * Creates the state object for a StateType and gives it to the caller through a unique_ptr.
 * Stage-aware states receive the stage. EnterGame and PreDownload ignore it.
 */
#include "update/states/state_factory.h"

#include "update/states/apply_update_state.h"
#include "update/states/check_version_state.h"
#include "update/states/download_files_state.h"
#include "update/states/enter_game_state.h"
#include "update/states/exception_state.h"
#include "update/states/pre_download_state.h"
#include "update/states/prepare_state.h"
#include "update/states/request_patch_state.h"
#include "update/states/request_remote_state.h"

namespace vht {

std::unique_ptr<State> MakeState(Pipeline& pipeline, StateType type, Stage stage,
                                 const State* failed, bool showDialog) {
  switch (type) {
    case StateType::kPrepare:
      return std::make_unique<PrepareState>(pipeline, stage);
    case StateType::kRequestRemote:
      return std::make_unique<RequestRemoteState>(pipeline, stage);
    case StateType::kCheckVersion:
      return std::make_unique<CheckVersionState>(pipeline, stage);
    case StateType::kRequestPatch:
      return std::make_unique<RequestPatchState>(pipeline, stage);
    case StateType::kDownloadFiles:
      return std::make_unique<DownloadFilesState>(pipeline, stage);
    case StateType::kApplyUpdate:
      return std::make_unique<ApplyUpdateState>(pipeline, stage);
    case StateType::kEnterGame:
      return std::make_unique<EnterGameState>(pipeline);
    case StateType::kException:
      // With no failed state, the exception state gets code 0, empty text and detail, and no
      // failure target.
      if (failed == nullptr) return std::make_unique<ExceptionState>(pipeline, 0, "", "", showDialog);
      // The failed state's code, text, detail and target are copied into the new state, so the
      // failed state may be destroyed afterward.
      return std::make_unique<ExceptionState>(pipeline, failed->ErrorCode(), failed->ErrorText(),
                                              failed->ErrorDetail(), showDialog, failed->FailureTarget());
    case StateType::kPreDownload:
      return std::make_unique<PreDownloadState>(pipeline);
    case StateType::kNone:
      break;
  }
  // kNone, and any value not listed in the switch, gives null.
  return nullptr;
}

}  // namespace vht
