// The usage events the main window sends. The reporter belongs to the pipeline's
// download manager, so each report is handed to the worker through the pipeline's
// poster; nothing is sent when the pipeline is not running. UI thread.
#pragma once

#include <string>

#include "ui/main/game_button.h"
#include "update/pipeline.h"

namespace vht::ui {

// The main window opened.
void ReportWindowOpened(const PipelinePoster& poster);
// A pass started from the game button or the install panel.
void ReportGameButton(const PipelinePoster& poster, const GameButtonEvents& events);
void ReportUiClick(const PipelinePoster& poster, const std::string& uiType, const std::string& action);

}  // namespace vht::ui
